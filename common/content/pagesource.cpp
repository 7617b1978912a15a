/*
 * Turns a Markdown source with TeX formulas into a complete HTML page and stores both beside each
 * other. renderMarkdownPage() is the centre: md4c makes the HTML, each formula it marks goes
 * through FormulaRenderer::render(), and the links to the style sheets come from a PagePlace that
 * pagePlace() works out beforehand from the page's path. Rendering touches no file;
 * writePageFiles(), layKatexFiles() and copyPictureBeside() do the writing, through QSaveFile. A
 * formula that fails becomes a notice in the page and an entry in its error list, while file
 * failures return false with a Russian message. One FormulaRenderer should serve many pages, since
 * it holds the loaded KaTeX and the cache.
 */
#include "common/content/pagesource.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJSEngine>
#include <QJSValue>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringDecoder>

#include <md4c-html.h>

namespace tb {

namespace {

// pageDataFolder() compares folder names with this exactly, letter case included.
const QString kDataFolderName = QStringLiteral("Данные");

// md4c-html escapes these four in the text of a formula.
QString unescapeHtml(QString s) {
    // The ampersand must come last: "&amp;lt;" stands for the text "&lt;", and undoing "&amp;"
    // first would turn it into "<".
    s.replace(QLatin1String("&lt;"), QLatin1String("<"));
    s.replace(QLatin1String("&gt;"), QLatin1String(">"));
    s.replace(QLatin1String("&quot;"), QLatin1String("\""));
    s.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return s;
}

QString errorNotice(const QString& tex, const QString& message) {
    // Both texts go in with one arg() call, which fills the places in a single pass; with two
    // calls a "%2" inside the formula would be taken for a place to fill.
    return QStringLiteral(
               "<span class=\"formula-error\" style=\"color: #a00000; border: 1px dashed "
               "#a00000; padding: 0 2px; font-family: monospace\" title=\"%2\">%1</span>")
        .arg(tex.toHtmlEscaped(), message.toHtmlEscaped());
}

// The line of the source on which a formula stands: searched for from where
// the previous formula was found, formulas come in the order of the source.
int lineOf(const QString& source, const QString& tex, int* from) {
    const int at = source.indexOf(tex, *from);
    if (at < 0)
        return 0;
    *from = at + int(tex.size());
    return int(source.left(at).count(QLatin1Char('\n'))) + 1;
}

// For a page in "Данные/Глава 1" the file "Данные/style.css" becomes "../style.css".
QString relativeHref(const QString& fromFolder, const QString& file) {
    return QDir(fromFolder).relativeFilePath(file);
}

// Qt's script compiler warns of every variable the minified KaTeX uses before
// its declaration (which JavaScript allows) on each load: dozens of lines in
// the tool's output that say nothing to a teacher. Other filters stay.
QLoggingCategory::CategoryFilter previousFilter = nullptr;
void quietScriptCompiler(QLoggingCategory* category) {
    // Null also while installFilter() is still running: it passes the existing categories to the
    // new filter before it returns the old one.
    if (previousFilter)
        previousFilter(category);
    // Comes after the earlier filter, so that filter cannot switch these warnings on again.
    if (qstrcmp(category->categoryName(), "qt.qml.compiler") == 0)
        category->setEnabled(QtWarningMsg, false);
}

// A file that cannot be opened counts as different, so copyPictureBeside() goes on to another name
// instead of linking to it.
bool sameBytes(const QString& a, const QString& b) {
    QFile fa(a), fb(b);
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly))
        return false;
    // Sizes are compared first, so files of different length are told apart without reading them.
    return fa.size() == fb.size() && fa.readAll() == fb.readAll();
}

// On success the bytes are only in QSaveFile's temporary file: the target changes when the caller
// calls commit(), and a QSaveFile destroyed without it leaves the target alone. This split lets
// writePageFiles() prepare two files before replacing either.
bool writeWhole(const QString& path, const QByteArray& bytes, QSaveFile* file, QString* error) {
    file->setFileName(path);
    if (!file->open(QIODevice::WriteOnly) || file->write(bytes) != bytes.size()) {
        *error = QStringLiteral("Не удалось записать файл «%1»: %2")
                     .arg(QDir::toNativeSeparators(path), file->errorString());
        file->cancelWriting();
        return false;
    }
    return true;
}

