// The programs' window-free rules on a course set up for a classroom by the
// real set-up code on the test server, as the windows call them: the reader's
// sign-in over its view on Users, a test drawn and graded on the server, the
// journal's and the editor's administration password as the teacher login's.
#include <QtTest>

#include "common/classroom/classroom.h"
#include "common/course/pagepaths.h"
#include "common/course/passwords.h"
#include "common/db/dataset.h"
#include "editor/logic/passwordchange.h"
#include "reader/logic/journalpassword.h"
#include "reader/logic/signin.h"
#include "reader/logic/testlogic.h"
#include "support/classroomcourse.h"

namespace cls = tb::classroom;
using Outcome = reader::SignInRules::Outcome;

namespace {
// teacherPassword() replaces this with another password and stores it again at its end, so the
// shared course keeps the password it was made with.
const QString kTeacher = QStringLiteral("Учитель-2027");
}

// The slots share one course, so a name registered by one slot stays for those after it. A slot
// that expects Registered needs a name no other slot has used.
class TstClassroomRules : public QObject {
    Q_OBJECT

    std::unique_ptr<tbtest::ClassroomCourse> course_;

    // A PC: its connection and view on Users, the sign-in rules over it.
    struct Pc {
        // The order of these members matters: users takes the address of connection and rules is
        // built on users, and they are destroyed in reverse order.
        tb::Connection connection;
        tb::Dataset users{&connection};
        reader::SignInRules rules{users};
    };
    // Each call gives a separate connection with its own reading of Users, so two calls stand for
    // two PCs. Problems are only logged, because QVERIFY returns without a value and cannot be
    // used in a function that returns a pointer.
    std::unique_ptr<Pc> pc() {
        auto p = std::make_unique<Pc>();
        p->connection.setServer(course_->pcAddress(), QString());
        p->users.setTable(QStringLiteral("Users"));
        p->users.setDeferredFields(QStringLiteral("Pass"));
        if (!p->users.open())
            qWarning("%s", qPrintable(p->users.error()));
        // Starts as false, so both a failed question and the answer "no" end in the warning.
        bool classroom = false;
        QString error;
        if (!cls::isClassroom(p->connection, &classroom, &error) || !classroom)
            qWarning("not a classroom: %s", qPrintable(error));
        p->rules.setClassroom(&p->connection);
        return p;
    }

private slots:
    void initTestCase() {
        course_ = std::make_unique<tbtest::ClassroomCourse>(
            QStringLiteral("tbrules"), kTeacher, [](tb::Connection& f) {
                bool ok =
                    f.exec(QStringLiteral("INSERT INTO Glava (Nomer, Nazvanie) VALUES "
                                          "(1, 'Пределы')"));
                // Five questions with the answer B, under the same 1, 2, 1 that
                // drawnTestGradedOnTheServer() asks for. Once ok is false, the loop and the insert
                // after it are skipped and the set-up reports failure.
                for (int n = 1; ok && n <= 5; ++n)
                    ok = f.exec(QStringLiteral("INSERT INTO Test (NomerGlavy, Uroven, Variant, "
                                               "Nomer, Otvet) VALUES (1, 2, 1, ?, 'B')"),
                                {n});
                return ok &&
                       f.exec(QStringLiteral("INSERT INTO Users (Name, Pass) VALUES (?, ?), "
                                             "(?, NULL)"),
                              {QStringLiteral("Смирнова"), tb::PasswordHash(QStringLiteral("1")),
                               QStringLiteral("Без пароля")});
            });
        QVERIFY2(course_->isValid(), qPrintable(course_->error()));
    }
    void cleanupTestCase() { course_.reset(); }

    void aFileIsNoClassroom() {
        // A file is told apart without asking anything.
        tb::Connection file;
        // Starts as true, so the check below passes only if isClassroom() really wrote false. Its
        // return value tells only whether the question could be answered.
        bool classroom = true;
        QString error;
        QVERIFY(cls::isClassroom(file, &classroom, &error));
        QVERIFY(!classroom);
    }

