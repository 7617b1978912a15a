// How the data layer scales with a school's database: students with three
// marks rows each. Run: bench_dataset [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <map>
#include <memory>

#include "bench/benchdb.h"
#include "common/db/dataset.h"
#include "common/db/schema.h"

namespace {

// Times opening, moving and searching in a students' view with a linked marks view, at 10,000 and
// 100,000 students. databaseFor supplies the file and Views links the two datasets over one
// connection. The benchmarks share these files and only read them.
const char* const kKey = "vyrel";

// One generated database per size, made once and kept for all benchmarks.
QString databaseFor(int students) {
    // The library may call a benchmark several times while settling its iteration count, so the
    // files are kept between calls. The directory deletes them at exit.
    static QTemporaryDir dir;
    static std::map<int, QString> made;
    auto it = made.find(students);
    if (it != made.end())
        return it->second;
    const QString path = dir.filePath(QString("school-%1.mdb").arg(students));
    benchdb::makeSchool(path, kKey, students);
    made[students] = path;
    return path;
}

// conn comes first because both datasets hold its address. The master link limits results to the
// current student's rows.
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
    // Connecting here keeps it out of the timed loop, which does include closing the views.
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
        // Stays within 1 to n: from 1 it goes to 7920, then for n = 10000 to 8481. The largest
        // product, 100000 * 7919, still fits an int.
        target = (target * 7919) % n + 1;  // jump about the whole table
        v.users.setRecNo(target);
        benchmark::DoNotOptimize(v.results.recordCount());
    }
    // Three rows show that the marks followed the last move.
    if (v.results.recordCount() != 3)
        state.SkipWithError("marks did not follow");
    state.SetComplexityN(n);
}

void BM_LocateMarks(benchmark::State& state) {
    const int n = int(state.range(0));
    Views v(databaseFor(n));
    v.users.open();
    v.results.open();
    // The marks view must stand on this student before the search, as it holds no one else's rows.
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
