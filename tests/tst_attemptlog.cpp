/*
 * Checks how test attempts are stored and read back, and how the tables for them are added to a
 * database that lacks them. The upgrade cases build an SQLCipher file by hand, outside the schema
 * code, and open it through tb::Connection; the other database cases get a current one from
 * ProgramFolder, on whichever engine the run uses. A typical case fills an Attempt, stores it in a
 * transaction it opened itself or through recordAttempt(), and compares the rows as text. Cases
 * that need a database make a new one, so literal ids such as 1, 2 and 3 can be expected.
 */
#include <QtTest>

// The SQLCipher header declares sqlite3_key() only when this is defined, so it has to stand before
// the include.
#define SQLITE_HAS_CODEC 1
#include <sqlcipher/sqlite3.h>

#include "common/db/dataset.h"
#include "common/db/schema.h"
#include "common/results/attemptlog.h"
#include "support/fixture.h"

namespace {

// A file as the builds before the attempt log made it: the seven tables
// only, with a student and a marks row in them.
bool makeOldDatabase(const QString& path, const QString& key) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
        return false;
    const QByteArray k = key.toUtf8();
    // The key has to be set before the first statement touches the file; otherwise the tables
    // would be written unencrypted and tb::Connection could not open them with this key.
    sqlite3_key(db, k.constData(), k.size());
    // The cases below rely on the rows at the end: student 7 has Tur1 = 3, which must survive an
    // upgrade, and Tur2 is NULL until a case sets it.
    const char* sql = R"SQL(
CREATE TABLE Glava (Nomer INTEGER, Nazvanie TEXT);
CREATE TABLE Tema (NomerGlavy INTEGER, Nomer INTEGER, Nazvanie TEXT, File TEXT);
CREATE TABLE Zadacha (NomerGlavy INTEGER, Nomer INTEGER, Nazvanie TEXT, File TEXT);
CREATE TABLE Test (id INTEGER PRIMARY KEY AUTOINCREMENT, NomerGlavy INTEGER, Uroven INTEGER,
                   Variant INTEGER, Nomer INTEGER, Otvet TEXT);
CREATE TABLE Users (id INTEGER PRIMARY KEY AUTOINCREMENT, Name TEXT, Pass TEXT);
CREATE TABLE Results (id_name INTEGER, NomerGlavy INTEGER, Tur1 INTEGER, Tur2 INTEGER,
                      Tur3 INTEGER, Itog INTEGER);
CREATE TABLE Adm (admpass TEXT);
INSERT INTO Users (id, Name, Pass) VALUES (7, 'Иванова', '');
INSERT INTO Results VALUES (7, 2, 3, NULL, NULL, 3);
)SQL";
    const bool ok = sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

QStringList columnsOf(tb::Connection& c, const QString& table) {
    QStringList names;
    QVector<bool> isInteger;
    // The result of the call is not looked at: a table that is not there is expected to show as an
    // empty list, which the upgrade case tests for.
    c.tableColumns(table, &names, &isInteger);
    return names;
}

qint64 count(tb::Connection& c, const QString& sql) {
    tb::Statement st = c.prepare(sql);
    // A query that fails or has no row gives -1, a number no COUNT(*) can return, so it cannot
    // pass for an empty table.
    return st.next() ? st.value(0).toLongLong() : -1;
}

// Rows of a query, their values joined with "|" (NULL as nothing).
QStringList rowsOf(tb::Connection& c, const QString& sql, qint64 key) {
    QStringList out;
    tb::Statement st = c.prepare(sql);
    st.bind(1, key);
    while (st.next()) {
        QStringList values;
        for (int i = 0; i < st.columnCount(); ++i)
            values << st.value(i).toString();
        out << values.join('|');
    }
    // The error becomes one more row, so a query that failed shows in the comparison instead of
    // passing as an empty result.
    if (!st.error().isEmpty())
        out << st.error();
    return out;
}

