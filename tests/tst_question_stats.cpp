/*
 * Stores small attempt logs in a database and checks the figures that chapterStats works out from
 * them. Each test opens a connection from its own ProgramFolder. Where it needs data, it inserts
 * questions with SQL and writes attempts through storeAttempt in one transaction, committed before
 * the statistics are read. The expected numbers are worked out by hand, so changing a letter or a
 * percentage in a log means working them out again.
 */
#include <QtTest>

#include "common/results/attemptlog.h"
#include "common/results/questionstats.h"
#include "support/fixture.h"

namespace {

// Builds an attempt whose time depends on the student alone: student 5 gets 10:05, and two
// attempts of one student share the same time. A final test keeps the default chapter, level,
// variant and passed.
tb::Attempt attempt(qint64 student, tb::AttemptKind kind, int level, qint64 percent,
                    QVector<tb::AttemptAnswer> answers) {
    tb::Attempt a;
    a.studentId = student;
    a.studentName = QString("Студент %1").arg(student);
    a.taken = QDateTime(QDate(2026, 3, 1), QTime(10, 0)).addSecs(student * 60);
    a.kind = kind;
    if (kind == tb::AttemptKind::Chapter) {
        a.chapter = 1;
        a.level = level;
        a.variant = 1;
        // Level 2 passes from 80 %, the other levels from 90 %, so 85 % passes at level 2 but
        // would fail at level 1.
        a.passed = percent >= (level == 2 ? 80 : 90);
    }
    a.percent = percent;
    // Read before answers is moved from below. percent is independent of it: an attempt with no
    // answers has total 0 and can still pass.
    a.total = int(answers.size());
    a.answers = std::move(answers);
    return a;
}

}  // namespace

class TstQuestionStats : public QObject {
    Q_OBJECT
private slots:
    // A small log worked out by hand. Question 1 (right letter A) is answered
    // by ten chapter tests of 10 % to 100 % and by one final test of 55 %;
    // question 2 (B) only four times; question 3 never; question 4 belongs
    // to chapter 2.
    void smallLogByHand() {
        tbtest::ProgramFolder folder;
        auto c = folder.connection();
        QVERIFY(c->open());
        QVERIFY(
            c->exec("INSERT INTO Test (id, NomerGlavy, Uroven, Variant, Nomer, Otvet) VALUES "
                    "(1, 1, 1, 1, 1, 'A'), (2, 1, 1, 1, 2, 'B'), (3, 1, 2, 1, 1, 'C'), "
                    "(4, 2, 1, 1, 1, 'D')"));
        // Entry i is the letter given by student i + 1, who scores 10 * (i + 1) %. The empty
        // string is a question left blank; it counts as answered but not as right.
        const QStringList q1 = {"C", "C", "D", "", "C", "A", "A", "A", "A", "B"};
        const QStringList q2 = {"A", "B", "D", "D"};
        QVector<tb::Attempt> log;
        for (int i = 0; i < 10; ++i) {
            QVector<tb::AttemptAnswer> answers{{1, q1[i], "A"}};
            if (i < q2.size())
                answers.push_back({2, q2[i], "B"});
            log << attempt(i + 1, tb::AttemptKind::Chapter, 1, 10 * (i + 1), answers);
        }
        // The final test gives question 1 its eleventh answer, while question 4 must stay out of
        // the figures for chapter 1.
        log << attempt(11, tb::AttemptKind::Final, 0, 55, {{1, "A", "A"}, {4, "D", "D"}});
        // Level 2: student 1 passes twice, student 2 fails.
        log << attempt(1, tb::AttemptKind::Chapter, 2, 85, {})
            << attempt(1, tb::AttemptKind::Chapter, 2, 90, {})
            << attempt(2, tb::AttemptKind::Chapter, 2, 40, {});
        QString error;
        QVERIFY(c->begin());
        for (tb::Attempt& a : log)
            QVERIFY2(tb::storeAttempt(*c, a, &error), qPrintable(error));
        QVERIFY(c->commit());

        tb::ChapterStats stats;
        QVERIFY2(tb::chapterStats(*c, 1, &stats, &error), qPrintable(error));
        // Questions 1, 2 and 3: one that nobody answered is still listed.
        QCOMPARE(stats.questions.size(), 3);

        const tb::QuestionStat& s1 = stats.questions[0];
        QCOMPARE(s1.questionId, 1);
        QCOMPARE(s1.answered, 11);
        // Four right answers from the chapter tests of 60 to 90 % and one from the final test.
        QCOMPARE(s1.right, 5);
        QCOMPARE(s1.shareRight, 5.0 / 11);
        QCOMPARE(s1.commonWrong, QString("C"));
        QCOMPARE(s1.commonWrongCount, 3);
        QVERIFY(!s1.tooFew);
        // 11 answers: groups of round(0.27 * 11) = 3. Lower: 10, 20, 30 %
        // (C, C, D): none right. Upper: 80, 90, 100 % (A, A, B): two right.
        QVERIFY(s1.discrimination.has_value());
        // Share right in the upper group minus share right in the lower one: 2/3 - 0/3.
        QCOMPARE(*s1.discrimination, 2.0 / 3);

        const tb::QuestionStat& s2 = stats.questions[1];
        QCOMPARE(s2.questionId, 2);
        QCOMPARE(s2.answered, 4);
        QCOMPARE(s2.right, 1);
        QCOMPARE(s2.shareRight, 0.25);
        QCOMPARE(s2.commonWrong, QString("D"));
        QCOMPARE(s2.commonWrongCount, 2);
        QVERIFY(s2.tooFew);
        // Four answers give no discrimination; the ten in the next test do.
        QVERIFY(!s2.discrimination.has_value());

        const tb::QuestionStat& s3 = stats.questions[2];
        QCOMPARE(s3.questionId, 3);
        // The level is text here but a number in stats.levels.
        QCOMPARE(s3.level, QString("2"));
        QCOMPARE(s3.answered, 0);
        // With no answers the share is 0 and not the result of dividing by zero.
        QCOMPARE(s3.shareRight, 0.0);
        QCOMPARE(s3.commonWrong, QString());
        QVERIFY(s3.tooFew);

        QCOMPARE(stats.levels.size(), 3);
        QCOMPARE(stats.levels[0].level, 1);
        // Ten and not eleven: the final test belongs to no level.
        QCOMPARE(stats.levels[0].attempts, 10);
        QCOMPARE(stats.levels[0].passed, 2);  // 90 and 100 %
        // Counts students who passed, not those who tried. At level 2 below, student 1 passes
        // twice and counts once.
        QCOMPARE(stats.levels[0].students, 2);
        QCOMPARE(stats.levels[1].attempts, 3);
        QCOMPARE(stats.levels[1].passed, 2);
        QCOMPARE(stats.levels[1].students, 1);
        QCOMPARE(stats.levels[2].attempts, 0);
    }