// Reads the whole file into memory and replaces the target only at commit(), so a failed copy
// leaves no half-written file under the final name.
bool copyWhole(const QString& from, const QString& to, QString* error) {
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("Не удалось прочитать файл «%1»: %2")
                     .arg(QDir::toNativeSeparators(from), in.errorString());
        return false;
    }
    QSaveFile out;
    if (!writeWhole(to, in.readAll(), &out, error))
        return false;
    if (!out.commit()) {
        *error = QStringLiteral("Не удалось записать файл «%1»: %2")
                     .arg(QDir::toNativeSeparators(to), out.errorString());
        return false;
    }
    return true;
}

}  // namespace

// ------------------------------------------------------------ formulas

QString katexFolder() {
    const QString given = qEnvironmentVariable("TEXTBOOK_KATEX_DIR");
    // A variable that is set but empty counts as not set.
    return given.isEmpty() ? QStringLiteral("/usr/share/javascript/katex") : given;
}

// Each early return leaves engine_ null and loadError_ filled, which is the state isValid() and
// render() rely on. The engine is built in a local variable and handed to engine_ only after the
// last check, so a half-loaded KaTeX is never kept.
FormulaRenderer::FormulaRenderer(const QString& scriptPath) {
    const QString path =
        scriptPath.isEmpty() ? katexFolder() + QStringLiteral("/katex.min.js") : scriptPath;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        loadError_ = QStringLiteral("Не найден KaTeX («%1»): формулы не набираются.")
                         .arg(QDir::toNativeSeparators(path));
        return;
    }
    // The static makes the filter go in once per process, however many renderers are created. A
    // second installation would store quietScriptCompiler in previousFilter, and the filter would
    // then call itself without end.
    static const bool quiet = [] {
        previousFilter = QLoggingCategory::installFilter(quietScriptCompiler);
        return true;
    }();
    (void)quiet;
    auto engine = std::make_unique<QJSEngine>();
    // KaTeX is a module in the CommonJS manner: it puts itself into
    // module.exports when there is one.
    engine->evaluate(QStringLiteral("var module = { exports: {} }; var exports = module.exports;"));
    const QJSValue loaded = engine->evaluate(QString::fromUtf8(f.readAll()), path);
    QJSValue katex = engine->globalObject()
                         .property(QStringLiteral("module"))
                         .property(QStringLiteral("exports"));
    // Two ways to fail: the script threw an error, or it ran but left no renderToString in
    // module.exports.
    if (loaded.isError() || !katex.property(QStringLiteral("renderToString")).isCallable()) {
        loadError_ = QStringLiteral("KaTeX («%1») не загрузился: %2")
                         .arg(QDir::toNativeSeparators(path), loaded.toString());
        return;
    }
    // KaTeX has put itself into module.exports only, while tbRender looks for a global named
    // katex.
    engine->globalObject().setProperty(QStringLiteral("katex"), katex);
    // One function does the work, so each formula is a single call: the
    // options stay in the script. Unicode in math mode (Cyrillic outside
    // \text) is set as it stands instead of warning; \href, \url and the
    // HTML commands stay refused (trust is off), a page makes no links of a
    // formula's text.
    engine->evaluate(QStringLiteral(
        "function tbRender(tex, display) {"
        "  try {"
        "    return { ok: true, html: katex.renderToString(tex, { displayMode: display,"
        "      throwOnError: true, strict: 'ignore', trust: false, maxExpand: 1000,"
        "      maxSize: 50, output: 'htmlAndMathml' }) };"
        "  } catch (e) {"
        "    return { ok: false, position: (typeof e.position === 'number') ? e.position : -1,"
        "      message: String(e.rawMessage || e.message || e).replace(/^KaTeX parse error: /, '') "
        "};"
        "  }"
        "}"));
    // The result of the evaluation above is not looked at; a script that did not compile or run
    // shows here as a missing function.
    if (!engine->globalObject().property(QStringLiteral("tbRender")).isCallable()) {
        loadError_ = QStringLiteral("KaTeX не загрузился.");
        return;
    }
    engine_ = std::move(engine);
}

FormulaRenderer::~FormulaRenderer() = default;

