#pragma once

// The attempt log: every finished test of a signed-in student, with each
// question's answer, kept beside the marks. The marks say what a student has
// earned; the log says who took which test when and how each question went.
// Written inside the grading's own transaction, so that a mark is never
// stored without its attempt or the other way round.

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

namespace tb {

class Connection;

enum class AttemptKind { Chapter, Final };

struct AttemptAnswer {
    qint64 questionId = 0;  // Test.id
    QString given;          // "A".."E", empty when unanswered
    QString right;          // Test.Otvet at the time
};

struct Attempt {
    qint64 id = 0;  // assigned by storeAttempt()
    qint64 studentId = 0;
    QString studentName;
    QDateTime taken;  // local date and time, to the second
    AttemptKind kind = AttemptKind::Chapter;
    // A chapter test's chapter, level and variant; none for the final test.
    std::optional<qint64> chapter, level, variant;
    int right = 0;
    int total = 0;
    qint64 percent = 0;  // as graded
    // Whether the chapter test reached its level's threshold; none for the
    // final test, which has no threshold.
    std::optional<bool> passed;
    std::optional<int> mark;  // the mark the attempt earned, if any
    QVector<AttemptAnswer> answers;
};

// The answers of a finished test from the reader's parallel lists: the
// question ids, the given answers ("-" for none) and the right ones. Entries
// whose id is not a whole number are skipped (a question row without a key
// cannot be pointed at).
QVector<AttemptAnswer> answersFromTest(const QStringList& questionIds,
                                       const QStringList& givenAnswers,
                                       const QStringList& rightAnswers);

// Stores the attempt and its answers. Runs inside the caller's write
// transaction (it neither begins nor commits one), so that the caller stores
// it together with the marks. Sets attempt.id. false with *error on failure;
// the caller rolls back. A textbook without the log (hasAttemptLog()) keeps no
// attempts: nothing is stored, attempt.id is 0, and the result is true.
bool storeAttempt(Connection& connection, Attempt& attempt, QString* error);

// Stores an attempt that comes with no marks (the final test) in a
// transaction of its own: all of it or nothing (nothing, and true, without
// the log).
bool recordAttempt(Connection& connection, Attempt& attempt, QString* error);

// "YYYY-MM-DD HH:MM:SS", the stored form of Taken.
QString attemptTimeText(const QDateTime& taken);

// The select behind the reader's history grid: one parameter, the student's
// Users.id; columns Taken, TestText, Score ("7 из 10") and Mark, newest first.
QString studentHistoryQuery();

}  // namespace tb
