#include <QtTest>

#include "common/textutil.h"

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
};

QTEST_GUILESS_MAIN(TstTextUtil)
#include "tst_textutil.moc"
