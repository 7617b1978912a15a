/*
 * Tests how a chapter test or a final test is put together from a pool of questions, how it is
 * graded, and what is kept of it afterwards. Most tests run on FakePool, whose rows sit in memory,
 * and Bank swaps those rows whenever the final test asks for another chapter and level. The drawn
 * questions land in a TestState, whose parallel lists are then checked against the rows they came
 * from. The last tests repeat the draws over a real database and compare them with each other and
 * with the in-memory draw, which works because a fixed seed gives a fixed sequence of random
 * numbers.
 */
#include <QtTest>

#include <QMap>
#include <QSet>

#include <algorithm>
#include <map>
#include <random>

#include "common/course/pagepaths.h"
#include "common/db/connection.h"
#include "common/db/dataset.h"
#include "common/db/queries.h"
#include "reader/logic/testend.h"
#include "reader/logic/testlogic.h"
#include "support/fixture.h"

using reader::FinalTestResult;
using reader::RandomGenerator;
using reader::TestState;

namespace {

// Used only as the front part of page paths that are compared as text; the draws succeed without
// any question pages being there.
const QString kFolder = QStringLiteral("/prog");

// Every field is text, so that a test can give values such as "01", "x" or an empty string that a
// number could not hold. Rows are written as brace lists in this order, and since all six types
// are the same, two values in the wrong places would still compile.
struct FakeRow {
    QString id, otvet, chapter, level, variant, nomer;
};

// A pool over rows held in memory; the rows can be swapped as the window's
// query would swap them.
class FakePool : public reader::QuestionPool {
public:
    QVector<FakeRow> rows;
    // Zero-based index into rows, while setRow takes numbers from 1. At -1 no row is chosen and
    // field gives empty text.
    int current = -1;
    // Counts refused calls as well as good ones, so zero proves that a draw never touched the
    // pool.
    int setRowCalls = 0;

    int count() const override { return rows.size(); }
    // Row numbers run from 1 to rows.size(). A number outside that range sets the error text and
    // leaves the current row where it was.
    bool setRow(int recNo) override {
        ++setRowCalls;
        if (recNo < 1 || recNo > rows.size()) {
            error_ = QStringLiteral("нет строки");
            return false;
        }
        current = recNo - 1;
        return true;
    }
    // Answers only to the six column names below, compared exactly and with case; another name
    // gives empty text, as does a read before the first setRow.
    QString field(const char* name) const override {
        if (current < 0)
            return QString();
        const FakeRow& r = rows[current];
        const QByteArray n(name);
        if (n == "id")
            return r.id;
        if (n == "Otvet")
            return r.otvet;
        if (n == "NomerGlavy")
            return r.chapter;
        if (n == "Uroven")
            return r.level;
        if (n == "Variant")
            return r.variant;
        if (n == "Nomer")
            return r.nomer;
        return QString();
    }
    QString error() const override { return error_; }

private:
    QString error_;
};

// Rows of one chapter and level, ids "<c><l>-<i>", variants 1 and 2.
QVector<FakeRow> makeRows(int c, int l, int count) {
    // For chapter 2, level 3, the fourth row has id "23-4", answer "E" ('A' + 4), variant 1 + 4 %
    // 2 = 1 and number "4". The fifth wraps round to answer "A" and has variant 2. The ids stay
    // distinct between pools because they begin with the chapter and level.
    QVector<FakeRow> rows;
    for (int i = 1; i <= count; ++i) {
        rows.append({QStringLiteral("%1%2-%3").arg(c).arg(l).arg(i), QString(QChar('A' + i % 5)),
                     QString::number(c), QString::number(l), QString::number(1 + i % 2),
                     QString::number(i)});
    }
    return rows;
}

// The question bank of a final test, keyed by (chapter, level).
struct Bank {
    std::map<std::pair<int, int>, QVector<FakeRow>> pools;
    // The chapter and level of each load in the order asked for, which shows both the sequence of
    // the pools and that no other chapter was read.
    QVector<std::pair<int, int>> loads;
    FakePool pool;

    // The returned function keeps a pointer to this Bank, so the Bank must stay alive and in place
    // while the function is in use. It never reports a failure.
    reader::LoadPool loader() {
        return [this](int c, int l, QString*) {
            loads.append({c, l});
            // Looking up a pair that was never filled adds an empty pool for it, so a missing
            // chapter or level counts as one without questions, not as a load error.
            pool.rows = pools[{c, l}];
            // The old index belongs to the rows just replaced and could lie past the end of a
            // shorter pool, so it is dropped and a row must be chosen again.
            pool.current = -1;
            return true;
        };
    }
    // Every chapter 1 to 5, every level 1 to 3, `size` questions each.
    void fill(int size) {
        // Makes 15 pools although the final test draws on six of them; the others are there to
        // show that they are left alone.
        for (int c = 1; c <= 5; ++c)
            for (int l = 1; l <= 3; ++l)
                pools[{c, l}] = makeRows(c, l, size);
    }
    // Searches the pools in order of chapter and level and gives the first match, or null for an
    // unknown id. The pointer leads into the bank's own rows, so it should be used before the
    // pools are changed.
    const FakeRow* find(const QString& id) const {
        for (const auto& entry : pools)
            for (const FakeRow& r : entry.second)
                if (r.id == id)
                    return &r;
        return nullptr;
    }
};

QStringList numberedItems(int n) {
    QStringList items;
    for (int i = 1; i <= n; ++i)
        items << QStringLiteral("%1 - *").arg(i);
    return items;
}

// The lists of a TestState describe question i at index i, so they must stay equally long. A
// failed QCOMPARE here leaves only this helper: the failure is recorded, but the calling test runs
// on.
void verifyParallel(const TestState& s) {
    QCOMPARE(s.RightAnswers.size(), s.QuestionFiles.size());
    QCOMPARE(s.GivenAnswers.size(), s.QuestionFiles.size());
    QCOMPARE(s.QuestionIds.size(), s.QuestionFiles.size());
    QCOMPARE(s.items.size(), s.QuestionFiles.size());
}

}  // namespace

