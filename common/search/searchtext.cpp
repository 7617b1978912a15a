#include "common/search/searchtext.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>

#include <libstemmer.h>

namespace tb {

// ------------------------------------------------------------ words

namespace {

// Marks that may sit inside a word without splitting it: the stress accents
// of Russian textbooks and the soft hyphen of long words.
bool isInWordMark(QChar c) {
    return c == QChar(0x00AD) || c.category() == QChar::Mark_NonSpacing;
}

bool isWordChar(QChar c) {
    return c.isLetterOrNumber();
}

}  // namespace

QString foldWord(const QString& word) {
    QString out;
    out.reserve(word.size());
    for (const QChar c : word) {
        if (isInWordMark(c))
            continue;
        out += c;
    }
    out = out.toLower();
    out.replace(QChar(0x0451), QChar(0x0435));  // ё -> е
    return out;
}

QVector<TextWord> splitWords(const QString& text) {
    QVector<TextWord> words;
    const int n = int(text.size());
    int i = 0;
    while (i < n) {
        if (!isWordChar(text[i])) {
            ++i;
            continue;
        }
        const int start = i;
        int end = i;
        // A mark belongs to the word only when a letter or digit follows it.
        while (i < n && (isWordChar(text[i]) || isInWordMark(text[i]))) {
            if (isWordChar(text[i]))
                end = i + 1;
            ++i;
        }
        i = end;
        words.push_back({start, end - start, foldWord(text.mid(start, end - start))});
    }
    return words;
}

// ------------------------------------------------------------ stemming

struct WordStemmer::Engines {
    sb_stemmer* russian = nullptr;
    sb_stemmer* english = nullptr;
    ~Engines() {
        sb_stemmer_delete(russian);
        sb_stemmer_delete(english);
    }
};

WordStemmer::WordStemmer() : e_(std::make_unique<Engines>()) {
    e_->russian = sb_stemmer_new("russian", "UTF_8");
    e_->english = sb_stemmer_new("english", "UTF_8");
}

WordStemmer::~WordStemmer() = default;

bool WordStemmer::isValid() const {
    return e_->russian && e_->english;
}

QString WordStemmer::stem(const QString& folded) const {
    bool cyrillic = false;
    bool latin = false;
    for (const QChar c : folded) {
        const ushort u = c.unicode();
        if (u >= 0x0400 && u <= 0x04FF)
            cyrillic = true;
        else if ((u >= 'a' && u <= 'z'))
            latin = true;
        else
            return folded;  // digits, other scripts, mixed forms: as they are
    }
    sb_stemmer* engine =
        cyrillic && !latin ? e_->russian : (latin && !cyrillic ? e_->english : nullptr);
    if (!engine)
        return folded;
    const QByteArray utf8 = folded.toUtf8();
    const sb_symbol* out = sb_stemmer_stem(
        engine, reinterpret_cast<const sb_symbol*>(utf8.constData()), int(utf8.size()));
    if (!out)
        return folded;
    const QString stemmed =
        QString::fromUtf8(reinterpret_cast<const char*>(out), sb_stemmer_length(engine));
    return stemmed.isEmpty() ? folded : stemmed;
}

// ------------------------------------------------------------ query

SearchQuery SearchQuery::parse(const QString& text, const WordStemmer& stemmer) {
    SearchQuery q;
    for (const TextWord& w : splitWords(text)) {
        const QString s = stemmer.stem(w.folded);
        if (!s.isEmpty() && !q.stems_.contains(s))
            q.stems_ << s;
        if (q.stems_.size() == kMaxWords)
            break;
    }
    return q;
}

QString SearchQuery::matchExpression() const {
    // The stems are letters and digits only (splitWords), so a quoted token
    // can hold nothing the query language would read: no quote, no star, no
    // column filter; and inside quotes AND, OR, NOT and NEAR are plain words.
    QStringList tokens;
    for (const QString& s : stems_)
        tokens << QLatin1Char('"') + s + QLatin1Char('"');
    return tokens.join(QLatin1Char(' '));
}

// ------------------------------------------------------------ pages

namespace {

QString declaredCharset(const QByteArray& bytes) {
    // The declaration has to come early in the document; a meta tag further
    // down is not honoured by browsers either.
    static const QRegularExpression meta(
        QStringLiteral("<meta\\b[^>]*?charset\\s*=\\s*[\"']?\\s*([A-Za-z0-9_:.\\-]+)"),
        QRegularExpression::CaseInsensitiveOption);
    const QString head = QString::fromLatin1(bytes.left(4096));
    const QRegularExpressionMatch m = meta.match(head);
    return m.hasMatch() ? m.captured(1).toLower() : QString();
}

QString decodeAs(const QString& charset, const QByteArray& bytes, bool* known) {
    *known = true;
    if (charset == QLatin1String("utf-8") || charset == QLatin1String("utf8"))
        return QString::fromUtf8(bytes);
    // Qt's converter knows every charset ICU does, Windows-1251 and its
    // aliases among them.
    QStringDecoder decoder(charset.toLatin1().constData());
    if (decoder.isValid())
        return decoder.decode(bytes);
    *known = false;
    return QString();
}

}  // namespace

QString decodePage(const QByteArray& bytes) {
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder utf16(QStringDecoder::Utf16);
        return utf16.decode(bytes);
    }
    const QString charset = declaredCharset(bytes);
    if (!charset.isEmpty()) {
        bool known = false;
        const QString text = decodeAs(charset, bytes, &known);
        if (known)
            return text;
    }
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    bool known = false;
    const QString cp1251 = decodeAs(QStringLiteral("windows-1251"), bytes, &known);
    return known ? cp1251 : text;
}

