#include <QtTest>

#include "common/pagepaths.h"

namespace {
// Separators as the platform writes them.
QString P(QString s) {
    return tb::toPlatformSeparators(s);
}
}  // namespace

class TstPagePaths : public QObject {
    Q_OBJECT
private slots:
    void questionPage_data() {
        QTest::addColumn<QStringList>("parts");
        QTest::addColumn<QString>("relative");
        QTest::newRow("example") << QStringList{"1", "2", "3", "4"}
                                 << "\\Данные\\3. Тесты\\1\\V2.3.4.htm";
        QTest::newRow("no padding")
            << QStringList{"2", "1", "1", "10"} << "\\Данные\\3. Тесты\\2\\V1.1.10.htm";
        QTest::newRow("empty pieces")
            << QStringList{"3", "", "", "7"} << "\\Данные\\3. Тесты\\3\\V..7.htm";
    }
    void questionPage() {
        QFETCH(QStringList, parts);
        QFETCH(QString, relative);
        QCOMPARE(tb::questionPageRelative(parts[0], parts[1], parts[2], parts[3]), relative);
        QCOMPARE(tb::questionPagePath("/opt/Курс", parts[0], parts[1], parts[2], parts[3]),
                 "/opt/Курс" + P(relative));
    }

    void resolveJoinsAsTheyStand() {
        QCOMPARE(tb::resolvePage("/opt/Course", "\\Данные\\pages\\p1.htm"),
                 P("/opt/Course\\Данные\\pages\\p1.htm"));
        QCOMPARE(tb::helpPagePath("/opt/Course"), P("/opt/Course\\Данные\\0. Справка\\Help.htm"));
        QCOMPARE(tb::dictionaryPagePath("/opt/Course"),
                 P("/opt/Course\\Данные\\4. Словарь\\Словарь.htm"));
        QCOMPARE(tb::dataPath("/opt/Course"), P("/opt/Course\\Данные\\"));
    }

    void makeReference_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("reference");
        QTest::newRow("below folder")
            << "/opt/Course"
            << "/opt/Course/Данные/pages/p1.htm" << true << "\\Данные\\pages\\p1.htm";
        QTest::newRow("seven chars") << "/o/Kurs"
                                     << "/o/Kurs/Данные/a.htm" << true << "\\Данные\\a.htm";
        QTest::newRow("sibling with same prefix") << "/opt/Course"
                                                  << "/opt/Course2/a.htm" << false << "";
        QTest::newRow("outside") << "/opt/Course"
                                 << "/home/u/a.htm" << false << "";
        QTest::newRow("the folder itself") << "/opt/Course"
                                           << "/opt/Course" << false << "";
        const QString longName = QString(300, QChar(0x0436));  // "ж" × 300
        QTest::newRow("cut to 255")
            << "/opt/Course"
            << "/opt/Course/" + longName << true << QString("\\" + longName).left(255);
    }
    void makeReference() {
        QFETCH(QString, folder);
        QFETCH(QString, chosen);
        QFETCH(bool, ok);
        QFETCH(QString, reference);
        QString ref = "stale";
        const auto r = tb::makePageReference(folder, chosen, &ref);
        QCOMPARE(r == tb::ReferenceResult::Ok, ok);
        QCOMPARE(ref, reference);
        if (ok) {
            QVERIFY(ref.size() <= 255);
            // The reader resolves what the editor stored back to the same file.
            if (ref.size() < 255)
                QCOMPARE(tb::resolvePage(folder, ref), chosen);
        }
    }

    void stripTrailingSeparator() {
        QCOMPARE(tb::stripTrailingSeparator("/opt/Course/"), QString("/opt/Course"));
        QCOMPARE(tb::stripTrailingSeparator("/"), QString("/"));
    }
};

QTEST_GUILESS_MAIN(TstPagePaths)
#include "tst_pagepaths.moc"