class TstTestLogic : public QObject {
    Q_OBJECT

    // The chapter and level of each question of a final test, in list order,
    // checking each entry against the row it came from.
    QVector<std::pair<int, int>> groupsOf(const TestState& s, const Bank& bank) {
        // An empty result signals a mismatch. Callers compare the size or the whole list with what
        // they expect, so the mismatch fails the test there and the warning says which entry was
        // at fault.
        QVector<std::pair<int, int>> groups;
        for (int i = 0; i < s.count(); ++i) {
            const FakeRow* r = bank.find(s.QuestionIds[i]);
            if (!r) {
                qWarning("unknown id %s", qPrintable(s.QuestionIds[i]));
                return {};
            }
            // The row's text is turned into numbers and back before the path is built, because a
            // final test makes its paths from the numbers of the pool it asked for.
            const int c = r->chapter.toInt(), l = r->level.toInt();
            if (s.QuestionFiles[i] != tb::questionPagePath(kFolder, QString::number(c),
                                                           QString::number(l), r->variant,
                                                           r->nomer) ||
                s.RightAnswers[i] != r->otvet || s.GivenAnswers[i] != "-") {
                qWarning("entry %d does not match its row", i);
                return {};
            }
            groups.append({c, l});
        }
        return groups;
    }

private slots:
    // --- test state ---

    void answersRewriteTheirItem() {
        TestState s;
        s.addQuestion("/p/1.htm", "A", "11");
        s.addQuestion("/p/2.htm", "B", "12");
        s.addQuestion("/p/3.htm", "C", "13");
        QCOMPARE(s.items, QStringList({"1 - *", "2 - *", "3 - *"}));
        QCOMPARE(s.GivenAnswers, QStringList({"-", "-", "-"}));
        // The item shows the index plus one, so index 1 rewrites "2 - *" to "2 - C". A second
        // answer replaces the first instead of being added to it.
        s.setAnswer(1, "C");
        QCOMPARE(s.items[1], QString("2 - C"));
        s.setAnswer(1, "E");
        QCOMPARE(s.items[1], QString("2 - E"));
        QCOMPARE(s.GivenAnswers[1], QString("E"));
        s.setAnswer(2, "B");
        QCOMPARE(s.items, QStringList({"1 - *", "2 - E", "3 - B"}));
        // Out of range: nothing changes, nothing breaks.
        s.setAnswer(3, "A");
        s.setAnswer(-1, "A");
        QCOMPARE(s.GivenAnswers, QStringList({"-", "E", "B"}));
        verifyParallel(s);

        s.clear();
        QCOMPARE(s.count(), 0);
        verifyParallel(s);
        // After clear the numbering starts again at 1, which shows that it follows the length of
        // the list and not a separate running count.
        s.addQuestion("/p/9.htm", "D", "9");
        QCOMPARE(s.items, QStringList({"1 - *"}));
    }

    void isDrawnComparesExactText() {
        TestState s;
        QVERIFY(!s.IsDrawn("1"));
        s.addQuestion("/p", "A", "10");
        s.addQuestion("/p", "A", "ab");
        QVERIFY(s.IsDrawn("10"));
        QVERIFY(s.IsDrawn("ab"));
        // With "10" and "ab" drawn, each of these would be found by a looser comparison: "1" by a
        // substring search, "010" by comparing numbers, "10 " by trimming, "AB" by ignoring case.
        QVERIFY(!s.IsDrawn("1"));
        QVERIFY(!s.IsDrawn("010"));
        QVERIFY(!s.IsDrawn("10 "));
        QVERIFY(!s.IsDrawn("AB"));
    }

    // --- random generator ---

    void drawStaysInRangeAndCoversIt() {
        RandomGenerator rng(12345);
        // An empty or negative range gives 0 instead of failing, and a range of one has 0 as its
        // single value.
        QCOMPARE(rng.draw(0), 0);
        QCOMPARE(rng.draw(-3), 0);
        for (int i = 0; i < 100; ++i)
            QCOMPARE(rng.draw(1), 0);
        // The seed above is fixed, so the counts are the same in each run and the limits below
        // cannot fail now and then by bad luck.
        const int k = 7, n = 70000;
        QVector<int> seen(k, 0);
        for (int i = 0; i < n; ++i) {
            const int r = rng.draw(k);
            QVERIFY(r >= 0 && r < k);
            ++seen[r];
        }
        // Expected 10000 each; a spread this wide is far outside chance.
        for (int v : seen)
            QVERIFY2(v > 9400 && v < 10600, qPrintable(QString::number(v)));
    }

    void explicitSeedRepeatsTheSequence() {
        RandomGenerator a(99), b(99), c(100);
        QVector<int> sa, sb, sc;
        // The three generators are drawn from in turn. If they shared any state, the calls to one
        // would shift the others and the two with seed 99 would no longer agree.
        for (int i = 0; i < 50; ++i) {
            sa << a.draw(1000);
            sb << b.draw(1000);
            sc << c.draw(1000);
        }
        QCOMPARE(sa, sb);
        QVERIFY(sa != sc);
    }

    // --- chapter test ---

