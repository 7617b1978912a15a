/*
 * Picks what a finished test stores and packs its taker, score and answers into one attempt;
 * neither function writes anything itself.
 */
#include "reader/logic/testend.h"

#include "reader/logic/testlogic.h"

namespace reader {

TestEndStore whatTestEndStores(bool signedIn, bool finalTest) {
    // Tested first, so a guest's final test stores nothing either.
    if (!signedIn)
        return TestEndStore::Nothing;
    return finalTest ? TestEndStore::AttemptOnly : TestEndStore::MarksAndAttempt;
}

tb::Attempt finishedAttempt(const TestState& state, const FinishedTest& test, int right, int total,
                            qint64 percent) {
    tb::Attempt a;
    a.studentId = test.studentId;
    a.studentName = test.studentName;
    a.taken = test.taken;
    a.right = right;
    a.total = total;
    a.percent = percent;
    a.answers = tb::answersFromTest(state.QuestionIds, state.GivenAnswers, state.RightAnswers);
    // A final test mixes chapters 1 and 3, so chapter and variant are not copied, even if test
    // carries them.
    if (test.finalTest) {
        a.kind = tb::AttemptKind::Final;
    } else {
        a.kind = tb::AttemptKind::Chapter;
        a.chapter = test.chapter;
        a.variant = test.variant;
    }
    return a;
}

}  // namespace reader
