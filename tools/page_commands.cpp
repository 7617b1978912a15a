/*
 * Makes HTML pages from Markdown sources, either one file or all the .md files under a folder.
 * Both commands build one FormulaRenderer, stop if it is not valid, and pass each source to
 * makePage, which reads, renders and writes it. A set of data folders already supplied with
 * KaTeX's files is carried through the run, and the Outcome values serve as exit codes.
 */
#include "tools/page_commands.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSet>
#include <QTextStream>

#include "common/content/pagesource.h"

namespace tbtool {

namespace {

// The numbers are exit codes, not degrees of failure: 3 is milder than 1. Compare outcomes through
// worse(), not by value.
enum Outcome { Written = 0, NotWritten = 1, Usage = 2, WrittenWithErrors = 3 };

QTextStream& err() {
    static QTextStream s(stderr);
    return s;
}

// One source made into its page; KaTeX's files laid into the page's data
// folder first, once per folder.
Outcome makePage(const QString& source, tb::FormulaRenderer& formulas, QSet<QString>* laid) {
    const QString native = QDir::toNativeSeparators(source);
    QString markdown;
    QString error;
    if (!tb::readSourceFile(source, &markdown, &error)) {
        err() << "textbook-db: " << error << Qt::endl;
        return NotWritten;
    }
    const QString page = tb::pagePathFor(source);
    const QString data = tb::pageDataFolder(page);
    if (!laid->contains(data)) {
        if (!tb::layKatexFiles(data, &error)) {
            err() << "textbook-db: " << error << Qt::endl;
            return NotWritten;
        }
        // Recorded only after the files were laid, so that after a failure the next page sharing
        // this folder tries again.
        laid->insert(data);
    }
    const tb::RenderedPage rendered =
        tb::renderMarkdownPage(markdown, tb::pagePlace(page), formulas);
    if (!tb::writePageFiles(page, rendered.html, nullptr, &error)) {
        err() << "textbook-db: " << error << Qt::endl;
        return NotWritten;
    }
    // Formula errors don't hold the page back: it is already written here, and they only change
    // the outcome.
    for (const tb::FormulaError& e : rendered.errors)
        err() << native << QStringLiteral(", строка %1: ").arg(e.line) << e.message << Qt::endl;
    return rendered.errors.isEmpty() ? Written : WrittenWithErrors;
}

// Ranks success 0, formula errors 1 and anything else 2, then keeps the higher. For
// WrittenWithErrors and NotWritten it compares 1 with 2 and gives NotWritten, though their exit
// codes are 3 and 1.
Outcome worse(Outcome a, Outcome b) {
    auto rank = [](Outcome o) { return o == Written ? 0 : o == WrittenWithErrors ? 1 : 2; };
    return rank(a) >= rank(b) ? a : b;
}

}  // namespace

QString pageUsage() {
    return QStringLiteral(
        "  textbook-db page <страница.md>\n"
        "  textbook-db pages <папка курса>\n");
}

int renderPage(const QStringList& args) {
    // Only the count and the extension (.MD passes too) are usage errors; a source that can't be
    // read fails in makePage with 1.
    if (args.size() != 1 || !args[0].endsWith(QLatin1String(".md"), Qt::CaseInsensitive)) {
        err() << QStringLiteral("Использование:\n") << pageUsage();
        return Usage;
    }
    tb::FormulaRenderer formulas;
    if (!formulas.isValid()) {
        err() << "textbook-db: " << formulas.loadError() << Qt::endl;
        return NotWritten;
    }
    QSet<QString> laid;
    return makePage(QFileInfo(args[0]).absoluteFilePath(), formulas, &laid);
}

int renderPages(const QStringList& args) {
    if (args.size() != 1) {
        err() << QStringLiteral("Использование:\n") << pageUsage();
        return Usage;
    }
    const QFileInfo folder(args[0]);
    if (!folder.isDir()) {
        err() << "textbook-db: "
              << QStringLiteral("нет папки «%1».").arg(QDir::toNativeSeparators(args[0]))
              << Qt::endl;
        return NotWritten;
    }
    tb::FormulaRenderer formulas;
    if (!formulas.isValid()) {
        err() << "textbook-db: " << formulas.loadError() << Qt::endl;
        return NotWritten;
    }
    QStringList sources;
    QDirIterator it(folder.absoluteFilePath(), {QStringLiteral("*.md")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        sources << it.next();
    // QDirIterator promises no order; sorting makes the messages come out the same way on each
    // run.
    sources.sort();
    QSet<QString> laid;
    Outcome outcome = Written;
    int withErrors = 0;
    int failed = 0;
    for (const QString& s : sources) {
        // A failed page doesn't end the loop. With five sources, one with formula errors and one
        // not written, the summary shows 5, 1 and 1, and the exit code is 1.
        const Outcome o = makePage(s, formulas, &laid);
        withErrors += o == WrittenWithErrors;
        failed += o == NotWritten;
        outcome = worse(outcome, o);
    }
    // A folder without sources gets here too: it reports zeros and returns 0.
    QTextStream(stdout) << QStringLiteral("Страниц: %1, с ошибками в формулах: %2, не записано: %3")
                               .arg(sources.size())
                               .arg(withErrors)
                               .arg(failed)
                        << Qt::endl;
    return outcome;
}

}  // namespace tbtool
