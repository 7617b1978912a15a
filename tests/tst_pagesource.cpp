// Pages written in Markdown with TeX formulas: what the editor's save and
// textbook-db's page commands make of a source, and how they write it.
#include <QtTest>

#include <QDirIterator>
#include <QProcess>
#include <QTemporaryDir>

#include "common/content/pagesource.h"
#include "common/search/searchtext.h"

namespace {

// Missing folders on the way to the path are made first, so a test can name a file deep in a fresh
// temporary folder. A failed check marks the running test as failed but returns only from this
// helper, not from the test that called it.
void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), qint64(bytes.size()));
}

// A file that cannot be opened reads as empty, just like a file of zero bytes; tests that must
// tell the two apart ask QFile::exists as well.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

// Every rendering test shares one FormulaRenderer, made once in initTestCase. Only tool() goes
// without it: it starts the textbook-db program as a process of its own.
class TstPageSource : public QObject {
    Q_OBJECT
    std::unique_ptr<tb::FormulaRenderer> katex;

    // Renders as if the page stood one folder below the data folder, with no course style sheet.
    // rendering() looks for this very style sheet path in the page, so the two must change
    // together.
    tb::RenderedPage render(const QString& markdown) {
        return tb::renderMarkdownPage(markdown, {"../katex/katex.min.css", {}}, *katex);
    }

private slots:
    // Qt Test runs this before the first test and skips the rest if it fails, so the tests
    // dereference katex without checking it.
    void initTestCase() {
        katex = std::make_unique<tb::FormulaRenderer>();
        QVERIFY2(katex->isValid(), qPrintable(katex->loadError()));
    }

    // The strings in present and absent are looked for from the body tag onwards. errors is the
    // exact number of formula errors, or negative where the row leaves it open.
    void rendering_data() {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("absent");
        QTest::addColumn<int>("errors");
        QTest::newRow("inline formula")
            << "Пусть $x^2 + 1$ — многочлен."
            << QStringList{"<p>Пусть <span class=\"katex\">", "<msup><mi>x</mi><mn>2</mn></msup>",
                           "</span> — многочлен.</p>"}
            << QStringList{"katex-display", "$", "x-equation"} << 0;
        QTest::newRow("display formula")
            << "$$\\int_0^1 x\\,dx = \\frac{1}{2}$$"
            << QStringList{"<span class=\"katex-display\">", "<mfrac>", "<mo>∫</mo>"}
            << QStringList{"x-equation", "$$"} << 0;
        // The unclosed brace spoils only its own formula: it stays in the text as typed, dollar
        // signs included, inside the error span, while $y$ after it is still typeset.
        QTest::newRow("TeX error in its place")
            << "До $\\frac{1}{$ после, и $y$ цела."
            << QStringList{"До <span class=\"formula-error\"", ">$\\frac{1}{$</span> после",
                           "Ошибка в формуле (знак", "<mi>y</mi>"}
            << QStringList{"x-equation"} << 1;
        QTest::newRow("unknown command")
            << "$\\frobnicate x$" << QStringList{"formula-error", "Undefined control sequence"}
            << QStringList{} << 1;
        QTest::newRow("Cyrillic in text")
            << "$$x > 0, \\text{где } x \\text{ — число}$$"
            << QStringList{"<mtext>где", "число</mtext>", "<mo>&gt;</mo>"}
            << QStringList{"formula-error"} << 0;
        // The TeX source is kept in the annotation, so its own < and & must come out escaped: a <
        // b \& c is stored as a &lt; b \&amp; c.
        QTest::newRow("markup characters inside a formula")
            << "$a < b \\& c$"
            << QStringList{"<annotation encoding=\"application/x-tex\">a &lt; b \\&amp; c</annotation>"}
            << QStringList{"formula-error"} << 0;
        // The alignment comes from the delimiter row: ---: gives the second column align="right",
        // while plain --- leaves the first header a bare th. That row itself must not show up as
        // text.
        QTest::newRow("table") << "| $x$ | $x^2$ |\n|---|---:|\n| 2 | 4 |\n"
                               << QStringList{"<table class=\"md\">", "<th>",
                                              "<td align=\"right\">4</td>",
                                              "<annotation encoding=\"application/x-tex\">x^2"}
                               << QStringList{"|---"} << 0;
        QTest::newRow("picture") << "![График функции](graf.svg)"
                                 << QStringList{"<img src=\"graf.svg\" alt=\"График функции\">"}
                                 << QStringList{} << 0;
        QTest::newRow("dollar signs that are no formula")
            << "Цена 5 \\$ и 6 \\$." << QStringList{"Цена 5 $ и 6 $."} << QStringList{"katex"} << 0;
        // Whether KaTeX counts this as an error is left open by the -1. What matters is that no
        // link element appears and that no attribute ends in the script address; the closing quote
        // in the second string lets the address stay as plain text inside the TeX source.
        QTest::newRow("a href in TeX stays text")
            << "$\\href{javascript:alert(1)}{x}$" << QStringList{}
            << QStringList{"<a ", "javascript:alert(1)\""} << -1;
    }
    void rendering() {
        QFETCH(QString, markdown);
        QFETCH(QStringList, present);
        QFETCH(QStringList, absent);
        QFETCH(int, errors);
        const tb::RenderedPage page = render(markdown);
        // indexOf gives -1 when nothing is found, so this also requires a body tag without
        // attributes. Cutting the head off keeps the title and the style links from satisfying or
        // spoiling the row's strings.
        const int body = page.html.indexOf("<body>");
        QVERIFY(body > 0);
        const QString text = page.html.mid(body);
        for (const QString& p : present)
            QVERIFY2(text.contains(p), qPrintable(p + "\n" + text));
        for (const QString& a : absent)
            QVERIFY2(!text.contains(a), qPrintable(a + "\n" + text));
        if (errors >= 0)
            QCOMPARE(page.errors.size(), errors);
        // The stored page needs no script to show its formulas.
        QVERIFY(!page.html.contains("<script", Qt::CaseInsensitive));
        QVERIFY(page.html.contains("<link rel=\"stylesheet\" href=\"../katex/katex.min.css\">"));
    }

