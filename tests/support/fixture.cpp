/*
 * Gives tests a throwaway textbook database: a keyed file in a temporary folder, or a database of
 * its own on a PostgreSQL test server, as an environment variable says. For the server, a state
 * file is parsed into an address, a database with a random name is created there, and the folder's
 * INI files are pointed at it. After that it is the presence of this database object, not the
 * environment, that decides which SQL and which connection the folder uses. Setup failures leave
 * an object invalid instead of throwing.
 */
#include "support/fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <QAtomicInt>
#include <QCoreApplication>
#include <QSettings>
#include <QUuid>

#include <libpq-fe.h>

#include "common/course/pagepaths.h"
#include "common/db/schema.h"

namespace tbtest {

bool onServer() {
    return qEnvironmentVariable("TB_TEST_ENGINE") == QLatin1String("postgresql");
}

TestServer testServer() {
    TestServer s;
    s.stateFile = qEnvironmentVariable("TB_PG_TEST_STATE");
    if (s.stateFile.isEmpty()) {
        s.error = QStringLiteral("TB_PG_TEST_STATE is not set: run the tests through CTest");
        return s;
    }
    QFile f(s.stateFile);
    if (!f.open(QIODevice::ReadOnly)) {
        s.error = QStringLiteral("no test server (%1): %2").arg(s.stateFile, f.errorString());
        return s;
    }
    QHash<QString, QString> v;
    for (const QByteArray& line : f.readAll().split('\n')) {
        // The split is at the first '=', so a value may hold more of them: K=a=b gives K and a=b.
        // A line without '=' yields -1 and one that begins with it yields 0; both are skipped.
        const int eq = line.indexOf('=');
        if (eq > 0)
            v.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)));
    }
    s.address.host = v.value(QStringLiteral("TB_PG_TEST_HOST"));
    s.address.port = v.value(QStringLiteral("TB_PG_TEST_PORT")).toInt();
    s.address.user = v.value(QStringLiteral("TB_PG_TEST_USER"));
    s.password = v.value(QStringLiteral("TB_PG_TEST_PASSWORD"));
    // The server is ours, on this machine: no TLS to negotiate.
    s.address.sslMode = QStringLiteral("disable");
    // A missing or non-numeric port has become 0 through toInt(), so it is caught here too. An
    // absent password is let through.
    if (s.address.host.isEmpty() || s.address.port <= 0 || s.address.user.isEmpty())
        s.error = QStringLiteral("the test server's state file %1 is incomplete").arg(s.stateFile);
    return s;
}

// Opens a connection for this one call and closes it again. It goes to the postgres database
// because a session cannot drop the database it is connected to.
bool ServerDatabase::admin(const QString& sql, QString* error) {
    const TestServer s = testServer();
    if (!s.isValid()) {
        if (error)
            *error = s.error;
        return false;
    }
    const QByteArray host = s.address.host.toUtf8(), port = QByteArray::number(s.address.port),
                     user = s.address.user.toUtf8(), pass = s.password.toUtf8();
    const char* keys[] = {"host", "port", "dbname", "user", "password", "sslmode", nullptr};
    const char* values[] = {host.constData(), port.constData(), "postgres", user.constData(),
                            pass.constData(), "disable",        nullptr};
    PGconn* c = PQconnectdbParams(keys, values, 0);
    bool ok = PQstatus(c) == CONNECTION_OK;
    if (ok) {
        PGresult* r = PQexec(c, sql.toUtf8().constData());
        ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
        PQclear(r);
    }
    // The message belongs to the connection, so it is copied before PQfinish() frees it. It serves
    // a failed connect and a refused statement alike.
    if (!ok && error)
        *error = QString::fromUtf8(PQerrorMessage(c));
    PQfinish(c);
    return ok;
}

ServerDatabase::ServerDatabase(bool withTables) {
    const TestServer s = testServer();
    if (!s.isValid()) {
        qWarning("fixture: %s", qPrintable(s.error));
        return;
    }
    address_ = s.address;
    password_ = s.password;
    // 32 hex digits cut to 16 make a name such as tb_0123456789abcdef, which needs no quoting in
    // SQL. The name is set before the database exists and stays set if creating it or its tables
    // fails, because the destructor goes by it.
    address_.database =
        QStringLiteral("tb_%1").arg(QUuid::createUuid().toString(QUuid::Id128).left(16));
    QString error;
    if (!admin(QStringLiteral("CREATE DATABASE %1").arg(address_.database), &error)) {
        qWarning("fixture: %s", qPrintable(error));
        return;
    }
    ok_ = true;
    if (withTables && !tb::createServerDatabase(address_, password_, &error)) {
        qWarning("fixture: %s", qPrintable(error));
        ok_ = false;
    }
}

ServerDatabase::~ServerDatabase() {
    // The name is empty when no server was found, and then there is nothing to drop. IF EXISTS
    // covers a CREATE that failed; FORCE ends sessions a test left open, which would otherwise
    // make the DROP fail.
    if (!address_.database.isEmpty())
        admin(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(address_.database));
}

bool holdTableLocked(tb::Connection& other, const QString& table) {
    if (!other.isServer())
        return other.exec(QStringLiteral("BEGIN EXCLUSIVE"));
    // LOCK TABLE holds until its transaction ends, so BEGIN has to come first. ACCESS EXCLUSIVE is
    // the mode that makes plain SELECTs wait too.
    return other.exec(QStringLiteral("BEGIN")) &&
           other.exec(QStringLiteral("LOCK TABLE %1 IN ACCESS EXCLUSIVE MODE")
                          .arg(other.quoteIdent(table)));
}

