// How long a question bank takes to read and to import into a chapter, beside
// a baseline of the same work done bare: the same rows inserted in one
// transaction and the same number of page files written, without parsing,
// numbering, checks or the move into place.
// Run: bench_import [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

#include "common/content/questionbank.h"
#include "common/content/questionimport.h"
#include "common/course/pagepaths.h"
#include "common/db/connection.h"
#include "common/db/schema.h"

namespace {

const char* const kKey = "vyrel";

QByteArray aikenBank(int n) {
    QByteArray bytes;
    for (int i = 0; i < n; ++i)
        bytes += "Вопрос номер " + QByteArray::number(i) +
                 ": чему равна производная функции x^2 в точке " + QByteArray::number(i) +
                 "?\nA. " + QByteArray::number(i) + "\nB. " + QByteArray::number(2 * i) + "\nC. " +
                 QByteArray::number(i * i) + "\nD. 0\nANSWER: B\n\n";
    return bytes;
}

// A program folder with an empty textbook database holding chapter 1.
struct Course {
    QTemporaryDir dir;
    tb::Connection c;
    Course() {
        QString error;
        const QString db = dir.filePath("Tivalo.mdb");
        if (!tb::createDatabase(db, kKey, &error))
            qFatal("%s", qPrintable(error));
        c.setDatabase(db, kKey);
        if (!c.open() || !c.exec("INSERT INTO Glava (Nomer, Nazvanie) VALUES (1, 'Глава')"))
            qFatal("%s", qPrintable(c.error()));
    }
};

void BM_ParseBank(benchmark::State& state) {
    const QByteArray bytes = aikenBank(int(state.range(0)));
    for (auto _ : state) {
        const tb::QuestionBank bank = tb::parseQuestionBank(bytes);
        if (bank.questions.size() != state.range(0))
            state.SkipWithError("questions lost");
        benchmark::DoNotOptimize(bank.questions.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Parse, plan and import, as the tool and the editor do it.
void BM_ImportBank(benchmark::State& state) {
    const QByteArray bytes = aikenBank(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        auto course = std::make_unique<Course>();
        state.ResumeTiming();
        const tb::QuestionBank bank = tb::parseQuestionBank(bytes);
        tb::ImportTarget t;
        t.programFolder = course->dir.path();
        t.chapter = 1;
        tb::QuestionImporter importer(course->c, t);
        QString error;
        if (!importer.plan(bank.questions, &error) ||
            importer.run(false, nullptr, &error) != tb::QuestionImporter::Result::Imported)
            state.SkipWithError(qPrintable(error));
        state.PauseTiming();
        course.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The baseline: the same rows and as many files of the same size, bare.
void BM_BaselineRowsAndFiles(benchmark::State& state) {
    const int n = int(state.range(0));
    const QByteArray page(900, 'x');
    for (auto _ : state) {
        state.PauseTiming();
        auto course = std::make_unique<Course>();
        const QString folder = tb::resolvePage(course->dir.path(), "\\Данные\\3. Тесты\\1");
        QDir().mkpath(folder);
        state.ResumeTiming();
        if (!course->c.begin())
            state.SkipWithError("begin");
        tb::Statement st = course->c.prepare(
            "INSERT INTO Test (NomerGlavy, Uroven, Variant, Nomer, Otvet) VALUES (1, 1, 1, ?, "
            "'B')");
        for (int i = 1; i <= n; ++i) {
            st.reset();
            st.bind(1, i);
            st.exec();
        }
        if (!course->c.commit())
            state.SkipWithError("commit");
        for (int i = 1; i <= n; ++i) {
            QFile f(folder + QString("/V1.1.%1.htm").arg(i));
            f.open(QIODevice::WriteOnly);
            f.write(page);
        }
        state.PauseTiming();
        course.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

BENCHMARK(BM_ParseBank)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportBank)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_BaselineRowsAndFiles)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
