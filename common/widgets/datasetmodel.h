#pragma once

#include <QAbstractTableModel>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVector>

#include "common/db/dataset.h"

namespace tb {

// One column of a data grid: the field it shows (any letter case), its title
// and width in pixels, how title and values are aligned, and the values its
// drop-down list offers (empty: a plain edit). Other values can always be
// typed; the list only offers.
struct DbColumn {
    DbColumn() = default;
    DbColumn(const QString& field, const QString& title, int width = 64,
             Qt::Alignment titleAlign = Qt::AlignLeft, Qt::Alignment valueAlign = Qt::AlignLeft,
             const QStringList& pickList = {}, int dropDownRows = 7)
        : field(field),
          title(title),
          width(width),
          titleAlign(titleAlign),
          valueAlign(valueAlign),
          pickList(pickList),
          dropDownRows(dropDownRows) {}

    QString field;
    QString title;
    int width = 64;
    Qt::Alignment titleAlign = Qt::AlignLeft;
    Qt::Alignment valueAlign = Qt::AlignLeft;
    QStringList pickList;
    int dropDownRows = 7;
};

// The rows of a dataset as a table model: one model row per shown row of the
// dataset (a begun row included), one model column per grid column. The
// current row shows its editing buffer. The vertical header is the row
// indicator. The model never reads the database itself: it follows the
// dataset's signals and asks it for values.
class DatasetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // Texts of the row indicator.
    static inline const QString kIndicatorBrowse = QStringLiteral("▶");
    static inline const QString kIndicatorEdit = QStringLiteral("✎");
    static inline const QString kIndicatorInsert = QStringLiteral("*");

    explicit DatasetModel(QObject* parent = nullptr);

    void setDataset(Dataset* dataset);
    Dataset* dataset() const { return ds_; }
    // Columns in their order; with none, every field of the dataset is shown
    // under its own name.
    void setColumns(const QVector<DbColumn>& columns);
    const QVector<DbColumn>& columns() const { return columns_; }
    // The columns in effect (the given ones, or one per field).
    const QVector<DbColumn>& shownColumns() const { return shown_; }
    void setColumnWidthHint(int column, int width);

    void setReadOnly(bool readOnly);
    bool isReadOnly() const { return readOnly_; }
    // Whether cells can be edited: the grid is not read-only and the dataset
    // is open and writable.
    bool canEdit() const;
    // Dataset field index of a column, -1 when the field is unknown.
    int fieldOfColumn(int column) const { return fieldIdx_.value(column, -1); }

    // Follows the dataset: a reset when the number of rows or columns
    // changed, otherwise a repaint of every cell and of the indicator.
    void refresh();
    // Follows a move or a change of state: the rows that had and that have
    // the indicator are repainted (a refresh() when the shape changed).
    void refreshCurrent();
    // True when the model's rows no longer match the dataset's.
    bool isStale() const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Writes the text into the field of that row (making the row current
    // first). Writing the text the cell already shows changes nothing, so an
    // editor opened and closed without a change leaves the row unchanged.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    QString cellText(int row, int column) const;

signals:
    // A write into the dataset was refused; its error() says why.
    void writeFailed();

private:
    void resolve();

    QPointer<Dataset> ds_;
    QVector<DbColumn> columns_;
    QVector<DbColumn> shown_;
    QVector<int> fieldIdx_;
    bool readOnly_ = false;
    int rows_ = 0;
    int marked_ = -1;  // the row whose indicator was last announced
};

}  // namespace tb
