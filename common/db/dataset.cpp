/*
 * Holds the rows of one table or one query in memory with a cursor on them, and writes edits of a
 * table row back through a Connection. Opening settles the column list first, then runs the select
 * and fills the row list. Moves such as next and locate first settle pending edits, a detail's
 * before its master's, and then have the open details reload for the new row. An edit changes the
 * row in place; post stores it in a transaction, reads it back and only then takes it as stored. A
 * row holds its values or an index into a kept result, so they are reached through valuesOf or
 * peek.
 */
#include "common/db/dataset.h"

#include "common/db/engine.h"

#include <algorithm>

namespace tb {

namespace {

// Comparisons made through this text ignore type: the integer 7 and the string "7" are equal, and
// a null equals an empty string. Code that must tell null from empty uses sameValue or tests the
// variant itself.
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
    // Text " 42 " gives 42. "4x", "4.5", an empty string or a number beyond 64 bits leave ok false
    // and give an invalid variant, not 0, which could match a real row.
    bool ok = false;
    const qint64 n = v.toString().trimmed().toLongLong(&ok);
    return ok ? QVariant::fromValue<qint64>(n) : QVariant();
}

// Nulls are settled before the comparison: two nulls are equal, and a null differs from an empty
// string. storeUpdate relies on this to see that a field was emptied.
bool sameValue(const QVariant& a, const QVariant& b) {
    const bool aNull = !a.isValid() || a.isNull();
    const bool bNull = !b.isValid() || b.isNull();
    return aNull == bNull && (aNull || a == b);
}

// showStoredRow takes two such texts and picks one after rereading the row: the first when the row
// is still there to show, the second when it is taken off the list. remove passes kNotDeleted in
// the place of kChanged.
const QString kChanged = QStringLiteral(
    "Запись изменена другой программой, пока её редактировали здесь. Изменение не сохранено: "
    "строка показана такой, какая она теперь в базе; внесите изменение заново.");
const QString kDeleted = QStringLiteral(
    "Запись удалена другой программой. Изменение не сохранено, строка убрана из списка.");
const QString kNotDeleted = QStringLiteral(
    "Запись изменена другой программой и не удалена: строка показана такой, какая она теперь "
    "в базе.");
}  // namespace

// The connection must not be null, as it is used at once. The attach here is paired with the
// detach in the destructor.
Dataset::Dataset(Connection* connection, QObject* parent) : QObject(parent), conn_(connection) {
    conn_->attach(this);
}

// Links are cut on both sides, so neither the master nor a detail keeps a pointer to a destroyed
// view. conn_ is already null when the connection went first.
Dataset::~Dataset() {
    if (master_)
        master_->details_.removeAll(this);
    for (Dataset* d : details_)
        d->master_ = nullptr;
    if (conn_)
        conn_->detach(this);
}

void Dataset::connectionClosing() {
    close();
}

// The view closes, with its signals, while conn_ is still set. After that a null conn_ keeps the
// destructor from detaching, and readColumns and readRow report it as a missing connection.
void Dataset::connectionDestroyed() {
    close();
    conn_ = nullptr;
}

// Table and query exclude each other: setting one clears the other, and the rest of the code tells
// the two modes apart by query_.isEmpty(). Rows already loaded are not touched.
void Dataset::setTable(const QString& table) {
    table_ = table;
    query_.clear();
}

void Dataset::setQuery(const QString& sql) {
    query_ = sql;
    table_.clear();
}

// Indexes count from 1. Setting parameter 3 on an empty list makes three entries, the first two
// without a value. Nothing is reread here; the value is bound at the next load.
void Dataset::setParam(int index, const QVariant& value) {
    if (index < 1)
        return;
    if (params_.size() < index)
        params_.resize(index);
    params_[index - 1] = wholeNumberOrNull(value);
}

void Dataset::clearParams() {
    params_.clear();
}

// A null master unlinks the view. The old master has to forget this view first, or it would go on
// reloading it as its cursor moves. The rows shown stay until the next load.
void Dataset::setMaster(Dataset* master, const QString& masterField, const QString& detailField) {
    if (master_)
        master_->details_.removeAll(this);
    master_ = master;
    masterField_ = masterField;
    detailField_ = detailField;
    if (master_)
        master_->details_.push_back(this);
}

