#include "common/content/questionbank.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>

#include <gumbo.h>

#include <optional>

namespace tb {

QString BankQuestion::rightLetter() const {
    if (right < 0 || right >= 5)
        return QString();
    return QString(QChar(u'A' + right));
}

QString BankProblem::describe() const {
    QString where;
    if (number > 0)
        where = QStringLiteral("вопрос %1").arg(number);
    if (!title.isEmpty())
        where += QStringLiteral(" «%1»").arg(title);
    if (!where.isEmpty())
        where += QStringLiteral(", ");
    return where + QStringLiteral("строка %1: %2").arg(line).arg(message);
}

int QuestionBank::invalidCount() const {
    int n = 0;
    for (const BankProblem& p : problems)
        n += p.kind == BankProblem::Invalid;
    return n;
}

int QuestionBank::skippedCount() const {
    return problems.size() - invalidCount();
}

// ------------------------------------------------------------ encodings

namespace {

bool isCyrillic1251Letter(unsigned char b) {
    return b >= 0xC0 || b == 0xA8 || b == 0xB8;  // А..я, Ё, ё
}

// A file that is not UTF-8 is taken as Windows-1251 when most of its bytes
// above ASCII are Cyrillic letters there, as in any Russian text. Anything
// else (KOI8-R puts capitals where 1251 has lower case, binary data scatters
// over the whole range) is refused rather than shown as nonsense.
bool looksLike1251(const QByteArray& bytes) {
    int high = 0, letters = 0;
    for (char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if (b < 0x80)
            continue;
        ++high;
        letters += isCyrillic1251Letter(b);
    }
    if (high == 0)
        return false;
    // Lower-case letters dominate in running text in 1251 (0xE0..0xFF).
    int lower = 0;
    for (char ch : bytes)
        lower += static_cast<unsigned char>(ch) >= 0xE0;
    return letters * 10 >= high * 8 && lower * 2 >= letters;
}

int firstControlLine(const QString& text) {
    int line = 1;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'\n')
            ++line;
        else if (u < 0x20 && u != u'\t' && u != u'\r' && u != u'\f' && u != u'\v')
            return line;
        else if (u == 0xFFFD)
            return line;
    }
    return 0;
}

}  // namespace

bool decodeBankText(const QByteArray& bytes, QString* text, QString* encoding, QString* error) {
    auto fail = [&](const QString& message) {
        if (error)
            *error = message;
        return false;
    };
    QString decoded;
    QString name;
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder d(bytes.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE
                                                      : QStringConverter::Utf16BE);
        decoded = d(bytes.mid(2));
        if (d.hasError())
            return fail(
                QStringLiteral("Файл повреждён: в нём есть байты, которые не читаются "
                               "как текст UTF-16."));
        name = QStringLiteral("UTF-16");
    } else {
        if (bytes.contains('\0'))
            return fail(
                QStringLiteral("Это не текстовый файл: в нём есть двоичные данные. "
                               "Выберите файл вопросов в формате Aiken или GIFT."));
        const QByteArray body = bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes;
        QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        decoded = utf8(body);
        if (!utf8.hasError()) {
            name = QStringLiteral("UTF-8");
        } else if (!bytes.startsWith("\xEF\xBB\xBF") && looksLike1251(body)) {
            QStringDecoder cp1251("windows-1251");
            if (!cp1251.isValid())
                return fail(
                    QStringLiteral("Файл не в кодировке UTF-8, а кодировка Windows-1251 "
                                   "недоступна: сохраните файл в UTF-8."));
            decoded = cp1251(body);
            name = QStringLiteral("Windows-1251");
        } else {
            return fail(
                QStringLiteral("Не удалось определить кодировку файла: это не UTF-8 и "
                               "не Windows-1251. Сохраните файл в кодировке UTF-8."));
        }
    }
    if (const int line = firstControlLine(decoded))
        return fail(QStringLiteral("строка %1: в тексте есть управляющие символы, это не похоже "
                                   "на текстовый файл вопросов.")
                        .arg(line));
    if (decoded.trimmed().isEmpty())
        return fail(QStringLiteral("Файл пуст: в нём нет ни одного вопроса."));
    if (text)
        *text = decoded;
    if (encoding)
        *encoding = name;
    return true;
}

// ------------------------------------------------------------ Aiken

