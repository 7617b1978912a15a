/*
 * Checks how gradings end up in the Results table by running the store against a real database and
 * comparing the rows read back as joined strings. A test usually inserts starting rows through the
 * fixture, calls the store on its own connection, then reads the table with marksOf, which turns a
 * row into text such as "2|3|||3". Keys for the current row come from keyOf. The executable has a
 * second role: started with --grader it runs runGrader instead of the tests, which is how the
 * concurrency test gets two real processes writing to one database file.
 */
#include <QtTest>

#include <QProcess>

#include "common/db/connection.h"
#include "reader/logic/marksstore.h"
#include "support/fixture.h"

namespace {

// Student 7's rows as "chapter|Tur1|Tur2|Tur3|Itog", in chapter and key order.
QStringList marksOf(tb::Connection& c, qint64 student = 7) {
    // A NULL mark comes out as an empty field, so "2|3|||3" is chapter 2 with Tur1 = 3, Tur2 and
    // Tur3 unset and Itog = 3. The rowid in the sort keeps doubled rows of one chapter in a fixed
    // order, which the expected lists rely on.
    QStringList rows;
    tb::Statement st = c.prepare(
        "SELECT NomerGlavy, Tur1, Tur2, Tur3, Itog FROM Results WHERE id_name = ? "
        "ORDER BY NomerGlavy, rowid");
    st.bind(1, student);
    while (st.next()) {
        QStringList r;
        for (int i = 0; i < 5; ++i)
            r << st.value(i).toString();
        rows << r.join('|');
    }
    return rows;
}

// Finds the key of the student's row in a chapter; with doubled rows min(rowid) picks the earliest
// key, the same row the store is expected to mark. The aggregate yields a row even when no record
// matches, holding NULL.
qint64 keyOf(tb::Connection& c, int chapter) {
    tb::Statement st =
        c.prepare("SELECT min(rowid) FROM Results WHERE id_name = 7 AND NomerGlavy = ?");
    st.bind(1, chapter);
    return st.next() ? st.value(0).toLongLong() : 0;
}

// The second process of the concurrency case: one reader grading the same
// student in every chapter, each grading in its transaction.
int runGrader(const QString& path, int level, int chapters) {
    tb::Connection c;
    c.setDatabase(path, "vyrel");
    if (!c.open()) {
        fprintf(stderr, "open: %s\n", qPrintable(c.error()));
        // Failing to open and failing to store exit with different codes, 2 and 3; the parent test
        // wants 0 and prints this process's stderr otherwise.
        return 2;
    }
    reader::MarksStore store(c);
    for (int chapter = 1; chapter <= chapters; ++chapter) {
        reader::Grading g;
        g.student = 7;
        g.chapter = QString::number(chapter);
        g.level = level;
        // A full score passes at levels 1 and 2, the ones the parent test asks for, so each
        // chapter must receive a mark.
        g.percent = 100;
        reader::GradingOutcome outcome;
        QString error;
        if (!store.store(g, &outcome, &error)) {
            fprintf(stderr, "chapter %d: %s\n", chapter, qPrintable(error));
            return 3;
        }
    }
    return 0;
}

}  // namespace

class TstMarksStore : public QObject {
    Q_OBJECT

    std::unique_ptr<tbtest::ProgramFolder> f;
    // Declared after the fixture so that it is destroyed before it; cleanup() keeps the same
    // order.
    std::unique_ptr<tb::Connection> c;

private slots:
    // QtTest calls this before every data row as well as every plain test, so rows inserted by one
    // case are not there for the next.
    void init() {
        f = std::make_unique<tbtest::ProgramFolder>();
        QVERIFY(f->isValid());
        c = f->connection();
        QVERIFY(c->open());
    }
    void cleanup() {
        c.reset();
        f.reset();
    }

