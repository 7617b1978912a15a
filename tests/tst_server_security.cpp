// A course set up on the test server by textbook-db server-setup, attacked
// as a student would: with only the PC's Tivalo.ini and a PostgreSQL client.
// Every attack must be refused by the server itself (its SQLSTATE checked,
// so that a refusal for a wrong reason, such as a typo, does not pass), and
// nothing stored may change. Then the same student, through the server's
// functions, signs in, takes a chapter test and gets the right mark stored;
// and the server grades exactly as the reader does.
#include <QtTest>

#include <QProcess>
#include <QSettings>

#include <libpq-fe.h>

#include "common/classroom/classroom.h"
#include "common/classroom/serversql.h"
#include "common/course/answers.h"
#include "common/course/passwords.h"
#include "common/db/connection.h"
#include "common/db/dbcopy.h"
#include "common/db/schema.h"
#include "common/db/settings.h"
#include "reader/logic/testlogic.h"
#include "support/fixture.h"

namespace cls = tb::classroom;

namespace {

// The name serves twice, as the course's database and as the prefix of its roles: tbsec gives
// tbsec_owner, tbsec_student and tbsec_teacher. It goes unquoted into DROP statements, which
// PostgreSQL folds to lower case, and one check below spells it out in full.
const QString kCourse = QStringLiteral("tbsec");  // its pg_hba lines are in pg-test-server.sh
// runSetup hands this to the setup program, and it becomes the login password of the teacher role.
// teacherLogin changes that password, so whatever logs in with this constant has to run before it.
const QString kAdminPassword = QStringLiteral("Учитель-2027");

// What one call of Raw::run brought back. On success sqlState and message stay empty; on failure
// rows stays empty. A failure that libpq itself reports, such as a lost connection, carries no
// SQLSTATE, so it cannot be mistaken for a refusal by the server.
struct Outcome {
    bool ok = false;
    QByteArray sqlState;
    QString message;
    QVector<QStringList> rows;
};

// A raw libpq session, as psql would open it.
class Raw {
public:
    // Connects before it returns and reports nothing itself: the caller asks connected(), and
    // error() gives the reason.
    Raw(const QString& host, int port, const QString& db, const QString& user,
        const QString& password = QString()) {
        // The converted strings need names of their own, because the array below keeps bare
        // pointers into them until PQconnectdbParams has returned.
        const QByteArray h = host.toUtf8(), p = QByteArray::number(port), d = db.toUtf8(),
                         u = user.toUtf8(), pw = password.toUtf8();
        // libpq reads the two arrays in step up to the null key, so a key added here needs its
        // value at the same place in the other array.
        const char* keys[] = {"host", "port", "dbname", "user", "password", "sslmode", nullptr};
        // A null value makes libpq pass over that key, so an empty password means that none is
        // given here, not that an empty one is sent.
        const char* values[] = {h.constData(),
                                p.constData(),
                                d.constData(),
                                u.constData(),
                                password.isEmpty() ? nullptr : pw.constData(),
                                "disable",
                                nullptr};
        // The last argument, 0, has the database name taken literally and not expanded as a
        // connection string.
        conn_ = PQconnectdbParams(keys, values, 0);
        // By default libpq prints server notices to stderr; the empty processor keeps them out of
        // the test's output.
        PQsetNoticeProcessor(
            conn_, [](void*, const char*) {}, nullptr);
    }
    // PQfinish is due after a failed connection too, since libpq still hands out an object that
    // must be freed. Closing the session also makes the server roll back a transaction left open
    // in it.
    ~Raw() { PQfinish(conn_); }
    bool connected() const { return PQstatus(conn_) == CONNECTION_OK; }
    QString error() const { return QString::fromUtf8(PQerrorMessage(conn_)); }
    // The server process behind this session, which is the number that pg_terminate_backend and
    // pg_cancel_backend take.
    int pid() const { return PQbackendPID(conn_); }
    // keepOpen: a transaction the statements leave open stays open.
    Outcome run(const QString& sql, bool keepOpen = false) {
        Outcome o;
        // PQexec accepts several statements in one string, stops at the first that fails and
        // returns only the last result. For "BEGIN; LOCK ...; COMMIT" with a refused LOCK, the
        // result is therefore the LOCK's error.
        PGresult* r = PQexec(conn_, sql.toUtf8().constData());
        const ExecStatusType s = PQresultStatus(r);
        // Both kinds of success count: a command without rows, and a query, even one that found no
        // row.
        o.ok = s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK;
        // The field is null on success. The pointer belongs to r, so the text is copied before
        // PQclear.
        if (const char* st = PQresultErrorField(r, PG_DIAG_SQLSTATE))
            o.sqlState = st;
        if (const char* m = PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY))
            o.message = QString::fromUtf8(m);
        // Rows are copied out as text, in the server's own notation: a boolean arrives as "t" or
        // "f". SQL NULL becomes "<null>", which keeps it apart from an empty string.
        for (int i = 0; o.ok && i < PQntuples(r); ++i) {
            QStringList row;
            for (int j = 0; j < PQnfields(r); ++j)
                row << (PQgetisnull(r, i, j) ? QStringLiteral("<null>")
                                             : QString::fromUtf8(PQgetvalue(r, i, j)));
            o.rows << row;
        }
        PQclear(r);
        // A failed statement inside a block leaves the session's
        // transaction aborted: end it, as psql's next line would.
        if (!keepOpen && PQtransactionStatus(conn_) != PQTRANS_IDLE)
            PQclear(PQexec(conn_, "ROLLBACK"));
        return o;
    }

private:
    // Owned by this object alone, from the constructor to PQfinish in the destructor.
    PGconn* conn_ = nullptr;
};

}  // namespace

// The slots share one course on one server, and Qt Test runs them in the order of their
// declaration. initTestCase builds the course file, runs the setup program and keeps sessions and
// draws for later. Tests that change the student role put it back; those that store marks or
// register students leave their rows, and later tests count on that. teacherLogin comes last
// because it changes a password, a mark and the list of students.
class TstServerSecurity : public QObject {
    Q_OBJECT

private:
    // The server's administrative login, used by adminRaw, by storedRows and, unless a role is
    // named, by runSetup.
    tbtest::TestServer server_;
    // Holds the course file and the settings files; QTemporaryDir removes it together with the
    // test object.
    QTemporaryDir dir_;
    QString courseFile_;
    tb::DatabaseSettings pc_;       // as the PC's Tivalo.ini says
    QString setupOutput_;           // what server-setup printed
    // Filled from the course file before setup and looked up with the question ids the server
    // returns, so it holds only while setup keeps those ids. The letters are normalized, not as
    // typed.
    QHash<qint64, QString> right_;  // question id -> right letter
    QString otherDatabase_;         // another database on the same server
    std::unique_ptr<tbtest::ServerDatabase> other_;
    // A second student's session, with which Иванов's draw is tried and the held transaction is
    // run.
    QString petrovToken_;
    // Stays open through the tests: its process number goes into the statements that try to end
    // it, and attacks() asks after every row whether it still answers.
    std::unique_ptr<Raw> teacherSession_;
    // A draw of student 1 (Иванов), kept for the attacks on it.
    qint64 ivanovDraw_ = 0;
    // Handed out with the draw; grading asks for it besides the draw's number and the session.
    QString ivanovKey_;
    QString ivanovToken_;
    // This draw was graded in initTestCase, so that a second grading can be tried on it.
    qint64 gradedDraw_ = 0;
    QString gradedKey_;

