// The reader's own steps at the size of a whole school, each beside the
// baseline it is measured against: 100,000 students with three marks rows
// each and a bank of 10,000 questions. The steps run on the real main window
// and sign-in dialog (offscreen), through the handlers the user triggers.
//
// Run: QT_QPA_PLATFORM=offscreen bench_reader [--benchmark_filter=...]
// On the server engine: start a server (scripts/pg-test-server.sh start
// STATE) and run with TB_BENCH_ENGINE=postgresql TB_PG_TEST_STATE=STATE; each
// school is then copied onto a database of its own there, which the program
// folder's Tivalo.ini names, and dropped at the end.
//
//   BM_Argon2idCheck           one check of a stored password (baseline)
//   BM_SignIn/N                the look-up of a typed name and its password check
//   BM_SignInDialog/N          the dialog as a student uses it: the preparation
//                              ends, the name and password are typed and OK
//                              pressed at once; from OK to signed in
//   BM_Connect/N               opening the connection (the key derivation)
//   BM_RawSelectSort/N         connecting, SELECT Name + std::sort (baseline)
//   BM_SignInPreparation/N     the dialog's preparation (connecting included)
//   BM_DatasetMove/N           moving the view on Users alone (baseline)
//   BM_JournalMove/N           moving in the journal's grid of students
//   BM_FinalTest               the click on "Итоговый тест" to the panel
//   BM_ChapterTest/N           assembling a chapter test of N questions
//   BM_ChapterDraw/N           the draw of those N questions alone
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <random>

#include "bench/benchserver.h"
#include "common/course/passwords.h"
#include "common/db/connection.h"
#include "common/db/dataset.h"
#include "common/db/dbcopy.h"
#include "common/db/queries.h"
#include "common/db/schema.h"
#include "common/db/settings.h"
#include "common/widgets/dbgrid.h"
#include "common/widgets/dialogs.h"
#include "common/widgets/pageviewer.h"
#include "common/widgets/style.h"
#include "reader/logic/testlogic.h"
#include "reader/windows/mainwindow.h"
#include "reader/windows/signindialog.h"