    // The search reads a typeset formula as its TeX source, once: not
    // KaTeX's MathML symbols nor its drawn copy.
    void searchReadsFormulasAsTeX_data() {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QString>("body");
        QTest::newRow("inline") << "Число $e = \\lim_{n\\to\\infty}(1+\\frac1n)^n$ так."
                                << "Число e = \\lim_{n\\to\\infty}(1+\\frac1n)^n так.";
        QTest::newRow("display with Cyrillic") << "Пусть\n\n$$x^2 \\text{ при } x<0$$\n\nи всё."
                                               << "Пусть\nx^2 \\text{ при } x<0\nи всё.";
        // A formula that cannot be typeset keeps its dollar signs in the search text, because the
        // page shows it as typed; the typeset ones in the other rows lose theirs.
        QTest::newRow("TeX error") << "Ошибка $\\frac{1}{$ тут."
                                   << "Ошибка $\\frac{1}{$ тут.";
        QTest::newRow("in a table") << "| a | b |\n|---|---|\n| $\\alpha$ | 2 |"
                                    << "a b\n\\alpha 2";
    }
    void searchReadsFormulasAsTeX() {
        QFETCH(QString, markdown);
        QFETCH(QString, body);
        const tb::PageText text = tb::extractPageText(render(markdown).html);
        // simplified() turns each run of whitespace into one space on both sides, so the line
        // breaks in the expected texts are for reading only: "a b\n\alpha 2" also matches "a b
        // \alpha 2".
        QCOMPARE(text.body.simplified(), body.simplified());
    }

    // An error names the line of the source it stands on, also when the
    // same formula text stands on an earlier line without the error.
    void errorNamesItsLine() {
        const tb::RenderedPage page = render(
            "# Заголовок\n\n$\\frac{1}{2}$ и x\n\nx и $\\frac{1}{$\n\nтекст\n\n$$\\sqrt{$$\n");
        // The count comes first because a failed QCOMPARE leaves the test, so the indexing below
        // stays within the list.
        QCOMPARE(page.errors.size(), 2);
        QCOMPARE(page.errors[0].line, 5);
        QCOMPARE(page.errors[0].tex, QString("\\frac{1}{"));
        QVERIFY(page.errors[0].message.startsWith("Ошибка в формуле"));
        QCOMPARE(page.errors[1].line, 9);
    }