    // One grading against the rows as the database holds them, whichever
    // program wrote them.
    void storesOneGrading_data() {
        QTest::addColumn<QStringList>("before");  // rows "chapter,Tur1,Tur2,Tur3,Itog"
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("percent");
        // Given as a chapter because the key is not known until the rows are inserted; the test
        // turns it into one with keyOf.
        QTest::addColumn<int>("currentChapter");  // row current in the view; 0: none
        QTest::addColumn<bool>("markSet");
        QTest::addColumn<QStringList>("after");
        // Level 1 writes 3 into Tur1, level 2 writes 4 into Tur2 and level 3 writes 5 into Tur3;
        // Itog follows the highest level held.
        QTest::newRow("first pass makes the row")
            << QStringList{} << 1 << 90 << 0 << true << QStringList{"2|3|||3"};
        // 80 percent passes here while 79 fails at the same level further down, so the two cases
        // pin the threshold from both sides.
        QTest::newRow("a row another reader made takes the mark")
            << QStringList{"2,3,NULL,NULL,3"} << 2 << 80 << 0 << true << QStringList{"2|3|4||4"};
        QTest::newRow("level 1 under Tur3 keeps Itog 5")
            << QStringList{"2,NULL,NULL,5,5"} << 1 << 100 << 2 << true << QStringList{"2|3||5|5"};
        // Tur3 = 5 and Itog = 5 go into the row with the lower key, although the second row
        // already holds a mark. The second must come back unchanged.
        QTest::newRow("doubled rows: the first takes the mark")
            << QStringList{"2,NULL,NULL,NULL,NULL", "2,3,NULL,NULL,3"} << 3 << 90 << 0 << true
            << QStringList{"2|||5|5", "2|3|||3"};
        // The grading is for chapter 2 but the current row belongs to chapter 1. That row's Itog
        // is worked out from Tur1 = 3 and becomes 3, while chapter 2 keeps an empty Itog even
        // though it holds Tur2 = 4.
        QTest::newRow("below the threshold: Itog of the current row only")
            << QStringList{"1,3,NULL,NULL,NULL", "2,NULL,4,NULL,NULL"} << 2 << 79 << 1 << false
            << QStringList{"1|3|||3", "2||4||"};
        QTest::newRow("below the threshold without a row writes nothing")
            << QStringList{} << 1 << 10 << 0 << false << QStringList{};
        // Even a full score at this level makes no row, and the call still has to report success.
        QTest::newRow("level 4 stores no mark")
            << QStringList{} << 4 << 100 << 0 << false << QStringList{};
    }
    void storesOneGrading() {
        QFETCH(QStringList, before);
        QFETCH(int, level);
        QFETCH(int, percent);
        QFETCH(int, currentChapter);
        QFETCH(bool, markSet);
        QFETCH(QStringList, after);
        // The text is placed straight into VALUES after the student, so the pieces must be valid
        // SQL in the order of the column list, with NULL written out.
        for (const QString& row : before)
            QVERIFY(f->exec(QStringLiteral("INSERT INTO Results (id_name, NomerGlavy, Tur1, Tur2, "
                                           "Tur3, Itog) VALUES (7, %1)")
                                .arg(row)));
        reader::Grading g;
        g.student = 7;
        g.chapter = "2";
        g.level = level;
        g.percent = percent;
        g.currentRow = currentChapter ? keyOf(*c, currentChapter) : 0;
        reader::MarksStore store(*c);
        reader::GradingOutcome outcome;
        QString error;
        QVERIFY2(store.store(g, &outcome, &error), qPrintable(error));
        QCOMPARE(outcome.markSet, markSet);
        // The key is looked up after storing, so it also covers a row the grading has just made.
        if (markSet)
            QCOMPARE(outcome.row, keyOf(*c, 2));
        QVERIFY(!c->inTransaction());
        // A second connection sees only committed data, so comparing through it proves that the
        // grading was committed and not merely visible to its writer.
        auto other = f->connection();
        QVERIFY(other->open());
        QCOMPARE(marksOf(*other), after);
    }