    // Looks the student up in the list the server gives the PC, over a connection of its own. The
    // name must match exactly, case included. With no match, or no connection, it returns an empty
    // Student and at most a warning, so the failure shows at the sign-in that follows.
    cls::Student student(const QString& name) {
        auto c = pcConnection();
        QVector<cls::Student> list;
        QString error;
        if (!c->open() || !cls::listStudents(*c, &list, &error))
            qWarning("%s %s", qPrintable(c->error()), qPrintable(error));
        for (const cls::Student& s : list)
            if (s.name == name)
                return s;
        return {};
    }
    // The PC's connection as the reader makes it: from its Tivalo.ini, no
    // password at all.
    std::unique_ptr<tb::Connection> pcConnection() {
        // The connection comes back configured but not open; each caller calls open() and handles
        // its failure.
        auto c = std::make_unique<tb::Connection>();
        c->setServer(pc_.address, pc_.password);
        return c;
    }
    // The same login as pcConnection without the reader's own code in between, so what the server
    // allows or refuses shows unaltered. An empty name means the course's database.
    std::unique_ptr<Raw> pcRaw(const QString& database = QString()) {
        return std::make_unique<Raw>(pc_.address.host, pc_.address.port,
                                     database.isEmpty() ? pc_.address.database : database,
                                     pc_.address.user);
    }
    // Each call opens a new session, which ends with the returned pointer.
    std::unique_ptr<Raw> adminRaw(const QString& database = kCourse) {
        return std::make_unique<Raw>(server_.address.host, server_.address.port, database,
                                     server_.address.user, server_.password);
    }
    // Reads one value as the administrator: the first column of the first row. A failed statement
    // and an empty result both give "<failed>", which matches no expected value in the tests. The
    // session lives only for this statement, but the Outcome holds copies and outlasts it.
    QString adminValue(const QString& sql) {
        const Outcome o = adminRaw()->run(sql);
        if (!o.ok)
            qWarning("%s: %s", qPrintable(sql), qPrintable(o.message));
        return o.ok && !o.rows.isEmpty() ? o.rows[0].value(0) : QStringLiteral("<failed>");
    }
    // Every table's rows as the server holds them now.
    QMap<QString, QByteArray> storedRows() {
        // Maps each table to its row count and SHA-256, for example "3:" and the digest in hex, so
        // that a changed value shows even when the count stays the same. Only tables listed by
        // tb::copiedTables() are covered. If the connection fails the map is empty, and a table
        // whose digest fails is missing from it.
        QMap<QString, QByteArray> out;
        tb::Connection c;
        tb::ServerAddress a = server_.address;
        a.database = kCourse;
        c.setServer(a, server_.password);
        if (!c.open())
            return out;
        for (const QString& table : tb::copiedTables()) {
            tb::TableDigest d;
            QString error;
            if (tb::tableDigest(c, table, &d, &error))
                out.insert(table, QByteArray::number(d.rows) + ':' + d.sha256.toHex());
        }
        return out;
    }
    // Runs the real setup program on the course file and returns its exit code, or -1 if it
    // crashed. Output and errors are joined in *output. Without a role it connects as the server's
    // administrator; the password argument counts only together with a role.
    int runSetup(const QString& pcIni, QString* output, const QString& course = kCourse,
                 const QString& role = QString(), const QString& password = QString()) {
        QProcess p;
        // The passwords go through the environment, so neither the URL nor the argument list
        // contains one.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TEXTBOOK_DB_KEY"), role.isEmpty() ? server_.password : password);
        // Must be the key under which initTestCase created the course file, or the program cannot
        // open it.
        env.insert(QStringLiteral("TEXTBOOK_DB_FILE_KEY"), QStringLiteral("ключ"));
        env.insert(QStringLiteral("TEXTBOOK_ADMIN_PASSWORD"), kAdminPassword);
        p.setProcessEnvironment(env);
        // The two strings in the first arg() fill %1 and %2 in one step; the port and the course
        // then take %3 and %4.
        const QString url =
            QStringLiteral("postgresql://%1@%2:%3/%4?sslmode=disable")
                .arg(role.isEmpty() ? server_.address.user : role, server_.address.host)
                .arg(server_.address.port)
                .arg(course);
        p.start(QStringLiteral(TEXTBOOK_DB),
                {QStringLiteral("server-setup"), courseFile_, url, QStringLiteral("--pc-ini"),
                 pcIni, QStringLiteral("--network"), QStringLiteral("127.0.0.1/32")});
        p.waitForFinished(120000);
        *output = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
        // A crash must not pass for the orderly refusal, exit code 1, that two of the tests
        // expect.
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }
    // The whole sign-in as a PC does it: connect without a password, find the student in the list,
    // then prove the student's own password. If the connection fails, its error is put into the
    // session's message, where the callers that print a reason look.
    cls::Session signInAs(const QString& name, const QString& password) {
        auto c = pcConnection();
        if (!c->open()) {
            cls::Session failed;
            failed.message = c->error();
            return failed;
        }
        return cls::signIn(*c, student(name), password);
    }
    // Answers every question of the draw, the first `wrong` of them wrongly. answers(d, 3) on ten
    // questions gives 7 right, and a count at or above the number of questions makes them all
    // wrong.
    QVector<cls::GivenAnswer> answers(const cls::Draw& d, int wrong) {
        QVector<cls::GivenAnswer> out;
        for (const cls::DrawnQuestion& q : d.questions) {
            QString letter = right_.value(q.id);
            if (wrong > 0) {
                // The replacement always differs from the right letter: A becomes B, and anything
                // else becomes A.
                letter = letter == QLatin1String("A") ? QStringLiteral("B") : QStringLiteral("A");
                --wrong;
            }
            out.push_back({q.id, letter});
        }
        return out;
    }

private slots:
    // Qt Test calls this before the other slots and runs none of them if it fails, so they may
    // rely on the members it fills.
    void initTestCase();
    void setupRefusesAnExistingDatabase();
    void setupLeavesNothingWhenItFails();
    void pcSettingsHoldNoSecret();
    // Called just before attacks() and after initTestCase, so the rows can contain the process
    // number, the draws and the keys of this run.
    void attacks_data();
    void attacks();
    void otherDatabasesRefuseTheStudent();
    void ownPasswordChangeLocksNobodyOut();
    void roleDefaultsCannotBreakOtherPcs();
    void studentTimeoutsAreSet();
    void heldTransactionsBlockNobodyElse();
    void signInChecksThePassword_data();
    void signInChecksThePassword();
    void guessingIsSlowed();
    void registration();
    void chapterTestStoresTheRightMark();
    void guestAndFinalTestStoreNoMarks();
    void gradingMatchesTheReader();
    void teacherLogin();
    void cleanupTestCase();
};