// A student's stored attempts, newest first.
QStringList attemptRows(tb::Connection& c, qint64 student) {
    return rowsOf(c,
                  "SELECT \"id\", \"Taken\", \"Kind\", \"NomerGlavy\", \"Uroven\", "
                  "\"Variant\", \"RightCount\", \"Total\", \"Percent\", \"Passed\", \"Mark\" "
                  "FROM \"Attempts\" WHERE \"id_name\" = ? ORDER BY \"Taken\" DESC, \"id\" DESC",
                  student);
}

// An attempt's stored answers, in the order of the test: "id|given|right".
QStringList answerRows(tb::Connection& c, qint64 attempt) {
    return rowsOf(c,
                  "SELECT \"id_test\", \"Given\", \"Otvet\" FROM \"AttemptAnswers\" "
                  "WHERE \"id_attempt\" = ? ORDER BY \"Pos\"",
                  attempt);
}

// A failed chapter test whose numbers agree with each other: of the three answers, 11 and 13 match
// and 12 was left empty, so 2 of 3 are right, which rounds to 67 percent. The mark is left unset.
// Cases change single fields from here.
tb::Attempt chapterAttempt(qint64 student, const QString& time) {
    tb::Attempt a;
    a.studentId = student;
    a.studentName = QStringLiteral("Иванова");
    a.taken = QDateTime::fromString(time, Qt::ISODate);
    a.kind = tb::AttemptKind::Chapter;
    a.chapter = 2;
    a.level = 1;
    a.variant = 3;
    a.right = 2;
    a.total = 3;
    a.percent = 67;
    a.passed = false;
    a.answers = {{11, "A", "A"}, {12, "", "C"}, {13, "B", "B"}};
    return a;
}

}  // namespace

// Qt Test runs the private slots one by one, and a slot ending in _data supplies the rows for the
// slot of the same name. The cases keep no members, so none depends on another having run first.
class TstAttemptLog : public QObject {
    Q_OBJECT
private slots:
    // A file of the builds before the log opens as it is; the log is added
    // when asked for, once, and leaves the seven tables and their rows alone.
    void oldDatabaseIsUpgradedWhenAsked() {
        QTemporaryDir dir;
        const QString path = dir.filePath("old.mdb");
        QVERIFY(makeOldDatabase(path, "vyrel"));

        tb::Connection c;
        c.setDatabase(path, "vyrel");
        QVERIFY2(c.open(), qPrintable(c.error()));
        QString error;
        QCOMPARE(tb::schemaVersion(c, &error), 0);
        QVERIFY(!tb::hasAttemptLog(c));
        QVERIFY2(tb::upgradeSchema(c, &error), qPrintable(error));
        QCOMPARE(tb::schemaVersion(c, &error), tb::kSchemaVersion);
        for (const QString& t : tb::attemptLogTables())
            QVERIFY2(!columnsOf(c, t).isEmpty(), qPrintable(t));
        // The seven tables and their rows are as they were.
        QCOMPARE(columnsOf(c, "Results"),
                 QStringList({"id_name", "NomerGlavy", "Tur1", "Tur2", "Tur3", "Itog"}));
        QCOMPARE(columnsOf(c, "Users"), QStringList({"id", "Name", "Pass"}));
        QCOMPARE(columnsOf(c, "Test"),
                 QStringList({"id", "NomerGlavy", "Uroven", "Variant", "Nomer", "Otvet"}));
        QCOMPARE(count(c, "SELECT Tur1 FROM Results WHERE id_name = 7"), 3);

        tb::Attempt a = chapterAttempt(7, "2026-03-01T10:00:00");
        QVERIFY(c.begin());
        QVERIFY2(tb::storeAttempt(c, a, &error), qPrintable(error));
        QVERIFY(c.commit());
        // Closing and opening again makes the second upgrade start from what is in the file, not
        // from anything the connection may remember.
        c.close();

        // Asked again, the file is up to date: the log keeps its rows and
        // there is one version row.
        QVERIFY2(c.open(), qPrintable(c.error()));
        QVERIFY2(tb::upgradeSchema(c, &error), qPrintable(error));
        QCOMPARE(count(c, "SELECT COUNT(*) FROM \"Attempts\""), 1);
        QCOMPARE(count(c, "SELECT COUNT(*) FROM \"SchemaVersion\""), 1);
    }

