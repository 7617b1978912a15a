// The attempt log at a school's scale: 100,000 attempts of 20 answers each.
// Run: bench_results [--benchmark_filter=...]
//
// Each measured operation stands beside its baseline:
//   BM_ExportXlsx, BM_ExportCsv   beside BM_ReadWholeLog (reading what is written)
//   BM_ChapterStats               beside BM_ReadChapterAnswers (the one query alone)
//   BM_StoreMarksAndAttempt       beside BM_StoreMarksOnly (the same marks, no attempt)
//                                 and BM_StoreMarksAsPosts (marks as the reader posts them)
//   BM_StoreGradingAndAttempt     beside BM_StoreGradingOnly: the reader's own grading store
//                                 (reader::MarksStore, as finishing a chapter test runs it)
//                                 with the attempt and without it
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QTemporaryDir>

#include "common/db/connection.h"
#include "common/db/dataset.h"
#include "common/db/schema.h"
#include "common/results/attemptlog.h"
#include "common/results/questionstats.h"
#include "common/results/resultsexport.h"
#include "reader/logic/marksstore.h"

namespace {

// Used both when the database is made and when each connection opens it, so the two uses have to
// agree.
const char* const kKey = "vyrel";
constexpr int kAttempts = 100000;
// Has to match the 20 questions of a variant. The Test rows and questionId() use a literal 20, so
// a value of 21 here would make the log's last answer point at question 1 of the next variant.
constexpr int kAnswers = 20;
constexpr int kStudents = 500;
constexpr int kChapters = 10;  // 3 levels x 3 variants x 20 questions each

// Made at the first call and removed with everything in it when the program ends, so the database
// and the exported files last for the whole run and no longer.
QTemporaryDir& folder() {
    static QTemporaryDir dir;
    return dir;
}

// Numbers the questions without gaps from 1 to 1800. Chapter 3, level 2, variant 1, question 5
// gives ((2 * 3 + 1) * 3 + 0) * 20 + 5 = 425. The Test rows and the logged answers both take their
// ids from here, which is what makes the joins on id_test find their question.
qint64 questionId(int chapter, int level, int variant, int nomer) {
    return ((qint64(chapter - 1) * 3 + (level - 1)) * 3 + (variant - 1)) * 20 + nomer;
}

// Made once and shared by every benchmark.
const QString& database() {
    static QString path;
    // A path that is set means the database is complete: a failure to create, open or commit ends
    // the process through qFatal, so no later call gets a path to a half-made one.
    if (!path.isEmpty())
        return path;
    path = folder().filePath("school.mdb");
    QString error;
    if (!tb::createDatabase(path, kKey, &error))
        qFatal("%s", qPrintable(error));
    tb::Connection c;
    c.setDatabase(path, kKey);
    // The whole load is one transaction: let it stay in memory until it is
    // written.
    if (!c.open() || !c.exec("PRAGMA cache_size=-1000000") || !c.begin())
        qFatal("%s", qPrintable(c.error()));
    const char letters[] = "ABCDE";
    tb::Statement g = c.prepare("INSERT INTO Glava (Nomer, Nazvanie) VALUES (?, ?)");
    tb::Statement t = c.prepare(
        "INSERT INTO Test (id, NomerGlavy, Uroven, Variant, Nomer, Otvet) VALUES (?, ?, ?, ?, ?, "
        "?)");
    for (int ch = 1; ch <= kChapters; ++ch) {
        g.bind(1, ch);
        g.bind(2, QString("Глава %1").arg(ch));
        g.exec();
        g.reset();
        for (int l = 1; l <= 3; ++l)
            for (int v = 1; v <= 3; ++v)
                for (int n = 1; n <= 20; ++n) {
                    t.bind(1, questionId(ch, l, v, n));
                    t.bind(2, ch);
                    t.bind(3, l);
                    t.bind(4, v);
                    t.bind(5, n);
                    // The right letter follows from the question's number alone: question 1 has B,
                    // question 4 has E, question 5 has A. The log below works it out by the same
                    // formula instead of reading it back, so the two have to change together.
                    t.bind(6, QString(QChar(letters[n % 5])));
                    t.exec();
                    t.reset();
                }
    }
    tb::Statement u = c.prepare("INSERT INTO Users (id, Name, Pass) VALUES (?, ?, '')");
    // One row for each student and chapter. The store benchmarks update these rows and add none of
    // their own, so they need every student's row for chapter 2 to be here.
    tb::Statement r = c.prepare(
        "INSERT INTO Results (id_name, NomerGlavy, Tur1, Tur2, Itog) VALUES (?, ?, 3, 4, 4)");
    for (int id = 1; id <= kStudents; ++id) {
        u.bind(1, id);
        u.bind(2, QString("Студентова Анна %1").arg(id));
        u.exec();
        u.reset();
        for (int ch = 1; ch <= kChapters; ++ch) {
            r.bind(1, id);
            r.bind(2, ch);
            r.exec();
            r.reset();
        }
    }
    tb::Statement a = c.prepare(
        "INSERT INTO \"Attempts\" (\"id\", \"id_name\", \"Name\", \"Taken\", \"Kind\", "
        "\"NomerGlavy\", \"Uroven\", \"Variant\", \"RightCount\", \"Total\", \"Percent\", "
        "\"Passed\", \"Mark\") VALUES (?, ?, ?, ?, 'chapter', ?, ?, ?, ?, ?, ?, ?, ?)");
    tb::Statement aa = c.prepare(
        "INSERT INTO \"AttemptAnswers\" (\"id_attempt\", \"Pos\", \"id_test\", \"Given\", "
        "\"Otvet\") VALUES (?, ?, ?, ?, ?)");
    const QDateTime start(QDate(2026, 9, 1), QTime(8, 0));
    quint32 seed = 12345;
    // A linear congruential generator with a fixed seed, so that every run measures the same log.
    // The unsigned product wraps round by design, and the upper 16 bits are used because the low
    // bits of such a generator repeat after short periods. The result lies in 0 to n - 1; n has to
    // be above 0, and beyond 65536 the higher values would never come up.
    const auto rnd = [&seed](int n) {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 16) % quint32(n));
    };
    for (int id = 1; id <= kAttempts; ++id) {
        // The declarators are evaluated from left to right, so the draws fall to student, chapter,
        // level and variant in a fixed order. Changing the order changes the whole log.
        const int student = rnd(kStudents) + 1, ch = rnd(kChapters) + 1, l = rnd(3) + 1,
                  v = rnd(3) + 1;
        int right = 0;
        for (int n = 1; n <= kAnswers; ++n) {
            const QString ok(QChar(letters[n % 5]));
            const int pick = rnd(8);
            // Picks 0 to 4 give the right letter, picks 5, 6 and 7 give A, B and C. Those can be
            // right by chance: on question 5, whose answer is A, pick 5 is right too. For this
            // reason the next line compares the letters and not the pick.
            const QString given = pick < 5 ? ok : QString(QChar(letters[pick % 5]));
            right += given == ok;
            aa.bind(1, id);
            aa.bind(2, n);
            aa.bind(3, questionId(ch, l, v, n));
            aa.bind(4, given);
            aa.bind(5, ok);
            aa.exec();
            aa.reset();
        }
        const int percent = right * 100 / kAnswers;
        // With 20 answers each one is worth 5 percent, so the division above loses nothing. Level
        // 2 passes from 16 right answers (80), levels 1 and 3 from 18 (90).
        const bool passed = percent >= (l == 2 ? 80 : 90);
        // The attempt's row comes after its answers because RightCount, Percent, Passed and Mark
        // are known only once they have been drawn.
        a.bind(1, id);
        a.bind(2, student);
        a.bind(3, QString("Студентова Анна %1").arg(student));
        // Attempts are a minute apart, so their times rise with their ids and the log covers about
        // 69 days.
        a.bind(4, tb::attemptTimeText(start.addSecs(qint64(id) * 60)));
        a.bind(5, ch);
        a.bind(6, l);
        a.bind(7, v);
        a.bind(8, right);
        a.bind(9, kAnswers);
        a.bind(10, percent);
        a.bind(11, int(passed));
        // A pass at level 1, 2 or 3 gives mark 3, 4 or 5; a failed attempt binds an empty QVariant
        // in place of a number.
        a.bind(12, passed ? QVariant(l + 2) : QVariant());
        a.exec();
        a.reset();
    }
    if (!c.commit())
        qFatal("%s", qPrintable(c.error()));
    return path;
}

