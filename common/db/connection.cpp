#include "common/db/connection.h"

#include "common/db/engine.h"
#include "common/db/tables.h"

#include <vector>

namespace tb {

QString quoteIdent(const QString& name) {
    QString q = name;
    q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

QString engineErrorText(EngineFault fault, const QString& engineText) {
    QString advice;
    switch (fault) {
        case EngineFault::Busy:
            advice = QStringLiteral(
                "База данных занята другой программой (возможно, на другом компьютере). "
                "Подождите немного и повторите действие.");
            break;
        case EngineFault::DiskIo:
            advice = QStringLiteral(
                "Ошибка чтения или записи файла базы данных. Проверьте диск или сетевую папку, "
                "где лежит файл, и повторите действие.");
            break;
        case EngineFault::DiskFull:
            advice = QStringLiteral(
                "На диске с базой данных нет места. Освободите место и повторите действие.");
            break;
        case EngineFault::ReadOnly:
            advice = QStringLiteral(
                "Файл базы данных доступен только для чтения, изменения записать нельзя. "
                "Проверьте права на файл и его папку.");
            break;
        case EngineFault::Other:
            return engineText;
    }
    return engineText.isEmpty() ? advice : QStringLiteral("%1 (%2)").arg(advice, engineText);
}

// ----------------------------------------------------------- StatementCache

// The statements a connection keeps prepared, most recently used first. One
// of each text is kept; a statement handed out twice at once is prepared
// twice, and the second one back is finalised.
class StatementCache {
public:
    std::unique_ptr<engine::StatementImpl> take(const QString& sql) {
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            if (it->sql == sql) {
                std::unique_ptr<engine::StatementImpl> impl = std::move(it->impl);
                entries_.erase(it);
                return impl;
            }
        }
        return nullptr;
    }
    void put(const QString& sql, std::unique_ptr<engine::StatementImpl> impl) {
        // Reset at once: a statement left halfway through its rows would
        // otherwise keep the file's read lock until it is used again.
        impl->reset();
        for (const Entry& e : entries_)
            if (e.sql == sql)
                return;
        entries_.insert(entries_.begin(), Entry{sql, std::move(impl)});
        if (entries_.size() > kSize)
            entries_.pop_back();
    }

private:
    // Enough for what one step of a program runs (a grading with its
    // attempt runs seven statements), small enough to look through.
    static constexpr size_t kSize = 16;
    struct Entry {
        QString sql;
        std::unique_ptr<engine::StatementImpl> impl;
    };
    std::vector<Entry> entries_;
};

namespace {

// Statements worth keeping: the ones that read or write rows. Others
// (PRAGMA, DDL, transaction control) are rare, and a PRAGMA may work out its
// rows when it is prepared.
bool keepable(const QString& sql) {
    int i = 0;
    while (i < sql.size() && sql[i].isSpace())
        ++i;
    int end = i;
    while (end < sql.size() && sql[end].isLetter())
        ++end;
    const QStringView word = QStringView(sql).mid(i, end - i);
    for (const char* kw : {"SELECT", "INSERT", "UPDATE", "DELETE", "WITH"})
        if (word.compare(QLatin1String(kw), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

}  // namespace

// ---------------------------------------------------------------- Statement

Statement::Statement(std::unique_ptr<engine::StatementImpl> impl) : impl_(std::move(impl)) {}

Statement::Statement(Statement&& other) noexcept
    : impl_(std::move(other.impl_)),
      error_(std::move(other.error_)),
      home_(std::move(other.home_)),
      sql_(std::move(other.sql_)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        giveBack();
        impl_ = std::move(other.impl_);
        error_ = std::move(other.error_);
        home_ = std::move(other.home_);
        sql_ = std::move(other.sql_);
    }
    return *this;
}

Statement::~Statement() {
    giveBack();
}

void Statement::giveBack() {
    if (!impl_)
        return;
    if (const std::shared_ptr<StatementCache> home = home_.lock())
        home->put(sql_, std::move(impl_));
    impl_.reset();
    home_.reset();
}

void Statement::bind(int index, const QVariant& value) {
    if (impl_)
        impl_->bind(index, value);
}

bool Statement::next() {
    if (!impl_)
        return false;
    return impl_->step(&error_) == engine::StatementImpl::Row;
}

bool Statement::exec() {
    if (!impl_)
        return false;
    engine::StatementImpl::Step s;
    while ((s = impl_->step(&error_)) == engine::StatementImpl::Row) {
    }
    return s == engine::StatementImpl::Done;
}

void Statement::reset() {
    if (!impl_)
        return;
    impl_->reset();
    error_.clear();
}

int Statement::columnCount() const {
    return impl_ ? impl_->columnCount() : 0;
}

QString Statement::columnName(int i) const {
    return impl_ ? impl_->columnName(i) : QString();
}

QVariant Statement::value(int i) const {
    return impl_ ? impl_->value(i) : QVariant();
}

bool Statement::isNull(int i) const {
    return !impl_ || impl_->isNull(i);
}

qint64 Statement::intValue(int i) const {
    return impl_ ? impl_->intValue(i) : 0;
}

QByteArrayView Statement::textView(int i) const {
    return impl_ ? impl_->textView(i) : QByteArrayView();
}

std::shared_ptr<const engine::KeptRows> Statement::keepRows() {
    return impl_ ? impl_->keepRows(&error_) : nullptr;
}

RowValues Statement::row() const {
    const int n = columnCount();
    RowValues r;
    r.reserve(n);
    for (int i = 0; i < n; ++i)
        r.push_back(value(i));
    return r;
}

// ---------------------------------------------------------------- Connection

namespace {

// What checkTextbookFields() found: nothing (ok), the first table and field
// that are missing, or the engine's text when a column list cannot be read.
struct FieldCheck {
    QString table;
    QString field;
    QString error;
    bool ok() const { return table.isEmpty() && error.isEmpty(); }
};

// Checks, from each table's column list, that every textbook table holds
// every field the programs use, names matched in any letter case as the data
// layer matches them.
FieldCheck checkTextbookFields(Connection& connection) {
    // A table without one of these fields would make the programs read
    // empty text where a value belongs: a question draw without ids cannot
    // tell questions apart, a journal without a stored password opens on an
    // empty entry.
    FieldCheck result;
    for (const QString& table : textbookTables()) {
        QStringList names;
        QVector<bool> isInteger;
        if (!connection.tableColumns(table, &names, &isInteger)) {
            result.table = table;
            result.error = connection.error();
            return result;
        }
        for (const QString& field : textbookFields(table)) {
            if (!names.contains(field, Qt::CaseInsensitive)) {
                result.table = table;
                result.field = field;
                return result;
            }
        }
    }
    return result;
}

}  // namespace

Connection::Connection(QObject* parent)
    : QObject(parent), statements_(std::make_shared<StatementCache>()) {}

Connection::~Connection() {
    // Datasets may outlive us in their parent's destruction order; cut them off.
    const auto datasets = datasets_;
    for (ConnectionClient* ds : datasets)
        ds->connectionDestroyed();
    dropStatements();
    db_.reset();
}

void Connection::dropStatements() {
    // The old cache goes with its statements; statements handed out find
    // their home gone and are finalised when done with.
    statements_ = std::make_shared<StatementCache>();
}

void Connection::setDatabase(const QString& path, const QString& key) {
    path_ = path;
    key_ = key;
    server_ = false;
    address_ = ServerAddress();
}

void Connection::setServer(const ServerAddress& address, const QString& password) {
    address_ = address;
    key_ = password;
    server_ = true;
    path_ = address.toUrl();
}

void Connection::setError(const QString& what) {
    error_ = what;
}

bool Connection::isOpen() const {
    return db_ && db_->isOpen();
}

// ------------------------------------------------------------ EarlyOpen

EarlyOpen::EarlyOpen(const QString& path, const QString& key) : path_(path), key_(key) {
    // The worker has its own copies of the path and key and its own engine;
    // nothing of it is shared until take() has waited for it.
    engine_ = std::async(std::launch::async, [path, key]() -> std::unique_ptr<engine::Engine> {
        auto db = engine::makeSqliteEngine(path, key);
        QString error;
        if (!db->open(&error))
            return nullptr;
        return db;
    });
}

EarlyOpen::~EarlyOpen() {
    if (engine_.valid())
        engine_.get();  // a file nobody took closes with its engine
}

std::unique_ptr<engine::Engine> EarlyOpen::take(const QString& path, const QString& key) {
    if (!engine_.valid())
        return nullptr;
    std::unique_ptr<engine::Engine> db = engine_.get();
    if (path != path_ || key != key_)
        return nullptr;
    return db;
}

void Connection::setEarlyOpen(std::unique_ptr<EarlyOpen> early) {
    early_ = std::move(early);
}

std::unique_ptr<engine::Engine> Connection::makeEngine() const {
    if (server_)
        return engine::makePostgresEngine(address_, key_);
    return engine::makeSqliteEngine(path_, key_);
}

bool Connection::open() {
    if (isOpen())
        close();
    error_.clear();
    // A file opened ahead for this very file and key is taken over; the
    // checks below run on it all the same.
    std::unique_ptr<engine::Engine> db;
    if (early_) {
        if (!server_)
            db = early_->take(path_, key_);
        early_.reset();
    }
    if (db) {
        db->setBusyTimeout(busyTimeoutMs_);
    } else {
        db = makeEngine();
        db->setBusyTimeout(busyTimeoutMs_);
        QString e;
        if (!db->open(&e)) {
            setError(e);
            return false;
        }
    }
    db_ = std::move(db);
    auto fail = [&](const QString& text) {
        dropStatements();
        QString closeError;
        db_->close(&closeError);
        db_.reset();
        setError(text);
        return false;
    };
    const QString what = server_ ? QStringLiteral("База данных «%1»").arg(path_)
                                 : QStringLiteral("Файл «%1»").arg(path_);
    const FieldCheck fields = checkTextbookFields(*this);
    if (!fields.error.isEmpty())
        return fail(QStringLiteral("Не удалось прочитать поля таблицы %1 в «%2»: %3")
                        .arg(fields.table, path_, fields.error));
    if (!fields.ok())
        return fail(
            QStringLiteral("%1 не является базой данных учебника: в таблице %2 нет поля %3.")
                .arg(what, fields.table, fields.field));
    // Nothing here writes: a database is used with the tables it has. One
    // without the attempt log keeps no attempts (hasAttemptLog()); the log is
    // added only when asked for (upgradeSchema()).
    error_.clear();
    emit afterConnect();
    return isOpen();
}

bool Connection::close() {
    if (!isOpen())
        return true;
    const auto datasets = datasets_;
    for (ConnectionClient* ds : datasets)
        ds->connectionClosing();
    // Closing ends an open transaction without storing it; the views are
    // closed, so there is nothing to undo in memory.
    depth_ = 0;
    undoMarks_.clear();
    undo_.clear();
    dropStatements();
    QString e;
    const bool ok = db_->close(&e);
    if (!ok)
        error_ = e;
    db_.reset();
    emit closed();
    return ok;
}

Statement Connection::prepare(const QString& sql) {
    if (!isOpen()) {
        Statement st;
        st.error_ = QStringLiteral("Нет соединения с базой данных.");
        error_ = st.error_;
        return st;
    }
    const bool keep = db_->keepsStatements() && keepable(sql);
    if (keep) {
        if (std::unique_ptr<engine::StatementImpl> kept = statements_->take(sql)) {
            Statement st(std::move(kept));
            st.home_ = statements_;
            st.sql_ = sql;
            return st;
        }
    }
    QString e;
    auto impl = db_->prepare(sql, &e);
    Statement st(std::move(impl));
    if (!st.isValid()) {
        st.error_ = e;
        error_ = e;
    } else if (keep) {
        st.home_ = statements_;
        st.sql_ = sql;
    }
    return st;
}

bool Connection::exec(const QString& sql, const QVector<QVariant>& params, qint64* rowsChanged) {
    if (rowsChanged)
        *rowsChanged = 0;
    Statement st = prepare(sql);
    if (!st.isValid())
        return false;
    for (int i = 0; i < params.size(); ++i)
        st.bind(i + 1, params[i]);
    return exec(st, rowsChanged);
}

bool Connection::exec(Statement& st, qint64* rowsChanged) {
    if (rowsChanged)
        *rowsChanged = 0;
    if (!st.isValid() || !db_) {
        error_ =
            st.error().isEmpty() ? QStringLiteral("Нет соединения с базой данных.") : st.error();
        return false;
    }
    if (!st.exec()) {
        error_ = st.error();
        return false;
    }
    if (rowsChanged)
        *rowsChanged = db_->rowsChanged();
    return true;
}

void Connection::runTogether(const std::vector<Statement*>& statements) {
    if (!db_)
        return;
    std::vector<engine::StatementImpl*> impls;
    for (Statement* st : statements)
        if (st && st->impl_)
            impls.push_back(st->impl_.get());
    db_->runTogether(impls);
}

bool Connection::hasFunction(const QString& signature) const {
    return db_ && db_->hasFunction(signature);
}

void Connection::setBusyTimeout(int ms) {
    busyTimeoutMs_ = ms;
    if (db_)
        db_->setBusyTimeout(ms);
}

namespace {
QString savepointName(int level) {
    return QStringLiteral("tb_level_%1").arg(level);
}
}  // namespace

bool Connection::begin() {
    if (!isOpen()) {
        error_ = QStringLiteral("Нет соединения с базой данных.");
        return false;
    }
    if (depth_ > 0 && !db_->inTransaction()) {
        // The engine has ended the open transaction on an error of its own:
        // what the levels held is gone, so is what they changed in memory.
        runUndo(0);
        depth_ = 0;
        undoMarks_.clear();
    }
    const bool outermost = depth_ == 0;
    if (outermost) {
        QString e;
        if (!db_->beginWrite(&e)) {
            error_ = e;
            return false;
        }
    } else if (!exec(QStringLiteral("SAVEPOINT %1").arg(savepointName(depth_)))) {
        return false;
    }
    if (outermost)
        ++generation_;
    undoMarks_.push_back(undo_.size());
    ++depth_;
    return true;
}

bool Connection::commit() {
    if (depth_ == 0) {
        error_ = QStringLiteral("Транзакция уже прервана, изменения не сохранены.");
        return false;
    }
    const bool outermost = depth_ == 1;
    bool stored = false;
    if (!isOpen()) {
        error_ = QStringLiteral("Нет соединения с базой данных.");
    } else if (outermost) {
        QString e;
        stored = db_->commitWrite(&e);
        if (!stored)
            error_ = e;
    } else {
        stored = exec(QStringLiteral("RELEASE SAVEPOINT %1").arg(savepointName(depth_ - 1)));
    }
    if (!stored) {
        const QString e = error_;
        rollback();
        error_ = e;
        return false;
    }
    --depth_;
    undoMarks_.pop_back();
    // What an inner level wrote now belongs to the level around it.
    if (outermost)
        undo_.clear();
    return true;
}

void Connection::rollback() {
    if (depth_ == 0)
        return;
    const QString e = error_;
    if (!isOpen() || !db_->inTransaction() || depth_ == 1) {
        // The outermost level, or the engine has ended the transaction
        // already: every level is gone.
        if (isOpen() && db_->inTransaction())
            db_->rollbackWrite();
        runUndo(0);
        depth_ = 0;
        undoMarks_.clear();
    } else {
        const QString name = savepointName(depth_ - 1);
        if (!exec(QStringLiteral("ROLLBACK TO SAVEPOINT %1").arg(name)) ||
            !exec(QStringLiteral("RELEASE SAVEPOINT %1").arg(name))) {
            // A savepoint that cannot be undone takes the whole transaction.
            db_->rollbackWrite();
            runUndo(0);
            depth_ = 0;
            undoMarks_.clear();
        } else {
            runUndo(undoMarks_.takeLast());
            --depth_;
        }
    }
    error_ = e;
}

void Connection::onRollback(QObject* owner, std::function<void()> undo) {
    if (depth_ > 0)
        undo_.push_back(Undo{QPointer<QObject>(owner), std::move(undo)});
}

void Connection::runUndo(int from) {
    // Newest first, as the writes are undone by the engine.
    QVector<Undo> entries = undo_.mid(from);
    undo_.resize(qMin<int>(from, undo_.size()));
    for (int i = entries.size() - 1; i >= 0; --i)
        if (entries[i].owner)
            entries[i].undo();
}

qint64 Connection::lastInsertRowId() const {
    return isOpen() ? db_->lastInsertRowId() : 0;
}

QString Connection::quoteIdent(const QString& name) const {
    return db_ ? db_->quoteIdent(name) : tb::quoteIdent(name);
}

QString Connection::orderTerm(const QString& field, bool isInteger) const {
    return db_ ? db_->orderTerm(field, isInteger) : tb::quoteIdent(field);
}

bool Connection::connectionLost() const {
    return db_ && db_->connectionLost();
}

bool Connection::hasTable(const QString& table) {
    if (!isOpen())
        return false;
    QStringList names;
    QVector<bool> isInteger;
    QString e;
    return db_->tableColumns(table, &names, &isInteger, &e);
}

bool Connection::tableColumns(const QString& table, QStringList* names, QVector<bool>* isInteger) {
    names->clear();
    isInteger->clear();
    if (!isOpen()) {
        error_ = QStringLiteral("Нет соединения с базой данных.");
        return false;
    }
    QString e;
    if (!db_->tableColumns(table, names, isInteger, &e)) {
        if (!e.isEmpty())
            error_ = e;
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- Transaction

Transaction::Transaction(Connection& connection) : conn_(connection) {
    active_ = conn_.begin();
    if (active_) {
        level_ = conn_.depth_;
        generation_ = conn_.generation_;
    } else {
        error_ = conn_.error();
    }
}

Transaction::~Transaction() {
    rollback();
}

bool Transaction::commit() {
    if (!active_) {
        if (error_.isEmpty())
            error_ = QStringLiteral("Транзакция уже прервана, изменения не сохранены.");
        return false;
    }
    active_ = false;
    if (conn_.depth_ != level_ || conn_.generation_ != generation_) {
        error_ = QStringLiteral("Транзакция уже прервана, изменения не сохранены.");
        return false;
    }
    if (!conn_.commit()) {
        error_ = conn_.error();
        return false;
    }
    return true;
}

void Transaction::rollback() {
    if (!active_)
        return;
    active_ = false;
    // Levels opened inside this one and left open go with it.
    while (conn_.generation_ == generation_ && conn_.depth_ >= level_ && conn_.depth_ > 0)
        conn_.rollback();
}

void Connection::attach(ConnectionClient* ds) {
    if (!datasets_.contains(ds))
        datasets_.push_back(ds);
}

void Connection::detach(ConnectionClient* ds) {
    datasets_.removeAll(ds);
}

}  // namespace tb
