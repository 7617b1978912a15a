// The reader's windows on a course set up for a classroom by the real
// set-up code on the test server: the PC logs in as the shared student login,
// which reads no password and no answer and writes no mark, so signing in,
// registering, drawing and grading go through the server's functions, and
// the journal works as the teacher login with the administration password.
#include <QtTest>

#include "common/db/serverwait.h"

#include <QListWidget>
#include <QRadioButton>

#include "common/classroom/classroom.h"
#include "common/course/answers.h"
#include "common/course/passwords.h"
#include "common/db/serverwait.h"
#include "common/widgets/dbgrid.h"
#include "reader/logic/testlogic.h"
#include "support/classroomcourse.h"
#include "tst_reader_harness.h"

using Outcome = ReaderProgram::Outcome;

namespace {
// Runs the whole reader program against one course on a PostgreSQL test server and checks both
// what the window shows and what the tables hold afterwards. The course is built once and shared
// by the tests, while every run() starts a fresh program with its own scripted dialog answers. A
// test queues the answers, clicks through the real widgets, then reads the tables back through the
// course object rather than through the reader. Marks, registrations and password changes outlive
// a test, so a test must use its own student, put things back, or compare counts taken before and
// after.
const QString kTeacher = QStringLiteral("Учитель-2027");
// A letter's position here stands for the letter: the set-up takes it modulo 5, and answerRight()
// steps it to reach a wrong one.
const QString kLetters = QStringLiteral("ABCDE");
}  // namespace

// Qt Test runs the slots in the order they are declared, and some expected values rest on that,
// such as the marks of Жуков and the single history row of Смирнова.
class TstReaderClassroom : public tbtest::ReaderTest {
    Q_OBJECT

    std::unique_ptr<tbtest::ClassroomCourse> course_;
    QHash<QString, QString> right_;  // question id -> right letter, as the file held them

    // Starts the reader anew on the shared course, so a test may call it twice to play a student
    // who comes back. The answers are used up by the sign-in dialog, one for each showing,
    // including showings later in the same run.
    Outcome run(const QStringList& answers,
                const std::function<void(TForm1&, TForm2&)>& duringSignIn = {}) {
        h.reset();
        // Assigning the new script alone would build it while the old one still exists; the
        // explicit reset destroys the old one first.
        script.reset();  // one script at a time
        script = std::make_unique<tb::Dialogs::Script>();
        h = std::make_unique<tbtest::ReaderHarness>();
        h->addAnswers(answers);
        h->duringSignIn = duringSignIn;
        return h->start(course_->folder());
    }
    // Each row comes back as one string with its columns joined by "|", and a NULL column leaves
    // nothing between the bars.
    QStringList stored(const QString& sql, const QVector<QVariant>& params = {}) {
        return course_->rows(sql, params);
    }
    // One string per chapter, in chapter order: "1|3|||3" is chapter 1 with Tur1 = 3, Tur2 and
    // Tur3 unset, and Itog = 3.
    QStringList marksOf(const QString& name) {
        return stored(QStringLiteral("SELECT r.\"NomerGlavy\", r.\"Tur1\", r.\"Tur2\", r.\"Tur3\", "
                                     "r.\"Itog\" FROM \"Results\" r JOIN \"Users\" u ON u.\"id\" "
                                     "= r.\"id_name\" WHERE u.\"Name\" = ?1 ORDER BY 1"),
                      {name});
    }
    // The table name is pasted into the text because SQL cannot bind an identifier as a parameter.
    // The count stays a string, so callers convert it before doing sums.
    QString count(const QString& table) {
        return stored(QStringLiteral("SELECT COUNT(*) FROM \"%1\"").arg(table)).value(0);
    }
    QStringList messages() { return script->messages(); }

