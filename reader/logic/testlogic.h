#pragma once

// What the reader's tests need without a window: the test state, the random
// generator, drawing a chapter test and a final test from the question pools,
// and grading. The main window keeps one TestState and one RandomGenerator and
// mirrors TestState::items into its question list box.

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <functional>
#include <optional>
#include <random>
#include <utility>
#include <vector>

namespace tb {
class Connection;
class Dataset;
namespace classroom {
struct Draw;
struct GivenAnswer;
}  // namespace classroom
}  // namespace tb

namespace reader {

// The running test: four parallel lists, entry i of each belonging to
// question i (from 0), which is item i of the question list box.
struct TestState {
    QStringList QuestionFiles;  // full path of the question page
    QStringList RightAnswers;   // Test.Otvet as text
    QStringList GivenAnswers;   // "-" until answered, then "A".."E"
    QStringList QuestionIds;    // Test.id as text
    QStringList items;          // texts of the question list box
    // What a screen reader says for item i: "Вопрос 3 из 12, отвечен".
    QString spokenItem(int i) const;
    // The screen reader's names of the five answer buttons for the question
    // page at path: "Ответ A: <the option's text>" where the page is in the
    // course's question template, "Ответ A" otherwise.
    static QStringList answerNames(const QString& pagePath);

    // Questions are added through addQuestion() and dropped by clear() only,
    // which keep the set of drawn ids beside QuestionIds.
    void clear();
    // Room for n questions (a draw knows how many it adds).
    void reserve(int n);
    int count() const { return QuestionFiles.size(); }
    // Whether QuestionIds holds id (exact, case-sensitive text comparison).
    // Constant time: the draw asks it on every pass.
    bool IsDrawn(const QString& id) const { return drawn_.contains(id); }
    // Appends an unanswered question and its list item "<n> - *".
    void addQuestion(const QString& path, const QString& otvet, const QString& id);
    // Records letter as the answer to question i and rewrites its item as
    // "<i+1> - <letter>". An index outside the lists does nothing.
    void setAnswer(int i, const QString& letter);

private:
    QSet<QString> drawn_;  // the entries of QuestionIds
};

// The window's one pseudo-random generator.
class RandomGenerator {
public:
    RandomGenerator();  // seeded from the clock
    explicit RandomGenerator(quint64 seed) : engine_(seed) {}
    void seed(quint64 seed) { engine_.seed(seed); }
    // Seeds from the high-resolution clock, so that two test assemblies give
    // different orders.
    void reseed();
    // A whole number r with 0 <= r < k, every value equally likely; 0 when
    // k <= 0.
    int draw(int k);

private:
    std::mt19937_64 engine_;
};

// The rows a test is drawn from: a row count, a current row chosen by its
// 1-based number, and the current row's fields read as text.
class QuestionPool {
public:
    virtual ~QuestionPool() = default;
    virtual int count() const = 0;
    // false (with error()) when the row cannot be made current.
    virtual bool setRow(int recNo) = 0;
    virtual QString field(const char* name) const = 0;
    virtual QString error() const = 0;
    // The draw of a pool is over (or has failed): the row chosen last is
    // where the pool's source is left. The draws call it once per pool.
    virtual void finish() {}
};

// The pool over an open query view (the window's tblQtest). Choosing a row
// only marks it, and its fields are read from the view's rows: a draw picks
// rows thousands of times, and moving the view each time would announce
// every move. finish() moves the view once, onto the row chosen last.
class DatasetPool : public QuestionPool {
public:
    explicit DatasetPool(tb::Dataset& ds) : ds_(ds) {}
    int count() const override;
    bool setRow(int recNo) override;
    QString field(const char* name) const override;
    QString error() const override { return error_; }
    void finish() override;

private:
    tb::Dataset& ds_;
    int row_ = 0;  // 1-based; 0: none chosen since the last finish()
    QString error_;
    // Field positions by the names the draws ask for (string literals).
    mutable std::vector<std::pair<const char*, int>> fields_;
    // The ids as text, by row, made once per draw: a draw asks for the id of
    // a row again and again.
    mutable QStringList ids_;
};

// The pool of one chapter and level for the final test, read from the bank
// as ids only, in the order in which the level query gives its rows; the
// other fields are read for the rows the draw actually looks at (the
// questions it adds), one row at a time. A bank of thousands of questions
// gives forty. On a server the fields a draw reads (Variant, Nomer, Otvet)
// come with the ids instead, as each read there is a round trip.
class LevelPool : public QuestionPool {
public:
    explicit LevelPool(tb::Connection& connection) : conn_(connection) {}
    // Loads the ids of chapter and level (all variants). false with *error.
    bool load(int chapter, int level, QString* error);
    int count() const override { return int(ids_.size()); }
    bool setRow(int recNo) override;
    QString field(const char* name) const override;
    QString error() const override { return error_; }

private:
    tb::Connection& conn_;
    QStringList ids_;
    struct DrawnFields {
        QVariant variant, nomer, otvet;
    };
    bool withFields_ = false;
    std::vector<DrawnFields> drawn_;  // by row, beside ids_, with withFields_
    int row_ = 0;
    QString error_;
    // The fields of the row read last, by field name in upper case.
    mutable int readRow_ = 0;
    mutable QHash<QString, QString> readFields_;
};

// Draws every question of an opened chapter-test pool into state, in random
// order: pass after pass (at least one), each drawing a row and adding it
// unless its id is drawn already, until the state holds as many questions as
// the pool holds distinct ids when the draw begins: with Test.id unique that
// is every row; a repeated or empty id counts once, so the draw ends for any
// pool. The caller clears the state and reseeds first.
// Page paths: tb::questionPagePath over the row's NomerGlavy, Uroven, Variant
// and Nomer as they stand. The pool is left on the last row drawn.
// On failure (an empty pool has no row to make current) the state is cleared
// and false returns with the data layer's text in *error.
bool drawChapterTest(TestState& state, QuestionPool& pool, RandomGenerator& rng,
                     const QString& programFolder, QString* error = nullptr);

// Cumulative targets of the final test, [chapter - 1][level - 1]: how many
// questions the whole test holds once the draw of that chapter and level is
// done. Chapter 2 is never drawn.
inline constexpr int FinalTestQuota[3][3] = {{4, 16, 20}, {0, 0, 0}, {24, 36, 40}};
inline constexpr int FinalTestChapters[2] = {1, 3};

// Makes pool hold the questions of one chapter and level (all variants); the
// window runs the level query on tblQtest. false with *error on failure.
using LoadPool = std::function<bool(int chapter, int level, QString* error)>;

enum class FinalTestResult {
    Ok,      // the test holds at least one question
    Empty,   // no pool had a question: start nothing
    Failed,  // loading a pool failed: *error holds the data layer's text
};

// Draws the final test: for chapters 1 and 3 and levels 1 to 3 in that order,
// loads the pool and draws from it until the state holds the cumulative quota
// or the pool has nothing left to give. The caller clears the state and
// reseeds first. Page paths use chapter and level as plain decimals and the
// row's Variant and Nomer.
FinalTestResult drawFinalTest(TestState& state, QuestionPool& pool, RandomGenerator& rng,
                              const QString& programFolder, const LoadPool& loadPool,
                              QString* error = nullptr);

// Shown when the final test finds no question at all.
QString finalTestEmptyMessage();

// --- grading ---

// Positions at which the given answer equals the right one exactly.
int countRight(const QStringList& givenAnswers, const QStringList& rightAnswers);
// 100 / n * right in extended precision, rounded to nearest, halves to even
// (79.5 gives 80, 89.5 gives 90). 0 when n < 1.
qint64 percentage(int right, int n);
// Whether p reaches the threshold of the level (1: 90, 2: 80, 3: 90); any
// other level never passes.
bool passed(int level, qint64 p);
// The mark a passed level earns (1: 3, 2: 4, 3: 5); 0 for any other level.
int markForLevel(int level);
// The Results field that holds the mark of the level ("Tur1".."Tur3"), empty
// text for any other level.
QString markFieldForLevel(int level);
// "Верных ответов: <right> из <n>"
QString scoreMessage(int right, int n);

// A test the classroom server drew, in the order it drew it, as the test
// panel shows it: each question's page below programFolder and its id; no
// right answers (they stay on the server). state is cleared first.
void takeDraw(TestState& state, const tb::classroom::Draw& draw, const QString& programFolder);
// The answers given so far for the server's grading: each drawn question's
// id with its letter, "-" for one not answered.
QVector<tb::classroom::GivenAnswer> givenAnswers(const TestState& state);

}  // namespace reader
