// The reader's start as a whole process beside a bare program that opens a
// web view and a dialog (bench_start_bare), each started afresh per
// iteration. The reader (bench_start_reader) runs main()'s start on a
// generated program folder up to its sign-in dialog on screen.
//
// Run from the build folder: bench/bench_startup
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include "common/connection.h"
#include "common/schema.h"

namespace {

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
        made = true;
    }
    return dir.path();
}

void run(benchmark::State& state, const QString& program, const QStringList& args) {
    const QString path = QCoreApplication::applicationDirPath() + "/" + program;
    for (auto _ : state) {
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(path, args);
        if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit ||
            p.exitCode() != 0) {
            state.SkipWithError(qPrintable(program + " failed"));
            return;
        }
    }
}

void BM_BareWebViewAndDialog(benchmark::State& state) {
    run(state, "bench_start_bare", {});
}

void BM_ReaderStart(benchmark::State& state) {
    run(state, "bench_start_reader", {folder()});
}

}  // namespace

BENCHMARK(BM_BareWebViewAndDialog)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_ReaderStart)->Unit(benchmark::kMillisecond)->Iterations(10);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
