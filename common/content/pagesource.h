#pragma once

#include <QHash>
#include <QString>
#include <QVector>

#include <memory>

class QJSEngine;

namespace tb {

// Pages written in Markdown with TeX formulas. The source (NAME.md) lies
// beside the page it makes (NAME.htm); the page is made when the source is
// saved: md4c turns the Markdown (CommonMark with tables) into HTML and KaTeX
// turns every formula between $…$ and $$…$$ into HTML and CSS. The stored page
// holds no script: old PCs and the guarded page viewer show it as it is,
// given KaTeX's style sheet and fonts, laid once into the data folder's
// katex/ (layKatexFiles).

// One formula KaTeX could not read. Shown in its place in the page, in
// Russian; the page is made anyway.
struct FormulaError {
    int line = 0;     // of the source, counting from 1; 0 when not found
    QString tex;      // the formula as written
    QString message;  // Russian, with KaTeX's own words after it
};

// KaTeX in a JavaScript engine of its own, loaded once. Each formula is
// rendered once and kept: the preview renders the page on every pause in the
// typing, and most formulas stay as they were.
class FormulaRenderer {
public:
    // scriptPath: KaTeX's katex.min.js; empty: katexFolder()'s.
    explicit FormulaRenderer(const QString& scriptPath = QString());
    ~FormulaRenderer();
    FormulaRenderer(const FormulaRenderer&) = delete;
    FormulaRenderer& operator=(const FormulaRenderer&) = delete;

    // Whether KaTeX was loaded; else every formula is an error that says why.
    bool isValid() const { return engine_ != nullptr; }
    const QString& loadError() const { return loadError_; }

    // The formula as HTML (KaTeX's spans with their MathML); on an error,
    // false, *html the error notice for the formula's place and *error the
    // message.
    bool render(const QString& tex, bool display, QString* html, QString* error);

private:
    struct Result {
        bool ok = false;
        QString html;
        QString error;
    };
    std::unique_ptr<QJSEngine> engine_;
    QString loadError_;
    QHash<QString, Result> cache_;
};

// Where Debian's libjs-katex lies (katex.min.js, katex.min.css and, through
// its fonts link, fonts-katex's fonts); TEXTBOOK_KATEX_DIR overrides it.
QString katexFolder();

// What a page needs of its place: the address of KaTeX's style sheet and of
// the course's style sheet (empty: none), relative to the page's folder.
struct PagePlace {
    QString katexCss;
    QString courseCss;
};

// The place of a page file: the data folder is the nearest folder named
// "Данные" above it (else the page's own folder); its katex/katex.min.css and,
// when it exists, its style.css.
PagePlace pagePlace(const QString& pagePath);
// The data folder of a page, as pagePlace() finds it.
QString pageDataFolder(const QString& pagePath);

struct RenderedPage {
    QString html;  // a whole HTML document
    QString title;
    QVector<FormulaError> errors;
};

// The Markdown source as a whole page: its title is the "title:" of a block
// "---" … "---" at the very top (not shown), else the text of the first
// heading, else "Страница".
RenderedPage renderMarkdownPage(const QString& markdown, const PagePlace& place,
                                FormulaRenderer& formulas);

// The source of a page: NAME.md beside NAME.htm (or .html).
QString sourcePathFor(const QString& pagePath);
QString pagePathFor(const QString& sourcePath);

// Writes the page (and its source, when markdown is not null), each whole or
// not at all: written beside and renamed over the old file. The page comes
// first, so a failure leaves both as they were; false and a Russian message
// on failure.
bool writePageFiles(const QString& pagePath, const QString& html, const QString* markdown,
                    QString* error);

// Copies KaTeX's style sheet and fonts into dataFolder/katex, each file that
// is missing there or differs in size. False and a Russian message when
// KaTeX's files are missing or cannot be copied.
bool layKatexFiles(const QString& dataFolder, QString* error);

// A picture for a page: copied into the page's folder (a file of the same
// name and other content there gets a free name "name-2.png", ...), *linkName
// its name there. A picture already in that folder is linked as it is.
bool copyPictureBeside(const QString& pagePath, const QString& picture, QString* linkName,
                       QString* error);

// The source of a new page whose row is titled title.
QString pageTemplate(const QString& title);

// Reads a source file as UTF-8 text; false and a Russian message when it
// cannot be read or is not UTF-8 (with the line of the first bad byte).
bool readSourceFile(const QString& path, QString* text, QString* error);

}  // namespace tb