// Failures are cached as well as successes, so a broken formula is not parsed again on each
// rendering. *html is set in both cases and must not be null; error may be null, and is set to an
// empty string on success.
bool FormulaRenderer::render(const QString& tex, bool display, QString* html, QString* error) {
    // The mode is part of the key because the same TeX gives different HTML inline and displayed:
    // "Ix" and "Dx" are separate entries.
    const QString key = (display ? QLatin1String("D") : QLatin1String("I")) + tex;
    auto it = cache_.constFind(key);
    if (it == cache_.constEnd()) {
        Result r;
        if (!engine_) {
            r.error = loadError_;
        } else {
            QJSValue fn = engine_->globalObject().property(QStringLiteral("tbRender"));
            const QJSValue out = fn.call({QJSValue(tex), QJSValue(display)});
            // tbRender catches KaTeX's own exceptions and returns an object, so this branch is for
            // errors raised outside its try block.
            if (out.isError() || !out.isObject()) {
                r.error = QStringLiteral("Ошибка в формуле: %1").arg(out.toString());
            } else if (out.property(QStringLiteral("ok")).toBool()) {
                r.ok = true;
                r.html = out.property(QStringLiteral("html")).toString();
            } else {
                // The script counts from 0 and gives -1 when KaTeX names no place; the message
                // counts from 1, so position 0 reads "знак 1".
                const int position = out.property(QStringLiteral("position")).toInt();
                const QString words = out.property(QStringLiteral("message")).toString();
                r.error = position >= 0 ? QStringLiteral("Ошибка в формуле (знак %1): %2")
                                              .arg(position + 1)
                                              .arg(words)
                                        : QStringLiteral("Ошибка в формуле: %1").arg(words);
            }
        }
        // The dollar signs are put back, so the notice shows the formula as it stands in the
        // source.
        if (!r.ok)
            r.html = errorNotice(
                display ? QStringLiteral("$$%1$$").arg(tex) : QStringLiteral("$%1$").arg(tex),
                r.error);
        // The preview renders every pause of the typing; a long session
        // makes many half-typed formulas, so the store starts afresh now and
        // then.
        if (cache_.size() > 5000)
            cache_.clear();
        // Inserted after the clearing, so the new entry survives it, and the iterator is taken
        // afresh because clearing and inserting invalidate older ones.
        it = cache_.insert(key, r);
    }
    *html = it->html;
    if (error)
        *error = it->error;
    return it->ok;
}

// ------------------------------------------------------------ pages

QString pageDataFolder(const QString& pagePath) {
    // By names alone: a page being written may lie in a folder not made yet.
    const QString own = QDir::cleanPath(QFileInfo(pagePath).absolutePath());
    // Starts with the page's own folder and climbs, so the nearest match wins when such folders
    // are nested. At the root path() returns the same folder again, which ends the loop with the
    // page's own folder as the answer.
    for (QString dir = own;;) {
        if (QFileInfo(dir).fileName() == kDataFolderName)
            return dir;
        const QString up = QFileInfo(dir).path();
        if (up == dir || up.isEmpty())
            return own;
        dir = up;
    }
}

// KaTeX's sheet is linked whether or not it is there yet; layKatexFiles() puts it at this address.
// The course's sheet is looked for on disk at this moment, so a style.css added later reaches a
// page only when the page is rendered again.
PagePlace pagePlace(const QString& pagePath) {
    const QString folder = QFileInfo(pagePath).absolutePath();
    const QString data = pageDataFolder(pagePath);
    PagePlace place;
    place.katexCss = relativeHref(folder, data + QStringLiteral("/katex/katex.min.css"));
    if (QFileInfo::exists(data + QStringLiteral("/style.css")))
        place.courseCss = relativeHref(folder, data + QStringLiteral("/style.css"));
    return place;
}

namespace {

// md_html() hands over its output in many pieces; userdata must be the QByteArray given to that
// call.
void collectHtml(const MD_CHAR* text, MD_SIZE size, void* userdata) {
    static_cast<QByteArray*>(userdata)->append(text, int(size));
}

}  // namespace

