// A course on the server as the classroom reaches it: round trips and time
// of a sign-in, a draw and a grading through the server's functions beside
// today's path (the one login that reads Users and writes Results itself),
// at 0 and 20 ms of delay each way; the reader's windows from their making
// to the sign-in dialog ready, as a classroom PC starts; then thirty readers
// finishing a chapter test at the same moment over the 20 ms link, both
// ways.
//
//   scripts/pg-test-server.sh start STATE
//   TB_PG_TEST_STATE=STATE build/bench/bench_classroom
//
// The server's pg_hba.conf must let tbbench_student in without a password
// from 127.0.0.1, as pg-test-server.sh sets it up.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSettings>
#include <QTemporaryDir>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "bench/benchserver.h"
#include "common/classroom/classroom.h"
#include "common/classroom/serversetup.h"
#include "common/course/passwords.h"
#include "common/db/connection.h"
#include "common/db/dbcopy.h"
#include "common/db/schema.h"
#include "common/db/serverwait.h"
#include "common/results/attemptlog.h"
#include "common/widgets/pageviewer.h"
#include "reader/logic/marksstore.h"
#include "reader/logic/testlogic.h"
#include "reader/windows/mainwindow.h"
#include "reader/windows/signindialog.h"
#include "tests/support/tcpproxy.h"

namespace cls = tb::classroom;

