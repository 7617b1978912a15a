/*
 * Checks tb::trimControl and tb::cutAtCharacterBoundary against tables of inputs and expected
 * results. Each slot ending in _data fills a table, and Qt Test then calls the slot of the same
 * name once per row, where QFETCH reads the columns by name and type. Lengths and limits are
 * counted in UTF-16 units, so one visible character may take several.
 */
#include <QtTest>

#include "common/course/textutil.h"

class TstTextUtil : public QObject {
    Q_OBJECT
private slots:
    void trim_data() {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::newRow("plain") << "abc"
                               << "abc";
        QTest::newRow("blanks") << "  abc  "
                                << "abc";
        // The literal is split after \x01 because a, b and c are hex digits: written together, the
        // escape would swallow them.
        QTest::newRow("controls") << QString(
                                         "\t\r\n\x01"
                                         "abc\x1f"
                                         " ")
                                  << "abc";
        QTest::newRow("inner kept") << " a b "
                                    << "a b";
        QTest::newRow("only blanks") << " \t "
                                     << "";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("cyrillic") << " Иванов И.И. "
                                  << "Иванов И.И.";
        // Code 160 (no-break space) is above 32 and stays.
        QTest::newRow("nbsp") << QString(QChar(160)) + "a" << QString(QChar(160)) + "a";
    }
    void trim() {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QCOMPARE(tb::trimControl(in), out);
    }

    void cutAtCharacterBoundary_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("max");
        QTest::addColumn<QString>("expected");
        const QString grin = QString::fromUtf8("\xF0\x9F\x98\x80");  // U+1F600, a surrogate pair
        const QString e = QStringLiteral("e\u0301");                 // e and a combining acute
        const QString flag =
            QString::fromUtf8("\xF0\x9F\x87\xB7\xF0\x9F\x87\xBA");  // two regional indicators
        const QString family = QString::fromUtf8(
            "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7");
        const QString a49(49, QLatin1Char('a'));
        QTest::newRow("fits") << QStringLiteral("Иванов") << 50 << QStringLiteral("Иванов");
        QTest::newRow("exactly the limit")
            << QString(50, QChar(0x0416)) << 50 << QString(50, QChar(0x0416));
        QTest::newRow("plain letters")
            << QString(60, QChar(0x0416)) << 50 << QString(50, QChar(0x0416));
        // 49 letters and a pair make 51 units. A limit of 50 falls between the two surrogates, so
        // the cut steps back to 49.
        QTest::newRow("pair across the limit") << a49 + grin << 50 << a49;
        QTest::newRow("pair inside the limit")
            << a49.left(48) + grin + "b" << 50 << a49.left(48) + grin;
        QTest::newRow("combining mark across the limit") << a49 + e << 50 << a49;
        // 48 + 1 + 2 marks make 51 units. Cutting at 50 would lose just the second mark and change
        // the letter, so the letter goes too.
        QTest::newRow("two marks on one letter")
            << a49.left(48) + e + "\u0323" << 50 << a49.left(48);
        // The flag takes four units, 47 to 50. Position 49 separates two whole code points but
        // would still leave half a flag, so 47 is expected.
        QTest::newRow("flag across the limit") << a49.left(47) + flag << 50 << a49.left(47);
        QTest::newRow("joined emoji across the limit")
            << a49.left(45) + family << 50 << a49.left(45);
        QTest::newRow("nothing fits") << grin << 1 << QString();
    }
    void cutAtCharacterBoundary() {
        QFETCH(QString, text);
        QFETCH(int, max);
        QFETCH(QString, expected);
        const QString cut = tb::cutAtCharacterBoundary(text, max);
        QCOMPARE(cut, expected);
        QVERIFY(cut.size() <= max);
        // Nothing half: the cut text survives a round trip through UTF-8.
        QCOMPARE(QString::fromUtf8(cut.toUtf8()), cut);
    }
};

QTEST_GUILESS_MAIN(TstTextUtil)
#include "tst_textutil.moc"