QString lockTimeoutText() {
    return onServer() ? QStringLiteral("lock timeout") : QStringLiteral("database is locked");
}

std::unique_ptr<tb::Connection> connectionTo(const QString& dbPath, const QString& key) {
    auto c = std::make_unique<tb::Connection>();
    tb::ServerAddress a;
    QString error;
    if (tb::isServerUrl(dbPath) && tb::parseServerUrl(dbPath, &a, &error)) {
        a.sslMode = QStringLiteral("disable");
        c->setServer(a, testServer().password);
    } else {
        c->setDatabase(dbPath, key);
    }
    return c;
}

ProgramFolder::ProgramFolder(const QString& dbName, const QString& key, bool withDatabase)
    : dbName_(dbName), key_(key) {
    ok_ = dir_.isValid();
    // Without withDatabase no server database is made, so dbPath() then gives a file path even in
    // a server run.
    if (ok_ && withDatabase && onServer()) {
        server_ = std::make_unique<ServerDatabase>();
        ok_ = server_->isValid();
        // Both programs find the server through their INI files.
        for (const char* ini : {"Tivalo.ini", "Morvek.ini"}) {
            // QSettings writes its file at the latest when s goes out of scope, so both files are
            // written before the constructor ends.
            QSettings s(QDir(dir_.path()).filePath(QLatin1String(ini)), QSettings::IniFormat);
            const tb::ServerAddress& a = server_->address();
            s.setValue(QStringLiteral("Engine"), QStringLiteral("postgresql"));
            s.setValue(QStringLiteral("Host"), a.host);
            s.setValue(QStringLiteral("Port"), a.port);
            s.setValue(QStringLiteral("Database"), a.database);
            s.setValue(QStringLiteral("User"), a.user);
            s.setValue(QStringLiteral("SslMode"), a.sslMode);
            s.setValue(QStringLiteral("DatabasePassword"), server_->password());
        }
    } else if (ok_ && withDatabase) {
        QString error;
        ok_ = tb::createDatabase(dbPath(), key_, &error);
        if (!ok_)
            qWarning("fixture: %s", qPrintable(error));
    }
}

QString ProgramFolder::path() const {
    return tb::stripTrailingSeparator(dir_.path());
}

QString ProgramFolder::dbPath() const {
    if (server_)
        return server_->address().toUrl();
    return QDir(dir_.path()).filePath(dbName_);
}

QString ProgramFolder::writePage(const QString& relative, const QString& title,
                                 const QString& body) {
    const QString full = tb::resolvePage(path(), relative);
    QDir().mkpath(QFileInfo(full).absolutePath());
    QFile f(full);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    // Title and body go in as HTML, unescaped, so a test can pass markup. Each fills a piece of
    // its own, which leaves a %1 inside the text alone.
    QString html = QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\">");
    if (!title.isEmpty())
        html += QStringLiteral("<title>%1</title>").arg(title);
    html += QStringLiteral("</head><body>%1</body></html>").arg(body);
    f.write(html.toUtf8());
    return full;
}

bool ProgramFolder::exec(const QString& sql, const QVector<QVariant>& params) {
    auto c = connection();
    if (!c->open()) {
        qWarning("fixture: %s", qPrintable(c->error()));
        return false;
    }
    if (!c->exec(sql, params)) {
        qWarning("fixture: %s", qPrintable(c->error()));
        return false;
    }
    return true;
}

bool ProgramFolder::refuseWrites(const QString& name, const QString& event,
                                 const QString& message) {
    // SQLite keeps the refusal inside the trigger itself. The three texts are pasted into the SQL
    // as they are, so message must not contain an apostrophe.
    if (!server_)
        return exec(QStringLiteral("CREATE TRIGGER %1 %2 BEGIN SELECT RAISE(ABORT, '%3'); END")
                        .arg(name, event, message));
    // PostgreSQL triggers call a function, so that is created first, under the same name. Its body
    // is a quoted string, hence the doubled quotes around the message.
    return exec(QStringLiteral("CREATE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS "
                               "'BEGIN RAISE EXCEPTION ''%2''; END'")
                    .arg(name, message)) &&
           exec(QStringLiteral("CREATE TRIGGER %1 %2 FOR EACH ROW EXECUTE FUNCTION %1()")
                    .arg(name, event));
}

bool ProgramFolder::allowWrites(const QString& name, const QString& event) {
    if (!server_)
        return exec(QStringLiteral("DROP TRIGGER %1").arg(name));
    // The server names a trigger per table: the table is what the event is on.
    const QString table = event.section(QStringLiteral(" ON "), -1).trimmed();
    // "BEFORE INSERT ON Users" has given "Users" as the table. The trigger goes first: the server
    // refuses to drop a function that a trigger still depends on.
    return exec(QStringLiteral("DROP TRIGGER %1 ON %2").arg(name, table)) &&
           exec(QStringLiteral("DROP FUNCTION %1()").arg(name));
}

std::unique_ptr<tb::Connection> ProgramFolder::connection() const {
    auto c = std::make_unique<tb::Connection>();
    if (server_)
        c->setServer(server_->address(), server_->password());
    else
        c->setDatabase(dbPath(), key_);
    return c;
}

}  // namespace tbtest