// Each benchmark opens a connection of its own before its timed loop and closes it on return, so
// the cost of opening stays out of the figures.
std::unique_ptr<tb::Connection> connect() {
    auto c = std::make_unique<tb::Connection>();
    c->setDatabase(database(), kKey);
    if (!c->open())
        qFatal("%s", qPrintable(c->error()));
    return c;
}

// The two exports differ only in the file name, so its extension is what selects the format. Every
// iteration writes to the same path, and the bytes counter gives the size of the file left by the
// last one.
void exportTo(benchmark::State& state, const char* name) {
    auto c = connect();
    const QString out = folder().filePath(name);
    for (auto _ : state) {
        QString error;
        if (!tb::exportResults(*c, out, &error))
            state.SkipWithError(qPrintable(error));
    }
    state.counters["bytes"] = double(QFileInfo(out).size());
}

void BM_ExportXlsx(benchmark::State& state) {
    exportTo(state, "journal.xlsx");
}

void BM_ExportCsv(benchmark::State& state) {
    exportTo(state, "journal.csv");
}

// Reads 100,000 attempts and 2,000,000 answers, each in order of attempt. Adding up the row sizes
// makes the loop take every row, and DoNotOptimize keeps the sum from being dropped as unused. The
// name comes from Users where the student still has a row there, otherwise from the attempt
// itself.
void BM_ReadWholeLog(benchmark::State& state) {
    auto c = connect();
    for (auto _ : state) {
        qint64 n = 0;
        tb::Statement at = c->prepare(
            "SELECT a.\"id\", a.\"Taken\", COALESCE(u.\"Name\", a.\"Name\"), a.\"Kind\", "
            "a.\"NomerGlavy\", a.\"Uroven\", a.\"Variant\", a.\"RightCount\", a.\"Total\", "
            "a.\"Percent\", a.\"Passed\", a.\"Mark\" FROM \"Attempts\" a LEFT JOIN \"Users\" u "
            "ON u.\"id\" = a.\"id_name\" ORDER BY a.\"id\"");
        while (at.next())
            n += at.row().size();
        tb::Statement an = c->prepare(
            "SELECT \"id_attempt\", \"id_test\", \"Given\", \"Otvet\" FROM \"AttemptAnswers\" "
            "ORDER BY \"id_attempt\", \"Pos\"");
        while (an.next())
            n += an.row().size();
        benchmark::DoNotOptimize(n);
    }
}