RenderedPage renderMarkdownPage(const QString& markdown, const PagePlace& place,
                                FormulaRenderer& formulas) {
    RenderedPage page;
    // A window title other than the first heading (the heading "Предел", the
    // title "Глава 2. Предел") comes from a block at the very top, as common
    // Markdown tools write it: "---", "title: …", "---". The block is not
    // shown; blank lines keep the lines below it where they were.
    static const QRegularExpression front(
        QStringLiteral("\\A---[ \\t]*\\r?\\n(.*?)\\r?\\n---[ \\t]*(?:\\r?\\n|\\z)"),
        QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression titleLine(QStringLiteral("^title:[ \\t]*(.*)$"),
                                              QRegularExpression::MultilineOption);
    QString text = markdown;
    QString frontTitle;
    const QRegularExpressionMatch f = front.match(markdown);
    // The title is looked for inside the block only. A block without a "title:" line is not
    // removed and goes to md4c as ordinary Markdown.
    const QRegularExpressionMatch t =
        f.hasMatch() ? titleLine.match(f.captured(1)) : QRegularExpressionMatch();
    if (t.hasMatch()) {
        frontTitle = t.captured(1).trimmed();
        const QString block = f.captured(0);
        text = QString(block.count(QLatin1Char('\n')), QLatin1Char('\n')) +
               markdown.mid(f.capturedEnd());
    }
    const QByteArray input = text.toUtf8();
    QByteArray output;
    output.reserve(input.size() * 2);
    // MD_FLAG_LATEXMATHSPANS is what makes md4c produce the <x-equation> tags; without it the
    // dollar signs stay plain text and the loop below finds no formula.
    const unsigned parserFlags = MD_FLAG_TABLES | MD_FLAG_LATEXMATHSPANS | MD_FLAG_STRIKETHROUGH |
                                 MD_FLAG_PERMISSIVEURLAUTOLINKS;
    md_html(input.constData(), MD_SIZE(input.size()), collectHtml, &output, parserFlags,
            MD_HTML_FLAG_SKIP_UTF8_BOM);
    const QString body = QString::fromUtf8(output);

    // md4c marks each formula as <x-equation> (type="display" for $$…$$);
    // each is replaced by KaTeX's rendering.
    static const QRegularExpression equation(
        QStringLiteral("<x-equation( type=\"display\")?>(.*?)</x-equation>"),
        QRegularExpression::DotMatchesEverythingOption);
    QString html;
    html.reserve(body.size() * 4);
    int at = 0;
    int searchFrom = 0;
    auto it = equation.globalMatch(body);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        // at marks the end of what has been copied: each turn adds the text between the previous
        // formula and this one, then the rendered formula; the rest follows after the loop.
        html += QStringView(body).mid(at, m.capturedStart() - at);
        at = int(m.capturedEnd());
        const bool display = m.capturedLength(1) > 0;
        // KaTeX needs the TeX itself: "a &lt; b" must reach it as "a < b".
        const QString tex = unescapeHtml(m.captured(2));
        QString piece;
        QString error;
        const QString marker = display ? QStringLiteral("$$") : QStringLiteral("$");
        // Done for good formulas too, so that searchFrom keeps step with the page. The search runs
        // in the original markdown, title block included, so the number fits the author's file.
        const int line = lineOf(markdown, marker + tex + marker, &searchFrom);
        // piece is filled even on failure, with the error notice, and is added to the page either
        // way.
        if (!formulas.render(tex, display, &piece, &error))
            page.errors.push_back({line, tex, error});
        html += piece;
    }
    html += QStringView(body).mid(at);

    static const QRegularExpression heading(QStringLiteral("<h[1-6][^>]*>(.*?)</h[1-6]>"),
                                            QRegularExpression::DotMatchesEverythingOption);
    // Searched in md4c's output, not in html, where formulas have already become KaTeX's nested
    // spans. "Предел $x^2$" thus gives the title "Предел x^2".
    const QRegularExpressionMatch h = heading.match(body);
    if (h.hasMatch()) {
        // The heading's text without its tags (a formula keeps its TeX).
        QString t = h.captured(1);
        t.replace(equation, QStringLiteral("\\2"));
        // Tags go before the entities are undone; the other way round, a heading with the text "a
        // < b > c" would lose "< b >" as if it were a tag.
        t.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
        page.title = unescapeHtml(t).simplified();
    }
    // An empty "title:" leaves the heading's title in force, though its block has been removed all
    // the same.
    if (!frontTitle.isEmpty())
        page.title = frontTitle.simplified();
    if (page.title.isEmpty())
        page.title = QStringLiteral("Страница");

    QString head = QStringLiteral(
                       "<!DOCTYPE html>\n<html lang=\"ru\">\n<head>\n<meta charset=\"utf-8\">\n"
                       "<title>%1</title>\n")
                       .arg(page.title.toHtmlEscaped());
    // The order of the sheets matters: where rules weigh the same, KaTeX's override the course's,
    // and the page's own style block below overrides both.
    if (!place.courseCss.isEmpty())
        head += QStringLiteral("<link rel=\"stylesheet\" href=\"%1\">\n")
                    .arg(place.courseCss.toHtmlEscaped());
    head += QStringLiteral("<link rel=\"stylesheet\" href=\"%1\">\n")
                .arg(place.katexCss.toHtmlEscaped());
    // Tables of a page are drawn ruled even without the course's style.
    head += QStringLiteral(
        "<style>table.md { border-collapse: collapse; } table.md th, table.md td "
        "{ border: 1px solid #888; padding: 2px 8px; } .katex-display { overflow-x: auto; "
        "overflow-y: hidden; }</style>\n</head>\n<body>\n");
    // Matches only the bare tag, as md4c writes it; a table given as raw HTML with attributes
    // keeps its own tag and look.
    html.replace(QLatin1String("<table>"), QLatin1String("<table class=\"md\">"));
    page.html = head + html + QStringLiteral("</body>\n</html>\n");
    return page;
}