namespace {

// Character references that textbook pages use; the rest of HTML's long
// list shows up in pages of mathematics seldom enough to be left as written.
const QHash<QString, QString>& namedEntities() {
    static const QHash<QString, QString> table = {
        {QStringLiteral("amp"), QStringLiteral("&")},
        {QStringLiteral("lt"), QStringLiteral("<")},
        {QStringLiteral("gt"), QStringLiteral(">")},
        {QStringLiteral("quot"), QStringLiteral("\"")},
        {QStringLiteral("apos"), QStringLiteral("'")},
        {QStringLiteral("nbsp"), QString(QChar(0x00A0))},
        {QStringLiteral("shy"), QString(QChar(0x00AD))},
        {QStringLiteral("laquo"), QString(QChar(0x00AB))},
        {QStringLiteral("raquo"), QString(QChar(0x00BB))},
        {QStringLiteral("bdquo"), QString(QChar(0x201E))},
        {QStringLiteral("ldquo"), QString(QChar(0x201C))},
        {QStringLiteral("rdquo"), QString(QChar(0x201D))},
        {QStringLiteral("lsquo"), QString(QChar(0x2018))},
        {QStringLiteral("rsquo"), QString(QChar(0x2019))},
        {QStringLiteral("ndash"), QString(QChar(0x2013))},
        {QStringLiteral("mdash"), QString(QChar(0x2014))},
        {QStringLiteral("minus"), QString(QChar(0x2212))},
        {QStringLiteral("hellip"), QString(QChar(0x2026))},
        {QStringLiteral("times"), QString(QChar(0x00D7))},
        {QStringLiteral("divide"), QString(QChar(0x00F7))},
        {QStringLiteral("middot"), QString(QChar(0x00B7))},
        {QStringLiteral("deg"), QString(QChar(0x00B0))},
        {QStringLiteral("plusmn"), QString(QChar(0x00B1))},
        {QStringLiteral("le"), QString(QChar(0x2264))},
        {QStringLiteral("ge"), QString(QChar(0x2265))},
        {QStringLiteral("ne"), QString(QChar(0x2260))},
        {QStringLiteral("asymp"), QString(QChar(0x2248))},
        {QStringLiteral("infin"), QString(QChar(0x221E))},
        {QStringLiteral("rarr"), QString(QChar(0x2192))},
        {QStringLiteral("larr"), QString(QChar(0x2190))},
        {QStringLiteral("sup2"), QString(QChar(0x00B2))},
        {QStringLiteral("sup3"), QString(QChar(0x00B3))},
        {QStringLiteral("frac12"), QString(QChar(0x00BD))},
        {QStringLiteral("radic"), QString(QChar(0x221A))},
        {QStringLiteral("sum"), QString(QChar(0x2211))},
        {QStringLiteral("int"), QString(QChar(0x222B))},
        {QStringLiteral("pi"), QString(QChar(0x03C0))},
        {QStringLiteral("alpha"), QString(QChar(0x03B1))},
        {QStringLiteral("beta"), QString(QChar(0x03B2))},
        {QStringLiteral("gamma"), QString(QChar(0x03B3))},
        {QStringLiteral("delta"), QString(QChar(0x03B4))},
        {QStringLiteral("Delta"), QString(QChar(0x0394))},
        {QStringLiteral("epsilon"), QString(QChar(0x03B5))},
        {QStringLiteral("lambda"), QString(QChar(0x03BB))},
        {QStringLiteral("copy"), QString(QChar(0x00A9))},
        {QStringLiteral("sect"), QString(QChar(0x00A7))},
        {QStringLiteral("prime"), QString(QChar(0x2032))},
    };
    return table;
}

// The reference at text[i] ('&'); appends its text and returns the index
// after it, or appends '&' alone when it is none.
int decodeReference(const QString& s, int i, QString* out) {
    const int n = int(s.size());
    int j = i + 1;
    if (j < n && s[j] == QLatin1Char('#')) {
        ++j;
        const bool hex = j < n && (s[j] == QLatin1Char('x') || s[j] == QLatin1Char('X'));
        if (hex)
            ++j;
        const int digits = j;
        while (j < n && j - digits < 8 && (hex ? isxdigit(s[j].unicode()) : s[j].isDigit()))
            ++j;
        bool ok = false;
        const uint code = s.mid(digits, j - digits).toUInt(&ok, hex ? 16 : 10);
        if (ok && code > 0 && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF)) {
            *out += QString::fromUcs4(reinterpret_cast<const char32_t*>(&code), 1);
            return j < n && s[j] == QLatin1Char(';') ? j + 1 : j;
        }
    } else {
        while (j < n && j - i <= 10 && s[j].isLetterOrNumber() && s[j].unicode() < 128)
            ++j;
        const auto it = namedEntities().constFind(s.mid(i + 1, j - i - 1));
        if (it != namedEntities().constEnd()) {
            *out += it.value();
            return j < n && s[j] == QLatin1Char(';') ? j + 1 : j;
        }
    }
    *out += QLatin1Char('&');
    return i + 1;
}