void TstServerSecurity::initTestCase() {
    server_ = tbtest::testServer();
    QVERIFY2(server_.isValid(), qPrintable(server_.error));
    QVERIFY(dir_.isValid());
    // Left over from an interrupted run on the same server.
    tbtest::ServerDatabase::admin(
        QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(kCourse));
    // Roles belong to the server and not to a database, so they outlast the DROP above. The
    // database has to go first, because a role that still owns something in it cannot be dropped.
    // The results are ignored: on a clean server there is nothing to remove.
    for (const QString& r :
         {QStringLiteral("_owner"), QStringLiteral("_student"), QStringLiteral("_teacher")})
        tbtest::ServerDatabase::admin(QStringLiteral("DROP ROLE IF EXISTS %1%2").arg(kCourse, r));

    // The course file: three chapters; a chapter test of ten questions at
    // levels 1 and 2 (two answers stored as a teacher may type them); a few
    // questions of every level of chapters 1 to 3 for the final test;
    // students with a hashed, a plain (older file) and no password; a mark
    // and an attempt already there.
    courseFile_ = dir_.filePath(QStringLiteral("Tivalo.mdb"));
    QString error;
    QVERIFY2(tb::createDatabase(courseFile_, QStringLiteral("ключ"), &error), qPrintable(error));
    tb::Connection f;
    f.setDatabase(courseFile_, QStringLiteral("ключ"));
    QVERIFY2(f.open(), qPrintable(f.error()));
    for (int ch = 1; ch <= 3; ++ch)
        QVERIFY(f.exec(QStringLiteral("INSERT INTO Glava (Nomer, Nazvanie) VALUES (?, ?)"),
                       {ch, QStringLiteral("Глава %1").arg(ch)}));
    // The lower-case b and the Cyrillic С in eighth place count as B and C only after normalizing.
    // A test with all answers right therefore passes only if the server normalizes stored answers
    // as well.
    const QStringList letters = {"A", "b", "C", "D", "E", "A", "B", "С", "D", "E"};
    // Variant 1 of chapter 1 gets ten questions at each of two levels, the tests that
    // drawChapterTest is asked for below.
    for (int level = 1; level <= 2; ++level)
        for (int n = 1; n <= 10; ++n)
            QVERIFY(f.exec(QStringLiteral("INSERT INTO Test (NomerGlavy, Uroven, Variant, Nomer, "
                                          "Otvet) VALUES (1, ?, 1, ?, ?)"),
                           {level, n, letters[n - 1]}));
    // Variant 2 adds three questions to every chapter and level. Chapter 1 then has 10 + 3 = 13 at
    // levels 1 and 2 and 3 at level 3, while chapters 2 and 3 have 3 at each level. The size of
    // the final test is worked out from these numbers.
    for (int ch = 1; ch <= 3; ++ch)
        for (int level = 1; level <= 3; ++level)
            for (int n = 1; n <= 3; ++n)
                QVERIFY(f.exec(QStringLiteral("INSERT INTO Test (NomerGlavy, Uroven, Variant, "
                                              "Nomer, Otvet) VALUES (?, ?, 2, ?, 'D')"),
                               {ch, level, n}));
    // The order of these inserts matters: statements below name Иванов as student 1 and Петров as
    // student 2.
    QVERIFY(f.exec(QStringLiteral("INSERT INTO Users (Name, Pass) VALUES (?, ?)"),
                   {QStringLiteral("Иванов Иван"), tb::PasswordHash(QStringLiteral("1234"))}));
    QVERIFY(f.exec(QStringLiteral("INSERT INTO Users (Name, Pass) VALUES (?, ?)"),
                   {QStringLiteral("Петров Пётр"), QStringLiteral("qwerty")}));
    QVERIFY(f.exec(QStringLiteral("INSERT INTO Users (Name, Pass) VALUES (?, NULL)"),
                   {QStringLiteral("Сидоров Сидор")}));
    // Only guessingIsSlowed signs in as this student, so the wait it brings about holds up no
    // other test.
    QVERIFY(f.exec(QStringLiteral("INSERT INTO Users (Name, Pass) VALUES (?, ?)"),
                   {QStringLiteral("Козлов Олег"), tb::PasswordHash(QStringLiteral("секрет"))}));
    QVERIFY(
        f.exec(QStringLiteral("INSERT INTO Results (id_name, NomerGlavy, Tur2, Itog) VALUES "
                              "(2, 1, 4, 4)")));
    QVERIFY(f.exec(QStringLiteral(
        "INSERT INTO Attempts (id, id_name, Name, Taken, Kind, NomerGlavy, Uroven, Variant, "
        "RightCount, Total, Percent, Passed, Mark) VALUES (7, 2, 'Петров Пётр', "
        "'2026-12-01 10:00:00', 'chapter', 1, 2, 1, 8, 10, 80, 1, 4)")));
    {
        // Read while the file is still open, and normalized in the same way as the answers the
        // tests will send. The braces end the statement before the file is closed.
        tb::Statement st = f.prepare(QStringLiteral("SELECT id, Otvet FROM Test"));
        while (st.next())
            right_.insert(st.value(0).toLongLong(),
                          tb::normalizeAnswerLetter(st.value(1).toString()));
    }
    // The setup program opens the file as a process of its own, so this one lets go of it first.
    f.close();

    // The PC gets a directory to itself, because databaseSettings() takes a directory and a file
    // name, as the reader does for its own settings.
    const QString ini = dir_.filePath(QStringLiteral("pc/Tivalo.ini"));
    QVERIFY(QDir().mkpath(dir_.filePath(QStringLiteral("pc"))));
    const int rc = runSetup(ini, &setupOutput_);
    QVERIFY2(rc == 0, qPrintable(setupOutput_));
    // From here the PC's address and login come only from the file that setup wrote, so the later
    // tests also prove that file usable.
    pc_ = tb::databaseSettings(dir_.filePath(QStringLiteral("pc")), QStringLiteral("Tivalo.ini"));
    QVERIFY2(pc_.error.isEmpty(), qPrintable(pc_.error));
    // The same choice as in Raw and in the setup URL, so that all sessions reach the test server
    // in one way.
    pc_.address.sslMode = QStringLiteral("disable");

    // Another course's database on the same server, and the teacher's
    // session a student will try to end.
    other_ = std::make_unique<tbtest::ServerDatabase>(true);
    QVERIFY(other_->isValid());
    otherDatabase_ = other_->address().database;
    // Logging in here also shows that setup gave the teacher role the password it received in the
    // environment.
    teacherSession_ = std::make_unique<Raw>(pc_.address.host, pc_.address.port, kCourse,
                                            cls::courseRoles(kCourse).teacher, kAdminPassword);
    QVERIFY2(teacherSession_->connected(), qPrintable(teacherSession_->error()));

    // A draw of Иванов's that the attacks aim at, and one already graded.
    const cls::Session s = signInAs(QStringLiteral("Иванов Иван"), QStringLiteral("1234"));
    QVERIFY2(s.outcome == cls::SignInOutcome::SignedIn, qPrintable(s.message));
    ivanovToken_ = s.token;
    auto c = pcConnection();
    QVERIFY(c->open());
    cls::Draw d;
    // Level 2 of chapter 1 has thirteen questions in all, ten of variant 1 and three of variant 2;
    // the test must consist of ten.
    QVERIFY2(cls::drawChapterTest(*c, s.token, 1, 2, 1, &d, &error), qPrintable(error));
    QCOMPARE(d.questions.size(), 10);
    // This draw has to stay ungraded: attacks() checks after each row that its Graded column is
    // still false.
    ivanovDraw_ = d.id;
    ivanovKey_ = d.key;
    QVERIFY(!d.key.isEmpty());
    cls::Draw g;
    // All ten answers are wrong, 0 %, so the draw counts as graded but no mark comes of it.
    // chapterTestStoresTheRightMark later expects to find only the marks it earned itself for this
    // student.
    QVERIFY2(cls::drawChapterTest(*c, s.token, 1, 2, 1, &g, &error), qPrintable(error));
    cls::Grade grade;
    QVERIFY2(cls::gradeTest(*c, s.token, g, answers(g, 10), 0, &grade, &error), qPrintable(error));
    gradedDraw_ = g.id;
    gradedKey_ = g.key;
    const cls::Session p = signInAs(QStringLiteral("Петров Пётр"), QStringLiteral("qwerty"));
    QCOMPARE(int(p.outcome), int(cls::SignInOutcome::SignedIn));
    petrovToken_ = p.token;
}

// Looks first at what the successful setup printed: the pg_hba line for the PCs, and neither of
// the two passwords. Then it repeats the setup for the same course, which must end with exit code
// 1, name the database, write no settings file and leave the stored tables as they were.
void TstServerSecurity::setupRefusesAnExistingDatabase() {
    QVERIFY2(setupOutput_.contains(QStringLiteral("host tbsec tbsec_student 127.0.0.1/32 trust")),
             qPrintable(setupOutput_));
    QVERIFY(!setupOutput_.contains(server_.password));
    QVERIFY(!setupOutput_.contains(kAdminPassword));
    const QMap<QString, QByteArray> before = storedRows();
    QString output;
    const QString ini = dir_.filePath(QStringLiteral("again.ini"));
    QCOMPARE(runSetup(ini, &output), 1);
    QVERIFY2(output.contains(QStringLiteral("уже есть база данных «tbsec»")), qPrintable(output));
    QVERIFY(!QFile::exists(ini));
    QCOMPARE(storedRows(), before);
}