    void titleIsTheFirstHeading_data() {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QString>("title");
        // Order decides, not level: the second-level heading stands first and wins over the
        // first-level one after it.
        QTest::newRow("heading") << "текст\n\n## Предел <последовательности>\n\n# Второй"
                                 << "Предел <последовательности>";
        QTest::newRow("formula in heading") << "# Число $e$"
                                            << "Число e";
        QTest::newRow("none") << "просто текст"
                              << "Страница";
        // A title in the front block takes precedence over the heading below it.
        QTest::newRow("front block") << "---\ntitle: Глава 2. Предел\n---\n# Предел\n"
                                     << "Глава 2. Предел";
        // Without a title it is Markdown as written: a rule, then a heading.
        QTest::newRow("block without a title is text") << "---\nавтор: я\n---\n# Предел\n"
                                                       << "автор: я";
    }
    void titleIsTheFirstHeading() {
        QFETCH(QString, markdown);
        QFETCH(QString, title);
        const tb::RenderedPage page = render(markdown);
        QCOMPARE(page.title, title);
        // The title is held as plain text and escaped only in the HTML: <последовательности>
        // becomes &lt;последовательности&gt; there.
        QVERIFY(page.html.contains("<title>" + title.toHtmlEscaped() + "</title>"));
        // This matters for the front block row: the block is taken out of the source and must not
        // be rendered as text. The other rows pass it trivially.
        QVERIFY(!page.html.contains("title:"));
    }

    void placeOfAPage_data() {
        QTest::addColumn<QString>("page");
        QTest::addColumn<bool>("courseStyle");
        QTest::addColumn<QString>("katexCss");
        QTest::addColumn<QString>("courseCss");
        // The page lies in "1. Теория" and then in "2", two folders below Данные, hence two steps
        // up for both style sheets.
        QTest::newRow("two folders down")
            << "Данные/1. Теория/2/t1.htm" << true << "../../katex/katex.min.css"
            << "../../style.css";
        QTest::newRow("in the data folder") << "Данные/Help.htm" << false << "katex/katex.min.css"
                                            << "";
        // With no Данные folder in the path there is nothing to climb to, so the KaTeX folder is
        // expected beside the page itself.
        QTest::newRow("no data folder") << "где-то/a.htm" << false << "katex/katex.min.css"
                                        << "";
    }
    void placeOfAPage() {
        QFETCH(QString, page);
        QFETCH(bool, courseStyle);
        QFETCH(QString, katexCss);
        QFETCH(QString, courseCss);
        QTemporaryDir dir;
        // Only the first row gets a style.css. Help.htm lies in Данные as well but expects no
        // course style sheet, so the link depends on the file being there. The page itself is
        // never created in any row, so its place must come from the path alone.
        if (courseStyle)
            writeFile(dir.filePath("Данные/style.css"), "body {}");
        const tb::PagePlace place = tb::pagePlace(dir.filePath(page));
        QCOMPARE(place.katexCss, katexCss);
        QCOMPARE(place.courseCss, courseCss);
    }