void BM_ChapterStats(benchmark::State& state) {
    auto c = connect();
    for (auto _ : state) {
        tb::ChapterStats stats;
        QString error;
        // Chapter 3 here and in BM_ReadChapterAnswers has to be the same, or the two times no
        // longer compare.
        if (!tb::chapterStats(*c, 3, &stats, &error))
            state.SkipWithError(qPrintable(error));
        benchmark::DoNotOptimize(stats.questions.size());
    }
}

void BM_ReadChapterAnswers(benchmark::State& state) {
    auto c = connect();
    for (auto _ : state) {
        // The left joins keep a question that nobody has answered as a row with empty answer
        // columns. Attempts are spread evenly over ten chapters, so about 200,000 answers come
        // back.
        tb::Statement st = c->prepare(
            "SELECT t.\"id\", t.\"Uroven\", t.\"Variant\", t.\"Nomer\", aa.\"id_attempt\", "
            "aa.\"Given\", aa.\"Otvet\", a.\"Percent\" FROM \"Test\" t "
            "LEFT JOIN \"AttemptAnswers\" aa ON aa.\"id_test\" = t.\"id\" "
            "LEFT JOIN \"Attempts\" a ON a.\"id\" = aa.\"id_attempt\" WHERE t.\"NomerGlavy\" = ?");
        st.bind(1, 3);
        qint64 n = 0;
        while (st.next())
            n += st.row().size();
        benchmark::DoNotOptimize(n);
    }
}

// The marks of a passed level-1 test: Tur1 and Itog of the student's row.
bool storeMarks(tb::Connection& c, int student) {
    // Needs a transaction begun by the caller, which makes the two updates one write. Chapter 2 is
    // also the chapter of sampleAttempt() and storeGradings().
    return c.exec("UPDATE Results SET Tur1 = ? WHERE id_name = ? AND NomerGlavy = ?",
                  {3, student, 2}) &&
           c.exec("UPDATE Results SET Itog = ? WHERE id_name = ? AND NomerGlavy = ?",
                  {4, student, 2});
}

// A pass that only just succeeds: 18 of 20 is 90 percent, the limit for level 1, and gives mark 3.
// Its answers refer to questions 181 to 200.
tb::Attempt sampleAttempt(int student) {
    tb::Attempt a;
    a.studentId = student;
    a.studentName = QString("Студентова Анна %1").arg(student);
    a.taken = QDateTime::currentDateTime();
    a.chapter = 2;
    a.level = 1;
    a.variant = 1;
    a.right = 18;
    a.total = kAnswers;
    a.percent = 90;
    a.passed = true;
    a.mark = 3;
    for (int n = 1; n <= kAnswers; ++n)
        a.answers.push_back({questionId(2, 1, 1, n), "A", "A"});
    return a;
}