    void tieOfWrongLettersAndEqualScores() {
        tbtest::ProgramFolder folder;
        auto c = folder.connection();
        QVERIFY(c->open());
        QVERIFY(
            c->exec("INSERT INTO Test (id, NomerGlavy, Uroven, Variant, Nomer, Otvet) VALUES "
                    "(1, 1, 1, 1, 1, 'A')"));
        // Ten answers all from tests of 50 %: the groups go by the order the
        // attempts were stored. Lower: the first three (E, D, A); upper: the
        // last three (A, A, A). D and E are chosen twice each: D comes first.
        const QStringList given = {"E", "D", "A", "E", "D", "A", "A", "A", "A", "A"};
        QString error;
        // The loop stores the attempts in the order of given, which decides the groups when the
        // scores are equal.
        QVERIFY(c->begin());
        for (int i = 0; i < given.size(); ++i) {
            tb::Attempt a = attempt(i + 1, tb::AttemptKind::Chapter, 1, 50, {{1, given[i], "A"}});
            QVERIFY(tb::storeAttempt(*c, a, &error));
        }
        QVERIFY(c->commit());
        tb::ChapterStats stats;
        QVERIFY(tb::chapterStats(*c, 1, &stats, &error));
        QCOMPARE(stats.questions.size(), 1);
        // E was stored first, so the tie is settled by the letter and not by which came up first.
        QCOMPARE(stats.questions[0].commonWrong, QString("D"));
        // Groups of round(0.27 * 10) = 3: three right in the upper, one in the lower, so (3 - 1) /
        // 3.
        QCOMPARE(*stats.questions[0].discrimination, 2.0 / 3);
    }

    void chapterWithoutQuestions() {
        tbtest::ProgramFolder folder;
        auto c = folder.connection();
        QVERIFY(c->open());
        tb::ChapterStats stats;
        QString error;
        // A chapter without questions is no error: the question list is empty and the three levels
        // are still there.
        QVERIFY(tb::chapterStats(*c, 5, &stats, &error));
        QVERIFY(stats.questions.isEmpty());
        QCOMPARE(stats.levels.size(), 3);
    }
};

QTEST_GUILESS_MAIN(TstQuestionStats)
#include "tst_question_stats.moc"
