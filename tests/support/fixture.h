#pragma once

#include <QString>
#include <QTemporaryDir>
#include <QVariant>
#include <QVector>

#include <memory>

#include "common/db/connection.h"

namespace tbtest {

// The engine the tests of a run use: the file (the default), or the test
// server that scripts/pg-test-server.sh started, when TB_TEST_ENGINE is
// "postgresql" and TB_PG_TEST_STATE names the server's state file.
bool onServer();

// The test server's address (database left empty) and its password. Fails
// the calling test loudly when the server is not there.
struct TestServer {
    tb::ServerAddress address;
    QString password;
    QString stateFile;
    QString error;
    bool isValid() const { return error.isEmpty(); }
};
TestServer testServer();

// A database of its own on the test server, dropped when it goes.
class ServerDatabase {
public:
    // With withTables, the textbook's tables made by our own schema code.
    explicit ServerDatabase(bool withTables = true);
    ~ServerDatabase();
    ServerDatabase(const ServerDatabase&) = delete;
    ServerDatabase& operator=(const ServerDatabase&) = delete;
    bool isValid() const { return ok_; }
    const tb::ServerAddress& address() const { return address_; }
    const QString& password() const { return password_; }
    // Runs SQL on the server's maintenance database (postgres) as the test
    // role; for making or dropping databases.
    static bool admin(const QString& sql, QString* error = nullptr);

private:
    tb::ServerAddress address_;
    QString password_;
    bool ok_ = false;
};

// Another program holds table so that nobody else can read or write it until
// it commits or rolls back: on a file an exclusive transaction, on a server
// a transaction that locks the table.
bool holdTableLocked(tb::Connection& other, const QString& table);
// The engine's own words for "waited for that lock too long".
QString lockTimeoutText();

// A connection to what ProgramFolder::dbPath() gave: a file with key, or a
// database on the test server (its password from the server's state).
std::unique_ptr<tb::Connection> connectionTo(const QString& dbPath, const QString& key);

// A temporary program folder: a textbook database made by our own schema
// code, and whatever page files a case needs. On the server engine the
// database lives on the test server and the folder's INI file names it.
class ProgramFolder {
public:
    explicit ProgramFolder(const QString& dbName = QStringLiteral("Tivalo.mdb"),
                           const QString& key = QStringLiteral("vyrel"), bool withDatabase = true);
    bool isValid() const { return ok_; }
    // The server database, when the run is on the server engine.
    const ServerDatabase* server() const { return server_.get(); }
    // The folder as the programs see it: no trailing separator.
    QString path() const;
    // The database file's path, or on a server its postgresql:// address.
    QString dbPath() const;
    const QString& key() const { return key_; }
    // Writes a page below the folder; relative uses backslashes and begins
    // with one ("\Данные\a.htm"). Returns the full path.
    QString writePage(const QString& relative, const QString& title = QString(),
                      const QString& body = QStringLiteral("<p>текст</p>"));
    // Runs SQL on the database through a fresh connection (for seeding rows).
    bool exec(const QString& sql, const QVector<QVariant>& params = {});
    // Makes the engine refuse a write with message: a trigger named name on
    // event ("BEFORE INSERT ON Users"), SQLite's or the server's kind.
    bool refuseWrites(const QString& name, const QString& event, const QString& message);
    // Lifts what refuseWrites(name, event, ...) set up.
    bool allowWrites(const QString& name, const QString& event);
    // A connection to the database, ready to open.
    std::unique_ptr<tb::Connection> connection() const;

private:
    QTemporaryDir dir_;
    std::unique_ptr<ServerDatabase> server_;
    QString dbName_;
    QString key_;
    bool ok_ = false;
};

}  // namespace tbtest