    // The row the view showed was deleted by another program: the mark still
    // goes into a row of the student's, made again, and the current row that
    // is gone takes no Itog.
    // The overall mark of a row from the marks it holds, as grading works
    // it out: the last level that holds a value wins (3, then 4, then 5);
    // a row without any keeps its Itog.
    void itogFromTheMarksHeld_data() {
        QTest::addColumn<QString>("marks");  // Tur1, Tur2, Tur3, Itog as SQL values
        QTest::addColumn<QString>("itog");
        QTest::newRow("Tur3 then Tur1 passed") << "3, NULL, 5, NULL"
                                               << "5";
        QTest::newRow("only Tur2") << "NULL, 4, NULL, NULL"
                                   << "4";
        QTest::newRow("only Tur1") << "3, NULL, NULL, NULL"
                                   << "3";
        QTest::newRow("Tur1 and Tur2") << "3, 4, NULL, NULL"
                                       << "4";
        QTest::newRow("all three") << "3, 4, 5, NULL"
                                   << "5";
        // Zero is not NULL, so Tur1 counts as held. The result is the level's own mark, 3, not the
        // stored 0.
        QTest::newRow("zero holds a value") << "0, NULL, NULL, NULL"
                                            << "3";
        QTest::newRow("a lower level under Tur3 keeps 5") << "3, NULL, 5, 5"
                                                          << "5";
        QTest::newRow("none: Itog left as it was") << "NULL, NULL, NULL, 2"
                                                   << "2";
    }
    void itogFromTheMarksHeld() {
        QFETCH(QString, marks);
        QFETCH(QString, itog);
        QVERIFY(f->exec(QStringLiteral("INSERT INTO Results (id_name, NomerGlavy, Tur1, Tur2, "
                                       "Tur3, Itog) VALUES (7, 2, %1)")
                            .arg(marks)));
        reader::MarksStore store(*c);
        QString error;
        QVERIFY2(store.updateItog(keyOf(*c, 2), &error), qPrintable(error));
        const QStringList rows = marksOf(*c);
        QCOMPARE(rows.size(), 1);
        // Sections count from 0, so 4 is the fifth field of the joined row, Itog.
        QCOMPARE(rows[0].section('|', 4), itog);
    }

    // Takes the key while the row exists and deletes the row afterwards, so the store is handed a
    // current row that is no longer there. The remade row holds only the new mark: the old Tur2 =
    // 4 must not return.
    void vanishedRowIsMadeAgain() {
        QVERIFY(
            f->exec("INSERT INTO Results (id_name, NomerGlavy, Tur2, Itog) VALUES (7, 2, 4, 4)"));
        const qint64 shown = keyOf(*c, 2);
        QVERIFY(f->exec("DELETE FROM Results"));
        reader::MarksStore store(*c);
        reader::Grading g{7, "2", 1, 95, shown};
        reader::GradingOutcome outcome;
        QString error;
        QVERIFY2(store.store(g, &outcome, &error), qPrintable(error));
        QCOMPARE(marksOf(*c), QStringList{"2|3|||3"});
        // Zero percent sets no mark, leaving just the Itog update of the current row. The key is
        // moved by 100 because the remade row may have been given the old rowid again; the call
        // must succeed and change nothing.
        g.percent = 0;  // and without a pass, on a vanished current row
        g.currentRow = shown + 100;
        QVERIFY2(store.store(g, &outcome, &error), qPrintable(error));
        QCOMPARE(marksOf(*c), QStringList{"2|3|||3"});
    }

