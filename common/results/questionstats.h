#pragma once

// Item statistics of a chapter's test questions, from the attempt log only:
// how often each question was answered, the share of right answers, the wrong
// letter chosen most often and a discrimination index; and, per level, how
// many chapter tests were taken and passed. Computed from one pass over the
// chapter's answers, never one query per question.

#include <QString>
#include <QVector>

#include <optional>

namespace tb {

class Connection;

// Fewer answers than this say too little about a question to judge it: the
// question is marked, and no discrimination index is given.
inline constexpr int kMinAnswersToJudge = 10;

// The share of answers in each of the upper and lower groups of the
// discrimination index.
inline constexpr double kDiscriminationGroup = 0.27;

struct QuestionStat {
    qint64 questionId = 0;
    QString level, variant, number;  // the question row's Uroven, Variant, Nomer as text
    int answered = 0;                // answers logged, unanswered ones included
    int right = 0;
    double shareRight = 0;  // right / answered; 0 when never answered
    QString commonWrong;    // the wrong letter chosen most often; empty when none
    int commonWrongCount = 0;
    // Share right in the upper group minus share right in the lower group,
    // the groups being the 27 % best and 27 % weakest of the attempts that
    // answered the question, by their whole test's percentage. From -1 to 1;
    // none while the question is answered too few times.
    std::optional<double> discrimination;
    bool tooFew = true;  // answered fewer than kMinAnswersToJudge times
};

struct LevelStat {
    int level = 0;
    int attempts = 0;  // chapter tests of this level taken
    int passed = 0;    // of them passed
    int students = 0;  // students who earned the level's mark
};

struct ChapterStats {
    // Every question of the chapter in Test, answered or not, ordered by
    // level, variant and number.
    QVector<QuestionStat> questions;
    // Levels 1 to 3 of the chapter's tests, in order, whether taken or not,
    // and any other level the log holds for the chapter.
    QVector<LevelStat> levels;
};

// The statistics of one chapter. The answers of final tests count for their
// questions too, each judged against its own test's percentage.
// false with *error on failure.
bool chapterStats(Connection& connection, qint64 chapter, ChapterStats* out, QString* error);

}  // namespace tb