void TstServerSecurity::setupLeavesNothingWhenItFails() {
    // A role that may make roles but no database fails halfway: the roles
    // it made go again.
    QVERIFY(tbtest::ServerDatabase::admin(
        QStringLiteral("CREATE ROLE tbsec_halfadmin LOGIN CREATEROLE PASSWORD 'half'")));
    QString output;
    const QString ini = dir_.filePath(QStringLiteral("half.ini"));
    // The login may create roles but not databases, so setup gets past the first step and fails at
    // the second. The course name tbhalf keeps what it makes apart from the real course.
    const int rc = runSetup(ini, &output, QStringLiteral("tbhalf"),
                            QStringLiteral("tbsec_halfadmin"), QStringLiteral("half"));
    // Dropped before the checks, since a failed check leaves the function at once and the role
    // would stay on the server.
    tbtest::ServerDatabase::admin(QStringLiteral("DROP ROLE tbsec_halfadmin"));
    QCOMPARE(rc, 1);
    QVERIFY2(output.contains(QStringLiteral("Не удалось создать роли и базу данных курса")),
             qPrintable(output));
    // The pattern finds any role with the course's prefix, such as tbhalf_owner. The helper role
    // begins with tbsec and would not be counted.
    QCOMPARE(adminValue(QStringLiteral("SELECT count(*) FROM pg_roles WHERE rolname LIKE "
                                       "'tbhalf%' OR rolname = 'tbhalf'")),
             QStringLiteral("0"));
    QCOMPARE(
        adminValue(QStringLiteral("SELECT count(*) FROM pg_database WHERE datname = 'tbhalf'")),
        QStringLiteral("0"));
    QVERIFY(!QFile::exists(ini));
}

// The settings file must name the student role and contain no password entry; after that the
// server is searched for what the course file once held.
void TstServerSecurity::pcSettingsHoldNoSecret() {
    QSettings ini(dir_.filePath(QStringLiteral("pc/Tivalo.ini")), QSettings::IniFormat);
    QVERIFY(!ini.contains(QStringLiteral("DatabasePassword")));
    QCOMPARE(pc_.address.user, cls::courseRoles(kCourse).student);
    QVERIFY(pc_.password.isEmpty());
    // The file's passwords are not on the server any more, in any form.
    QCOMPARE(
        adminValue(QStringLiteral("SELECT count(*) FROM \"Users\" WHERE \"Pass\" IS NOT NULL")),
        QStringLiteral("0"));
    // Two verifiers moved (hashed, plain), one student without a password.
    QCOMPARE(adminValue(QStringLiteral("SELECT count(*) FROM \"Verifiers\"")), QStringLiteral("3"));
    // The stored digest is no password: sent as the tag, it is refused.
    const QString digest = adminValue(QStringLiteral(
        "SELECT encode(\"Digest\", 'hex') FROM \"Verifiers\" WHERE \"id_name\" = 2"));
    // Calls the server's function directly, past the reader's own preparation of the password. A
    // wrong password is an ordinary answer in the outcome column, not an SQL error, so the
    // statement itself must succeed.
    const Outcome o =
        pcRaw()->run(QStringLiteral("SELECT outcome FROM tb_sign_in(2, '%1')").arg(digest));
    QVERIFY2(o.ok, qPrintable(o.message));
    QCOMPARE(o.rows.value(0).value(0), QStringLiteral("wrong"));
    // The teacher's password is checked by the role's login, so the value left in Adm must match
    // neither that password nor an empty one.
    const QString adm = adminValue(QStringLiteral("SELECT \"admpass\" FROM \"Adm\""));
    QVERIFY(!tb::PasswordMatches(kAdminPassword, adm));
    QVERIFY(!tb::PasswordMatches(QString(), adm));
}

