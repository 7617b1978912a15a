/*
 * Checks how page paths are built from a course folder and a stored reference, and which of them
 * may be shown. The first tests compare pure string results: question page names, joined paths and
 * references cut from a chosen file. The later ones build a temporary folder with pages,
 * neighbouring files and symbolic links, because the refusals depend on where a path really leads.
 * References are written with backslashes, and P converts an expected path the way the platform
 * needs it.
 */
#include <QtTest>

#include <QTemporaryDir>

#include "common/course/pagepaths.h"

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
        // The first part is the folder under the tests folder; the other three are joined by dots
        // after the V, so 1, 2, 3, 4 gives 1\V2.3.4.htm.
        QTest::addColumn<QStringList>("parts");
        QTest::addColumn<QString>("relative");
        QTest::newRow("example") << QStringList{"1", "2", "3", "4"}
                                 << "\\Данные\\3. Тесты\\1\\V2.3.4.htm";
        QTest::newRow("no padding")
            << QStringList{"2", "1", "1", "10"} << "\\Данные\\3. Тесты\\2\\V1.1.10.htm";
        // Empty pieces keep their dots, giving V..7.htm, and the pieces do not shift into each
        // other's places.
        QTest::newRow("empty pieces")
            << QStringList{"3", "", "", "7"} << "\\Данные\\3. Тесты\\3\\V..7.htm";
    }
    void questionPage() {
        QFETCH(QStringList, parts);
        QFETCH(QString, relative);
        QCOMPARE(tb::questionPageRelative(parts[0], parts[1], parts[2], parts[3]), relative);
        QCOMPARE(tb::questionPagePath("/opt/Курс", parts[0], parts[1], parts[2], parts[3]),
                 "/opt/Курс" + P(relative));
        // Only the page's part is converted, as resolvePage does.
        QCOMPARE(tb::questionPagePath("/opt/a\\b", parts[0], parts[1], parts[2], parts[3]),
                 tb::resolvePage("/opt/a\\b", relative));
    }

    // The reference brings its own leading separator, so folder and reference are joined without
    // adding one. dataPath is the one expected to end in a separator.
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
        // The folder's text is a prefix of this path too, so comparing the beginnings is not
        // enough: a separator must follow the folder name.
        QTest::newRow("sibling with same prefix") << "/opt/Course"
                                                  << "/opt/Course2/a.htm" << false << "";
        QTest::newRow("outside") << "/opt/Course"
                                 << "/home/u/a.htm" << false << "";
        QTest::newRow("the folder itself") << "/opt/Course"
                                           << "/opt/Course" << false << "";
        // With the leading backslash the reference would be 301 characters; the cut leaves the
        // backslash and 254 letters, and the result still counts as Ok.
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
        // Starts with a value so that a refused choice is seen to empty the output rather than
        // leave it alone.
        QString ref = "stale";
        const auto r = tb::makePageReference(folder, chosen, &ref);
        QCOMPARE(r == tb::ReferenceResult::Ok, ok);
        QCOMPARE(ref, reference);
        // The round trip is skipped at 255 characters, since a reference that was cut no longer
        // names the chosen file.
        if (ok) {
            QVERIFY(ref.size() <= 255);
            // The reader resolves what the editor stored back to the same file.
            if (ref.size() < 255)
                QCOMPARE(tb::resolvePage(folder, ref), chosen);
        }
    }

    // Stored references resolved against a real folder: only what lies
    // below the page folder, links followed, may be shown; not the
    // settings or the database beside it.
    void storedReference_data() {
        QTest::addColumn<QString>("reference");
        QTest::addColumn<bool>("shown");
        QTest::newRow("a good one") << "\\Данные\\pages\\good.htm" << true;
        // The check is about where a path lies, not whether the file exists, so a missing page in
        // the right place is let through.
        QTest::newRow("a missing page inside") << "\\Данные\\pages\\нет.htm" << true;
        QTest::newRow("traversal to the root") << "\\..\\..\\..\\..\\..\\..\\etc\\passwd" << false;
        QTest::newRow("traversal to a folder beside") << "\\..\\outside\\page.htm" << false;
        // The parent step is followed before judging: pages\..\pages ends below the page folder
        // again, so the mere presence of two dots is no reason to refuse.
        QTest::newRow("traversal that stays inside")
            << "\\Данные\\pages\\..\\pages\\good.htm" << true;
        QTest::newRow("forward slashes out") << "/../outside/page.htm" << false;
        QTest::newRow("absolute Windows path") << "C:\\Windows\\win.ini" << false;
        QTest::newRow("file: address") << "file:///etc/passwd" << false;
        QTest::newRow("an absolute path joins the folder, not the pages") << "/etc/passwd" << false;
        // Lies inside the program folder but not below its page folder, which shows that the page
        // folder is the boundary.
        QTest::newRow("the PCs' settings beside the pages") << "\\Tivalo.ini" << false;
        QTest::newRow("the settings through the page folder")
            << "\\Данные\\..\\Tivalo.ini" << false;
        QTest::newRow("the database file") << "\\Tivalo.mdb" << false;
        QTest::newRow("a link to a file out") << "\\Данные\\link.htm" << false;
        QTest::newRow("a link to a folder out") << "\\Данные\\linkdir\\page.htm" << false;
        // The page itself does not exist, so there is no final target to look at; the linked
        // folder above it already leads outside and must decide.
        QTest::newRow("a link to a missing folder out") << "\\Данные\\linkdir\\нет.htm" << false;
        // Missing like the page further up, yet refused: here a link stands at that place and its
        // target lies outside.
        QTest::newRow("a link that leads nowhere") << "\\Данные\\dangling.htm" << false;
        QTest::newRow("a link inside the folder") << "\\Данные\\alias.htm" << true;
        QTest::newRow("the folder itself") << "\\" << false;
    }
    void storedReference() {
        QFETCH(QString, reference);
        QFETCH(bool, shown);
        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QString folder = root.filePath("Курс");
        QVERIFY(QDir().mkpath(folder + "/Данные/pages"));
        QVERIFY(QDir().mkpath(root.filePath("outside")));
        // Empty files are enough, as only their location is examined. They make sure the refused
        // cases point at something that exists and are not refused for being absent.
        for (const QString& page :
             {folder + "/Данные/pages/good.htm", root.filePath("outside/page.htm"),
              folder + "/Tivalo.ini", folder + "/Tivalo.mdb"}) {
            QFile f(page);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        QVERIFY(QFile::link(root.filePath("outside/page.htm"), folder + "/Данные/link.htm"));
        QVERIFY(QFile::link(root.filePath("outside"), folder + "/Данные/linkdir"));
        QVERIFY(QFile::link(root.filePath("outside/нет.htm"), folder + "/Данные/dangling.htm"));
        QVERIFY(QFile::link(folder + "/Данные/pages/good.htm", folder + "/Данные/alias.htm"));

        const QString path = tb::resolvePage(folder, reference);
        QCOMPARE(tb::checkPagePath(folder, path) == tb::PageRefusal::None, shown);
        // Two routes to the same answer: checkPagePath takes the program folder, while
        // liesInsideFolder is handed the page folder itself. They must agree in every row.
        QCOMPARE(tb::liesInsideFolder(tb::dataPath(folder), path), shown);
        // The same through a link to the program folder.
        const QString linkedFolder = root.filePath("ссылка");
        // The program folder may itself be reached through a link, so both sides of the comparison
        // have to be followed; otherwise good pages would seem to lie outside.
        QVERIFY(QFile::link(folder, linkedFolder));
        QCOMPARE(tb::checkPagePath(linkedFolder, tb::resolvePage(linkedFolder, reference)) ==
                     tb::PageRefusal::None,
                 shown);
        if (!shown)
            QVERIFY(!tb::refusalMarker(tb::checkPagePath(folder, path)).isEmpty());
    }

    void questionPageCheck_data() {
        // The expected refusal travels as an int, which QtTest can store in a column and print
        // without the enum being registered.
        QTest::addColumn<QStringList>("parts");
        QTest::addColumn<int>("refusal");
        const int none = int(tb::PageRefusal::None);
        const int numbers = int(tb::PageRefusal::NotWholeNumbers);
        const int outside = int(tb::PageRefusal::OutsideProgramFolder);
        QTest::newRow("whole numbers") << QStringList{"1", "2", "3", "4"} << none;
        // A row still being filled in has empty pieces; these are accepted, unlike the lone minus
        // below, which has a sign but no digits.
        QTest::newRow("empty pieces of a new row") << QStringList{"1", "", "", "5"} << none;
        QTest::newRow("a negative number") << QStringList{"1", "-1", "1", "1"} << none;
        // Refused as not being a number, so the parts are judged before any question of where the
        // joined path would lead.
        QTest::newRow("a path in the chapter")
            << QStringList{"..\\..\\..\\..\\etc", "1", "1", "1"} << numbers;
        QTest::newRow("a path in the number")
            << QStringList{"1", "1", "1", "1/../../../x"} << numbers;
        QTest::newRow("a letter") << QStringList{"1", "2a", "1", "1"} << numbers;
        QTest::newRow("a lone minus") << QStringList{"1", "-", "1", "1"} << numbers;
        // The numbers are in order, so this refusal can come only from the link named 9 that the
        // test creates in the tests folder.
        QTest::newRow("a chapter folder linked out") << QStringList{"9", "1", "1", "1"} << outside;
    }
    void questionPageCheck() {
        QFETCH(QStringList, parts);
        QFETCH(int, refusal);
        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QString folder = root.filePath("Курс");
        QVERIFY(QDir().mkpath(folder + "/Данные/3. Тесты"));
        QVERIFY(QDir().mkpath(root.filePath("outside")));
        // Only chapter 9 exists, and as a link. The accepted rows use chapter 1, which has no
        // folder, so a missing chapter is no ground for refusal.
        QVERIFY(QFile::link(root.filePath("outside"), folder + "/Данные/3. Тесты/9"));
        QCOMPARE(int(tb::checkQuestionPage(folder, parts[0], parts[1], parts[2], parts[3])),
                 refusal);
    }

    void stripTrailingSeparator() {
        QCOMPARE(tb::stripTrailingSeparator("/opt/Course/"), QString("/opt/Course"));
        // The root is nothing but its separator; stripping it would leave an empty path, so it has
        // to stay.
        QCOMPARE(tb::stripTrailingSeparator("/"), QString("/"));
    }
};

// Runs with a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(TstPagePaths)
#include "tst_pagepaths.moc"
