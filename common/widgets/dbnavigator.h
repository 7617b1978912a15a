#pragma once

#include <QPointer>
#include <QVector>
#include <QWidget>

#include "common/db/dataset.h"

class QToolButton;
class QHBoxLayout;

namespace tb {

// A row of small buttons that act on a dataset: begin a row, delete the
// current row (asking first), begin changing it, store or drop the change,
// reload the rows. Each button is enabled only while it can act. The buttons
// are reached by Tab but take no focus from a click, so clicking one does not
// leave the grid that shows the dataset; a cell editor open in such a grid is
// written into the row first. Each button is named by its tooltip's words,
// and the tooltip shows the key that does the same in the grid.
class DbNavigator : public QWidget {
    Q_OBJECT
public:
    enum Button { Insert, Delete, Edit, Post, Cancel, Refresh };

    explicit DbNavigator(QWidget* parent = nullptr);

    void setDataset(Dataset* dataset);
    Dataset* dataset() const { return ds_; }
    // The buttons shown, in this order (default: all six).
    void setButtons(const QVector<Button>& buttons);
    const QVector<Button>& buttons() const { return shown_; }
    // The button, or nullptr when it is not shown. Object names are
    // "btnInsert", "btnDelete", "btnEdit", "btnPost", "btnCancel",
    // "btnRefresh".
    QToolButton* button(Button b) const;
    // Delete asks "Удалить запись?" first.
    void setConfirmDelete(bool on) { confirmDelete_ = on; }
    bool confirmDelete() const { return confirmDelete_; }

    // Whether the button can act on the dataset as it is now.
    bool canAct(Button b) const;
    // Does what the button does (when it can act); false when nothing was
    // done or the dataset refused (its error is shown).
    bool act(Button b);

public slots:
    void updateButtons();

private:
    void settleEditors(bool keepText);
    void reportError();

    QPointer<Dataset> ds_;
    QHBoxLayout* layout_;
    QVector<QToolButton*> all_;
    QVector<Button> shown_;
    bool confirmDelete_ = true;
};

}  // namespace tb
