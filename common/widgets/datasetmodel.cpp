#include "common/widgets/datasetmodel.h"

#include "common/db/dataset.h"

namespace tb {

namespace {
QString valueText(const QVariant& v) {
    if (!v.isValid() || v.isNull())
        return QString();
    if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int)
        return QString::number(v.toLongLong());
    return v.toString();
}
}  // namespace

DatasetModel::DatasetModel(QObject* parent) : QAbstractTableModel(parent) {}

void DatasetModel::setDataset(Dataset* dataset) {
    if (ds_ == dataset)
        return;
    beginResetModel();
    if (ds_)
        disconnect(ds_, nullptr, this, nullptr);
    ds_ = dataset;
    if (ds_) {
        // Every signal only asks the dataset again; nothing here reads the
        // database.
        connect(ds_, &Dataset::dataChanged, this, &DatasetModel::refresh);
        // A move or a change of state touches the rows that are or were
        // current only: the indicator and the editing buffer.
        connect(ds_, &Dataset::stateChanged, this, &DatasetModel::refreshCurrent);
        connect(ds_, &Dataset::currentChanged, this, &DatasetModel::refreshCurrent);
        connect(ds_, &QObject::destroyed, this, [this] {
            beginResetModel();
            rows_ = 0;
            resolve();
            endResetModel();
        });
    }
    resolve();
    rows_ = ds_ && ds_->isOpen() ? ds_->visibleRowCount() : 0;
    marked_ = ds_ && ds_->isOpen() ? ds_->currentIndex() : -1;
    endResetModel();
}

void DatasetModel::setColumns(const QVector<DbColumn>& columns) {
    beginResetModel();
    columns_ = columns;
    resolve();
    endResetModel();
}

void DatasetModel::setColumnWidthHint(int column, int width) {
    if (column >= 0 && column < shown_.size())
        shown_[column].width = width;
    if (column >= 0 && column < columns_.size())
        columns_[column].width = width;
}

void DatasetModel::setReadOnly(bool readOnly) {
    if (readOnly_ == readOnly)
        return;
    readOnly_ = readOnly;
    if (rows_ > 0 && !shown_.isEmpty())
        emit dataChanged(index(0, 0), index(rows_ - 1, int(shown_.size()) - 1));
}

bool DatasetModel::canEdit() const {
    return !readOnly_ && ds_ && ds_->isOpen() && !ds_->isReadOnly();
}

void DatasetModel::resolve() {
    if (!columns_.isEmpty() || !ds_ || !ds_->isOpen()) {
        shown_ = columns_;
    } else {
        const QVector<DbColumn> before = shown_;
        shown_.clear();
        for (int i = 0; i < ds_->fieldCount(); ++i) {
            DbColumn c;
            c.field = c.title = ds_->fieldName(i);
            // Keep a width the user has given the column.
            if (i < before.size() && before[i].field == c.field)
                c.width = before[i].width;
            shown_ << c;
        }
    }
    fieldIdx_.clear();
    for (const DbColumn& c : shown_)
        fieldIdx_ << (ds_ && ds_->isOpen() ? ds_->fieldIndex(c.field) : -1);
}

bool DatasetModel::isStale() const {
    const int rows = ds_ && ds_->isOpen() ? ds_->visibleRowCount() : 0;
    if (rows != rows_)
        return true;
    if (columns_.isEmpty()) {
        const int cols = ds_ && ds_->isOpen() ? ds_->fieldCount() : 0;
        if (cols != shown_.size())
            return true;
    }
    return false;
}

void DatasetModel::refresh() {
    const int rows = ds_ && ds_->isOpen() ? ds_->visibleRowCount() : 0;
    const int colsBefore = shown_.size();
    if (rows != rows_ ||
        (columns_.isEmpty() && ds_ && ds_->isOpen() && ds_->fieldCount() != colsBefore)) {
        beginResetModel();
        rows_ = rows;
        resolve();
        endResetModel();
        return;
    }
    // Same shape: field positions may still differ after a reopen.
    resolve();
    if (shown_.size() != colsBefore) {
        beginResetModel();
        endResetModel();
        return;
    }
    marked_ = ds_ && ds_->isOpen() ? ds_->currentIndex() : -1;
    if (rows_ > 0 && !shown_.isEmpty())
        emit dataChanged(index(0, 0), index(rows_ - 1, int(shown_.size()) - 1));
    if (rows_ > 0)
        emit headerDataChanged(Qt::Vertical, 0, rows_ - 1);
}

void DatasetModel::refreshCurrent() {
    // A new shape (rows added or dropped, another view) needs the whole
    // refresh; the same shape only the row that lost the indicator and the
    // one that has it now. Refreshing every row on each move would cost a
    // grid of a whole school's students milliseconds per arrow key.
    if (isStale()) {
        refresh();
        return;
    }
    const int now = ds_ && ds_->isOpen() ? ds_->currentIndex() : -1;
    const int before = marked_;
    marked_ = now;
    const auto repaint = [this](int row) {
        if (row < 0 || row >= rows_)
            return;
        if (!shown_.isEmpty())
            emit dataChanged(index(row, 0), index(row, int(shown_.size()) - 1));
        emit headerDataChanged(Qt::Vertical, row, row);
    };
    repaint(before);
    if (now != before)
        repaint(now);
}

int DatasetModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_;
}

int DatasetModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(shown_.size());
}

QString DatasetModel::cellText(int row, int column) const {
    if (!ds_ || !ds_->isOpen())
        return QString();
    const int field = fieldOfColumn(column);
    if (field < 0)
        return QString();
    return valueText(ds_->displayValue(row, field));
}

QVariant DatasetModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.column() >= shown_.size())
        return {};
    switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            return cellText(index.row(), index.column());
        case Qt::TextAlignmentRole:
            return static_cast<int>(shown_[index.column()].valueAlign | Qt::AlignVCenter);
        default:
            return {};
    }
}

QVariant DatasetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal) {
        if (section < 0 || section >= shown_.size())
            return {};
        if (role == Qt::DisplayRole)
            return shown_[section].title;
        if (role == Qt::TextAlignmentRole)
            return static_cast<int>(shown_[section].titleAlign | Qt::AlignVCenter);
        return {};
    }
    if (role == Qt::TextAlignmentRole)
        return static_cast<int>(Qt::AlignCenter);
    if (role != Qt::DisplayRole)
        return {};
    if (!ds_ || !ds_->isOpen() || section != ds_->currentIndex())
        return QString();
    switch (ds_->state()) {
        case Dataset::State::Insert:
            return kIndicatorInsert;
        case Dataset::State::Edit:
            return kIndicatorEdit;
        default:
            return kIndicatorBrowse;
    }
}

Qt::ItemFlags DatasetModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    if (canEdit() && fieldOfColumn(index.column()) >= 0)
        f |= Qt::ItemIsEditable;
    return f;
}

bool DatasetModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !index.isValid() || !canEdit())
        return false;
    const int field = fieldOfColumn(index.column());
    if (field < 0)
        return false;
    const QString text = value.toString();
    if (text == cellText(index.row(), index.column()))
        return true;
    if (index.row() != ds_->currentIndex() && !ds_->setRecNo(index.row() + 1)) {
        emit writeFailed();
        return false;
    }
    if (!ds_->setFieldText(ds_->fieldName(field), text)) {
        emit writeFailed();
        return false;
    }
    return true;
}

}  // namespace tb
