// The file engine: SQLCipher's C API on an existing, encrypted file.
#include <QFile>
#include <QFileInfo>

#define SQLITE_HAS_CODEC 1
#include <sqlcipher/sqlite3.h>

#include "common/db/cipherkey.h"
#include "common/db/connection.h"
#include "common/db/engine.h"
#include "common/db/tables.h"

namespace tb::engine {

namespace {

EngineFault faultOf(int rc) {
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

QString engineError(sqlite3* db, int rc) {
    return engineErrorText(faultOf(rc),
                           QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)));
}

class SqliteStatement : public StatementImpl {
public:
    SqliteStatement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
    ~SqliteStatement() override { sqlite3_finalize(stmt_); }

    void bind(int index, const QVariant& value) override {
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
                sqlite3_bind_text(stmt_, index, utf8.constData(), utf8.size(), SQLITE_TRANSIENT);
            }
        }
    }
    Step step(QString* error) override {
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW)
            return Row;
        if (rc == SQLITE_DONE)
            return Done;
        *error = engineError(db_, rc);
        return Error;
    }
    void reset() override {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
    int columnCount() override { return sqlite3_column_count(stmt_); }
    QString columnName(int i) override { return QString::fromUtf8(sqlite3_column_name(stmt_, i)); }
    QVariant value(int i) const override {
        switch (sqlite3_column_type(stmt_, i)) {
            case SQLITE_INTEGER:
                return QVariant::fromValue<qint64>(sqlite3_column_int64(stmt_, i));
            case SQLITE_FLOAT:
                return QVariant(sqlite3_column_double(stmt_, i));
            case SQLITE_NULL:
                return {};
            default: {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
                return QString::fromUtf8(text, sqlite3_column_bytes(stmt_, i));
            }
        }
    }
    bool isNull(int i) const override { return sqlite3_column_type(stmt_, i) == SQLITE_NULL; }
    qint64 intValue(int i) const override { return sqlite3_column_int64(stmt_, i); }
    QByteArrayView textView(int i) const override {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
        return QByteArrayView(text, sqlite3_column_bytes(stmt_, i));
    }

private:
    sqlite3* db_;
    sqlite3_stmt* stmt_;
};

class SqliteEngine : public Engine {
public:
    SqliteEngine(const QString& path, const QString& key) : path_(path), key_(key) {}
    ~SqliteEngine() override {
        QString e;
        close(&e);
    }

    bool open(QString* error) override;
    bool close(QString* error) override {
        if (!db_)
            return true;
        sqlite3* db = db_;
        db_ = nullptr;
        if (sqlite3_close(db) == SQLITE_OK)
            return true;
        // A statement is still open somewhere. The handle is handed to the
        // engine to be freed once that statement is finalised, so neither the
        // file nor the memory is left behind; the failure is still reported.
        *error = QStringLiteral("Не удалось закрыть базу данных «%1»: %2")
                     .arg(path_, QString::fromUtf8(sqlite3_errmsg(db)));
        sqlite3_close_v2(db);
        return false;
    }
    bool isOpen() const override { return db_ != nullptr; }

    std::unique_ptr<StatementImpl> prepare(const QString& sql, QString* error) override {
        sqlite3_stmt* stmt = nullptr;
        const QByteArray utf8 = sql.toUtf8();
        const int rc = sqlite3_prepare_v2(db_, utf8.constData(), utf8.size(), &stmt, nullptr);
        if (rc != SQLITE_OK) {
            *error = engineError(db_, rc);
            sqlite3_finalize(stmt);
            return nullptr;
        }
        if (!stmt) {
            *error = QStringLiteral("Пустой запрос.");
            return nullptr;
        }
        return std::make_unique<SqliteStatement>(db_, stmt);
    }
    bool run(const char* sql, QString* error) {
        char* msg = nullptr;
        const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &msg);
        if (rc == SQLITE_OK)
            return true;
        if (error)
            *error =
                engineErrorText(faultOf(rc), QString::fromUtf8(msg ? msg : sqlite3_errmsg(db_)));
        sqlite3_free(msg);
        return false;
    }
    bool beginWrite(QString* error) override { return run("BEGIN IMMEDIATE", error); }
    bool commitWrite(QString* error) override { return run("COMMIT", error); }
    void rollbackWrite() override {
        if (inTransaction())
            run("ROLLBACK", nullptr);
    }
    bool inTransaction() const override { return db_ && !sqlite3_get_autocommit(db_); }
    qint64 lastInsertRowId() const override { return db_ ? sqlite3_last_insert_rowid(db_) : 0; }
    qint64 rowsChanged() const override { return db_ ? sqlite3_changes(db_) : 0; }
    void setBusyTimeout(int ms) override {
        busyMs_ = ms;
        if (db_)
            sqlite3_busy_timeout(db_, ms);
    }
    bool tableColumns(const QString& table, QStringList* names, QVector<bool>* isInteger,
                      QString* error) override;
    QString quoteIdent(const QString& name) const override { return tb::quoteIdent(name); }
    QString orderTerm(const QString& field, bool) const override { return tb::quoteIdent(field); }
    // sqlite3_prepare_v2 statements prepare themselves again when the
    // schema changed under them.
    bool keepsStatements() const override { return true; }

private:
    // Opens the file with one form of its key (the password, or the raw key);
    // *refused tells whether the file refused that key at the first read.
    bool openWithKey(const QByteArray& key, QString* error, bool* refused);

    QString path_;
    QString key_;
    sqlite3* db_ = nullptr;
    int busyMs_ = Connection::kBusyTimeoutMs;
};

