// The reader's start as a whole process beside a bare program that opens a
// web view and a dialog (bench_start_bare), each started afresh per
// iteration. The reader (bench_start_reader) runs main()'s start on a
// generated program folder (a database and the demo course's start page)
// up to its sign-in dialog on screen.
//
// StartPaired runs the two one after the other in every iteration, in
// turns, and reports the median of the iterations' ratios (per_bare) with
// the median times: on a shared machine the load changes from one second
// to the next, and a ratio of two separate runs says more about the load
// than about the programs. StartPairedSamePage does the same with the bare
// program showing the reader's start page, which separates the page's own
// cost from the reader's.
//
// The loader's share: LibsPaired pairs the bare program with the same
// program linked with the libraries the reader loads and Qt does not
// (bench_start_bare_libs, which runs none of their code), StartPairedLibs
// the reader with that second baseline; what is left there is the reader's
// own work.
//
// Run from the build folder: bench/bench_startup
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <vector>

#include "common/db/connection.h"
#include "common/db/schema.h"

namespace {

const QString kStartPage = QStringLiteral("Данные/0. Справка/Help.htm");

QString folder() {
    static QTemporaryDir dir;
    static bool made = false;
    if (!made) {
        QString error;
        if (!tb::createDatabase(dir.filePath("Tivalo.mdb"), "vyrel", &error))
            qFatal("%s", qPrintable(error));
        tb::Connection c;
        c.setDatabase(dir.filePath("Tivalo.mdb"), "vyrel");
        if (!c.open() || !c.exec("INSERT INTO Glava (Nomer, Nazvanie) VALUES (1, 'Глава')") ||
            !c.exec("INSERT INTO Users (Name, Pass) VALUES ('Иванов', '')"))
            qFatal("%s", qPrintable(c.error()));
        if (!QDir(dir.path()).mkpath(QFileInfo(kStartPage).path()) ||
            !QFile::copy(QStringLiteral(DEMO_DIR "/") + kStartPage, dir.filePath(kStartPage)))
            qFatal("no start page");
        made = true;
    }
    return dir.path();
}

// Starts the program and waits for it to end; false when it failed, and
// then says how on the error output.
bool runOnce(const QString& program, const QStringList& args) {
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QCoreApplication::applicationDirPath() + "/" + program, args);
    if (!p.waitForFinished(60000)) {
        qWarning("%s did not end: %s", qPrintable(program), qPrintable(p.errorString()));
        return false;
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning("%s failed: %s, exit code %d", qPrintable(program),
                 p.exitStatus() == QProcess::CrashExit ? "crashed" : "ended", p.exitCode());
        return false;
    }
    return true;
}

void run(benchmark::State& state, const QString& program, const QStringList& args) {
    for (auto _ : state) {
        if (!runOnce(program, args)) {
            state.SkipWithError(qPrintable(program + " failed"));
            return;
        }
    }
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void BM_BareWebViewAndDialog(benchmark::State& state) {
    run(state, "bench_start_bare", {});
}

void BM_ReaderStart(benchmark::State& state) {
    run(state, "bench_start_reader", {folder()});
}

// The baseline and the measured program, each with its arguments, in turns.
void paired(benchmark::State& state, const QString& bareProgram, const QStringList& bareArgs,
            const QString& readerProgram, const QStringList& readerArgs) {
    std::vector<double> bare, reader, ratio;
    bool readerFirst = false;
    for (auto _ : state) {
        double ms[2] = {0, 0};  // bare, reader
        for (int k = 0; k < 2; ++k) {
            const bool isReader = (k == 0) == readerFirst;
            QElapsedTimer t;
            t.start();
            if (!runOnce(isReader ? readerProgram : bareProgram,
                         isReader ? readerArgs : bareArgs)) {
                state.SkipWithError("a program failed");
                return;
            }
            ms[isReader ? 1 : 0] = t.nsecsElapsed() / 1e6;
        }
        readerFirst = !readerFirst;
        bare.push_back(ms[0]);
        reader.push_back(ms[1]);
        ratio.push_back(ms[1] / ms[0]);
    }
    state.counters["bare_ms"] = median(bare);
    state.counters["reader_ms"] = median(reader);
    state.counters["per_bare"] = median(ratio);
}

void BM_StartPaired(benchmark::State& state) {
    paired(state, "bench_start_bare", {}, "bench_start_reader", {folder()});
}

void BM_StartPairedSamePage(benchmark::State& state) {
    paired(state, "bench_start_bare", {QDir(folder()).filePath(kStartPage)}, "bench_start_reader",
           {folder()});
}

void BM_LibsPaired(benchmark::State& state) {
    paired(state, "bench_start_bare", {}, "bench_start_bare_libs", {});
}

void BM_StartPairedLibs(benchmark::State& state) {
    paired(state, "bench_start_bare_libs", {}, "bench_start_reader", {folder()});
}

}  // namespace

BENCHMARK(BM_BareWebViewAndDialog)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_ReaderStart)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_StartPaired)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_StartPairedSamePage)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_LibsPaired)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_StartPairedLibs)->Unit(benchmark::kMillisecond)->Iterations(30);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