namespace {

const QString kKey = QStringLiteral("vyrel");
const QString kPassword = QStringLiteral("пароль ученика");

// The stored form shared by every generated student: hashing 100,000
// passwords would take longer than all the benchmarks.
const QString& storedPassword() {
    static const QString hash = tb::PasswordHash(kPassword);
    return hash;
}

// Varied full names, so that the collation has real work: surnames with
// capitals and lower case, Cyrillic and some Latin, a number against
// duplicates.
QString generatedName(std::mt19937& rng, int i) {
    static const char* const surnames[] = {
        "Иванов",   "Петров",  "Сидорова", "Ёлкин",  "кузнецов", "Smith", "Абрамова",  "Яковлев",
        "Шевченко", "Мельник", "Brown",    "Орлова", "Лебедев",  "Щукин", "Эйдельман", "Юсупова"};
    static const char* const given[] = {"Иван",  "Мария", "Пётр",  "Анна",    "Сергей",
                                        "Ольга", "John",  "Елена", "Дмитрий", "Юлия"};
    static const char* const patronymics[] = {"Иванович",   "Петровна",   "Сергеевич",
                                              "Алексеевна", "Дмитриевич", ""};
    auto pick = [&rng](auto& list) {
        return QString::fromUtf8(list[rng() % (sizeof(list) / sizeof(list[0]))]);
    };
    return QStringLiteral("%1 %2 %3 %4")
        .arg(pick(surnames), pick(given), pick(patronymics))
        .arg(i)
        .simplified();
}

// Chapter 9 holds the chapter tests of the growth benchmark: level l,
// variant v holds poolSize questions.
struct ChapterPool {
    int level, variant, size;
};
constexpr ChapterPool kChapterPools[] = {{1, 1, 3}, {1, 2, 100}, {2, 1, 300}, {3, 1, 1003}};

bool onServer() {
    return qEnvironmentVariable("TB_BENCH_ENGINE") == QLatin1String("postgresql");
}

// The server databases made by this run, dropped at its end.
QStringList& serverDatabases() {
    static QStringList names;
    return names;
}

// Copies the school just made in the file onto a database of its own on the
// test server, names that database in the folder's Tivalo.ini as a school
// would, and removes the file, so that nothing reads it by mistake.
void moveOntoServer(tb::Connection& file, const QString& folder, int students) {
    const benchserver::Server& server = benchserver::server();
    if (!server.ok)
        qFatal("TB_BENCH_ENGINE=postgresql needs TB_PG_TEST_STATE");
    const QString name = QString("tb_bench_reader_%1").arg(students);
    benchserver::freshDatabase(name);
    serverDatabases() << name;
    const tb::ServerAddress address = benchserver::addressOf(name);
    QString error;
    if (!tb::createServerDatabase(address, server.password, &error))
        qFatal("%s", qPrintable(error));
    tb::Connection target;
    target.setServer(address, server.password);
    if (!target.open() || !tb::copyDatabase(file, target, false, &error))
        qFatal("%s", qPrintable(error.isEmpty() ? target.error() : error));
    target.close();
    PGconn* pg = benchserver::pgConnect(name);
    benchserver::pgRun(pg, "VACUUM ANALYZE");
    PQfinish(pg);
    QSettings ini(folder + "/Tivalo.ini", QSettings::IniFormat);
    ini.setValue("Engine", "postgresql");
    ini.setValue("Host", address.host);
    ini.setValue("Port", address.port);
    ini.setValue("Database", address.database);
    ini.setValue("User", address.user);
    ini.setValue("SslMode", address.sslMode);
    ini.setValue("DatabasePassword", server.password);
    ini.sync();
    file.close();
    QFile::remove(folder + "/Tivalo.mdb");
}

// Points c at the folder's database as the reader finds it: the file, or
// the server its Tivalo.ini names.
void useDatabaseOf(tb::Connection& c, const QString& folder) {
    const tb::DatabaseSettings s = tb::databaseSettings(folder, "Tivalo.ini");
    if (!s.error.isEmpty())
        qFatal("%s", qPrintable(s.error));
    if (s.server)
        c.setServer(s.address, s.password);
    else
        c.setDatabase(folder + "/Tivalo.mdb", s.password);
}

// One program folder per number of students, made once: Tivalo.mdb with the
// students, their marks, chapters 1 to 5 and 9, the bank of 10,000
// questions over chapters 1 to 5 (levels 1 to 3, variants 1 to 10) and the
// chapter-test pools of chapter 9.
QString folderFor(int students) {
    static QTemporaryDir dir;
    static std::map<int, QString> made;
    auto it = made.find(students);
    if (it != made.end())
        return it->second;
    const QString folder = dir.filePath(QString("school-%1").arg(students));
    QDir().mkpath(folder);
    const QString path = folder + "/Tivalo.mdb";
    QString error;
    if (!tb::createDatabase(path, kKey, &error))
        qFatal("%s", qPrintable(error));
    tb::Connection c;
    c.setDatabase(path, kKey);
    if (!c.open() || !c.begin())
        qFatal("%s", qPrintable(c.error()));
    std::mt19937 rng(20261220);
    {
        tb::Statement u = c.prepare("INSERT INTO Users (id, Name, Pass) VALUES (?1, ?2, ?3)");
        tb::Statement r = c.prepare(
            "INSERT INTO Results (id_name, NomerGlavy, Tur1, Tur2, Itog) VALUES (?1, ?2, 3, 4, "
            "4)");
        for (int id = 1; id <= students; ++id) {
            u.bind(1, id);
            u.bind(2, generatedName(rng, id));
            u.bind(3, storedPassword());
            u.exec();
            u.reset();
            for (int ch = 1; ch <= 3; ++ch) {
                r.bind(1, id);
                r.bind(2, ch);
                r.exec();
                r.reset();
            }
        }
        tb::Statement g = c.prepare("INSERT INTO Glava (Nomer, Nazvanie) VALUES (?1, ?2)");
        for (int ch : {1, 2, 3, 4, 5, 9}) {
            g.bind(1, ch);
            g.bind(2, QString("Глава %1").arg(ch));
            g.exec();
            g.reset();
        }
        tb::Statement q = c.prepare(
            "INSERT INTO Test (NomerGlavy, Uroven, Variant, Nomer, Otvet) VALUES (?1, ?2, ?3, ?4, "
            "?5)");
        auto question = [&q](int ch, int level, int variant, int nomer) {
            q.bind(1, ch);
            q.bind(2, level);
            q.bind(3, variant);
            q.bind(4, nomer);
            q.bind(5, QString(QChar(u'A' + nomer % 5)));
            q.exec();
            q.reset();
        };
        // Questions are entered one after another, chapter by chapter as a
        // teacher adds them, so the rows of a pool are spread over the table.
        for (int i = 0; i < 10000; ++i)
            question(1 + i % 5, 1 + (i / 5) % 3, 1 + (i / 15) % 10, 1 + i / 150);
        for (const ChapterPool& p : kChapterPools)
            for (int n = 1; n <= p.size; ++n)
                question(9, p.level, p.variant, n);
    }
    if (!c.commit())
        qFatal("%s", qPrintable(c.error()));
    if (onServer())
        moveOntoServer(c, folder, students);
    made[students] = folder;
    return folder;
}

// The main window and the sign-in dialog after the preparation, as at start.
struct Reader {
    std::unique_ptr<TForm1> form;
    std::unique_ptr<TForm2> dialog;
    explicit Reader(int students) {
        const QString folder = folderFor(students);
        form = std::make_unique<TForm1>(folder);
        dialog = std::make_unique<TForm2>(form->signInData(), folder);
        if (dialog->failed())
            qFatal("preparation failed");
        form->setSignInDialog(dialog.get());
    }
    ~Reader() {
        dialog.reset();
        form.reset();
    }
};

// The window's control or view of that objectName, as its tests find them.
template <class T>
T* named(QObject& root, const char* name) {
    T* found = root.findChild<T*>(QString::fromUtf8(name));
    if (!found)
        qFatal("no %s", name);
    return found;
}

tb::Dataset* users(TForm1& form) {
    return named<tb::Dataset>(form, "tblUsers");
}

// The name of the last student stored: the far end of every walk.
QString lastName(TForm1& form) {
    users(form)->last();
    return users(form)->fieldText("Name");
}

void BM_Argon2idCheck(benchmark::State& state) {
    const QString& stored = storedPassword();
    for (auto _ : state)
        benchmark::DoNotOptimize(tb::PasswordMatches(kPassword, stored));
}

// Milliseconds of wall time that f takes.
template <typename F>
double wallMs(F&& f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

// Each sign-in starts away from the student's row, as after a preparation
// (the cursor on the last row) for any but the last student: the look-up
// moves onto the row, and the marks follow. The first one also takes over
// the index of the names from the thread that builds it after the
// preparation, waiting for it when it is not ready yet.
//
// The machine's speed at Argon2 drifts from second to second (its memory is
// shared), so each sign-in is paired with one bare check run beside it,
// untimed: "per_check" is the sign-ins' wall time over the checks'.
void BM_SignIn(benchmark::State& state) {
    Reader r(int(state.range(0)));
    const QString typed = lastName(*r.form).toLower();
    const QString& stored = storedPassword();
    bool ok = true;
    double signIns = 0, checks = 0;
    for (auto _ : state) {
        state.PauseTiming();
        users(*r.form)->first();
        checks += wallMs([&] { ok = tb::PasswordMatches(kPassword, stored) && ok; });
        state.ResumeTiming();
        signIns += wallMs([&] {
            ok = ok && r.form->UserExists(typed) &&
                 tb::PasswordMatches(kPassword, users(*r.form)->fieldText("Pass"));
        });
    }
    if (!ok)
        state.SkipWithError("the student was not signed in");
    state.counters["per_check"] = checks > 0 ? signIns / checks : 0;
    state.SetComplexityN(state.range(0));
}

// Types text into a line edit through the keyboard's events: the whole
// text in one key event, as an input method or a paste gives it, so that
// the press of OK comes as early as a student can possibly make it.
void typeInto(QLineEdit* edit, const QString& text) {
    edit->clear();
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, text);
    QApplication::sendEvent(edit, &press);
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, text);
    QApplication::sendEvent(edit, &release);
}