// completeBaseName() cuts only the last suffix, which names with dots need: "V1.2.3.htm" becomes
// "V1.2.3.md", where baseName() would leave just "V1".
QString sourcePathFor(const QString& pagePath) {
    const QFileInfo fi(pagePath);
    return fi.path() + QLatin1Char('/') + fi.completeBaseName() + QStringLiteral(".md");
}

// The suffix is always .htm, so going from "p.html" to its source and back gives "p.htm".
QString pagePathFor(const QString& sourcePath) {
    const QFileInfo fi(sourcePath);
    return fi.path() + QLatin1Char('/') + fi.completeBaseName() + QStringLiteral(".htm");
}

// Both temporary files are filled before either is renamed, so a full disk or a folder that cannot
// be written to usually shows while the old files still stand. With markdown null only the page is
// written and an existing source is left alone.
bool writePageFiles(const QString& pagePath, const QString& html, const QString* markdown,
                    QString* error) {
    QSaveFile page;
    QSaveFile source;
    if (!writeWhole(pagePath, html.toUtf8(), &page, error))
        return false;
    if (markdown && !writeWhole(sourcePathFor(pagePath), markdown->toUtf8(), &source, error)) {
        page.cancelWriting();
        return false;
    }
    if (!page.commit()) {
        *error = QStringLiteral("Не удалось записать файл «%1»: %2")
                     .arg(QDir::toNativeSeparators(pagePath), page.errorString());
        if (markdown)
            source.cancelWriting();
        return false;
    }
    // This failure has its own wording because the page has already been replaced by this point.
    if (markdown && !source.commit()) {
        *error = QStringLiteral("Страница записана, а её исходный текст «%1» — нет: %2")
                     .arg(QDir::toNativeSeparators(sourcePathFor(pagePath)), source.errorString());
        return false;
    }
    return true;
}

bool layKatexFiles(const QString& dataFolder, QString* error) {
    const QString from = katexFolder();
    const QString css = from + QStringLiteral("/katex.min.css");
    const QDir fonts(from + QStringLiteral("/fonts"));
    const QStringList fontFiles =
        fonts.entryList({QStringLiteral("KaTeX_*.woff2"), QStringLiteral("KaTeX_*.woff"),
                         QStringLiteral("KaTeX_*.ttf")},
                        QDir::Files);
    // One matching font is enough to go on; the check tells an installed KaTeX from a missing or
    // fontless one, before anything is created in the data folder.
    if (!QFileInfo::exists(css) || fontFiles.isEmpty()) {
        *error = QStringLiteral("Не найдены файлы KaTeX в «%1» (пакеты libjs-katex и fonts-katex).")
                     .arg(QDir::toNativeSeparators(from));
        return false;
    }
    const QString to = dataFolder + QStringLiteral("/katex");
    // mkpath() makes the katex folder along with fonts, and succeeds when they already exist.
    if (!QDir().mkpath(to + QStringLiteral("/fonts"))) {
        *error = QStringLiteral("Не удалось создать папку «%1».").arg(QDir::toNativeSeparators(to));
        return false;
    }
    QVector<QPair<QString, QString>> files = {{css, to + QStringLiteral("/katex.min.css")}};
    for (const QString& f : fontFiles)
        files.push_back({fonts.filePath(f), to + QStringLiteral("/fonts/") + f});
    for (const auto& [source, target] : files) {
        const QFileInfo have(target);
        // Equal size is taken as equal content, so repeated calls cost little; a changed file of
        // the same length is not copied again.
        if (have.exists() && have.size() == QFileInfo(source).size())
            continue;
        // Stops at the first failure; files copied before it stay, and the next call skips them by
        // their size.
        if (!copyWhole(source, target, error))
            return false;
    }
    return true;
}