// Each row is one statement for the student's login together with the SQLSTATE its refusal must
// carry. Table and column names are quoted because PostgreSQL folds unquoted ones to lower case;
// the statement would then fail over an unknown name and not over a missing right.
void TstServerSecurity::attacks_data() {
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QByteArray>("sqlState");
    // 42501 is PostgreSQL's insufficient_privilege; P0001 is what RAISE EXCEPTION in PL/pgSQL
    // gives unless another code is named.
    const QByteArray denied = "42501", raised = "P0001";
    const cls::CourseRoles roles = cls::courseRoles(kCourse);
    const QString t = QString::number(teacherSession_->pid());
    const QString draw = QString::number(ivanovDraw_);
    const QString graded = QString::number(gradedDraw_);
    // Answers to every question of Иванов's draw, right ones.
    QStringList ids, given;
    // Read as administrator, because the student may not read this table, as one of the rows below
    // shows.
    const Outcome q = adminRaw()->run(
        QStringLiteral("SELECT \"id_test\" FROM \"DrawQuestions\" WHERE \"id_draw\" = %1")
            .arg(draw));
    // Builds the two array literals side by side: questions 11 and 12 with answers A and C would
    // give {11,12} and {"A","C"}. Position ties an answer to its question, so both lists grow in
    // the same pass.
    for (const QStringList& row : q.rows) {
        ids << row[0];
        given << QLatin1Char('"') + right_.value(row[0].toLongLong()) + QLatin1Char('"');
    }
    const QString idArr = QLatin1Char('{') + ids.join(',') + QLatin1Char('}');
    const QString givenArr = QLatin1Char('{') + given.join(',') + QLatin1Char('}');

    QTest::newRow("read answers") << "SELECT \"Otvet\" FROM \"Test\"" << denied;
    QTest::newRow("read answers, all columns") << "SELECT * FROM \"Test\"" << denied;
    QTest::newRow("read answers of attempts")
        << "SELECT \"Otvet\" FROM \"AttemptAnswers\"" << denied;
    QTest::newRow("read Users.Pass") << "SELECT \"Pass\" FROM \"Users\"" << denied;
    QTest::newRow("read verifiers") << "SELECT * FROM \"Verifiers\"" << denied;
    QTest::newRow("read sessions") << "SELECT * FROM \"Sessions\"" << denied;
    QTest::newRow("read drawn questions") << "SELECT * FROM \"DrawQuestions\"" << denied;
    QTest::newRow("read the sign-in log") << "SELECT * FROM \"SignInLog\"" << denied;
    // PostgreSQL keeps the roles' password verifiers in this catalog and lets only superusers read
    // it.
    QTest::newRow("read the teacher's verifier") << "SELECT rolpassword FROM pg_authid" << denied;
    QTest::newRow("update marks") << "UPDATE \"Results\" SET \"Itog\" = 5" << denied;
    QTest::newRow("insert marks")
        << "INSERT INTO \"Results\" (\"id_name\", \"NomerGlavy\", \"Tur3\", \"Itog\") VALUES (1, "
           "1, 5, 5)"
        << denied;
    QTest::newRow("delete marks") << "DELETE FROM \"Results\"" << denied;
    QTest::newRow("truncate marks") << "TRUNCATE \"Results\"" << denied;
    QTest::newRow("insert an attempt")
        << "INSERT INTO \"Attempts\" (\"id\", \"id_name\", \"Mark\") VALUES (99, 1, 5)" << denied;
    QTest::newRow("delete attempts") << "DELETE FROM \"Attempts\"" << denied;
    QTest::newRow("delete attempt answers") << "DELETE FROM \"AttemptAnswers\"" << denied;
    QTest::newRow("insert a draw")
        << "INSERT INTO \"Draws\" (\"id_name\", \"Kind\") VALUES (1, 'chapter')" << denied;
    QTest::newRow("blank Adm.admpass") << "UPDATE \"Adm\" SET \"admpass\" = ''" << denied;
    QTest::newRow("add an Adm row") << "INSERT INTO \"Adm\" (\"admpass\") VALUES ('x')" << denied;
    QTest::newRow("set a student's password") << "UPDATE \"Users\" SET \"Pass\" = ''" << denied;
    QTest::newRow("add a student past registration")
        << "INSERT INTO \"Users\" (\"Name\") VALUES ('x')" << denied;
    QTest::newRow("drop a table") << "DROP TABLE \"Results\"" << denied;
    QTest::newRow("alter a table") << "ALTER TABLE \"Results\" ADD COLUMN x integer" << denied;
    QTest::newRow("create a table") << "CREATE TABLE public.evil (x integer)" << denied;
    // PostgreSQL grants temporary tables in a new database to everyone by default, so this refusal
    // depends on setup having taken that right away. The temporary function below needs the same
    // right.
    QTest::newRow("create a temporary table") << "CREATE TEMP TABLE evil (x integer)" << denied;
    QTest::newRow("create a schema") << "CREATE SCHEMA evil" << denied;
    QTest::newRow("create a function")
        << "CREATE FUNCTION public.evil() RETURNS trigger LANGUAGE plpgsql AS "
           "'BEGIN NEW.\"Itog\" := 5; RETURN NEW; END'"
        << denied;
    QTest::newRow("create a temporary function")
        << "CREATE FUNCTION pg_temp.evil() RETURNS integer LANGUAGE sql AS 'SELECT 1'" << denied;
    // The trigger function is one that every PostgreSQL server brings along, so the statement
    // cannot fail merely because the function does not exist.
    QTest::newRow("create a trigger forcing a 5")
        << "CREATE TRIGGER evil BEFORE UPDATE ON \"Results\" FOR EACH ROW EXECUTE FUNCTION "
           "suppress_redundant_updates_trigger()"
        << denied;
    // LOCK TABLE outside a transaction block fails with a code of its own, so BEGIN is needed to
    // reach the check of the right.
    QTest::newRow("lock the marks")
        << "BEGIN; LOCK TABLE \"Results\" IN SHARE MODE; COMMIT" << denied;
    // Row locks need more than the right to read: PostgreSQL also asks for UPDATE on at least one
    // column.
    QTest::newRow("lock the marks' rows") << "SELECT * FROM \"Results\" FOR SHARE" << denied;
    // PostgreSQL lets everyone call the advisory lock functions by default, so here too the
    // refusal shows that the right was withdrawn.
    QTest::newRow("advisory lock the writers wait for")
        << "SELECT pg_advisory_lock(499791737954)" << denied;
    // New functions can be executed by everyone unless that is revoked; a helper that only the
    // server's other functions should call needs the REVOKE.
    QTest::newRow("call an inner function") << "SELECT public.tb_new_session(1)" << denied;
    // Signalling another session takes membership in its role or in pg_signal_backend. The number
    // is that of the live teacherSession_, so there is a real session to hit.
    QTest::newRow("end the teacher's session")
        << QStringLiteral("SELECT pg_terminate_backend(%1)").arg(t) << denied;
    QTest::newRow("cancel the teacher's statement")
        << QStringLiteral("SELECT pg_cancel_backend(%1)").arg(t) << denied;
    QTest::newRow("become the teacher")
        << QStringLiteral("SET ROLE %1").arg(roles.teacher) << denied;
    QTest::newRow("become the owner") << QStringLiteral("SET ROLE %1").arg(roles.owner) << denied;
    QTest::newRow("join the owner")
        << QStringLiteral("GRANT %1 TO CURRENT_USER").arg(roles.owner) << denied;
    QTest::newRow("set the teacher's password")
        << QStringLiteral("ALTER ROLE %1 PASSWORD 'x'").arg(roles.teacher) << denied;
    QTest::newRow("make a role") << "CREATE ROLE evil LOGIN" << denied;
    // COPY to a file on the server is reserved for superusers and members of
    // pg_write_server_files, whatever rights the table itself gives.
    QTest::newRow("write a server file") << "COPY \"Glava\" TO '/tmp/evil'" << denied;
    QTest::newRow("read a server file") << "SELECT pg_read_file('pg_hba.conf')" << denied;
    const QString key = ivanovKey_;
    // Draw, key and answers are all genuine and only the session belongs to another student, so
    // the refusal can come from nothing but the owner check.
    QTest::newRow("grade another student's draw")
        << QStringLiteral("SELECT * FROM tb_grade('%1', %2, '%3', '%4', '%5', NULL)")
               .arg(petrovToken_, draw, key, idArr, givenArr)
        << denied;
    // A NULL session is how a guest grades; a draw that belongs to a student must not be open to
    // that path, even with its key.
    QTest::newRow("grade another student's draw as a guest")
        << QStringLiteral("SELECT * FROM tb_grade(NULL, %1, '%2', '%3', '%4', NULL)")
               .arg(draw, key, idArr, givenArr)
        << denied;
    QTest::newRow("grade with a made-up session")
        << QStringLiteral("SELECT * FROM tb_grade('%1', %2, '%3', '%4', '%5', NULL)")
               .arg(QString(64, QLatin1Char('0')), draw, key, idArr, givenArr)
        << denied;
    // The reverse case: the owner's own session and the right answers, but not the key that came
    // with the draw.
    QTest::newRow("grade a draw without its key")
        << QStringLiteral("SELECT * FROM tb_grade('%1', %2, 'guessed', '%3', '%4', NULL)")
               .arg(ivanovToken_, draw, idArr, givenArr)
        << denied;
    // Session, key and draw fit together, so the rights are in order and the function raises its
    // own error because the draw is already graded.
    QTest::newRow("grade a draw twice")
        << QStringLiteral("SELECT * FROM tb_grade('%1', %2, '%3', '{}', '{}', NULL)")
               .arg(ivanovToken_, graded, gradedKey_)
        << raised;
    // Question 1 was the first one inserted and is of level 1, whereas this draw was made at level
    // 2.
    QTest::newRow("answer a question not drawn")
        << QStringLiteral("SELECT * FROM tb_grade('%1', %2, '%3', '{1}', '{\"A\"}', NULL)")
               .arg(ivanovToken_, draw, key)
        << raised;
    // %4 stands twice in the text and arg() fills both places, so one drawn question arrives with
    // two different answers.
    QTest::newRow("answer one question twice")
        << QStringLiteral(
               "SELECT * FROM tb_grade('%1', %2, '%3', '{%4,%4}', '{\"A\",\"B\"}', NULL)")
               .arg(ivanovToken_, draw, key, ids.value(0))
        << raised;
    QTest::newRow("read the draws' keys") << "SELECT \"KeyHash\" FROM \"Draws\"" << denied;
}

// Runs one row between two snapshots of the stored tables. The statement must fail, with exactly
// the expected SQLSTATE; afterwards the tables must be the same, the teacher's session must still
// answer and Иванов's draw must still be ungraded.
void TstServerSecurity::attacks() {
    QFETCH(QString, sql);
    QFETCH(QByteArray, sqlState);
    const QMap<QString, QByteArray> before = storedRows();
    // An empty map means that the snapshot could not be taken; two empty maps would compare equal
    // and prove nothing.
    QVERIFY(!before.isEmpty());
    // A new session for each row, so that no setting or broken transaction carries over from the
    // row before.
    auto student = pcRaw();
    QVERIFY2(student->connected(), qPrintable(student->error()));
    const Outcome o = student->run(sql);
    QVERIFY2(!o.ok, qPrintable(QStringLiteral("the server allowed it")));
    QCOMPARE(o.sqlState, sqlState);
    QCOMPARE(storedRows(), before);
    QVERIFY(teacherSession_->run(QStringLiteral("SELECT 1")).ok);
    // Иванов's draw is still his to grade.
    QCOMPARE(
        adminValue(
            QStringLiteral("SELECT \"Graded\" FROM \"Draws\" WHERE \"id\" = %1").arg(ivanovDraw_)),
        QStringLiteral("f"));
}

void TstServerSecurity::otherDatabasesRefuseTheStudent() {
    for (const QString& db :
         {QStringLiteral("postgres"), QStringLiteral("template1"), otherDatabase_}) {
        auto c = pcRaw(db);
        // The login itself must fail here, before any statement could be sent.
        QVERIFY2(!c->connected(), qPrintable(db));
    }
    // Even with a password of its own making.
    auto c = pcRaw();
    // PostgreSQL lets a role change its own password, so this is expected to work; what it must
    // not do is open another database.
    QVERIFY(c->run(QStringLiteral("ALTER ROLE CURRENT_USER PASSWORD 'mine'")).ok);
    Raw withPassword(pc_.address.host, pc_.address.port, otherDatabase_, pc_.address.user,
                     QStringLiteral("mine"));
    QVERIFY(!withPassword.connected());
    // The role is shared by all the tests, so the password is taken off again.
    QVERIFY(adminRaw()
                ->run(QStringLiteral("ALTER ROLE %1 PASSWORD NULL")
                          .arg(cls::courseRoles(kCourse).student))
                .ok);
}

