/*
 * Opens an encrypted SQLite file through SQLCipher, runs statements on it and keeps nested
 * transactions in step with changes made in memory. open() works only on the path and key given to
 * setDatabase(), and gives up the handle again if the cipher, the tables or their fields are not
 * as expected. Statements come from prepare(), and their errors are copied into the connection by
 * exec(). begin(), commit() and rollback() share depth_, undoMarks_ and undo_, so a cancelled
 * level undoes both the file and the registered memory changes. Transaction wraps one such level
 * and cancels it on destruction unless it was committed.
 */
#include "common/connection.h"

// Must stand before the include: the SQLCipher header declares sqlite3_key() only when this macro
// is defined.
#define SQLITE_HAS_CODEC 1
#include <sqlcipher/sqlite3.h>

#include <QFile>
#include <QFileInfo>

#include "common/dataset.h"
#include "common/schema.h"

namespace tb {

// Inner quotes are doubled so that they cannot end the identifier: a"b becomes "a""b".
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
    // Both values go into one arg() call, so a "%1" or "%2" inside the engine's text is not taken
    // for a placeholder.
    return engineText.isEmpty() ? advice : QStringLiteral("%1 (%2)").arg(advice, engineText);
}

namespace {

EngineFault faultOf(int rc) {
    // Extended result codes keep the basic code in their low byte: SQLITE_IOERR_READ is 266, that
    // is 256 + 10, and the mask leaves 10, SQLITE_IOERR.
    switch (rc & 0xff) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return EngineFault::Busy;
        case SQLITE_IOERR:
            return EngineFault::DiskIo;
        case SQLITE_FULL:
            return EngineFault::DiskFull;
        case SQLITE_READONLY:
            return EngineFault::ReadOnly;
        default:
            return EngineFault::Other;
    }
}

// With a handle the text describes its latest failed call, so ask for it before using the handle
// again. Without one, only the general text for rc is available.
QString engineError(sqlite3* db, int rc) {
    return engineErrorText(faultOf(rc),
                           QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)));
}

}  // namespace

// ---------------------------------------------------------------- Statement

void Statement::setEngineError(int rc) {
    error_ = engineError(db_, rc);
}

// The source loses its stmt_, so exactly one object finalises the statement.
Statement::Statement(Statement&& other) noexcept
    : db_(other.db_), stmt_(other.stmt_), error_(std::move(other.error_)) {
    other.stmt_ = nullptr;
}

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        // The statement held so far is finalised first; overwriting the pointer would leak it and
        // keep the connection from closing normally.
        if (stmt_)
            sqlite3_finalize(stmt_);
        db_ = other.db_;
        stmt_ = other.stmt_;
        error_ = std::move(other.error_);
        other.stmt_ = nullptr;
    }
    return *this;
}

Statement::~Statement() {
    if (stmt_)
        sqlite3_finalize(stmt_);
}

// Indexes count from 1, as SQLite's do. Booleans and integers are stored as 64-bit integers,
// doubles as floating point, and other types through their string form.
void Statement::bind(int index, const QVariant& value) {
    if (!stmt_)
        return;
    if (!value.isValid() || value.isNull()) {
        sqlite3_bind_null(stmt_, index);
        return;
    }
    switch (value.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Bool:
            sqlite3_bind_int64(stmt_, index, value.toLongLong());
            break;
        case QMetaType::Double:
            sqlite3_bind_double(stmt_, index, value.toDouble());
            break;
        default: {
            const QByteArray utf8 = value.toString().toUtf8();
            // SQLITE_TRANSIENT makes the engine copy the bytes at once, which is needed because
            // utf8 is gone before the statement is stepped.
            sqlite3_bind_text(stmt_, index, utf8.constData(), utf8.size(), SQLITE_TRANSIENT);
        }
    }
}

// False means either no more rows or a failure; after a loop over next(), error() tells the two
// apart.
bool Statement::next() {
    if (!stmt_)
        return false;
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc != SQLITE_DONE)
        setEngineError(rc);
    return false;
}