void BM_StoreMarksOnly(benchmark::State& state) {
    auto c = connect();
    int student = 0;
    for (auto _ : state) {
        // Goes through students 1 to 500 and then starts again at 1, so that successive iterations
        // update different rows.
        student = student % kStudents + 1;
        if (!c->begin() || !storeMarks(*c, student) || !c->commit())
            state.SkipWithError(qPrintable(c->error()));
    }
}

// The sample attempt is made inside the timed loop, so the distance to BM_StoreMarksOnly includes
// making it as well as storing it.
void BM_StoreMarksAndAttempt(benchmark::State& state) {
    auto c = connect();
    int student = 0;
    for (auto _ : state) {
        student = student % kStudents + 1;
        tb::Attempt a = sampleAttempt(student);
        QString error;
        if (!c->begin() || !storeMarks(*c, student) || !tb::storeAttempt(*c, a, &error) ||
            !c->commit())
            state.SkipWithError(qPrintable(error.isEmpty() ? c->error() : error));
    }
}

// The marks as the reader's grading posts them through its views: the row
// located, Tur1 posted, Itog posted, each post a write of its own.
void BM_StoreMarksAsPosts(benchmark::State& state) {
    auto c = connect();
    tb::Dataset users(c.get());
    users.setTable("Users");
    tb::Dataset results(c.get());
    results.setTable("Results");
    // Ties the results to the current row of users, so the student chosen by setRecNo() below
    // decides which rows locate() searches.
    results.setMaster(&users, "id", "id_name");
    results.setOrderFields("id_name;NomerGlavy");
    if (!users.open() || !results.open())
        state.SkipWithError("open");
    users.setRecNo(kStudents / 2);
    const QString id = users.fieldText("id");
    // Raised before its first use, so the first round posts 4 and 5 over the loaded 3 and 4, the
    // second posts 3 and 4 again, and so on in turns.
    int k = 0;
    for (auto _ : state) {
        // Values that differ from the stored ones, so that every post writes.
        ++k;
        if (!results.locate("id_name;NomerGlavy", {id, "2"}) || !results.edit() ||
            !results.setFieldInt("Tur1", 3 + k % 2) || !results.post() || !results.edit() ||
            !results.setFieldInt("Itog", 4 + k % 2) || !results.post())
            state.SkipWithError(qPrintable(results.error()));
    }
}

// A passed level-1 test of chapter 2 graded by the reader's store: the
// student's row looked for, Tur1 written, Itog worked out again and written,
// all in one transaction, with the test's attempt logged in it or not. The
// rows' keys are read before the timing, as the reader has them in its view;
// the attempt is made in both, so that the pair differs in storing it alone.
void storeGradings(benchmark::State& state, bool withAttempt) {
    auto c = connect();
    // Indexed by student id, which starts at 1, so slot 0 stays unused. Zero means no row found
    // yet; with the query in rowid order, the first row of a student is the one kept.
    QVector<qint64> rows(kStudents + 1, 0);
    {
        tb::Statement st =
            c->prepare("SELECT id_name, rowid FROM Results WHERE NomerGlavy = 2 ORDER BY rowid");
        while (st.next())
            if (rows[int(st.intValue(0))] == 0)
                rows[int(st.intValue(0))] = st.intValue(1);
    }
    reader::MarksStore store(*c);
    int student = 0;
    for (auto _ : state) {
        student = student % kStudents + 1;
        reader::Grading g;
        g.student = student;
        g.chapter = QStringLiteral("2");
        g.level = 1;
        g.percent = 90;
        g.currentRow = rows[student];
        const tb::Attempt a = sampleAttempt(student);
        reader::GradingOutcome outcome;
        QString error;
        // A store that succeeds without setting a mark counts as a failure too, since it would
        // have skipped the work being timed.
        if (!store.store(g, &outcome, &error, withAttempt ? &a : nullptr) || !outcome.markSet)
            state.SkipWithError(qPrintable(error));
    }
}

void BM_StoreGradingOnly(benchmark::State& state) {
    storeGradings(state, false);
}

void BM_StoreGradingAndAttempt(benchmark::State& state) {
    storeGradings(state, true);
}

}  // namespace

// The order matters: benchmarks run as registered, and the ones that store attempts make the
// shared log longer. The exports and reads come first so that they see the log as it was loaded.
// Three fixed iterations keep the slow ones from being repeated until the library's minimum time
// is reached.
BENCHMARK(BM_ExportXlsx)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ExportCsv)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadWholeLog)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ChapterStats)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadChapterAnswers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoreMarksOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoreMarksAndAttempt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoreMarksAsPosts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoreGradingOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoreGradingAndAttempt)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    database();  // made before any timing
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
