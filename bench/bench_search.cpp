// What the textbook search costs: building its index for the demo course and
// for a course of 2,000 pages, bringing an index that is up to date up to
// date again (what every search does first), and one query.
// Run: bench_search [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

#include "common/course/courseloader.h"
#include "common/db/connection.h"
#include "common/db/schema.h"
#include "common/search/searchindex.h"

namespace {

const char* const kKey = "vyrel";

// Holds the demo database, the generated pages and the index files. Each benchmark uses an index
// name of its own, so none finds an index that another has already built.
QTemporaryDir& scratch() {
    static QTemporaryDir dir;
    return dir;
}

// The demo course's pages, as the reader lists them from its database.
const QVector<tb::SearchPage>& demoPages() {
    static QVector<tb::SearchPage> pages;
    if (!pages.isEmpty())
        return pages;
    const QString db = scratch().filePath(QStringLiteral("demo.mdb"));
    QString error;
    QFile json(QStringLiteral(DEMO_DIR "/course.json"));
    if (!tb::createDatabase(db, kKey, &error) || !json.open(QIODevice::ReadOnly))
        qFatal("demo: %s", qPrintable(error));
    tb::Connection c;
    c.setDatabase(db, kKey);
    int refused = 0;
    // Each step needs the one before it: the course is loaded into the open database, and the
    // pages are then listed from it. Any failure ends the process, so a partly filled list is
    // never returned.
    if (!c.open() || !tb::loadCourse(c, QJsonDocument::fromJson(json.readAll()).object(), &error) ||
        !tb::collectSearchPages(c, QStringLiteral(DEMO_DIR), &pages, &refused, &error))
        qFatal("demo: %s %s", qPrintable(c.error()), qPrintable(error));
    return pages;
}

// 2,000 pages made from the demo course's theory and problem pages, each
// with words of its own, in 40 chapters.
const QVector<tb::SearchPage>& generatedPages() {
    static QVector<tb::SearchPage> pages;
    if (!pages.isEmpty())
        return pages;
    QVector<QByteArray> sources;
    for (const tb::SearchPage& p : demoPages()) {
        QFile f(p.path);
        // Dictionary pages and files that cannot be opened are left out. At least one source has
        // to remain, because the loop below takes its index modulo their number.
        if (p.kind != tb::SearchPage::Dictionary && f.open(QIODevice::ReadOnly))
            sources << f.readAll();
    }
    const QString folder = scratch().filePath(QStringLiteral("Данные/pages"));
    QDir().mkpath(folder);
    for (int i = 0; i < 2000; ++i) {
        QByteArray html = sources[i % sources.size()];
        // Changes this page's copy and leaves the source as it was. Page 7 gets the word понятие7,
        // which sets it apart from the other pages made from the same source; the text goes in
        // only where the page has a closing body tag.
        html.replace(
            "</body>",
            QStringLiteral("<p>Страница %1, понятие%2.</p></body>").arg(i).arg(i).toUtf8());
        tb::SearchPage p;
        // Pages 2, 5, 8 and so on are problem pages, the rest theory. Fifty pages make a chapter:
        // 0 to 49 are chapter 1, and 1999 falls in chapter 40.
        p.kind = i % 3 == 2 ? tb::SearchPage::Practice : tb::SearchPage::Theory;
        p.chapter = QString::number(i / 50 + 1);
        p.chapterName = QStringLiteral("Глава %1").arg(p.chapter);
        p.name = QStringLiteral("Тема %1").arg(i);
        p.path = folder + QStringLiteral("/p%1.htm").arg(i);
        QFile out(p.path);
        if (!out.open(QIODevice::WriteOnly) || out.write(html) != html.size())
            qFatal("cannot write %s", qPrintable(p.path));
        pages << p;
    }
    return pages;
}

void build(benchmark::State& state, const QVector<tb::SearchPage>& pages, const char* name) {
    const QString path = scratch().filePath(QLatin1String(name));
    for (auto _ : state) {
        // Removing the old index is not timed, but it has to happen: with the file still there,
        // update() would find its pages up to date and have nothing to build.
        state.PauseTiming();
        QFile::remove(path);
        state.ResumeTiming();
        // The index object lives for this statement only, so making and closing it are part of the
        // measured time.
        const tb::SearchUpdate u = tb::SearchIndex(path).update(pages);
        // Every page has to be either indexed or skipped: of 2,000 pages with 3 skipped, 1,997
        // must be reported as indexed.
        if (!u.ok || u.indexed != pages.size() - u.skipped)
            state.SkipWithError(qPrintable(u.error));
    }
    state.counters["pages"] = double(pages.size());
    state.counters["index_kB"] = double(QFileInfo(path).size()) / 1024;
}

// The first update builds the index outside the timing. The timed ones must then index nothing; a
// single page indexed again would mean that something other than the check was measured.
void refresh(benchmark::State& state, const QVector<tb::SearchPage>& pages, const char* name) {
    const QString path = scratch().filePath(QLatin1String(name));
    tb::SearchIndex index(path);
    if (!index.update(pages).ok)
        state.SkipWithError("build failed");
    for (auto _ : state) {
        const tb::SearchUpdate u = index.update(pages);
        if (!u.ok || u.indexed != 0)
            state.SkipWithError("the index was not up to date");
    }
}

// Building the index, making the stemmer and parsing the words all happen before the loop, so only
// the search itself is timed. The hits counter comes from the last search.
void query(benchmark::State& state, const QVector<tb::SearchPage>& pages, const char* name,
           const QString& words) {
    const QString path = scratch().filePath(QLatin1String(name));
    tb::SearchIndex index(path);
    if (!index.update(pages).ok)
        state.SkipWithError("build failed");
    tb::WordStemmer stemmer;
    const tb::SearchQuery q = tb::SearchQuery::parse(words, stemmer);
    size_t hits = 0;
    for (auto _ : state) {
        QString error;
        hits = size_t(index.search(q, 50, &error).size());
        if (!error.isEmpty())
            state.SkipWithError(qPrintable(error));
    }
    state.counters["hits"] = double(hits);
}

void BM_BuildDemoCourse(benchmark::State& state) {
    build(state, demoPages(), "demo.search");
}
void BM_RefreshDemoCourse(benchmark::State& state) {
    refresh(state, demoPages(), "demo-refresh.search");
}
void BM_QueryDemoCourse(benchmark::State& state) {
    query(state, demoPages(), "demo-query.search", QStringLiteral("производная сложной функции"));
}
void BM_Build2000Pages(benchmark::State& state) {
    // The pages are made while the argument is evaluated, before build() starts its loop, so
    // generating them does not count.
    build(state, generatedPages(), "gen.search");
}
void BM_Refresh2000Pages(benchmark::State& state) {
    refresh(state, generatedPages(), "gen-refresh.search");
}
void BM_Query2000Pages(benchmark::State& state) {
    // One word here against three in the demo query, so the two times differ by more than the size
    // of the course.
    query(state, generatedPages(), "gen-query.search", QStringLiteral("производная"));
}

}  // namespace

BENCHMARK(BM_BuildDemoCourse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefreshDemoCourse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QueryDemoCourse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Build2000Pages)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Refresh2000Pages)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Query2000Pages)->Unit(benchmark::kMillisecond);

// Nothing is prepared here: the pages are made when a benchmark first asks for them, so a filter
// that picks only the demo course never writes the 2,000 pages.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