    // The row is chapter - 1 because the grid lists chapters 1 and 2 in order, and the check on
    // Nomer confirms it. A failed check in this helper returns from the helper alone; the calling
    // test carries on.
    void openTest(int chapter, int level, int variant) {
        w().btnTestsClick();
        ui<tb::DbGrid>("dbgGlava")->selectRow(chapter - 1);
        QCOMPARE(ui<tb::Dataset>("tblGlava")->fieldText("Nomer"), QString::number(chapter));
        QVERIFY(ui<tb::Dataset>("tblQuery")->locate("Uroven;Variant", {level, variant}));
        ui<QPushButton>("btnGo")->click();
        QVERIFY(!ui<QFrame>("pTest2")->isHidden());
    }
    // The first `right` questions answered rightly, the others wrongly, by
    // the answers the course file held.
    void answerRight(int right) {
        // The order is the one the program drew, so each right letter is looked up by question id
        // and not by position.
        const QStringList ids = w().testState().QuestionIds;
        for (int i = 0; i < ids.size(); ++i) {
            const int k = kLetters.indexOf(right_.value(ids[i]));
            QVERIFY(k >= 0);
            ui<QListWidget>("lbTestVopr")->setCurrentRow(i);
            // The wrong answer is the next letter, wrapping at the end: for a right answer D (3)
            // it clicks E (4), and for E it clicks A, as (4 + 1) % 5 = 0.
            auto* rb = w().findChild<QRadioButton*>(QStringLiteral("rb") +
                                                    kLetters[i < right ? k : (k + 1) % 5]);
            QVERIFY(rb);
            rb->click();
        }
    }
    void finish() {
        // The answer is queued before the click because the click does not return until the
        // confirmation has been answered. Nothing left pending afterwards proves that the question
        // was really asked.
        script->answerConfirm(true);
        ui<QPushButton>("btnTestEnd")->click();
        QCOMPARE(script->pending(), 0);
    }
    bool journalShown() { return ui<QFrame>("pAdmin")->isVisible(); }
    // Checks only that the password was asked for. Whether the journal opened is left to the
    // caller, since some tests pass a password that must fail.
    void openJournal(const QString& password) {
        script->answerPassword(password);
        ui<QPushButton>("btnKey")->click();
        QCOMPARE(script->pending(), 0);
    }

private slots:
    void initTestCase() {
        course_ = std::make_unique<tbtest::ClassroomCourse>(
            QStringLiteral("tbreader"), kTeacher, [](tb::Connection& f) {
                // Each later insert runs only while ok holds, so the first failure skips the rest
                // and is what the lambda returns.
                bool ok =
                    f.exec(QStringLiteral("INSERT INTO Glava (Nomer, Nazvanie) VALUES "
                                          "(1, 'Пределы'), (2, 'Производная')"));
                // Question n gets letter n % 5: 1 is B, 4 is E, 5 is A and 10 is A again, so each
                // of the five letters is right twice.
                for (int n = 1; ok && n <= 10; ++n)
                    ok = f.exec(QStringLiteral("INSERT INTO Test (NomerGlavy, Uroven, Variant, "
                                               "Nomer, Otvet) VALUES (1, 1, 1, ?, ?)"),
                                {n, QString(kLetters[n % 5])});
                // The order matters twice. The passwords are the positions counted from 1, so
                // Смирнова has "1" and Жуков "4", and the marks inserted below name students 2 and
                // 4 by the ids this order gives them.
                const QStringList names = {"Смирнова", "Петров", "Козлов", "Жуков"};
                for (int i = 0; ok && i < names.size(); ++i)
                    ok = f.exec(QStringLiteral("INSERT INTO Users (Name, Pass) VALUES (?, ?)"),
                                {names[i], tb::PasswordHash(QString::number(i + 1))});
                // Петров's marks are never to change; Жуков's are the
                // teacher's to edit.
                return ok &&
                       f.exec(QStringLiteral("INSERT INTO Results (id_name, NomerGlavy, Tur1, "
                                             "Itog) VALUES (2, 1, 3, 3), (4, 1, 3, 3)"));
            });
        QVERIFY2(course_->isValid(), qPrintable(course_->error()));
        // The answers are read back with the ids the server holds, since those are the ids the
        // running test reports. They are normalised so that they can be found in kLetters.
        for (const QString& r : stored(QStringLiteral("SELECT \"id\", \"Otvet\" FROM \"Test\""))) {
            const QStringList c = r.split(QLatin1Char('|'));
            right_.insert(c[0], tb::normalizeAnswerLetter(c[1]));
        }
        // A repeated id would overwrite its entry in the hash, so ten entries also mean ten
        // distinct questions.
        QCOMPARE(right_.size(), 10);
    }
    // Runs after every test, a failed one included, so a change to the marks of Петров is reported
    // against the test that made it.
    void cleanup() {
        QCOMPARE(marksOf(QStringLiteral("Петров")), QStringList{"1|3|||3"});
        h.reset();
        script.reset();
    }
    void cleanupTestCase() { course_.reset(); }