    void chapterTestTakesEveryQuestionOnce_data() {
        QTest::addColumn<int>("k");
        QTest::newRow("one question") << 1;
        QTest::newRow("two questions") << 2;
        QTest::newRow("eleven questions") << 11;
    }
    void chapterTestTakesEveryQuestionOnce() {
        QFETCH(int, k);
        FakePool pool;
        pool.rows = makeRows(2, 3, k);
        TestState s;
        RandomGenerator rng(7);
        QString error;
        QVERIFY(reader::drawChapterTest(s, pool, rng, kFolder, &error));
        verifyParallel(s);
        QCOMPARE(s.items, numberedItems(k));
        QStringList ids = s.QuestionIds;
        QStringList expected;
        for (const FakeRow& r : pool.rows)
            expected << r.id;
        // Both lists are sorted because the drawn order is random. Equal sorted lists mean that
        // every row was taken, none twice and none from elsewhere.
        std::sort(ids.begin(), ids.end());
        std::sort(expected.begin(), expected.end());
        QCOMPARE(ids, expected);
        for (int i = 0; i < k; ++i) {
            // The result is used without a check against end(), which holds because the comparison
            // above has already ended the test if some drawn id is not among the rows.
            const auto it = std::find_if(pool.rows.begin(), pool.rows.end(), [&](const FakeRow& r) {
                return r.id == s.QuestionIds[i];
            });
            QCOMPARE(s.QuestionFiles[i],
                     tb::questionPagePath(kFolder, it->chapter, it->level, it->variant, it->nomer));
            QCOMPARE(s.RightAnswers[i], it->otvet);
            QCOMPARE(s.GivenAnswers[i], QString("-"));
        }
        // The pool stays on the last question drawn (grading reads its chapter).
        QCOMPARE(pool.field("id"), s.QuestionIds.last());
    }

    void chapterTestPagePathUsesFieldTextAsItStands() {
        FakePool pool;
        // Chapter "01" would turn into "1" if it passed through a number, and the empty variant
        // has to reach the path as an empty part. A final test treats the chapter and level
        // differently, as finalTestPathUsesChapterAndLevelNumbers shows.
        pool.rows = {{"5", "B", "01", "2", "", "3"}};
        TestState s;
        RandomGenerator rng(1);
        QVERIFY(reader::drawChapterTest(s, pool, rng, kFolder));
        QCOMPARE(s.QuestionFiles, QStringList({tb::questionPagePath(kFolder, "01", "2", "", "3")}));
    }

    void chapterTestOrdersAreEquallyLikely() {
        FakePool pool;
        pool.rows = makeRows(1, 1, 3);
        // One generator serves all the runs. Making it anew from the same seed inside the loop
        // would give the same order 6000 times.
        RandomGenerator rng(2024);
        QMap<QString, int> orders;
        const int runs = 6000;
        for (int i = 0; i < runs; ++i) {
            TestState s;
            QVERIFY(reader::drawChapterTest(s, pool, rng, kFolder));
            ++orders[s.QuestionIds.join(',')];
        }
        // Three questions have 3! = 6 orders, so about 1000 runs are expected for each, with a
        // standard deviation of about 29. The size is checked first because an order that never
        // came up has no entry in the map and the loop below would not notice it.
        QCOMPARE(orders.size(), 6);
        for (auto it = orders.cbegin(); it != orders.cend(); ++it)
            QVERIFY2(it.value() > 850 && it.value() < 1150, qPrintable(it.key()));
    }

    // A damaged Test table: the draw ends, one question per distinct id.
    void chapterTestFromMalformedPool_data() {
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<QStringList>("expected");  // the distinct ids, sorted
        QTest::newRow("an id repeated") << QStringList{"1", "1", "2"} << QStringList{"1", "2"};
        QTest::newRow("every id the same") << QStringList{"7", "7", "7", "7"} << QStringList{"7"};
        // Empty text counts as an id like any other: three rows without ids give a test of one
        // question.
        QTest::newRow("no ids at all") << QStringList{"", "", ""} << QStringList{""};
        QTest::newRow("one empty id among good ones")
            << QStringList{"", "a", "b"} << QStringList{"", "a", "b"};
    }
    void chapterTestFromMalformedPool() {
        QFETCH(QStringList, ids);
        QFETCH(QStringList, expected);
        FakePool pool;
        // The numbers differ even where the ids repeat, so the rows lead to different pages and it
        // is the id alone that makes two rows the same question.
        for (int i = 0; i < ids.size(); ++i)
            pool.rows.append({ids[i], "A", "1", "1", "1", QString::number(i + 1)});
        TestState s;
        RandomGenerator rng(11);
        QString error;
        QVERIFY2(reader::drawChapterTest(s, pool, rng, kFolder, &error), qPrintable(error));
        verifyParallel(s);
        QStringList drawn = s.QuestionIds;
        std::sort(drawn.begin(), drawn.end());
        QCOMPARE(drawn, expected);
        QCOMPARE(s.items, numberedItems(expected.size()));
    }

    void chapterTestWithEmptyPoolFailsAndLeavesStateEmpty() {
        FakePool pool;
        TestState s;
        RandomGenerator rng(3);
        QString error;
        QVERIFY(!reader::drawChapterTest(s, pool, rng, kFolder, &error));
        // The caller gets a reason along with the failure, and the state holds no half-made test.
        QVERIFY(!error.isEmpty());
        QCOMPARE(s.count(), 0);
        verifyParallel(s);
    }

    void reseedingGivesDifferentOrders() {
        FakePool pool;
        pool.rows = makeRows(1, 2, 20);
        RandomGenerator rng(5);
        // QVERIFY cannot be used in here, since it returns without a value and this lambda returns
        // a list. A failed draw would show instead as a list without the 20 ids checked below.
        const auto assemble = [&] {
            TestState s;
            rng.reseed();
            reader::drawChapterTest(s, pool, rng, kFolder);
            return s.QuestionIds;
        };
        QStringList first = assemble(), second = assemble();
        if (first == second) {  // 1 in 20! by chance; one retry
            first = assemble();
            second = assemble();
        }
        QCOMPARE(first.size(), 20);
        QVERIFY(first != second);

        // Two generators reseeded one right after the other differ as well.
        RandomGenerator a(1), b(1);
        a.reseed();
        b.reseed();
        QVector<int> da, db;
        for (int i = 0; i < 20; ++i) {
            da << a.draw(1000000);
            db << b.draw(1000000);
        }
        QVERIFY(da != db);
    }

    // --- final test ---