bool SqliteEngine::open(QString* error) {
    const QFileInfo info(path_);
    if (path_.isEmpty() || !info.exists() || !info.isFile()) {
        *error = QStringLiteral("Файл базы данных не найден: %1").arg(path_);
        return false;
    }
    // SQLite would take an empty file for an empty database and write into it.
    if (info.size() == 0) {
        *error = QStringLiteral("Файл «%1» пуст: это не база данных учебника.").arg(path_);
        return false;
    }
    QByteArray password = key_.toUtf8();
    bool refused = false;
    bool ok = false;
    // The key remembered from an earlier open first (see rememberedFileKey);
    // an entry the file refuses, or that fails otherwise, is forgotten and
    // the key derived again.
    QByteArray remembered = rememberedFileKey(path_, password);
    if (!remembered.isEmpty()) {
        ok = openWithKey(remembered, error, &refused);
        wipe(remembered);
        if (ok) {
            wipe(password);
            return true;
        }
        forgetFileKey(path_, password);
        refused = false;
    }
    // The key derived here next (see derivedFileKey); only if the file
    // refuses it does SQLCipher derive from the password itself, so that a
    // wrong password or a foreign file is refused with SQLCipher's own words.
    QByteArray derived = derivedFileKey(path_, password);
    if (!derived.isEmpty())
        ok = openWithKey(derived, error, &refused);
    if (ok)
        rememberFileKey(path_, password, derived);
    if (derived.isEmpty() || refused)
        ok = openWithKey(password, error, nullptr);
    wipe(derived);
    wipe(password);
    return ok;
}

bool SqliteEngine::openWithKey(const QByteArray& key, QString* error, bool* refused) {
    sqlite3* db = nullptr;
    const QByteArray file = QFile::encodeName(path_);
    // READWRITE without CREATE: an existing file only.
    // No mutex of the library's own: a connection is used by one thread only,
    // and a lock taken on every call costs more than reading a value.
    int rc = sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                             nullptr);
    if (rc != SQLITE_OK) {
        *error = QStringLiteral("Не удалось открыть базу данных «%1»: %2")
                     .arg(path_, engineError(db, rc));
        if (db)
            sqlite3_close(db);
        return false;
    }
    db_ = db;
    auto fail = [&](const QString& text) {
        *error = text;
        QString e;
        close(&e);
        return false;
    };
    if (sqlite3_key(db, key.constData(), key.size()) != SQLITE_OK ||
        sqlite3_busy_timeout(db, busyMs_) != SQLITE_OK)
        return fail(QStringLiteral("Не удалось открыть базу данных «%1»: %2")
                        .arg(path_, QString::fromUtf8(sqlite3_errmsg(db))));

    // Every statement below lives in its own block and is finalised before a
    // refusal closes the handle: a close with a statement still open fails
    // and would leave the file open.
    // A library without encryption would read a plain SQLite file and
    // silently ignore the key: refuse to work without SQLCipher.
    bool cipher = false;
    {
        QString e;
        auto st = prepare(QStringLiteral("PRAGMA cipher_version"), &e);
        cipher = st && st->step(&e) == StatementImpl::Row && !st->value(0).toString().isEmpty();
    }
    if (!cipher)
        return fail(
            QStringLiteral("Библиотека базы данных не поддерживает шифрование (нужна SQLCipher)."));
    // The key is only checked at the first read.
    QStringList tables;
    QString readError;
    bool notADatabase = false;
    {
        auto st = prepare(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table'"),
                          &readError);
        StatementImpl::Step s = StatementImpl::Error;
        while (st && (s = st->step(&readError)) == StatementImpl::Row)
            tables << st->value(0).toString().toLower();
        if (s != StatementImpl::Error)
            readError.clear();
        else if (readError.isEmpty())
            readError = QString::fromUtf8(sqlite3_errmsg(db_));
        notADatabase = !readError.isEmpty() && sqlite3_errcode(db_) == SQLITE_NOTADB;
        if (refused && !readError.isEmpty())
            *refused = notADatabase;
    }
    // A wrong password and a file of something else look the same to the
    // library; its own words follow the Russian ones.
    if (notADatabase)
        return fail(QStringLiteral("Не удалось открыть базу данных «%1»: файл зашифрован другим "
                                   "паролем или не является базой данных (%2).")
                        .arg(path_, readError));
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
    QString e;
    if (!run("PRAGMA synchronous=FULL", &e))
        return fail(QStringLiteral("Не удалось открыть базу данных «%1»: %2").arg(path_, e));
    return true;
}

bool SqliteEngine::tableColumns(const QString& table, QStringList* names, QVector<bool>* isInteger,
                                QString* error) {
    // PRAGMA takes no parameters; the table name comes from our own code
    // only, and is checked against the stored names first.
    auto st = prepare(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' AND "
                                     "lower(name)=lower(?1)"),
                      error);
    if (!st)
        return false;
    st->bind(1, table);
    const StatementImpl::Step s = st->step(error);
    if (s != StatementImpl::Row) {
        if (s == StatementImpl::Done)
            *error = QStringLiteral("Нет таблицы %1.").arg(table);
        return false;
    }
    const QString real = st->value(0).toString();
    auto info = prepare(QStringLiteral("PRAGMA table_info(%1)").arg(tb::quoteIdent(real)), error);
    if (!info)
        return false;
    StatementImpl::Step r;
    while ((r = info->step(error)) == StatementImpl::Row) {
        *names << info->value(1).toString();
        isInteger->push_back(info->value(2).toString().toUpper().contains(QLatin1String("INT")));
    }
    if (r == StatementImpl::Error)
        return false;
    return !names->isEmpty();
}

}  // namespace

std::unique_ptr<Engine> makeSqliteEngine(const QString& path, const QString& key) {
    return std::make_unique<SqliteEngine>(path, key);
}

}  // namespace tb::engine
