// Reading question banks: Aiken and GIFT snippets (well-formed, each rule
// broken once, Cyrillic, both encodings) and what they must give, and the
// files that are refused as a whole.

#include <QtTest>

#include <QStringEncoder>

#include "common/content/questionbank.h"

namespace {

// Passes the bytes of the literal through unchanged, up to the first NUL. Data that contains a NUL
// needs the constructor with a size, as in the "binary" row.
QByteArray utf8(const char* text) {
    return QByteArray(text);
}

// Needs a Qt that knows this encoding by name. The encoder's result is converted to bytes in the
// return statement, while e still exists.
QByteArray cp1251(const QString& text) {
    QStringEncoder e("windows-1251");
    return e(text);
}

// "L<line> <text> | <option> | ... = <letter>" for each question and
// "L<line> invalid" / "L<line> skipped" for each problem.
QStringList summary(const tb::QuestionBank& bank) {
    QStringList out;
    for (const tb::BankQuestion& q : bank.questions) {
        QString s = QStringLiteral("L%1 ").arg(q.line);
        // The title appears only when there is one, so a row without brackets also checks that no
        // title was read.
        if (!q.title.isEmpty())
            s += QStringLiteral("[%1] ").arg(q.title);
        s += q.text;
        for (const QString& o : q.options)
            s += QStringLiteral(" | ") + o;
        s += QStringLiteral(" = ") + q.rightLetter();
        out << s;
    }
    for (const tb::BankProblem& p : bank.problems)
        out << QStringLiteral("L%1 %2").arg(p.line).arg(p.kind == tb::BankProblem::Invalid
                                                            ? QStringLiteral("invalid")
                                                            : QStringLiteral("skipped"));
    return out;
}

}  // namespace

class TstQuestionBank : public QObject {
    Q_OBJECT
private slots:
    void aiken_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("two questions, both option styles")
            << utf8(
                   "What is 2+2?\nA. 3\nB. 4\nC. 5\nANSWER: B\n\n"
                   "Capital of France?\nA) Rome\nB) Paris\nANSWER: B\n")
            << QStringList{"L1 What is 2+2? | 3 | 4 | 5 = B",
                           "L7 Capital of France? | Rome | Paris = B"};
        // The ANSWER line ends a question, so the next line starts a new one. CRLF is one line
        // break and leaves no stray character in the text.
        QTest::newRow("no blank line between questions, CRLF")
            << utf8("Q1\r\nA. x\r\nB. y\r\nANSWER: A\r\nQ2\r\nA. u\r\nB. v\r\nANSWER: B\r\n")
            << QStringList{"L1 Q1 | x | y = A", "L5 Q2 | u | v = B"};
        QTest::newRow("Cyrillic, UTF-8")
            << utf8("Чему равен предел sin x / x при x → 0?\nA. 0\nB. 1\nC. ∞\nANSWER: B\n")
            << QStringList{"L1 Чему равен предел sin x / x при x → 0? | 0 | 1 | ∞ = B"};
        // Nothing tells the parser the encoding; it has to recognise it from the bytes.
        QTest::newRow("Cyrillic, Windows-1251")
            << cp1251(QStringLiteral("Функция возрастает, если производная\nA. меньше нуля\n"
                                     "B. больше нуля\nANSWER: B\n"))
            << QStringList{
                   "L1 Функция возрастает, если производная | меньше нуля | больше нуля = B"};
        // The mark must not become part of the question text. A hex escape takes in each hex digit
        // that follows it, so a text starting with a Latin letter from A to F would need the
        // literal split after \xBF.
        QTest::newRow("UTF-8 with its mark")
            << utf8("\xEF\xBB\xBFВопрос\nA. да\nB. нет\nANSWER: A\n")
            << QStringList{"L1 Вопрос | да | нет = A"};
        QTest::newRow("answer in lower case")
            << utf8("Q1\nA. x\nB. y\nC. z\nANSWER: c\n") << QStringList{"L1 Q1 | x | y | z = C"};
        // Russian banks letter their options А) Б) В) Г) Д): read by their
        // order, and the answer by the option it names (В is the third).
        QTest::newRow("Cyrillic labels")
            << utf8("Вопрос\nА) один\nБ) два\nВ) три\nГ) четыре\nД) пять\nANSWER: В\n")
            << QStringList{"L1 Вопрос | один | два | три | четыре | пять = C"};
        QTest::newRow("Cyrillic labels in lower case, with dots")
            << utf8("Вопрос\nа. один\nб. два\nANSWER: б\n")
            << QStringList{"L1 Вопрос | один | два = B"};
        // The Latin A and the Cyrillic А look alike and both name the first option, so the answer
        // is clear in either alphabet.
        QTest::newRow("Cyrillic labels, answer Latin A")
            << utf8("Вопрос\nА) один\nБ) два\nANSWER: A\n")
            << QStringList{"L1 Вопрос | один | два = A"};
        // The Latin B looks like the Cyrillic В, but one is the second letter and the other the
        // third. Taking either could mark a wrong option as right, so the question is refused at
        // its answer line.
        QTest::newRow("Cyrillic labels, Latin answer B names no option")
            << utf8("Вопрос\nА) один\nБ) два\nВ) три\nANSWER: B\n") << QStringList{"L5 invalid"};
        // The same clash the other way round: the Cyrillic В would be third by order but second by
        // its look.
        QTest::newRow("Latin labels, Cyrillic answer В names no option")
            << utf8("Q2\nA. x\nB. y\nC. z\nANSWER: В\n") << QStringList{"L5 invalid"};
        QTest::newRow("Cyrillic and Latin labels mixed")
            << utf8("Вопрос\nА) один\nБ) два\nC) три\nANSWER: А\n") << QStringList{"L4 invalid"};
        // Five options are the limit, and the line given is that of the sixth.
        QTest::newRow("six Cyrillic options")
            << utf8("Вопрос\nА) 1\nБ) 2\nВ) 3\nГ) 4\nД) 5\nЕ) 6\nANSWER: А\n")
            << QStringList{"L7 invalid"};
        // The line break stays in the text, and the question's line is that of its first line.
        QTest::newRow("question over two lines")
            << utf8("First line\nsecond line\nA. x\nB. y\nANSWER: A\n")
            << QStringList{"L1 First line\nsecond line | x | y = A"};
        QTest::newRow("five options") << utf8("Q\nA. 1\nB. 2\nC. 3\nD. 4\nE. 5\nANSWER: E\n")
                                      << QStringList{"L1 Q | 1 | 2 | 3 | 4 | 5 = E"};