    // The outcome travels as an int, so the enum needs no registration with Qt's metatypes.
    void signIn_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("outcome");
        QTest::newRow("right") << "Смирнова"
                               << "1" << int(Outcome::SignedIn);
        QTest::newRow("letter case") << "СМИРНОВА"
                                     << "1" << int(Outcome::SignedIn);
        QTest::newRow("wrong") << "Смирнова"
                               << "2" << int(Outcome::WrongPassword);
        QTest::newRow("password not trimmed") << "Смирнова"
                                              << " 1" << int(Outcome::WrongPassword);
        QTest::newRow("none set, none typed") << "Без пароля"
                                              << "" << int(Outcome::SignedIn);
        QTest::newRow("none set, one typed") << "Без пароля"
                                             << "x" << int(Outcome::WrongPassword);
        // This row leaves the student in the course, so it gives Registered only once per course.
        QTest::newRow("new name") << "Новый ученик"
                                  << "п" << int(Outcome::Registered);
    }
    void signIn() {
        QFETCH(QString, name);
        QFETCH(QString, typed);
        QFETCH(int, outcome);
        auto p = pc();
        QString message;
        QCOMPARE(int(p->rules.signIn(name, typed, &message)), outcome);
        QVERIFY2(message.isEmpty(), qPrintable(message));
        // Registering opens a session just as signing in does; only a wrong password leaves the
        // token empty.
        const bool in = outcome != int(Outcome::WrongPassword);
        QCOMPARE(!p->rules.sessionToken().isEmpty(), in);
        // Both sides are upper-cased because СМИРНОВА must land on the stored row Смирнова.
        if (in)
            QCOMPARE(p->users.fieldText("Name").toUpper(), name.toUpper());
        p->rules.signOut();
        QVERIFY(p->rules.sessionToken().isEmpty());
    }

    void nameTakenMeanwhileSignsIn() {
        // Both views are opened before the name exists. Opened after the registration, this one
        // would already list Орлова and the failed registering would not be exercised.
        auto mine = pc();
        auto other = pc();
        QCOMPARE(int(other->rules.signIn("Орлова", "7")), int(Outcome::Registered));
        // This PC's list was read before: registering fails on the server,
        // the list is read again and the name signs in with its password.
        QCOMPARE(int(mine->rules.signIn("Орлова", "8")), int(Outcome::WrongPassword));
        QCOMPARE(int(mine->rules.signIn("Орлова", "7")), int(Outcome::SignedIn));
        // One row shows that the failed registration added no second Орлова.
        QCOMPARE(course_->rows("SELECT COUNT(*) FROM \"Users\" WHERE \"Name\" = 'Орлова'"),
                 QStringList{"1"});
    }

    // Uses a student of its own, so the lock does not shut out a name that other slots sign in
    // with.
    void lockedNameSaysHowLong() {
        auto p = pc();
        QCOMPARE(int(p->rules.signIn("Гусев", "г")), int(Outcome::Registered));
        // All five misses are still answered as wrong passwords; the refusal for the lock first
        // shows on the sixth try.
        for (int i = 0; i < 5; ++i)
            QCOMPARE(int(p->rules.signIn("Гусев", "x")), int(Outcome::WrongPassword));
        // The right password, too late.
        QString message;
        QCOMPARE(int(p->rules.signIn("Гусев", "г", &message)), int(Outcome::Failed));
        QCOMPARE(message, cls::lockedMessage(30));
        QVERIFY(p->rules.sessionToken().isEmpty());
    }

    void drawnTestGradedOnTheServer() {
        auto p = pc();
        QCOMPARE(int(p->rules.signIn("Смирнова", "1")), int(Outcome::SignedIn));
        cls::Draw draw;
        QString error;
        QVERIFY2(
            cls::drawChapterTest(p->connection, p->rules.sessionToken(), 1, 2, 1, &draw, &error),
            qPrintable(error));
        reader::TestState state;
        // A question from an earlier test: takeDraw() must replace it, or the count below would be
        // 6 instead of 5.
        state.addQuestion("left over", "A", "99");
        const QString folder = QStringLiteral("/курс");
        reader::takeDraw(state, draw, folder);
        QCOMPARE(state.count(), 5);
        for (int i = 0; i < state.count(); ++i) {
            const cls::DrawnQuestion& q = draw.questions[i];
            QCOMPARE(state.QuestionFiles[i],
                     tb::questionPagePath(folder, q.chapter, q.level, q.variant, q.number));
            QCOMPARE(state.QuestionIds[i], QString::number(q.id));
            // The draw brings no right answers to the PC, so the marking has to come from
            // gradeTest().
            QVERIFY(state.RightAnswers[i].isEmpty());
            // The list counts from one and shows a star while unanswered: index 0 reads "1 - *".
            QCOMPARE(state.items[i], QStringLiteral("%1 - *").arg(i + 1));
        }
        // Four right (80 %, a pass at level 2); the last one left
        // unanswered counts as wrong.
        for (int i = 0; i < 4; ++i)
            state.setAnswer(i, "B");
        // The unanswered fifth question is kept as "-" instead of being dropped, so the total
        // stays 5.
        const QVector<cls::GivenAnswer> given = reader::givenAnswers(state);
        QCOMPARE(given.size(), 5);
        QCOMPARE(given[4].letter, QStringLiteral("-"));
        cls::Grade grade;
        QVERIFY2(
            cls::gradeTest(p->connection, p->rules.sessionToken(), draw, given, 0, &grade, &error),
            qPrintable(error));
        QCOMPARE(grade.right, 4);
        QCOMPARE(grade.total, 5);
        QVERIFY(grade.markSet);
        // Read from the database itself, not from the grade returned. The call passed a session
        // token and no name, so this also shows that the mark reached the right student.
        QCOMPARE(course_->rows("SELECT r.\"Tur2\", r.\"Itog\" FROM \"Results\" r JOIN \"Users\" u "
                               "ON u.\"id\" = r.\"id_name\" WHERE u.\"Name\" = 'Смирнова'"),
                 QStringList{"4|4"});
    }

    void teacherPassword() {
        // The journal's rule: a wrong or empty entry says nothing.
        for (const QString& entry : {QStringLiteral("не тот"), QString(), QStringLiteral("  ")}) {
            // A fresh connection for each entry, so isOpen() below speaks of this attempt alone.
            tb::Connection teacher;
            const reader::JournalVerdict v =
                reader::unlockTeacher(teacher, course_->pcAddress(), entry);
            QVERIFY(!v.ok);
            QVERIFY2(v.message.isEmpty(), qPrintable(v.message));
            QVERIFY(!teacher.isOpen());
        }
        tb::Connection teacher;
        // Leading blanks are dropped from the teacher's entry, unlike a student's password in
        // signIn().
        QVERIFY(reader::unlockTeacher(teacher, course_->pcAddress(), "  " + kTeacher).ok);
        QVERIFY(teacher.isOpen());
        // Nothing typed changes nothing; the editor's entries must agree.
        QVERIFY(reader::changeTeacher(teacher, "  ").ok);
        using Step = editor::PasswordChangeOutcome::Step;
        QCOMPARE(int(editor::PasswordChange::applyToTeacher(teacher, "a", "b").step),
                 int(Step::AskAgain));
        QCOMPARE(int(editor::PasswordChange::applyToTeacher(teacher, "", " ").step),
                 int(Step::Nothing));
        // The two entries agree once trimmed, and what is stored is the trimmed "Новый", as the
        // unlock below shows.
        QCOMPARE(int(editor::PasswordChange::applyToTeacher(teacher, "Новый ", " Новый").step),
                 int(Step::Stored));
        tb::Connection again;
        // The old password must be refused first; the same connection object then opens with the
        // new one.
        QVERIFY(!reader::unlockTeacher(again, course_->pcAddress(), kTeacher).ok);
        QVERIFY(reader::unlockTeacher(again, course_->pcAddress(), "Новый").ok);
        QVERIFY(reader::changeTeacher(again, kTeacher).ok);
        // A new connection proves that the restored password is the one the server now accepts.
        tb::Connection back;
        QVERIFY(reader::unlockTeacher(back, course_->pcAddress(), kTeacher).ok);
    }
};

QTEST_GUILESS_MAIN(TstClassroomRules)
#include "tst_classroom_rules.moc"