    void finalTestHoldsTheQuotaInGroupOrder() {
        Bank bank;
        bank.fill(30);
        TestState s;
        RandomGenerator rng(11);
        // Each of the two chapters gives 4 questions of level 1, 12 of level 2 and 4 of level 3,
        // so 20 a chapter and 40 in all. With 30 rows in each pool none runs short.
        QCOMPARE(reader::drawFinalTest(s, bank.pool, rng, kFolder, bank.loader()),
                 FinalTestResult::Ok);
        verifyParallel(s);
        QCOMPARE(s.count(), 40);
        QCOMPARE(s.items, numberedItems(40));
        QCOMPARE(QSet<QString>(s.QuestionIds.begin(), s.QuestionIds.end()).size(), 40);
        // The six pools are loaded once each, by chapter and then by level, and chapters 2, 4 and
        // 5 are not loaded. The brackets round the list keep the macro from splitting it at its
        // commas.
        QCOMPARE(bank.loads,
                 (QVector<std::pair<int, int>>{{1, 1}, {1, 2}, {1, 3}, {3, 1}, {3, 2}, {3, 3}}));

        const auto groups = groupsOf(s, bank);
        QCOMPARE(groups.size(), 40);
        // items 1-4, 5-16, 17-20, 21-24, 25-36, 37-40
        const QVector<std::pair<int, std::pair<int, int>>> bounds = {
            {4, {1, 1}}, {16, {1, 2}}, {20, {1, 3}}, {24, {3, 1}}, {36, {3, 2}}, {40, {3, 3}}};
        // Counts from 1 and is not reset between groups. Each bound is the number of the last item
        // of its group, so the second group starts at 5 and ends at 16.
        int item = 1;
        for (const auto& b : bounds) {
            for (; item <= b.first; ++item)
                QCOMPARE(groups[item - 1], b.second);
        }
    }

    void finalTestPathUsesChapterAndLevelNumbers() {
        // The pool's own NomerGlavy/Uroven text is not what the path is made of.
        Bank bank;
        // The row sits in the pool for chapter 1, level 1 while its own text says "01" and "x", so
        // the path shows which of the two was used. The other five pools are empty, and one
        // question is enough for Ok.
        bank.pools[{1, 1}] = {{"7", "A", "01", "x", "2", "5"}};
        TestState s;
        RandomGenerator rng(1);
        QCOMPARE(reader::drawFinalTest(s, bank.pool, rng, kFolder, bank.loader()),
                 FinalTestResult::Ok);
        QCOMPARE(s.QuestionFiles, QStringList({tb::questionPagePath(kFolder, "1", "1", "2", "5")}));
    }

    void finalTestTakesAllOfAShortPoolAndGoesOn() {
        Bank bank;
        bank.fill(30);
        // Five rows where twelve are wanted leave the chapter at 4 + 5 = 9 questions after level
        // 2. Level 3 then gives 20 - 9 = 11 instead of its usual 4, and chapter 3 keeps its normal
        // 4, 12 and 4.
        bank.pools[{1, 2}] = makeRows(1, 2, 5);
        TestState s;
        RandomGenerator rng(13);
        QCOMPARE(reader::drawFinalTest(s, bank.pool, rng, kFolder, bank.loader()),
                 FinalTestResult::Ok);
        verifyParallel(s);
        QCOMPARE(s.count(), 40);
        const auto groups = groupsOf(s, bank);
        QCOMPARE(groups.size(), 40);
        // 4 of level 1, all 5 of level 2, then level 3 fills up to 20.
        QVector<std::pair<int, int>> expected;
        expected.fill({1, 1}, 4);
        expected << QVector<std::pair<int, int>>(5, {1, 2})
                 << QVector<std::pair<int, int>>(11, {1, 3})
                 << QVector<std::pair<int, int>>(4, {3, 1})
                 << QVector<std::pair<int, int>>(12, {3, 2})
                 << QVector<std::pair<int, int>>(4, {3, 3});
        QCOMPARE(groups, expected);
        for (const FakeRow& r : bank.pools[{1, 2}])
            QVERIFY(s.IsDrawn(r.id));
    }

    void finalTestWithShortPoolsEverywhere() {
        // Every step short: all there is, 2 + 1 + 0 + 0 + 3 + 1 questions.
        Bank bank;
        bank.pools[{1, 1}] = makeRows(1, 1, 2);
        bank.pools[{1, 2}] = makeRows(1, 2, 1);
        bank.pools[{3, 2}] = makeRows(3, 2, 3);
        bank.pools[{3, 3}] = makeRows(3, 3, 1);
        // These 30 rows of chapter 2 could fill most of the gap, but the test stays at 7
        // questions: a shortage is not made up from a chapter outside the final test.
        bank.pools[{2, 1}] = makeRows(2, 1, 30);
        TestState s;
        RandomGenerator rng(17);
        QCOMPARE(reader::drawFinalTest(s, bank.pool, rng, kFolder, bank.loader()),
                 FinalTestResult::Ok);
        verifyParallel(s);
        QCOMPARE(s.items, numberedItems(7));
        const auto groups = groupsOf(s, bank);
        QCOMPARE(groups, (QVector<std::pair<int, int>>{
                             {1, 1}, {1, 1}, {1, 2}, {3, 2}, {3, 2}, {3, 2}, {3, 3}}));
    }

    void finalTestWithNoQuestionsIsEmpty() {
        Bank bank;
        // The bank is not empty, but its questions belong to chapters the final test does not use.
        // That gives Empty, which is a different result from the Failed of a load that went wrong.
        bank.pools[{2, 1}] = makeRows(2, 1, 10);
        bank.pools[{4, 2}] = makeRows(4, 2, 10);
        TestState s;
        RandomGenerator rng(19);
        QCOMPARE(reader::drawFinalTest(s, bank.pool, rng, kFolder, bank.loader()),
                 FinalTestResult::Empty);
        QCOMPARE(s.count(), 0);
        verifyParallel(s);
        // An empty pool does not end the draw early, so all six are tried before the result is
        // known.
        QCOMPARE(bank.loads.size(), 6);
        // An empty pool is never asked for a row.
        QCOMPARE(bank.pool.setRowCalls, 0);
        QVERIFY(!reader::finalTestEmptyMessage().isEmpty());
    }