bool isBlockTag(const QString& name) {
    static const QSet<QString> blocks = {
        QStringLiteral("p"),          QStringLiteral("div"),     QStringLiteral("br"),
        QStringLiteral("li"),         QStringLiteral("ul"),      QStringLiteral("ol"),
        QStringLiteral("h1"),         QStringLiteral("h2"),      QStringLiteral("h3"),
        QStringLiteral("h4"),         QStringLiteral("h5"),      QStringLiteral("h6"),
        QStringLiteral("tr"),         QStringLiteral("td"),      QStringLiteral("th"),
        QStringLiteral("table"),      QStringLiteral("dt"),      QStringLiteral("dd"),
        QStringLiteral("dl"),         QStringLiteral("pre"),     QStringLiteral("hr"),
        QStringLiteral("blockquote"), QStringLiteral("section"), QStringLiteral("article"),
        QStringLiteral("caption"),    QStringLiteral("body"),    QStringLiteral("title"),
    };
    return blocks.contains(name);
}

// Collapses blanks: runs of white space become one blank, runs that hold a
// block break become one new line.
class TextSink {
public:
    void addText(const QString& s) {
        for (const QChar c : s) {
            if (c.isSpace()) {
                if (!text_.isEmpty() && pending_ == None)
                    pending_ = Blank;
            } else {
                flush();
                text_ += c;
            }
        }
    }
    void addBreak() {
        if (!text_.isEmpty())
            pending_ = Break;
    }
    // A power, as plain-text mathematics writes it: the text added up to
    // endPower() becomes "^2" for one character, "^(x + 1)" for more. Run
    // together, "x2" and "ex + 1" would read as other words and another
    // formula.
    void beginPower() {
        powerStart_ = int(text_.size()) + (pending_ != None && !text_.isEmpty() ? 1 : 0);
    }
    void endPower() {
        const int start = powerStart_;
        powerStart_ = -1;
        if (start < 0 || start >= text_.size())
            return;
        while (start < text_.size() && text_[start].isSpace())
            text_.remove(start, 1);
        const int length = int(text_.size()) - start;
        if (length == 1) {
            text_.insert(start, QLatin1Char('^'));
        } else if (length > 1) {
            text_.insert(start, QLatin1String("^("));
            text_ += QLatin1Char(')');
        }
    }
    QString take() { return text_; }

private:
    void flush() {
        if (pending_ == Blank)
            text_ += QLatin1Char(' ');
        else if (pending_ == Break)
            text_ += QLatin1Char('\n');
        pending_ = None;
    }
    enum { None, Blank, Break } pending_ = None;
    QString text_;
    int powerStart_ = -1;
};