    // Saving writes the page and its source; opening the source again and
    // rendering it gives the same page.
    void sourceAndPageRoundTrip() {
        QTemporaryDir dir;
        const QString page = dir.filePath("Данные/1. Теория/1/t1.htm");
        // writePageFiles does not make the page's folder; failedSaveChangesNothing relies on that,
        // so the folder has to exist here beforehand.
        QVERIFY(QDir().mkpath(QFileInfo(page).absolutePath()));
        const QString markdown = "# Предел\n\n$$\\lim_{x\\to 0}\\frac{\\sin x}{x} = 1$$\n";
        const tb::RenderedPage first =
            tb::renderMarkdownPage(markdown, tb::pagePlace(page), *katex);
        QString error;
        QVERIFY2(tb::writePageFiles(page, first.html, &markdown, &error), qPrintable(error));
        QCOMPARE(tb::sourcePathFor(page), dir.filePath("Данные/1. Теория/1/t1.md"));
        QCOMPARE(tb::pagePathFor(tb::sourcePathFor(page)), page);
        QString again;
        QVERIFY(tb::readSourceFile(tb::sourcePathFor(page), &again, &error));
        QCOMPARE(again, markdown);
        // Comparing whole pages demands that rendering be repeatable: anything in the HTML that
        // varies from run to run, such as a time or a random id, would break this.
        QCOMPARE(QString::fromUtf8(readFile(page)),
                 tb::renderMarkdownPage(again, tb::pagePlace(page), *katex).html);
        // A page kept as HTML alone is written without a source.
        const QString htmlOnly = dir.filePath("Данные/h.htm");
        QVERIFY(tb::writePageFiles(htmlOnly, "<p>старая</p>", nullptr, &error));
        QVERIFY(!QFile::exists(tb::sourcePathFor(htmlOnly)));
        QCOMPARE(readFile(htmlOnly), QByteArray("<p>старая</p>"));
    }

    // A write that fails leaves the page and its source as they were, and no
    // half-written file beside them.
    void failedSaveChangesNothing() {
        QTemporaryDir dir;
        const QString page = dir.filePath("p.htm");
        writeFile(page, "old page");
        // The source's name is taken by a folder: the source cannot be written.
        QVERIFY(QDir().mkpath(tb::sourcePathFor(page)));
        const QString markdown = "# новая";
        QString error;
        // The page could be written here and only the source could not, so success for one file
        // alone is not enough: the old page has to stay too.
        QVERIFY(!tb::writePageFiles(page, "new page", &markdown, &error));
        QVERIFY2(error.startsWith("Не удалось записать файл"), qPrintable(error));
        QCOMPARE(readFile(page), QByteArray("old page"));
        // Only files are listed, so the folder that takes the source's name does not count, and a
        // temporary file left by the failed save would show as a second entry.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"p.htm"});
        // A folder that does not exist: nothing is made.
        QVERIFY(!tb::writePageFiles(dir.filePath("нет/p.htm"), "x", &markdown, &error));
        QVERIFY(!QFileInfo::exists(dir.filePath("нет")));
    }

    void sourceThatIsNotUtf8() {
        QTemporaryDir dir;
        const QString path = dir.filePath("a.md");
        writeFile(path, "# ok\n\nстрока\n\xcf\xf0\xe8\xec\xe5\xf0\n");
        QString text, error;
        QVERIFY(!tb::readSourceFile(path, &text, &error));
        QVERIFY2(error.contains("строка 4: текст не в кодировке UTF-8"), qPrintable(error));
        // The three leading bytes are the UTF-8 byte order mark. It has to be dropped on reading,
        // or the # would no longer open the line and the heading would be lost.
        writeFile(path, "\xef\xbb\xbf# С меткой");
        QVERIFY(tb::readSourceFile(path, &text, &error));
        QCOMPARE(text, QString("# С меткой"));
    }

    // KaTeX's style sheet and every font it names are laid into the data
    // folder once; a second time copies nothing.
    void katexFilesLaidOnce() {
        QTemporaryDir dir;
        QString error;
        QVERIFY2(tb::layKatexFiles(dir.path(), &error), qPrintable(error));
        const QString css = QString::fromUtf8(readFile(dir.filePath("katex/katex.min.css")));
        QVERIFY(!css.isEmpty());
        // The sheet names its fonts relative to itself, so a captured fonts/… path is looked up
        // under katex/.
        static const QRegularExpression url(QStringLiteral("url\\((fonts/[^)]+)\\)"));
        int fonts = 0;
        for (auto it = url.globalMatch(css); it.hasNext(); ++fonts) {
            const QString font = it.next().captured(1);
            QVERIFY2(QFile::exists(dir.filePath("katex/" + font)), qPrintable(font));
        }
        // Without a lower bound the loop above would pass with no match at all, for instance if
        // the sheet wrote its url() entries in another form.
        QVERIFY(fonts > 20);
        const QDateTime laid = QFileInfo(dir.filePath("katex/katex.min.css")).lastModified();
        // The pause lets a second copy show as a later modification time; without it a rewrite
        // could fall on the same time stamp and go unnoticed.
        QTest::qWait(20);
        QVERIFY(tb::layKatexFiles(dir.path(), &error));
        QCOMPARE(QFileInfo(dir.filePath("katex/katex.min.css")).lastModified(), laid);
    }

