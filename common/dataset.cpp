/*
 * Holds the rows of one table or query in memory with a current row, and writes edits back through
 * a connection. open fills rows_ through loadRows. A move first calls leaveRow, which settles
 * pending changes in the open details and then here; moveTo then calls scrolled, so the details
 * reload for the new row. Edits stay in rows_ until post stores them in a transaction and reads
 * the row back, or cancel undoes them. With no rows, current_ is -1. Master and detail point at
 * each other, so both ends must change together.
 */
#include "common/dataset.h"

namespace tb {

namespace {

// The common text form used to compare values: the integer 5 and the text "5" come out equal, and
// so do a null and an empty text.
QString valueText(const QVariant& v) {
    if (!v.isValid() || v.isNull())
        return QString();
    switch (v.typeId()) {
        case QMetaType::LongLong:
        case QMetaType::Int:
            return QString::number(v.toLongLong());
        default:
            return v.toString();
    }
}

// A parameter of the reader's queries: the whole number that its text
// holds, or no value at all (which matches no row).
QVariant wholeNumberOrNull(const QVariant& v) {
    if (!v.isValid() || v.isNull())
        return {};
    if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int)
        return QVariant::fromValue<qint64>(v.toLongLong());
    bool ok = false;
    // Text such as " 12 " gives 12, while "12a", "3.5" or an empty text gives no value.
    const qint64 n = v.toString().trimmed().toLongLong(&ok);
    return ok ? QVariant::fromValue<qint64>(n) : QVariant();
}
}  // namespace

Dataset::Dataset(Connection* connection, QObject* parent) : QObject(parent), conn_(connection) {
    conn_->attach(this);
}

// Both directions of the master link are cut, so neither a master nor a detail keeps a pointer to
// a destroyed object. conn_ is null when the connection went first, and then there is nothing to
// detach from.
Dataset::~Dataset() {
    if (master_)
        master_->details_.removeAll(this);
    for (Dataset* d : details_)
        d->master_ = nullptr;
    if (conn_)
        conn_->detach(this);
}

// Afterwards open fails with a message instead of using the connection, and the destructor skips
// detach.
void Dataset::connectionDestroyed() {
    close();
    conn_ = nullptr;
}

// Table and query exclude each other, so setting one clears the other; loadRows decides by whether
// query_ is empty.
void Dataset::setTable(const QString& table) {
    table_ = table;
    query_.clear();
}

void Dataset::setQuery(const QString& sql) {
    query_ = sql;
    table_.clear();
}

void Dataset::setParam(int index, const QVariant& value) {
    if (index < 1)
        return;
    // Parameters count from 1 and may be set in any order. Setting number 3 first makes three
    // entries, of which the first two have no value until they are set.
    if (params_.size() < index)
        params_.resize(index);
    params_[index - 1] = wholeNumberOrNull(value);
}

void Dataset::clearParams() {
    params_.clear();
}

// Moves this dataset from the old master's list to the new one's; a null master only unlinks it.
// Rows already loaded are not read again here.
void Dataset::setMaster(Dataset* master, const QString& masterField, const QString& detailField) {
    if (master_)
        master_->details_.removeAll(this);
    master_ = master;
    masterField_ = masterField;
    detailField_ = detailField;
    if (master_)
        master_->details_.push_back(this);
}

