/*
 * Turns a course file into a course database on a PostgreSQL server, and tries to remove what it
 * made there when a step fails. setUpCourse hands the request to a Setup object, whose run() goes
 * through the steps in a fixed order: checks that change nothing, roles and an empty database, the
 * copied rows, then ownership, functions, grants and verifiers in one transaction, and last the
 * INI file for the PCs. The object remembers which roles and database it created, and failures
 * after that point go through fail(), which calls undo(). Server-wide statements run in the
 * postgres database, the rest in the course's own.
 */
#include "common/classroom/serversetup.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSettings>

#include <memory>

#include "common/classroom/classroom.h"
#include "common/classroom/serversql.h"
#include "common/course/passwords.h"
#include "common/db/connection.h"
#include "common/db/dbcopy.h"
#include "common/db/engine.h"
#include "common/db/schema.h"

namespace tb::classroom {

namespace {

using engine::openServerSession;
using engine::ServerSession;

// Adds the outer quotes and nothing more: a double quote inside the name is not doubled, so the
// name must hold none. Quoting also keeps the case of mixed-case table names such as Users, which
// PostgreSQL would otherwise fold to lower case.
QString quotedRole(const QString& role) {
    return QLatin1Char('"') + role + QLatin1Char('"');
}

// The advisory-lock functions: a session holding one of these locks (which
// needs no privilege on any table) makes every writer that takes the same
// lock wait. Only a superuser may take them away from PUBLIC.
const char* const kAdvisoryLocks[] = {
    "pg_advisory_lock(bigint)",
    "pg_advisory_lock(integer, integer)",
    "pg_advisory_lock_shared(bigint)",
    "pg_advisory_lock_shared(integer, integer)",
    "pg_try_advisory_lock(bigint)",
    "pg_try_advisory_lock(integer, integer)",
    "pg_try_advisory_lock_shared(bigint)",
    "pg_try_advisory_lock_shared(integer, integer)",
    "pg_advisory_xact_lock(bigint)",
    "pg_advisory_xact_lock(integer, integer)",
    "pg_advisory_xact_lock_shared(bigint)",
    "pg_advisory_xact_lock_shared(integer, integer)",
    "pg_try_advisory_xact_lock(bigint)",
    "pg_try_advisory_xact_lock(integer, integer)",
    "pg_try_advisory_xact_lock_shared(bigint)",
    "pg_try_advisory_xact_lock_shared(integer, integer)",
};

// One attempt at a set-up, meant for a single run(). It keeps a reference to the request and a
// pointer to the caller's result, so both must outlive it. The two made... fields record progress
// for undo().
class Setup {
public:
    // The role names are derived here before the database name has been checked; run() refuses an
    // unsuitable name before any of them reaches an SQL statement.
    Setup(const SetupRequest& r, SetupResult* result) : r_(r), result_(result) {
        roles_ = courseRoles(r.server.database);
    }
    bool run(QString* error);

private:
    // Used once something may exist on the server. what may be *error itself, as run() passes it:
    // assigning a QString to itself leaves it as it was, and undo() reports into a string of its
    // own, so the first reason is the one that reaches the caller.
    bool fail(QString* error, const QString& what) {
        *error = what;
        undo();
        return false;
    }
    // Takes away what this set-up made on the server.
    void undo();
    bool checkFree(ServerSession& admin, QString* error);
    bool makeRolesAndDatabase(ServerSession& admin, QString* error);
    bool hardenDatabase(QString* error);
    bool moveVerifiers(ServerSession& s, QString* error);
    bool writePcIni(QString* error);

    // The same host, port and login with another database: "postgres" for statements about roles
    // and whole databases, the course's name for work inside it.
    ServerAddress at(const QString& database) const {
        ServerAddress a = r_.server;
        a.database = database;
        return a;
    }