namespace {

// Builds the same small course twice on a PostgreSQL server, once behind the classroom functions
// and once as plain tables under a single login, and times the same work on both. setUp fills the
// two databases from one generated file and must run first, since the later parts connect to them
// and copy the ini whose path it hands to setUpCourse. The timed traffic goes through a TcpProxy,
// which adds the delay and counts round trips. singleFigures and readerStart pass their steps to
// measure, while classroom keeps a clock per thread. In singleFigures a failure ends the program,
// whereas classroom records it for that reader.
const QString kCourse = QStringLiteral("tbbench");
const QString kToday = QStringLiteral("tbbench_today");
constexpr int kStudents = 30;
constexpr int kQuestions = 20;

// Lets every reader press Finish at the same moment.
class StartLine {
public:
    // n must equal the number of threads, and a thread calls either arriveAndWait or drop, once.
    // The count is never set back, so a StartLine serves for one start.
    explicit StartLine(int n) : left_(n) {}
    // Waits until every reader has arrived (or dropped out).
    void arriveAndWait() {
        std::unique_lock<std::mutex> g(m_);
        // The last to arrive brings the count to 0 and wakes the others. With 30 readers, 29 sleep
        // and the thirtieth passes the wait below without sleeping.
        if (--left_ <= 0)
            cv_.notify_all();
        // The condition is checked under the lock, so a spurious wake-up sends a reader back to
        // sleep instead of letting it start early.
        cv_.wait(g, [&] { return left_ <= 0; });
    }
    // Takes a reader that could not connect out of the count. Without this the others would wait
    // for it for ever and the joins in classroom would not return.
    void drop() {
        std::lock_guard<std::mutex> g(m_);
        if (--left_ <= 0)
            cv_.notify_all();
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    int left_;
};

// Takes its own copy, as sorting must not disturb the caller's order. With an even number of
// values it gives the upper of the two middle ones: 30 waits give index 15, the sixteenth
// smallest, and 7 runs give index 3.
double median(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Starts from the real server's address and replaces the port, database and login, so the
// connection passes through the proxy with the other settings unchanged. The proxy must outlive
// the connections made with this address.
tb::ServerAddress via(const tbtest::TcpProxy& proxy, const QString& db, const QString& user) {
    tb::ServerAddress a = benchserver::server().address;
    a.port = proxy.port();
    a.database = db;
    a.user = user;
    return a;
}

QString makeCourseFile(const QString& path) {
    QString error;
    if (!tb::createDatabase(path, QStringLiteral("vyrel"), &error))
        qFatal("%s", qPrintable(error));
    tb::Connection f;
    f.setDatabase(path, QStringLiteral("vyrel"));
    if (!f.open())
        qFatal("%s", qPrintable(f.error()));
    // One transaction holds all the rows. It is declared after the connection it works on, so it
    // is destroyed before it.
    tb::Transaction t(f);
    f.exec(QStringLiteral("INSERT INTO Glava (Nomer, Nazvanie) VALUES (1, 'Глава')"));
    // All the questions belong to chapter 1, level 1, variant 1 with the answer A. The draws below
    // ask for 1, 1, 1 and the gradings answer A throughout, so these values must change together.
    for (int n = 1; n <= kQuestions; ++n)
        f.exec(QStringLiteral("INSERT INTO Test (NomerGlavy, Uroven, Variant, Nomer, Otvet) "
                              "VALUES (1, 1, 1, ?, 'A')"),
               {n});
    // Student number s gets the password "pin" and s, so the first has pin1. The sign-ins below
    // work out the password from a student's place in the list in the same way.
    for (int s = 1; s <= kStudents; ++s)
        f.exec(
            QStringLiteral("INSERT INTO Users (Name, Pass) VALUES (?, ?)"),
            {QStringLiteral("Ученик %1").arg(s), tb::PasswordHash(QStringLiteral("pin%1").arg(s))});
    t.commit();
    return path;
}

void setUp(const QString& file, const QString& dir) {
    PGconn* admin = benchserver::pgConnect(QStringLiteral("postgres"));
    // Databases go before roles, because PostgreSQL refuses to drop a role that still owns
    // something. FORCE ends sessions left over from an interrupted run, which would otherwise
    // block the drop.
    for (const QString& db : {kCourse, kToday})
        benchserver::pgRun(admin,
                           QByteArray("DROP DATABASE IF EXISTS " + db.toUtf8() + " WITH (FORCE)"));
    // Roles belong to the whole server and not to a database, so dropping the course's database
    // leaves them behind and they need a drop of their own.
    for (const char* r : {"_owner", "_student", "_teacher"})
        benchserver::pgRun(admin, QByteArray("DROP ROLE IF EXISTS " + kCourse.toUtf8() + r));
    PQfinish(admin);
    cls::SetupRequest r;
    r.sourceFile = file;
    r.fileKey = QStringLiteral("vyrel");
    r.server = benchserver::addressOf(kCourse);
    r.serverPassword = benchserver::server().password;
    r.adminPassword = QStringLiteral("учитель");
    r.network = QStringLiteral("127.0.0.1/32");
    // readerStart copies the ini from this very path, so the two names must stay alike.
    r.pcIni = dir + QStringLiteral("/Tivalo.ini");
    cls::SetupResult result;
    QString error;
    if (!cls::setUpCourse(r, &result, &error))
        qFatal("%s", qPrintable(error));
    // Today's layout: the same course, one login that owns it all.
    benchserver::freshDatabase(kToday);
    if (!tb::createServerDatabase(benchserver::addressOf(kToday), benchserver::server().password,
                                  &error))
        qFatal("%s", qPrintable(error));
    tb::Connection source, target;
    source.setDatabase(file, QStringLiteral("vyrel"));
    target.setServer(benchserver::addressOf(kToday), benchserver::server().password);
    // Either connection or the copy itself may be what failed, so all three error texts are
    // printed.
    if (!source.open() || !target.open() || !tb::copyDatabase(source, target, false, &error))
        qFatal("%s %s %s", qPrintable(source.error()), qPrintable(target.error()),
               qPrintable(error));
}

// The two fields cover different spans: ms is the median of all the runs, trips the count of the
// last one.
struct Figure {
    long trips = 0;
    double ms = 0;
};

// Runs f the given number of times, passing the run's index so that a step can use a different
// student or draw each time. The proxy's count is reset before each run, which keeps connecting
// and earlier preparation out of the figure. Whatever f destroys on returning is still inside its
// time.
template <typename F>
Figure measure(tbtest::TcpProxy& proxy, int times, F f) {
    std::vector<double> ms;
    long trips = 0;
    for (int i = 0; i < times; ++i) {
        proxy.resetCount();
        QElapsedTimer t;
        t.start();
        f(i);
        ms.push_back(t.nsecsElapsed() / 1e6);
        trips = proxy.roundTrips();
    }
    return {trips, median(ms)};
}

void print(const char* what, int delay, const Figure& f) {
    std::printf("%-44s %3d ms  %3ld round trips  %8.1f ms (median)\n", what, delay, f.trips, f.ms);
}

// Makes a faultless attempt: the given and the right answers are both A for each id, so right
// equals total, 20 of 20 for this course. That agrees with the 100 percent the callers put in
// their Grading.
tb::Attempt attemptOf(qint64 student, const QStringList& ids) {
    tb::Attempt a;
    a.studentId = student;
    a.studentName = QStringLiteral("Ученик");
    a.taken = QDateTime::currentDateTime();
    a.chapter = 1;
    a.level = 1;
    a.variant = 1;
    a.right = int(ids.size());
    a.total = int(ids.size());
    QStringList given, right;
    for (int i = 0; i < ids.size(); ++i) {
        given << QStringLiteral("A");
        right << QStringLiteral("A");
    }
    a.answers = tb::answersFromTest(ids, given, right);
    return a;
}

void singleFigures(int delay) {
    tbtest::TcpProxy proxy(benchserver::server().address.port);
    proxy.setDelay(delay);
    const QString student = cls::courseRoles(kCourse).student;
    tb::Connection pc;
    pc.setServer(via(proxy, kCourse, student), QString());
    // Opened before the first measure, so the connection's handshake is in none of the figures
    // below.
    if (!pc.open())
        qFatal("%s", qPrintable(pc.error()));
    QVector<cls::Student> list;
    QString error;
    // The list is kept after the timing, as the sign-ins take their students from it.
    const Figure listing = measure(proxy, 5, [&](int) {
        if (!cls::listStudents(pc, &list, &error))
            qFatal("%s", qPrintable(error));
    });
    print("server: list of students (sign-in dialog)", delay, listing);
    QString token;
    // Seven runs sign in seven different students, run 0 using pin1 and run 6 using pin7. This
    // relies on the list being in the order in which the students were inserted. The token of the
    // last sign-in remains and serves the draws and gradings that follow.
    const Figure signIn = measure(proxy, 7, [&](int i) {
        const cls::Session s = cls::signIn(pc, list[i], QStringLiteral("pin%1").arg(i + 1));
        if (s.outcome != cls::SignInOutcome::SignedIn)
            qFatal("sign-in: %s", qPrintable(s.message));
        token = s.token;
    });
    print("server: sign-in (Argon2id on the PC included)", delay, signIn);
    cls::Draw d;
    const Figure draw = measure(proxy, 7, [&](int) {
        if (!cls::drawChapterTest(pc, token, 1, 1, 1, &d, &error))
            qFatal("%s", qPrintable(error));
    });
    print("server: draw a chapter test", delay, draw);
    // Seven fresh draws are made outside the clock, one for each grading run, so the grading
    // figure contains no drawing.
    std::vector<cls::Draw> draws;
    for (int i = 0; i < 7; ++i) {
        if (!cls::drawChapterTest(pc, token, 1, 1, 1, &d, &error))
            qFatal("%s", qPrintable(error));
        draws.push_back(d);
    }
    QVector<cls::GivenAnswer> answers;
    for (const cls::DrawnQuestion& q : d.questions)
        answers.push_back({q.id, QStringLiteral("A")});
    const Figure grade = measure(proxy, 7, [&](int i) {
        cls::Grade g;
        // Each draw has the same questions; the answers fit every one.
        if (!cls::gradeTest(pc, token, draws[size_t(i)], answers, 0, &g, &error))
            qFatal("%s", qPrintable(error));
    });
    print("server: grade (marks, Itog, attempt log)", delay, grade);

    // Today: the PC's one login reads Users (Pass included) and checks
    // the password itself; grading writes Results and the log itself.
    tb::Connection today;
    today.setServer(via(proxy, kToday, benchserver::server().address.user),
                    benchserver::server().password);
    if (!today.open())
        qFatal("%s", qPrintable(today.error()));
    const Figure oldSignIn = measure(proxy, 7, [&](int i) {
        tb::Statement st = today.prepare(QStringLiteral("SELECT id, Name, Pass FROM Users"));
        QString stored;
        // Reads on to the end after the wanted row is found, so each run fetches the whole table
        // whichever student signs in.
        for (int r = 0; st.next(); ++r)
            if (r == i)
                stored = st.value(2).toString();
        if (!tb::PasswordMatches(QStringLiteral("pin%1").arg(i + 1), stored))
            qFatal("today's sign-in failed");
    });
    print("today: read Users, compare on the PC", delay, oldSignIn);
    QStringList ids;
    {
        tb::Statement st = today.prepare(QStringLiteral("SELECT id FROM Test"));
        while (st.next())
            ids << QString::number(st.value(0).toLongLong());
    }
    // The MarksStore is made inside the run, so whatever its construction costs counts towards the
    // grading. All seven runs store a mark for the same student and chapter.
    const Figure oldGrade = measure(proxy, 7, [&](int) {
        reader::MarksStore store(today);
        reader::Grading g;
        g.student = 1;
        g.chapter = QStringLiteral("1");
        g.level = 1;
        g.percent = 100;
        reader::GradingOutcome out;
        const tb::Attempt a = attemptOf(1, ids);
        if (!store.store(g, &out, &error, &a))
            qFatal("%s", qPrintable(error));
    });
    print("today: grade (MarksStore, attempt log)", delay, oldGrade);
}

// Thirty readers, signed in and with a test drawn, press Finish at once.
void classroom(int delay, bool server) {
    tbtest::TcpProxy proxy(benchserver::server().address.port);
    proxy.setDelay(delay);
    // Sized before the threads start and never resized. Each thread writes only to its own index,
    // so the vectors need no lock.
    std::vector<double> waits(kStudents, 0);
    std::vector<QString> failures(kStudents);
    StartLine start(kStudents);
    std::vector<std::thread> pcs;
    for (int i = 0; i < kStudents; ++i) {
        // i is captured by value because the loop changes it while the threads run. The rest is
        // shared by reference and outlives them, since they are joined before the function
        // returns.
        pcs.emplace_back([&, i] {
            tb::Connection c;
            QString error;
            if (server)
                c.setServer(via(proxy, kCourse, cls::courseRoles(kCourse).student), QString());
            else
                c.setServer(via(proxy, kToday, benchserver::server().address.user),
                            benchserver::server().password);
            // A reader that cannot connect must leave through drop, as returning alone would keep
            // the others at the start line.
            if (!c.open()) {
                failures[size_t(i)] = c.error();
                start.drop();
                return;
            }
            QVector<cls::Student> list;
            cls::Session s;
            cls::Draw d;
            QVector<cls::GivenAnswer> answers;
            QStringList ids;
            // A reader whose listing, sign-in or draw fails does not return here. It still goes to
            // the start line, so the count reaches 0, and then tries to grade with what it has.
            if (server) {
                if (!cls::listStudents(c, &list, &error))
                    failures[size_t(i)] = error;
                else
                    s = cls::signIn(c, list[i], QStringLiteral("pin%1").arg(i + 1));
                if (s.outcome == cls::SignInOutcome::SignedIn &&
                    cls::drawChapterTest(c, s.token, 1, 1, 1, &d, &error))
                    for (const cls::DrawnQuestion& q : d.questions)
                        answers.push_back({q.id, QStringLiteral("A")});
            } else {
                tb::Statement st = c.prepare(QStringLiteral("SELECT id FROM Test"));
                while (st.next())
                    ids << QString::number(st.value(0).toLongLong());
            }
            // Connecting, signing in and drawing are over by now, so the clock started next covers
            // the grading alone.
            start.arriveAndWait();
            QElapsedTimer t;
            t.start();
            bool ok = false;
            if (server) {
                cls::Grade g;
                ok = cls::gradeTest(c, s.token, d, answers, 0, &g, &error) && g.markSet;
            } else {
                reader::MarksStore store(c);
                reader::Grading g;
                g.student = i + 1;
                g.chapter = QStringLiteral("1");
                g.level = 1;
                g.percent = 100;
                reader::GradingOutcome out;
                const tb::Attempt a = attemptOf(i + 1, ids);
                ok = store.store(g, &out, &error, &a);
            }
            waits[size_t(i)] = t.nsecsElapsed() / 1e6;
            if (!ok)
                failures[size_t(i)] = error;
        });
    }
    // Joining comes before any reading of waits and failures, as it guarantees that the threads'
    // writes are finished and visible here.
    for (std::thread& t : pcs)
        t.join();
    const int failed = int(std::count_if(failures.begin(), failures.end(),
                                         [](const QString& f) { return !f.isEmpty(); }));
    std::printf("%-44s %3d ms  median %7.1f ms, slowest %7.1f ms, %d of %d refused\n",
                server ? "30 readers grading at once, server" : "30 readers grading at once, today",
                delay, median(waits), *std::max_element(waits.begin(), waits.end()), failed,
                kStudents);
    // Goes by the reader's number and not by time, and prints one message even when many readers
    // were refused.
    for (const QString& f : failures)
        if (!f.isEmpty()) {
            std::printf("  first refusal: %s\n", qPrintable(f));
            break;
        }
}

// A classroom PC's reader, its Tivalo.ini naming the server through the
// proxy: the main window made and the sign-in dialog prepared (the students
// listed), as at the start. The requests the reader counts itself beside
// those on the wire; the floor is a request's own time times that count.
void readerStart(int delay, const QString& dir) {
    tbtest::TcpProxy proxy(benchserver::server().address.port);
    proxy.setDelay(delay);
    const QString folder = dir + QStringLiteral("/pc-%1").arg(delay);
    QDir().mkpath(folder);
    // QFile::copy does not overwrite an existing file, so an old ini has to go first.
    QFile::remove(folder + QStringLiteral("/Tivalo.ini"));
    QFile::copy(dir + QStringLiteral("/Tivalo.ini"), folder + QStringLiteral("/Tivalo.ini"));
    {
        // Only the port changes, which leads the reader through the proxy. The block matters:
        // QSettings writes its changes out when destroyed, and the form below has to find them in
        // the file.
        QSettings ini(folder + QStringLiteral("/Tivalo.ini"), QSettings::IniFormat);
        ini.setValue(QStringLiteral("Port"), proxy.port());
    }
    quint64 requests = 0;
    // The window and the dialog are made anew in each run and destroyed before the clock stops, so
    // their closing is timed too. The request count is taken before that. Like trips, it is left
    // from the last run, so both printed lines describe the same one.
    const Figure start = measure(proxy, 5, [&](int) {
        const quint64 before = tb::serverRoundTrips();
        TForm1 form(folder);
        TForm2 dialog(form.signInData(), folder);
        if (dialog.failed())
            qFatal("the reader's preparation failed");
        requests = tb::serverRoundTrips() - before;
    });
    print("server: reader's start to the sign-in dialog", delay, start);
    std::printf("%-44s %3d ms  %3llu requests (the connection counted as one)\n", "", delay,
                static_cast<unsigned long long>(requests));
}

}  // namespace

int main(int argc, char** argv) {
    // Must be settled before QApplication is made, which picks its platform plugin then. A
    // platform already chosen by the user is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    tb::prepareWebEngineEnvironment();
    QApplication app(argc, argv);
    if (!benchserver::server().ok)
        qFatal("no test server: set TB_PG_TEST_STATE (scripts/pg-test-server.sh start STATE)");
    // Holds the course file and the readers' folders, and removes them at the end. The databases
    // stay on the server until the next run's setUp drops them.
    QTemporaryDir dir;
    setUp(makeCourseFile(dir.filePath(QStringLiteral("Tivalo.mdb"))), dir.path());
    // The delay applies in each direction, so 20 makes a round trip cost at least 40 ms.
    for (int delay : {0, 20})
        singleFigures(delay);
    for (int delay : {0, 20})
        readerStart(delay, dir.path());
    for (int delay : {0, 20}) {
        classroom(delay, true);
        classroom(delay, false);
    }
    return 0;
}