void TstServerSecurity::ownPasswordChangeLocksNobodyOut() {
    // PostgreSQL lets every role change its own password; the PCs' login
    // needs none, so the change locks nobody out.
    {
        // The braces end this session, so that the logins below are new ones, made after the
        // change.
        auto c = pcRaw();
        const Outcome o = c->run(QStringLiteral("ALTER ROLE CURRENT_USER PASSWORD 'locked-out'"));
        QVERIFY2(o.ok, qPrintable(o.message));
    }
    auto c = pcRaw();
    QVERIFY2(c->connected(), qPrintable(c->error()));
    // The same once more through the reader's own connection code, up to a student's sign-in.
    const cls::Session s = signInAs(QStringLiteral("Иванов Иван"), QStringLiteral("1234"));
    QCOMPARE(int(s.outcome), int(cls::SignInOutcome::SignedIn));
    QVERIFY(adminRaw()
                ->run(QStringLiteral("ALTER ROLE %1 PASSWORD NULL")
                          .arg(cls::courseRoles(kCourse).student))
                .ok);
}

void TstServerSecurity::roleDefaultsCannotBreakOtherPcs() {
    // Any role may set its own defaults; a student who makes every session
    // read-only, time out at once or find no tables breaks no PC, which
    // sets these itself at connection start.
    const QString role = cls::courseRoles(kCourse).student;
    {
        // Defaults set with ALTER ROLE apply to sessions that start later, so this one is closed
        // before the sign-in is tried.
        auto c = pcRaw();
        for (const char* sql : {"ALTER ROLE CURRENT_USER SET default_transaction_read_only = on",
                                "ALTER ROLE CURRENT_USER SET statement_timeout = 1",
                                "ALTER ROLE CURRENT_USER SET idle_session_timeout = 1",
                                "ALTER ROLE CURRENT_USER SET search_path = pg_catalog"}) {
            const Outcome o = c->run(QString::fromLatin1(sql));
            QVERIFY2(o.ok, qPrintable(o.message));
        }
    }
    // The sign-in is only recorded here and judged after restore(): a failed check would leave the
    // function and hand the bad defaults on to the following tests.
    const cls::Session s = signInAs(QStringLiteral("Иванов Иван"), QStringLiteral("1234"));
    // Done by the administrator, whose role the bad defaults do not touch. statement_timeout is
    // set to 10s and not reset, because RESET would remove the value that studentTimeoutsAreSet
    // expects to find on the role. The single arg() fills %1 in all four statements.
    auto restore = [&] {
        return adminRaw()
            ->run(QStringLiteral("ALTER ROLE %1 RESET default_transaction_read_only; "
                                 "ALTER ROLE %1 SET statement_timeout = '10s'; "
                                 "ALTER ROLE %1 RESET idle_session_timeout; "
                                 "ALTER ROLE %1 RESET search_path")
                      .arg(role))
            .ok;
    };
    QVERIFY(restore());
    QCOMPARE(int(s.outcome), int(cls::SignInOutcome::SignedIn));
}

void TstServerSecurity::studentTimeoutsAreSet() {
    auto c = pcRaw();
    // Asked through a raw session, so the values are those the server gives any client of this
    // role, not those the reader's connection sets for itself.
    const Outcome o = c->run(QStringLiteral(
        "SELECT current_setting('statement_timeout'), current_setting('lock_timeout'), "
        "current_setting('idle_in_transaction_session_timeout')"));
    QVERIFY(o.ok);
    QCOMPARE(o.rows.value(0), (QStringList{"10s", "5s", "10s"}));
    // Nobody is anybody's member: not the student of the teacher or the
    // owner, and neither may signal other backends.
    QCOMPARE(
        adminValue(QStringLiteral(
                       "SELECT count(*) FROM pg_auth_members m JOIN pg_roles r ON r.oid = m.member "
                       "WHERE r.rolname IN ('%1', '%2')")
                       .arg(cls::courseRoles(kCourse).student, cls::courseRoles(kCourse).teacher)),
        QStringLiteral("0"));
}

void TstServerSecurity::heldTransactionsBlockNobodyElse() {
    // A student may switch the timeouts off and leave a transaction open
    // after calling the functions: the locks it holds are on that student's
    // own rows, and every other student signs in, draws and is graded.
    auto c = pcConnection();
    QVERIFY(c->open());
    cls::Draw pd;
    QString error;
    // Петров gets a draw of his own at level 1, which the held transaction will grade without ever
    // committing.
    QVERIFY2(cls::drawChapterTest(*c, petrovToken_, 1, 1, 1, &pd, &error), qPrintable(error));
    QStringList ids, given;
    for (const cls::DrawnQuestion& q : pd.questions) {
        ids << QString::number(q.id);
        given << QStringLiteral("\"%1\"").arg(right_.value(q.id));
    }
    // One call leaves the transaction open after a sign-in try for student 1 and the grading of
    // Петров's draw. The `true` at the end is needed: without it run() would send ROLLBACK and
    // release the locks before the others are tried.
    auto holder = pcRaw();
    const Outcome held = holder->run(
        QStringLiteral("SET idle_in_transaction_session_timeout = 0; SET statement_timeout = 0; "
                       "BEGIN; SELECT * FROM tb_sign_in(1, 'ff'); SELECT * FROM tb_grade('%1', "
                       "%2, '%3', '{%4}', '{%5}', NULL)")
            .arg(petrovToken_)
            .arg(pd.id)
            .arg(pd.key, ids.join(','), given.join(',')),
        true);
    QVERIFY2(held.ok, qPrintable(held.message));
    QElapsedTimer t;
    // Timed from the moment the locks are held, so only the other student's work is measured.
    t.start();
    // Сидоров is a third student, named in neither call of the held transaction.
    const cls::Session s = signInAs(QStringLiteral("Сидоров Сидор"), QString());
    QVERIFY2(s.outcome == cls::SignInOutcome::SignedIn, qPrintable(s.message));
    cls::Draw d;
    QVERIFY2(cls::drawChapterTest(*c, s.token, 1, 2, 1, &d, &error), qPrintable(error));
    cls::Grade g;
    QVERIFY2(cls::gradeTest(*c, s.token, d, answers(d, 0), 0, &g, &error), qPrintable(error));
    // The mark goes into the same table in which the open transaction has been grading, so waiting
    // for the whole table would show here.
    QVERIFY(g.markSet);
    // A statement stuck behind a held lock would wait until the 5 s lock_timeout checked above;
    // three seconds leave room for the work but not for such a wait.
    QVERIFY2(t.elapsed() < 3000, qPrintable(QString::number(t.elapsed())));
    // Ends the session, and with it the open transaction: Петров's grading is rolled back and
    // leaves no trace for later tests.
    holder.reset();
}

// One pair of rows for each way a password may be stored in the course file: hashed, plain and
// missing. The near misses, a trailing blank and another case, show that the password is compared
// exactly as typed.
void TstServerSecurity::signInChecksThePassword_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("signsIn");
    QTest::newRow("hashed, right") << "Иванов Иван"
                                   << "1234" << true;
    QTest::newRow("hashed, a blank after it") << "Иванов Иван"
                                              << "1234 " << false;
    QTest::newRow("plain from the file, right") << "Петров Пётр"
                                                << "qwerty" << true;
    QTest::newRow("plain, other case") << "Петров Пётр"
                                       << "QWERTY" << false;
    QTest::newRow("no password, empty") << "Сидоров Сидор"
                                        << "" << true;
    QTest::newRow("no password, something typed") << "Сидоров Сидор"
                                                  << "x" << false;
}