void Dataset::setOrderFields(const QString& fields) {
    orderFields_.clear();
    // The names are separated by semicolons, and empty pieces are dropped: "a; b;" gives the two
    // names a and b.
    for (const QString& f : fields.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        if (!f.trimmed().isEmpty())
            orderFields_ << f.trimmed();
}

// ------------------------------------------------------------ open / close

bool Dataset::open() {
    if (isOpen())
        return true;
    error_.clear();
    if (!conn_) {
        setError(QStringLiteral("Нет соединения с базой данных."));
        return false;
    }
    if (!conn_->isOpen() && !conn_->open()) {
        setError(conn_->error());
        return false;
    }
    // The columns of a query become known only when it is prepared, so loadRows fills them in.
    // Those of a table are needed beforehand, because selectSql lists them by name.
    if (!query_.isEmpty()) {
        fields_.clear();
        isInt_.clear();
    } else if (!conn_->tableColumns(table_, &fields_, &isInt_)) {
        setError(conn_->error());
        return false;
    }
    if (!loadRows())
        return false;
    // The state, position and flags are complete before any signal or handler runs, so a listener
    // already sees an open dataset.
    state_ = State::Browse;
    current_ = rows_.isEmpty() ? -1 : 0;
    eof_ = bof_ = rows_.isEmpty();
    modified_ = false;
    emitAll();
    emit conn_->executeComplete();
    if (afterOpen)
        afterOpen(*this);
    if (!rows_.isEmpty())
        scrolled();
    return true;
}

// A pending change is dropped here, not stored; a caller that wants to keep it has to post first.
void Dataset::close() {
    if (state_ == State::Inactive)
        return;
    state_ = State::Inactive;
    rows_.clear();
    current_ = -1;
    eof_ = bof_ = true;
    modified_ = false;
    emitAll();
}

QString Dataset::selectSql() const {
    QStringList cols;
    // The rowid comes first because loadRows takes column 0 as the row's key and the rest as
    // values, in the order of fields_.
    cols << QStringLiteral("rowid");
    for (const QString& f : fields_)
        cols << quoteIdent(f);
    QString sql = QStringLiteral("SELECT %1 FROM %2")
                      .arg(cols.join(QStringLiteral(", ")), quoteIdent(table_));
    if (master_)
        sql += QStringLiteral(" WHERE %1 = ?1").arg(quoteIdent(detailField_));
    QStringList order;
    for (const QString& f : orderFields_) {
        const int i = fieldIndex(f);
        // An order field that the table does not have is left out silently.
        if (i >= 0)
            order << quoteIdent(fields_[i]);
    }
    // Ending with the rowid gives rows with equal order fields a fixed sequence, so a reload does
    // not shuffle them.
    order << QStringLiteral("rowid");
    sql += QStringLiteral(" ORDER BY ") + order.join(QStringLiteral(", "));
    return sql;
}

bool Dataset::loadRows() {
    rows_.clear();
    if (!query_.isEmpty()) {
        Statement st = conn_->prepare(query_);
        if (!st.isValid()) {
            setError(st.error());
            return false;
        }
        for (int i = 0; i < params_.size(); ++i)
            st.bind(i + 1, params_[i]);
        fields_.clear();
        for (int i = 0; i < st.columnCount(); ++i)
            fields_ << st.columnName(i);
        // The rows of a query have no rowid, so they get the running numbers 1, 2, 3 as keys, and
        // no column counts as an integer column.
        isInt_ = QVector<bool>(fields_.size(), false);
        qint64 n = 0;
        while (st.next())
            rows_.push_back(Row{++n, st.row()});
        // next returns false both at the end and on a failure; only the error text tells them
        // apart. Rows read before a failure are discarded rather than shown as a complete result.
        if (!st.error().isEmpty()) {
            setError(st.error());
            rows_.clear();
            return false;
        }
        return true;
    }
    Statement st = conn_->prepare(selectSql());
    if (!st.isValid()) {
        setError(st.error());
        return false;
    }
    if (master_) {
        // The value is remembered so that masterPosted can tell whether a stored master row still
        // has the link these rows were loaded for. Without a value the comparison in SQL is true
        // for no row, so the detail is empty.
        loadedLink_ = masterLinkValue();
        st.bind(1, loadedLink_);
    }
    while (st.next()) {
        RowValues all = st.row();
        Row r;
        r.key = all.value(0).toLongLong();
        r.values = all.mid(1);
        rows_.push_back(std::move(r));
    }
    if (!st.error().isEmpty()) {
        setError(st.error());
        rows_.clear();
        return false;
    }
    return true;
}

QVariant Dataset::masterLinkValue() const {
    if (!master_)
        return {};
    const int mi = master_->fieldIndex(masterField_);
    QVariant link;
    if (master_->isOpen() && master_->current_ >= 0 && mi >= 0)
        link = master_->rows_[master_->current_].values.value(mi);
    const int di = fieldIndex(detailField_);
    // For an integer detail column the text "3" in the master becomes the number 3, and text that
    // is no whole number becomes no value. This needs isInt_, which open fills before loading.
    if (di >= 0 && isInt_.value(di))
        link = wholeNumberOrNull(link);
    return link;
}

bool Dataset::reloadRow(qint64 key, RowValues* values) {
    QStringList cols;
    for (const QString& f : fields_)
        cols << quoteIdent(f);
    Statement st = conn_->prepare(QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?1")
                                      .arg(cols.join(QStringLiteral(", ")), quoteIdent(table_)));
    st.bind(1, key);
    if (!st.next())
        return false;
    *values = st.row();
    return true;
}

// Settles pending changes, reads the rows again and returns to the row with the same key, or to
// the first row if that key is gone. For a query the key is the running number, so the position is
// kept, not the record.
bool Dataset::refresh() {
    if (!isOpen())
        return false;
    if (!leaveRow())
        return false;
    const qint64 key = current_ >= 0 ? rows_[current_].key : 0;
    // After a failed load the dataset stays open but empty, so the position has to be reset to
    // match.
    if (!loadRows()) {
        current_ = -1;
        eof_ = bof_ = true;
        emitAll();
        return false;
    }
    current_ = rows_.isEmpty() ? -1 : 0;
    for (int i = 0; i < rows_.size(); ++i)
        if (rows_[i].key == key) {
            current_ = i;
            break;
        }
    eof_ = bof_ = rows_.isEmpty();
    emitAll();
    emit conn_->executeComplete();
    scrolled();
    return true;
}

// ------------------------------------------------------------ moving

void Dataset::emitAll() {
    emit dataChanged();
    emit stateChanged();
    emit currentChanged(current_);
}

// Open details reload before the handler and the signal, so whoever reacts to the move already
// finds the matching detail rows. Each detail ends its own reload with scrolled, which carries the
// change down to its details in turn.
void Dataset::scrolled() {
    for (Dataset* d : details_)
        if (d->isOpen())
            d->masterScrolled();
    if (afterScroll)
        afterScroll(*this);
    emit currentChanged(current_);
}

void Dataset::masterScrolled() {
    // The master has already completed our pending row before it moved.
    if (isEditing())
        cancel();
    if (!loadRows()) {
        rows_.clear();
    }
    current_ = rows_.isEmpty() ? -1 : 0;
    eof_ = bof_ = rows_.isEmpty();
    modified_ = false;
    emit dataChanged();
    emit stateChanged();
    scrolled();
}

// Called after the master has stored a row. If the link value is the same, the rows and any
// pending edit here are left alone. Validity is compared as well because no value and an empty
// text have the same text form.
void Dataset::masterPosted() {
    const QVariant link = masterLinkValue();
    if (valueText(link) == valueText(loadedLink_) && link.isValid() == loadedLink_.isValid())
        return;
    // A pending change belongs to the rows shown so far: stored (or dropped
    // when unchanged) first; when it cannot be stored the rows stay.
    if (!checkBrowseMode())
        return;
    masterScrolled();
}

bool Dataset::leaveRow() {
    // Details first: a pending change under the current master row is
    // settled before the master moves away from it.
    for (Dataset* d : details_)
        if (d->isOpen() && !d->checkBrowseMode()) {
            setError(d->error());
            return false;
        }
    return checkBrowseMode();
}

// A begun edit without changes is cancelled, a changed one is posted. False means that the post
// did not go through, and the caller must then stay on the row.
bool Dataset::checkBrowseMode() {
    if (!isEditing())
        return true;
    if (modified_)
        return post();
    cancel();
    return true;
}

// Does not settle pending changes itself: callers run leaveRow first. The index is forced into
// range, and details reload only if the row really changes.
void Dataset::moveTo(int index) {
    if (rows_.isEmpty()) {
        current_ = -1;
        eof_ = bof_ = true;
        return;
    }
    index = qBound(0, index, int(rows_.size()) - 1);
    const bool changed = index != current_;
    current_ = index;
    eof_ = bof_ = false;
    if (changed)
        scrolled();
}

bool Dataset::first() {
    if (!isOpen() || !leaveRow())
        return false;
    const bool wasFirst = current_ == 0;
    moveTo(0);
    if (wasFirst && !rows_.isEmpty()) {
        eof_ = false;
        bof_ = true;
    }
    return !rows_.isEmpty();
}

bool Dataset::next() {
    if (!isOpen() || !leaveRow())
        return false;
    // At the last row the position stays and only eof_ is set. With three rows and the first one
    // current, two calls move and the third returns false.
    if (current_ + 1 >= rows_.size()) {
        eof_ = true;
        return false;
    }
    moveTo(current_ + 1);
    return true;
}

bool Dataset::prior() {
    if (!isOpen() || !leaveRow())
        return false;
    if (current_ <= 0) {
        bof_ = true;
        return false;
    }
    moveTo(current_ - 1);
    return true;
}

bool Dataset::last() {
    if (!isOpen() || !leaveRow())
        return false;
    moveTo(rows_.size() - 1);
    return !rows_.isEmpty();
}

int Dataset::recordCount() const {
    if (!isOpen())
        return 0;
    // A row begun but not yet stored is in rows_ but is not counted: five rows with one of them
    // new give 4.
    return rows_.size() - (state_ == State::Insert ? 1 : 0);
}

bool Dataset::setRecNo(int recNo) {
    if (!isOpen())
        return false;
    int target = recNo - 1;
    if (target < 0 || target >= rows_.size())
        return false;
    if (target == current_)
        return true;
    // Leaving an unchanged begun row drops it, which shifts the rows behind it.
    const bool dropsBegun = state_ == State::Insert && !modified_;
    const int from = current_;
    if (!leaveRow())
        return false;
    // With a begun row at index 2 and record 4 wanted, target is 3; dropping the begun row moves
    // the wanted one to index 2, so target follows it.
    if (dropsBegun && target > from)
        --target;
    moveTo(target);
    return true;
}

// Finds the first row whose listed fields all equal the given values as text, with case mattering.
// The names and the number of values are checked before leaveRow, so a wrong call does not store a
// pending change. If nothing matches, false is returned without an error text.
bool Dataset::locate(const QString& fields, const QVariantList& values) {
    if (!isOpen())
        return false;
    QVector<int> idx;
    for (const QString& f : fields.split(QLatin1Char(';'))) {
        const int i = fieldIndex(f.trimmed());
        if (i < 0) {
            setError(QStringLiteral("Нет поля «%1».").arg(f.trimmed()));
            return false;
        }
        idx << i;
    }
    if (idx.size() != values.size()) {
        setError(QStringLiteral("Число значений не совпадает с числом полей."));
        return false;
    }
    if (!leaveRow())
        return false;
    // The search starts only after leaveRow, since settling a change may remove or alter rows.
    QStringList wanted;
    for (const QVariant& v : values)
        wanted << valueText(v);
    for (int r = 0; r < rows_.size(); ++r) {
        bool match = true;
        for (int k = 0; k < idx.size() && match; ++k)
            match = fieldTextAt(r, idx[k]) == wanted[k];
        if (match) {
            moveTo(r);
            return true;
        }
    }
    return false;
}

// ------------------------------------------------------------ fields

int Dataset::fieldIndex(const QString& name) const {
    for (int i = 0; i < fields_.size(); ++i)
        if (fields_[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QString Dataset::fieldTextAt(int row, int field) const {
    if (row < 0 || row >= rows_.size())
        return QString();
    // value gives an empty result for an index out of range, so an unknown field, whose index is
    // -1, reads as empty text.
    return valueText(rows_[row].values.value(field));
}

QVariant Dataset::displayValue(int row, int field) const {
    if (row < 0 || row >= rows_.size())
        return {};
    return rows_[row].values.value(field);
}

qint64 Dataset::rowKey(int row) const {
    if (row < 0 || row >= rows_.size())
        return 0;
    return rows_[row].key;
}

QString Dataset::fieldText(const QString& name) const {
    if (!isOpen())
        return QString();
    return fieldTextAt(current_, fieldIndex(name));
}

// Null, unknown and non-numeric fields all give 0; ok is what separates them from a stored 0.
qint64 Dataset::fieldInt(const QString& name, bool* ok) const {
    const QString t = fieldText(name).trimmed();
    bool good = false;
    const qint64 v = t.toLongLong(&good);
    if (ok)
        *ok = good;
    return good ? v : 0;
}

bool Dataset::isNull(const QString& name) const {
    return fieldText(name).isEmpty();
}

bool Dataset::setFieldValue(int index, const QVariant& value) {
    if (!isOpen()) {
        setError(QStringLiteral("Набор данных закрыт."));
        return false;
    }
    if (index < 0 || index >= fields_.size()) {
        setError(QStringLiteral("Нет такого поля."));
        return false;
    }
    // Writing to a field starts the edit by itself. In an empty dataset edit appends a row, so
    // current_ is valid further down.
    if (!isEditing() && !edit())
        return false;
    QVariant v = value;
    // An empty text is kept as null. Whether a text fits an integer column is not checked here but
    // in convertForStore, when the row is posted.
    if (v.typeId() == QMetaType::QString && v.toString().isEmpty())
        v = QVariant();
    if (v.typeId() == QMetaType::Int)
        v = QVariant::fromValue<qint64>(v.toLongLong());
    rows_[current_].values[index] = v;
    modified_ = true;
    emit dataChanged();
    return true;
}

bool Dataset::setFieldText(const QString& name, const QString& text) {
    const int i = fieldIndex(name);
    if (i < 0) {
        setError(QStringLiteral("Нет поля «%1».").arg(name));
        return false;
    }
    return setFieldValue(i, text);
}

bool Dataset::setFieldInt(const QString& name, qint64 value) {
    const int i = fieldIndex(name);
    if (i < 0) {
        setError(QStringLiteral("Нет поля «%1».").arg(name));
        return false;
    }
    return setFieldValue(i, QVariant::fromValue<qint64>(value));
}

// ------------------------------------------------------------ editing

bool Dataset::beginRow(int position) {
    if (!isOpen()) {
        setError(QStringLiteral("Набор данных закрыт."));
        return false;
    }
    if (isReadOnly()) {
        setError(QStringLiteral("Данные только для чтения."));
        return false;
    }
    const int from = current_;
    const bool dropsBegun = state_ == State::Insert && !modified_;
    if (!leaveRow())
        return false;
    // Dropping an unchanged begun row shifts the later ones. With that row at index 2 of 4, append
    // asks for position 4 and gets 3, the end of the remaining three.
    if (dropsBegun && position > from)
        --position;
    position = qBound(0, position, int(rows_.size()));
    Row r;
    r.values = RowValues(fields_.size());
    rows_.insert(position, r);
    current_ = position;
    eof_ = bof_ = false;
    // The state must be Insert before newRecord runs: a handler that sets initial values would
    // otherwise make setFieldValue start another edit.
    state_ = State::Insert;
    original_.clear();
    modified_ = false;
    if (newRecord)
        newRecord(*this);
    // Initial values are part of the new row; only later writes change it.
    modified_ = false;
    if (afterInsert)
        afterInsert(*this);
    emitAll();
    scrolled();
    return true;
}

bool Dataset::append() {
    return beginRow(rows_.size());
}

bool Dataset::insert() {
    return beginRow(current_ < 0 ? 0 : current_);
}

bool Dataset::edit() {
    if (!isOpen()) {
        setError(QStringLiteral("Набор данных закрыт."));
        return false;
    }
    if (isEditing())
        return true;
    if (isReadOnly()) {
        setError(QStringLiteral("Данные только для чтения."));
        return false;
    }
    if (current_ < 0)
        return append();
    // This copy serves two purposes: cancel puts it back, and post compares with it to find the
    // changed columns.
    original_ = rows_[current_].values;
    state_ = State::Edit;
    modified_ = false;
    emit stateChanged();
    return true;
}

bool Dataset::convertForStore(const RowValues& in, RowValues* out) {
    out->resize(in.size());
    for (int i = 0; i < in.size(); ++i) {
        const QVariant& v = in[i];
        if (!v.isValid() || v.isNull()) {
            (*out)[i] = QVariant();
            continue;
        }
        // Only texts meant for integer columns are converted: " 12 " becomes 12, blanks become
        // null, and "abc" stops the post with a message. Other values pass through unchanged.
        if (isInt_.value(i) && v.typeId() == QMetaType::QString) {
            const QString t = v.toString().trimmed();
            if (t.isEmpty()) {
                (*out)[i] = QVariant();
                continue;
            }
            bool ok = false;
            const qint64 n = t.toLongLong(&ok);
            if (!ok) {
                setError(QStringLiteral("В поле «%1» можно записать только целое число, "
                                        "а не «%2».")
                             .arg(fields_[i], v.toString()));
                return false;
            }
            (*out)[i] = QVariant::fromValue<qint64>(n);
            continue;
        }
        (*out)[i] = v;
    }
    return true;
}

bool Dataset::post() {
    if (!isEditing())
        return true;
    error_.clear();
    // The flag keeps a handler that calls post itself from being entered again. If the handler
    // refuses, or ends the edit on its own, this call returns false.
    if (beforePost && !inBeforePost_) {
        inBeforePost_ = true;
        const bool go = beforePost(*this);
        inBeforePost_ = false;
        if (!go || !isEditing())
            return false;
    }
    RowValues values;
    if (!convertForStore(rows_[current_].values, &values))
        return false;

    if (!conn_->begin()) {
        setError(conn_->error());
        return false;
    }
    qint64 key = rows_[current_].key;
    if (state_ == State::Insert) {
        QStringList cols, marks;
        QVector<QVariant> params;
        for (int i = 0; i < fields_.size(); ++i) {
            // Columns without a value are left out of the INSERT, so the table's own defaults
            // apply to them. If none is left, DEFAULT VALUES is used, as an empty column list is
            // not valid SQL.
            if (!values[i].isValid())
                continue;
            cols << quoteIdent(fields_[i]);
            marks << QStringLiteral("?%1").arg(params.size() + 1);
            params << values[i];
        }
        const QString sql =
            cols.isEmpty() ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(quoteIdent(table_))
                           : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                 .arg(quoteIdent(table_), cols.join(QStringLiteral(", ")),
                                      marks.join(QStringLiteral(", ")));
        if (!conn_->exec(sql, params)) {
            setError(conn_->error());
            conn_->rollback();
            return false;
        }
        key = conn_->lastInsertRowId();
    } else {
        RowValues before;
        convertForStore(original_, &before);
        QStringList sets;
        QVector<QVariant> params;
        for (int i = 0; i < fields_.size(); ++i) {
            // Only changed columns are written. Typing "07" over the integer 7 converts to 7 and
            // so counts as no change.
            if (values[i] == before.value(i) && values[i].isValid() == before.value(i).isValid())
                continue;
            sets << QStringLiteral("%1 = ?%2").arg(quoteIdent(fields_[i])).arg(params.size() + 1);
            params << values[i];
        }
        if (!sets.isEmpty()) {
            // The key takes the number after the last changed column: with two changes they are ?1
            // and ?2, and the rowid is ?3.
            params << key;
            const QString sql = QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?%3")
                                    .arg(quoteIdent(table_), sets.join(QStringLiteral(", ")))
                                    .arg(params.size());
            if (!conn_->exec(sql, params)) {
                setError(conn_->error());
                conn_->rollback();
                return false;
            }
        }
    }
    // The stored row can differ from what was sent, for example through column defaults, so it is
    // read back; if that fails, the sent values are shown.
    RowValues stored;
    if (!reloadRow(key, &stored))
        stored = values;
    if (!conn_->commit()) {
        setError(conn_->error());
        return false;
    }
    rows_[current_].key = key;
    rows_[current_].values = stored;
    state_ = State::Browse;
    modified_ = false;
    original_.clear();
    emit dataChanged();
    emit stateChanged();
    emit conn_->executeComplete();
    // Details are told only after the row has its stored values and the state is Browse, because
    // they take their new link value from this row.
    for (Dataset* d : details_)
        if (d->isOpen())
            d->masterPosted();
    if (afterPost)
        afterPost(*this);
    return true;
}

void Dataset::cancel() {
    if (state_ == State::Insert) {
        rows_.remove(current_);
        state_ = State::Browse;
        modified_ = false;
        // The following row has moved into the freed index. If the last row was dropped, the
        // position steps back by one, and to -1 when no row is left.
        if (current_ >= rows_.size())
            current_ = rows_.size() - 1;
        eof_ = bof_ = rows_.isEmpty();
        emitAll();
        scrolled();
    } else if (state_ == State::Edit) {
        // The same row stays current, so there is no scrolled call and details keep their rows.
        rows_[current_].values = original_;
        original_.clear();
        state_ = State::Browse;
        modified_ = false;
        emitAll();
    }
}

bool Dataset::remove() {
    if (!isOpen())
        return false;
    if (isReadOnly()) {
        setError(QStringLiteral("Данные только для чтения."));
        return false;
    }
    // A begun row does not exist in the table yet, so dropping it from memory is all that is
    // needed.
    if (state_ == State::Insert) {
        cancel();
        return true;
    }
    if (current_ < 0)
        return false;
    if (state_ == State::Edit)
        cancel();
    error_.clear();
    if (!conn_->begin()) {
        setError(conn_->error());
        return false;
    }
    if (!conn_->exec(QStringLiteral("DELETE FROM %1 WHERE rowid = ?1").arg(quoteIdent(table_)),
                     {rows_[current_].key}) ||
        !conn_->commit()) {
        setError(conn_->error());
        conn_->rollback();
        return false;
    }
    // The row leaves rows_ only after the commit, so a failed delete keeps it visible. The rest
    // need no reload; the next row becomes current, or the previous one if the last was deleted.
    rows_.remove(current_);
    if (current_ >= rows_.size())
        current_ = rows_.size() - 1;
    eof_ = bof_ = rows_.isEmpty();
    emitAll();
    emit conn_->executeComplete();
    scrolled();
    return true;
}

}  // namespace tb
