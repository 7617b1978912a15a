/*
 * Creates a textbook database, in a file or on a server, and raises an older one to
 * kSchemaVersion. Creation runs the full statement list and adds the version row itself, because
 * the list only makes tables and indexes. Upgrading reads the version, and only when it is too low
 * starts a transaction, reads again and adds the attempt log.
 */
#include "common/db/schema.h"

#define SQLITE_HAS_CODEC 1
#include <sqlcipher/sqlite3.h>

#include <QFile>
#include <QFileInfo>

#include "common/db/connection.h"
#include "common/db/engine.h"

namespace tb {

bool hasAttemptLog(Connection& c) {
    // One look, since the writers ask inside the grading's transaction.
    return c.hasTable(QStringLiteral("Attempts"));
}

int schemaVersion(Connection& c, QString* error) {
    if (!c.hasTable(QStringLiteral("SchemaVersion")))
        return 0;
    // MAX without GROUP BY gives exactly one row, so a failed next() means the read itself failed.
    // That becomes -1, which callers must tell from version 0.
    Statement st = c.prepare(QStringLiteral("SELECT MAX(\"Version\") FROM \"SchemaVersion\""));
    if (!st.next()) {
        if (error)
            *error = st.error().isEmpty() ? c.error() : st.error();
        return -1;
    }
    return int(st.value(0).toLongLong());
}

bool upgradeSchema(Connection& c, QString* error) {
    auto fail = [&](const QString& what) {
        if (error)
            *error = QStringLiteral("Не удалось обновить базу данных: %1").arg(what);
        return false;
    };
    // Most opens find the file up to date: read first, write only when needed.
    QString e;
    int version = schemaVersion(c, &e);
    if (version < 0)
        return fail(e);
    if (version >= kSchemaVersion)
        return true;
    // A return before commit() leaves the tables and the version row uncommitted together. With
    // two programs on a version 0 file, the second reads 1 after its wait and returns with nothing
    // written.
    Transaction scope(c);
    if (!scope.isActive())
        return fail(scope.error());
    // Another program may have upgraded the file while we waited for the lock.
    version = schemaVersion(c, &e);
    if (version < 0)
        return fail(e);
    if (version >= kSchemaVersion)
        return true;
    if (version == 0) {
        for (const QString& sql : attemptLogDdl())
            if (!c.exec(sql))
                return fail(c.error());
        if (!c.exec(QStringLiteral("INSERT INTO \"SchemaVersion\" (\"Version\") VALUES (?)"),
                    {kSchemaVersion}))
            return fail(c.error());
    } else if (!c.exec(QStringLiteral("UPDATE \"SchemaVersion\" SET \"Version\" = ?"),
                       {kSchemaVersion})) {
        return fail(c.error());
    }
    if (!scope.commit())
        return fail(scope.error());
    return true;
}

bool createServerDatabase(const ServerAddress& address, const QString& password, QString* error) {
    QString e;
    // Made at the current version at once, as a new file is.
    QStringList statements = schemaStatements();
    statements << QStringLiteral("INSERT INTO \"SchemaVersion\" (\"Version\") VALUES (%1)")
                      .arg(kSchemaVersion);
    const bool ok = engine::createServerTables(address, password, statements, &e);
    if (!ok && error)
        *error = e;
    return ok;
}

bool createDatabase(const QString& path, const QString& key, QString* error) {
    // Must come before the open: SQLITE_OPEN_CREATE also opens a file that is already there, and
    // fail() below would then delete it.
    if (QFileInfo::exists(path)) {
        if (error)
            *error = QStringLiteral("Файл «%1» уже существует.").arg(path);
        return false;
    }
    sqlite3* db = nullptr;
    const QByteArray file = QFile::encodeName(path);
    int rc =
        sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    auto fail = [&](const QString& what) {
        if (error)
            *error = what;
        // SQLite can hand back a handle even when the open fails, so it is closed here, and before
        // the removal because Windows does not delete a file held open.
        if (db)
            sqlite3_close(db);
        QFile::remove(path);
        return false;
    };
    if (rc != SQLITE_OK)
        return fail(QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)));
    const QByteArray k = key.toUtf8();
    // The key has to be set before the first statement, so that the pages are encrypted from the
    // start.
    sqlite3_key(db, k.constData(), k.size());
    char* msg = nullptr;
    // A new file is made at the current version at once.
    QByteArray sql = QByteArray("BEGIN;");
    // The textbook's statements were split at their semicolons and come without them, so each gets
    // one here.
    for (const QString& ddl : schemaStatements())
        sql += ddl.toUtf8() + ";\n";
    sql += QByteArray("INSERT INTO \"SchemaVersion\" (\"Version\") VALUES (") +
           QByteArray::number(kSchemaVersion) + ");COMMIT;";
    rc = sqlite3_exec(db, sql.constData(), nullptr, nullptr, &msg);
    if (rc != SQLITE_OK) {
        const QString text = QString::fromUtf8(msg ? msg : sqlite3_errstr(rc));
        sqlite3_free(msg);
        return fail(text);
    }
    sqlite3_close(db);
    return true;
}

}  // namespace tb