// "A; B;;" gives the two names A and B. They are looked up only when orderSql builds the select,
// and a name that is no field is skipped there.
void Dataset::setOrderFields(const QString& fields) {
    orderFields_.clear();
    for (const QString& f : fields.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        if (!f.trimmed().isEmpty())
            orderFields_ << f.trimmed();
}

// These are only names. readColumns turns them into the per-field flags, so a change made while
// the view is open takes effect after it is closed and opened again.
void Dataset::setDeferredFields(const QString& fields) {
    deferredNames_.clear();
    for (const QString& f : fields.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        if (!f.trimmed().isEmpty())
            deferredNames_ << f.trimmed();
}

// ------------------------------------------------------------ open / close

bool Dataset::open() {
    // Opening an open view rereads nothing; refresh is the call for that.
    if (isOpen())
        return true;
    return readColumns() && openRows(nullptr, ReadyFor::Current);
}

// Opens the closed views of the list in order and returns null, or the view that failed; those
// opened before it stay open. Masters should come before their details, since a detail takes its
// link from the row its master stands on. With two or more views on one server connection the
// selects are sent as a batch, otherwise each view is opened in turn.
Dataset* Dataset::openTogether(const std::vector<Dataset*>& views, MasterRow at) {
    std::vector<Dataset*> todo;
    for (Dataset* v : views)
        if (v && !v->isOpen())
            todo.push_back(v);
    Connection* conn = todo.empty() ? nullptr : todo.front()->conn_;
    bool together = conn && conn->isServer() && todo.size() > 1;
    for (Dataset* v : todo)
        together = together && v->conn_ == conn;
    // A master is moved to its last row before its details open.
    auto place = [&](Dataset* v) {
        // With MasterRow::First the cursor stays where openRows put it, on row 0. Otherwise a view
        // moves to its last row only if a detail of it in the list is still closed, so views
        // without waiting details stay on their first row.
        if (at != MasterRow::Last)
            return;
        for (Dataset* d : todo)
            if (d->master_ == v && !d->isOpen()) {
                v->last();
                return;
            }
    };
    if (!together) {
        // The master is placed before the next view opens, so its detail is read once, for the
        // final row, and not first for row 0.
        for (Dataset* v : todo) {
            if (!v->open())
                return v;
            place(v);
        }
        return nullptr;
    }
    // Columns come first for the whole list: the selects built below name the fields, and a
    // detail's subselect needs its master's fields and their types.
    for (Dataset* v : todo)
        if (!v->readColumns())
            return v;
    std::vector<Statement> statements;
    std::vector<ReadyFor> readyFor;
    std::vector<QVariant> links;  // of each detail read for its master's current row
    for (size_t i = 0; i < todo.size(); ++i) {
        Dataset* v = todo[i];
        // A detail whose master opens before it here is read for the row
        // the master will stand on.
        const auto master = std::find(todo.begin(), todo.begin() + i, v->master_);
        // The master's row can be written as a subselect only if the master is a plain table with
        // no master of its own. For a detail of a query, or of another detail, the statement is
        // bound to the link value known at this moment.
        const bool first = v->master_ && v->query_.isEmpty() && master != todo.begin() + i &&
                           v->master_->query_.isEmpty() && !v->master_->master_;
        Statement st;
        if (first) {
            // The subselect orders by the same terms as the master's own select, reversed for the
            // last row. The row key closes the order, so ties fall on the row the master will
            // stand on. If the master lacks the link field, st stays invalid and loadRows prepares
            // a statement itself.
            const Dataset* m = v->master_;
            const int mi = m->fieldIndex(v->masterField_);
            if (mi >= 0)
                st = conn->prepare(v->selectSql(
                    QStringLiteral("(SELECT %1 FROM %2 ORDER BY %3 LIMIT 1)")
                        .arg(conn->quoteIdent(m->fields_[mi]), conn->quoteIdent(m->table_),
                             m->orderSql(at == MasterRow::Last))));
        } else {
            st = conn->prepare(v->query_.isEmpty() ? v->selectSql() : v->query_);
            if (!v->query_.isEmpty())
                for (int p = 0; p < v->params_.size(); ++p)
                    st.bind(p + 1, v->params_[p]);
            else if (v->master_)
                st.bind(1, v->masterLinkValue());
        }
        // The link is noted as it was at binding. For a detail whose master is itself a detail
        // waiting in this list it is still empty; once that master has opened, the value differs
        // and the rows are read again.
        links.push_back(v->master_ ? v->masterLinkValue() : QVariant());
        statements.push_back(std::move(st));
        readyFor.push_back(!first                  ? ReadyFor::Current
                           : at == MasterRow::Last ? ReadyFor::MasterLast
                                                   : ReadyFor::MasterFirst);
    }
    // The pointers stay good because the statements vector has reached its final size; adding to
    // it after this point could move its elements.
    std::vector<Statement*> batch;
    for (Statement& st : statements)
        if (st.isValid())
            batch.push_back(&st);
    conn->runTogether(batch);
    for (size_t i = 0; i < todo.size(); ++i) {
        Dataset* v = todo[i];
        // A view opened before this one may have moved its master since
        // (its handlers run as it opens): then it is read again.
        const bool moved = readyFor[i] == ReadyFor::Current && v->master_ && v->query_.isEmpty() &&
                           valueText(links[i]) != valueText(v->masterLinkValue());
        // A null statement makes loadRows prepare and bind one of its own for the row the master
        // stands on now.
        if (!v->openRows(moved ? nullptr : &statements[i], readyFor[i]))
            return v;
        place(v);
    }
    return nullptr;
}

// Settles the connection and the field list before any select is built. A closed connection is
// opened on demand.
bool Dataset::readColumns() {
    error_.clear();
    if (!conn_) {
        setError(QStringLiteral("Нет соединения с базой данных."));
        return false;
    }
    if (!conn_->isOpen() && !conn_->open()) {
        setError(conn_->error());
        return false;
    }
    // A query's fields are known only from its result, so the list is emptied here and filled by
    // loadRows. Deferring therefore applies to tables alone.
    if (!query_.isEmpty()) {
        fields_.clear();
        isInt_.clear();
    } else if (!conn_->tableColumns(table_, &fields_, &isInt_)) {
        setError(conn_->error());
        return false;
    }
    deferred_ = QVector<bool>(fields_.size(), false);
    if (query_.isEmpty())
        for (const QString& name : deferredNames_) {
            const int i = fieldIndex(name);
            if (i >= 0)
                deferred_[i] = true;
        }
    return true;
}

// On failure the state stays as it was and nothing is emitted. On success the state, cursor and
// marks are set before the signals, so handlers see an open view; afterOpen runs next and the
// details follow last, and only when there is a row to follow.
bool Dataset::openRows(Statement* ready, ReadyFor readyFor) {
    if (!loadRows(ready, readyFor))
        return false;
    state_ = State::Browse;
    current_ = rows_.isEmpty() ? -1 : 0;
    // Both marks are true for an empty view and false after a load that gave rows, even though the
    // cursor is on the first row.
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

// A pending edit is dropped, not stored. The rows go together with the kept result they point
// into, and before the signals, so handlers find nothing to read.
void Dataset::close() {
    if (state_ == State::Inactive)
        return;
    state_ = State::Inactive;
    rows_.clear();
    kept_.reset();
    current_ = -1;
    eof_ = bof_ = true;
    modified_ = false;
    emitAll();
}

// The row key as the last term makes the order total, so rows with equal order fields come in the
// same order each time. The direction has to follow each term: DESC at the end alone would reverse
// only the last one.
QString Dataset::orderSql(bool descending) const {
    const QString direction = descending ? QStringLiteral(" DESC") : QString();
    QStringList order;
    for (const QString& f : orderFields_) {
        const int i = fieldIndex(f);
        if (i >= 0)
            order << conn_->orderTerm(fields_[i], isInt_.value(i)) + direction;
    }
    order << conn_->rowKeyColumn() + direction;
    return order.join(QStringLiteral(", "));
}

// The row key is column 0 and the fields that are not deferred follow in field order; loadRows
// counts on this layout. An empty link leaves a parameter to bind, while other text goes into the
// SQL as it stands and so must be an expression, not a value.
QString Dataset::selectSql(const QString& link) const {
    QStringList cols;
    cols << conn_->rowKeyColumn();
    for (int i = 0; i < fields_.size(); ++i)
        if (!isDeferred(i))
            cols << conn_->quoteIdent(fields_[i]);
    QString sql = QStringLiteral("SELECT %1 FROM %2")
                      .arg(cols.join(QStringLiteral(", ")), conn_->quoteIdent(table_));
    if (master_)
        sql +=
            QStringLiteral(" WHERE %1 = %2")
                .arg(conn_->quoteIdent(detailField_), link.isEmpty() ? QStringLiteral("?") : link);
    sql += QStringLiteral(" ORDER BY ") + orderSql();
    return sql;
}

// Returns false with the error set and the view's rows and fields untouched. A ready statement
// already has its parameters and is used if it is valid and still fits the master's row; otherwise
// one is prepared and bound here.
bool Dataset::loadRows(Statement* ready, ReadyFor readyFor) {
    // Read into a list of its own: on a failure the rows shown stay as they
    // were, and the error says why they could not be read again.
    QVector<Row> rows;
    QStringList fields = fields_;
    // Rows read for the master's first or last row are this view's only
    // while the master stands there.
    if (ready && readyFor != ReadyFor::Current) {
        // With five master rows, MasterLast wants index 4. If a handler has moved the master to
        // row 2 meanwhile, the result belongs to another row and is dropped. An empty master wants
        // -1, which is where its cursor stands.
        const int wanted = !master_ || master_->rows_.isEmpty() ? -1
                           : readyFor == ReadyFor::MasterLast   ? int(master_->rows_.size()) - 1
                                                                : 0;
        if (!master_ || !master_->isOpen() || master_->current_ != wanted)
            ready = nullptr;
    }
    const bool bound = ready && ready->isValid();
    Statement own;
    if (!bound)
        own = conn_->prepare(query_.isEmpty() ? selectSql() : query_);
    Statement& st = bound ? *ready : own;
    if (!st.isValid()) {
        setError(st.error());
        return false;
    }
    QVariant link;
    if (!query_.isEmpty()) {
        if (!bound)
            for (int i = 0; i < params_.size(); ++i)
                st.bind(i + 1, params_[i]);
        fields.clear();
        for (int i = 0; i < st.columnCount(); ++i)
            fields << st.columnName(i);
    } else if (master_) {
        // The link is noted even when the statement took it from a subselect: belongsHere and
        // masterPosted later compare against the value the rows were read for.
        link = masterLinkValue();
        if (!bound)
            st.bind(1, link);
    }
    // Query rows have no row key, so they are numbered 1, 2, 3 in result order and the number
    // serves as the key.
    qint64 n = 0;
    const int columns = st.columnCount();
    // The fields read here, in the order of the select; deferred ones stay
    // empty until they are looked at.
    QVector<int> read;
    for (int i = 0; i < fields_.size(); ++i)
        if (!isDeferred(i))
            read << i;
    const bool partial = query_.isEmpty() && read.size() < fields_.size();
    // Where a server hands the whole result over, it is kept as it came and
    // a row's values are converted when the row is first looked at: a long
    // view shows a few dozen of its rows, and opening it costs little more
    // than the select. keptColumn: the result's column of each field.
    std::shared_ptr<const engine::KeptRows> kept = st.keepRows();
    QVector<int> keptColumn(fields.size(), -1);
    if (kept) {
        if (!query_.isEmpty()) {
            for (int i = 0; i < fields.size(); ++i)
                keptColumn[i] = i;
        } else if (partial) {
            // With fields A, B, C and B deferred, the result has the key, A and C. Then read is
            // {0, 2} and keptColumn becomes {1, -1, 2}; the -1 makes B read as empty.
            for (int c = 1; c < columns && c <= read.size(); ++c)
                keptColumn[read[c - 1]] = c;
        } else {
            for (int i = 1; i < columns && i <= fields.size(); ++i)
                keptColumn[i - 1] = i;
        }
        const int count = kept->rowCount();
        rows.resize(count);
        for (int i = 0; i < count; ++i) {
            Row& r = rows[i];
            // Keys are taken for each row at once, since refresh and indexOfKey search them
            // without looking at values. A source of 0 or more marks a row whose values are still
            // in the kept result.
            r.key = query_.isEmpty() ? kept->intValue(i, 0) : ++n;
            r.source = i;
            r.complete = !partial;
        }
    }
    while (!kept && st.next()) {
        Row r;
        if (partial) {
            r.key = st.value(0).toLongLong();
            r.values.resize(fields_.size());
            // Values go to their field's own place, so a deferred field leaves a gap and field
            // indexes mean the same in partial and complete rows.
            for (int c = 1; c < columns && c <= read.size(); ++c)
                r.values[read[c - 1]] = st.value(c);
            r.complete = false;
        } else if (query_.isEmpty()) {
            // The key first, then the fields, each read once.
            r.key = st.value(0).toLongLong();
            r.values.reserve(columns - 1);
            for (int i = 1; i < columns; ++i)
                r.values.push_back(st.value(i));
        } else {
            r.key = ++n;
            r.values = st.row();
        }
        rows.push_back(std::move(r));
    }
    // next gives false both at the end and on a failure; only the error tells them apart. It has
    // to be tested before the members are replaced, or a half-read list would be shown.
    if (!st.error().isEmpty()) {
        setError(st.error());
        return false;
    }
    if (!query_.isEmpty()) {
        fields_ = fields;
        isInt_ = QVector<bool>(fields_.size(), false);
    }
    if (master_)
        loadedLink_ = link;
    // Rows, kept result and column map are replaced together, because a row's source and
    // keptColumn_ mean something only for the result they came from.
    rows_ = std::move(rows);
    kept_ = std::move(kept);
    keptColumn_ = std::move(keptColumn);
    stale_ = false;
    return true;
}

// Converts a kept row into values of its own on first use and marks it with source -1, so later
// writes are not overwritten from the kept result. The row index must be in range. The reference
// points into rows_ and must not be held across an insert, a removal or a reload.
RowValues& Dataset::valuesOf(int row) const {
    Row& r = const_cast<Dataset*>(this)->rows_[row];
    if (r.source >= 0) {
        r.values.resize(fields_.size());
        for (int f = 0; f < fields_.size() && f < keptColumn_.size(); ++f)
            if (keptColumn_[f] >= 0)
                r.values[f] = kept_->value(r.source, keptColumn_[f]);
        r.source = -1;
    }
    return r.values;
}

// Reads one field without converting the row, so a search or a repaint leaves the rest of the row
// in the kept result. A field index out of range, -1 included, gives an empty value.
QVariant Dataset::peek(int row, int field) const {
    const Row& r = rows_[row];
    if (r.source < 0)
        return r.values.value(field);
    const int column = keptColumn_.value(field, -1);
    return column >= 0 ? kept_->value(r.source, column) : QVariant();
}

// Gives no value when the master is closed, has no current row or lacks the field. The value comes
// from the master's row in memory. For an integer link column the text " 12 " becomes 12, and text
// that is no number becomes no value, which matches no row.
QVariant Dataset::masterLinkValue() const {
    if (!master_)
        return {};
    const int mi = master_->fieldIndex(masterField_);
    QVariant link;
    if (master_->isOpen() && master_->current_ >= 0 && mi >= 0)
        link = master_->valuesOf(master_->current_).value(mi);
    const int di = fieldIndex(detailField_);
    if (di >= 0 && isInt_.value(di))
        link = wholeNumberOrNull(link);
    return link;
}

// Fills in the deferred fields of one row. Done also covers a complete row and an index out of
// range. Gone, where the key finds no row, is kept apart from Failed because edit and remove go on
// after Gone and let the write find the conflict.
Dataset::Read Dataset::readRow(int row, QString* error) {
    if (row < 0 || row >= rows_.size() || rows_[row].complete)
        return Read::Done;
    if (!conn_) {
        *error = QStringLiteral("Нет соединения с базой данных.");
        return Read::Failed;
    }
    QStringList cols;
    QVector<int> which;
    for (int i = 0; i < fields_.size(); ++i)
        if (isDeferred(i)) {
            cols << conn_->quoteIdent(fields_[i]);
            which << i;
        }
    Statement st = conn_->prepare(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?")
                                      .arg(cols.join(QStringLiteral(", ")),
                                           conn_->quoteIdent(table_), conn_->rowKeyColumn()));
    st.bind(1, rows_[row].key);
    if (!st.next()) {
        if (!st.error().isEmpty()) {
            *error = st.error();
            return Read::Failed;
        }
        *error = QStringLiteral("Запись удалена другой программой.");
        return Read::Gone;
    }
    // The row needs values of its own before the deferred ones are written: while it still points
    // into the kept result, peek gives an empty value for them.
    RowValues& values = valuesOf(row);
    for (int c = 0; c < which.size(); ++c)
        values[which[c]] = st.value(c);
    rows_[row].complete = true;
    return Read::Done;
}

void Dataset::readRowForLook(int row, int field) const {
    if (!isDeferred(field) || row < 0 || row >= rows_.size() || rows_[row].complete)
        return;
    // A row in editing holds what was written into it: nothing read now
    // takes its place.
    if (isEditing() && row == current_)
        return;
    // A look has nowhere to report an error. On failure the field shows as empty and the row stays
    // incomplete, so the next look tries again.
    QString ignored;
    const_cast<Dataset*>(this)->readRow(row, &ignored);
}

// True also when there is no row to complete. Unlike edit, it takes a row that is gone as a
// failure and sets the error.
bool Dataset::readCurrentRow() {
    if (!isOpen() || current_ < 0)
        return true;
    QString e;
    if (readRow(current_, &e) == Read::Done)
        return true;
    setError(e);
    return false;
}

// Selects each field, deferred ones included, and no row key, so the result's columns line up with
// fields_ and its row can be used as the row's values.
Statement Dataset::reloadStatement(qint64 key) {
    QStringList cols;
    for (const QString& f : fields_)
        cols << conn_->quoteIdent(f);
    Statement st = conn_->prepare(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?")
                                      .arg(cols.join(QStringLiteral(", ")),
                                           conn_->quoteIdent(table_), conn_->rowKeyColumn()));
    st.bind(1, key);
    return st;
}

// There are three outcomes: true with found set, true with found false when the key has no row,
// and false with the error when the read failed. Callers must test both. A ready statement without
// a valid state is replaced by one prepared here.
bool Dataset::reloadRow(qint64 key, RowValues* values, bool* found, Statement* ready) {
    *found = false;
    Statement own;
    if (!ready || !ready->isValid())
        own = reloadStatement(key);
    Statement& st = ready && ready->isValid() ? *ready : own;
    if (st.next()) {
        *values = st.row();
        *found = true;
        return true;
    }
    if (!st.error().isEmpty()) {
        setError(st.error());
        return false;
    }
    return true;
}

int Dataset::indexOfKey(qint64 key) const {
    for (int i = 0; i < rows_.size(); ++i)
        if (rows_[i].key == key)
            return i;
    return -1;
}

// An empty link belongs to no master row, so the loaded link must be a real value; equal empty
// texts are not enough. Views without a master accept any row.
bool Dataset::belongsHere(const RowValues& values) const {
    if (!master_)
        return true;
    const QVariant link = values.value(fieldIndex(detailField_));
    return valueText(link) == valueText(loadedLink_) && loadedLink_.isValid();
}

// Pending edits are settled first, as the reload replaces the rows that hold them. The cursor
// returns to the row with the same key, or to the first row if that is gone. For a query the key
// is a running number, so the position is kept, not the record.
bool Dataset::refresh() {
    if (!isOpen())
        return false;
    if (!leaveRow())
        return false;
    const qint64 key = current_ >= 0 ? rows_[current_].key : 0;
    // A failed reload keeps the rows shown and the error.
    if (!loadRows())
        return false;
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

// Each open detail reloads for the new row and, through masterScrolled, has its own details do the
// same. One that fails does not stop the others; if several fail, the last error stays.
bool Dataset::scrolled() {
    bool ok = true;
    for (Dataset* d : details_)
        if (d->isOpen() && !d->masterScrolled()) {
            setError(d->error());
            ok = false;
        }
    if (afterScroll)
        afterScroll(*this);
    emit currentChanged(current_);
    // The cursor has moved all the same: a move is not refused for it, but
    // what shows this view says why the details lag behind.
    if (!ok)
        emit followFailed(error_);
    return ok;
}

bool Dataset::masterScrolled() {
    // The master has already completed our pending row before it moved.
    if (isEditing())
        cancel();
    if (!loadRows()) {
        // The rows of the master's former row stay, with the error; they
        // take no new rows or changes until they have been read again, so
        // nothing is numbered or stored from rows of another master row.
        stale_ = true;
        emitAll();
        return false;
    }
    // The new rows belong to another master row, so the old position means nothing and the cursor
    // starts at the top. scrolled then carries the change down to this view's own details and
    // emits currentChanged.
    current_ = rows_.isEmpty() ? -1 : 0;
    eof_ = bof_ = rows_.isEmpty();
    modified_ = false;
    emit dataChanged();
    emit stateChanged();
    return scrolled();
}

// Runs after the master's row was stored. If the post changed the link from 5 to 6 the rows are
// read again; if it changed other fields nothing happens and the cursor here stays. Validity is
// compared too, because no value and empty text give the same text.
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

bool Dataset::checkCurrent() {
    if (!stale_)
        return true;
    setError(QStringLiteral("Список не удалось прочитать заново, в нём строки прежней записи: "
                            "%1 Обновите список и повторите действие.")
                 .arg(error_.isEmpty() ? QString() : error_ + QLatin1Char(' ')));
    return false;
}

bool Dataset::leaveRow() {
    bool pendingDetail = false;
    for (Dataset* d : details_)
        pendingDetail = pendingDetail || (d->isOpen() && d->isEditing());
    if (!pendingDetail)
        return checkBrowseMode();
    // Details first: a pending change under the current master row is
    // settled before the master moves away from it. Both are stored in one
    // transaction: when the master's row cannot be stored, the detail's row
    // is not stored either and stays in editing.
    Transaction scope(*conn_);
    if (!scope.isActive()) {
        setError(scope.error());
        return false;
    }
    // Each post in here is nested in the outer scope and registers undoPost with the connection,
    // so a rollback brings a detail's row back into editing.
    for (Dataset* d : details_)
        if (d->isOpen() && !d->checkBrowseMode()) {
            setError(d->error());
            return false;
        }
    if (!checkBrowseMode())
        return false;
    if (!scope.commit()) {
        setError(scope.error());
        return false;
    }
    return true;
}

// An edit without changes is cancelled instead of stored; for a begun row that means it disappears
// from the list.
bool Dataset::checkBrowseMode() {
    if (!isEditing())
        return true;
    if (modified_)
        return post();
    cancel();
    return true;
}

// The index is clamped to the rows there are. Details are reloaded only when the cursor really
// changes rows, so a move to the current row costs no select. Callers have to settle pending edits
// with leaveRow first.
bool Dataset::moveTo(int index) {
    if (rows_.isEmpty()) {
        current_ = -1;
        eof_ = bof_ = true;
        return true;
    }
    index = qBound(0, index, int(rows_.size()) - 1);
    const bool changed = index != current_;
    current_ = index;
    eof_ = bof_ = false;
    // A detail that could not follow has kept its rows and the error, and
    // said so through followFailed.
    if (changed)
        scrolled();
    return true;
}

bool Dataset::first() {
    if (!isOpen() || !leaveRow())
        return false;
    const bool wasFirst = current_ == 0;
    moveTo(0);
    // moveTo clears both marks, so the start mark is set again afterwards, and only when the
    // cursor was on row 0 before the call.
    if (wasFirst && !rows_.isEmpty()) {
        eof_ = false;
        bof_ = true;
    }
    return !rows_.isEmpty();
}

bool Dataset::next() {
    if (!isOpen() || !leaveRow())
        return false;
    // The size is tested after leaveRow, which may have dropped a begun row. At the end the cursor
    // stays on the last row and only eof_ tells that there is nothing further, so a loop can run
    // on the return value.
    if (current_ + 1 >= rows_.size()) {
        eof_ = true;
        return false;
    }
    return moveTo(current_ + 1);
}

bool Dataset::prior() {
    if (!isOpen() || !leaveRow())
        return false;
    if (current_ <= 0) {
        bof_ = true;
        return false;
    }
    return moveTo(current_ - 1);
}

bool Dataset::last() {
    if (!isOpen() || !leaveRow())
        return false;
    // moveTo returns true for an empty view, hence the extra test: true from here means that there
    // is a last row.
    return moveTo(rows_.size() - 1) && !rows_.isEmpty();
}

// A begun row is in the list but not yet stored, so it is left out: ten stored rows and one begun
// give 10.
int Dataset::recordCount() const {
    if (!isOpen())
        return 0;
    return rows_.size() - (state_ == State::Insert ? 1 : 0);
}

// Record numbers count from 1, so 3 means index 2. A number outside the list is refused, not
// clamped, and before pending edits are touched.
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
    // With an unchanged begun row at index 2 and target 5, leaving drops the begun row and the
    // wanted row slides to index 4. Targets before the begun row do not shift.
    if (dropsBegun && target > from)
        --target;
    return moveTo(target);
}

// Finds the first row from the top whose fields have the texts of the values. Names and counts are
// checked before leaveRow, so a wrong call stores nothing. When no row matches, the cursor stays,
// though pending edits have been settled.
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
    QStringList wanted;
    for (const QVariant& v : values)
        wanted << valueText(v);
    for (int r = 0; r < rows_.size(); ++r) {
        bool match = true;
        // Fields are compared as text, so the string "7" finds the integer 7 and a null value also
        // finds empty text. Searching by a deferred field reads the incomplete rows it passes from
        // the database one by one.
        for (int k = 0; k < idx.size() && match; ++k)
            match = fieldTextAt(r, idx[k]) == wanted[k];
        if (match)
            return moveTo(r);
    }
    return false;
}

// ------------------------------------------------------------ fields

int Dataset::fieldIndex(const QString& name) const {
    // Case is ignored, and the first match wins if a query returns the same name twice. The -1 for
    // an unknown name can be passed on to fieldTextAt or displayValue, which give an empty result.
    for (int i = 0; i < fields_.size(); ++i)
        if (fields_[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QString Dataset::fieldTextAt(int row, int field) const {
    if (row < 0 || row >= rows_.size())
        return QString();
    readRowForLook(row, field);
    return valueText(peek(row, field));
}

QVariant Dataset::displayValue(int row, int field) const {
    if (row < 0 || row >= rows_.size())
        return {};
    readRowForLook(row, field);
    return peek(row, field);
}

// Returns a reference, so the row is converted as a whole, unlike in displayValue. It lasts only
// until the rows change; none stands in for a row or field that does not exist.
const QVariant& Dataset::valueAt(int row, int field) const {
    static const QVariant none;
    if (row < 0 || row >= rows_.size())
        return none;
    readRowForLook(row, field);
    const RowValues& values = valuesOf(row);
    return field >= 0 && field < values.size() ? values[field] : none;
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

// The result 0 may be a stored zero, an empty field or text that is no number; only ok tells them
// apart.
qint64 Dataset::fieldInt(const QString& name, bool* ok) const {
    const QString t = fieldText(name).trimmed();
    bool good = false;
    const qint64 v = t.toLongLong(&good);
    if (ok)
        *ok = good;
    return good ? v : 0;
}

// Goes by the text, so an empty string, an unknown field and a closed view count as null too.
bool Dataset::isNull(const QString& name) const {
    return fieldText(name).isEmpty();
}

// Writing into a row that is not in editing starts the edit itself, and on an empty view that edit
// appends a row. current_ is therefore used only after edit has returned.
bool Dataset::setFieldValue(int index, const QVariant& value) {
    if (!isOpen()) {
        setError(QStringLiteral("Набор данных закрыт."));
        return false;
    }
    if (index < 0 || index >= fields_.size()) {
        setError(QStringLiteral("Нет такого поля."));
        return false;
    }
    if (!isEditing() && !edit())
        return false;
    // Empty text is kept as null and an int as a 64-bit integer, so that storeUpdate does not take
    // a mere difference of form for a change.
    QVariant v = value;
    if (v.typeId() == QMetaType::QString && v.toString().isEmpty())
        v = QVariant();
    if (v.typeId() == QMetaType::Int)
        v = QVariant::fromValue<qint64>(v.toLongLong());
    valuesOf(current_)[index] = v;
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
    if (!checkCurrent())
        return false;
    const int from = current_;
    const bool dropsBegun = state_ == State::Insert && !modified_;
    if (!leaveRow())
        return false;
    // With ten rows in the list, one of them an unchanged begun row at index 3, append asks for
    // position 10. Leaving drops the begun row, and position 9 is the end of the remaining nine.
    if (dropsBegun && position > from)
        --position;
    // The upper bound is the size, not the last index, because a new row may go behind the last
    // one.
    position = qBound(0, position, int(rows_.size()));
    Row r;
    r.values = RowValues(fields_.size());
    rows_.insert(position, r);
    current_ = position;
    eof_ = bof_ = false;
    // The state has to be Insert before newRecord runs: setFieldValue then writes into this row
    // and does not try to start an edit. Writes from afterInsert come after modified_ is reset and
    // so count as changes.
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

// The new row goes in front of the current one, which moves down by one.
bool Dataset::insert() {
    return beginRow(current_ < 0 ? 0 : current_);
}

// On an empty view this begins a new row, since there is nothing to edit.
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
    // The change is stored against the row as read: all of it.
    QString e;
    // Only a failed read stops here. A row that is gone can still be edited, and post then finds
    // the conflict and takes the row off the list.
    if (readRow(current_, &e) == Read::Failed) {
        setError(e);
        return false;
    }
    // This copy is what cancel puts back, what storeUpdate compares with to find changed fields,
    // and what rowMatch uses to recognise the stored row.
    original_ = valuesOf(current_);
    state_ = State::Edit;
    modified_ = false;
    emit stateChanged();
    return true;
}

// Only text in integer fields is converted: " 15 " becomes 15, blank text becomes null, and "1.5"
// fails with the field's name in the message. out is filled only in part then and must not be
// used.
bool Dataset::convertForStore(const RowValues& in, RowValues* out) {
    out->resize(in.size());
    for (int i = 0; i < in.size(); ++i) {
        const QVariant& v = in[i];
        if (!v.isValid() || v.isNull()) {
            (*out)[i] = QVariant();
            continue;
        }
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

// A beforePost handler that calls post again gets past the guard without running itself a second
// time. The handler may also have stored or cancelled the row, so the outer post goes on only if
// the row is still in editing.
bool Dataset::runBeforePost() {
    if (!beforePost || inBeforePost_)
        return true;
    inBeforePost_ = true;
    const bool go = beforePost(*this);
    inBeforePost_ = false;
    return go && isEditing();
}

QString Dataset::rowMatch(qint64 key, const RowValues& read, QVector<QVariant>* params) const {
    // The row key alone is not enough: another program may have deleted
    // the row, and the engine may since have given its key to a new row.
    // The values this view read name the row as it was when it was read.
    QStringList conds;
    conds << QStringLiteral("%1 = ?").arg(conn_->rowKeyColumn());
    *params << key;
    // A null needs IS NULL, as a comparison with NULL is not true in SQL. With key 7, A = 3 and B
    // null, the conditions are key = ? AND A = ? AND B IS NULL, and 7 and 3 are added to params in
    // that order.
    for (int i = 0; i < fields_.size(); ++i) {
        const QVariant& v = read.value(i);
        if (!v.isValid() || v.isNull()) {
            conds << QStringLiteral("%1 IS NULL").arg(conn_->quoteIdent(fields_[i]));
        } else {
            conds << QStringLiteral("%1 = ?").arg(conn_->quoteIdent(fields_[i]));
            *params << v;
        }
    }
    return conds.join(QStringLiteral(" AND "));
}

// Fields without a value are left out, so the engine gives them their column defaults; with none
// left, DEFAULT VALUES keeps the statement valid. The new key is asked for right after the insert,
// before another insert on the connection can replace it.
Dataset::Store Dataset::storeInsert(const RowValues& values, qint64* key) {
    QStringList cols, marks;
    QVector<QVariant> params;
    for (int i = 0; i < fields_.size(); ++i) {
        if (!values[i].isValid())
            continue;
        cols << conn_->quoteIdent(fields_[i]);
        marks << QStringLiteral("?");
        params << values[i];
    }
    const QString sql =
        cols.isEmpty()
            ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(conn_->quoteIdent(table_))
            : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                  .arg(conn_->quoteIdent(table_), cols.join(QStringLiteral(", ")),
                       marks.join(QStringLiteral(", ")));
    if (!conn_->exec(sql, params)) {
        setError(conn_->error());
        return Store::Failed;
    }
    *key = conn_->lastInsertRowId();
    return Store::Done;
}

// Writes only the fields that differ from original_, so a row edited back to its old values causes
// no write and counts as done. The row must still match each value read earlier, not just the
// fields being changed.
Dataset::Store Dataset::storeUpdate(const RowValues& values, qint64 key, Statement* readBack) {
    QStringList sets;
    QVector<QVariant> params;
    for (int i = 0; i < fields_.size(); ++i) {
        if (sameValue(values[i], original_.value(i)))
            continue;
        sets << QStringLiteral("%1 = ?").arg(conn_->quoteIdent(fields_[i]));
        params << values[i];
    }
    if (sets.isEmpty())
        return Store::Done;
    // params already holds the new values, and rowMatch appends the key and old values behind
    // them, which is the order of the question marks in SET and WHERE.
    const QString where = rowMatch(key, original_, &params);
    qint64 changed = 0;
    Statement update =
        conn_->prepare(QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                           .arg(conn_->quoteIdent(table_), sets.join(QStringLiteral(", ")), where));
    for (int i = 0; i < params.size(); ++i)
        update.bind(i + 1, params[i]);
    // On a server the read-back travels with the update: the row is read
    // inside the same write, after it, as if asked for next.
    if (readBack && readBack->isValid())
        conn_->runTogether({&update, readBack});
    if (!conn_->exec(update, &changed)) {
        setError(conn_->error());
        return Store::Failed;
    }
    // No row changed means that the WHERE found no row with the old values: it was changed or
    // deleted since it was read.
    return changed == 1 ? Store::Done : Store::Conflict;
}

// Checks and conversion come before the transaction, so a refused value costs no write. The view
// itself changes only after the commit; on an error before that the row stays in editing with its
// values.
bool Dataset::post() {
    if (!isEditing())
        return true;
    error_.clear();
    if (!runBeforePost())
        return false;
    RowValues values;
    if (!convertForStore(valuesOf(current_), &values))
        return false;

    // The row as it is now, pending values included, for the case that a
    // transaction around this post is rolled back later.
    const Pending before{state_, current_, rows_[current_], original_, modified_};
    Transaction scope(*conn_);
    if (!scope.isActive()) {
        setError(scope.error());
        return false;
    }
    qint64 key = rows_[current_].key;
    Statement readBack;
    // Prepared ahead so that it can travel with the update. A new row has no key yet; readBack
    // then stays invalid and reloadRow prepares its own statement once the insert has given the
    // key.
    if (state_ != State::Insert)
        readBack = reloadStatement(key);
    const Store result =
        state_ == State::Insert ? storeInsert(values, &key) : storeUpdate(values, key, &readBack);
    if (result == Store::Failed)
        return false;
    if (result == Store::Conflict) {
        scope.rollback();
        showStoredRow(key, kChanged, kDeleted);
        return false;
    }
    // The row as the engine holds it (defaults, conversions); a row that
    // cannot be read back is not taken as stored.
    RowValues stored;
    bool found = false;
    if (!reloadRow(key, &stored, &found, &readBack))
        return false;
    if (!found) {
        // Only an edit that wrote nothing gets here: its row is gone.
        scope.rollback();
        showStoredRow(key, kChanged, kDeleted);
        return false;
    }
    if (!scope.commit()) {
        setError(scope.error());
        return false;
    }
    // Being in a transaction after this commit means that an outer one is open and may still undo
    // the write. The snapshot is copied into the callback because finishPost overwrites the
    // members, and the QPointer covers a view destroyed before the rollback.
    if (conn_->inTransaction()) {
        QPointer<Dataset> self(this);
        conn_->onRollback(this, [self, before, key] {
            if (self)
                self->undoPost(before, key);
        });
    }
    finishPost(key, stored);
    return true;
}

// Takes the row as read back and ends the edit before anything is emitted, so that handlers,
// details and afterPost find the view in Browse. The row keeps its place in the list even if an
// order field changed; a refresh sorts it anew.
void Dataset::finishPost(qint64 key, const RowValues& stored) {
    rows_[current_].key = key;
    valuesOf(current_) = stored;
    rows_[current_].complete = true;
    state_ = State::Browse;
    modified_ = false;
    original_.clear();
    emit dataChanged();
    emit stateChanged();
    emit conn_->executeComplete();
    for (Dataset* d : details_)
        if (d->isOpen())
            d->masterPosted();
    if (afterPost)
        afterPost(*this);
}

void Dataset::showStoredRow(qint64 key, const QString& changed, const QString& deleted) {
    // The change is dropped; the row shows what is stored now, or goes
    // when it is stored no more (or no longer belongs to this view).
    RowValues now;
    bool found = false;
    if (!reloadRow(key, &now, &found)) {
        // Not even that could be read: the row stays as it is, in editing
        // when it was, with the engine's error.
        return;
    }
    // The edit ends before the row is replaced or removed, as nothing may be left in editing on a
    // row that is gone.
    if (isEditing()) {
        state_ = State::Browse;
        modified_ = false;
        original_.clear();
    }
    // A detail row that now carries another master's link is still stored but no longer part of
    // this list, so it is removed like a deleted one.
    if (found && belongsHere(now)) {
        valuesOf(current_) = now;
        rows_[current_].complete = true;
        setError(changed);
        emitAll();
        return;
    }
    setError(deleted);
    rows_.remove(current_);
    // If the last of four rows goes, the cursor moves from 3 to 2; if the only row goes, it
    // becomes -1, which means no current row.
    if (current_ >= rows_.size())
        current_ = rows_.size() - 1;
    eof_ = bof_ = rows_.isEmpty();
    emitAll();
    scrolled();
}

void Dataset::undoPost(const Pending& before, qint64 key) {
    // A transaction around the post was rolled back: the engine no longer
    // holds the row as posted, so neither does the view. The row returns
    // to editing with the values it had, so nothing looks stored that is
    // not.
    if (!isOpen())
        return;
    int i = indexOfKey(key);
    // The posted row may be in editing again; that newer edit was built on values that no longer
    // hold, so it is dropped. cancel emits signals whose handlers may change the rows, so the
    // index is looked up again after it.
    if (i >= 0 && isEditing() && current_ == i)
        cancel();
    i = indexOfKey(key);
    // A posted insert is taken out, since its key is no longer stored, and rows behind it move up,
    // the cursor with them. A posted update gets back the values it was edited from.
    if (before.state == State::Insert) {
        if (i >= 0) {
            rows_.remove(i);
            if (current_ > i)
                --current_;
        }
    } else if (i >= 0) {
        valuesOf(i) = before.original;
    }
    // Only one row can be in editing. If another one is by now, it is left alone and the
    // rolled-back values are not offered again.
    if (!isEditing()) {
        if (before.state == State::Insert) {
            i = qBound(0, before.position, int(rows_.size()));
            Row r = before.row;
            // The key the engine gave belongs to a row that is not stored any more; the next post
            // gets a new one.
            r.key = 0;
            rows_.insert(i, r);
        }
        if (i >= 0 && i < rows_.size()) {
            // The snapshot's values are filled in even for a row from a kept result, because post
            // called valuesOf before taking it.
            valuesOf(i) = before.row.values;
            current_ = i;
            original_ = before.original;
            state_ = before.state;
            modified_ = before.modified;
            eof_ = bof_ = false;
        }
    }
    if (current_ >= rows_.size())
        current_ = rows_.size() - 1;
    emitAll();
}

void Dataset::undoRemove(int position, const Row& row) {
    // A reload since the rollback may already show the row; putting it in again would give two
    // rows with one key.
    if (!isOpen() || indexOfKey(row.key) >= 0)
        return;
    position = qBound(0, position, int(rows_.size()));
    rows_.insert(position, row);
    if (current_ >= position || current_ < 0)
        current_ = position;
    eof_ = bof_ = false;
    emitAll();
}

// A begun row is removed, which puts the cursor on another row, so the details have to follow. An
// edited row gets its old values back and stays current, so the details need no reload.
void Dataset::cancel() {
    if (state_ == State::Insert) {
        rows_.remove(current_);
        state_ = State::Browse;
        modified_ = false;
        if (current_ >= rows_.size())
            current_ = rows_.size() - 1;
        eof_ = bof_ = rows_.isEmpty();
        emitAll();
        scrolled();
    } else if (state_ == State::Edit) {
        valuesOf(current_) = original_;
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
    // A begun row is not in the database yet, so dropping it is the whole deletion. An edit is
    // cancelled further down so that the row holds the values the delete has to match.
    if (state_ == State::Insert) {
        cancel();
        return true;
    }
    if (current_ < 0)
        return false;
    if (state_ == State::Edit)
        cancel();
    error_.clear();
    // The row is deleted only as it was read: all of it.
    QString e;
    // A row that is gone passes on purpose: the delete then finds nothing, and the code below
    // takes it off the list as already deleted.
    if (readRow(current_, &e) == Read::Failed) {
        setError(e);
        return false;
    }
    valuesOf(current_);  // a copy of its own, kept to put back
    const Row row = rows_[current_];
    const int position = current_;
    Transaction scope(*conn_);
    if (!scope.isActive()) {
        setError(scope.error());
        return false;
    }
    QVector<QVariant> params;
    const QString where = rowMatch(row.key, row.values, &params);
    qint64 changed = 0;
    if (!conn_->exec(
            QStringLiteral("DELETE FROM %1 WHERE %2").arg(conn_->quoteIdent(table_), where), params,
            &changed)) {
        setError(conn_->error());
        return false;
    }
    const bool deleted = changed == 1;
    // No row matched. If the reread finds the row, it was changed elsewhere and is shown as it is
    // now; if not, the code goes on to remove it from the list and returns true.
    if (!deleted) {
        scope.rollback();
        // Gone already: what was asked for holds. Changed: not deleted.
        RowValues now;
        bool found = false;
        if (!reloadRow(row.key, &now, &found))
            return false;
        if (found) {
            showStoredRow(row.key, kNotDeleted, kDeleted);
            return false;
        }
    } else if (!scope.commit()) {
        setError(scope.error());
        return false;
    }
    // An undo is registered only for a row deleted here. One that someone else deleted would not
    // come back with a rollback of this transaction.
    if (deleted && conn_->inTransaction()) {
        QPointer<Dataset> self(this);
        conn_->onRollback(this, [self, position, row] {
            if (self)
                self->undoRemove(position, row);
        });
    }
    // The index stays, so the cursor lands on the row that followed, or on the new last row if
    // there was none. scrolled then loads the details of that row.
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