    // A tag of 1 means a student is signed in and 0 a guest. The number of showings is one more
    // than the number of rejected tries, because a wrong password brings the dialog back.
    void signIn_data() {
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<int>("tag");
        QTest::addColumn<int>("shown");
        QTest::addColumn<bool>("wrongShown");  // at the last showing
        QTest::newRow("right") << QStringList{"OK|Смирнова|1"} << 1 << 1 << false;
        QTest::newRow("other letter case") << QStringList{"OK|смирнова|1"} << 1 << 1 << false;
        QTest::newRow("wrong, then right")
            << QStringList{"OK|Смирнова|7", "OK|Смирнова|1"} << 1 << 2 << true;
        QTest::newRow("wrong, then guest")
            << QStringList{"OK|Смирнова|7", "Cancel"} << 0 << 2 << true;
    }
    void signIn() {
        QFETCH(QStringList, answers);
        QFETCH(int, tag);
        QFETCH(int, shown);
        QFETCH(bool, wrongShown);
        QCOMPARE(run(answers), Outcome::Run);
        QCOMPARE(h->form2().Tag(), tag);
        QCOMPARE(int(h->showings.size()), shown);
        QCOMPARE(h->showings.back().noPassVisible, wrongShown);
        QVERIFY2(messages().isEmpty(), qPrintable(messages().join("; ")));
        QCOMPARE(ui<QPushButton>("btnInfo")->isEnabled(), tag == 1);
        // The stored spelling is expected even in the row that types the name in small letters.
        if (tag == 1)
            QCOMPARE(ui<tb::Dataset>("tblUsers")->fieldText("Name"), QStringLiteral("Смирнова"));
        // The server heard every try.
        QVERIFY(stored("SELECT COUNT(*) FROM \"SignInLog\"").value(0).toInt() >=
                answers.size() - 1);
    }

    // On a school's network every request costs a round trip before the
    // student sees the sign-in: the start asks the server little.
    void startToTheSignInInFewRequests() {
        // Zero stands for "not yet measured". Only the first showing sets it, and the later check
        // that it is above zero proves the dialog was reached and the counter moved.
        quint64 atDialog = 0;
        const quint64 before = tb::serverRoundTrips();
        QCOMPARE(run({"Cancel"},
                     [&](TForm1&, TForm2&) {
                         if (!atDialog)
                             atDialog = tb::serverRoundTrips() - before;
                     }),
                 Outcome::Run);
        QVERIFY(atDialog > 0);
        QVERIFY2(atDialog <= 3, qPrintable(QString::number(atDialog)));
    }

    // Uses Козлов because the name is still held back when the test ends, and no other test signs
    // in with it.
    void guessingMakesTheNameWait() {
        QStringList answers;
        for (int i = 0; i < 5; ++i)
            answers << QStringLiteral("OK|Козлов|x%1").arg(i);
        // The right password, too late: the name must wait.
        answers << QStringLiteral("OK|Козлов|3") << QStringLiteral("Cancel");
        QCOMPARE(run(answers), Outcome::Run);
        QCOMPARE(h->form2().Tag(), 0);
        // Five wrong passwords, the right one refused, and the final Cancel make seven showings.
        QCOMPARE(int(h->showings.size()), 7);
        QCOMPARE(messages().size(), 1);
        QVERIFY2(messages()[0].startsWith(QStringLiteral("Слишком много неверных паролей")),
                 qPrintable(messages()[0]));
        QVERIFY(messages()[0].contains(QStringLiteral("через 30 с")));
    }

    void registration() {
        // The name is not in the list yet, so the same dialog answer that signs others in
        // registers this one.
        QCOMPARE(run({"OK|Новикова Анна|пароль"}), Outcome::Run);
        QCOMPARE(h->form2().Tag(), 1);
        QCOMPARE(ui<tb::Dataset>("tblUsers")->fieldText("Name"), QStringLiteral("Новикова Анна"));
        QVERIFY2(messages().isEmpty(), qPrintable(messages().join("; ")));
        // The join finds one row only if the student has a Verifiers entry and the Pass column was
        // left NULL.
        QCOMPARE(stored("SELECT COUNT(*) FROM \"Users\" u JOIN \"Verifiers\" v ON v.\"id_name\" = "
                        "u.\"id\" WHERE u.\"Name\" = 'Новикова Анна' AND u.\"Pass\" IS NULL"),
                 QStringList{"1"});
        // Next time the name is listed and needs its password.
        QCOMPARE(run({"OK|Новикова Анна|не тот", "OK|новикова анна|пароль"}), Outcome::Run);
        QCOMPARE(h->form2().Tag(), 1);
        QVERIFY(h->showings.back().noPassVisible);
        // Still one row: neither the wrong password nor the name typed in small letters registered
        // a second student.
        QCOMPARE(stored("SELECT COUNT(*) FROM \"Users\" WHERE \"Name\" = 'Новикова Анна'"),
                 QStringList{"1"});
    }