bool copyPictureBeside(const QString& pagePath, const QString& picture, QString* linkName,
                       QString* error) {
    const QFileInfo pic(picture);
    const QDir folder = QFileInfo(pagePath).absoluteDir();
    if (!pic.isFile()) {
        *error = QStringLiteral("Нет файла рисунка «%1».").arg(QDir::toNativeSeparators(picture));
        return false;
    }
    // Must come before the search for a name, which would otherwise find the picture itself.
    if (pic.absoluteDir() == folder) {
        *linkName = pic.fileName();
        return true;
    }
    QString name = pic.fileName();
    // If "a.png" is taken by another picture, "a-2.png" is tried, then "a-3.png", until a name is
    // free.
    for (int n = 2; QFileInfo::exists(folder.filePath(name)); ++n) {
        // A file with the same content is linked instead of copied, so adding one picture twice
        // makes no second file. This holds for the numbered names too.
        if (sameBytes(folder.filePath(name), picture)) {
            *linkName = name;
            return true;
        }
        name = QStringLiteral("%1-%2").arg(pic.completeBaseName()).arg(n) +
               (pic.suffix().isEmpty() ? QString() : QLatin1Char('.') + pic.suffix());
    }
    if (!copyWhole(picture, folder.filePath(name), error))
        return false;
    *linkName = name;
    return true;
}

// simplified() turns line breaks in the title into spaces; the heading has to stay on one line, or
// the rest of the title would fall into the text.
QString pageTemplate(const QString& title) {
    const QString t = title.simplified().isEmpty() ? QStringLiteral("Новая страница") : title;
    return QStringLiteral(
               "# %1\n\n"
               "Текст страницы. Формула в строке: $f(x) = x^2$.\n\n"
               "Формула отдельной строкой:\n\n"
               "$$\\int_0^1 x^2\\,dx = \\frac{1}{3}$$\n")
        .arg(t.simplified());
}

bool readSourceFile(const QString& path, QString* text, QString* error) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("Не удалось прочитать файл «%1»: %2")
                     .arg(QDir::toNativeSeparators(path), f.errorString());
        return false;
    }
    const QByteArray bytes = f.readAll();
    QStringDecoder decode(QStringDecoder::Utf8);
    QString out = decode(bytes);
    // The text is decoded whole first; the slower pass line by line runs only to find the place of
    // an error.
    if (decode.hasError()) {
        // The first line with a byte that is not UTF-8.
        int line = 1;
        // Splitting the bytes is sound because in UTF-8 the byte of a line break never occurs
        // inside a longer character. Each line gets a fresh decoder, so the error found belongs to
        // that line.
        for (const QByteArray& l : bytes.split('\n')) {
            QStringDecoder one(QStringDecoder::Utf8);
            (void)QString(one(l));
            // Tells something only after the conversion to QString above, since the decoder does
            // its work there.
            if (one.hasError())
                break;
            ++line;
        }
        *error = QStringLiteral("Файл «%1», строка %2: текст не в кодировке UTF-8.")
                     .arg(QDir::toNativeSeparators(path))
                     .arg(line);
        return false;
    }
    // A byte order mark left in front would keep a "---" block from being recognised at the very
    // start of the text.
    if (out.startsWith(QChar(0xFEFF)))
        out.remove(0, 1);
    *text = out;
    return true;
}

}  // namespace tb
