// The editor on a school's server, through a network of 0 and 20 ms round
// trip (a proxy in front of the server that delays every byte by half of
// it each way): opening a course with the open button and storing a
// changed chapter from its grid's view. Each figure counts the requests to
// the server as the engine counts them ("round_trips"), the round trips the
// proxy sees on the wire, the connection's own handshake included
// ("wire_trips"), and the wall time; beside them the time of
// one bare libpq request through the same proxy ("bare_trip_ms"), the
// floor that each round trip costs.
//
// Run: scripts/pg-test-server.sh start STATE, then
//   TB_PG_TEST_STATE=STATE QT_QPA_PLATFORM=offscreen bench/bench_editor
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>

#include <chrono>
#include <memory>

#include "bench/benchserver.h"
#include "common/db/connection.h"
#include "common/db/dataset.h"
#include "common/db/schema.h"
#include "common/db/serverwait.h"
#include "common/widgets/dbgrid.h"
#include "common/widgets/dialogs.h"
#include "common/widgets/pageviewer.h"
#include "common/widgets/style.h"
#include "editor/windows/Unit1.h"
#include "tests/support/tcpproxy.h"

namespace {

const QString kDatabase = QStringLiteral("tb_bench_editor");

// A small course on the server: 5 chapters, 4 topics and problems each, 30
// questions; the folder's Morvek.ini names it through the proxy.
struct Course {
    QTemporaryDir dir;
    std::unique_ptr<tbtest::TcpProxy> proxy;
    Course() {
        const benchserver::Server& s = benchserver::server();
        if (!s.ok)
            qFatal("bench_editor needs TB_PG_TEST_STATE (scripts/pg-test-server.sh start STATE)");
        benchserver::freshDatabase(kDatabase);
        const tb::ServerAddress address = benchserver::addressOf(kDatabase);
        QString error;
        if (!tb::createServerDatabase(address, s.password, &error))
            qFatal("%s", qPrintable(error));
        tb::Connection c;
        c.setServer(address, s.password);
        if (!c.open() || !c.begin())
            qFatal("%s", qPrintable(c.error()));
        for (int ch = 1; ch <= 5; ++ch) {
            c.exec("INSERT INTO Glava (Nomer, Nazvanie) VALUES (?1, ?2)",
                   {ch, QString("Глава %1").arg(ch)});
            for (int n = 1; n <= 4; ++n) {
                c.exec(
                    "INSERT INTO Tema (NomerGlavy, Nomer, Nazvanie, File) VALUES (?1, ?2, ?3, "
                    "?4)",
                    {ch, n, QString("Тема %1").arg(n), QString("\\t%1.htm").arg(n)});
                c.exec(
                    "INSERT INTO Zadacha (NomerGlavy, Nomer, Nazvanie, File) VALUES (?1, ?2, "
                    "?3, ?4)",
                    {ch, n, QString("Задача %1").arg(n), QString("\\z%1.htm").arg(n)});
            }
            for (int n = 1; n <= 6; ++n)
                c.exec(
                    "INSERT INTO Test (NomerGlavy, Uroven, Variant, Nomer, Otvet) VALUES (?1, "
                    "1, 1, ?2, 'A')",
                    {ch, n});
        }
        if (!c.commit())
            qFatal("%s", qPrintable(c.error()));
        c.close();
        proxy = std::make_unique<tbtest::TcpProxy>(s.address.port);
        if (!proxy->isValid())
            qFatal("no proxy");
        QSettings ini(dir.filePath("Morvek.ini"), QSettings::IniFormat);
        ini.setValue("Engine", "postgresql");
        ini.setValue("Host", s.address.host);
        ini.setValue("Port", proxy->port());
        ini.setValue("Database", kDatabase);
        ini.setValue("User", s.address.user);
        ini.setValue("SslMode", "disable");
        ini.setValue("DatabasePassword", s.password);
        ini.sync();
    }
};

Course& course() {
    static Course c;
    return c;
}

template <class T>
T* named(QObject& root, const char* name) {
    T* found = root.findChild<T*>(QString::fromUtf8(name));
    if (!found)
        qFatal("no %s", name);
    return found;
}

double msSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

// One bare request through the proxy, on a connection of its own.
double bareTripMs() {
    const benchserver::Server& s = benchserver::server();
    const QByteArray port = QByteArray::number(course().proxy->port()),
                     host = s.address.host.toUtf8(), user = s.address.user.toUtf8(),
                     pass = s.password.toUtf8(), db = kDatabase.toUtf8();
    const char* keys[] = {"host", "port", "dbname", "user", "password", "sslmode", nullptr};
    const char* values[] = {host.constData(), port.constData(), db.constData(), user.constData(),
                            pass.constData(), "disable",        nullptr};
    PGconn* c = PQconnectdbParams(keys, values, 0);
    double best = 1e9;
    for (int i = 0; i < 5; ++i) {
        const auto start = std::chrono::steady_clock::now();
        PQclear(PQexec(c, "SELECT 1"));
        best = std::min(best, msSince(start));
    }
    PQfinish(c);
    return best;
}

// The window's view of the chapters and its connection, as its tests find
// them: through the chapters' grid.
tb::Dataset* chaptersOf(TForm1& form) {
    return named<tb::DbGrid>(form, "dbgGlava")->dataset();
}
tb::Connection* connectionOf(TForm1& form) {
    return chaptersOf(form)->connection();
}

// The open button, the administration password (none set) answered.
bool openCourse(TForm1& form) {
    tb::Dialogs::Script script;
    script.answerPassword(QString());
    named<QPushButton>(form, "btnMDBLoad")->click();
    return connectionOf(form)->isOpen();
}

void BM_EditorOpen(benchmark::State& state) {
    Course& c = course();
    c.proxy->setDelay(int(state.range(0)) / 2);
    TForm1 form(c.dir.path());
    tb::Connection* conn = connectionOf(form);
    double trips = 0, wire = 0;
    for (auto _ : state) {
        state.PauseTiming();
        conn->close();
        const quint64 before = tb::serverRoundTrips(), seen = c.proxy->roundTrips();
        state.ResumeTiming();
        if (!openCourse(form))
            state.SkipWithError("the course did not open");
        trips += double(tb::serverRoundTrips() - before);
        wire += double(c.proxy->roundTrips() - seen);
    }
    state.counters["round_trips"] = trips / double(state.iterations());
    state.counters["wire_trips"] = wire / double(state.iterations());
    state.counters["bare_trip_ms"] = bareTripMs();
    c.proxy->setDelay(0);
}

// A chapter's title changed and stored, as the grid's editor stores it.
void BM_ChapterPost(benchmark::State& state) {
    Course& c = course();
    c.proxy->setDelay(int(state.range(0)) / 2);
    TForm1 form(c.dir.path());
    if (!openCourse(form)) {
        state.SkipWithError("the course did not open");
        return;
    }
    tb::Dataset* chapters = chaptersOf(form);
    chapters->first();
    double trips = 0, wire = 0;
    int n = 0;
    for (auto _ : state) {
        const quint64 before = tb::serverRoundTrips(), seen = c.proxy->roundTrips();
        if (!chapters->edit() ||
            !chapters->setFieldText("Nazvanie", QString("Глава, правка %1").arg(++n)) ||
            !chapters->post())
            state.SkipWithError(qPrintable(chapters->error()));
        trips += double(tb::serverRoundTrips() - before);
        wire += double(c.proxy->roundTrips() - seen);
    }
    state.counters["round_trips"] = trips / double(state.iterations());
    state.counters["wire_trips"] = wire / double(state.iterations());
    state.counters["bare_trip_ms"] = bareTripMs();
    c.proxy->setDelay(0);
}

}  // namespace

BENCHMARK(BM_EditorOpen)->Arg(0)->Arg(20)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_ChapterPost)->Arg(0)->Arg(20)->Unit(benchmark::kMillisecond)->Iterations(20);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    tb::prepareWebEngineEnvironment();
    QApplication app(argc, argv);
    tb::installFontSubstitutions();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PGconn* admin = benchserver::pgConnect("postgres");
    benchserver::pgRun(
        admin, QByteArray("DROP DATABASE IF EXISTS " + kDatabase.toUtf8() + " WITH (FORCE)"));
    PQfinish(admin);
    return 0;
}
