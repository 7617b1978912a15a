// Reading question banks: Aiken and GIFT snippets (well-formed, each rule
// broken once, Cyrillic, both encodings) and what they must give, and the
// files that are refused as a whole.

#include <QtTest>

#include <QStringEncoder>

#include "common/content/questionbank.h"

namespace {

QByteArray utf8(const char* text) {
    return QByteArray(text);
}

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
        QTest::newRow("no blank line between questions, CRLF")
            << utf8("Q1\r\nA. x\r\nB. y\r\nANSWER: A\r\nQ2\r\nA. u\r\nB. v\r\nANSWER: B\r\n")
            << QStringList{"L1 Q1 | x | y = A", "L5 Q2 | u | v = B"};
        QTest::newRow("Cyrillic, UTF-8")
            << utf8("Чему равен предел sin x / x при x → 0?\nA. 0\nB. 1\nC. ∞\nANSWER: B\n")
            << QStringList{"L1 Чему равен предел sin x / x при x → 0? | 0 | 1 | ∞ = B"};
        QTest::newRow("Cyrillic, Windows-1251")
            << cp1251(QStringLiteral("Функция возрастает, если производная\nA. меньше нуля\n"
                                     "B. больше нуля\nANSWER: B\n"))
            << QStringList{
                   "L1 Функция возрастает, если производная | меньше нуля | больше нуля = B"};
        QTest::newRow("UTF-8 with its mark")
            << utf8("\xEF\xBB\xBFВопрос\nA. да\nB. нет\nANSWER: A\n")
            << QStringList{"L1 Вопрос | да | нет = A"};
        QTest::newRow("answer in lower case and Cyrillic")
            << utf8("Q1\nA. x\nB. y\nC. z\nANSWER: c\n\nQ2\nA. x\nB. y\nANSWER: В\n")
            << QStringList{"L1 Q1 | x | y | z = C", "L7 Q2 | x | y = B"};
        QTest::newRow("question over two lines")
            << utf8("First line\nsecond line\nA. x\nB. y\nANSWER: A\n")
            << QStringList{"L1 First line\nsecond line | x | y = A"};
        QTest::newRow("five options") << utf8("Q\nA. 1\nB. 2\nC. 3\nD. 4\nE. 5\nANSWER: E\n")
                                      << QStringList{"L1 Q | 1 | 2 | 3 | 4 | 5 = E"};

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
        QTest::newRow("no options") << utf8("Q1\nANSWER: A\n") << QStringList{"L1 invalid"};
        QTest::newRow("one option") << utf8("Q1\nA. x\nANSWER: A\n") << QStringList{"L1 invalid"};
        QTest::newRow("empty option")
            << utf8("Q1\nA. x\nB.\nANSWER: A\n") << QStringList{"L3 invalid"};
        QTest::newRow("stray line among the options")
            << utf8("Q1\nA. x\nsomething\nB. y\nANSWER: A\n") << QStringList{"L3 invalid"};
        QTest::newRow("markup is kept as text")
            << utf8("<b>Q</b>\nA. <script>alert(1)</script>\nB. y\nANSWER: B\n")
            << QStringList{"L1 <b>Q</b> | <script>alert(1)</script> | y = B"};
    }
    void aiken() {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, expected);
        const tb::QuestionBank bank = tb::parseQuestionBank(bytes);
        QCOMPARE(bank.error, QString());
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
        QTest::newRow("escapes")
            << utf8("Write \\{x\\} \\= 1 \\~ 2 \\# 3 a\\:b {=a\\=b ~c\\~d ~e\\#f ~\\{g\\}}\n")
            << QStringList{"L1 Write {x} = 1 ~ 2 # 3 a:b | a=b | c~d | e#f | {g} = A"};
        QTest::newRow("feedback is dropped")
            << utf8("Q {=yes#Right! ~no#Wrong.}\n") << QStringList{"L1 Q | yes | no = A"};
        QTest::newRow("missing word")
            << utf8("Moodle costs {~lots of money =nothing ~a small amount} to download.\n")
            << QStringList{
                   "L1 Moodle costs _____ to download. | lots of money | nothing | a small amount "
                   "= B"};
        QTest::newRow("weight 100 is the right one")
            << utf8("Q {~%100%yes ~%0%no}\n") << QStringList{"L1 Q | yes | no = A"};
        QTest::newRow("html marked text shows as text")
            << utf8("[html]<p>Is <b>this</b> bold?</p> {=yes ~no}\n")
            << QStringList{"L1 Is this bold? | yes | no = A"};
        QTest::newRow("Windows-1251")
            << cp1251(QStringLiteral("::В1:: Производная константы равна {=нулю ~единице}\n"))
            << QStringList{"L1 [В1] Производная константы равна | нулю | единице = A"};

        QTest::newRow("no right answer") << utf8("Q {~a ~b}\n") << QStringList{"L1 invalid"};
        QTest::newRow("two right answers") << utf8("Q {=a =b ~c}\n") << QStringList{"L1 invalid"};
        QTest::newRow("six options")
            << utf8("Q {=1 ~2 ~3 ~4 ~5 ~6}\n") << QStringList{"L1 invalid"};
        QTest::newRow("one option") << utf8("Q {=1 ~}\n") << QStringList{"L1 invalid"};
        QTest::newRow("unclosed block")
            << utf8("Q1 {=a ~b\n\nQ2 {=c ~d}\n") << QStringList{"L1 invalid"};
        QTest::newRow("unclosed title") << utf8("::Q1 text {=a ~b}\n") << QStringList{"L1 invalid"};
        QTest::newRow("no question text") << utf8("{=a ~b}\n") << QStringList{"L1 invalid"};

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
        QCOMPARE(bank.format, tb::BankFormat::Gift);
        QCOMPARE(summary(bank), expected);
    }

    void encodingIsNamed() {
        QCOMPARE(tb::parseQuestionBank(utf8("Q {=да ~нет}")).encoding, QStringLiteral("UTF-8"));
        QCOMPARE(tb::parseQuestionBank(cp1251(QStringLiteral("Вопрос {=да ~нет}"))).encoding,
                 QStringLiteral("Windows-1251"));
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
        QTest::newRow("blank lines only") << utf8("\n  \n\t\n") << "Файл пуст";
        QTest::newRow("binary") << QByteArray("PK\x03\x04\x00\x00\x08\x00", 8)
                                << "Это не текстовый файл";
        QTest::newRow("unknown encoding")
            << QByteArray("\x81\x8d\x8f\x90\x9d\xa0\xa1\xa2\xa3\xa4\xa5\xa6 {=a ~b}")
            << "Не удалось определить кодировку";
        QTest::newRow("control characters") << utf8("Q1\nA. x\x01\nB. y\nANSWER: A\n")
                                            << "строка 2: в тексте есть управляющие символы";
        QTest::newRow("neither format")
            << utf8("Просто текст,\nбез вопросов.\n") << "В файле не найдено ни одного вопроса";
    }
    void refusedFiles() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, messageStart);
        const tb::QuestionBank bank = tb::parseQuestionBank(bytes);
        QVERIFY2(bank.error.startsWith(messageStart), qPrintable(bank.error));
        QVERIFY(bank.questions.isEmpty());
    }

    void readsFilesAndTheirExtension() {
        QTemporaryDir dir;
        const QString gift = dir.filePath("bank.gift");
        QFile f(gift);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Would be taken for Aiken by its look; the extension says GIFT.
        f.write("ANSWER: {=a ~b}\n");
        f.close();
        const tb::QuestionBank bank = tb::readQuestionBank(gift);
        QCOMPARE(bank.format, tb::BankFormat::Gift);
        QCOMPARE(summary(bank), QStringList{"L1 ANSWER: | a | b = A"});
        QVERIFY(tb::readQuestionBank(dir.filePath("missing.txt")).error.contains("не найден"));
    }

    // A bank of 100,000 questions reads in one go, every one of them kept.
    void bigBank() {
        QByteArray bytes;
        for (int i = 0; i < 100000; ++i)
            bytes += "Вопрос " + QByteArray::number(i) + "\nA. да\nB. нет\nANSWER: B\n\n";
        const tb::QuestionBank bank = tb::parseQuestionBank(bytes);
        QCOMPARE(bank.questions.size(), 100000);
        QCOMPARE(bank.questions.last().line, 99999 * 5 + 1);
        QVERIFY(bank.problems.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TstQuestionBank)
#include "tst_questionbank.moc"
