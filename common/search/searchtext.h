#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>

namespace tb {

// The words of a text as the textbook search sees them. A word is a run of
// letters and digits; accents and soft hyphens inside it are dropped, so
// "проа́кция" and "про\u00ADекция" are whole words. Its folded form is lower
// case with "ё" as "е".
struct TextWord {
    int start = 0;   // in the text, in UTF-16 units
    int length = 0;  // in the text, accents and soft hyphens included
    QString folded;
};

QVector<TextWord> splitWords(const QString& text);
// Lower case, "ё" as "е", accents and soft hyphens removed.
QString foldWord(const QString& word);

// Stems folded words with Snowball's stemmers: Russian for Cyrillic words,
// English for Latin ones; a word with digits or of other scripts is its own
// stem. One stemmer per thread: the engine keeps state between calls.
class WordStemmer {
public:
    WordStemmer();
    ~WordStemmer();
    WordStemmer(const WordStemmer&) = delete;
    WordStemmer& operator=(const WordStemmer&) = delete;

    // Whether both engines could be made; without them every word is its
    // own stem (still found by its exact form).
    bool isValid() const;
    QString stem(const QString& folded) const;

private:
    struct Engines;
    std::unique_ptr<Engines> e_;
};

// What the user typed, taken as plain words: quotes, operators and every
// other symbol of the index's query language are separators, never syntax.
class SearchQuery {
public:
    static SearchQuery parse(const QString& text, const WordStemmer& stemmer);

    bool isEmpty() const { return stems_.isEmpty(); }
    // Distinct stems, in the order typed; at most kMaxWords.
    const QStringList& stems() const { return stems_; }
    // The full-text expression: every stem as a quoted token, all required.
    QString matchExpression() const;

    static constexpr int kMaxWords = 12;

private:
    QStringList stems_;
};

// A page's text as the search indexes it.
struct PageText {
    QString title;  // the document's <title>, blanks collapsed
    QString body;   // the visible text, blanks collapsed, blocks on new lines
};

// The page's bytes as text, in the encoding it declares (a byte-order mark,
// <meta charset> or the http-equiv Content-Type); undeclared text that is not
// valid UTF-8 is taken as Windows-1251, the usual encoding of old Russian
// pages.
QString decodePage(const QByteArray& bytes);
// The title and visible text of an HTML page: tags, comments, scripts and
// styles removed, character references decoded.
PageText extractPageText(const QString& html);

// A short piece of a text around the words of a query, for a list of hits.
struct Excerpt {
    QString text;
    // Ranges of `text` (start, length) that are words of the query.
    QVector<QPair<int, int>> marks;
    // The excerpt as rich text: escaped, marked words in <b>.
    QString toHtml() const;
};

Excerpt makeExcerpt(const QString& text, const QStringList& stems, const WordStemmer& stemmer,
                    int maxChars = 220);

// The distinct folded forms of the words of `text` whose stems are among
// `stems`: what a page shows of the query, for highlighting.
QStringList matchingForms(const QString& text, const QStringList& stems,
                          const WordStemmer& stemmer);

}  // namespace tb