    void finalTestExactSizePoolGivesAll() {
        Bank bank;
        bank.fill(30);
        // These pools hold exactly their quota, so the draw has to go on until it finds the very
        // last row that is still free.
        bank.pools[{1, 2}] = makeRows(1, 2, 12);
        bank.pools[{3, 1}] = makeRows(3, 1, 4);
        TestState s;
        RandomGenerator rng(23);
        QCOMPARE(reader::drawFinalTest(s, bank.pool, rng, kFolder, bank.loader()),
                 FinalTestResult::Ok);
        QCOMPARE(s.count(), 40);
        // Positions 4 to 15 are the level 2 questions of chapter 1 and positions 20 to 23 the
        // level 1 questions of chapter 3. The slices are right only for full quotas before them,
        // hence the check for 40 first.
        QStringList level2 = s.QuestionIds.mid(4, 12), chapter3 = s.QuestionIds.mid(20, 4);
        QStringList all2, all3;
        for (const FakeRow& r : bank.pools[{1, 2}])
            all2 << r.id;
        for (const FakeRow& r : bank.pools[{3, 1}])
            all3 << r.id;
        std::sort(level2.begin(), level2.end());
        std::sort(all2.begin(), all2.end());
        std::sort(chapter3.begin(), chapter3.end());
        std::sort(all3.begin(), all3.end());
        QCOMPARE(level2, all2);
        QCOMPARE(chapter3, all3);
    }

    void finalTestNeverRepeatsAnIdAcrossPools() {
        // The same id in two pools (it cannot happen with one Test table, but
        // the duplicate check is global) is taken once, and the draw still ends.
        Bank bank;
        // Level 1 has fewer rows than its quota of 4, so both "1" and "2" are taken. Level 2 then
        // offers "2" again and can add only "3", which makes three questions out of four rows.
        bank.pools[{1, 1}] = {{"1", "A", "1", "1", "1", "1"}, {"2", "A", "1", "1", "1", "2"}};
        bank.pools[{1, 2}] = {{"2", "B", "1", "2", "1", "1"}, {"3", "B", "1", "2", "1", "2"}};
        TestState s;
        RandomGenerator rng(29);
        QCOMPARE(reader::drawFinalTest(s, bank.pool, rng, kFolder, bank.loader()),
                 FinalTestResult::Ok);
        QCOMPARE(s.QuestionIds.size(), 3);
        QCOMPARE(QSet<QString>(s.QuestionIds.begin(), s.QuestionIds.end()).size(), 3);
        QCOMPARE(s.QuestionIds.last(), QString("3"));
    }

    void finalTestStopsOnALoadFailure() {
        Bank bank;
        bank.fill(30);
        int calls = 0;
        // Stands in for Bank's loader, which cannot fail. The second load, chapter 1 level 2,
        // fails after level 1 has already been drawn.
        const reader::LoadPool failing = [&](int c, int l, QString* error) {
            ++calls;
            if (c == 1 && l == 2) {
                *error = QStringLiteral("ошибка базы");
                return false;
            }
            bank.pool.rows = bank.pools[{c, l}];
            return true;
        };
        TestState s;
        RandomGenerator rng(31);
        QString error;
        QCOMPARE(reader::drawFinalTest(s, bank.pool, rng, kFolder, failing, &error),
                 FinalTestResult::Failed);
        // The loader's text reaches the caller unchanged, and the count of two shows that no
        // further pool was tried after the failure.
        QCOMPARE(error, QString("ошибка базы"));
        QCOMPARE(calls, 2);
    }

    // --- grading ---

    void grading_data() {
        // The percentage is rounded to a whole number first, and passing is judged on the rounded
        // value: 26 of 29 is 89.66, becomes 90 and passes level 1.
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("right");
        QTest::addColumn<int>("n");
        QTest::addColumn<qint64>("p");
        QTest::addColumn<bool>("pass");
        QTest::newRow("L1 9 of 10") << 1 << 9 << 10 << qint64(90) << true;
        QTest::newRow("L1 26 of 29 (89.66)") << 1 << 26 << 29 << qint64(90) << true;
        QTest::newRow("L1 17 of 19 (89.47)") << 1 << 17 << 19 << qint64(89) << false;
        // An exact half goes to the even neighbour. So 89.5 rises to 90 here, while 78.5 and 80.5
        // further down fall to 78 and 80; rounding halves up would give 79 and 81.
        QTest::newRow("L1 179 of 200 (89.5 to even)") << 1 << 179 << 200 << qint64(90) << true;
        QTest::newRow("L2 8 of 10") << 2 << 8 << 10 << qint64(80) << true;
        QTest::newRow("L2 35 of 44 (79.55)") << 2 << 35 << 44 << qint64(80) << true;
        QTest::newRow("L2 19 of 24 (79.17)") << 2 << 19 << 24 << qint64(79) << false;
        QTest::newRow("L2 159 of 200 (79.5 to even)") << 2 << 159 << 200 << qint64(80) << true;
        QTest::newRow("L2 157 of 200 (78.5 to even)") << 2 << 157 << 200 << qint64(78) << false;
        QTest::newRow("L2 161 of 200 (80.5 to even)") << 2 << 161 << 200 << qint64(80) << true;
        QTest::newRow("L3 9 of 10") << 3 << 9 << 10 << qint64(90) << true;
        QTest::newRow("L3 8 of 10") << 3 << 8 << 10 << qint64(80) << false;
        QTest::newRow("L3 179 of 200") << 3 << 179 << 200 << qint64(90) << true;
        // Levels outside 1 to 3 have no pass mark, so even 100 percent does not pass.
        QTest::newRow("L4 all right") << 4 << 10 << 10 << qint64(100) << false;
        QTest::newRow("L0 all right") << 0 << 1 << 1 << qint64(100) << false;
        QTest::newRow("none right") << 1 << 0 << 7 << qint64(0) << false;
        QTest::newRow("1 of 200 (0.5 to even)") << 1 << 1 << 200 << qint64(0) << false;
        QTest::newRow("3 of 200 (1.5 to even)") << 1 << 3 << 200 << qint64(2) << false;
        // Extended precision: 100/24 is a little low, so 15 of 24 stays just
        // below 62.5 (double arithmetic would give 63); 100/168*21 lands just
        // above 12.5 (double: exactly 12.5, to 12).
        QTest::newRow("15 of 24 extended") << 2 << 15 << 24 << qint64(62) << false;
        // Worked out as 2100 / 168 the value is exactly 12.5 and would go to 12 under the even
        // rule. The 13 therefore depends on dividing by the number of questions before
        // multiplying, and on the precision of that step.
        QTest::newRow("21 of 168 extended") << 2 << 21 << 168 << qint64(13) << false;
    }
    void grading() {
        QFETCH(int, level);
        QFETCH(int, right);
        QFETCH(int, n);
        QFETCH(qint64, p);
        QFETCH(bool, pass);
        QCOMPARE(reader::percentage(right, n), p);
        QCOMPARE(reader::passed(level, p), pass);
    }

