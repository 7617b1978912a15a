#pragma once

#include <QPointer>
#include <QTableView>
#include <QVector>

#include "common/widgets/datasetmodel.h"

namespace tb {

class DbGridDelegate;

// A data grid over a dataset. The grid's current row and the dataset's
// current row are always the same: moving in the grid moves the dataset
// (which stores or drops the row it leaves) and a move of the dataset moves
// the grid. When the dataset refuses to leave a row (a failed store), the
// grid reports its error and stays on that row, still in editing.
//
// Editable grids edit in place: typing, F2 or a double click opens the
// cell's editor (a drop-down list where the column has values to offer).
// The arrows move between cells; Tab, Shift+Tab, Ctrl+Tab and
// Ctrl+Shift+Tab leave the grid for the window's next or previous control.
// Down on the last row begins a new row, Insert begins one before the
// current row, Ctrl+Delete deletes the row (asking first), Esc cancels the
// row's changes, Ctrl+Enter stores them, F5 reloads the rows. Leaving a row
// or the grid stores a row the user changed; a row begun by a key here that
// nobody typed into is dropped, never stored, even when the program filled
// in values of its own (moving with the keyboard writes nothing). A row
// begun by a navigator button is the user's request for a row and follows
// the dataset's rule.
class DbGrid : public QTableView {
    Q_OBJECT
public:
    static inline const QString kDeleteQuestion = QStringLiteral("Удалить запись?");

    explicit DbGrid(QWidget* parent = nullptr);
    ~DbGrid() override;

    void setDataset(Dataset* dataset);
    Dataset* dataset() const { return ds_; }
    DatasetModel* datasetModel() const { return model_; }

    void setColumns(const QVector<DbColumn>& columns);
    QVector<DbColumn> columns() const;
    int columnCount() const { return model_->columnCount(); }

    // No editing in the grid (the dataset itself may still be written).
    void setReadOnly(bool readOnly);
    bool isReadOnly() const { return readOnly_; }
    // Whether cells can be edited now: not read-only, dataset open and
    // writable.
    bool canEdit() const { return model_->canEdit(); }
    // Whole rows are selected rather than single cells.
    void setRowSelect(bool on);
    bool rowSelect() const { return rowSelect_; }
    // The selection shows also while the grid has no focus.
    void setAlwaysShowSelection(bool on);
    bool alwaysShowSelection() const { return alwaysShowSelection_; }
    // Column widths can be changed by dragging the title borders.
    void setColumnsResizable(bool on);
    bool columnsResizable() const { return resizable_; }
    // Deleting a row asks "Удалить запись?" first.
    void setConfirmDelete(bool on) { confirmDelete_ = on; }
    bool confirmDelete() const { return confirmDelete_; }
    // The row indicator left of the rows.
    void setRowIndicator(bool on);
    bool rowIndicator() const { return rowIndicator_; }
    // Lines between columns and rows.
    void setLines(bool on) { setShowGrid(on); }
    bool lines() const { return showGrid(); }
    // Font of the column titles (the cells use the grid's own font).
    void setTitleFont(const QFont& font);

    // True while the focus is on the grid or on one of its editors.
    bool hasFocusWithin() const;

    // Deletes the current row after asking (when confirmDelete()); false
    // when nothing was deleted.
    bool deleteCurrentRow();
    // Writes an open cell editor's text into the row and closes it.
    void commitEditor();
    // Closes an open cell editor without writing its text.
    void discardEditor();

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyboardSearch(const QString& search) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void changeEvent(QEvent* event) override;
    void initViewItemOption(QStyleOptionViewItem* option) const override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    friend class DbGridDelegate;
    bool moveDatasetTo(int row);
    bool beginNewRow(bool atEnd);
    void cancelRow();
    // Stores the row being changed (Ctrl+Enter), the editor's text included.
    void postRow();
    // Drops the current begun row when nobody typed into it; true when it
    // did.
    bool dropUntypedRow();
    // Tab out of the grid (an open editor's text written first).
    void leaveGrid(bool forward);
    void syncFromDataset();
    void applyWidths();
    void updateRowHeight();
    void updateEditTriggers();
    void reportError();
    void focusChanged(QWidget* old, QWidget* now);
    QWidget* openEditor() const;
    // Cursor keys inside an open editor that move between rows.
    bool editorNavigates(QKeyEvent* event);

    QPointer<Dataset> ds_;
    DatasetModel* model_;
    DbGridDelegate* delegate_;
    bool readOnly_ = false;
    bool rowSelect_ = false;
    bool alwaysShowSelection_ = false;
    bool resizable_ = true;
    bool confirmDelete_ = true;
    bool rowIndicator_ = true;
    bool syncing_ = false;
    bool applyingWidths_ = false;
    bool reporting_ = false;
    bool focusWithin_ = false;
    // The user typed into the current row since it was begun.
    bool typedInRow_ = false;
    // The current begun row was begun by a key in this grid (Insert, Down
    // on the last row), not by a navigator or the program.
    bool gridBegunRow_ = false;
    Dataset::State lastState_ = Dataset::State::Inactive;
    int lastColumn_ = 0;
};

}  // namespace tb
