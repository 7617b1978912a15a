#include "common/db/schema.h"

#define SQLITE_HAS_CODEC 1
#include <sqlcipher/sqlite3.h>

#include <QFile>
#include <QFileInfo>

#include "common/db/connection.h"
#include "common/db/engine.h"

namespace tb {

QStringList textbookTables() {
    return {QStringLiteral("Glava"), QStringLiteral("Tema"),  QStringLiteral("Zadacha"),
            QStringLiteral("Test"),  QStringLiteral("Users"), QStringLiteral("Results"),
            QStringLiteral("Adm")};
}

QStringList textbookFields(const QString& table) {
    const QString t = table.toLower();
    if (t == QLatin1String("glava"))
        return {QStringLiteral("Nomer"), QStringLiteral("Nazvanie")};
    if (t == QLatin1String("tema") || t == QLatin1String("zadacha"))
        return {QStringLiteral("NomerGlavy"), QStringLiteral("Nomer"), QStringLiteral("Nazvanie"),
                QStringLiteral("File")};
    if (t == QLatin1String("test"))
        return {QStringLiteral("id"),      QStringLiteral("NomerGlavy"), QStringLiteral("Uroven"),
                QStringLiteral("Variant"), QStringLiteral("Nomer"),      QStringLiteral("Otvet")};
    if (t == QLatin1String("users"))
        return {QStringLiteral("id"), QStringLiteral("Name"), QStringLiteral("Pass")};
    if (t == QLatin1String("results"))
        return {QStringLiteral("id_name"), QStringLiteral("NomerGlavy"), QStringLiteral("Tur1"),
                QStringLiteral("Tur2"),    QStringLiteral("Tur3"),       QStringLiteral("Itog")};
    if (t == QLatin1String("adm"))
        return {QStringLiteral("admpass")};
    return {};
}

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

namespace {
// Tables without a key of their own use SQLite's rowid as the hidden row key.
// Whole-number fields are declared INTEGER; the data layer checks what is
// written into them. Indexes cover what the programs search: the chapter of
// topics, problems and questions, and a student's marks.
const char* const kSchema = R"SQL(
CREATE TABLE Glava (Nomer INTEGER, Nazvanie TEXT);
CREATE TABLE Tema (NomerGlavy INTEGER, Nomer INTEGER, Nazvanie TEXT, File TEXT);
CREATE TABLE Zadacha (NomerGlavy INTEGER, Nomer INTEGER, Nazvanie TEXT, File TEXT);
CREATE TABLE Test (id INTEGER PRIMARY KEY AUTOINCREMENT, NomerGlavy INTEGER, Uroven INTEGER,
                   Variant INTEGER, Nomer INTEGER, Otvet TEXT);
CREATE TABLE Users (id INTEGER PRIMARY KEY AUTOINCREMENT, Name TEXT, Pass TEXT);
CREATE TABLE Results (id_name INTEGER, NomerGlavy INTEGER, Tur1 INTEGER, Tur2 INTEGER,
                      Tur3 INTEGER, Itog INTEGER);
CREATE TABLE Adm (admpass TEXT);
CREATE INDEX idx_Tema_NomerGlavy ON Tema (NomerGlavy);
CREATE INDEX idx_Zadacha_NomerGlavy ON Zadacha (NomerGlavy);
CREATE INDEX idx_Test_Chapter ON Test (NomerGlavy, Uroven, Variant);
CREATE INDEX idx_Results_Student ON Results (id_name, NomerGlavy);
)SQL";
}  // namespace

QStringList attemptLogTables() {
    return {QStringLiteral("SchemaVersion"), QStringLiteral("Attempts"),
            QStringLiteral("AttemptAnswers")};
}

QStringList attemptLogDdl() {
    // Attempts: one row per finished test of a signed-in student. The key is
    // assigned by the program (the largest plus one, inside the writing
    // transaction), so no engine's own counter is needed. Kind is 'chapter'
    // or 'final'; the final test has no chapter, level, variant, pass or
    // mark. Taken is local time as "YYYY-MM-DD HH:MM:SS", which sorts as
    // text. Name keeps the student's name as it was, for a student deleted
    // later. AttemptAnswers: one row per question of an attempt, in the order
    // of the test; Given is NULL for a question left unanswered, Otvet the
    // right letter at the time.
    return {
        QStringLiteral("CREATE TABLE \"SchemaVersion\" (\"Version\" INTEGER)"),
        QStringLiteral(
            "CREATE TABLE \"Attempts\" (\"id\" INTEGER PRIMARY KEY, \"id_name\" INTEGER, "
            "\"Name\" TEXT, \"Taken\" TEXT, \"Kind\" TEXT, \"NomerGlavy\" INTEGER, "
            "\"Uroven\" INTEGER, \"Variant\" INTEGER, \"RightCount\" INTEGER, "
            "\"Total\" INTEGER, \"Percent\" INTEGER, \"Passed\" INTEGER, \"Mark\" INTEGER)"),
        QStringLiteral("CREATE TABLE \"AttemptAnswers\" (\"id_attempt\" INTEGER, \"Pos\" INTEGER, "
                       "\"id_test\" INTEGER, \"Given\" TEXT, \"Otvet\" TEXT)"),
        // A student's history; the statistics of a chapter; the answers of
        // an attempt (export) and of a question (statistics).
        QStringLiteral(
            "CREATE INDEX \"idx_Attempts_Student\" ON \"Attempts\" (\"id_name\", \"Taken\")"),
        QStringLiteral("CREATE INDEX \"idx_Attempts_Chapter\" ON \"Attempts\" (\"NomerGlavy\", "
                       "\"Uroven\")"),
        // The answers' indexes hold every field, so that reading the answers
        // of a question or of the whole log never goes back to the table.
        QStringLiteral("CREATE INDEX \"idx_AttemptAnswers_Attempt\" ON \"AttemptAnswers\" "
                       "(\"id_attempt\", \"Pos\", \"id_test\", \"Given\", \"Otvet\")"),
        QStringLiteral("CREATE INDEX \"idx_AttemptAnswers_Test\" ON \"AttemptAnswers\" "
                       "(\"id_test\", \"id_attempt\", \"Given\", \"Otvet\")"),
    };
}

namespace {

bool hasTable(Connection& c, const QString& table) {
    QStringList names;
    QVector<bool> isInteger;
    return c.tableColumns(table, &names, &isInteger);
}

}  // namespace

int schemaVersion(Connection& c, QString* error) {
    if (!hasTable(c, QStringLiteral("SchemaVersion")))
        return 0;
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

QStringList schemaStatements() {
    QStringList out;
    for (const QString& st : QString::fromUtf8(kSchema).split(QLatin1Char(';')))
        if (!st.trimmed().isEmpty())
            out << st.trimmed();
    out << attemptLogDdl();
    return out;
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
        if (db)
            sqlite3_close(db);
        QFile::remove(path);
        return false;
    };
    if (rc != SQLITE_OK)
        return fail(QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)));
    const QByteArray k = key.toUtf8();
    sqlite3_key(db, k.constData(), k.size());
    char* msg = nullptr;
    // A new file is made at the current version at once.
    QByteArray sql = QByteArray("BEGIN;") + kSchema;
    for (const QString& ddl : attemptLogDdl())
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
