#include "reader/logic/testlogic.h"

#include <QFile>
#include <QSet>

#include <cfenv>
#include <chrono>
#include <cmath>

#include "common/classroom/classroom.h"
#include "common/content/coursecheck.h"
#include "common/content/questionpage.h"
#include "common/course/answers.h"
#include "common/course/pagepaths.h"
#include "common/db/connection.h"
#include "common/db/dataset.h"
#include "common/results/gradingrules.h"

namespace reader {

// The course check counts what the final test draws; both read one quota.
static_assert(FinalTestQuota[0][0] == tb::kFinalTestPerLevel[0] &&
                  FinalTestQuota[0][1] - FinalTestQuota[0][0] == tb::kFinalTestPerLevel[1] &&
                  FinalTestQuota[0][2] - FinalTestQuota[0][1] == tb::kFinalTestPerLevel[2] &&
                  FinalTestQuota[2][0] - FinalTestQuota[0][2] == tb::kFinalTestPerLevel[0] &&
                  FinalTestQuota[2][1] - FinalTestQuota[2][0] == tb::kFinalTestPerLevel[1] &&
                  FinalTestQuota[2][2] - FinalTestQuota[2][1] == tb::kFinalTestPerLevel[2],
              "the course check and the final test disagree on the quota");

namespace {

// A value as the views give it as text: whole numbers in decimal, no value
// as empty text.
QString fieldValueText(const QVariant& v) {
    if (!v.isValid() || v.isNull())
        return QString();
    if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int)
        return QString::number(v.toLongLong());
    return v.toString();
}

}  // namespace

// --- TestState ---

void TestState::clear() {
    QuestionFiles.clear();
    RightAnswers.clear();
    GivenAnswers.clear();
    QuestionIds.clear();
    items.clear();
    drawn_.clear();
}

void TestState::reserve(int n) {
    QuestionFiles.reserve(n);
    RightAnswers.reserve(n);
    GivenAnswers.reserve(n);
    QuestionIds.reserve(n);
    items.reserve(n);
    drawn_.reserve(n);
}

void TestState::addQuestion(const QString& path, const QString& otvet, const QString& id) {
    QuestionFiles.append(path);
    RightAnswers.append(otvet);
    GivenAnswers.append(QStringLiteral("-"));
    QuestionIds.append(id);
    drawn_.insert(id);
    items.append(QString::number(items.size() + 1) + QStringLiteral(" - *"));
}

void TestState::setAnswer(int i, const QString& letter) {
    if (i < 0 || i >= GivenAnswers.size() || i >= items.size())
        return;
    GivenAnswers[i] = letter;
    items[i] = QString::number(i + 1) + QStringLiteral(" - ") + letter;
}

QString TestState::spokenItem(int i) const {
    const bool answered = i >= 0 && i < GivenAnswers.size() &&
                          GivenAnswers[i] != QLatin1String("-") && !GivenAnswers[i].isEmpty();
    return QStringLiteral("Вопрос %1 из %2, %3")
        .arg(i + 1)
        .arg(GivenAnswers.size())
        .arg(answered ? QStringLiteral("отвечен") : QStringLiteral("не отвечен"));
}

QStringList TestState::answerNames(const QString& pagePath) {
    tb::QuestionPage page;
    QFile file(pagePath);
    // A question page is a few kilobytes; anything far larger is no page of
    // the template.
    const bool parsed = file.open(QIODevice::ReadOnly) && file.size() < 1 << 20 &&
                        tb::parseQuestionPage(file.readAll(), &page);
    QStringList names;
    for (int i = 0; i < 5; ++i) {
        QString name = QStringLiteral("Ответ ") + QChar(u'A' + i);
        const QString option = parsed ? page.options.value(i).simplified() : QString();
        if (!option.isEmpty())
            name += QStringLiteral(": ") + option;
        names << name;
    }
    return names;
}

// --- RandomGenerator ---

RandomGenerator::RandomGenerator() {
    reseed();
}

void RandomGenerator::reseed() {
    // The clock alone can repeat between two quick assemblies on a coarse
    // clock; mixing in a per-process counter keeps successive seeds apart.
    static quint64 counter = 0;
    const quint64 now =
        static_cast<quint64>(std::chrono::high_resolution_clock::now().time_since_epoch().count());
    std::seed_seq seq{static_cast<quint32>(now), static_cast<quint32>(now >> 32),
                      static_cast<quint32>(++counter)};
    engine_.seed(seq);
}

int RandomGenerator::draw(int k) {
    if (k <= 0)
        return 0;
    std::uniform_int_distribution<int> d(0, k - 1);
    return d(engine_);
}

// --- DatasetPool ---

int DatasetPool::count() const {
    return ds_.recordCount();
}

bool DatasetPool::setRow(int recNo) {
    if (recNo < 1 || recNo > ds_.recordCount()) {
        error_ = ds_.recordCount() == 0 ? QStringLiteral("Нет ни одного вопроса.")
                                        : QStringLiteral("В выборке нет строки № %1.").arg(recNo);
        return false;
    }
    row_ = recNo;
    error_.clear();
    return true;
}