QString decodeText(const QString& s) {
    if (!s.contains(QLatin1Char('&')))
        return s;
    QString out;
    out.reserve(s.size());
    for (int i = 0; i < s.size();) {
        if (s[i] == QLatin1Char('&')) {
            i = decodeReference(s, i, &out);
        } else {
            out += s[i];
            ++i;
        }
    }
    return out;
}

// Whether the tag's attributes (html[from, to)) say aria-hidden="true".
bool isHiddenFromReaders(const QString& html, int from, int to) {
    static const QRegularExpression hidden(QStringLiteral("\\baria-hidden\\s*=\\s*[\"']?true"),
                                           QRegularExpression::CaseInsensitiveOption);
    const QStringView tag = QStringView(html).mid(from, to - from);
    return tag.contains(QLatin1String("aria-hidden"), Qt::CaseInsensitive) &&
           hidden.match(tag).hasMatch();
}

// The position after the end of the element named name whose opening tag
// ends just before from: elements of the same name inside it counted.
int skipElement(const QString& html, const QString& name, int from) {
    const QString open = QLatin1Char('<') + name;
    const QString close = QLatin1String("</") + name;
    int depth = 1;
    int at = from;
    const int n = int(html.size());
    while (depth > 0) {
        const int c = html.indexOf(close, at, Qt::CaseInsensitive);
        if (c < 0)
            return n;
        // Openings of the same name before this closing tag.
        for (int o = html.indexOf(open, at, Qt::CaseInsensitive); o >= 0 && o < c;
             o = html.indexOf(open, o + 1, Qt::CaseInsensitive)) {
            const QChar after = o + open.size() < n ? html[o + open.size()] : QChar();
            if (!after.isLetterOrNumber())
                ++depth;
        }
        --depth;
        at = c + int(close.size());
    }
    const int gt = html.indexOf(QLatin1Char('>'), at);
    return gt < 0 ? n : gt + 1;
}

}  // namespace