    void percentageWithoutQuestionsIsZero() {
        // A count of zero or less gives 0 before any division takes place.
        QCOMPARE(reader::percentage(0, 0), qint64(0));
        QCOMPARE(reader::percentage(3, -1), qint64(0));
    }

    void marksOfLevels() {
        QCOMPARE(reader::markForLevel(1), 3);
        QCOMPARE(reader::markForLevel(2), 4);
        QCOMPARE(reader::markForLevel(3), 5);
        // A level outside 1 to 3 has mark 0 and an empty field name, so a caller can tell that
        // there is nowhere to write a mark.
        QCOMPARE(reader::markForLevel(4), 0);
        QCOMPARE(reader::markForLevel(0), 0);
        QCOMPARE(reader::markFieldForLevel(1), QString("Tur1"));
        QCOMPARE(reader::markFieldForLevel(3), QString("Tur3"));
        QVERIFY(reader::markFieldForLevel(4).isEmpty());
    }

    // A right answer stored as a lower-case letter or a Cyrillic look-alike
    // (typed on a Russian layout) is read as its Latin capital, so that the
    // question can be answered right; anything else never matches, the "-"
    // of an unanswered question included.
    void countRightReadsStoredLetters_data() {
        QTest::addColumn<QStringList>("given");
        QTest::addColumn<QStringList>("right");
        QTest::addColumn<int>("expected");
        QTest::newRow("Latin capitals")
            << QStringList{"A", "B", "E"} << QStringList{"A", "C", "E"} << 2;
        QTest::newRow("lower case")
            << QStringList{"A", "B", "C"} << QStringList{"a", "b", "d"} << 2;
        // The right answers in this row and the next are Cyrillic letters that look like the Latin
        // ones in the given list. Typing them again on a Latin layout would leave the test passing
        // without testing anything.
        QTest::newRow("Cyrillic capitals")
            << QStringList{"A", "B", "C", "E"} << QStringList{"А", "В", "С", "Е"} << 4;
        QTest::newRow("Cyrillic lower case")
            << QStringList{"A", "B", "C", "E"} << QStringList{"а", "в", "с", "е"} << 4;
        QTest::newRow("blanks around") << QStringList{"C"} << QStringList{"C "} << 1;
        QTest::newRow("no look-alike for D") << QStringList{"D"} << QStringList{"Д"} << 0;
        // The given "-" equals the stored "-" as text and still does not count, so a damaged
        // answer cannot reward a question left open.
        QTest::newRow("unanswered never right")
            << QStringList{"-", "-"} << QStringList{"-", "A"} << 0;
        QTest::newRow("not a letter") << QStringList{"A", "B"} << QStringList{"AB", ""} << 0;
        QTest::newRow("empty lists") << QStringList{} << QStringList{} << 0;
        // Only the positions that both lists have are compared, so a missing answer counts as not
        // right and nothing is read past the end.
        QTest::newRow("shorter given") << QStringList{"A"} << QStringList{"A", "B"} << 1;
    }
    void countRightReadsStoredLetters() {
        QFETCH(QStringList, given);
        QFETCH(QStringList, right);
        QFETCH(int, expected);
        QCOMPARE(reader::countRight(given, right), expected);
    }

    // What a finished test leaves behind, and its attempt as the log keeps it.
    void testEnd_data() {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<bool>("finalTest");
        // The enum is carried as an int, which QTest can store and print without the enum being
        // registered as a meta type.
        QTest::addColumn<int>("stores");
        QTest::newRow("guest, chapter test")
            << false << false << int(reader::TestEndStore::Nothing);
        QTest::newRow("guest, final test") << false << true << int(reader::TestEndStore::Nothing);
        QTest::newRow("student, final test")
            << true << true << int(reader::TestEndStore::AttemptOnly);
        QTest::newRow("student, chapter test")
            << true << false << int(reader::TestEndStore::MarksAndAttempt);
    }
    void testEnd() {
        QFETCH(bool, signedIn);
        QFETCH(bool, finalTest);
        QFETCH(int, stores);
        QCOMPARE(int(reader::whatTestEndStores(signedIn, finalTest)), stores);

        // The attempt is built for the guest rows too. Whether somebody is signed in bears only on
        // what is stored, not on how the attempt is made.
        reader::TestState state;
        state.addQuestion("/q1.htm", "B", "11");
        state.addQuestion("/q2.htm", "C", "x");  // no whole-number id: not logged
        state.addQuestion("/q3.htm", "A", "13");
        state.setAnswer(0, "B");
        reader::FinishedTest test;
        test.studentId = 7;
        test.studentName = "Иванов";
        test.taken = QDateTime(QDate(2026, 5, 4), QTime(10, 30));
        test.finalTest = finalTest;
        test.chapter = 2;
        test.variant = 3;
        // The numbers are one right answer, three questions and 33 percent. They are taken over as
        // given, so the total stays 3 although only two answers are logged.
        const tb::Attempt a = reader::finishedAttempt(state, test, 1, 3, 33);
        QCOMPARE(a.studentId, 7);
        QCOMPARE(a.studentName, QString("Иванов"));
        QCOMPARE(a.taken, test.taken);
        QCOMPARE(a.kind, finalTest ? tb::AttemptKind::Final : tb::AttemptKind::Chapter);
        // A final test spans several chapters, so its attempt has no chapter or variant even
        // though the finished test carries 2 and 3.
        QCOMPARE(a.chapter, finalTest ? std::nullopt : std::optional<qint64>(2));
        QCOMPARE(a.variant, finalTest ? std::nullopt : std::optional<qint64>(3));
        QVERIFY(!a.level && !a.passed && !a.mark);
        QCOMPARE(a.right, 1);
        QCOMPARE(a.total, 3);
        QCOMPARE(a.percent, 33);
        // The question with id "x" is skipped, which moves the third question up to index 1. It
        // was never answered, and its "-" is logged as empty text.
        QCOMPARE(a.answers.size(), 2);
        QCOMPARE(a.answers[0].questionId, 11);
        QCOMPARE(a.answers[0].given, QString("B"));
        QCOMPARE(a.answers[1].questionId, 13);
        QCOMPARE(a.answers[1].given, QString());
        QCOMPARE(a.answers[1].right, QString("A"));
    }

