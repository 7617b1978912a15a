/*
 * Computes a chapter's question and level figures from the logged attempts. chapterStats runs two
 * queries: readTallies gathers one Tally per question, with its counts and single responses, and
 * readLevels lets the database group whole tests by level. Only after both have succeeded does
 * statOf turn each tally into its final figures, calling discrimination for the index, and the
 * questions are then sorted. readTallies and readLevels write through their error pointer
 * unchecked, so chapterStats gives them a local string and its own caller may pass null.
 */
#include "common/results/questionstats.h"

#include <QHash>
#include <QVariant>

#include <algorithm>
#include <array>
#include <cmath>

#include "common/db/connection.h"

namespace tb {

namespace {

// One logged answer with its whole test's percentage, the key by which discrimination ranks the
// responses; the attempt id breaks ties.
struct Response {
    qint64 percent;
    qint64 attempt;
    bool right;
};

struct Tally {
    QuestionStat stat;
    std::array<int, 5> wrong{};  // A..E
    std::vector<Response> responses;
};

QString fieldText(const QVariant& v) {
    return v.isValid() && !v.isNull() ? v.toString() : QString();
}

// Numbers as numbers, anything else after them as text.
bool numericLess(const QString& a, const QString& b) {
    // "2" comes before "10", and both come before "A" or an empty text, which toLongLong rejects.
    bool okA = false, okB = false;
    const qint64 x = a.toLongLong(&okA), y = b.toLongLong(&okB);
    if (okA && okB)
        return x < y;
    if (okA != okB)
        return okA;
    return a < b;
}

std::optional<double> discrimination(std::vector<Response>& r) {
    const int n = int(r.size());
    if (n < kMinAnswersToJudge)
        return std::nullopt;
    // Weakest first; equal percentages in the order the attempts were stored,
    // so the groups are the same on every run.
    std::sort(r.begin(), r.end(), [](const Response& a, const Response& b) {
        return a.percent != b.percent ? a.percent < b.percent : a.attempt < b.attempt;
    });
    // Ten answers give 0.27 * 10 = 2.7, rounded to groups of 3. With 3 right in the upper group
    // and 1 in the lower, the index is (3 - 1) / 3, about 0.67. From the minimum of ten answers
    // up, the two groups never share a response.
    const int k = std::max(1, int(std::lround(kDiscriminationGroup * n)));
    int lower = 0, upper = 0;
    for (int i = 0; i < k; ++i) {
        lower += r[size_t(i)].right;
        upper += r[size_t(n - 1 - i)].right;
    }
    return double(upper - lower) / k;
}

// Every question of the chapter with each of its logged answers, tallied.
bool readTallies(Connection& c, qint64 chapter, std::vector<Tally>* tallies, QString* error) {
    // One row per logged answer (or one row without an answer), with the
    // percentage of the test it was part of.
    Statement st = c.prepare(QStringLiteral(
        "SELECT t.\"id\", t.\"Uroven\", t.\"Variant\", t.\"Nomer\", aa.\"id_attempt\", "
        "aa.\"Given\", aa.\"Otvet\", a.\"Percent\" FROM \"Test\" t "
        "LEFT JOIN \"AttemptAnswers\" aa ON aa.\"id_test\" = t.\"id\" "
        "LEFT JOIN \"Attempts\" a ON a.\"id\" = aa.\"id_attempt\" "
        "WHERE t.\"NomerGlavy\" = ?"));
    if (!st.isValid()) {
        *error = st.error();
        return false;
    }
    st.bind(1, chapter);
    // Maps a question id to its position in the vector; a position stays valid when push_back
    // moves the tallies, a pointer would not.
    QHash<qint64, int> index;
    while (st.next()) {
        const qint64 id = st.value(0).toLongLong();
        auto it = index.find(id);
        if (it == index.end()) {
            it = index.insert(id, int(tallies->size()));
            Tally t;
            t.stat.questionId = id;
            t.stat.level = fieldText(st.value(1));
            t.stat.variant = fieldText(st.value(2));
            t.stat.number = fieldText(st.value(3));
            tallies->push_back(std::move(t));
        }
        const QVariant attempt = st.value(4);
        if (!attempt.isValid() || attempt.isNull())
            continue;  // a question nobody has answered yet
        Tally& t = (*tallies)[size_t(*it)];
        const QString given = fieldText(st.value(5));
        const QString rightLetter = fieldText(st.value(6));
        // An empty answer is never right, even where the stored right letter is empty too; it
        // still counts as answered and enters the responses as not right.
        const bool right = !given.isEmpty() && given == rightLetter;
        ++t.stat.answered;
        if (right) {
            ++t.stat.right;
        } else if (given.size() == 1 && given[0] >= u'A' && given[0] <= u'E') {
            ++t.wrong[size_t(given[0].unicode() - u'A')];
        }
        t.responses.push_back({st.value(7).toLongLong(), attempt.toLongLong(), right});
    }
    *error = st.error();
    // The loop ends alike after the last row and on a failure, so the error text tells the two
    // apart.
    return error->isEmpty();
}

// A question's figures from its tally.
QuestionStat statOf(Tally& t) {
    QuestionStat s = t.stat;
    s.shareRight = s.answered > 0 ? double(s.right) / s.answered : 0.0;
    s.tooFew = s.answered < kMinAnswersToJudge;
    // The first letter wins a tie.
    for (int i = 0; i < 5; ++i) {
        // commonWrongCount starts at 0, so a question without wrong letters keeps commonWrong
        // empty.
        if (t.wrong[size_t(i)] > s.commonWrongCount) {
            s.commonWrongCount = t.wrong[size_t(i)];
            s.commonWrong = QString(QChar(u'A' + i));
        }
    }
    s.discrimination = discrimination(t.responses);
    return s;
}

// The chapter's tests per level: taken, passed, and the students who earned
// the level's mark; levels 1 to 3 always, in order.
bool readLevels(Connection& c, qint64 chapter, QVector<LevelStat>* levels, QString* error) {
    // CASE without ELSE yields NULL for a test not passed, and COUNT DISTINCT skips NULL. A
    // student with two passes and one failure at a level adds 3 to attempts, 2 to passed and 1 to
    // students.
    Statement lv = c.prepare(QStringLiteral(
        "SELECT \"Uroven\", COUNT(*), SUM(\"Passed\"), "
        "COUNT(DISTINCT CASE WHEN \"Passed\" = 1 THEN \"id_name\" END) FROM \"Attempts\" "
        "WHERE \"Kind\" = 'chapter' AND \"NomerGlavy\" = ? GROUP BY \"Uroven\""));
    if (!lv.isValid()) {
        *error = lv.error();
        return false;
    }
    lv.bind(1, chapter);
    for (int l = 1; l <= 3; ++l)
        levels->push_back({l, 0, 0, 0});
    while (lv.next()) {
        const int level = int(lv.value(0).toLongLong());
        auto it = std::find_if(levels->begin(), levels->end(),
                               [&](const LevelStat& s) { return s.level == level; });
        if (it == levels->end()) {
            levels->push_back({level, 0, 0, 0});
            // push_back may move the elements, so the iterator is taken anew.
            it = levels->end() - 1;
        }
        it->attempts = int(lv.value(1).toLongLong());
        it->passed = int(lv.value(2).toLongLong());
        it->students = int(lv.value(3).toLongLong());
    }
    *error = lv.error();
    if (!error->isEmpty())
        return false;
    std::sort(levels->begin(), levels->end(),
              [](const LevelStat& a, const LevelStat& b) { return a.level < b.level; });
    return true;
}

}  // namespace

bool chapterStats(Connection& c, qint64 chapter, ChapterStats* out, QString* error) {
    // A reused result starts empty; on failure questions stays empty, but levels may hold entries
    // already added.
    out->questions.clear();
    out->levels.clear();
    QString e;
    std::vector<Tally> tallies;
    if (!readTallies(c, chapter, &tallies, &e) || !readLevels(c, chapter, &out->levels, &e)) {
        if (error)
            *error = e.isEmpty() ? c.error() : e;
        return false;
    }
    for (Tally& t : tallies)
        out->questions.push_back(statOf(t));
    std::sort(out->questions.begin(), out->questions.end(),
              [](const QuestionStat& a, const QuestionStat& b) {
                  if (a.level != b.level)
                      return numericLess(a.level, b.level);
                  if (a.variant != b.variant)
                      return numericLess(a.variant, b.variant);
                  if (a.number != b.number)
                      return numericLess(a.number, b.number);
                  return a.questionId < b.questionId;
              });
    return true;
}

}  // namespace tb