PageText extractPageText(const QString& html) {
    PageText page;
    TextSink body;
    TextSink title;
    bool inTitle = false;
    int powerDepth = 0;  // of <sup> elements
    const int n = int(html.size());
    int i = 0;
    int textStart = 0;
    auto flushText = [&](int end) {
        if (end > textStart) {
            const QString piece = decodeText(html.mid(textStart, end - textStart));
            (inTitle ? title : body).addText(piece);
        }
    };
    while (i < n) {
        if (html[i] != QLatin1Char('<')) {
            ++i;
            continue;
        }
        // A comment, a declaration or a tag; anything else is text.
        if (html.mid(i, 4) == QLatin1String("<!--")) {
            flushText(i);
            const int end = html.indexOf(QLatin1String("-->"), i + 4);
            i = end < 0 ? n : end + 3;
            textStart = i;
            continue;
        }
        const QChar next = i + 1 < n ? html[i + 1] : QChar();
        const bool closing = next == QLatin1Char('/');
        if (!(next.isLetter() || closing || next == QLatin1Char('!') || next == QLatin1Char('?'))) {
            ++i;
            continue;
        }
        flushText(i);
        // The tag runs to the first '>' outside a quoted attribute value.
        int j = i + 1;
        QChar quote;
        while (j < n) {
            const QChar c = html[j];
            if (!quote.isNull()) {
                if (c == quote)
                    quote = QChar();
            } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
                quote = c;
            } else if (c == QLatin1Char('>')) {
                break;
            }
            ++j;
        }
        int k = i + (closing ? 2 : 1);
        const int nameStart = k;
        while (k < j && (html[k].isLetterOrNumber()))
            ++k;
        const QString name = html.mid(nameStart, k - nameStart).toLower();
        i = j < n ? j + 1 : n;
        textStart = i;
        if (!closing && (name == QLatin1String("script") || name == QLatin1String("style"))) {
            // Raw text up to the closing tag.
            const QString end = QLatin1String("</") + name;
            const int close = html.indexOf(end, i, Qt::CaseInsensitive);
            const int gt = close < 0 ? -1 : html.indexOf(QLatin1Char('>'), close);
            i = gt < 0 ? n : gt + 1;
            textStart = i;
            continue;
        }
        if (name == QLatin1String("title")) {
            inTitle = !closing;
            continue;
        }
        if (!closing && !inTitle && name == QLatin1String("math")) {
            // A typeset formula (KaTeX's MathML): read as its TeX source, the
            // text its author wrote, not as the run of symbols the markup
            // holds. A formula without a source gives its symbols.
            const int end = html.indexOf(QLatin1String("</math"), i, Qt::CaseInsensitive);
            const int stop = end < 0 ? n : end;
            const QString inner = html.mid(i, stop - i);
            static const QRegularExpression tex(
                QStringLiteral("<annotation[^>]*encoding\\s*=\\s*[\"']application/x-tex[\"'][^>]*>"
                               "(.*?)</annotation"),
                QRegularExpression::CaseInsensitiveOption |
                    QRegularExpression::DotMatchesEverythingOption);
            const QRegularExpressionMatch m = tex.match(inner);
            static const QRegularExpression anyTag(QStringLiteral("<[^>]*>"));
            body.addText(QStringLiteral(" "));
            body.addText(m.hasMatch() ? decodeText(m.captured(1))
                                      : decodeText(QString(inner).replace(anyTag, QString())));
            body.addText(QStringLiteral(" "));
            const int gt = end < 0 ? -1 : html.indexOf(QLatin1Char('>'), end);
            i = gt < 0 ? n : gt + 1;
            textStart = i;
            continue;
        }
        if (!closing && !inTitle && isHiddenFromReaders(html, nameStart, j)) {
            // Drawn for the eye only (KaTeX's visual copy of a formula beside
            // its MathML): its text would be read twice.
            i = skipElement(html, name, i);
            textStart = i;
            continue;
        }
        if (name == QLatin1String("sup") && !inTitle) {
            // Only the outermost power is marked; one never closed stays
            // plain text, as it was read before.
            if (!closing && powerDepth++ == 0)
                body.beginPower();
            else if (closing && powerDepth > 0 && --powerDepth == 0)
                body.endPower();
            continue;
        }
        if (isBlockTag(name))
            body.addBreak();
        else if (name == QLatin1String("img")) {
            // An image's alternative text is what a reader of the page sees
            // in its place.
            static const QRegularExpression alt(
                QStringLiteral("\\balt\\s*=\\s*(\"([^\"]*)\"|'([^']*)')"),
                QRegularExpression::CaseInsensitiveOption);
            const QRegularExpressionMatch m = alt.match(html.mid(nameStart, j - nameStart));
            if (m.hasMatch()) {
                body.addText(QStringLiteral(" "));
                body.addText(decodeText(m.captured(2) + m.captured(3)));
                body.addText(QStringLiteral(" "));
            }
        }
    }
    flushText(n);
    page.title = title.take().simplified();
    page.body = body.take();
    return page;
}