    void scoreMessage() {
        QCOMPARE(reader::scoreMessage(7, 10), QString("Верных ответов: 7 из 10"));
        QCOMPARE(reader::scoreMessage(0, 40), QString("Верных ответов: 0 из 40"));
    }

    // --- over the real database ---

    void datasetPoolDrawsFromTheTestQueries() {
        tbtest::ProgramFolder f;
        QVERIFY(f.isValid());
        const QString insert =
            "INSERT INTO Test (NomerGlavy, Uroven, Variant, Nomer, Otvet) VALUES (?, ?, ?, ?, ?)";
        // ids 1-3: chapter 1 level 2 variant 1; the rest are other tests.
        QVERIFY(f.exec(insert, {1, 2, 1, 1, "A"}));
        QVERIFY(f.exec(insert, {1, 2, 1, 2, "C"}));
        QVERIFY(f.exec(insert, {1, 2, 1, 3, "E"}));
        QVERIFY(f.exec(insert, {1, 2, 2, 1, "B"}));
        QVERIFY(f.exec(insert, {1, 1, 1, 1, "B"}));
        QVERIFY(f.exec(insert, {2, 1, 1, 1, "D"}));
        QVERIFY(f.exec(insert, {3, 3, 4, 7, "A"}));
        auto conn = f.connection();
        QVERIFY(conn->open());
        tb::Dataset tblQtest(conn.get());
        // The pool reads through tblQtest and keeps no query of its own, so setting another query
        // and opening it again is enough to give the pool new rows.
        reader::DatasetPool pool(tblQtest);
        RandomGenerator rng;

        tb::setQuestionsOfTestQuery(tblQtest, "1", "2", "1");
        QVERIFY(tblQtest.open());
        TestState s;
        QString error;
        QVERIFY2(reader::drawChapterTest(s, pool, rng, f.path(), &error), qPrintable(error));
        verifyParallel(s);
        QCOMPARE(s.items, numberedItems(3));
        // Maps each id to the question's number and right answer, since the order of the draw is
        // not known in advance.
        const QMap<QString, std::pair<QString, QString>> expected = {
            {"1", {"1", "A"}}, {"2", {"2", "C"}}, {"3", {"3", "E"}}};
        for (int i = 0; i < 3; ++i) {
            QVERIFY(expected.contains(s.QuestionIds[i]));
            const auto e = expected[s.QuestionIds[i]];
            QCOMPARE(s.RightAnswers[i], e.second);
            QCOMPARE(s.QuestionFiles[i], tb::questionPagePath(f.path(), "1", "2", "1", e.first));
        }
        QCOMPARE(QSet<QString>(s.QuestionIds.begin(), s.QuestionIds.end()).size(), 3);
        QCOMPARE(tblQtest.fieldText("id"), s.QuestionIds.last());

        // A test with no questions: the draw fails with a message, nothing is in.
        tb::setQuestionsOfTestQuery(tblQtest, "1", "2", "9");
        QVERIFY(tblQtest.open());
        s.clear();
        QVERIFY(!reader::drawChapterTest(s, pool, rng, f.path(), &error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(s.count(), 0);

        // The final test over the same rows: every pool short, chapter 2 left out.
        s.clear();
        const reader::LoadPool load = [&](int c, int l, QString* err) {
            // This query takes no variant, so the pool for chapter 1, level 2 holds ids 1 to 4,
            // where the chapter test above saw only ids 1 to 3.
            tb::setQuestionsOfLevelQuery(tblQtest, QString::number(c), QString::number(l));
            if (!tblQtest.open()) {
                *err = tblQtest.error();
                return false;
            }
            return true;
        };
        QCOMPARE(reader::drawFinalTest(s, pool, rng, f.path(), load, &error), FinalTestResult::Ok);
        verifyParallel(s);
        // Seven rows are stored and six are drawn; the one left out is id 6, in chapter 2.
        QCOMPARE(s.items, numberedItems(6));
        QCOMPARE(s.QuestionIds.first(), QString("5"));  // chapter 1 level 1
        QStringList level2 = s.QuestionIds.mid(1, 4);
        std::sort(level2.begin(), level2.end());
        QCOMPARE(level2, QStringList({"1", "2", "3", "4"}));
        QCOMPARE(s.QuestionIds.last(), QString("7"));  // chapter 3 level 3
        QCOMPARE(s.QuestionFiles.last(), tb::questionPagePath(f.path(), "3", "3", "4", "7"));
    }

    // The final test's pools read as ids give the level query's rows in the
    // level query's order, the drawn rows' fields as the view gives them,
    // and so, from the same seed, the very same test as the view.
    void levelPoolDrawsAsTheLevelQuery() {
        tbtest::ProgramFolder f;
        QVERIFY(f.isValid());
        auto conn = f.connection();
        QVERIFY(conn->open());
        // Entered out of order: variants and chapters mixed, ids ascending.
        QVERIFY(conn->begin());
        // The numbers of std::mt19937 are fixed by the C++ standard, so this seed fills the table
        // with the same rows on every platform.
        std::mt19937 order(5);
        for (int i = 0; i < 300; ++i) {
            const int chapter = 1 + int(order() % 3), level = 1 + int(order() % 3);
            // Every 37th row gets a null variant and the others 0 to 5, so the sorting and the
            // text of a missing variant are compared as well.
            const QVariant variant = i % 37 == 0 ? QVariant() : QVariant(int(order() % 6));
            QVERIFY(
                conn->exec("INSERT INTO Test (NomerGlavy, Uroven, Variant, Nomer, Otvet) "
                           "VALUES (?1, ?2, ?3, ?4, ?5)",
                           {chapter, level, variant, i, QString(QChar(u'A' + i % 5))}));
        }
        QVERIFY(conn->commit());

        tb::Dataset tblQtest(conn.get());
        reader::LevelPool ids(*conn);
        for (int c = 1; c <= 3; ++c) {
            for (int l = 1; l <= 3; ++l) {
                tblQtest.close();
                tb::setQuestionsOfLevelQuery(tblQtest, QString::number(c), QString::number(l));
                QVERIFY(tblQtest.open());
                QString error;
                QVERIFY2(ids.load(c, l, &error), qPrintable(error));
                QCOMPARE(ids.count(), tblQtest.recordCount());
                // Both sides count rows from 1. Comparing row by row, and not as sets, matters
                // because a draw picks positions: the same rows in another order would give
                // another test from the same seed.
                for (int r = 1; r <= ids.count(); ++r) {
                    QVERIFY(ids.setRow(r));
                    QVERIFY(tblQtest.setRecNo(r));
                    for (const char* name : {"id", "Variant", "Nomer", "Otvet", "NomerGlavy"})
                        QCOMPARE(ids.field(name), tblQtest.fieldText(name));
                }
            }
        }
        // The pool still holds chapter 3, level 3 from the last round, and the row just past its
        // end is refused with a message.
        QVERIFY(!ids.setRow(ids.count() + 1));
        QVERIFY(!ids.error().isEmpty());

        const auto draw = [&](reader::QuestionPool& pool, const reader::LoadPool& load,
                              FinalTestResult* result) {
            TestState s;
            // Made anew for each draw, so both pools meet the same sequence of random numbers. The
            // draws can agree only if the pools also have equal counts and the same order of rows.
            RandomGenerator rng(2024);
            QString error;
            *result = reader::drawFinalTest(s, pool, rng, kFolder, load, &error);
            return s;
        };
        reader::DatasetPool view(tblQtest);
        FinalTestResult viewResult, idsResult;
        const TestState byView = draw(
            view,
            [&](int c, int l, QString* err) {
                tblQtest.close();
                tb::setQuestionsOfLevelQuery(tblQtest, QString::number(c), QString::number(l));
                if (tblQtest.open())
                    return true;
                *err = tblQtest.error();
                return false;
            },
            &viewResult);
        const TestState byIds = draw(
            ids, [&](int c, int l, QString* err) { return ids.load(c, l, err); }, &idsResult);
        QCOMPARE(viewResult, FinalTestResult::Ok);
        QCOMPARE(idsResult, FinalTestResult::Ok);
        // Two failed or empty draws would be equal too, so the full size is checked before the
        // lists are compared.
        QCOMPARE(byIds.QuestionIds.size(), 40);
        QCOMPARE(byIds.QuestionIds, byView.QuestionIds);
        QCOMPARE(byIds.QuestionFiles, byView.QuestionFiles);
        QCOMPARE(byIds.RightAnswers, byView.RightAnswers);
    }

    // The pool over the view reads its rows without moving the view, and
    // leaves the view on the row drawn last once the draw is over; the
    // draw is the one the seed gives.
    void datasetPoolMovesTheViewOnce() {
        tbtest::ProgramFolder f;
        QVERIFY(f.isValid());
        auto conn = f.connection();
        QVERIFY(conn->open());
        for (int i = 1; i <= 20; ++i)
            QVERIFY(
                conn->exec("INSERT INTO Test (NomerGlavy, Uroven, Variant, Nomer, Otvet) "
                           "VALUES (1, 1, 1, ?1, 'A')",
                           {i}));
        tb::Dataset tblQtest(conn.get());
        tb::setQuestionsOfTestQuery(tblQtest, "1", "1", "1");
        QVERIFY(tblQtest.open());
        int moves = 0;
        // Connected after the query is opened, so that only moves made from here on are counted.
        QObject::connect(&tblQtest, &tb::Dataset::currentChanged, [&] { ++moves; });
        reader::DatasetPool pool(tblQtest);
        TestState s;
        RandomGenerator rng(99);
        QVERIFY(reader::drawChapterTest(s, pool, rng, kFolder));
        QCOMPARE(s.count(), 20);
        // Moving the view for each question would give about 20 signals. The small limit shows
        // that the fields are read without it, and the next check that the view still ends on the
        // last question drawn.
        QVERIFY(moves <= 2);
        QCOMPARE(tblQtest.fieldText("id"), s.QuestionIds.last());

        // The same seed over rows held in memory draws the same order.
        FakePool fake;
        // Count and order must match the table, where the ids run from 1 to 20, because the seed
        // decides positions and not ids.
        for (int i = 1; i <= 20; ++i)
            fake.rows.append({QString::number(i), "A", "1", "1", "1", QString::number(i)});
        TestState t;
        // The first generator has already moved on through its sequence, so a new one with the
        // same seed is needed to start from the same point.
        RandomGenerator again(99);
        QVERIFY(reader::drawChapterTest(t, fake, again, kFolder));
        QCOMPARE(t.QuestionIds, s.QuestionIds);
        QCOMPARE(t.QuestionFiles, s.QuestionFiles);
    }
};

// The tests need no windows, so this runs them with a QCoreApplication and works without a
// display.
QTEST_GUILESS_MAIN(TstTestLogic)
#include "tst_testlogic.moc"
