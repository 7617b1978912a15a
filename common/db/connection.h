#pragma once

#include <QByteArrayView>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVector>

#include <functional>
#include <future>
#include <memory>
#include <vector>

#include "common/db/serveraddress.h"

namespace tb {

namespace engine {
class Engine;
class StatementImpl;
class KeptRows;
}  // namespace engine

class StatementCache;

// What a connection asks of each view on it: to close when the connection
// closes, and to let go of it when it is destroyed first. The views
// (Dataset) implement it, so that the connection needs to know nothing
// more of them.
class ConnectionClient {
public:
    virtual void connectionClosing() = 0;
    virtual void connectionDestroyed() = 0;

protected:
    ~ConnectionClient() = default;
};

// One row of a result as plain values: qint64 for whole numbers, QString for
// text, an invalid QVariant for a missing value.
using RowValues = QVector<QVariant>;

// A table or column name as SQL text, in double quotes, for the file engine
// (Connection::quoteIdent() quotes for the connection's own engine). Names
// come from the schema only; values always travel as bound parameters.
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

    bool isValid() const { return impl_ != nullptr; }
    // Binds value to the 1-based parameter index. Whole numbers bind as
    // integers, text as text, an invalid QVariant as NULL.
    void bind(int index, const QVariant& value);
    // Steps once: true when a row is available. Errors leave error() set.
    // (On a server the statement runs at its first step, or when its
    // columns are first asked for, with the values bound by then.)
    bool next();
    // Runs to completion; false on error.
    bool exec();
    // Makes the statement ready to run again with new values.
    void reset();
    int columnCount() const;
    QString columnName(int i) const;
    QVariant value(int i) const;
    // For long walks over many rows, without a QVariant per value: whether
    // column i is missing, its whole number (0 when missing), and its text as
    // UTF-8, valid until the next step or the next textView().
    bool isNull(int i) const;
    qint64 intValue(int i) const;
    QByteArrayView textView(int i) const;
    RowValues row() const;
    // All the rows at once, unconverted, on an engine that holds them
    // (see engine::KeptRows); null when it does not, or on a failure (then
    // error() says why). Only before the first step.
    std::shared_ptr<const engine::KeptRows> keepRows();
    const QString& error() const { return error_; }

private:
    friend class Connection;
    explicit Statement(std::unique_ptr<engine::StatementImpl> impl);
    // Hands a statement kept by its connection back to it, ready to run again.
    void giveBack();
    std::unique_ptr<engine::StatementImpl> impl_;
    QString error_;
    // Where a statement of the connection's cache goes back when done with;
    // expired once the connection has closed, so a statement of an engine
    // that is gone is finalised and never used again.
    std::weak_ptr<StatementCache> home_;
    QString sql_;
};

// A database file opened and keyed ahead of its connection, on a worker
// thread: the key derivation is the slow part of an open (slow on purpose),
// and a program can let it run while it builds its windows. The next
// Connection::open() of that very file with that very key takes the opened
// file over and then runs the rest of an open as usual; any other open, or
// an early open that failed, leaves it to be closed here and opens as if
// there had been none (and so reports a failure in its own words).
class EarlyOpen {
public:
    EarlyOpen(const QString& path, const QString& key);
    ~EarlyOpen();  // waits for the worker; closes a file nobody took
    EarlyOpen(const EarlyOpen&) = delete;
    EarlyOpen& operator=(const EarlyOpen&) = delete;

private:
    friend class Connection;
    // The opened file once the worker is done; null when it failed or the
    // path or key differ.
    std::unique_ptr<engine::Engine> take(const QString& path, const QString& key);
    QString path_;
    QString key_;
    std::future<std::unique_ptr<engine::Engine>> engine_;
};

// The one connection of a program to its textbook database: a file over
// SQLCipher's C API, or a database on a PostgreSQL server over libpq; the
// programs see no difference. It opens existing databases only and never
// creates one. Several processes may share the database: every write inside
// a transaction that makes other writers wait instead of failing (on a file
// BEGIN IMMEDIATE with a busy timeout, on a server a transaction lock).
// After a lost server connection the next command connects again.
class Connection : public QObject {
    Q_OBJECT
public:
    explicit Connection(QObject* parent = nullptr);
    ~Connection() override;

    // Where and with which key the next open() connects: a file...
    void setDatabase(const QString& path, const QString& key);
    // A file being opened ahead (see EarlyOpen), for the next open().
    void setEarlyOpen(std::unique_ptr<EarlyOpen> early);
    // ...or a server; an empty password leaves libpq's own ways (a
    // password file).
    void setServer(const ServerAddress& address, const QString& password);
    bool isServer() const { return server_; }
    const ServerAddress& serverAddress() const { return address_; }
    // The file's path, or the server's address as postgresql://... text
    // (never with the password).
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
    bool isOpen() const;
    const QString& error() const { return error_; }

    // Statements that read or write rows are kept prepared on a file, a few
    // of them, most recently used first: a program runs the same ones again
    // and again, and preparing costs about as much as running. A kept
    // statement is reset before it is handed out again; it is prepared anew
    // by the engine itself when the schema has changed since.
    Statement prepare(const QString& sql);
    // Runs one statement; false with error() set on failure. rowsChanged,
    // when given, receives the number of rows the statement wrote.
    bool exec(const QString& sql, const QVector<QVariant>& params = {},
              qint64* rowsChanged = nullptr);
    // Runs a statement prepared here, with the values bound to it; as above.
    bool exec(Statement& st, qint64* rowsChanged = nullptr);
    // Runs the statements, each with the values bound so far, together
    // where the engine gains by it: a server answers them in one request
    // (reads outside a write from one snapshot), a file runs each when it
    // is stepped. Each is read afterwards as if it had run alone, a failure
    // included.
    void runTogether(const std::vector<Statement*>& statements);
    // Whether the server's database holds the function, written as
    // name(type,type) without spaces; a file holds none.
    bool hasFunction(const QString& signature) const;

    // Transactions nest: the outermost begin() is BEGIN IMMEDIATE (on a
    // server BEGIN and a transaction lock that every writer takes), so that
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

    // A table or column name as SQL text for this connection's engine.
    QString quoteIdent(const QString& name) const;
    // A field as an ORDER BY term: text sorted by its bytes on either engine.
    QString orderTerm(const QString& field, bool isInteger) const;
    // Whether the last failure was a lost connection to the server (the
    // next command connects again).
    bool connectionLost() const;

    // Whether the database holds table (any letter case). A missing table is
    // an answer, not a failure: error() stays as it was. false too when the
    // engine cannot be asked.
    bool hasTable(const QString& table);
    // Names of the table's columns in their stored spelling, and which of
    // them hold whole numbers (declared INTEGER).
    bool tableColumns(const QString& table, QStringList* names, QVector<bool>* isInteger);

    // Called by datasets so that closing the connection closes them too.
    void attach(ConnectionClient* client);
    void detach(ConnectionClient* client);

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
    std::unique_ptr<engine::Engine> makeEngine() const;
    void runUndo(int from);
    // Finalises every kept statement; statements still handed out are
    // finalised when their holders are done with them. Before the engine
    // closes: it refuses to close while statements are open.
    void dropStatements();
    struct Undo {
        QPointer<QObject> owner;
        std::function<void()> undo;
    };
    QString path_;
    QString key_;
    bool server_ = false;
    ServerAddress address_;
    std::unique_ptr<engine::Engine> db_;
    std::shared_ptr<StatementCache> statements_;
    std::unique_ptr<EarlyOpen> early_;
    QString error_;
    QVector<ConnectionClient*> datasets_;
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
