#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVector>

#include <functional>
#include <memory>

struct sqlite3;
struct sqlite3_stmt;

namespace tb {

class Dataset;

// One row of a result as plain values: qint64 for whole numbers, QString for
// text, an invalid QVariant for a missing value.
using RowValues = QVector<QVariant>;

// A table or column name as SQL text, in double quotes. Names come from the
// schema only; values always travel as bound parameters.
QString quoteIdent(const QString& name);

// The engine failures a user can do something about. Each engine maps its
// own codes onto these; the text shown says what to do, in Russian, and
// keeps the engine's own words after it.
enum class EngineFault { Busy, DiskIo, DiskFull, ReadOnly, Other };
QString engineErrorText(EngineFault fault, const QString& engineText);

// A prepared statement with bound values; finalised when it goes out of scope.
class Statement {
public:
    Statement() = default;
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement();

    bool isValid() const { return stmt_ != nullptr; }
    // Binds value to the 1-based parameter index. Whole numbers bind as
    // integers, text as text, an invalid QVariant as NULL.
    void bind(int index, const QVariant& value);
    // Steps once: true when a row is available. Errors leave error() set.
    bool next();
    // Runs to completion; false on error.
    bool exec();
    // Makes the statement ready to run again with new values.
    void reset();
    int columnCount() const;
    QString columnName(int i) const;
    QVariant value(int i) const;
    RowValues row() const;
    const QString& error() const { return error_; }

private:
    friend class Connection;
    Statement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
    void setEngineError(int rc);
    sqlite3* db_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
    QString error_;
};

// The one connection of a program to its textbook database, over SQLCipher's
// C API. It opens existing files only and never creates one. Several
// processes may share the file: rollback journal, a busy timeout, and every
// write inside BEGIN IMMEDIATE so that writers wait instead of failing.
class Connection : public QObject {
    Q_OBJECT
public:
    explicit Connection(QObject* parent = nullptr);
    ~Connection() override;

    // Where and with which key the next open() connects.
    void setDatabase(const QString& path, const QString& key);
    const QString& databasePath() const { return path_; }

    // Opens the file set by setDatabase(). On failure returns false, leaves
    // the connection closed, the file untouched, and error() holds a clear
    // text (with the engine's own text where it has one).
    bool open();
    // Closes every dataset on the connection, then the connection. false
    // (with error()) when the engine refused to close at once because a
    // statement was still open; the handle is released all the same once that
    // statement is finalised.
    bool close();
    bool isOpen() const { return db_ != nullptr; }
    const QString& error() const { return error_; }

    Statement prepare(const QString& sql);
    // Runs one statement; false with error() set on failure. rowsChanged,
    // when given, receives the number of rows the statement wrote.
    bool exec(const QString& sql, const QVector<QVariant>& params = {},
              qint64* rowsChanged = nullptr);

    // Transactions nest: the outermost begin() is BEGIN IMMEDIATE, so that
    // writers of other processes wait instead of failing halfway; an inner
    // one is a savepoint, so that what it wrote joins the outer transaction.
    // Every begin() that succeeded ends in exactly one commit() or
    // rollback(). Prefer the Transaction scope below to calling these.
    bool begin();
    bool commit();
    void rollback();
    bool inTransaction() const { return depth_ > 0; }
    // Registers how to undo, in memory, a write that has joined an outer
    // transaction: run (newest first) if that transaction is rolled back,
    // dropped once it is committed.
    void onRollback(QObject* owner, std::function<void()> undo);
    qint64 lastInsertRowId() const;
    // The column that names a table's row key in SQL. The data layer refers
    // to rows by it and nowhere else names the engine's hidden key.
    QString rowKeyColumn() const { return QStringLiteral("rowid"); }

    // How long a statement waits for another process's lock.
    void setBusyTimeout(int ms);

    // Names of the table's columns in their stored spelling, and which of
    // them hold whole numbers (declared INTEGER).
    bool tableColumns(const QString& table, QStringList* names, QVector<bool>* isInteger);

    // Called by datasets so that closing the connection closes them too.
    void attach(Dataset* ds);
    void detach(Dataset* ds);

    // Milliseconds a statement waits for another process's lock.
    static constexpr int kBusyTimeoutMs = 10000;

signals:
    // Raised each time the connection has opened, before open() returns.
    void afterConnect();
    // Raised after each command: a view opened, a row written or deleted.
    void executeComplete();
    // Raised whenever the connection has closed.
    void closed();

private:
    void setError(const QString& what);
    bool closeHandle();
    void runUndo(int from);
    struct Undo {
        QPointer<QObject> owner;
        std::function<void()> undo;
    };
    QString path_;
    QString key_;
    sqlite3* db_ = nullptr;
    QString error_;
    QVector<Dataset*> datasets_;
    int busyTimeoutMs_ = kBusyTimeoutMs;
    friend class Transaction;
    int depth_ = 0;
    quint64 generation_ = 0;
    // Where each open level's undo entries begin.
    QVector<int> undoMarks_;
    QVector<Undo> undo_;
};

// One transaction as a scope: begun when made, rolled back when it goes out
// of scope without commit(). Made while another is open it becomes a
// savepoint inside it, so a write the scope wraps joins the caller's
// transaction and is stored or dropped with it.
class Transaction {
public:
    explicit Transaction(Connection& connection);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    // Whether the transaction began; error() says why not.
    bool isActive() const { return active_; }
    bool commit();
    void rollback();
    const QString& error() const { return error_; }

private:
    Connection& conn_;
    // The level and the outermost transaction this scope began, so that a
    // scope whose transaction the engine has already ended touches no other.
    int level_ = 0;
    quint64 generation_ = 0;
    bool active_ = false;
    QString error_;
};

}  // namespace tb
