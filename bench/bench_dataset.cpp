// How the data layer scales with a school's database: students with three
// marks rows each. Run: bench_dataset [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <map>
#include <memory>

#include "common/dataset.h"
#include "common/schema.h"

namespace {

const char* const kKey = "vyrel";

// One generated database per size, made once and kept for all benchmarks.
QString databaseFor(int students) {
    static QTemporaryDir dir;
    static std::map<int, QString> made;
    auto it = made.find(students);
    if (it != made.end())
        return it->second;
    const QString path = dir.filePath(QString("school-%1.mdb").arg(students));
    QString error;
    if (!tb::createDatabase(path, kKey, &error))
        qFatal("%s", qPrintable(error));
    tb::Connection c;
    c.setDatabase(path, kKey);
    if (!c.open() || !c.begin())
        qFatal("%s", qPrintable(c.error()));
    tb::Statement u = c.prepare("INSERT INTO Users (id, Name, Pass) VALUES (?1, ?2, '')");
    tb::Statement r = c.prepare(
        "INSERT INTO Results (id_name, NomerGlavy, Tur1, Tur2, Itog) VALUES (?1, ?2, 3, 4, 4)");
    for (int id = 1; id <= students; ++id) {
        u.bind(1, id);
        u.bind(2, QString("Студент %1").arg(id));
        u.exec();
        u.reset();
        for (int ch = 1; ch <= 3; ++ch) {
            r.bind(1, id);
            r.bind(2, ch);
            r.exec();
            r.reset();
        }
    }
    if (!c.commit())
        qFatal("%s", qPrintable(c.error()));
    made[students] = path;
    return path;
}

struct Views {
    tb::Connection conn;
    tb::Dataset users{&conn};
    tb::Dataset results{&conn};
    explicit Views(const QString& path) {
        conn.setDatabase(path, kKey);
        users.setTable("Users");
        results.setTable("Results");
        results.setMaster(&users, "id", "id_name");
        results.setOrderFields("id_name;NomerGlavy");
    }
};

void BM_OpenStudents(benchmark::State& state) {
    const QString path = databaseFor(int(state.range(0)));
    Views v(path);
    if (!v.conn.open())
        state.SkipWithError("open");
    for (auto _ : state) {
        v.users.close();
        v.results.close();
        v.users.open();
        v.results.open();
        benchmark::DoNotOptimize(v.users.recordCount());
    }
    state.SetComplexityN(state.range(0));
}

void BM_MoveToStudent(benchmark::State& state) {
    const int n = int(state.range(0));
    Views v(databaseFor(n));
    v.users.open();
    v.results.open();
    int target = 1;
    for (auto _ : state) {
        target = (target * 7919) % n + 1;  // jump about the whole table
        v.users.setRecNo(target);
        benchmark::DoNotOptimize(v.results.recordCount());
    }
    if (v.results.recordCount() != 3)
        state.SkipWithError("marks did not follow");
    state.SetComplexityN(n);
}

void BM_LocateMarks(benchmark::State& state) {
    const int n = int(state.range(0));
    Views v(databaseFor(n));
    v.users.open();
    v.results.open();
    v.users.setRecNo(n / 2);
    const QString id = v.users.fieldText("id");
    for (auto _ : state) {
        benchmark::DoNotOptimize(v.results.locate("id_name;NomerGlavy", {id, "3"}));
    }
    if (!v.results.locate("id_name;NomerGlavy", {id, "3"}))
        state.SkipWithError("not found");
    state.SetComplexityN(n);
}

}  // namespace

BENCHMARK(BM_OpenStudents)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_MoveToStudent)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond)->Complexity();
BENCHMARK(BM_LocateMarks)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond)->Complexity();

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