    // An old file that cannot be written opens all the same (opening writes
    // nothing); adding the log says why it cannot.
    void upgradeThatCannotBeWrittenSaysWhy() {
        QTemporaryDir dir;
        const QString path = dir.filePath("old.mdb");
        QVERIFY(makeOldDatabase(path, "vyrel"));
        // The rights are taken away before the connection opens, so that it never holds a writable
        // handle. Reading stays allowed, which is what lets open() succeed and leaves the upgrade
        // as the step that fails.
        QFile::setPermissions(path, QFile::ReadOwner);
        if (QFileInfo(path).isWritable())
            QSKIP("running with rights that ignore file permissions");
        tb::Connection c;
        c.setDatabase(path, "vyrel");
        QVERIFY2(c.open(), qPrintable(c.error()));
        QString error;
        QVERIFY(!tb::upgradeSchema(c, &error));
        QVERIFY2(error.contains("Не удалось обновить базу данных"), qPrintable(error));
        QVERIFY(!tb::hasAttemptLog(c));
    }

    // Without the log the writers store nothing and harm nothing: the marks
    // written in the same transaction are stored, and no table appears.
    void writersWithoutTheLog() {
        QTemporaryDir dir;
        const QString path = dir.filePath("old.mdb");
        QVERIFY(makeOldDatabase(path, "vyrel"));
        tb::Connection c;
        c.setDatabase(path, "vyrel");
        QVERIFY2(c.open(), qPrintable(c.error()));
        QString error;
        tb::Attempt a = chapterAttempt(7, "2026-03-01T10:00:00");
        QVERIFY(c.begin());
        QVERIFY(c.exec("UPDATE Results SET Tur2 = 4 WHERE id_name = 7"));
        QVERIFY2(tb::storeAttempt(c, a, &error), qPrintable(error));
        // storeAttempt() reports success although nothing was stored; the id still being 0 is how
        // a caller can tell.
        QCOMPARE(a.id, 0);
        QVERIFY(c.commit());
        QCOMPARE(count(c, "SELECT Tur2 FROM Results WHERE id_name = 7"), 4);
        tb::Attempt final = chapterAttempt(7, "2026-03-01T11:00:00");
        final.kind = tb::AttemptKind::Final;
        // Unlike storeAttempt() above, this is called with no transaction open, and it must not
        // leave one behind even when there is no log to write to.
        QVERIFY2(tb::recordAttempt(c, final, &error), qPrintable(error));
        QVERIFY(!c.inTransaction());
        QVERIFY(!tb::hasAttemptLog(c));
        QCOMPARE(tb::schemaVersion(c, &error), 0);
    }

    // A database made by the schema code needs no upgrade: it carries the current version from the
    // start, in a single row.
    void newDatabaseIsAtTheCurrentVersion() {
        tbtest::ProgramFolder folder;
        QVERIFY(folder.isValid());
        auto c = folder.connection();
        QVERIFY(c->open());
        QString error;
        QCOMPARE(tb::schemaVersion(*c, &error), tb::kSchemaVersion);
        QCOMPARE(count(*c, "SELECT COUNT(*) FROM \"SchemaVersion\""), 1);
    }