    void nameRegisteredMeanwhileSignsIn() {
        // Another PC registers the name while this one shows its list.
        bool registered = false;
        // Called at each showing of the dialog; the flag lets it register the name only once. By
        // then the reader has read its list, so the reader still takes the name for a new one.
        const auto elsewhere = [&](TForm1&, TForm2&) {
            if (registered)
                return;
            registered = true;
            tb::Connection other;
            other.setServer(course_->pcAddress(), QString());
            QVERIFY2(other.open(), qPrintable(other.error()));
            const tb::classroom::Session s =
                tb::classroom::registerStudent(other, QStringLiteral("Орлов"), QStringLiteral("7"));
            QVERIFY2(s.outcome == tb::classroom::SignInOutcome::SignedIn, qPrintable(s.message));
        };
        QCOMPARE(run({"OK|Орлов|7"}, elsewhere), Outcome::Run);
        QCOMPARE(h->form2().Tag(), 1);
        QCOMPARE(ui<tb::Dataset>("tblUsers")->fieldText("Name"), QStringLiteral("Орлов"));
        QVERIFY2(messages().isEmpty(), qPrintable(messages().join("; ")));
        QCOMPARE(stored("SELECT COUNT(*) FROM \"Users\" WHERE \"Name\" = 'Орлов'"),
                 QStringList{"1"});
    }

    void chapterTestStoresTheMark() {
        QCOMPARE(run({"OK|Смирнова|1"}), Outcome::Run);
        // Other tests may add attempts to the shared course, so the test checks growth by one and
        // not a fixed total.
        const QString attempts = count(QStringLiteral("Attempts"));
        openTest(1, 1, 1);
        QCOMPARE(w().testState().count(), 10);
        // The answers stayed on the server.
        for (const QString& a : w().testState().RightAnswers)
            QVERIFY(a.isEmpty());
        answerRight(9);
        finish();
        QVERIFY2(messages().isEmpty(), qPrintable(messages().join("; ")));
        QCOMPARE(marksOf(QStringLiteral("Смирнова")), QStringList{"1|3|||3"});
        QCOMPARE(count(QStringLiteral("Attempts")).toInt(), attempts.toInt() + 1);
        // The results panel shows the stored mark, and the attempt.
        QVERIFY(ui<QFrame>("pInfo")->isVisible());
        const QAbstractItemModel* marks = ui<tb::DbGrid>("DBGrid2")->model();
        QCOMPARE(marks->rowCount(), 1);
        QStringList shown;
        for (int c = 0; c < marks->columnCount(); ++c)
            shown << marks->index(0, c).data().toString();
        // Tur1 and Itog are both 3, so the row must hold that text in at least two cells.
        QVERIFY2(shown.count(QStringLiteral("3")) >= 2, qPrintable(shown.join("|")));
        QVERIFY(ui<tb::DbGrid>("dbgHistory")->isVisible());
        // One row, because no other test finishes a test as Смирнова.
        QCOMPARE(ui<tb::DbGrid>("dbgHistory")->model()->rowCount(), 1);
        QVERIFY(ui<QFrame>("pTest2")->isHidden());
    }

    void aTestOutlivesAnEndedConnection() {
        // Another PC (or the server) ends the reader's session in the middle
        // of a test: finishing connects again and loses nothing.
        QCOMPARE(run({"OK|Жуков|4"}), Outcome::Run);
        openTest(1, 1, 1);
        answerRight(10);
        // The count does two jobs: it ends the sessions of the student login and proves there was
        // exactly one.
        QCOMPARE(stored("SELECT COUNT(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE "
                        "usename = 'tbreader_student'"),
                 QStringList{"1"});
        finish();
        QVERIFY2(messages().isEmpty(), qPrintable(messages().join("; ")));
        QVERIFY(ui<QFrame>("pTest2")->isHidden());
        QCOMPARE(marksOf(QStringLiteral("Жуков")), QStringList{"1|3|||3"});
    }

    void guestGetsTheScoreAndStoresNothing() {
        QCOMPARE(run({"Cancel"}), Outcome::Run);
        QCOMPARE(h->form2().Tag(), 0);
        // Three tables are compared before and after, so a mark, an attempt or a single stored
        // answer left by the guest would show up.
        const QStringList before = {count("Results"), count("Attempts"), count("AttemptAnswers")};
        openTest(1, 1, 1);
        answerRight(7);
        finish();
        QCOMPARE(messages(), QStringList{reader::scoreMessage(7, 10)});
        QCOMPARE((QStringList{count("Results"), count("Attempts"), count("AttemptAnswers")}),
                 before);
        QVERIFY(ui<QFrame>("pTest2")->isHidden());
    }