    // A failure at any step leaves nothing of the grading: no row, no mark.
    void oneGradingIsOneTransaction_data() {
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<QStringList>("before");
        // The table starts empty, so the row is inserted before its Tur1 update is refused.
        // Finding no row afterwards shows that the insert was undone too.
        QTest::newRow("mark refused after the row was made")
            << "BEFORE UPDATE OF Tur1 ON Results" << QStringList{};
        // Tur1 is written before the trigger stops the Itog update, so an empty Tur1 afterwards
        // shows the mark was taken back. An UPDATE OF trigger fires when the column is assigned,
        // even if 5 is replaced by 5.
        QTest::newRow("Itog refused after the mark")
            << "BEFORE UPDATE OF Itog ON Results" << QStringList{"2|||5|5"};
    }
    void oneGradingIsOneTransaction() {
        QFETCH(QString, trigger);
        QFETCH(QStringList, before);
        if (!before.isEmpty())
            QVERIFY(
                f->exec("INSERT INTO Results (id_name, NomerGlavy, Tur3, Itog) "
                        "VALUES (7, 2, 5, 5)"));
        // RAISE(ABORT) undoes only the statement that hit it and leaves the transaction open, so
        // the store itself has to roll back the earlier steps. The message is checked below to
        // prove that the failure came from this trigger.
        QVERIFY(f->exec(QStringLiteral("CREATE TRIGGER refuse %1 BEGIN "
                                       "SELECT RAISE(ABORT, 'отказ записи'); END")
                            .arg(trigger)));
        reader::MarksStore store(*c);
        reader::Grading g{7, "2", 1, 100, 0};
        reader::GradingOutcome outcome;
        QString error;
        QVERIFY(!store.store(g, &outcome, &error));
        QVERIFY2(error.contains("отказ записи"), qPrintable(error));
        QVERIFY(!c->inTransaction());
        // No key may be reported for a row that was rolled back.
        QCOMPARE(outcome.row, qint64(0));
        QCOMPARE(marksOf(*c), before);
    }

    // A grading's writes join a transaction the caller holds, so what else
    // the caller writes for the test is stored with them or not at all.
    void gradingJoinsCallersTransaction() {
        reader::MarksStore store(*c);
        {
            // Goes out of scope without a commit, which rolls back. Had the store committed on its
            // own, the row would survive the block and the last comparison would fail.
            tb::Transaction outer(*c);
            QVERIFY(outer.isActive());
            reader::GradingOutcome outcome;
            QString error;
            QVERIFY(store.store({7, "2", 1, 100, 0}, &outcome, &error));
            QVERIFY(c->inTransaction());
        }
        QCOMPARE(marksOf(*c), QStringList{});
    }

    // Two readers with the same student signed in, each with a connection of
    // its own: one row per chapter, the marks merged.
    void twoReadersMergeIntoOneRow() {
        auto second = f->connection();
        QVERIFY(second->open());
        reader::MarksStore a(*c), b(*second);
        reader::GradingOutcome outcome;
        QString error;
        QVERIFY(a.store({7, "2", 1, 100, 0}, &outcome, &error));
        QVERIFY(b.store({7, "2", 2, 100, 0}, &outcome, &error));
        // Ten percent is no pass, so Tur3 stays empty and the merged row ends as Tur1 = 3, Tur2 =
        // 4, Itog = 4.
        QVERIFY(a.store({7, "2", 3, 10, 0}, &outcome, &error));
        QCOMPARE(marksOf(*c), QStringList{"2|3|4||4"});
    }

    void twoProcessesGradeOneStudent() {
        const int chapters = 15;
        QProcess a, b;
        // The children are this same executable. The four arguments below plus the program name
        // make the argc of 5 that main() tests for.
        const QString self = QCoreApplication::applicationFilePath();
        a.start(self, {"--grader", f->dbPath(), "1", QString::number(chapters)});
        b.start(self, {"--grader", f->dbPath(), "2", QString::number(chapters)});
        QVERIFY(a.waitForFinished(120000));
        QVERIFY(b.waitForFinished(120000));
        QVERIFY2(a.exitCode() == 0, a.readAllStandardError().constData());
        QVERIFY2(b.exitCode() == 0, b.readAllStandardError().constData());
        // The outcome does not depend on which process reaches a chapter first: Itog is 4 whether
        // level 2 is stored before or after level 1. A doubled row or a lost mark would break the
        // match.
        QStringList expected;
        for (int chapter = 1; chapter <= chapters; ++chapter)
            expected << QString("%1|3|4||4").arg(chapter);
        QCOMPARE(marksOf(*c), expected);
    }
};

int main(int argc, char** argv) {
    // Must be decided before qExec, which would try to read these arguments as its own options.
    if (argc == 5 && qstrcmp(argv[1], "--grader") == 0) {
        QCoreApplication app(argc, argv);
        return runGrader(QString::fromLocal8Bit(argv[2]), atoi(argv[3]), atoi(argv[4]));
    }
    QCoreApplication app(argc, argv);
    TstMarksStore t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_marksstore.moc"