// The dialog just prepared, as at the start or after the journal closes;
// the student types the name (a student among the last, lower case) and
// the password and presses OK at once, before anything the preparation
// started in the background can have finished. Timed: from the press of OK
// (the typing is not, "typing_ms" shows it) to
// the end of the main window's SignIn. Each sign-in is paired with one bare
// check run beside it, untimed: "per_check" is the sign-ins' wall time over
// the checks'.
void BM_SignInDialog(benchmark::State& state) {
    const int n = int(state.range(0));
    Reader r(n);
    TForm1& f = *r.form;
    const QString typed = lastName(f).toLower();
    const QString& stored = storedPassword();
    auto* name = named<QComboBox>(*r.dialog, "cbxUser")->lineEdit();
    auto* password = named<QLineEdit>(*r.dialog, "edPass");
    auto* ok = named<QPushButton>(*r.dialog, "btnOk");
    std::chrono::steady_clock::time_point pressed;
    double typing = 0;
    f.setDialogRunner([&](QDialog& d) {
        d.setResult(-1);
        typing += wallMs([&] {
            typeInto(name, typed);
            typeInto(password, kPassword);
        });
        pressed = std::chrono::steady_clock::now();
        ok->click();
        return d.result();
    });
    bool signedIn = true;
    double signIns = 0, checks = 0;
    for (auto _ : state) {
        state.PauseTiming();
        checks += wallMs([&] { signedIn = tb::PasswordMatches(kPassword, stored) && signedIn; });
        users(f)->close();
        named<tb::Dataset>(f, "tblResults")->close();
        named<tb::Connection>(f, "ADOConnection1")->close();
        if (!r.dialog->FormCreate())
            state.SkipWithError("preparation failed");
        state.ResumeTiming();
        f.SignIn();
        signIns +=
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - pressed)
                .count();
        signedIn = signedIn && r.dialog->Tag() == 1 &&
                   users(f)->fieldText("Name").compare(typed, Qt::CaseInsensitive) == 0;
    }
    if (!signedIn)
        state.SkipWithError("the student was not signed in");
    state.counters["per_check"] = checks > 0 ? signIns / checks : 0;
    state.counters["typing_ms"] = typing / double(state.iterations());
    state.SetComplexityN(n);
}

