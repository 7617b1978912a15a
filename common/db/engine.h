#pragma once

// The engines behind tb::Connection: SQLCipher for a file, libpq for a
// PostgreSQL server. Only the data layer includes this header; everything
// above it sees Connection, Statement and Dataset alone.

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <memory>
#include <vector>

#include "common/db/serveraddress.h"

namespace tb::engine {

// The rows of a select as an engine holds them once it has run, without a
// value converted yet: a long view keeps them and converts a value when it
// is first looked at. Values as StatementImpl::value() gives them.
class KeptRows {
public:
    virtual ~KeptRows() = default;
    virtual int rowCount() const = 0;
    virtual QVariant value(int row, int column) const = 0;
    // A whole number without a QVariant (0 when missing).
    virtual qint64 intValue(int row, int column) const = 0;
};

// One prepared statement of an engine.
class StatementImpl {
public:
    virtual ~StatementImpl() = default;
    virtual void bind(int index, const QVariant& value) = 0;
    enum Step { Row, Done, Error };
    virtual Step step(QString* error) = 0;
    virtual void reset() = 0;
    virtual int columnCount() = 0;
    virtual QString columnName(int i) = 0;
    virtual QVariant value(int i) const = 0;
    // Reads for long walks over many rows; these defaults go through value(),
    // an engine may answer them without a QVariant. The text stays valid
    // until the next step or the next textView().
    virtual bool isNull(int i) const {
        const QVariant v = value(i);
        return !v.isValid() || v.isNull();
    }
    virtual qint64 intValue(int i) const { return value(i).toLongLong(); }
    virtual QByteArrayView textView(int i) const {
        scratch_ = value(i).toString().toUtf8();
        return scratch_;
    }
    // Every row of the statement, run now if it has not run, handed over as
    // the engine holds them, when it has not stepped yet; the statement is
    // done afterwards. Null when the engine reads row by row (the file's),
    // or on a failure, with *error set then.
    virtual std::shared_ptr<const KeptRows> keepRows(QString* error) {
        Q_UNUSED(error);
        return nullptr;
    }

private:
    mutable QByteArray scratch_;
};

class Engine {
public:
    virtual ~Engine() = default;
    // Connects and checks that the seven tables are there; false with a
    // text on failure, closed again.
    virtual bool open(QString* error) = 0;
    // false with a text when the engine could not close at once (a
    // statement still open); the handle is released all the same once that
    // statement is finalised.
    virtual bool close(QString* error) = 0;
    virtual bool isOpen() const = 0;
    // The statement, or null with a text. A server engine reconnects here
    // when the connection was lost since the last command.
    virtual std::unique_ptr<StatementImpl> prepare(const QString& sql, QString* error) = 0;
    // The outermost write transaction: begun so that other writers wait for
    // it to end, not fail halfway.
    virtual bool beginWrite(QString* error) = 0;
    virtual bool commitWrite(QString* error) = 0;
    virtual void rollbackWrite() = 0;
    virtual bool inTransaction() const = 0;
    virtual qint64 lastInsertRowId() const = 0;
    virtual qint64 rowsChanged() const = 0;
    virtual void setBusyTimeout(int ms) = 0;
    virtual bool tableColumns(const QString& table, QStringList* names, QVector<bool>* isInteger,
                              QString* error) = 0;
    virtual QString quoteIdent(const QString& name) const = 0;
    // A field as an ORDER BY term that sorts text by its bytes, as on the
    // file, whatever the server's collation.
    virtual QString orderTerm(const QString& field, bool isInteger) const = 0;
    // Whether the last failure was a lost connection to a server.
    virtual bool connectionLost() const { return false; }
    // Runs the statements now, each with the values bound so far, in as few
    // requests as the engine can: a server takes them in one request, and
    // selects made outside a write are answered from one snapshot. Each is
    // read afterwards as if it had run alone; one the batch could not run is
    // run when it is first read, as without the batch. The file has no
    // requests to save and runs each when it is stepped: the default does
    // nothing.
    virtual void runTogether(const std::vector<StatementImpl*>& statements) {
        Q_UNUSED(statements);
    }
    // Whether the database holds a function of this signature, written as
    // the server writes it: name(type,type), no spaces. The file holds none.
    virtual bool hasFunction(const QString& signature) const {
        Q_UNUSED(signature);
        return false;
    }
    // Whether a prepared statement may be kept and run again after reset().
    // A server engine says no: its statements are texts sent with each run,
    // and its prepare() is where a lost connection is noticed and made again.
    virtual bool keepsStatements() const { return false; }
};

std::unique_ptr<Engine> makeSqliteEngine(const QString& path, const QString& key);
std::unique_ptr<Engine> makePostgresEngine(const ServerAddress& address, const QString& password);

// A new, empty textbook database on a server: connects to the existing
// (empty) database and makes the tables in one transaction. Refuses a
// database that holds any of them already.
bool createServerTables(const ServerAddress& address, const QString& password,
                        const QStringList& statements, QString* error);

// A session on a server database that runs SQL exactly as written: no names
// rewritten, no parameters translated, no textbook tables looked for. Setting
// a course up on a server (roles, grants, the server's functions) needs what
// the textbook's own SQL never does.
class ServerSession {
public:
    virtual ~ServerSession() = default;
    // One or more statements, run as one simple query; false with the
    // server's text.
    virtual bool run(const QString& sql, QString* error) = 0;
    // One statement with parameters $1.. (sent as text; an invalid QVariant
    // is NULL); its rows as text, NULL as an invalid QVariant.
    virtual bool query(const QString& sql, const QVector<QVariant>& params,
                       QVector<QVector<QVariant>>* rows, QString* error) = 0;
};
std::unique_ptr<ServerSession> openServerSession(const ServerAddress& address,
                                                 const QString& password, QString* error);

// SQLite's CREATE TABLE and CREATE INDEX statements of the schema as
// PostgreSQL's: whole numbers as bigint, INTEGER PRIMARY KEY as an identity
// column, and every table with the hidden key column "rowid" (the identity
// column itself where the table has one, through a generated copy).
QString postgresDdl(const QString& sqliteStatement);

}  // namespace tb::engine