QString DatasetPool::field(const char* name) const {
    int index = -1;
    for (const auto& [n, i] : fields_) {
        if (n == name) {
            index = i;
            break;
        }
    }
    if (index < 0) {
        index = ds_.fieldIndex(QString::fromLatin1(name));
        fields_.emplace_back(name, index);
    }
    if (row_ < 1 || index < 0)
        return ds_.fieldText(QString::fromLatin1(name));
    if (qstrcmp(name, "id") != 0)
        return fieldValueText(ds_.displayValue(row_ - 1, index));
    if (ids_.isEmpty()) {
        const int n = ds_.recordCount();
        ids_.reserve(n);
        for (int r = 0; r < n; ++r)
            ids_ << fieldValueText(ds_.displayValue(r, index));
    }
    return ids_.value(row_ - 1);
}

void DatasetPool::finish() {
    ids_.clear();
    fields_.clear();
    if (row_ < 1)
        return;
    const int row = row_;
    row_ = 0;
    if (row != ds_.recNo() && !ds_.setRecNo(row))
        error_ = ds_.error();
}

// --- LevelPool ---

bool LevelPool::load(int chapter, int level, QString* error) {
    ids_.clear();
    drawn_.clear();
    row_ = 0;
    readRow_ = 0;
    readFields_.clear();
    // The level query's condition, so that the engine reads the rows by the
    // same path as for the level query (the chapter index, or the table
    // where a file has none) and they come in the same order. A file gives
    // the fields of the few drawn rows quickest one row at a time; on a
    // server each such read is a round trip, so there the fields a draw
    // reads come with the ids.
    withFields_ = conn_.isServer();
    tb::Statement st = conn_.prepare(
        withFields_ ? QStringLiteral("SELECT id, Variant, Nomer, Otvet FROM Test WHERE "
                                     "NomerGlavy = ?1 AND Uroven = ?2")
                    : QStringLiteral("SELECT id FROM Test WHERE NomerGlavy = ?1 AND Uroven = ?2"));
    if (!st.isValid()) {
        if (error)
            *error = conn_.error();
        return false;
    }
    st.bind(1, chapter);
    st.bind(2, level);
    while (st.next()) {
        ids_ << fieldValueText(st.value(0));
        if (withFields_)
            drawn_.push_back({st.value(1), st.value(2), st.value(3)});
    }
    if (!st.error().isEmpty()) {
        ids_.clear();
        drawn_.clear();
        if (error)
            *error = st.error();
        return false;
    }
    return true;
}

bool LevelPool::setRow(int recNo) {
    if (recNo < 1 || recNo > ids_.size()) {
        error_ = ids_.isEmpty() ? QStringLiteral("Нет ни одного вопроса.")
                                : QStringLiteral("В выборке нет строки № %1.").arg(recNo);
        return false;
    }
    row_ = recNo;
    error_.clear();
    return true;
}

QString LevelPool::field(const char* name) const {
    if (row_ < 1)
        return QString();
    const QString key = QString::fromLatin1(name).toUpper();
    if (key == QLatin1String("ID"))
        return ids_[row_ - 1];
    if (withFields_) {
        const DrawnFields& d = drawn_[row_ - 1];
        if (key == QLatin1String("VARIANT"))
            return fieldValueText(d.variant);
        if (key == QLatin1String("NOMER"))
            return fieldValueText(d.nomer);
        if (key == QLatin1String("OTVET"))
            return fieldValueText(d.otvet);
    }
    if (readRow_ != row_) {
        readRow_ = row_;
        readFields_.clear();
        tb::Statement st = conn_.prepare(QStringLiteral("SELECT * FROM Test WHERE id = ?1"));
        if (st.isValid()) {
            bool whole = false;
            const qint64 id = ids_[row_ - 1].toLongLong(&whole);
            st.bind(1, whole ? QVariant(id) : QVariant(ids_[row_ - 1]));
            if (st.next()) {
                for (int i = 0; i < st.columnCount(); ++i)
                    readFields_.insert(st.columnName(i).toUpper(), fieldValueText(st.value(i)));
            }
        }
    }
    return readFields_.value(key);
}

// --- drawing ---

namespace {

// One pass: draw a row, add it unless it is in already. Returns false when the
// row cannot be made current. *added tells whether the pass added a question.
bool drawPass(TestState& state, QuestionPool& pool, RandomGenerator& rng,
              const std::function<QString(const QuestionPool&)>& pathOf, bool* added) {
    *added = false;
    const int k = pool.count();
    if (!pool.setRow(rng.draw(k) + 1))
        return false;
    const QString id = pool.field("id");
    if (state.IsDrawn(id))
        return true;
    state.addQuestion(pathOf(pool), pool.field("Otvet"), id);
    *added = true;
    return true;
}

}  // namespace