void BM_Connect(benchmark::State& state) {
    tb::Connection c;
    useDatabaseOf(c, folderFor(int(state.range(0))));
    for (auto _ : state) {
        if (!c.open())
            state.SkipWithError("open");
        // A file's key is derived at the first read.
        tb::Statement st = c.prepare("SELECT count(*) FROM Glava");
        benchmark::DoNotOptimize(st.next());
        c.close();
    }
    state.SetComplexityN(state.range(0));
}

// The baseline connects as the preparation does, each time: the preparation
// cannot list a name before it is connected (for a file, the key derived),
// so both sides pay it (BM_Connect shows it alone). Each side then also
// starts from an empty page cache of its own connection, and reads every
// page of Users.
int rawSelectSort(tb::Connection& c) {
    if (!c.open())
        return -1;
    QStringList names;
    {
        tb::Statement st = c.prepare("SELECT Name FROM Users");
        while (st.next())
            names << st.value(0).toString();
    }
    std::sort(names.begin(), names.end());
    return int(names.size());
}

void BM_RawSelectSort(benchmark::State& state) {
    tb::Connection c;
    useDatabaseOf(c, folderFor(int(state.range(0))));
    for (auto _ : state) {
        if (rawSelectSort(c) != state.range(0))
            state.SkipWithError("select");
        state.PauseTiming();
        c.close();
        state.ResumeTiming();
    }
    state.SetComplexityN(state.range(0));
}

// Paired as the sign-in is: "per_baseline" is the preparations' wall time
// over that of the baseline (BM_RawSelectSort) run beside each, untimed.
void BM_SignInPreparation(benchmark::State& state) {
    const int n = int(state.range(0));
    Reader r(n);
    tb::Connection baseline;
    useDatabaseOf(baseline, folderFor(n));
    double preparations = 0, baselines = 0;
    for (auto _ : state) {
        // As the journal's closing does: the views, the connection (not
        // timed: it is no part of the preparation), then the preparation,
        // which connects again (as the baseline does).
        // The baseline runs first, so that it does not meet the memory the
        // closing gives back, which the preparation meets as it does in use.
        state.PauseTiming();
        baselines += wallMs([&] {
            if (rawSelectSort(baseline) != n)
                state.SkipWithError("select");
        });
        baseline.close();
        users(*r.form)->close();
        named<tb::Dataset>(*r.form, "tblResults")->close();
        named<tb::Connection>(*r.form, "ADOConnection1")->close();
        state.ResumeTiming();
        preparations += wallMs([&] {
            if (!r.dialog->FormCreate())
                state.SkipWithError("preparation failed");
        });
    }
    if (named<QComboBox>(*r.dialog, "cbxUser")->count() != n)
        state.SkipWithError("the list does not hold every name");
    state.counters["per_baseline"] = baselines > 0 ? preparations / baselines : 0;
    state.SetComplexityN(n);
}

void BM_DatasetMove(benchmark::State& state) {
    const int n = int(state.range(0));
    tb::Connection c;
    useDatabaseOf(c, folderFor(n));
    tb::Dataset users(&c), results(&c);
    users.setTable("Users");
    results.setTable("Results");
    results.setMaster(&users, "id", "id_name");
    results.setOrderFields("id_name;NomerGlavy");
    if (!users.open() || !results.open())
        state.SkipWithError("open");
    int target = n / 2;
    for (auto _ : state) {
        target = target % n + 1;  // the next student, as the arrow keys go
        users.setRecNo(target);
        benchmark::DoNotOptimize(results.recordCount());
    }
    state.SetComplexityN(n);
}