// ------------------------------------------------------------ excerpts

QString Excerpt::toHtml() const {
    QString out;
    int at = 0;
    for (const auto& m : marks) {
        out += text.mid(at, m.first - at).toHtmlEscaped();
        out += QLatin1String("<b>") + text.mid(m.first, m.second).toHtmlEscaped() +
               QLatin1String("</b>");
        at = m.first + m.second;
    }
    out += text.mid(at).toHtmlEscaped();
    return out;
}

Excerpt makeExcerpt(const QString& text, const QStringList& stems, const WordStemmer& stemmer,
                    int maxChars) {
    const QVector<TextWord> words = splitWords(text);
    // Which query word, if any, each word of the text is.
    QVector<int> term(words.size(), -1);
    for (int i = 0; i < words.size(); ++i)
        term[i] = int(stems.indexOf(stemmer.stem(words[i].folded)));

    // The window of text that holds the most distinct query words, the
    // earliest of equals: slide its start over the words that match.
    int bestStart = -1;
    int bestCount = 0;
    for (int i = 0; i < words.size(); ++i) {
        if (term[i] < 0)
            continue;
        QSet<int> seen;
        for (int j = i; j < words.size() && words[j].start - words[i].start < maxChars * 2 / 3;
             ++j) {
            if (term[j] >= 0)
                seen.insert(term[j]);
        }
        if (int(seen.size()) > bestCount) {
            bestCount = int(seen.size());
            bestStart = i;
        }
    }

    Excerpt ex;
    int from = 0;
    if (bestStart >= 0) {
        // A little context before the first word, begun at a word.
        from = words[bestStart].start;
        for (int j = bestStart - 1;
             j >= 0 && words[bestStart].start - words[j].start <= maxChars / 4; --j)
            from = words[j].start;
    }
    int to = std::min(int(text.size()), from + maxChars);
    if (to < text.size()) {
        // End at a word's end.
        for (int j = int(words.size()) - 1; j >= 0; --j) {
            const int end = words[j].start + words[j].length;
            if (end <= to && words[j].start >= from) {
                to = end;
                break;
            }
        }
    }
    const QString prefix = from > 0 ? QStringLiteral("… ") : QString();
    QString piece = text.mid(from, to - from);
    piece.replace(QLatin1Char('\n'), QLatin1Char(' '));
    ex.text = prefix + piece + (to < text.size() ? QStringLiteral(" …") : QString());
    for (int i = 0; i < words.size(); ++i) {
        if (term[i] >= 0 && words[i].start >= from && words[i].start + words[i].length <= to)
            ex.marks.push_back({int(prefix.size()) + words[i].start - from, words[i].length});
    }
    return ex;
}

QStringList matchingForms(const QString& text, const QStringList& stems,
                          const WordStemmer& stemmer) {
    QStringList forms;
    QSet<QString> checked;
    for (const TextWord& w : splitWords(text)) {
        if (checked.contains(w.folded))
            continue;
        checked.insert(w.folded);
        if (stems.contains(stemmer.stem(w.folded)))
            forms << w.folded;
    }
    return forms;
}

}  // namespace tb