bool Statement::exec() {
    if (!stmt_)
        return false;
    int rc;
    while ((rc = sqlite3_step(stmt_)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) {
        setEngineError(rc);
        return false;
    }
    return true;
}

void Statement::reset() {
    if (!stmt_)
        return;
    sqlite3_reset(stmt_);
    // sqlite3_reset() keeps the old bindings. Clearing them makes a parameter not bound again NULL
    // instead of its previous value.
    sqlite3_clear_bindings(stmt_);
    error_.clear();
}

int Statement::columnCount() const {
    return stmt_ ? sqlite3_column_count(stmt_) : 0;
}

QString Statement::columnName(int i) const {
    return stmt_ ? QString::fromUtf8(sqlite3_column_name(stmt_, i)) : QString();
}

QVariant Statement::value(int i) const {
    if (!stmt_)
        return {};
    switch (sqlite3_column_type(stmt_, i)) {
        case SQLITE_INTEGER:
            return QVariant::fromValue<qint64>(sqlite3_column_int64(stmt_, i));
        case SQLITE_FLOAT:
            return QVariant(sqlite3_column_double(stmt_, i));
        case SQLITE_NULL:
            return {};
        default: {
            // The text is fetched before its length: the fetch may convert the value, and
            // sqlite3_column_bytes() then counts the UTF-8 bytes of the result. Columns count from
            // 0, unlike bind().
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
            return QString::fromUtf8(text, sqlite3_column_bytes(stmt_, i));
        }
    }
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

Connection::Connection(QObject* parent) : QObject(parent) {}

Connection::~Connection() {
    // Datasets may outlive us in their parent's destruction order; cut them off.
    const auto datasets = datasets_;
    for (Dataset* ds : datasets)
        ds->connectionDestroyed();
    // closeHandle() rather than close(): no closed() signal is sent during destruction and the
    // datasets are not closed a second time.
    closeHandle();
}

// Only remembers the values; a connection already open stays on its old file until the next
// open().
void Connection::setDatabase(const QString& path, const QString& key) {
    path_ = path;
    key_ = key;
}

void Connection::setError(const QString& what) {
    error_ = what;
}

bool Connection::open() {
    // Reopening goes through the full close(), so attached datasets are closed and closed() is
    // emitted before the new file is tried.
    if (db_)
        close();
    error_.clear();
    const QFileInfo info(path_);
    if (path_.isEmpty() || !info.exists() || !info.isFile()) {
        setError(QStringLiteral("Файл базы данных не найден: %1").arg(path_));
        return false;
    }
    // SQLite would take an empty file for an empty database and write into it.
    if (info.size() == 0) {
        setError(QStringLiteral("Файл «%1» пуст: это не база данных учебника.").arg(path_));
        return false;
    }
    sqlite3* db = nullptr;
    const QByteArray file = QFile::encodeName(path_);
    // READWRITE without CREATE: an existing file only.
    int rc = sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    if (rc != SQLITE_OK) {
        setError(QStringLiteral("Не удалось открыть базу данных «%1»: %2")
                     .arg(path_, engineError(db, rc)));
        if (db)
            sqlite3_close(db);
        return false;
    }
    // Set before the checks because prepare() and exec() work through db_. From here on a refusal
    // has to close the handle again.
    db_ = db;
    const QByteArray key = key_.toUtf8();
    // The key must be given before anything reads the file, since even the schema is encrypted.
    if (sqlite3_key(db, key.constData(), key.size()) != SQLITE_OK ||
        sqlite3_busy_timeout(db, busyTimeoutMs_) != SQLITE_OK) {
        // The message is copied before closeHandle(), which frees the handle that owns it.
        const QString text = QString::fromUtf8(sqlite3_errmsg(db));
        closeHandle();
        setError(QStringLiteral("Не удалось открыть базу данных «%1»: %2").arg(path_, text));
        return false;
    }

    // Every statement below lives in its own block and is finalised before a
    // refusal closes the handle: a close with a statement still open fails
    // and would leave the file open.
    auto fail = [&](const QString& text) {
        // Closing comes first because closeHandle() may write its own text into error_; the reason
        // for the refusal must be the one that stays.
        closeHandle();
        setError(text);
        return false;
    };
    // A library without encryption would read a plain SQLite file and
    // silently ignore the key: refuse to work without SQLCipher.
    bool cipher = false;
    {
        Statement st = prepare(QStringLiteral("PRAGMA cipher_version"));
        cipher = st.next() && !st.value(0).toString().isEmpty();
    }
    if (!cipher)
        return fail(
            QStringLiteral("Библиотека базы данных не поддерживает шифрование (нужна SQLCipher)."));
    // The key is only checked at the first read.
    QStringList tables;
    QString readError;
    {
        // This is the first real read, so a wrong key shows up here as an error of next(), not as
        // an empty list of tables.
        Statement st = prepare(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table'"));
        while (st.next())
            tables << st.value(0).toString().toLower();
        readError = st.error();
    }
    if (!readError.isEmpty())
        return fail(
            QStringLiteral("Не удалось открыть базу данных «%1»: %2").arg(path_, readError));
    QStringList missing;
    for (const QString& t : textbookTables())
        if (!tables.contains(t.toLower()))
            missing << t;
    if (!missing.isEmpty())
        return fail(QStringLiteral("Файл «%1» не является базой данных учебника: нет таблиц %2.")
                        .arg(path_, missing.join(QStringLiteral(", "))));
    const FieldCheck fields = checkTextbookFields(*this);
    if (!fields.error.isEmpty())
        return fail(QStringLiteral("Не удалось прочитать поля таблицы %1 в «%2»: %3")
                        .arg(fields.table, path_, fields.error));
    if (!fields.ok())
        return fail(
            QStringLiteral("Файл «%1» не является базой данных учебника: в таблице %2 нет поля %3.")
                .arg(path_, fields.table, fields.field));
    if (!exec(QStringLiteral("PRAGMA synchronous=FULL")))
        return fail(QStringLiteral("Не удалось открыть базу данных «%1»: %2").arg(path_, error_));
    // A file of an older build gets the tables it lacks (the attempt log)
    // once, before anybody works on it.
    {
        QString error;
        if (!upgradeSchema(*this, &error))
            return fail(QStringLiteral("«%1»: %2").arg(path_, error));
        // A text left over from the steps above must not look like a failure of an open that
        // succeeded.
        error_.clear();
    }
    emit afterConnect();
    // Directly connected slots run inside the emit and may close the connection, so the state is
    // asked for again.
    return isOpen();
}

bool Connection::closeHandle() {
    if (!db_)
        return true;
    sqlite3* db = db_;
    // Cleared before the attempt, so the connection counts as closed whatever the result and a
    // second call does nothing.
    db_ = nullptr;
    if (sqlite3_close(db) == SQLITE_OK)
        return true;
    // A statement is still open somewhere. The handle is handed to the
    // engine to be freed once that statement is finalised, so neither the
    // file nor the memory is left behind; the failure is still reported.
    error_ = QStringLiteral("Не удалось закрыть базу данных «%1»: %2")
                 .arg(path_, QString::fromUtf8(sqlite3_errmsg(db)));
    sqlite3_close_v2(db);
    return false;
}

bool Connection::close() {
    if (!db_)
        return true;
    // Datasets are closed while the handle still exists, from a copy of the list in case one
    // detaches itself.
    const auto datasets = datasets_;
    for (Dataset* ds : datasets)
        ds->close();
    // Closing ends an open transaction without storing it; the views are
    // closed, so there is nothing to undo in memory.
    depth_ = 0;
    undoMarks_.clear();
    undo_.clear();
    const bool ok = closeHandle();
    emit closed();
    return ok;
}

// Returns a Statement even on failure: an invalid one that carries the error, which is also put
// into the connection's error_. Only the first statement in sql is compiled; text after it is
// ignored.
Statement Connection::prepare(const QString& sql) {
    if (!db_) {
        Statement st;
        st.error_ = QStringLiteral("Нет соединения с базой данных.");
        error_ = st.error_;
        return st;
    }
    sqlite3_stmt* stmt = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    const int rc = sqlite3_prepare_v2(db_, utf8.constData(), utf8.size(), &stmt, nullptr);
    Statement st(db_, stmt);
    if (rc != SQLITE_OK) {
        st.setEngineError(rc);
        error_ = st.error_;
    }
    return st;
}

// Parameters are bound in order, params[0] to ?1. rowsChanged is zeroed first, so a failed call
// reports 0.
bool Connection::exec(const QString& sql, const QVector<QVariant>& params, qint64* rowsChanged) {
    if (rowsChanged)
        *rowsChanged = 0;
    Statement st = prepare(sql);
    if (!st.isValid())
        return false;
    for (int i = 0; i < params.size(); ++i)
        st.bind(i + 1, params[i]);
    if (!st.exec()) {
        error_ = st.error();
        return false;
    }
    // The engine updates this count only for INSERT, UPDATE and DELETE; after other statements it
    // still holds the earlier figure.
    if (rowsChanged)
        *rowsChanged = sqlite3_changes(db_);
    return true;
}

// Kept for later open() calls as well as applied to the current handle.
void Connection::setBusyTimeout(int ms) {
    busyTimeoutMs_ = ms;
    if (db_)
        sqlite3_busy_timeout(db_, ms);
}

namespace {
// The number is the depth outside the savepoint. begin() at depth_ 1 creates tb_level_1 and raises
// depth_ to 2; commit() and rollback() find it again as depth_ - 1.
QString savepointName(int level) {
    return QStringLiteral("tb_level_%1").arg(level);
}
}  // namespace

bool Connection::begin() {
    if (depth_ > 0 && db_ && sqlite3_get_autocommit(db_)) {
        // The engine has ended the open transaction on an error of its own:
        // what the levels held is gone, so is what they changed in memory.
        runUndo(0);
        depth_ = 0;
        undoMarks_.clear();
    }
    const bool outermost = depth_ == 0;
    // IMMEDIATE takes the write lock at once, so a busy database is reported here and not halfway
    // through the writes. Inner levels are savepoints, as SQLite does not nest BEGIN.
    if (!exec(outermost ? QStringLiteral("BEGIN IMMEDIATE")
                        : QStringLiteral("SAVEPOINT %1").arg(savepointName(depth_))))
        return false;
    if (outermost)
        ++generation_;
    // Remembers how many undo entries belong to the outer levels. With 3 already registered the
    // mark is 3, and rolling this level back runs entries 3 and up. undoMarks_ holds one mark per
    // open level.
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
    if (!exec(outermost ? QStringLiteral("COMMIT")
                        : QStringLiteral("RELEASE SAVEPOINT %1").arg(savepointName(depth_ - 1)))) {
        const QString e = error_;
        // A COMMIT refused, for example, as busy leaves the transaction open; rolling back brings
        // the file and memory to the same state before the failure is reported.
        rollback();
        error_ = e;
        return false;
    }
    --depth_;
    // Dropping the mark hands the entries over: with marks 0 and 2 and five entries, a later
    // rollback of the outer level runs all five.
    undoMarks_.pop_back();
    // What an inner level wrote now belongs to the level around it.
    if (outermost)
        undo_.clear();
    return true;
}

void Connection::rollback() {
    if (depth_ == 0)
        return;
    // Saved because the exec() calls below may replace the error that led to this rollback.
    const QString e = error_;
    if (!db_ || sqlite3_get_autocommit(db_) || depth_ == 1) {
        // The outermost level, or the engine has ended the transaction
        // already: every level is gone.
        if (db_ && !sqlite3_get_autocommit(db_))
            exec(QStringLiteral("ROLLBACK"));
        runUndo(0);
        depth_ = 0;
        undoMarks_.clear();
    } else {
        // ROLLBACK TO undoes the writes but leaves the savepoint open, so RELEASE must follow to
        // remove it.
        const QString name = savepointName(depth_ - 1);
        if (!exec(QStringLiteral("ROLLBACK TO SAVEPOINT %1").arg(name)) ||
            !exec(QStringLiteral("RELEASE SAVEPOINT %1").arg(name))) {
            // A savepoint that cannot be undone takes the whole transaction.
            exec(QStringLiteral("ROLLBACK"));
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
    // Outside a transaction the function is dropped, as there is nothing to roll back. The
    // QPointer lets runUndo() skip entries whose owner has since been destroyed.
    if (depth_ > 0)
        undo_.push_back(Undo{QPointer<QObject>(owner), std::move(undo)});
}

// Runs the entries from index from upwards and forgets them. With five entries and from = 2 it
// runs 4, 3, 2 and keeps 0 and 1.
void Connection::runUndo(int from) {
    // Newest first, as the writes are undone by the engine.
    QVector<Undo> entries = undo_.mid(from);
    // The list is cut before the functions run, so one that calls back into the connection cannot
    // run the same entries twice.
    undo_.resize(qMin<int>(from, undo_.size()));
    for (int i = entries.size() - 1; i >= 0; --i)
        if (entries[i].owner)
            entries[i].undo();
}

qint64 Connection::lastInsertRowId() const {
    return db_ ? sqlite3_last_insert_rowid(db_) : 0;
}

// The name is matched without regard to case, then the schema's own spelling is used. names and
// isInteger stay parallel, one element per column.
bool Connection::tableColumns(const QString& table, QStringList* names, QVector<bool>* isInteger) {
    names->clear();
    isInteger->clear();
    // PRAGMA takes no parameters; the table name comes from our own code
    // only, and is checked against the schema's names first.
    Statement st =
        prepare(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' AND "
                               "lower(name)=lower(?1)"));
    st.bind(1, table);
    if (!st.next()) {
        error_ = st.error().isEmpty() ? QStringLiteral("Нет таблицы %1.").arg(table) : st.error();
        return false;
    }
    const QString real = st.value(0).toString();
    Statement info = prepare(QStringLiteral("PRAGMA table_info(%1)").arg(quoteIdent(real)));
    while (info.next()) {
        *names << info.value(1).toString();
        // Field 2 is the declared type. Looking for INT anywhere in it follows SQLite's own rule
        // for integer affinity, so BIGINT counts as well as INTEGER.
        isInteger->push_back(info.value(2).toString().toUpper().contains(QLatin1String("INT")));
    }
    if (!info.error().isEmpty()) {
        error_ = info.error();
        return false;
    }
    return !names->isEmpty();
}

// ---------------------------------------------------------------- Transaction

Transaction::Transaction(Connection& connection) : conn_(connection) {
    active_ = conn_.begin();
    if (active_) {
        // Read after begin(), so the outermost level is 1.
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
    // Depth alone is not enough: after this transaction has ended, a new one may reach the same
    // depth. generation_ grows with each outermost begin() and tells them apart.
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

// With level_ 2 and depth_ 4 the loop rolls back three times and leaves depth_ 1. If the
// generation differs, this transaction is already gone and the current one is left alone.
void Transaction::rollback() {
    if (!active_)
        return;
    active_ = false;
    // Levels opened inside this one and left open go with it.
    while (conn_.generation_ == generation_ && conn_.depth_ >= level_ && conn_.depth_ > 0)
        conn_.rollback();
}

void Connection::attach(Dataset* ds) {
    // Listed once even if attached twice, so close() reaches each dataset a single time.
    if (!datasets_.contains(ds))
        datasets_.push_back(ds);
}

void Connection::detach(Dataset* ds) {
    datasets_.removeAll(ds);
}

}  // namespace tb
