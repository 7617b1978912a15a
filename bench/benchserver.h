#pragma once
// The throw-away server of scripts/pg-test-server.sh for the benchmarks that
// also run on the server engine: start one with
//   scripts/pg-test-server.sh start STATE
// and run the benchmark with TB_PG_TEST_STATE=STATE.
#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QString>

#include <libpq-fe.h>

#include "common/db/serveraddress.h"

namespace benchserver {

struct Server {
    tb::ServerAddress address;  // database left empty
    QString password;
    bool ok = false;
};

inline const Server& server() {
    static const Server s = [] {
        Server r;
        QFile f(qEnvironmentVariable("TB_PG_TEST_STATE"));
        if (!f.open(QIODevice::ReadOnly))
            return r;
        QHash<QString, QString> v;
        for (const QByteArray& line : f.readAll().split('\n')) {
            const int eq = line.indexOf('=');
            if (eq > 0)
                v.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)));
        }
        r.address.host = v.value("TB_PG_TEST_HOST");
        r.address.port = v.value("TB_PG_TEST_PORT").toInt();
        r.address.user = v.value("TB_PG_TEST_USER");
        r.address.sslMode = "disable";
        r.password = v.value("TB_PG_TEST_PASSWORD");
        r.ok = !r.address.host.isEmpty();
        return r;
    }();
    return s;
}

// The server's address with database.
inline tb::ServerAddress addressOf(const QString& database) {
    tb::ServerAddress a = server().address;
    a.database = database;
    return a;
}

// Ends the benchmark program on failure: there is nothing to measure then.
inline PGconn* pgConnect(const QString& database) {
    const Server& s = server();
    const QByteArray host = s.address.host.toUtf8(), port = QByteArray::number(s.address.port),
                     user = s.address.user.toUtf8(), pass = s.password.toUtf8(),
                     db = database.toUtf8();
    const char* keys[] = {"host", "port", "dbname", "user", "password", "sslmode", nullptr};
    const char* values[] = {host.constData(), port.constData(), db.constData(), user.constData(),
                            pass.constData(), "disable",        nullptr};
    PGconn* c = PQconnectdbParams(keys, values, 0);
    if (PQstatus(c) != CONNECTION_OK)
        qFatal("%s", PQerrorMessage(c));
    // "does not exist, skipping" and the like are no part of the figures.
    PQsetNoticeProcessor(
        c, [](void*, const char*) {}, nullptr);
    return c;
}

inline void pgRun(PGconn* c, const char* sql) {
    PGresult* r = PQexec(c, sql);
    if (PQresultStatus(r) != PGRES_COMMAND_OK && PQresultStatus(r) != PGRES_TUPLES_OK)
        qFatal("%s: %s", sql, PQerrorMessage(c));
    PQclear(r);
}

// An empty database of that name (a plain identifier), made afresh.
inline void freshDatabase(const QString& name) {
    PGconn* admin = pgConnect("postgres");
    pgRun(admin, QByteArray("DROP DATABASE IF EXISTS " + name.toUtf8() + " WITH (FORCE)"));
    pgRun(admin, QByteArray("CREATE DATABASE " + name.toUtf8()));
    PQfinish(admin);
}

}  // namespace benchserver