    void picturesCopiedBesideThePage() {
        QTemporaryDir dir;
        const QString page = dir.filePath("Данные/1/t.htm");
        writeFile(page, "");
        writeFile(dir.filePath("a/graf.png"), "one");
        writeFile(dir.filePath("b/graf.png"), "two");
        QString name, error;
        QVERIFY(tb::copyPictureBeside(page, dir.filePath("a/graf.png"), &name, &error));
        QCOMPARE(name, QString("graf.png"));
        // The name is taken by a picture with other contents, so the new one gets a number and the
        // first stays as it is.
        QVERIFY(tb::copyPictureBeside(page, dir.filePath("b/graf.png"), &name, &error));
        QCOMPARE(name, QString("graf-2.png"));
        QCOMPARE(readFile(dir.filePath("Данные/1/graf-2.png")), QByteArray("two"));
        // The same picture again is linked, not copied again.
        QVERIFY(tb::copyPictureBeside(page, dir.filePath("a/graf.png"), &name, &error));
        QCOMPARE(name, QString("graf.png"));
        // A picture that already lies in the page's folder is linked under its own name without a
        // copy.
        QVERIFY(tb::copyPictureBeside(page, dir.filePath("Данные/1/graf-2.png"), &name, &error));
        QCOMPARE(name, QString("graf-2.png"));
        // The three files are t.htm, graf.png and graf-2.png; the two repeated calls have added
        // nothing.
        QCOMPARE(QDir(dir.filePath("Данные/1")).entryList(QDir::Files).size(), 3);
        QVERIFY(!tb::copyPictureBeside(page, dir.filePath("нет.png"), &name, &error));
        QVERIFY(error.startsWith("Нет файла рисунка"));
    }

    void templateCarriesTheTitle() {
        const tb::RenderedPage page = render(tb::pageTemplate("Производная сложной функции"));
        QCOMPARE(page.title, QString("Производная сложной функции"));
        QVERIFY(page.errors.isEmpty());
        QVERIFY(page.html.contains("katex-display"));
    }