        // The blank line ends the unfinished question, so Q2 is still read. No single line is at
        // fault, so the problem carries the line where the question starts.
        QTest::newRow("no ANSWER line") << utf8("Q1\nA. x\nB. y\n\nQ2\nA. x\nB. y\nANSWER: A\n")
                                        << QStringList{"L5 Q2 | x | y = A", "L1 invalid"};
        QTest::newRow("no ANSWER line at the end")
            << utf8("Q1\nA. x\nB. y\n") << QStringList{"L1 invalid"};
        QTest::newRow("answer names no option")
            << utf8("Q1\nA. x\nB. y\nANSWER: D\n") << QStringList{"L4 invalid"};
        QTest::newRow("answer is not a letter")
            << utf8("Q1\nA. x\nB. y\nANSWER: 2\n") << QStringList{"L4 invalid"};
        QTest::newRow("options out of order")
            << utf8("Q1\nA. x\nC. y\nANSWER: A\n\nQ2\nA. u\nB. v\nANSWER: A\n")
            << QStringList{"L6 Q2 | u | v = A", "L3 invalid"};
        QTest::newRow("six options") << utf8("Q\nA. 1\nB. 2\nC. 3\nD. 4\nE. 5\nF. 6\nANSWER: A\n")
                                     << QStringList{"L7 invalid"};
        // Too few options are reported at the question's first line, unlike too many, which are
        // reported at the extra option.
        QTest::newRow("no options") << utf8("Q1\nANSWER: A\n") << QStringList{"L1 invalid"};
        QTest::newRow("one option") << utf8("Q1\nA. x\nANSWER: A\n") << QStringList{"L1 invalid"};
        QTest::newRow("empty option")
            << utf8("Q1\nA. x\nB.\nANSWER: A\n") << QStringList{"L3 invalid"};
        // Once the options have begun, a line without a label is an error and does not continue
        // the option above it.
        QTest::newRow("stray line among the options")
            << utf8("Q1\nA. x\nsomething\nB. y\nANSWER: A\n") << QStringList{"L3 invalid"};
        // Aiken has no markup, so tags stay as typed and whoever displays the text has to escape
        // it.
        QTest::newRow("markup is kept as text")
            << utf8("<b>Q</b>\nA. <script>alert(1)</script>\nB. y\nANSWER: B\n")
            << QStringList{"L1 <b>Q</b> | <script>alert(1)</script> | y = B"};
    }
    void aiken() {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, expected);
        const tb::QuestionBank bank = tb::parseQuestionBank(bytes);
        // error is for a file refused as a whole. A broken question goes to problems and leaves
        // error empty, even when it is the only one in the file.
        QCOMPARE(bank.error, QString());
        // The format is recognised from the content. One row has no ANSWER line at all, so
        // labelled options must be enough to tell Aiken.
        QCOMPARE(bank.format, tb::BankFormat::Aiken);
        QCOMPARE(summary(bank), expected);
    }

    void gift_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("title, comments, category")
            << utf8(
                   "// a comment\n$CATEGORY: Глава 1\n\n::Q1:: Сколько будет 2+2? {=4 ~3 ~5}\n\n"
                   "// another\n::Q2::Столица Франции?{~Рим =Париж}\n")
            << QStringList{"L4 [Q1] Сколько будет 2+2? | 4 | 3 | 5 = A",
                           "L7 [Q2] Столица Франции? | Рим | Париж = B"};
        QTest::newRow("answers on their own lines")
            << utf8("Which is a prime?\n{\n~4\n=7\n~9\n}\n")
            << QStringList{"L1 Which is a prime? | 4 | 7 | 9 = B"};
        // Each doubled backslash is one in the file. An escaped sign loses its meaning and appears
        // without its backslash.
        QTest::newRow("escapes")
            << utf8("Write \\{x\\} \\= 1 \\~ 2 \\# 3 a\\:b {=a\\=b ~c\\~d ~e\\#f ~\\{g\\}}\n")
            << QStringList{"L1 Write {x} = 1 ~ 2 # 3 a:b | a=b | c~d | e#f | {g} = A"};
        // An unescaped # inside the answers starts the feedback, which must not end up in the
        // option's text.
        QTest::newRow("feedback is dropped")
            << utf8("Q {=yes#Right! ~no#Wrong.}\n") << QStringList{"L1 Q | yes | no = A"};
        // Text after the closing brace makes this a gap question: five underscores stand where the
        // answers were.
        QTest::newRow("missing word")
            << utf8("Moodle costs {~lots of money =nothing ~a small amount} to download.\n")
            << QStringList{
                   "L1 Moodle costs _____ to download. | lots of money | nothing | a small amount "
                   "= B"};
        // A weight of 100 % does the work of "=" and one of 0 % that of a plain "~"; the weights
        // themselves do not show in the options.
        QTest::newRow("weight 100 is the right one")
            << utf8("Q {~%100%yes ~%0%no}\n") << QStringList{"L1 Q | yes | no = A"};
        QTest::newRow("html marked text shows as text")
            << utf8("[html]<p>Is <b>this</b> bold?</p> {=yes ~no}\n")
            << QStringList{"L1 Is this bold? | yes | no = A"};
        // Entities are decoded once: &amp;lt; becomes &lt; and not <. The non-breaking space after
        // β is trimmed away.
        QTest::newRow("html entities, named and numeric")
            << utf8(
                   "[html]&laquo;Да&raquo; &#8212; &hellip; &#x2211; &notin; &amp;lt; {=&alpha; "
                   "~&beta;&nbsp;}\n")
            << QStringList{"L1 «Да» — … ∑ ∉ &lt; | α | β = A"};
        // What stands inside script and style elements goes with the tags; dropping the tags alone
        // would leave their contents in the question.
        QTest::newRow("html: scripts and styles are no text")
            << utf8("[html]<style>.x</style>Q<script>x()</script> {=a ~b}\n")
            << QStringList{"L1 Q | a | b = A"};
        // Category lines and questions that follow each other without a
        // blank line: each question on its own, none glued to the one before.
        QTest::newRow("category right after a closing brace")
            << utf8(
                   "::Q1:: Один {=a ~b}\n$CATEGORY: $course$/Глава 2\n::Q2:: Два {=c ~d}\n"
                   "::Q3:: Три {~e =f}\n")
            << QStringList{"L1 [Q1] Один | a | b = A", "L3 [Q2] Два | c | d = A",
                           "L4 [Q3] Три | e | f = B"};
        // Q2 has its answers on the next line and Q3 runs over two lines, so a new question has to
        // be recognised without a blank line or a title.
        QTest::newRow("no blank lines, comments between")
            << utf8("Q1 {=a ~b}\n// the next one\nQ2\n{~c =d}\nQ3 continued\nover lines {=e ~f}\n")
            << QStringList{"L1 Q1 | a | b = A", "L3 Q2 | c | d = B",
                           "L5 Q3 continued\nover lines | e | f = A"};
        // Text after a block stays with that question when no block of its own follows. "Grant's
        // tomb." is cut off by the title ::Q2:: and "End." by the end of the file.
        QTest::newRow("missing word goes on after the answers")
            << utf8("Grant is {~buried =entombed} in\nGrant's tomb.\n::Q2:: Next {=a ~b}\nEnd.\n")
            << QStringList{"L1 Grant is _____ in\nGrant's tomb. | buried | entombed = B",
                           "L3 [Q2] Next _____ End. | a | b = A"};
        // The comment line is dropped inside the braces too, and does not become part of option a.
        QTest::newRow("comment inside the answers")
            << utf8("Q {\n=a\n// a note\n~b\n}\n") << QStringList{"L1 Q | a | b = A"};
        QTest::newRow("Windows-1251")
            << cp1251(QStringLiteral("::В1:: Производная константы равна {=нулю ~единице}\n"))
            << QStringList{"L1 [В1] Производная константы равна | нулю | единице = A"};

        QTest::newRow("no right answer") << utf8("Q {~a ~b}\n") << QStringList{"L1 invalid"};
        // With a "~" option present this is a multiple-choice question with two right answers,
        // hence invalid. With "=" options alone it would be a short-answer question, which is
        // skipped below.
        QTest::newRow("two right answers") << utf8("Q {=a =b ~c}\n") << QStringList{"L1 invalid"};
        QTest::newRow("six options")
            << utf8("Q {=1 ~2 ~3 ~4 ~5 ~6}\n") << QStringList{"L1 invalid"};
        // The second option is empty, so there is only one to choose from.
        QTest::newRow("one option") << utf8("Q {=1 ~}\n") << QStringList{"L1 invalid"};
        // A blank line ends a question even inside its braces: the next one
        // is read on its own.
        QTest::newRow("unclosed block")
            << utf8("Q1 {=a ~b\n\nQ2 {=c ~d}\n") << QStringList{"L3 Q2 | c | d = A", "L1 invalid"};
        // Without the closing "::" the title has no end, so nothing shows where the question text
        // begins.
        QTest::newRow("unclosed title") << utf8("::Q1 text {=a ~b}\n") << QStringList{"L1 invalid"};
        QTest::newRow("no question text") << utf8("{=a ~b}\n") << QStringList{"L1 invalid"};
        // Reading the first block and taking the rest as the end of a gap question would lose Q2
        // without notice, so the line is refused.
        QTest::newRow("two questions on one line are not merged")
            << utf8("Q1 {=a ~b} Q2 {=c ~d}\n") << QStringList{"L1 invalid"};

        // Skipped means a kind of question that is not taken, invalid means a broken one. The
        // weighted question has two halves of 50 % and so no single right answer, yet it is
        // written correctly and counts as skipped. A blank line between the entries puts them on
        // odd lines.
        QTest::newRow("other kinds are skipped")
            << utf8(
                   "Q0 {=a ~b}\n\nTrue or false? {T}\n\nShort {=answer =reply}\n\n"
                   "Number {#3.14:0.01}\n\nMatch {=a -> 1 =b -> 2 =c -> 3}\n\nEssay {}\n\n"
                   "Just a description.\n\nWeighted {~%50%a ~%50%b ~%-100%c}\n")
            << QStringList{"L1 Q0 | a | b = A", "L3 skipped",  "L5 skipped",  "L7 skipped",
                           "L9 skipped",        "L11 skipped", "L13 skipped", "L15 skipped"};
    }
    void gift() {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, expected);
        const tb::QuestionBank bank = tb::parseQuestionBank(bytes);
        QCOMPARE(bank.error, QString());
        // The rows with broken questions must be recognised as GIFT as well, or their problems
        // would be reported by the rules of Aiken.
        QCOMPARE(bank.format, tb::BankFormat::Gift);
        QCOMPARE(summary(bank), expected);
    }

    // What the lists and the tool show of a question left out: its number in
    // the bank, its title, its line and why.
    void problemsNameTheQuestion_data() {
        // The whole message is compared, so a change of wording in describe() has to be made here
        // as well.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("expected");
        // The number counts the good questions too: the broken one is the second in the bank.
        QTest::newRow("GIFT, by number and title")
            << utf8("::Q1:: ok {=a ~b}\n\n::Плохой:: нет {~a ~b}\n")
            << "вопрос 2 «Плохой», строка 3: нет верного ответа (варианта с «=»)";
        // Without a title the message names the question by number and line alone.
        QTest::newRow("GIFT, two questions on one line")
            << utf8("Q0 {=a ~b}\n\nQ1 {=a ~b} Q2 {=c ~d}\n")
            << "вопрос 2, строка 3: после блока ответов «{…}» идёт ещё один: похоже, два вопроса "
               "слиты в один; разделите их пустой строкой";
        // The two letters look the same on screen, so the message has to name both alphabets;
        // otherwise the reader would see nothing wrong with the answer.
        QTest::newRow("Aiken, Latin answer to Cyrillic options")
            << utf8("Вопрос\nА) один\nБ) два\nANSWER: B\n")
            << "вопрос 1, строка 4: ответ «B» — латинская буква, а варианты помечены русскими "
               "буквами (А–Д): укажите букву одного из вариантов";
        QTest::newRow("Aiken, Cyrillic answer to Latin options")
            << utf8("Q1\nA. x\nB. y\nC. z\nANSWER: c\n\nQ2\nA. x\nB. y\nANSWER: В\n")
            << "вопрос 2, строка 10: ответ «В» — русская буква, а варианты помечены латинскими "
               "буквами (A–E): укажите букву одного из вариантов";
        QTest::newRow("Aiken, labels of both alphabets")
            << utf8("Вопрос\nА) один\nБ) два\nC) три\nANSWER: А\n")
            << "вопрос 1, строка 4: вариант «C» помечен латинской буквой, а варианты до него — "
               "русскими";
    }
    void problemsNameTheQuestion() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, expected);
        const tb::QuestionBank bank = tb::parseQuestionBank(bytes);
        QCOMPARE(bank.error, QString());
        // A failed QCOMPARE leaves the test, so problems[0] is read only when it exists.
        QCOMPARE(bank.problems.size(), 1);
        QCOMPARE(bank.problems[0].describe(), expected);
    }

    // A bank of 52 questions as a learning system exports it: four
    // categories, and twice a category line right after a question's closing
    // brace with the next questions written without blank lines.
    void exportedGiftBank() {
        QByteArray bytes = "// 52 questions\n";
        for (int i = 1; i <= 52; ++i) {
            const QByteArray n = QByteArray::number(i);
            // True for i = 1, 14, 27 and 40, which gives the categories 1 to 4: for 27, 27 / 13 +
            // 1 = 3.
            if (i % 13 == 1)
                bytes += "$CATEGORY: $course$/Тема " + QByteArray::number(i / 13 + 1) + "\n";
            bytes += "::В" + n + ":: Вопрос " + n + " {=да" + n + " ~нет}\n";
            // No blank line follows questions 13 to 17 and 39 to 43, so the category lines written
            // before 14 and 40 come right after a closing brace.
            const bool glued = (i >= 13 && i < 18) || (i >= 39 && i < 44);
            if (!glued)
                bytes += "\n";
        }
        const tb::QuestionBank bank = tb::parseQuestionBank(bytes);
        // Checked apart from the count below, since a problem would show that some text was
        // misread.
        QVERIFY(bank.problems.isEmpty());
        QCOMPARE(bank.questions.size(), 52);
        for (int i = 0; i < 52; ++i) {
            // Index i holds question i + 1, so a question lost, merged or out of order shows up in
            // its title. The numbered right option shows that the answers stayed with their own
            // question.
            const tb::BankQuestion& q = bank.questions[i];
            QCOMPARE(q.title, QStringLiteral("В%1").arg(i + 1));
            QCOMPARE(q.text, QStringLiteral("Вопрос %1").arg(i + 1));
            QCOMPARE(q.options, (QStringList{QStringLiteral("да%1").arg(i + 1), "нет"}));
        }
    }

    void encodingIsNamed() {
        // The Cyrillic options matter here: plain ASCII has the same bytes in UTF-8 and
        // Windows-1251 and would tell nothing.
        QCOMPARE(tb::parseQuestionBank(utf8("Q {=да ~нет}")).encoding, QStringLiteral("UTF-8"));
        QCOMPARE(tb::parseQuestionBank(cp1251(QStringLiteral("Вопрос {=да ~нет}"))).encoding,
                 QStringLiteral("Windows-1251"));
        // Without WriteBom the encoder writes no byte order mark. The summary below also shows
        // that the mark does not get into the question text.
        QStringEncoder utf16(QStringConverter::Utf16LE, QStringEncoder::Flag::WriteBom);
        const tb::QuestionBank bank =
            tb::parseQuestionBank(utf16(QStringLiteral("Вопрос {=да ~нет}")));
        QCOMPARE(bank.encoding, QStringLiteral("UTF-16"));
        QCOMPARE(summary(bank), QStringList{"L1 Вопрос | да | нет = A"});
    }

    // Files that are no bank at all: a message, no questions.
    void refusedFiles_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("messageStart");
        QTest::newRow("empty") << QByteArray() << "Файл пуст";
        // Blanks and tabs alone count as an empty file, not as one without questions.
        QTest::newRow("blank lines only") << utf8("\n  \n\t\n") << "Файл пуст";
        // The size is given because the data contains NUL bytes; without it the array would end
        // after the fourth byte.
        QTest::newRow("binary") << QByteArray("PK\x03\x04\x00\x00\x08\x00", 8)
                                << "Это не текстовый файл";
        // 0x81 cannot start a character in UTF-8, so that reading fails. Windows-1251 has a
        // character for each of these bytes, so decoding without an error is not enough to accept
        // it.
        QTest::newRow("unknown encoding")
            << QByteArray("\x81\x8d\x8f\x90\x9d\xa0\xa1\xa2\xa3\xa4\xa5\xa6 {=a ~b}")
            << "Не удалось определить кодировку";
        // One control character refuses the whole file, not just its question, and the message
        // gives the line.
        QTest::newRow("control characters") << utf8("Q1\nA. x\x01\nB. y\nANSWER: A\n")
                                            << "строка 2: в тексте есть управляющие символы";
        QTest::newRow("neither format")
            << utf8("Просто текст,\nбез вопросов.\n") << "В файле не найдено ни одного вопроса";
    }
    void refusedFiles() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, messageStart);
        const tb::QuestionBank bank = tb::parseQuestionBank(bytes);
        // Only the start is compared, so a message may go on with details.
        QVERIFY2(bank.error.startsWith(messageStart), qPrintable(bank.error));
        // A refused file gives no partial result.
        QVERIFY(bank.questions.isEmpty());
    }

    void readsFilesAndTheirExtension() {
        QTemporaryDir dir;
        const QString gift = dir.filePath("bank.gift");
        QFile f(gift);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Would be taken for Aiken by its look; the extension says GIFT.
        f.write("ANSWER: {=a ~b}\n");
        // Closing writes the buffered bytes out; before that the reader could find the file empty.
        f.close();
        const tb::QuestionBank bank = tb::readQuestionBank(gift);
        // The extension has to win over the look of the content, so readQuestionBank cannot leave
        // the choice to the bytes alone.
        QCOMPARE(bank.format, tb::BankFormat::Gift);
        QCOMPARE(summary(bank), QStringList{"L1 ANSWER: | a | b = A"});
        // A missing file is reported through error, like a file refused for its content.
        QVERIFY(tb::readQuestionBank(dir.filePath("missing.txt")).error.contains("не найден"));
    }

    // A bank of 100,000 questions reads in one go, every one of them kept.
    void bigBank() {
        QByteArray bytes;
        // Five lines for each question, counting the blank one that ends it.
        for (int i = 0; i < 100000; ++i)
            bytes += "Вопрос " + QByteArray::number(i) + "\nA. да\nB. нет\nANSWER: B\n\n";
        const tb::QuestionBank bank = tb::parseQuestionBank(bytes);
        QCOMPARE(bank.questions.size(), 100000);
        QCOMPARE(bank.questions.last().line, 99999 * 5 + 1);
        QVERIFY(bank.problems.isEmpty());
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The include below brings in the
// moc code, which a Q_OBJECT class declared in a .cpp file needs.
QTEST_GUILESS_MAIN(TstQuestionBank)
#include "tst_questionbank.moc"