namespace {

QStringList splitLines(const QString& text) {
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return t.split(QLatin1Char('\n'));
}

const QRegularExpression& aikenOption() {
    static const QRegularExpression re(
        QStringLiteral("^\\s*([A-Za-z\\x{0410}-\\x{044F}])\\s?[.)]\\s*(.*)$"));
    return re;
}

const QRegularExpression& aikenAnswer() {
    static const QRegularExpression re(QStringLiteral("^\\s*ANSWER\\s*:\\s*(.*)$"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

// The alphabet a question's options are lettered in. "A" is the same first
// letter in both, so the second option tells.
enum class Labels { Unknown, Latin, Cyrillic };

// A letter's place in its alphabet (А..Я has no gaps once Ё is left out, and
// no list is lettered with Ё), or -1 for anything else.
int letterIndex(QChar c, Labels* alphabet) {
    const char16_t u = c.toUpper().unicode();
    if (u >= u'A' && u <= u'Z') {
        *alphabet = Labels::Latin;
        return u - u'A';
    }
    if (u >= u'А' && u <= u'Я') {
        *alphabet = Labels::Cyrillic;
        return u - u'А';
    }
    return -1;
}

QChar labelLetter(Labels alphabet, int index) {
    return QChar(char16_t((alphabet == Labels::Cyrillic ? u'А' : u'A') + index));
}

struct AikenQuestion {
    BankQuestion q;
    int number = 0;
    Labels labels = Labels::Unknown;
};

// The option that the text after "ANSWER:" names: a letter of the alphabet
// the options are lettered in. A letter of the other one is refused rather
// than guessed at: "В" is the third Russian letter and looks like the Latin
// second; only "A", first in both, means the same either way.
int aikenAnswerIndex(const QString& given, const AikenQuestion& a, QString* why) {
    Labels alphabet = Labels::Unknown;
    const int index = given.size() == 1 ? letterIndex(given.at(0), &alphabet) : -1;
    if (index < 0) {
        *why = QStringLiteral("после «ANSWER:» должна стоять одна буква варианта, а стоит «%1»")
                   .arg(given);
        return -1;
    }
    if (index > 0 && a.labels != Labels::Unknown && alphabet != a.labels) {
        *why = alphabet == Labels::Latin
                   ? QStringLiteral(
                         "ответ «%1» — латинская буква, а варианты помечены русскими "
                         "буквами (А–Д): укажите букву одного из вариантов")
                         .arg(given)
                   : QStringLiteral(
                         "ответ «%1» — русская буква, а варианты помечены латинскими "
                         "буквами (A–E): укажите букву одного из вариантов")
                         .arg(given);
        return -1;
    }
    if (index >= a.q.options.size()) {
        *why = QStringLiteral("правильный ответ %1, но такого варианта у вопроса нет")
                   .arg(given.toUpper());
        return -1;
    }
    return index;
}

// A question ended by its answer line (line lineNo, given what follows
// "ANSWER:"): into the bank with its right option, or its problem.
void storeAikenQuestion(AikenQuestion a, const QString& given, int lineNo, QuestionBank& bank) {
    if (a.q.options.size() < 2) {
        bank.problems.push_back({a.q.line, BankProblem::Invalid,
                                 QStringLiteral("у вопроса меньше двух вариантов ответа"), a.number,
                                 QString()});
        return;
    }
    QString why;
    const int index = aikenAnswerIndex(given, a, &why);
    if (index < 0) {
        bank.problems.push_back({lineNo, BankProblem::Invalid, why, a.number, QString()});
        return;
    }
    a.q.right = index;
    bank.questions.push_back(a.q);
}

// Why a line (its match as an option) is not the next option of a; empty
// when it is, and then the question's alphabet is known once it can be.
QString aikenOptionError(const QRegularExpressionMatch& option, AikenQuestion& a) {
    const int count = a.q.options.size();
    if (!option.hasMatch())
        return QStringLiteral("ожидался вариант ответа «%1.» или строка «ANSWER:»")
            .arg(labelLetter(a.labels, count));
    const QChar letter = option.captured(1).at(0).toUpper();
    Labels alphabet = Labels::Unknown;
    const int index = letterIndex(letter, &alphabet);
    if (index > 0 && a.labels != Labels::Unknown && alphabet != a.labels)
        return alphabet == Labels::Latin
                   ? QStringLiteral(
                         "вариант «%1» помечен латинской буквой, а варианты до него — "
                         "русскими")
                         .arg(letter)
                   : QStringLiteral(
                         "вариант «%1» помечен русской буквой, а варианты до него — "
                         "латинскими")
                         .arg(letter);
    if (index >= 5 && index == count)
        return alphabet == Labels::Cyrillic ? QStringLiteral("больше пяти вариантов ответа (А–Д)")
                                            : QStringLiteral("больше пяти вариантов ответа (A–E)");
    if (index != count)
        return QStringLiteral("вариант «%1» не на своём месте: ожидался «%2»")
            .arg(letter)
            .arg(labelLetter(index > 0 ? alphabet : a.labels, count));
    if (option.captured(2).trimmed().isEmpty())
        return QStringLiteral("пустой вариант ответа %1").arg(letter);
    if (index > 0)
        a.labels = alphabet;
    return QString();
}

bool isFirstLabel(const QRegularExpressionMatch& option) {
    Labels alphabet = Labels::Unknown;
    return option.hasMatch() && letterIndex(option.captured(1).at(0), &alphabet) == 0;
}

}  // namespace

QuestionBank parseAiken(const QString& text) {
    QuestionBank bank;
    bank.format = BankFormat::Aiken;
    const QStringList lines = splitLines(text);

    enum class State { Idle, Text, Options, Skip };
    State state = State::Idle;
    AikenQuestion a;
    int number = 0;
    auto invalid = [&](int line, const QString& message) {
        bank.problems.push_back({line, BankProblem::Invalid, message, a.number, QString()});
        state = State::Skip;
    };
    auto unfinished = [&](int line) {
        if (state == State::Text)
            bank.problems.push_back({a.q.line, BankProblem::Invalid,
                                     QStringLiteral("у вопроса нет вариантов ответа «A.» … «E.» "
                                                    "(или «А)» … «Д)»)"),
                                     a.number, QString()});
        else if (state == State::Options)
            bank.problems.push_back({a.q.line, BankProblem::Invalid,
                                     QStringLiteral("после вариантов ответа нет строки «ANSWER: "
                                                    "буква» (вопрос кончается на строке %1)")
                                         .arg(line),
                                     a.number, QString()});
    };

    for (int i = 0; i < lines.size(); ++i) {
        const int lineNo = i + 1;
        const QString& line = lines[i];
        const bool blank = line.trimmed().isEmpty();
        const QRegularExpressionMatch answer = aikenAnswer().match(line);
        if (state == State::Skip) {
            // A broken question ends at its answer line or at a blank line.
            if (blank || answer.hasMatch())
                state = State::Idle;
            continue;
        }
        if (blank) {
            unfinished(lineNo - 1);
            state = State::Idle;
            continue;
        }
        if (state == State::Idle) {
            a = AikenQuestion();
            a.q.line = lineNo;
            a.number = ++number;
            if (answer.hasMatch()) {
                invalid(lineNo, QStringLiteral("строка «ANSWER:» без вопроса и вариантов"));
                state = State::Idle;
                continue;
            }
            a.q.text = line.trimmed();
            state = State::Text;
            continue;
        }
        if (answer.hasMatch()) {
            if (state == State::Text) {
                invalid(a.q.line, QStringLiteral("у вопроса нет вариантов ответа «A.» … «E.» "
                                                 "(или «А)» … «Д)»)"));
                state = State::Idle;
                continue;
            }
            state = State::Idle;
            storeAikenQuestion(a, answer.captured(1).trimmed(), lineNo, bank);
            continue;
        }
        const QRegularExpressionMatch option = aikenOption().match(line);
        if (state == State::Text) {
            if (isFirstLabel(option)) {
                state = State::Options;
            } else {
                // The question goes on over several lines.
                a.q.text += QLatin1Char('\n') + line.trimmed();
                continue;
            }
        }
        // Options.
        const QString wrong = aikenOptionError(option, a);
        if (!wrong.isEmpty()) {
            invalid(lineNo, wrong);
            continue;
        }
        a.q.options << option.captured(2).trimmed();
    }
    unfinished(lines.size());
    return bank;
}

// ------------------------------------------------------------ GIFT

namespace {

struct GiftBlock {
    int line = 0;
    QString text;
};

bool isEscaped(const QString& s, int i) {
    int backslashes = 0;
    for (int j = i - 1; j >= 0 && s.at(j) == QLatin1Char('\\'); --j)
        ++backslashes;
    return backslashes % 2 == 1;
}

int findUnescaped(const QString& s, QChar c, int from = 0) {
    for (int i = from; i < s.size(); ++i)
        if (s.at(i) == c && !isEscaped(s, i))
            return i;
    return -1;
}

int findUnescaped(const QString& s, const QString& what, int from = 0) {
    for (int i = s.indexOf(what, from); i >= 0; i = s.indexOf(what, i + 1))
        if (!isEscaped(s, i))
            return i;
    return -1;
}

QString unescapeGift(const QString& s) {
    QString out;
    out.reserve(s.size());
    for (int i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (c == QLatin1Char('\\') && i + 1 < s.size()) {
            const QChar n = s.at(i + 1);
            if (QStringLiteral("~=#{}:\\").contains(n)) {
                out += n;
                ++i;
                continue;
            }
            if (n == QLatin1Char('n')) {
                out += QLatin1Char('\n');
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

void appendPlainText(const GumboNode* node, QString& out) {
    switch (node->type) {
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_WHITESPACE:
        case GUMBO_NODE_CDATA:
            out += QString::fromUtf8(node->v.text.text);
            return;
        case GUMBO_NODE_DOCUMENT:
        case GUMBO_NODE_ELEMENT:
        case GUMBO_NODE_TEMPLATE:
            break;
        default:
            return;
    }
    const GumboVector& children =
        node->type == GUMBO_NODE_DOCUMENT ? node->v.document.children : node->v.element.children;
    const GumboTag tag =
        node->type == GUMBO_NODE_DOCUMENT ? GUMBO_TAG_UNKNOWN : node->v.element.tag;
    if (tag == GUMBO_TAG_SCRIPT || tag == GUMBO_TAG_STYLE || tag == GUMBO_TAG_TEMPLATE)
        return;
    if (tag == GUMBO_TAG_BR) {
        out += QLatin1Char('\n');
        return;
    }
    for (unsigned i = 0; i < children.length; ++i)
        appendPlainText(static_cast<const GumboNode*>(children.data[i]), out);
    if (tag == GUMBO_TAG_P || tag == GUMBO_TAG_DIV || tag == GUMBO_TAG_LI || tag == GUMBO_TAG_TR)
        out += QLatin1Char('\n');
}

// Text marked [html] as the text it shows: read by an HTML5 parser, so that
// every character reference (named, decimal, hexadecimal) is decoded as a
// browser would, the tags are dropped, line breaks and paragraphs end lines,
// and scripts and styles give no text. The page writes it escaped again.
QString htmlToPlain(const QString& s) {
    const QByteArray utf8 = s.toUtf8();
    GumboOutput* parsed =
        gumbo_parse_with_options(&kGumboDefaultOptions, utf8.constData(), size_t(utf8.size()));
    if (!parsed)
        return s;
    QString out;
    appendPlainText(parsed->document, out);
    gumbo_destroy_output(&kGumboDefaultOptions, parsed);
    return out;
}

// Blanks at the ends of every line and runs of blank lines go; the lines stay.
QString tidy(const QString& s) {
    QStringList lines = s.split(QLatin1Char('\n'));
    for (QString& l : lines)
        l = l.trimmed();
    lines.removeAll(QString());
    return lines.join(QLatin1Char('\n'));
}

// The questions of a bank, each a run of lines. A blank line ends a
// question wherever it stands: the format allows none inside one. Comment
// lines ("//") are dropped wherever they stand; a "$CATEGORY:" line ends the
// question before it and is dropped too. Banks that learning systems write
// often have no blank line between questions, so a question whose answers
// are closed also ends where the next one begins: at a "::title::" line, or
// else at the plain lines that lead to the next opening brace. Plain lines
// after the answers that lead to no other question are the end of its text
// (the missing-word form: "... {=word} rest of the text").
QVector<GiftBlock> giftBlocks(const QString& text) {
    QVector<GiftBlock> blocks;
    const QStringList lines = splitLines(text);
    GiftBlock current;
    GiftBlock tail;  // plain lines after current's answers, not yet placed
    int depth = 0;
    bool answered = false;  // current's answers are closed
    auto add = [](GiftBlock& b, const QString& line, int lineNo) {
        if (b.text.isEmpty())
            b.line = lineNo;
        else
            b.text += QLatin1Char('\n');
        b.text += line;
    };
    auto flush = [&]() {
        if (!current.text.trimmed().isEmpty())
            blocks.push_back(current);
        current = GiftBlock();
        depth = 0;
        answered = false;
    };
    auto flushWithTail = [&]() {
        if (!tail.text.isEmpty())
            add(current, tail.text, tail.line);
        tail = GiftBlock();
        flush();
    };
    for (int i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(QLatin1String("//")))
            continue;
        if (trimmed.isEmpty() ||
            trimmed.startsWith(QLatin1String("$CATEGORY"), Qt::CaseInsensitive)) {
            flushWithTail();
            continue;
        }
        if (answered && depth == 0) {
            if (trimmed.startsWith(QLatin1String("::"))) {
                flushWithTail();
            } else if (findUnescaped(line, QLatin1Char('{')) >= 0) {
                flush();
                current = tail;
                tail = GiftBlock();
            } else {
                add(tail, line, i + 1);
                continue;
            }
        }
        add(current, line, i + 1);
        for (int j = 0; j < line.size(); ++j) {
            if (isEscaped(line, j))
                continue;
            if (line.at(j) == QLatin1Char('{')) {
                ++depth;
            } else if (line.at(j) == QLatin1Char('}') && depth > 0) {
                if (--depth == 0)
                    answered = true;
            }
        }
    }
    flushWithTail();
    return blocks;
}

struct GiftAnswer {
    QChar mark;  // '=' or '~'
    QString text;
    bool hasWeight = false;
    int weight = 0;
};

// What keeps a block out of the bank: its kind and the message.
struct GiftRefusal {
    BankProblem::Kind kind;
    QString message;
};
using GiftCheck = std::optional<GiftRefusal>;

GiftCheck invalid(const QString& message) {
    return GiftRefusal{BankProblem::Invalid, message};
}
GiftCheck skipped(const QString& what) {
    return GiftRefusal{BankProblem::Skipped, what + QStringLiteral(", не вопрос с выбором ответа")};
}

// A block around its answers: the title, the question's text and what
// lies between the braces, which must be a list of choices.
struct GiftParts {
    QString title;
    QString text;
    QString inside;
    bool html = false;
};

GiftCheck giftParts(const QString& blockText, GiftParts* parts) {
    QString s = blockText.trimmed();
    if (s.startsWith(QLatin1String("::"))) {
        const int end = findUnescaped(s, QStringLiteral("::"), 2);
        if (end < 0)
            return invalid(QStringLiteral("название «::…» не закрыто «::»"));
        parts->title = unescapeGift(s.mid(2, end - 2)).trimmed();
        s = s.mid(end + 2).trimmed();
    }
    static const QRegularExpression formatTag(QStringLiteral("^\\[(html|moodle|plain|markdown)\\]"),
                                              QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch fm = formatTag.match(s);
    if (fm.hasMatch()) {
        parts->html = fm.captured(1).compare(QLatin1String("html"), Qt::CaseInsensitive) == 0;
        s = s.mid(fm.capturedLength());
    }
    const int open = findUnescaped(s, QLatin1Char('{'));
    if (open < 0)
        return skipped(QStringLiteral("текст без ответов (описание)"));
    const int close = findUnescaped(s, QLatin1Char('}'), open + 1);
    if (close < 0)
        return invalid(QStringLiteral("блок ответов «{» не закрыт «}»"));
    const QString before = s.left(open).trimmed();
    const QString after = s.mid(close + 1).trimmed();
    // A second answer block is another question run into this one: refused,
    // so that neither shows the other's text.
    if (findUnescaped(after, QLatin1Char('{')) >= 0)
        return invalid(
            QStringLiteral("после блока ответов «{…}» идёт ещё один: похоже, два вопроса слиты в "
                           "один; разделите их пустой строкой"));
    QString questionText = before;
    if (!after.isEmpty())
        questionText = before.isEmpty() ? QStringLiteral("_____ ") + after
                                        : before + QStringLiteral(" _____ ") + after;
    questionText = unescapeGift(questionText);
    if (parts->html)
        questionText = htmlToPlain(questionText);
    parts->text = tidy(questionText);

    parts->inside = s.mid(open + 1, close - open - 1).trimmed();
    if (parts->inside.isEmpty())
        return skipped(QStringLiteral("вопрос-эссе"));
    if (parts->inside.startsWith(QLatin1Char('#')))
        return skipped(QStringLiteral("вопрос с числовым ответом"));
    static const QRegularExpression trueFalse(
        QStringLiteral("^(T|F|TRUE|FALSE)\\s*(#.*)?$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    if (trueFalse.match(parts->inside).hasMatch())
        return skipped(QStringLiteral("вопрос «верно/неверно»"));
    return std::nullopt;
}

// The answers between the braces, each as shown: without its feedback and
// weight, unescaped and tidied. Only a list of choices with at least one
// wrong one and no partial weights passes.
GiftCheck giftAnswers(const QString& inside, bool html, QVector<GiftAnswer>* answers) {
    // Each answer begins at an unescaped "=" or "~".
    QString leading;
    for (int i = 0; i < inside.size(); ++i) {
        const QChar c = inside.at(i);
        if ((c == QLatin1Char('=') || c == QLatin1Char('~')) && !isEscaped(inside, i)) {
            // "->" of a matching pair is not the start of an answer.
            answers->push_back({c, QString()});
            continue;
        }
        if (answers->isEmpty())
            leading += c;
        else
            answers->back().text += c;
    }
    if (!leading.trimmed().isEmpty() || answers->isEmpty())
        return invalid(
            QStringLiteral("в блоке ответов каждый вариант должен начинаться с «=» (верный) "
                           "или «~» (неверный)"));
    bool matching = false;
    static const QRegularExpression weight(QStringLiteral("^\\s*%(-?[0-9]+(?:[.,][0-9]+)?)%"));
    for (GiftAnswer& a : *answers) {
        if (a.mark == QLatin1Char('=') && findUnescaped(a.text, QStringLiteral("->")) >= 0)
            matching = true;
        // Feedback after "#" is not shown.
        const int hash = findUnescaped(a.text, QLatin1Char('#'));
        if (hash >= 0)
            a.text = a.text.left(hash);
        const QRegularExpressionMatch wm = weight.match(a.text);
        if (wm.hasMatch()) {
            a.hasWeight = true;
            a.weight = int(wm.captured(1).replace(QLatin1Char(','), QLatin1Char('.')).toDouble());
            a.text = a.text.mid(wm.capturedLength());
        }
        a.text = unescapeGift(a.text);
        if (html)
            a.text = htmlToPlain(a.text);
        a.text = tidy(a.text).replace(QLatin1Char('\n'), QLatin1Char(' '));
    }
    if (matching)
        return skipped(QStringLiteral("вопрос на соответствие"));
    bool anyWrong = false;
    for (const GiftAnswer& a : std::as_const(*answers))
        anyWrong = anyWrong || a.mark == QLatin1Char('~');
    if (!anyWrong)
        return skipped(QStringLiteral("вопрос с кратким ответом"));
    for (const GiftAnswer& a : std::as_const(*answers)) {
        if (a.hasWeight && a.weight != 0 && a.weight != 100)
            return GiftRefusal{BankProblem::Skipped,
                               QStringLiteral("вопрос с несколькими верными ответами (веса %), не "
                                              "вопрос с одним верным ответом")};
    }
    return std::nullopt;
}

// The question's options and its one right answer, within the reader's
// five letters.
GiftCheck giftChoice(const QVector<GiftAnswer>& answers, BankQuestion* q) {
    if (q->text.isEmpty())
        return invalid(QStringLiteral("у вопроса нет текста"));
    int rights = 0;
    for (int i = 0; i < answers.size(); ++i) {
        const GiftAnswer& a = answers[i];
        const bool right = a.mark == QLatin1Char('=') || (a.hasWeight && a.weight == 100);
        if (a.text.isEmpty())
            return invalid(QStringLiteral("пустой вариант ответа"));
        if (right) {
            ++rights;
            q->right = i;
        }
        q->options << a.text;
    }
    if (rights == 0)
        return invalid(QStringLiteral("нет верного ответа (варианта с «=»)"));
    if (rights > 1)
        return invalid(QStringLiteral("верных ответов %1, а должен быть ровно один").arg(rights));
    if (q->options.size() > 5)
        return invalid(QStringLiteral("вариантов ответа %1, а можно не больше пяти (A–E)")
                           .arg(q->options.size()));
    if (q->options.size() < 2)
        return invalid(QStringLiteral("у вопроса меньше двух вариантов ответа"));
    return std::nullopt;
}

// Block number `number` of the bank (from 1) into the bank or its problems.
void parseGiftBlock(const GiftBlock& block, int number, QuestionBank& bank) {
    BankQuestion q;
    q.line = block.line;
    GiftParts parts;
    QVector<GiftAnswer> answers;
    GiftCheck refusal = giftParts(block.text, &parts);
    q.title = parts.title;
    if (!refusal) {
        q.text = parts.text;
        refusal = giftAnswers(parts.inside, parts.html, &answers);
    }
    if (!refusal)
        refusal = giftChoice(answers, &q);
    if (refusal)
        bank.problems.push_back({block.line, refusal->kind, refusal->message, number, parts.title});
    else
        bank.questions.push_back(q);
}

}  // namespace

QuestionBank parseGift(const QString& text) {
    QuestionBank bank;
    bank.format = BankFormat::Gift;
    const QVector<GiftBlock> blocks = giftBlocks(text);
    for (int i = 0; i < blocks.size(); ++i)
        parseGiftBlock(blocks[i], i + 1, bank);
    return bank;
}

// ------------------------------------------------------------ files

QuestionBank parseQuestionBank(const QByteArray& bytes, BankFormat format) {
    QuestionBank bank;
    QString text, encoding;
    if (!decodeBankText(bytes, &text, &encoding, &bank.error))
        return bank;
    if (format == BankFormat::Auto) {
        static const QRegularExpression answerLine(
            QStringLiteral("^\\s*ANSWER\\s*:"),
            QRegularExpression::MultilineOption | QRegularExpression::CaseInsensitiveOption);
        if (answerLine.match(text).hasMatch())
            format = BankFormat::Aiken;
        else if (text.contains(QLatin1Char('{')))
            format = BankFormat::Gift;
        else if (QRegularExpression(QStringLiteral("^\\s*[A\\x{0410}][.)]\\s"),
                                    QRegularExpression::MultilineOption)
                     .match(text)
                     .hasMatch())
            format = BankFormat::Aiken;  // options without their answer line
        else {
            bank.error = QStringLiteral(
                "В файле не найдено ни одного вопроса: это не похоже ни на формат Aiken "
                "(строки «A.» … и «ANSWER: буква»), ни на GIFT (ответы в «{=… ~…}»).");
            return bank;
        }
    }
    bank = format == BankFormat::Aiken ? parseAiken(text) : parseGift(text);
    bank.encoding = encoding;
    if (bank.questions.isEmpty() && bank.problems.isEmpty())
        bank.error = QStringLiteral("В файле не найдено ни одного вопроса.");
    return bank;
}

QuestionBank readQuestionBank(const QString& path, BankFormat format) {
    QuestionBank bank;
    QFile f(path);
    const QFileInfo info(path);
    if (!info.isFile()) {
        bank.error = QStringLiteral("Файл «%1» не найден.").arg(path);
        return bank;
    }
    if (info.size() > kMaxBankFileBytes) {
        bank.error = QStringLiteral("Файл «%1» слишком велик (%2 МБ): можно не больше %3 МБ.")
                         .arg(path)
                         .arg(info.size() / (1024 * 1024))
                         .arg(kMaxBankFileBytes / (1024 * 1024));
        return bank;
    }
    if (!f.open(QIODevice::ReadOnly)) {
        bank.error =
            QStringLiteral("Не удалось прочитать файл «%1»: %2").arg(path, f.errorString());
        return bank;
    }
    const QByteArray bytes = f.readAll();
    if (format == BankFormat::Auto) {
        const QString suffix = info.suffix().toLower();
        if (suffix == QLatin1String("gift"))
            format = BankFormat::Gift;
        else if (suffix == QLatin1String("aiken"))
            format = BankFormat::Aiken;
    }
    return parseQuestionBank(bytes, format);
}

}  // namespace tb