bool drawChapterTest(TestState& state, QuestionPool& pool, RandomGenerator& rng,
                     const QString& programFolder, QString* error) {
    const auto pathOf = [&programFolder](const QuestionPool& p) {
        return tb::questionPagePath(programFolder, p.field("NomerGlavy"), p.field("Uroven"),
                                    p.field("Variant"), p.field("Nomer"));
    };
    const auto failed = [&] {
        state.clear();
        if (error)
            *error = pool.error();
        pool.finish();
        return false;
    };
    // Test.id is unique in a sound file, and then this is the pool's row
    // count. A damaged table may repeat an id or leave it empty: drawing until
    // the test held one question per row would then never end, so the draw
    // ends once every distinct id is in (a repeated id gives one question).
    QSet<QString> ids;
    const int k = pool.count();
    for (int r = 1; r <= k; ++r) {
        if (!pool.setRow(r))
            return failed();
        ids.insert(pool.field("id"));
    }
    const int target = ids.size();
    state.reserve(state.count() + target);
    do {
        bool added = false;
        if (!drawPass(state, pool, rng, pathOf, &added))
            return failed();
    } while (state.count() < target);
    pool.finish();
    return true;
}

FinalTestResult drawFinalTest(TestState& state, QuestionPool& pool, RandomGenerator& rng,
                              const QString& programFolder, const LoadPool& loadPool,
                              QString* error) {
    for (const int c : FinalTestChapters) {
        for (int l = 1; l <= 3; ++l) {
            QString loadError;
            if (!loadPool(c, l, &loadError)) {
                if (error)
                    *error = loadError;
                return FinalTestResult::Failed;
            }
            const int target = FinalTestQuota[c - 1][l - 1];
            const QString chapter = QString::number(c);
            const QString level = QString::number(l);
            const auto pathOf = [&](const QuestionPool& p) {
                return tb::questionPagePath(programFolder, chapter, level, p.field("Variant"),
                                            p.field("Nomer"));
            };

            // A pool may hold fewer distinct questions than its step needs
            // (or none): drawing until the quota is met would then never end.
            // Count what this pool can still give and stop once it is all in;
            // the next step goes on from there. An empty pool adds nothing.
            QSet<QString> left;
            const int k = pool.count();
            for (int r = 1; r <= k; ++r) {
                if (!pool.setRow(r)) {
                    if (error)
                        *error = pool.error();
                    pool.finish();
                    return FinalTestResult::Failed;
                }
                const QString id = pool.field("id");
                if (!state.IsDrawn(id))
                    left.insert(id);
            }
            int remaining = left.size();
            while (remaining > 0 && state.count() < target) {
                bool added = false;
                if (!drawPass(state, pool, rng, pathOf, &added)) {
                    if (error)
                        *error = pool.error();
                    pool.finish();
                    return FinalTestResult::Failed;
                }
                if (added)
                    --remaining;
            }
            pool.finish();
        }
    }
    return state.count() > 0 ? FinalTestResult::Ok : FinalTestResult::Empty;
}

QString finalTestEmptyMessage() {
    return QStringLiteral("В базе данных нет ни одного вопроса для итогового теста.");
}

// --- grading ---

int countRight(const QStringList& givenAnswers, const QStringList& rightAnswers) {
    int right = 0;
    const int n = std::min(givenAnswers.size(), rightAnswers.size());
    for (int i = 0; i < n; ++i) {
        // A right answer stored in lower case or with a Cyrillic look-alike
        // counts as its Latin capital, the letter of the answer buttons.
        if (givenAnswers[i] == tb::normalizeAnswerLetter(rightAnswers[i]))
            ++right;
    }
    return right;
}

qint64 percentage(int right, int n) {
    if (n < 1)
        return 0;
    // Extended precision, as the marks have always been worked out: 100 / n
    // first, then times the right answers. Halves go to the even neighbour,
    // so 79.5 and 89.5 reach the thresholds 80 and 90.
    const long double p = 100.0L / n * right;
    const int oldMode = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const long double rounded = std::nearbyint(p);
    std::fesetround(oldMode);
    return static_cast<qint64>(rounded);
}

bool passed(int level, qint64 p) {
    return level >= 1 && level <= tb::kGradedLevels && p >= tb::kPassPercent[level - 1];
}

int markForLevel(int level) {
    return level >= 1 && level <= tb::kGradedLevels ? tb::kLevelMark[level - 1] : 0;
}

QString markFieldForLevel(int level) {
    if (level >= 1 && level <= 3)
        return QStringLiteral("Tur%1").arg(level);
    return QString();
}

QString scoreMessage(int right, int n) {
    return QStringLiteral("Верных ответов: ") + QString::number(right) + QStringLiteral(" из ") +
           QString::number(n);
}

void takeDraw(TestState& state, const tb::classroom::Draw& draw, const QString& programFolder) {
    state.clear();
    state.reserve(int(draw.questions.size()));
    for (const tb::classroom::DrawnQuestion& q : draw.questions)
        state.addQuestion(
            tb::questionPagePath(programFolder, q.chapter, q.level, q.variant, q.number), QString(),
            QString::number(q.id));
}

QVector<tb::classroom::GivenAnswer> givenAnswers(const TestState& state) {
    QVector<tb::classroom::GivenAnswer> out;
    out.reserve(state.count());
    for (int i = 0; i < state.count(); ++i)
        out.push_back({state.QuestionIds[i].toLongLong(), state.GivenAnswers.value(i)});
    return out;
}

}  // namespace reader
