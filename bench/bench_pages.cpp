// What pages written in Markdown with formulas cost: loading KaTeX, making a
// page of 200 lines with 50 formulas (every formula new, and with one formula
// changed as while typing), the page window's preview from the last key to
// the new page shown, and textbook-db pages over a course of 2,000 pages.
// Run: bench_pages [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "common/content/pagesource.h"
#include "common/widgets/pageviewer.h"
#include "editor/windows/pagewindow.h"

namespace {

// A page of 200 lines, 50 of them with a formula (every fifth displayed);
// salt makes every formula differ from those of another salt.
QString samplePage(int salt) {
    QString s = QStringLiteral("# Пример страницы\n\n");
    for (int line = 0; line < 198; ++line) {
        if (line % 4 == 0) {
            const int k = line / 4 + salt * 50;
            if ((line / 4) % 5 == 0)
                s += QStringLiteral("$$\\int_0^{%1} \\frac{x^2 + %1}{\\sqrt{1 + x^4}}\\,dx$$\n")
                         .arg(k);
            else
                s += QStringLiteral(
                         "Строка с формулой $\\lim_{n\\to\\infty}\\left(1 + "
                         "\\frac{%1}{n}\\right)^n = e^{%1}$ и текстом.\n")
                         .arg(k);
        } else {
            s += QStringLiteral("Обычная строка текста страницы, слова и числа %1.\n").arg(line);
        }
    }
    return s;
}

void BM_LoadKatex(benchmark::State& state) {
    for (auto _ : state) {
        tb::FormulaRenderer r;
        if (!r.isValid())
            state.SkipWithError(r.loadError().toUtf8().constData());
    }
}

// Every formula new to the renderer: what saving or the tool costs.
void BM_RenderPageAllFormulasNew(benchmark::State& state) {
    tb::FormulaRenderer r;
    int salt = 0;
    for (auto _ : state) {
        const tb::RenderedPage p = tb::renderMarkdownPage(samplePage(++salt), {}, r);
        benchmark::DoNotOptimize(p.html.size());
    }
}

// One formula changed, the others rendered before: what the preview costs
// while typing.
void BM_RenderPageOneFormulaChanged(benchmark::State& state) {
    tb::FormulaRenderer r;
    const QString page = samplePage(0);
    tb::renderMarkdownPage(page, {}, r);
    int n = 0;
    for (auto _ : state) {
        const QString typed = page + QStringLiteral("$x^{%1}$\n").arg(++n);
        const tb::RenderedPage p = tb::renderMarkdownPage(typed, {}, r);
        benchmark::DoNotOptimize(p.html.size());
    }
}

// The page window: a key typed into a formula, then the time until the
// viewer shows the new preview, the pause after the typing included.
void BM_PreviewAfterKey(benchmark::State& state) {
    QTemporaryDir dir;
    const QString page = dir.filePath("Данные/1/p.htm");
    QDir().mkpath(dir.filePath("Данные/1"));
    QFile md(tb::sourcePathFor(page));
    if (!md.open(QIODevice::WriteOnly))
        return state.SkipWithError("no source");
    md.write(samplePage(0).toUtf8());
    md.close();
    // Deletes itself once closed.
    auto* w = new editor::PageWindow(dir.path(), page, QString());
    w->show();
    auto* text = w->findChild<QPlainTextEdit*>("edSource");
    QSignalSpy first(w, &editor::PageWindow::previewShown);
    first.wait(30000);
    text->moveCursor(QTextCursor::End);
    text->insertPlainText("$y^{1");
    for (auto _ : state) {
        QSignalSpy loaded(w, &editor::PageWindow::previewShown);
        QElapsedTimer t;
        t.start();
        QTest::keyClick(text, Qt::Key_1);
        if (!loaded.wait(10000))
            return state.SkipWithError("no preview");
        state.SetIterationTime(t.nsecsElapsed() / 1e9);
    }
    // Nothing of the typing is kept: no question on closing.
    text->document()->setModified(false);
    w->close();
    QTest::qWait(50);
}

// textbook-db pages over a course of 2,000 pages of 40 lines and 10 formulas.
void BM_ToolPages(benchmark::State& state) {
    QTemporaryDir dir;
    const int pages = int(state.range(0));
    for (int i = 0; i < pages; ++i) {
        const QString folder = dir.filePath(QStringLiteral("Данные/1. Теория/%1").arg(i / 100));
        QDir().mkpath(folder);
        QFile f(folder + QStringLiteral("/t%1.md").arg(i));
        if (!f.open(QIODevice::WriteOnly))
            return state.SkipWithError("cannot write");
        QString s = QStringLiteral("# Страница %1\n\n").arg(i);
        for (int l = 0; l < 40; ++l)
            s +=
                l % 4 == 0
                    ? QStringLiteral("Формула $a_{%1} = \\frac{%2}{n^2 + %1}$.\n").arg(l).arg(i % 7)
                    : QStringLiteral("Строка текста номер %1.\n").arg(l);
        f.write(s.toUtf8());
    }
    for (auto _ : state) {
        QProcess p;
        p.start(QStringLiteral(TEXTBOOK_DB), {"pages", dir.path()});
        if (!p.waitForFinished(600000) || p.exitCode() != 0)
            return state.SkipWithError(p.readAllStandardError().constData());
    }
    state.counters["pages"] = pages;
}

}  // namespace

BENCHMARK(BM_LoadKatex)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderPageAllFormulasNew)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderPageOneFormulaChanged)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreviewAfterKey)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ToolPages)->Arg(2000)->Iterations(2)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    tb::prepareWebEngineEnvironment();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
