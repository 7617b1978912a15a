#pragma once

// What a finished test leaves behind, without a window: whether it stores
// marks, logs the attempt or leaves nothing, and the attempt as the attempt
// log keeps it. The test panel grades the test and stores what this says.

#include <QDateTime>
#include <QString>

#include <optional>

#include "common/results/attemptlog.h"

namespace reader {

struct TestState;

enum class TestEndStore {
    Nothing,          // a guest's test leaves nothing behind
    AttemptOnly,      // a signed-in student's final test: the attempt is
                      // logged, no marks are stored
    MarksAndAttempt,  // a signed-in student's chapter test: the marks and
                      // the attempt, together (MarksStore)
};

TestEndStore whatTestEndStores(bool signedIn, bool finalTest);

// Who took the finished test, and which one.
struct FinishedTest {
    qint64 studentId = 0;
    QString studentName;
    QDateTime taken;
    bool finalTest = false;
    // A chapter test's chapter and variant, where they are whole numbers.
    std::optional<qint64> chapter, variant;
};

// The attempt of a finished test with its answers; level, pass and mark
// are the grading's to set.
tb::Attempt finishedAttempt(const TestState& state, const FinishedTest& test, int right, int total,
                            qint64 percent);

}  // namespace reader