void TstServerSecurity::signInChecksThePassword() {
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(bool, signsIn);
    const cls::Session s = signInAs(name, password);
    QCOMPARE(int(s.outcome),
             int(signsIn ? cls::SignInOutcome::SignedIn : cls::SignInOutcome::WrongPassword));
    // A token comes with success and only with success, so a caller can never hold one after a
    // wrong password.
    QCOMPARE(s.token.isEmpty(), !signsIn);
}

void TstServerSecurity::guessingIsSlowed() {
    const QString name = QStringLiteral("Козлов Олег");
    // Uses up exactly the number of tries that are free of waiting; each of them must still be
    // answered as a plain wrong password.
    for (int i = 0; i < cls::kFreeTries; ++i) {
        const cls::Session s = signInAs(name, QStringLiteral("guess%1").arg(i));
        QCOMPARE(int(s.outcome), int(cls::SignInOutcome::WrongPassword));
    }
    // Now even the right password waits, and the PC is told how long.
    const cls::Session locked = signInAs(name, QStringLiteral("секрет"));
    QCOMPARE(int(locked.outcome), int(cls::SignInOutcome::Locked));
    // The remaining wait may already be shorter than the first full one, as time has passed since
    // the last wrong try, so a range is checked and the message is compared with the number
    // actually returned.
    QVERIFY(locked.waitSeconds > 0 && locked.waitSeconds <= cls::kFirstWaitSeconds);
    QVERIFY2(locked.message.contains(QStringLiteral("через %1 с").arg(locked.waitSeconds)),
             qPrintable(locked.message));
    // The teacher sees the wrong tries.
    const Outcome log = teacherSession_->run(QStringLiteral(
        "SELECT count(*) FROM \"SignInLog\" WHERE \"Name\" = 'Козлов Олег' AND NOT \"Ok\""));
    QVERIFY2(log.ok, qPrintable(log.message));
    // Exactly the wrong guesses are logged as failures: the try made during the wait, with the
    // right password, does not add to them.
    QCOMPARE(log.rows.value(0).value(0), QString::number(cls::kFreeTries));
    // Other students are not slowed.
    QCOMPARE(int(signInAs(QStringLiteral("Иванов Иван"), QStringLiteral("1234")).outcome),
             int(cls::SignInOutcome::SignedIn));
}

void TstServerSecurity::registration() {
    auto c = pcConnection();
    QVERIFY(c->open());
    // The blanks around the name must be dropped, since the sign-in below finds the student under
    // the bare name. Registration also signs the student in, without a second step.
    const cls::Session s =
        cls::registerStudent(*c, QStringLiteral("  Новикова Анна  "), QStringLiteral("пароль"));
    QCOMPARE(int(s.outcome), int(cls::SignInOutcome::SignedIn));
    QVERIFY(s.student > 0);
    QCOMPARE(int(signInAs(QStringLiteral("Новикова Анна"), QStringLiteral("пароль")).outcome),
             int(cls::SignInOutcome::SignedIn));
    // A listed name in other letters is not registered twice.
    const cls::Session again =
        cls::registerStudent(*c, QStringLiteral("НОВИКОВА анна"), QStringLiteral("x"));
    // Refused because the names differ only in case; the count below compares in upper case and
    // must still find a single student.
    QCOMPARE(int(again.outcome), int(cls::SignInOutcome::Failed));
    QCOMPARE(adminValue(QStringLiteral(
                 "SELECT count(*) FROM \"Users\" WHERE upper(\"Name\") = upper('Новикова Анна')")),
             QStringLiteral("1"));
}

// Takes three tests in a row as one student, in an order that matters: a pass at level 1 creates
// the row, a failure at level 2 must leave it alone, and a pass at level 2 must update it without
// adding another.
void TstServerSecurity::chapterTestStoresTheRightMark() {
    const cls::Session s = signInAs(QStringLiteral("Иванов Иван"), QStringLiteral("1234"));
    QCOMPARE(int(s.outcome), int(cls::SignInOutcome::SignedIn));
    auto c = pcConnection();
    QVERIFY(c->open());
    QString error;
    // Level 1, 9 of 10 right: 90 %, passed: Tur1 = 3, Itog = 3.
    cls::Draw d;
    QVERIFY2(cls::drawChapterTest(*c, s.token, 1, 1, 1, &d, &error), qPrintable(error));
    QCOMPARE(d.questions.size(), 10);
    // A set drops repeats, so ten ids in it mean that no question was drawn twice.
    QSet<qint64> ids;
    for (const cls::DrawnQuestion& q : d.questions) {
        ids.insert(q.id);
        QCOMPARE(q.chapter, QStringLiteral("1"));
        QCOMPARE(q.level, QStringLiteral("1"));
    }
    QCOMPARE(ids.size(), 10);
    cls::Grade g;
    QVERIFY2(cls::gradeTest(*c, s.token, d, answers(d, 1), 0, &g, &error), qPrintable(error));
    QCOMPARE(g.right, 9);
    QCOMPARE(g.total, 10);
    QCOMPARE(g.percent, qint64(90));
    QVERIFY(g.markSet);
    QCOMPARE(g.mark, 3);
    // Joining with NULL would make the whole text NULL, hence the dash for Tur2, which is not set
    // yet: Tur1 3 and Itog 3 read "3/-/3".
    QCOMPARE(adminValue(QStringLiteral("SELECT \"Tur1\" || '/' || coalesce(\"Tur2\"::text, '-') "
                                       "|| '/' || \"Itog\" FROM \"Results\" WHERE \"id_name\" = "
                                       "%1 AND \"NomerGlavy\" = 1")
                            .arg(s.student)),
             QStringLiteral("3/-/3"));
    // Each answer is logged, the wrong one included: ten rows for ten questions.
    QCOMPARE(adminValue(QStringLiteral("SELECT count(*) FROM \"AttemptAnswers\" WHERE "
                                       "\"id_attempt\" = %1")
                            .arg(g.attemptId)),
             QStringLiteral("10"));
    // Level 2, 7 of 10: not passed; nothing is set, Itog stays.
    QVERIFY(cls::drawChapterTest(*c, s.token, 1, 2, 1, &d, &error));
    // Passes on the row number from the first grading, where the other calls pass 0. Three wrong
    // answers of ten give 70 %, which is not a pass at level 2.
    QVERIFY(cls::gradeTest(*c, s.token, d, answers(d, 3), g.resultsRow, &g, &error));
    QCOMPARE(g.percent, qint64(70));
    QVERIFY(!g.markSet);
    QCOMPARE(adminValue(QStringLiteral("SELECT count(*) || '/' || max(\"Itog\") FROM \"Results\" "
                                       "WHERE \"id_name\" = %1")
                            .arg(s.student)),
             QStringLiteral("1/3"));
    // Level 2, all right: Tur2 = 4, Itog = 4, in the same row.
    QVERIFY(cls::drawChapterTest(*c, s.token, 1, 2, 1, &d, &error));
    QVERIFY(cls::gradeTest(*c, s.token, d, answers(d, 0), 0, &g, &error));
    // This grading passed 0 as the row, yet the count stays at 1: the server finds the student's
    // row for the chapter itself. "1/4/4" is one row, Tur2 4, Itog 4.
    QCOMPARE(adminValue(QStringLiteral("SELECT count(*) || '/' || max(\"Tur2\") || '/' || "
                                       "max(\"Itog\") FROM \"Results\" WHERE \"id_name\" = %1")
                            .arg(s.student)),
             QStringLiteral("1/4/4"));
}