void BM_JournalMove(benchmark::State& state) {
    const int n = int(state.range(0));
    Reader r(n);
    TForm1& f = *r.form;
    f.show();
    // The journal, its grids on the views; the course has no administration
    // password, so the prompt's empty answer opens it.
    {
        tb::Dialogs::Script script;
        script.answerPassword(QString());
        f.btnKeyClick();
    }
    if (!named<QFrame>(f, "pAdmin")->isVisible()) {
        state.SkipWithError("the journal did not open");
        return;
    }
    QApplication::processEvents();
    tb::Dataset* results = named<tb::Dataset>(f, "tblResults");
    int target = n / 2;
    for (auto _ : state) {
        target = target % n + 1;
        users(f)->setRecNo(target);
        benchmark::DoNotOptimize(results->recordCount());
    }
    if (results->recordCount() != 3 ||
        named<tb::DbGrid>(f, "dbgAdmin1")->currentIndex().row() != target - 1)
        state.SkipWithError("marks or grid did not follow");
    QApplication::processEvents();
    state.SetComplexityN(n);
}

void BM_FinalTest(benchmark::State& state) {
    Reader r(1000);
    TForm1& f = *r.form;
    named<tb::Dataset>(f, "tblGlava")->open();
    for (auto _ : state)
        f.btnAllTestClick();
    if (f.testState().QuestionIds.size() != 40)
        state.SkipWithError("the final test does not hold 40 questions");
    QApplication::processEvents();
}

void BM_ChapterTest(benchmark::State& state) {
    const int size = int(state.range(0));
    Reader r(1000);
    TForm1& f = *r.form;
    tb::Dataset* chapters = named<tb::Dataset>(f, "tblGlava");
    chapters->open();
    // The test section, whose Open button starts the chapter test.
    f.btnTestsClick();
    const ChapterPool* pool = nullptr;
    for (const ChapterPool& p : kChapterPools)
        if (p.size == size)
            pool = &p;
    if (!pool || !chapters->locate("Nomer", {"9"}) ||
        !named<tb::Dataset>(f, "tblQuery")
             ->locate("Uroven;Variant",
                      {QString::number(pool->level), QString::number(pool->variant)})) {
        state.SkipWithError("no such test");
        return;
    }
    for (auto _ : state)
        f.btnGoClick();
    if (f.testState().QuestionIds.size() != size)
        state.SkipWithError("the test does not hold its pool");
    QApplication::processEvents();
    state.SetComplexityN(size);
}

// The draw alone, on the pool view of a chapter test, without the window.
void BM_ChapterDraw(benchmark::State& state) {
    const int size = int(state.range(0));
    const ChapterPool* pool = nullptr;
    for (const ChapterPool& p : kChapterPools)
        if (p.size == size)
            pool = &p;
    const QString folder = folderFor(1000);
    tb::Connection c;
    useDatabaseOf(c, folder);
    tb::Dataset qtest(&c);
    tb::setQuestionsOfTestQuery(qtest, "9", QString::number(pool->level),
                                QString::number(pool->variant));
    if (!qtest.open())
        state.SkipWithError("open");
    reader::RandomGenerator rng(7);
    reader::TestState test;
    for (auto _ : state) {
        test.clear();
        reader::DatasetPool questions(qtest);
        reader::drawChapterTest(test, questions, rng, folder);
    }
    if (test.count() != size)
        state.SkipWithError("the test does not hold its pool");
    state.SetComplexityN(size);
}

}  // namespace

BENCHMARK(BM_Argon2idCheck)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SignIn)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SignInDialog)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Connect)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawSelectSort)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_SignInPreparation)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
BENCHMARK(BM_DatasetMove)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JournalMove)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FinalTest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChapterTest)
    ->Arg(3)
    ->Arg(100)
    ->Arg(300)
    ->Arg(1003)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

BENCHMARK(BM_ChapterDraw)
    ->Arg(3)
    ->Arg(100)
    ->Arg(300)
    ->Arg(1003)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    tb::prepareWebEngineEnvironment();
    QApplication app(argc, argv);
    tb::installFontSubstitutions();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!serverDatabases().isEmpty()) {
        PGconn* admin = benchserver::pgConnect("postgres");
        for (const QString& name : serverDatabases())
            benchserver::pgRun(
                admin, QByteArray("DROP DATABASE IF EXISTS " + name.toUtf8() + " WITH (FORCE)"));
        PQfinish(admin);
    }
    return 0;
}
