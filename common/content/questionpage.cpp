/*
 * Turns a question into an HTML page and reads such a page back into plain text.
 * renderQuestionPage() escapes every text it inserts, and parseQuestionPage() finds the same
 * paragraphs with regular expressions and reverses the escaping, so a change to the markup in one
 * has to be matched in the other. The remaining functions supply the page's title and stylesheet
 * link and write finished bytes to disk.
 */
#include "common/content/questionpage.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include "common/course/pagepaths.h"

namespace tb {

// Works character by character, so the "&" of an entity just written is not escaped again: "a<b &
// c" becomes "a&lt;b &amp; c". Both kinds of quotes are covered because the result is also used
// inside an attribute, as for the stylesheet link.
QString escapeHtml(const QString& text) {
    QString out;
    // An eighth more than the input, 90 for 80 characters, leaves room for a few entities before
    // the string has to grow.
    out.reserve(text.size() + text.size() / 8);
    for (QChar c : text) {
        switch (c.unicode()) {
            case u'&':
                out += QLatin1String("&amp;");
                break;
            case u'<':
                out += QLatin1String("&lt;");
                break;
            case u'>':
                out += QLatin1String("&gt;");
                break;
            case u'"':
                out += QLatin1String("&quot;");
                break;
            case u'\'':
                out += QLatin1String("&#39;");
                break;
            default:
                out += c;
        }
    }
    return out;
}

namespace {
// Escaping comes first; the other way round the inserted <br> tags would themselves be escaped and
// shown as text.
QString escapeLines(const QString& text) {
    return escapeHtml(text).replace(QLatin1Char('\n'), QLatin1String("<br>\n"));
}
}  // namespace

QByteArray renderQuestionPage(const QuestionPage& page, const QString& stylesheetHref) {
    QString html;
    html +=
        QLatin1String("<!DOCTYPE html>\n<html lang=\"ru\">\n<head>\n<meta charset=\"utf-8\">\n");
    // Nothing on a question page may run, whatever found its way into the text.
    html += QLatin1String(
        "<meta http-equiv=\"Content-Security-Policy\" content=\"script-src 'none'; "
        "object-src 'none'; frame-src 'none'\">\n");
    html += QLatin1String("<title>") + escapeHtml(page.title) + QLatin1String("</title>\n");
    if (!stylesheetHref.isEmpty())
        html += QLatin1String("<link rel=\"stylesheet\" href=\"") + escapeHtml(stylesheetHref) +
                QLatin1String("\">\n");
    html += QLatin1String("</head>\n<body class=\"q\">\n<p class=\"question\">") +
            escapeLines(page.text) + QLatin1String("</p>\n<div class=\"answers\">\n");
    // The letter follows from the position, so option 2 counted from 0 gets "C". Options past the
    // fifth are left out.
    for (int i = 0; i < page.options.size() && i < 5; ++i)
        html += QLatin1String("<p class=\"answer\"><span class=\"letter\">") + QChar(u'A' + i) +
                QLatin1String(")</span> ") + escapeLines(page.options[i]) + QLatin1String("</p>\n");
    html += QLatin1String("</div>\n</body>\n</html>\n");
    return html.toUtf8();
}

namespace {
// Text of an element's content when it holds no markup but line breaks.
bool plainContent(QString inner, QString* text) {
    // The trailing \s* takes in the newline that escapeLines() puts after each tag, so "a<br>\nb"
    // comes back as one line break and not two.
    static const QRegularExpression br(QStringLiteral("<br\\s*/?>\\s*"),
                                       QRegularExpression::CaseInsensitiveOption);
    inner.replace(br, QStringLiteral("\n"));
    // With the line breaks gone, a remaining angle bracket means other markup, such as <b>, which
    // plain text could not carry back into the page.
    if (inner.contains(QLatin1Char('<')) || inner.contains(QLatin1Char('>')))
        return false;
    // Named entities other than these would not be written back the same.
    static const QRegularExpression named(QStringLiteral("&([A-Za-z]+);"));
    for (QRegularExpressionMatchIterator it = named.globalMatch(inner); it.hasNext();) {
        const QString name = it.next().captured(1);
        if (name != QLatin1String("lt") && name != QLatin1String("gt") &&
            name != QLatin1String("quot") && name != QLatin1String("nbsp") &&
            name != QLatin1String("amp"))
            return false;
    }
    static const QRegularExpression numeric(QStringLiteral("&#([0-9]+);"));
    QString out;
    int from = 0;
    for (QRegularExpressionMatchIterator it = numeric.globalMatch(inner); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += inner.mid(from, m.capturedStart() - from);
        out += QChar(char16_t(m.captured(1).toUInt()));
        from = m.capturedEnd();
    }
    out += inner.mid(from);
    out.replace(QLatin1String("&lt;"), QLatin1String("<"));
    out.replace(QLatin1String("&gt;"), QLatin1String(">"));
    out.replace(QLatin1String("&quot;"), QLatin1String("\""));
    out.replace(QLatin1String("&nbsp;"), QLatin1String(" "));
    // Must come after the other named entities: "&amp;lt;" stands for the text "&lt;", and
    // replacing "&amp;" earlier would turn it into "<".
    out.replace(QLatin1String("&amp;"), QLatin1String("&"));
    *text = out.trimmed();
    return true;
}
}  // namespace

// Fills a local result and assigns *page only at the end, so the caller's page is untouched when
// false is returned.
bool parseQuestionPage(const QByteArray& html, QuestionPage* page) {
    const QString s = QString::fromUtf8(html);
    // The lazy match ends at the first closing tag, and the dot also matches newlines because a
    // question may span several lines.
    static const QRegularExpression question(QStringLiteral("<p class=\"question\">(.*?)</p>"),
                                             QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression option(
        QStringLiteral("<p class=\"answer\"><span class=\"letter\">([A-E])\\)</span>\\s*(.*?)</p>"),
        QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch q = question.match(s);
    QuestionPage result;
    if (!q.hasMatch() || !plainContent(q.captured(1), &result.text))
        return false;
    for (QRegularExpressionMatchIterator it = option.globalMatch(s); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // Letters must run from A without gap or repeat. A page whose first option is B gives 1
        // against a size of 0 and is refused.
        if (m.captured(1).at(0).unicode() - u'A' != result.options.size())
            return false;
        QString text;
        if (!plainContent(m.captured(2), &text))
            return false;
        result.options << text;
    }
    if (result.options.isEmpty())
        return false;
    static const QRegularExpression title(QStringLiteral("<title>(.*?)</title>"),
                                          QRegularExpression::DotMatchesEverythingOption);
    // The title is optional: when it is absent or holds markup it stays empty and the page is
    // still accepted.
    const QRegularExpressionMatch t = title.match(s);
    if (t.hasMatch())
        plainContent(t.captured(1), &result.title);
    *page = result;
    return true;
}

QString questionPageTitle(const QString& chapter, const QString& level, const QString& variant,
                          const QString& number) {
    // The four values go in with one call, so a "%" sequence inside one of them is not taken for a
    // placeholder.
    return QStringLiteral("Глава %1. Тест: уровень %2, вариант %3, вопрос %4")
        .arg(chapter, level, variant, number);
}

QString questionStylesheetHref(const QString& programFolder) {
    const QString css = resolvePage(programFolder, QStringLiteral("\\Данные\\style.css"));
    // The file is looked up on disk but the link is relative: two levels up from a chapter's
    // folder of question pages.
    return QFileInfo(css).isFile() ? QStringLiteral("../../style.css") : QString();
}

bool writeFileWhole(const QString& path, const QByteArray& bytes, QString* error) {
    QSaveFile f(path);
    // commit() is reached only after a complete write. Otherwise QSaveFile discards its temporary
    // file and whatever was at path stays.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit()) {
        if (error)
            *error = QStringLiteral("Не удалось записать файл «%1»: %2")
                         .arg(QDir::toNativeSeparators(path), f.errorString());
        return false;
    }
    return true;
}

}  // namespace tb