    void attemptsStoredAndReadNewestFirst() {
        tbtest::ProgramFolder folder;
        auto c = folder.connection();
        QVERIFY(c->open());
        QString error;

        tb::Attempt older = chapterAttempt(7, "2026-03-01T10:00:00");
        tb::Attempt final;
        final.studentId = 7;
        final.studentName = "Иванова";
        final.taken = QDateTime::fromString("2026-03-02T09:30:15", Qt::ISODate);
        final.kind = tb::AttemptKind::Final;
        final.right = 1;
        final.total = 2;
        final.percent = 50;
        // One of the two answers matches, in keeping with right = 1, total = 2 and 50 percent.
        final.answers = {{21, "D", "E"}, {22, "B", "B"}};
        tb::Attempt other = chapterAttempt(8, "2026-03-03T08:00:00");

        QVERIFY(c->begin());
        QVERIFY(tb::storeAttempt(*c, older, &error));
        QVERIFY(tb::storeAttempt(*c, final, &error));
        QVERIFY(tb::storeAttempt(*c, other, &error));
        QVERIFY(c->commit());
        // storeAttempt() puts the new row's id into the attempt it was given. In the rows compared
        // next, the run of empty places after "final" is chapter, level and variant, and the two
        // at the end are Passed and Mark; the chapter test has 0 for Passed and nothing for Mark.
        QCOMPARE(older.id, 1);
        QCOMPARE(final.id, 2);
        QCOMPARE(other.id, 3);

        // The student's own, newest first; the final test has no chapter,
        // level, variant, verdict or mark.
        QCOMPARE(attemptRows(*c, 7),
                 (QStringList{"2|2026-03-02 09:30:15|final||||1|2|50||",
                              "1|2026-03-01 10:00:00|chapter|2|1|3|2|3|67|0|"}));
        // The test as the results panel names it, by the query it reads.
        {
            // Parameters count from 1 but columns from 0, so value(1) below is the second column
            // of the query.
            tb::Statement st = c->prepare(tb::studentHistoryQuery());
            st.bind(1, 7);
            QStringList tests;
            while (st.next())
                tests << st.value(1).toString();
            QCOMPARE(tests, QStringList({"Итоговый тест", "Глава 2, уровень 1, вариант 3"}));
        }

        // Unanswered is stored as none.
        QCOMPARE(answerRows(*c, older.id), (QStringList{"11|A|A", "12||C", "13|B|B"}));
        // The joined text above shows NULL and an empty string alike, so it takes this count to
        // prove that the answer to question 12 is really NULL.
        QCOMPARE(count(*c,
                       "SELECT COUNT(*) FROM \"AttemptAnswers\" WHERE \"Given\" IS NULL AND "
                       "\"id_attempt\" = 1"),
                 1);
    }

    void attemptRolledBackWithItsTransaction() {
        tbtest::ProgramFolder folder;
        auto c = folder.connection();
        QVERIFY(c->open());
        QString error;
        tb::Attempt a = chapterAttempt(7, "2026-03-01T10:00:00");
        QVERIFY(c->begin());
        QVERIFY(tb::storeAttempt(*c, a, &error));
        // Both tables are checked, because an attempt and its answers are separate rows and have
        // to vanish together.
        c->rollback();
        QCOMPARE(count(*c, "SELECT COUNT(*) FROM \"Attempts\""), 0);
        QCOMPARE(count(*c, "SELECT COUNT(*) FROM \"AttemptAnswers\""), 0);
    }

    // Answers are written several to a statement; whatever their number, each
    // comes back once, in its place, with its own values.
    void everyAnswerStoredInItsPlace_data() {
        // The counts sit around the limit of 50 answers to a statement: none, a part, exactly 50,
        // one more, and 123, which takes two full statements and 23 answers in a third.
        QTest::addColumn<int>("answerCount");
        QTest::newRow("none") << 0;
        QTest::newRow("one") << 1;
        QTest::newRow("twenty") << 20;
        QTest::newRow("one full statement") << 50;
        QTest::newRow("one past a full statement") << 51;
        QTest::newRow("several statements") << 123;
    }

    void everyAnswerStoredInItsPlace() {
        QFETCH(int, answerCount);
        tbtest::ProgramFolder folder;
        auto c = folder.connection();
        QVERIFY(c->open());
        QString error;
        tb::Attempt a = chapterAttempt(7, "2026-03-01T10:00:00");
        a.answers.clear();
        // Every third answer, from the first on, is left unanswered, so NULLs fall at changing
        // places within a statement. For i = 0 the row reads back as "1000||r0", for i = 1 as
        // "1001|g1|r1".
        for (int i = 0; i < answerCount; ++i)
            a.answers.push_back(
                {1000 + i, i % 3 == 0 ? QString() : QString("g%1").arg(i), QString("r%1").arg(i)});
        QVERIFY2(tb::recordAttempt(*c, a, &error), qPrintable(error));
        QStringList expected;
        for (int i = 0; i < answerCount; ++i)
            expected << QString("%1|%2|r%3")
                            .arg(1000 + i)
                            .arg(i % 3 == 0 ? QString() : QString("g%1").arg(i))
                            .arg(i);
        QCOMPARE(answerRows(*c, a.id), expected);
        // The list above proves the order but not the numbers behind it. This shows that positions
        // start at 1 and none lies past the count; for no answers, BETWEEN 1 AND 0 matches nothing
        // and gives 0.
        QCOMPARE(count(*c, "SELECT COUNT(*) FROM \"AttemptAnswers\" WHERE \"Pos\" BETWEEN 1 AND " +
                               QString::number(answerCount)),
                 qint64(answerCount));
    }