    const SetupRequest& r_;
    SetupResult* result_;
    CourseRoles roles_;
    // In order of creation. A name is added after its CREATE ROLE has succeeded, so undo() does
    // not drop a role that somebody else made.
    QStringList madeRoles_;
    bool madeDatabase_ = false;
    // Set by checkFree() and read much later by hardenDatabase(), which revokes the advisory-lock
    // functions when it is true.
    bool superuser_ = false;
};

// Runs before anything is created, so its failures return straight to the caller without undo().
bool Setup::checkFree(ServerSession& admin, QString* error) {
    QVector<QVector<QVariant>> rows;
    if (!admin.query(QStringLiteral("SELECT 1 FROM pg_database WHERE datname = $1"),
                     {r_.server.database}, &rows, error))
        return false;
    if (!rows.isEmpty()) {
        *error = QStringLiteral(
                     "На сервере %1:%2 уже есть база данных «%3». Курс ставится только в новую "
                     "базу данных: выберите другое имя или удалите старую базу сами.")
                     .arg(r_.server.host)
                     .arg(r_.server.port)
                     .arg(r_.server.database);
        return false;
    }
    // Roles belong to the whole server and not to one database, so they can outlast a course whose
    // database was dropped. The three names travel as one array parameter, in the form {a,b,c}.
    if (!admin.query(
            QStringLiteral("SELECT rolname FROM pg_roles WHERE rolname = ANY($1)"),
            {QStringLiteral("{%1,%2,%3}").arg(roles_.owner, roles_.student, roles_.teacher)}, &rows,
            error))
        return false;
    if (!rows.isEmpty()) {
        *error = QStringLiteral(
                     "На сервере уже есть роль «%1»: курс с базой данных «%2», видимо, уже "
                     "ставился. Удалите его роли или выберите другое имя базы данных.")
                     .arg(rows[0][0].toString(), r_.server.database);
        return false;
    }
    if (!admin.query(QStringLiteral("SELECT rolsuper FROM pg_roles WHERE rolname = current_user"),
                     {}, &rows, error))
        return false;
    // Values are compared as PostgreSQL's text form, in which a true boolean is the letter t.
    superuser_ = !rows.isEmpty() && rows[0][0].toString() == QLatin1String("t");
    return true;
}

bool Setup::makeRolesAndDatabase(ServerSession& admin, QString* error) {
    const QString owner = quotedRole(roles_.owner), student = quotedRole(roles_.student),
                  teacher = quotedRole(roles_.teacher);
    // Each statement alone: CREATE DATABASE runs outside any transaction.
    // The teacher's password goes as its SCRAM verifier, made here, so that
    // the password itself shows in no server log.
    const auto step = [&](const QString& sql, const QString& madeRole = QString()) {
        // A failed statement leaves madeRoles_ as it was, and the || chain below stops there, so
        // undo() sees exactly the roles created so far.
        if (!admin.run(sql, error))
            return false;
        if (!madeRole.isEmpty())
            madeRoles_ << madeRole;
        return true;
    };
    if (!step(QStringLiteral("CREATE ROLE %1 NOLOGIN").arg(owner), roles_.owner) ||
        // The student login has no password at all: pg_hba.conf lets it in
        // from the school's network (trust), so a student who sets one locks
        // nobody out.
        !step(QStringLiteral("CREATE ROLE %1 LOGIN NOINHERIT").arg(student), roles_.student) ||
        !step(QStringLiteral("CREATE ROLE %1 LOGIN NOINHERIT PASSWORD '%2'")
                  .arg(teacher, scramVerifier(r_.adminPassword)),
              roles_.teacher) ||
        // Defaults for the PCs' sessions: no statement, lock wait or open
        // transaction lasts long.
        !step(QStringLiteral("ALTER ROLE %1 SET statement_timeout = '10s'").arg(student)) ||
        !step(QStringLiteral("ALTER ROLE %1 SET lock_timeout = '5s'").arg(student)) ||
        !step(QStringLiteral("ALTER ROLE %1 SET idle_in_transaction_session_timeout = '10s'")
                  .arg(student)) ||
        !step(QStringLiteral("GRANT %1 TO CURRENT_USER").arg(owner)))
        return false;
    // The GRANT of the owner role just above has to come first: a login that is not a superuser
    // may give a database or a table to another role, or SET ROLE to it, only as a member of that
    // role.
    if (!admin.run(QStringLiteral("CREATE DATABASE %1 OWNER %2 TEMPLATE template0 ENCODING 'UTF8'")
                       .arg(quotedRole(r_.server.database), owner),
                   error))
        return false;
    // Set between CREATE DATABASE and the grants: if a grant fails, undo() drops the database,
    // while if CREATE DATABASE itself fails, a database of that name made by someone else in the
    // meantime is left alone.
    madeDatabase_ = true;
    // A new database lets PUBLIC connect and create temporary tables. Both go, and the two logins
    // get back CONNECT alone; the REFERENCES grants in serversql.cpp count on the student having
    // no temporary tables.
    return step(QStringLiteral("REVOKE ALL ON DATABASE %1 FROM PUBLIC")
                    .arg(quotedRole(r_.server.database))) &&
           step(QStringLiteral("GRANT CONNECT ON DATABASE %1 TO %2, %3")
                    .arg(quotedRole(r_.server.database), student, teacher));
}

// Fills Verifiers from the copied Users rows and then empties the old password fields. It needs
// the Verifiers table from courseSql() and runs inside hardenDatabase()'s transaction, as the
// owner role.
bool Setup::moveVerifiers(ServerSession& s, QString* error) {
    QVector<QVector<QVariant>> users, none;
    if (!s.query(QStringLiteral("SELECT \"id\", \"Pass\" FROM public.\"Users\" ORDER BY \"id\""),
                 {}, &users, error))
        return false;
    for (const auto& row : users) {
        const QString stored = row[1].toString();
        // No Verifiers row is written, and that absence is how tb_sign_in recognises a student
        // without a password.
        if (stored.isEmpty())
            continue;  // no password: an empty one signs in, as on the file
        Kdf kdf;
        QByteArray tag;
        // A value already in Argon2id form keeps its own salt and parameters, so the student's
        // password goes on working although it is not known here.
        if (!splitStoredPassword(stored, &kdf, &tag)) {
            // A password kept as typed by an older file: its verifier is
            // made now, and the text itself is not kept.
            kdf = freshKdf();
            if (!passwordTag(stored, kdf, &tag, error))
                return false;
        }
        // The digest is taken over the raw tag bytes, as tb_sign_in does after decoding the hex a
        // PC sends. It goes to the server as 64 hex digits for its 32 bytes, and decode() turns
        // them back into bytea.
        const QByteArray digest = QCryptographicHash::hash(tag, QCryptographicHash::Sha256);
        if (!s.query(QStringLiteral("INSERT INTO public.\"Verifiers\" (\"id_name\", \"Kdf\", "
                                    "\"Digest\") VALUES ($1, $2, decode($3, 'hex'))"),
                     {row[0], kdfText(kdf), QString::fromLatin1(digest.toHex())}, &none, error))
            return false;
    }
    // The verifiers now live where no PC can read them; Users.Pass and
    // Adm.admpass hold nothing anyone could use. Adm keeps a value that no
    // typed password matches, so that a program that still compares it
    // opens nothing.
    QString sealError;
    // The text hashed here is two random 64-bit numbers in hex, at most 32 digits. It is built in
    // place and kept nowhere, so only its hash remains.
    const QString sealed = PasswordHash(
        QString::fromLatin1(QByteArray::number(QRandomGenerator::system()->generate64(), 16) +
                            QByteArray::number(QRandomGenerator::system()->generate64(), 16)),
        &sealError);
    if (sealed.isEmpty()) {
        *error = sealError;
        return false;
    }
    // Pass is cleared after the loop has written the last verifier. DELETE followed by INSERT
    // leaves exactly one Adm row, however many the file had.
    return s.run(QStringLiteral("UPDATE public.\"Users\" SET \"Pass\" = NULL"), error) &&
           s.run(QStringLiteral("DELETE FROM public.\"Adm\""), error) &&
           s.query(QStringLiteral("INSERT INTO public.\"Adm\" (\"admpass\") VALUES ($1)"), {sealed},
                   &none, error);
}

// Gives the copied tables to the owner role, creates the functions and grants, and moves the
// passwords. The order matters: ownership first, then SET ROLE, then courseSql(), then the
// verifiers, whose table courseSql() creates.
bool Setup::hardenDatabase(QString* error) {
    auto s = openServerSession(at(r_.server.database), r_.serverPassword, error);
    if (!s)
        return false;
    QVector<QVector<QVariant>> rows;
    // Registration compares names in any letter case, Cyrillic included:
    // ICU's root collation where the server has it.
    if (!s->query(QStringLiteral("SELECT 1 FROM pg_collation WHERE collname = 'und-x-icu'"), {},
                  &rows, error))
        return false;
    // An empty name makes courseSql() leave the COLLATE clause out, and names are then compared
    // under the database's default collation.
    const QString collation = rows.isEmpty() ? QString() : QStringLiteral("und-x-icu");
    // PostgreSQL's DDL is transactional, so ownership, grants, functions and verifiers take effect
    // together at COMMIT, or not at all when a step returns early.
    if (!s->run(QStringLiteral("BEGIN"), error))
        return false;
    // The tables were made by the administrator's role; everything goes to
    // the owner, which then makes the rest itself.
    if (!s->query(QStringLiteral("SELECT tablename FROM pg_tables WHERE schemaname = 'public'"), {},
                  &rows, error))
        return false;
    // The sequence behind an identity column changes owner along with its table, which lets the
    // owner role call setval on it further down.
    for (const auto& row : rows)
        if (!s->run(QStringLiteral("ALTER TABLE public.%1 OWNER TO %2")
                        .arg(quotedRole(row[0].toString()), quotedRole(roles_.owner)),
                    error))
            return false;
    // Whatever is created from here on belongs to the owner role. That decides whose rights the
    // SECURITY DEFINER functions run with: the owner's, not the administrator's.
    if (!s->run(QStringLiteral("SET ROLE %1").arg(quotedRole(roles_.owner)), error))
        return false;
    for (const QString& sql : courseSql(roles_, collation))
        if (!s->run(sql, error))
            return false;
    if (!moveVerifiers(*s, error))
        return false;
    // The keys the server gives new rows continue after the copied ones.
    if (!s->run(QStringLiteral(
                    "DO $$ DECLARE r record; m bigint; BEGIN "
                    "FOR r IN SELECT c.relname, a.attname FROM pg_attribute a "
                    "JOIN pg_class c ON c.oid = a.attrelid JOIN pg_namespace n ON n.oid = "
                    "c.relnamespace WHERE n.nspname = 'public' AND c.relkind = 'r' "
                    "AND a.attidentity <> '' LOOP "
                    "EXECUTE format('SELECT max(%I) FROM public.%I', r.attname, r.relname) INTO m; "
                    "IF m IS NOT NULL THEN PERFORM setval(pg_get_serial_sequence("
                    "format('public.%I', r.relname), r.attname), m); END IF; "
                    "END LOOP; END $$"),
                error))
        return false;
    // The block above moves each identity sequence to the highest key copied: with 57 as the
    // largest id, the next new row gets 58. An empty table gives NULL and keeps its sequence at
    // the start. Then the administrator's own rights come back, because the owner role may not
    // change privileges on pg_catalog functions.
    if (!s->run(QStringLiteral("RESET ROLE"), error))
        return false;
    if (superuser_) {
        // Function privileges are kept in each database's own catalog, so this changes the
        // course's database and no other. PUBLIC loses EXECUTE, the owner and the teacher get it
        // back, and the student role is left without it.
        for (const char* f : kAdvisoryLocks) {
            const QString fn = QString::fromLatin1(f);
            if (!s->run(QStringLiteral("REVOKE EXECUTE ON FUNCTION pg_catalog.%1 FROM PUBLIC; "
                                       "GRANT EXECUTE ON FUNCTION pg_catalog.%1 TO %2, %3")
                            .arg(fn, quotedRole(roles_.owner), quotedRole(roles_.teacher)),
                        error))
                return false;
        }
    } else {
        // Not a failure: the set-up goes on, and the administrator learns from the notes what a
        // superuser can still do.
        result_->notes << QStringLiteral(
            "Роль, которой ставился курс, не суперпользователь: функции рекомендательных "
            "блокировок (pg_advisory_lock и другие) остались доступны роли учеников. Ученик может "
            "взять блокировку, которой ждут записи учителя. Чтобы закрыть это, суперпользователь "
            "выполняет в базе курса REVOKE EXECUTE ON FUNCTION pg_advisory_lock(bigint) FROM "
            "PUBLIC (и для остальных pg_*advisory*) и GRANT EXECUTE ... TO роли учителя.");
    }
    return s->run(QStringLiteral("COMMIT"), error);
}

// No password entry is written, as the student login has none.
bool Setup::writePcIni(QString* error) {
    QSettings ini(r_.pcIni, QSettings::IniFormat);
    ini.setValue(QStringLiteral("Engine"), QStringLiteral("postgresql"));
    ini.setValue(QStringLiteral("Host"), r_.server.host);
    ini.setValue(QStringLiteral("Port"), r_.server.port);
    ini.setValue(QStringLiteral("Database"), r_.server.database);
    ini.setValue(QStringLiteral("User"), roles_.student);
    ini.setValue(QStringLiteral("SslMode"), r_.server.sslMode);
    // Writes the file now, so that status() below reports the outcome. Otherwise the writing could
    // wait for the destructor, after the check.
    ini.sync();
    if (ini.status() != QSettings::NoError) {
        *error = QStringLiteral("Не удалось записать файл «%1».").arg(r_.pcIni);
        return false;
    }
    return true;
}

// Opens a session of its own, because run() may have closed the administrator's by then, and
// connects to postgres, since a database cannot be dropped from inside itself.
void Setup::undo() {
    QString e;
    auto admin = openServerSession(at(QStringLiteral("postgres")), r_.serverPassword, &e);
    if (!admin)
        return;
    // The database goes before the roles: PostgreSQL refuses to drop a role that still owns a
    // database or holds privileges on one. FORCE ends sessions still connected, such as run()'s
    // target connection when the copying fails.
    if (madeDatabase_)
        admin->run(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)")
                       .arg(quotedRole(r_.server.database)),
                   &e);
    for (auto it = madeRoles_.crbegin(); it != madeRoles_.crend(); ++it)
        admin->run(QStringLiteral("DROP ROLE IF EXISTS %1").arg(quotedRole(*it)), &e);
}

// The local checks come first, from the name to the course file, so a mistake in the request shows
// before the server is contacted.
bool Setup::run(QString* error) {
    if (!isValidCourseName(r_.server.database)) {
        *error =
            QStringLiteral(
                "Имя базы данных «%1» не подходит: нужны строчные латинские буквы, цифры и "
                "«_», первой — буква, не длиннее 41 знака (из него делаются имена ролей курса).")
                .arg(r_.server.database);
        return false;
    }
    if (r_.adminPassword.isEmpty()) {
        *error = QStringLiteral(
            "Не задан пароль на администрирование (TEXTBOOK_ADMIN_PASSWORD): на сервере он — "
            "пароль учителя, и пустым быть не может.");
        return false;
    }
    if (QFileInfo::exists(r_.pcIni)) {
        *error = QStringLiteral(
                     "Файл «%1» уже есть: настройки для компьютеров учеников "
                     "пишутся только в новый файл.")
                     .arg(r_.pcIni);
        return false;
    }
    if (!QFileInfo(QFileInfo(r_.pcIni).absolutePath()).isDir()) {
        *error = QStringLiteral("Нет папки «%1» для файла настроек компьютеров учеников.")
                     .arg(QFileInfo(r_.pcIni).absolutePath());
        return false;
    }
    Connection source;
    source.setDatabase(r_.sourceFile, r_.fileKey);
    if (!QFileInfo::exists(r_.sourceFile)) {
        *error = QStringLiteral("Нет файла курса «%1».").arg(r_.sourceFile);
        return false;
    }
    if (!source.open()) {
        *error = source.error();
        return false;
    }
    // Up to and including checkFree() nothing has been made, hence the plain returns; from
    // makeRolesAndDatabase() on, a failure has to go through fail().
    auto admin = openServerSession(at(QStringLiteral("postgres")), r_.serverPassword, error);
    if (!admin || !checkFree(*admin, error))
        return false;
    if (!makeRolesAndDatabase(*admin, error))
        return fail(error,
                    QStringLiteral("Не удалось создать роли и базу данных курса на сервере: %1")
                        .arg(*error));
    // The remaining work happens in the course's own database; undo() does not depend on this
    // session.
    admin.reset();
    if (!createServerDatabase(at(r_.server.database), r_.serverPassword, error))
        return fail(error, *error);
    {
        Connection target;
        target.setServer(at(r_.server.database), r_.serverPassword);
        if (!target.open())
            return fail(error, target.error());
        if (!copyDatabase(source, target, false, error))
            return fail(error, *error);
    }
    // Comes after the copy, because ownership, verifiers and sequence positions are all worked out
    // from the tables and rows already there.
    if (!hardenDatabase(error))
        return fail(error,
                    QStringLiteral("Не удалось настроить права в базе курса: %1").arg(*error));
    // Left until the server is complete, so that PCs are not given settings for a course whose
    // set-up failed earlier.
    if (!writePcIni(error))
        return fail(error, *error);
    const QString db = r_.server.database;
    result_->hbaLines
        << QStringLiteral("host %1 %2 %3 trust").arg(db, roles_.student, r_.network)
        << QStringLiteral("host all %1 all reject").arg(roles_.student)
        << QStringLiteral("host %1 %2 %3 scram-sha-256").arg(db, roles_.teacher, r_.network)
        << QStringLiteral("host all %1 all reject").arg(roles_.teacher);
    result_->notes << QStringLiteral(
        "Строки добавляются в начало pg_hba.conf (раньше строк с «all all»), затем сервер "
        "перечитывает настройки (SELECT pg_reload_conf()).");
    result_->notes << QStringLiteral(
        "Неверные пароли учителя сервер не замедляет сам: для этого в postgresql.conf есть "
        "модуль auth_delay (shared_preload_libraries = 'auth_delay', auth_delay.milliseconds).");
    return true;
}

}  // namespace

// The result is reset first, so lines and notes of an earlier call are not mixed with the new
// ones.
bool setUpCourse(const SetupRequest& request, SetupResult* result, QString* error) {
    *result = SetupResult{};
    Setup setup(request, result);
    return setup.run(error);
}

}  // namespace tb::classroom
