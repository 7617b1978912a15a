// The data layer on both engines with a school's database: 100,000 students
// with three marks rows each, beside the engines' own C APIs doing the same
// work bare. Figures that matter:
//   ConnectFile          connecting to the file (its key derived, its tables checked)
//   ConnectFileBare      SQLCipher's C API keying the file and reading its schema
//   Open/<engine>        opening the students' and marks views
//   OpenBare/<engine>    the same rows read by one SELECT ... ORDER BY
//   Move/<engine>        moving to another student, the marks following
//   Store/<engine>       storing one mark through the marks view
//   StoreBare/<engine>   one UPDATE in its own transaction
//   StoreStudent/<engine> storing a student's row through the students' view
//
// The file engine runs on a temporary file. The server engine needs a
// server: start one with scripts/pg-test-server.sh start STATE and run with
// TB_PG_TEST_STATE=STATE (the database tb_bench is made and dropped).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>

#include <memory>

#define SQLITE_HAS_CODEC 1
#include <libpq-fe.h>
#include <sqlcipher/sqlite3.h>

#include "bench/benchdb.h"
#include "bench/benchserver.h"
#include "common/db/dataset.h"
#include "common/db/schema.h"

namespace {

constexpr int kStudents = 100000;
const char* const kKey = "vyrel";

using benchserver::pgConnect;
using benchserver::pgRun;

const benchserver::Server& server() {
    return benchserver::server();
}

// The file, made once.
QString filePath() {
    static QTemporaryDir dir;
    static QString path;
    if (!path.isEmpty())
        return path;
    path = dir.filePath("school.mdb");
    benchdb::makeSchool(path, kKey, kStudents);
    return path;
}

// The server's database, made once (by the server itself, which is quicker
// than 400,000 round trips) and dropped at the end.
bool serverDatabase() {
    static bool made = false;
    if (made)
        return true;
    if (!server().ok)
        return false;
    benchserver::freshDatabase("tb_bench");
    QString error;
    if (!tb::createServerDatabase(benchserver::addressOf("tb_bench"), server().password, &error))
        qFatal("%s", qPrintable(error));
    PGconn* c = pgConnect("tb_bench");
    pgRun(c,
          "INSERT INTO \"Users\" (id, \"Name\", \"Pass\") SELECT g, 'Студент ' || g, '' "
          "FROM generate_series(1, 100000) g");
    pgRun(c, "SELECT setval(pg_get_serial_sequence('\"Users\"', 'id'), 100000)");
    pgRun(c,
          "INSERT INTO \"Results\" (\"id_name\", \"NomerGlavy\", \"Tur1\", \"Tur2\", \"Itog\") "
          "SELECT g, ch, 3, 4, 4 FROM generate_series(1, 100000) g, generate_series(1, 3) ch "
          "ORDER BY g, ch");
    pgRun(c, "VACUUM ANALYZE");
    PQfinish(c);
    made = true;
    return true;
}

struct Views {
    tb::Connection conn;
    tb::Dataset users{&conn};
    tb::Dataset results{&conn};
    explicit Views(bool onServer) {
        if (onServer)
            conn.setServer(benchserver::addressOf("tb_bench"), server().password);
        else
            conn.setDatabase(filePath(), kKey);
        users.setTable("Users");
        results.setTable("Results");
        results.setMaster(&users, "id", "id_name");
        results.setOrderFields("id_name;NomerGlavy");
    }
};

bool ready(benchmark::State& state, bool onServer) {
    if (onServer && !serverDatabase()) {
        state.SkipWithError("no server: set TB_PG_TEST_STATE");
        return false;
    }
    return true;
}

void BM_Open(benchmark::State& state, bool onServer) {
    if (!ready(state, onServer))
        return;
    Views v(onServer);
    if (!v.conn.open())
        state.SkipWithError("open");
    for (auto _ : state) {
        v.users.close();
        v.results.close();
        if (!v.users.open() || !v.results.open())
            state.SkipWithError("views");
        benchmark::DoNotOptimize(v.users.recordCount());
    }
    if (v.users.recordCount() != kStudents || v.results.recordCount() != 3)
        state.SkipWithError("rows");
}

// The same rows by the engine's own API: every student, then the first
// student's marks, each value read once.
void BM_OpenBare(benchmark::State& state, bool onServer) {
    if (!ready(state, onServer))
        return;
    if (onServer) {
        PGconn* c = pgConnect("tb_bench");
        for (auto _ : state) {
            PGresult* r =
                PQexec(c, "SELECT rowid, id, \"Name\", \"Pass\" FROM \"Users\" ORDER BY rowid");
            qint64 sum = 0;
            for (int i = 0; i < PQntuples(r); ++i)
                for (int j = 0; j < 4; ++j)
                    sum += PQgetlength(r, i, j);
            PQclear(r);
            r = PQexec(c,
                       "SELECT rowid, \"id_name\", \"NomerGlavy\", \"Tur1\", \"Tur2\", \"Tur3\", "
                       "\"Itog\" FROM \"Results\" WHERE \"id_name\" = 1 ORDER BY \"id_name\", "
                       "\"NomerGlavy\", rowid");
            sum += PQntuples(r);
            PQclear(r);
            benchmark::DoNotOptimize(sum);
        }
        PQfinish(c);
        return;
    }
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(filePath()).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_key(db, kKey, int(strlen(kKey)));
    for (auto _ : state) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "SELECT rowid, id, Name, Pass FROM Users ORDER BY rowid", -1, &st,
                           nullptr);
        qint64 sum = 0;
        while (sqlite3_step(st) == SQLITE_ROW)
            for (int j = 0; j < 4; ++j)
                sum += sqlite3_column_bytes(st, j);
        sqlite3_finalize(st);
        sqlite3_prepare_v2(db,
                           "SELECT rowid, id_name, NomerGlavy, Tur1, Tur2, Tur3, Itog FROM Results "
                           "WHERE id_name = 1 ORDER BY id_name, NomerGlavy, rowid",
                           -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW)
            ++sum;
        sqlite3_finalize(st);
        benchmark::DoNotOptimize(sum);
    }
    sqlite3_close(db);
}