    void answersFromTest_data() {
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<QStringList>("given");
        QTest::addColumn<QStringList>("right");
        QTest::addColumn<QString>("expected");  // id:given/right ...
        // The three lists run in parallel, one place to a question. A given answer of "-" means
        // unanswered and comes back empty, so question 6 reads "6:/D".
        QTest::newRow("answered and not") << QStringList{"5", "6"} << QStringList{"B", "-"}
                                          << QStringList{"B", "D"} << "5:B/B 6:/D";
        // The whole place is dropped, not just the id: question 9 keeps its own C and E and does
        // not slip onto the A and A that belonged to "x".
        QTest::newRow("id not a number skipped")
            << QStringList{"x", "9"} << QStringList{"A", "C"} << QStringList{"A", "E"} << "9:C/E";
        QTest::newRow("none") << QStringList{} << QStringList{} << QStringList{} << "";
    }
    void answersFromTest() {
        QFETCH(QStringList, ids);
        QFETCH(QStringList, given);
        QFETCH(QStringList, right);
        QFETCH(QString, expected);
        QStringList got;
        for (const tb::AttemptAnswer& a : tb::answersFromTest(ids, given, right))
            got << QString("%1:%2/%3").arg(a.questionId).arg(a.given, a.right);
        QCOMPARE(got.join(' '), expected);
    }

    void historyQueryShowsTheStudentsAttempts() {
        tbtest::ProgramFolder folder;
        auto c = folder.connection();
        QVERIFY(c->open());
        QString error;
        tb::Attempt a = chapterAttempt(7, "2026-03-01T10:00:00");
        a.passed = true;
        a.mark = 3;
        tb::Attempt f = chapterAttempt(7, "2026-03-05T11:12:13");
        f.kind = tb::AttemptKind::Final;
        // chapterAttempt() filled these in, and a final test has none of them; the 2 of 3 it also
        // set stay and are what Score shows below.
        f.chapter = f.level = f.variant = std::nullopt;
        tb::Attempt other = chapterAttempt(8, "2026-03-09T10:00:00");
        QVERIFY(c->begin());
        QVERIFY(tb::storeAttempt(*c, a, &error) && tb::storeAttempt(*c, f, &error) &&
                tb::storeAttempt(*c, other, &error));
        QVERIFY(c->commit());

        // The dataset works on a connection that c still owns. Being declared later, ds is
        // destroyed first.
        tb::Dataset ds(c.get());
        ds.setQuery(tb::studentHistoryQuery());
        ds.setParam(1, "7");
        QVERIFY2(ds.open(), qPrintable(ds.error()));
        // Student 8's attempt is the newest of the three, so it would come first if the query did
        // not filter by student.
        QCOMPARE(ds.recordCount(), 2);
        // open() already stands on the first row, here the final test as the newer one, so no
        // next() is needed before reading.
        QCOMPARE(ds.fieldText("Taken"), QString("2026-03-05 11:12:13"));
        QCOMPARE(ds.fieldText("TestText"), QString("Итоговый тест"));
        QCOMPARE(ds.fieldText("Score"), QString("2 из 3"));
        QCOMPARE(ds.fieldText("Mark"), QString());
        QVERIFY(ds.next());
        QCOMPARE(ds.fieldText("TestText"), QString("Глава 2, уровень 1, вариант 3"));
        QCOMPARE(ds.fieldText("Mark"), QString("3"));
    }
};

QTEST_GUILESS_MAIN(TstAttemptLog)
#include "tst_attemptlog.moc"