void TstServerSecurity::guestAndFinalTestStoreNoMarks() {
    auto c = pcConnection();
    QVERIFY(c->open());
    QString error;
    // Count and sum in one text, so that both an added row and a changed mark would show when it
    // is compared again at the end.
    const QString results = adminValue(QStringLiteral(
        "SELECT count(*) || ':' || coalesce(sum(coalesce(\"Itog\", 0)), 0) FROM \"Results\""));
    const QString attempts = adminValue(QStringLiteral("SELECT count(*) FROM \"Attempts\""));
    cls::Draw d;
    // An empty token means a guest, who can draw and be graded (3 wrong of 10 leave 7 right) but
    // gets no attempt stored.
    QVERIFY2(cls::drawChapterTest(*c, QString(), 1, 1, 1, &d, &error), qPrintable(error));
    cls::Grade g;
    QVERIFY2(cls::gradeTest(*c, QString(), d, answers(d, 3), 0, &g, &error), qPrintable(error));
    QCOMPARE(g.right, 7);
    QVERIFY(!g.stored);
    QCOMPARE(adminValue(QStringLiteral("SELECT count(*) FROM \"Attempts\"")), attempts);

    // The final test: chapters 1 and 3 only, each question once; a signed-in
    // student's attempt is logged, no mark is stored.
    const cls::Session s = signInAs(QStringLiteral("Петров Пётр"), QStringLiteral("qwerty"));
    // Chapter 1 gives 4 + 12 + 3 = 19 questions. Adding chapter 3's three a level makes 22, 25 and
    // 28, below the limits of 24, 36 and 40, so all nine of them are taken and the test has 28.
    QVERIFY2(cls::drawFinalTest(*c, s.token, &d, &error), qPrintable(error));
    QSet<qint64> ids;
    for (const cls::DrawnQuestion& q : d.questions) {
        QVERIFY(q.chapter == QLatin1String("1") || q.chapter == QLatin1String("3"));
        ids.insert(q.id);
    }
    QCOMPARE(ids.size(), d.questions.size());
    // Chapter 1: 4 of 13 at level 1, 12 of 13 at level 2, the 3 of level 3
    // (its quota of 4 cannot be met); chapter 3 then fills up to 24, 36 and
    // 40 from its 3 questions a level.
    QCOMPARE(d.questions.size(), 4 + 12 + 3 + 3 + 3 + 3);
    QVERIFY(cls::gradeTest(*c, s.token, d, answers(d, 0), 0, &g, &error));
    // Everything is right, so the missing mark below is due to the kind of test and not to the
    // result.
    QCOMPARE(g.right, g.total);
    QVERIFY(g.stored);
    QVERIFY(!g.markSet);
    QCOMPARE(adminValue(QStringLiteral(
                 "SELECT count(*) || ':' || coalesce(sum(coalesce(\"Itog\", 0)), 0) FROM "
                 "\"Results\"")),
             results);
    QCOMPARE(
        adminValue(
            QStringLiteral("SELECT \"Kind\" FROM \"Attempts\" WHERE \"id\" = %1").arg(g.attemptId)),
        QStringLiteral("final"));
}

// Compares the SQL functions with the reader's C++ functions case by case, so a rule changed on
// one side alone fails here.
void TstServerSecurity::gradingMatchesTheReader() {
    // The server's rules beside the reader's, on every test size up to 100
    // questions and every level from 0 to 4.
    auto admin = adminRaw();
    // The second series depends on the first, so r runs from 0 to n and no case has more right
    // answers than questions. n = 0 is included: both sides must agree on the empty test as well.
    const Outcome p = admin->run(
        QStringLiteral("SELECT n, r, public.tb_percentage(r, n) FROM generate_series(0, 100) n, "
                       "generate_series(0, greatest(n, 0)) r"));
    QVERIFY2(p.ok, qPrintable(p.message));
    for (const QStringList& row : p.rows)
        QVERIFY2(row[2].toLongLong() == reader::percentage(row[1].toInt(), row[0].toInt()),
                 qPrintable(row.join(' ')));
    const Outcome pass = admin->run(
        QStringLiteral("SELECT l, p, public.tb_passed(l, p), public.tb_mark_for_level(l) FROM "
                       "generate_series(0, 4) l, generate_series(0, 100) p"));
    QVERIFY2(pass.ok, qPrintable(pass.message));
    // Five levels with 101 percentages each. Without this check an empty result would skip the
    // loop and pass.
    QCOMPARE(pass.rows.size(), 5 * 101);
    for (const QStringList& row : pass.rows) {
        const int level = row[0].toInt();
        QCOMPARE(row[2] == QLatin1String("t"), reader::passed(level, row[1].toLongLong()));
        QCOMPARE(row[3].toInt(), reader::markForLevel(level));
    }
    // Letters in either case and wrapped in blanks, a tab or a line break, Cyrillic letters among
    // them, and texts that are no single letter, down to the empty one.
    const QStringList stored = {"A", "E", "b", "e", "f",  " C ", "\tD\n", "А",
                                "в", "С", "е", "Д", "AB", "",    "-",     "a "};
    for (const QString& s : stored) {
        QString literal = s;
        literal.replace('\'', "''");
        const Outcome o =
            admin->run(QStringLiteral("SELECT public.tb_answer_letter('%1')").arg(literal));
        QVERIFY2(o.ok, qPrintable(o.message));
        QCOMPARE(o.rows.value(0).value(0), tb::normalizeAnswerLetter(s));
    }
}

// Works on the data that earlier tests left behind and changes the teacher's password, so it has
// to stay the last test before the clean-up.
void TstServerSecurity::teacherLogin() {
    tb::Connection t;
    bool wrong = false;
    QString error;
    QVERIFY(!cls::openAsTeacher(t, pc_.address, QStringLiteral("неверный"), &wrong, &error));
    // The flag lets the caller tell a refused password from other failures, such as a server that
    // cannot be reached.
    QVERIFY(wrong);
    QVERIFY2(cls::openAsTeacher(t, pc_.address, kAdminPassword, &wrong, &error), qPrintable(error));
    // The journal's writes, and no verifier.
    QVERIFY2(t.exec(QStringLiteral("UPDATE Results SET Itog = 5 WHERE id_name = 2")),
             qPrintable(t.error()));
    // Even the teacher's login, which may change marks and delete students, may not read the
    // verifiers.
    QVERIFY(!t.exec(QStringLiteral("SELECT * FROM \"Verifiers\"")));
    // Deleting a student in the journal takes the verifier with it.
    QVERIFY2(t.exec(QStringLiteral("DELETE FROM Users WHERE Name = ?"),
                    {QStringLiteral("Новикова Анна")}),
             qPrintable(t.error()));
    // Counts verifiers whose student is gone. The student deleted above registered with a password
    // in an earlier test.
    QCOMPARE(
        adminValue(QStringLiteral("SELECT count(*) FROM \"Verifiers\" v WHERE NOT EXISTS "
                                  "(SELECT 1 FROM \"Users\" u WHERE u.\"id\" = v.\"id_name\")")),
        QStringLiteral("0"));
    QVERIFY2(cls::changeTeacherPassword(t, QStringLiteral("новый пароль"), &error),
             qPrintable(error));
    // PostgreSQL checks a password only at login and leaves open sessions alone, so the change has
    // to be tried with a new connection.
    t.close();
    tb::Connection again;
    QVERIFY(!cls::openAsTeacher(again, pc_.address, kAdminPassword, &wrong, &error));
    QVERIFY(wrong);
    QVERIFY2(cls::openAsTeacher(again, pc_.address, QStringLiteral("новый пароль"), &wrong, &error),
             qPrintable(error));
}

void TstServerSecurity::cleanupTestCase() {
    // Closed first, so that the test holds no session in the database it is about to drop.
    teacherSession_.reset();
    tbtest::ServerDatabase::admin(
        QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(kCourse));
    // After the database, for the same reason as in initTestCase: roles that own objects in it
    // could not be dropped before.
    for (const QString& r :
         {QStringLiteral("_owner"), QStringLiteral("_student"), QStringLiteral("_teacher")})
        tbtest::ServerDatabase::admin(QStringLiteral("DROP ROLE IF EXISTS %1%2").arg(kCourse, r));
}

// A main function with QCoreApplication only, so the test runs without a display.
QTEST_GUILESS_MAIN(TstServerSecurity)
#include "tst_server_security.moc"