    // textbook-db page and pages: their exit codes, their messages, and what
    // they write.
    void tool_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("source");  // written under Данные/1/; empty: none
        QTest::addColumn<QByteArray>("content");
        // 0 is success, 3 means the pages were written but hold formula errors, 1 that a source
        // could not be read, and 2 a wrong call answered with the usage text.
        QTest::addColumn<int>("exitCode");
        // Speaks of a.htm alone. For "pages", tool() checks the second page in every row, whatever
        // stands here.
        QTest::addColumn<bool>("pageWritten");
        QTest::addColumn<QString>("message");
        QTest::newRow("page") << "page"
                              << "a.md" << QByteArray("# A\n\n$x^2$\n") << 0 << true << "";
        QTest::newRow("page with a TeX error")
            << "page"
            << "a.md" << QByteArray("# A\n\nтекст $\\frac{1}{$\n") << 3 << true
            << "a.md, строка 3: Ошибка в формуле";
        QTest::newRow("source not UTF-8") << "page"
                                          << "a.md" << QByteArray("# \xcf\xf0\n") << 1 << false
                                          << "строка 1: текст не в кодировке UTF-8";
        QTest::newRow("no source")
            << "page"
            << "" << QByteArray() << 1 << false << "Не удалось прочитать файл";
        QTest::newRow("not a source")
            << "page"
            << "a.txt" << QByteArray("x") << 2 << false << "Использование:\n  textbook-db page";
        // The second page counted is b.md, which tool() adds for this command.
        QTest::newRow("pages") << "pages"
                               << "a.md" << QByteArray("$$x$$") << 0 << true
                               << "Страниц: 2, с ошибками в формулах: 0, не записано: 0";
        QTest::newRow("pages with a TeX error") << "pages"
                                                << "a.md" << QByteArray("$$\\sqrt{$$") << 3 << true
                                                << "a.md, строка 1: Ошибка в формуле";
        // The byte \xff never occurs in UTF-8. One unreadable source gives exit code 1 but does
        // not stop the run: b.htm must still be written.
        QTest::newRow("pages, one not UTF-8")
            << "pages"
            << "a.md" << QByteArray("\xff") << 1 << false << "не записано: 1";
    }
    void tool() {
        QFETCH(QString, command);
        QFETCH(QString, source);
        QFETCH(QByteArray, content);
        QFETCH(int, exitCode);
        QFETCH(bool, pageWritten);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString course = dir.filePath("course");
        QVERIFY(QDir().mkpath(course + "/Данные/1"));
        // The row without a source still passes the path of a.md, which is then never created, so
        // the tool meets a missing file rather than a missing argument.
        const QString file = course + "/Данные/1/" + (source.isEmpty() ? "a.md" : source);
        if (!source.isEmpty())
            writeFile(file, content);
        // Another page of the course that is fine, for "pages".
        if (command == "pages")
            writeFile(course + "/Данные/2/b.md", "# B\n\n$y$");
        QProcess p;
        // "page" takes the path of one source, "pages" the root folder of the course. TEXTBOOK_DB
        // must be defined as a string literal when the test is built.
        p.start(QStringLiteral(TEXTBOOK_DB), {command, command == "page" ? file : course});
        QVERIFY(p.waitForFinished(60000));
        // Both streams are joined, so the rows do not settle which of them a message goes to.
        const QString out = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
        QVERIFY2(p.exitCode() == exitCode, qPrintable(QString::number(p.exitCode()) + ": " + out));
        QVERIFY2(out.contains(message), qPrintable(out));
        QVERIFY2(!out.contains("qt.qml"), qPrintable(out));
        const QString page = course + "/Данные/1/a.htm";
        // Checked both ways: where the row says false, a page that appears after all is a failure
        // too.
        QCOMPARE(QFile::exists(page), pageWritten);
        if (pageWritten) {
            QVERIFY(!readFile(page).contains("<script"));
            QVERIFY(QFile::exists(course + "/Данные/katex/katex.min.css"));
        }
        if (command == "pages")
            QVERIFY(QFile::exists(course + "/Данные/2/b.htm"));
    }

    // The demo course's sources make their pages without a formula error.
    void demoSourcesRender() {
        QDirIterator it(QStringLiteral(DEMO_DIR) + "/Данные", {"*.md"}, QDir::Files,
                        QDirIterator::Subdirectories);
        int sources = 0;
        while (it.hasNext()) {
            const QString path = it.next();
            ++sources;
            QString text, error;
            QVERIFY2(tb::readSourceFile(path, &text, &error), qPrintable(error));
            // Rendered with the fixed place from render(), not with the page's own; its style
            // links may not fit, but only the errors and the formulas are looked at here.
            const tb::RenderedPage page = render(text);
            for (const tb::FormulaError& e : page.errors)
                QFAIL(
                    qPrintable(QString("%1, строка %2: %3").arg(path).arg(e.line).arg(e.message)));
            // The missing closing quote is deliberate in effect: the string matches both katex and
            // katex-display. Each demo source therefore needs at least one formula that typesets.
            QVERIFY(page.html.contains("class=\"katex"));
        }
        // A wrong DEMO_DIR would give the iterator nothing to visit and the loop would pass
        // unnoticed; the minimum catches that.
        QVERIFY(sources >= 4);
    }
};

// Runs with a QCoreApplication only, so what these tests call must manage without widgets or a
// display.
QTEST_GUILESS_MAIN(TstPageSource)
#include "tst_pagesource.moc"