// Connecting to the file: the key derived from the password, the file's
// tables checked. Beside it, SQLCipher's own C API keying the file with the
// password and reading its schema, which derives the same key itself.
void BM_ConnectFile(benchmark::State& state) {
    const QString path = filePath();
    for (auto _ : state) {
        tb::Connection c;
        c.setDatabase(path, kKey);
        if (!c.open())
            state.SkipWithError("open");
    }
}

void BM_ConnectFileBare(benchmark::State& state) {
    const QByteArray file = QFile::encodeName(filePath());
    for (auto _ : state) {
        sqlite3* db = nullptr;
        sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_key(db, kKey, int(strlen(kKey)));
        if (sqlite3_exec(db, "SELECT name FROM sqlite_master", nullptr, nullptr, nullptr) !=
            SQLITE_OK)
            state.SkipWithError("key");
        sqlite3_close(db);
    }
}

void BM_Move(benchmark::State& state, bool onServer) {
    if (!ready(state, onServer))
        return;
    Views v(onServer);
    if (!v.users.open() || !v.results.open())
        state.SkipWithError("open");
    int target = 1;
    for (auto _ : state) {
        target = (target * 7919) % kStudents + 1;  // jump about the whole table
        v.users.setRecNo(target);
        benchmark::DoNotOptimize(v.results.recordCount());
    }
    if (v.results.recordCount() != 3)
        state.SkipWithError("marks did not follow");
}

void BM_Store(benchmark::State& state, bool onServer) {
    if (!ready(state, onServer))
        return;
    Views v(onServer);
    if (!v.users.open() || !v.results.open())
        state.SkipWithError("open");
    v.users.setRecNo(kStudents / 2);
    int mark = 3;
    for (auto _ : state) {
        mark = mark == 5 ? 3 : mark + 1;
        if (!v.results.setFieldInt("Tur3", mark) || !v.results.post()) {
            state.SkipWithError(qPrintable(v.results.error()));
            break;
        }
    }
}

// A student's own row posted, as the journal stores a changed name and the
// sign-in an upgraded password: the row is found by its hidden key, which on
// the server is computed from Users.id and needs an index of its own.
void BM_StoreStudent(benchmark::State& state, bool onServer) {
    if (!ready(state, onServer))
        return;
    Views v(onServer);
    if (!v.users.open())
        state.SkipWithError("open");
    v.users.setRecNo(kStudents / 2);
    int k = 0;
    for (auto _ : state) {
        if (!v.users.edit() || !v.users.setFieldText("Pass", QStringLiteral("p%1").arg(++k % 2)) ||
            !v.users.post()) {
            state.SkipWithError(qPrintable(v.users.error()));
            break;
        }
    }
}

void BM_StoreBare(benchmark::State& state, bool onServer) {
    if (!ready(state, onServer))
        return;
    int mark = 3;
    const qint64 row = 3 * (kStudents / 2);  // a marks row of the middle student
    if (onServer) {
        PGconn* c = pgConnect("tb_bench");
        const QByteArray key = QByteArray::number(row);
        for (auto _ : state) {
            mark = mark == 5 ? 3 : mark + 1;
            const QByteArray m = QByteArray::number(mark);
            const char* values[] = {m.constData(), key.constData()};
            pgRun(c, "BEGIN");
            PGresult* r = PQexecParams(c, "UPDATE \"Results\" SET \"Tur3\" = $1 WHERE rowid = $2",
                                       2, nullptr, values, nullptr, nullptr, 0);
            PQclear(r);
            pgRun(c, "COMMIT");
        }
        PQfinish(c);
        return;
    }
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(filePath()).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_key(db, kKey, int(strlen(kKey)));
    // As the connection runs the file.
    sqlite3_exec(db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "UPDATE Results SET Tur3 = ?1 WHERE rowid = ?2", -1, &st, nullptr);
    for (auto _ : state) {
        mark = mark == 5 ? 3 : mark + 1;
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_bind_int(st, 1, mark);
        sqlite3_bind_int64(st, 2, row);
        sqlite3_step(st);
        sqlite3_reset(st);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
}

}  // namespace

BENCHMARK_CAPTURE(BM_Open, file, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OpenBare, file, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Open, server, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OpenBare, server, true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConnectFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConnectFileBare)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Move, file, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Move, server, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Store, file, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_StoreBare, file, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Store, server, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_StoreBare, server, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_StoreStudent, file, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_StoreStudent, server, true)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (server().ok && serverDatabase()) {
        PGconn* admin = pgConnect("postgres");
        pgRun(admin, "DROP DATABASE IF EXISTS tb_bench WITH (FORCE)");
        PQfinish(admin);
    }
    return 0;
}