    void journalAsTheTeacher() {
        // The second answer is for the sign-in that comes back when the journal is closed.
        QCOMPARE(run({"OK|Смирнова|1", "Cancel"}), Outcome::Run);
        // A wrong password opens nothing and says nothing, as on a file.
        openJournal(QStringLiteral("неверный"));
        QVERIFY(!journalShown());
        QVERIFY2(messages().isEmpty(), qPrintable(messages().join("; ")));
        openJournal(kTeacher);
        QVERIFY(journalShown());
        // The grids work on the teacher's own connection.
        auto* users = ui<tb::DbGrid>("dbgAdmin1")->dataset();
        auto* marks = ui<tb::DbGrid>("DBGrid3")->dataset();
        QVERIFY(users && marks);
        QCOMPARE(users->objectName(), QStringLiteral("tblJournalUsers"));
        QVERIFY(users->connection() != ui<tb::Dataset>("tblUsers")->connection());
        QCOMPARE(users->fieldText("Name"), QStringLiteral("Смирнова"));
        QVERIFY(users->locate("Name", {QStringLiteral("Жуков")}));
        // Moving to Жуков in the users grid narrows the marks grid to his single row.
        QCOMPARE(marks->recordCount(), 1);
        // The teacher's mark: Tur2 (column 2) of chapter 1.
        auto* grid = ui<tb::DbGrid>("DBGrid3");
        QVERIFY(grid->model()->setData(grid->model()->index(0, 2), QStringLiteral("5")));
        ui<QPushButton>("btnAdminClose")->click();
        QVERIFY(!journalShown());
        QVERIFY2(messages().isEmpty(), qPrintable(messages().join("; ")));
        // Only Tur2 changes and Itog stays at 3. The connection test above expects Tur2 of Жуков
        // to be empty, so it has to run before this one.
        QCOMPARE(marksOf(QStringLiteral("Жуков")), QStringList{"1|3|5||3"});
        // Closing the journal closed the teacher's connection and ran the
        // sign-in again.
        QCOMPARE(int(h->showings.size()), 2);
        QCOMPARE(ui<tb::DbGrid>("dbgAdmin1")->dataset(), ui<tb::Dataset>("tblUsers"));
        QCOMPARE(stored("SELECT COUNT(*) FROM pg_stat_activity WHERE usename = 'tbreader_teacher'"),
                 QStringList{"0"});
    }

    void teacherPasswordChange() {
        const QString changed = QStringLiteral("Новый пароль 2");
        // One sign-in, then a Cancel for each of the three times the journal is closed below.
        QCOMPARE(run({"OK|Смирнова|1", "Cancel", "Cancel", "Cancel"}), Outcome::Run);
        openJournal(kTeacher);
        QVERIFY(journalShown());
        script->answerPassword(changed);
        ui<QPushButton>("btnAdminPassChange")->click();
        QCOMPARE(script->pending(), 0);
        QVERIFY2(messages().isEmpty(), qPrintable(messages().join("; ")));
        ui<QPushButton>("btnAdminClose")->click();
        // The old password no longer opens the journal; the new one does.
        openJournal(kTeacher);
        QVERIFY(!journalShown());
        openJournal(changed);
        QVERIFY(journalShown());
        // Back as it was, for whoever comes next.
        script->answerPassword(kTeacher);
        ui<QPushButton>("btnAdminPassChange")->click();
        ui<QPushButton>("btnAdminClose")->click();
        openJournal(kTeacher);
        QVERIFY(journalShown());
        ui<QPushButton>("btnAdminClose")->click();
        QVERIFY2(messages().isEmpty(), qPrintable(messages().join("; ")));
    }

    void aboutBoxHasNoFileNote() {
        QCOMPARE(run({"Cancel"}), Outcome::Run);
        ui<QPushButton>("btnAbout")->click();
        QCOMPARE(h->aboutShown, 1);
        // isVisibleTo() asks whether the label would show if the about box were on screen, so the
        // check also means something while the box itself is not shown.
        QVERIFY(!tbtest::child<QLabel>(h->program.Form3.get(), "lblFileCourse")
                     ->isVisibleTo(h->program.Form3.get()));
    }
};

QTEST_MAIN(TstReaderClassroom)
#include "tst_reader_classroom.moc"
