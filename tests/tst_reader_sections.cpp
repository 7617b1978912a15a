/*
 * Drives the reader's main window through its buttons, slots and keys, and compares what its
 * widgets, datasets and page viewers then hold. Before a test function or data row runs, the
 * fixture database and pages are filled and the reader is started with a student signed in;
 * afterwards the session is ended. Tests reach widgets by object name and usually show a section
 * first, because the chapter area and other panels make their controls only when first shown. Page
 * requests can be compared at once, but titles and captions arrive after an asynchronous load, so
 * those checks poll up to a timeout.
 */
#include <QHeaderView>
// The reader's main window outside a test: sections, pages, the caption,
// the results panel, the about box and the column fitting.

#include <QFrame>
#include <QSignalSpy>
#include <QtTest>

#include "common/course/pagepaths.h"
#include "common/course/passwords.h"
#include "common/db/dataset.h"
#include "common/widgets/anchors.h"
#include "common/widgets/dbgrid.h"
#include "common/widgets/dialogs.h"
#include "common/widgets/pageviewer.h"
#include "support/fixture.h"
#include "support/pagetext.h"
#include "tst_reader_harness.h"

using tbtest::kLoadTimeout;
using tbtest::onTopAt;
using Outcome = ReaderProgram::Outcome;

// The members topicPage, problemPage and helpPage hold the paths of the pages that init() writes,
// for comparison with what a viewer was asked to show. Each private slot is a test of its own and
// relies on nothing from another; a slot ending in _data supplies the rows with which its namesake
// is repeated. The fixture f, the harness h, the script and the window w() come from the base
// class.
class TstReaderSections : public tbtest::ReaderTest {
    Q_OBJECT

    QString topicPage, problemPage, helpPage;

    // A point well inside the content area.
    QPoint contentPoint() { return ui<tb::PageViewer>("WebBrowser")->geometry().center(); }

private slots:
    // Qt Test calls this before every test function and again for every data row, so tests may
    // change rows, delete pages or restart the reader freely. The order matters: rows and pages
    // are in place before startReader(), and the start-up checks already depend on them.
    void init() {
        QVERIFY(newSession());
        // The chapters go in as 2, 1, 3 on purpose of order: a grid that kept insertion order
        // would show chapter 2 first, while the tests expect row n to be chapter n. Chapter 3 gets
        // neither topics nor problems.
        QVERIFY(
            f->exec("INSERT INTO Glava (Nomer, Nazvanie) VALUES "
                    "(2, 'Вторая'), (1, 'Первая'), (3, 'Третья')"));
        // Chapter 1 has one topic for each kind of reference: a page that exists, an empty string,
        // a file that is never written, and a folder. The topic of chapter 2 shares ?1 with the
        // first one. Tests count on four topics in chapter 1, one in chapter 2 and none in chapter
        // 3.
        QVERIFY(f->exec(
            "INSERT INTO Tema (NomerGlavy, Nomer, Nazvanie, File) VALUES "
            "(1, 1, 'Есть страница', ?1), (1, 2, 'Пустая ссылка', ''), "
            "(1, 3, 'Нет файла', ?2), (1, 4, 'Ссылка на папку', ?3), (2, 1, 'Вторая тема', ?1)",
            {QStringLiteral("\\Данные\\1. Теория\\1\\Тема 1.htm"),
             QStringLiteral("\\Данные\\1. Теория\\1\\нет.htm"), QStringLiteral("\\Данные")}));
        // The second problem has a NULL reference where the second topic has an empty string, so
        // both forms of "no page" are opened by openPage(). Chapter 2 has no problems at all.
        QVERIFY(
            f->exec("INSERT INTO Zadacha (NomerGlavy, Nomer, Nazvanie, File) VALUES "
                    "(1, 1, 'Задача', ?1), (1, 2, 'Без страницы', NULL)",
                    {QStringLiteral("\\Данные\\2. Задачи\\1\\z1.htm")}));
        // Two questions for chapter 1, one on level 1 and one on level 2. tabOrder() runs the test
        // over both without answering, which gives its "0 из 2".
        QVERIFY(
            f->exec("INSERT INTO Test (NomerGlavy, Uroven, Variant, Nomer, Otvet) VALUES "
                    "(1, 1, 1, 1, 'A'), (1, 2, 1, 1, 'B')"));
        // The password is stored as a hash of "1"; the sign-in below passes the same "1" in plain
        // form, so the two have to be changed together.
        QVERIFY(f->exec("INSERT INTO Users (Name, Pass) VALUES ('Смирнова', ?1)",
                        {tb::PasswordHash(QStringLiteral("1"))}));
        // Both rows carry id_name 1, and resultsPanel() expects exactly these two for the
        // signed-in student. The first has Tur2 = 4, the value read there from the third column;
        // the second leaves Tur2 NULL.
        QVERIFY(
            f->exec("INSERT INTO Results (id_name, NomerGlavy, Tur1, Tur2, Itog) VALUES "
                    "(1, 1, 3, 4, 4), (1, 2, 3, NULL, 3)"));
        // Only three pages are written. The file нет.htm named by the third topic is left out,
        // which is what makes that topic the missing-page case.
        topicPage = f->writePage(QStringLiteral("\\Данные\\1. Теория\\1\\Тема 1.htm"),
                                 QStringLiteral("Страница темы"));
        problemPage = f->writePage(QStringLiteral("\\Данные\\2. Задачи\\1\\z1.htm"),
                                   QStringLiteral("Страница задачи"));
        helpPage = f->writePage(QStringLiteral("\\Данные\\0. Справка\\Help.htm"),
                                QStringLiteral("Справка учебника"));
        // The paths are expected values later on, so an empty one has to stop the test here and
        // not turn up as a puzzling mismatch in a page comparison.
        QVERIFY(!topicPage.isEmpty() && !problemPage.isEmpty() && !helpPage.isEmpty());

        // The scripted answer joins the button, the user name and the password with bars. Tests
        // that need a guest call startReader() again with "Cancel".
        QCOMPARE(startReader({"OK|Смирнова|1"}), Outcome::Run);
        QCOMPARE(h->form2().Tag(), 1);
    }
    // Runs after every test function and data row, including those that failed. tabOrder() has
    // already ended its session by then, so for that test this is a second call.
    void cleanup() { endSession(true); }

    // The fixed numbers are the designed geometry. Only the height may differ, and dh carries the
    // difference: in a window 560 high dh is 22, and the content panels must be 363 + 22 = 385
    // high while their left, top and width stay as designed.
    void startState() {
        // Designed 733 × 538; the window may be raised to its minimum height.
        QCOMPARE(w().width(), 733);
        QVERIFY(w().height() >= 538);
        const int dh = w().height() - 538;
        // Brings the anchored children in line with the window's present size before their
        // geometry is read; the heights below are expected to have grown by dh already.
        tb::applyAnchors(&w());
        for (QFrame* p : {ui<QFrame>("pInfo"), ui<QFrame>("pAdmin"), ui<QFrame>("pTest2"),
                          ui<QFrame>("pAll")}) {
            // isHidden() asks for the widget's own hidden state and not whether it can be seen at
            // the moment, so the answer does not depend on its parents. The object name is the
            // failure message, as the loop would otherwise not tell which panel failed.
            QVERIFY2(p->isHidden(), qPrintable(p->objectName()));
            QCOMPARE(p->geometry(), QRect(16, 109, 701, 363 + dh));
        }
        // The browser and the four panels occupy the same rectangle. What the user sees there
        // depends on which panels are shown and on their stacking order, which is why other tests
        // use onTopAt() besides visibility.
        QCOMPARE(ui<tb::PageViewer>("WebBrowser")->geometry(), QRect(16, 109, 701, 363 + dh));
        QCOMPARE(ui<tb::PageViewer>("wbTest")->parentWidget(), ui<QFrame>("pTest2"));
        // This rectangle is relative to pTest2, not to the window. The viewer grows with its
        // panel, so the same dh applies to its height.
        QCOMPARE(ui<tb::PageViewer>("wbTest")->geometry(), QRect(96, 88, 587, 263 + dh));
        QCOMPARE(ui<tb::PageViewer>("wbTest")->requested(), QStringLiteral("about:blank"));
        QCOMPARE(ui<tb::PageViewer>("WebBrowser")->requested(), tb::helpPagePath(f->path()));

        // The request for the help page is made during start-up, but its title reaches the caption
        // only when the page has loaded, hence the polling here and the plain comparison for
        // requested() above.
        QTRY_COMPARE_WITH_TIMEOUT(ui<QLabel>("lblCaption")->text(),
                                  QStringLiteral("Справка учебника"), kLoadTimeout);
        // Chapters in ascending number, topics of the first one in theirs.
        QCOMPARE(ui<tb::Dataset>("tblGlava")->fieldText("Nomer"), QStringLiteral("1"));
        // Four of the five topics inserted: the list is limited to the current chapter, and the
        // topic of chapter 2 must not be counted.
        QCOMPARE(ui<tb::Dataset>("tblTema")->recordCount(), 4);
        QCOMPARE(ui<tb::Dataset>("tblTema")->fieldText("Nomer"), QStringLiteral("1"));
    }

    // The last two columns say whether btnAllTest and btnSlovar are to be visible: the first
    // belongs to the tests section alone, the second to the other two. The caption need not equal
    // the button's text; "Практика" leads to "Задачи".
    void sectionButtons_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("grid");
        QTest::addColumn<bool>("allTest");
        QTest::addColumn<bool>("slovar");
        QTest::newRow("Теория") << "btnLections"
                                << "Теория"
                                << "dbgTema" << false << true;
        QTest::newRow("Практика") << "btnLabs"
                                  << "Задачи"
                                  << "dbgZadacha" << false << true;
        QTest::newRow("Тесты") << "btnTests"
                               << "Тесты"
                               << "dbgTest" << true << false;
    }
    void sectionButtons() {
        QFETCH(QString, button);
        QFETCH(QString, caption);
        QFETCH(QString, grid);
        QFETCH(bool, allTest);
        QFETCH(bool, slovar);
        // Start from the results panel in front and another section's grid.
        w().btnInfoClick();
        // Makes sure the results panel really is up; otherwise the later check that the section
        // button hides it would prove nothing.
        QVERIFY(!ui<QFrame>("pInfo")->isHidden());
        auto* b = w().findChild<QPushButton*>(button);
        QVERIFY(b);
        b->click();
        QCOMPARE(ui<QLabel>("lblCaption")->text(), caption);
        QVERIFY(ui<QFrame>("pInfo")->isHidden());
        QVERIFY(ui<QFrame>("pAll")->isVisible());
        // pAll could be visible and still lie under another panel of the same size, so the widget
        // actually on top at the middle of the content area is checked too.
        QVERIFY(onTopAt(w(), contentPoint(), ui<QFrame>("pAll")));
        // Exactly one of the three section grids may be visible, the one named in the data row;
        // the chapter grid is shared by all sections and is checked separately.
        for (tb::DbGrid* g :
             {ui<tb::DbGrid>("dbgTema"), ui<tb::DbGrid>("dbgZadacha"), ui<tb::DbGrid>("dbgTest")})
            QCOMPARE(g->isVisible(), g->objectName() == grid);
        QVERIFY(ui<tb::DbGrid>("dbgGlava")->isVisible());
        QCOMPARE(ui<QPushButton>("btnAllTest")->isVisible(), allTest);
        QCOMPARE(ui<QPushButton>("btnSlovar")->isVisible(), slovar);
        QVERIFY(ui<QPushButton>("btnGo")->isVisible());
        // Panels the buttons do not name keep their state.
        QVERIFY(ui<QFrame>("pTest2")->isHidden());
        QVERIFY(ui<QFrame>("pAdmin")->isHidden());
    }

    // Covers each way a choice can lead to a page or to none. Rows are 1-based as in setRecNo(),
    // and for a chapter without entries the row is ignored, because there is no record to move to.
    void openPage_data() {
        QTest::addColumn<QString>("section");
        QTest::addColumn<int>("row");  // 1-based row of the topic or problem
        QTest::addColumn<int>("chapter");
        QTest::addColumn<QString>("expected");  // "topic", "problem" or "blank"
        QTest::newRow("topic with its page") << "btnLections" << 1 << 1 << "topic";
        QTest::newRow("topic with empty reference") << "btnLections" << 2 << 1 << "blank";
        QTest::newRow("topic whose page is missing") << "btnLections" << 3 << 1 << "blank";
        QTest::newRow("topic pointing at a folder") << "btnLections" << 4 << 1 << "blank";
        QTest::newRow("chapter without topics") << "btnLections" << 1 << 3 << "blank";
        QTest::newRow("problem with its page") << "btnLabs" << 1 << 1 << "problem";
        QTest::newRow("problem without reference") << "btnLabs" << 2 << 1 << "blank";
        QTest::newRow("chapter without problems") << "btnLabs" << 1 << 2 << "blank";
    }
    // Takes the user's path: section button, chapter, entry, Open. A topic or problem with a
    // usable page shows that page, everything else shows about:blank, and in both cases the
    // chapter area gives way to the viewer.
    void openPage() {
        QFETCH(QString, section);
        QFETCH(int, row);
        QFETCH(int, chapter);
        QFETCH(QString, expected);
        // The section button comes first because the chapter grid looked up next is made with the
        // chapter area, when that is first shown.
        w().findChild<QPushButton*>(section)->click();
        // Chapters are in ascending number: chapter n is row n.
        ui<tb::DbGrid>("dbgGlava")->selectRow(chapter - 1);
        // Selecting a grid row has to move the chapter dataset as well, since the lists of topics
        // and problems follow that dataset.
        QCOMPARE(ui<tb::Dataset>("tblGlava")->fieldText("Nomer"), QString::number(chapter));
        tb::Dataset* ds = section == QLatin1String("btnLections") ? ui<tb::Dataset>("tblTema")
                                                                  : ui<tb::Dataset>("tblZadacha");
        // Chapter 3 has no topics and chapter 2 no problems, so there is no record to go to and
        // Open is pressed on an empty list.
        if (ds->recordCount() > 0)
            QVERIFY(ds->setRecNo(row));
        // A marker no page has as its title. For the blank page the expected caption is empty, so
        // without the marker a caption that was never updated could pass.
        ui<QLabel>("lblCaption")->setText(QStringLiteral("x"));
        // The spy must exist before the click or it could miss the signal. wait() reports only
        // signals that arrive while it waits, so the check below also accepts one counted earlier.
        QSignalSpy loaded(ui<tb::PageViewer>("WebBrowser"), &tb::PageViewer::navigateComplete);
        ui<QPushButton>("btnGo")->click();
        QVERIFY(ui<QFrame>("pAll")->isHidden());
        const QString page = expected == QLatin1String("topic")     ? topicPage
                             : expected == QLatin1String("problem") ? problemPage
                                                                    : QStringLiteral("about:blank");
        // Both sides are cleaned because the same file may be written with redundant separators or
        // dots; about:blank comes through cleanPath() unchanged.
        QCOMPARE(QDir::cleanPath(ui<tb::PageViewer>("WebBrowser")->requested()),
                 QDir::cleanPath(page));
        // Once loaded, the caption is the page's title (none for the blank page).
        QVERIFY(loaded.wait(kLoadTimeout) || loaded.count() > 0);
        const QString title = expected == QLatin1String("topic") ? QStringLiteral("Страница темы")
                              : expected == QLatin1String("problem")
                                  ? QStringLiteral("Страница задачи")
                                  : QString();
        QTRY_COMPARE_WITH_TIMEOUT(ui<QLabel>("lblCaption")->text(), title, kLoadTimeout);
    }

    // A reference that leads out of the program folder shows nothing, even
    // though a page is there.
    void openRefusesReferencesOutOfTheFolder_data() {
        // The two rows leave the folder in different ways: one has ".." in the reference itself,
        // the other looks like an ordinary path inside the folder and leaves it only through a
        // link on disk.
        QTest::addColumn<QString>("how");
        QTest::newRow("traversal to a folder beside") << "traversal";
        QTest::newRow("a link to a page outside") << "link";
    }
    void openRefusesReferencesOutOfTheFolder() {
        QFETCH(QString, how);
        // Lives to the end of the test and removes its folder when it goes out of scope, so the
        // foreign page exists for as long as the reader might open it.
        QTemporaryDir outside;
        QVERIFY(outside.isValid());
        {
            // The inner block closes the file, and so writes out its buffer, before anything tries
            // to read the page.
            QFile page(outside.filePath("page.htm"));
            QVERIFY(page.open(QIODevice::WriteOnly));
            page.write("<html><head><title>Чужая страница</title></head><body>x</body></html>");
        }
        // This value serves the link case, where the link is created under exactly this name. The
        // traversal case replaces it with a path one level up and into the temporary folder, which
        // works only if that folder stands beside the program folder.
        QString reference = QStringLiteral("\\Данные\\чужая.htm");
        if (how == QLatin1String("link"))
            QVERIFY(QFile::link(outside.filePath("page.htm"), f->path() + "/Данные/чужая.htm"));
        else
            reference = "\\..\\" + QFileInfo(outside.path()).fileName() + "\\page.htm";
        // Proves that the reference does reach an existing file. Without this a wrongly built path
        // would also end in a blank page, and the test would pass for the wrong reason.
        QVERIFY(QFileInfo(tb::resolvePage(f->path(), reference)).isFile());
        QVERIFY(
            f->exec("UPDATE Tema SET File = ?1 WHERE NomerGlavy = 1 AND Nomer = 1", {reference}));
        ui<QPushButton>("btnLections")->click();
        ui<tb::DbGrid>("dbgGlava")->selectRow(0);
        // The row was changed in the database while the reader had its dataset open, so it is read
        // again. The comparison of File below confirms that the new reference is the one about to
        // be opened.
        QVERIFY(ui<tb::Dataset>("tblTema")->refresh());
        QVERIFY(ui<tb::Dataset>("tblTema")->setRecNo(1));
        QCOMPARE(ui<tb::Dataset>("tblTema")->fieldText("File"), reference);
        ui<QLabel>("lblCaption")->setText(QStringLiteral("x"));
        QSignalSpy loaded(ui<tb::PageViewer>("WebBrowser"), &tb::PageViewer::navigateComplete);
        ui<QPushButton>("btnGo")->click();
        QCOMPARE(ui<tb::PageViewer>("WebBrowser")->requested(), QStringLiteral("about:blank"));
        QVERIFY(loaded.wait(kLoadTimeout) || loaded.count() > 0);
        QTRY_COMPARE_WITH_TIMEOUT(ui<QLabel>("lblCaption")->text(), QString(), kLoadTimeout);
    }

    // Return is sent to the topic grid, not to the Open button, and must still open the selected
    // topic.
    void enterPressesOpen() {
        w().btnLectionsClick();
        QVERIFY(ui<tb::Dataset>("tblTema")->setRecNo(1));
        w().activateWindow();
        ui<tb::DbGrid>("dbgTema")->setFocus();
        // The grid must not keep the key for itself: the page request is the visible sign that it
        // reached Open.
        QTest::keyClick(ui<tb::DbGrid>("dbgTema"), Qt::Key_Return);
        QCOMPARE(QDir::cleanPath(ui<tb::PageViewer>("WebBrowser")->requested()),
                 QDir::cleanPath(topicPage));
        QVERIFY(ui<QFrame>("pAll")->isHidden());
        // Without the chapter area on screen Enter opens nothing.
        ui<tb::PageViewer>("WebBrowser")->showPage(QStringLiteral("about:blank"));
        QTest::keyClick(&w(), Qt::Key_Return);
        QCOMPARE(ui<tb::PageViewer>("WebBrowser")->requested(), QStringLiteral("about:blank"));
    }

    // Enter presses the focused push button; only where none has the focus
    // does it reach the default button Open.
    void enterGoesToTheFocusedButton_data() {
        // The first column names the widget that gets the focus, the second what the key must lead
        // to. The dictionary button and the grid are children of the chapter area, so the test
        // shows that area before looking them up.
        QTest::addColumn<QString>("focus");
        QTest::addColumn<QString>("shown");  // help, topic, results
        QTest::newRow("Help") << "btnHelp"
                              << "help";
        QTest::newRow("Results") << "btnInfo"
                                 << "results";
        QTest::newRow("Open") << "btnGo"
                              << "topic";
        QTest::newRow("a grid: the default button") << "dbgTema"
                                                    << "topic";
        // Made with the chapter area, after the window.
        QTest::newRow("Dictionary") << "btnSlovar"
                                    << "dictionary";
    }
    void enterGoesToTheFocusedButton() {
        QFETCH(QString, focus);
        QFETCH(QString, shown);
        w().btnLectionsClick();
        // Puts the list on the topic that has a page, so an Open pressed by mistake would change
        // the requested page and be noticed in the other rows.
        QVERIFY(ui<tb::Dataset>("tblTema")->setRecNo(1));
        QApplication::setActiveWindow(&w());
        // A widget has the focus only in an active window. Waiting for activation, and then for
        // the focus itself, keeps the key from being sent before the window system has caught up.
        QVERIFY(QTest::qWaitForWindowActive(&w()));
        auto* target = w().findChild<QWidget*>(focus);
        QVERIFY(target);
        target->setFocus();
        QTRY_VERIFY(target->hasFocus());
        QTest::keyClick(target, Qt::Key_Return);
        if (shown == QLatin1String("help")) {
            QCOMPARE(ui<tb::PageViewer>("WebBrowser")->requested(), tb::helpPagePath(f->path()));
            // The help page was already requested at start, so the comparison above would hold
            // even if nothing happened; the chapter area going away shows that the button was
            // pressed.
            QVERIFY(ui<QFrame>("pAll")->isHidden());
        } else if (shown == QLatin1String("dictionary")) {
            QCOMPARE(ui<tb::PageViewer>("WebBrowser")->requested(),
                     tb::dictionaryPagePath(f->path()));
            QVERIFY(ui<QFrame>("pAll")->isHidden());
        } else if (shown == QLatin1String("results")) {
            QVERIFY(ui<QFrame>("pInfo")->isVisible());
            // The page is still the one from start-up, so the key pressed Results alone and did
            // not go on to the default button, which would have opened the topic.
            QCOMPARE(ui<tb::PageViewer>("WebBrowser")->requested(), tb::helpPagePath(f->path()));
        } else {
            QCOMPARE(QDir::cleanPath(ui<tb::PageViewer>("WebBrowser")->requested()),
                     QDir::cleanPath(topicPage));
            QVERIFY(ui<QFrame>("pAll")->isHidden());
        }
    }

    // Opening a page hides the chapter area, so the unchanged request and the still visible pAll
    // together show that no page was opened.
    void openInTestsSectionShowsNoPage() {
        w().btnTestsClick();
        const QString before = ui<tb::PageViewer>("WebBrowser")->requested();
        w().btnGoClick();
        // The test branch is the test area's; the page branch does not run.
        QCOMPARE(ui<tb::PageViewer>("WebBrowser")->requested(), before);
        QVERIFY(ui<QFrame>("pAll")->isVisible());
    }

    // The counts are read from both the dataset and the grid's model, since a list could change
    // underneath while the grid kept its old rows. selectRow() is 0-based, so row 1 is chapter 2,
    // with one topic and no problems.
    void changingChapterChangesTheLists() {
        w().btnLectionsClick();
        QCOMPARE(ui<tb::DbGrid>("dbgTema")->model()->rowCount(), 4);
        ui<tb::DbGrid>("dbgGlava")->selectRow(1);  // chapter 2
        QCOMPARE(ui<tb::Dataset>("tblTema")->recordCount(), 1);
        QCOMPARE(ui<tb::DbGrid>("dbgTema")->model()->rowCount(), 1);
        QCOMPARE(ui<tb::Dataset>("tblTema")->fieldText("Nazvanie"), QStringLiteral("Вторая тема"));
        QCOMPARE(ui<tb::Dataset>("tblZadacha")->recordCount(), 0);
    }

    void dictionary() {
        w().btnLectionsClick();
        ui<QPushButton>("btnSlovar")->click();
        QCOMPARE(ui<tb::PageViewer>("WebBrowser")->requested(), tb::dictionaryPagePath(f->path()));
        // The first comparison relies on the same path function that other code may use; this one
        // pins the ending to the real folder and file name, with the separators of the platform.
        // init() writes no dictionary page, so only the request is examined.
        QVERIFY(ui<tb::PageViewer>("WebBrowser")
                    ->requested()
                    .endsWith(tb::toPlatformSeparators(
                        QStringLiteral("\\Данные\\4. Словарь\\Словарь.htm"))));
        QVERIFY(ui<QFrame>("pAll")->isHidden());
    }

    // The panel opens over the chapter area without hiding it, and going back to a section must
    // both hide the panel and put the chapter area on top again.
    void resultsPanel() {
        w().btnLectionsClick();
        ui<QPushButton>("btnInfo")->click();
        QCOMPARE(ui<QLabel>("lblCaption")->text(), QStringLiteral("Результаты тестирований"));
        QVERIFY(ui<QFrame>("pInfo")->isVisible());
        QVERIFY(ui<QFrame>("pAll")->isVisible());  // stays underneath
        QVERIFY(onTopAt(w(), contentPoint(), ui<QFrame>("pInfo")));
        // The student's marks, five centred columns of width 100.
        tb::DbGrid* g = ui<tb::DbGrid>("DBGrid2");
        QCOMPARE(g->model()->rowCount(), 2);
        QCOMPARE(g->columnCount(), 5);
        const QStringList titles = {"Номер главы", "1 уровень", "2 уровень", "3 уровень", "Итог"};
        for (int c = 0; c < 5; ++c) {
            QCOMPARE(g->model()->headerData(c, Qt::Horizontal).toString(), titles[c]);
            QCOMPARE(g->columnWidth(c), 100);
            // Tests the horizontal bit alone, so any vertical alignment set beside it makes no
            // difference.
            QVERIFY(g->columns()[c].valueAlign & Qt::AlignHCenter);
        }
        // Row 0, column 2 is "2 уровень" of the first result, where init() stored Tur2 = 4.
        QCOMPARE(g->model()->index(0, 2).data().toString(), QStringLiteral("4"));
        // Read-only like the section grids, but unlike them without a selection that stays visible
        // when the grid loses the focus; testGridColumns() expects the opposite there.
        QVERIFY(g->isReadOnly());
        QVERIFY(!g->alwaysShowSelection());
        // Theory hides the results and brings the chapter area back on top.
        w().btnLectionsClick();
        QVERIFY(ui<QFrame>("pInfo")->isHidden());
        QVERIFY(onTopAt(w(), contentPoint(), ui<QFrame>("pAll")));
    }

    // The three calls leave both pInfo and pAll shown, one above the other, so the button has to
    // hide two panels and not just the front one.
    void helpButton() {
        w().btnInfoClick();
        w().btnLectionsClick();
        w().btnInfoClick();
        ui<tb::PageViewer>("WebBrowser")->showPage(QStringLiteral("about:blank"));
        // The blank page must have finished loading before the marker is set; its late title
        // update would otherwise wipe the marker and the next check would pass without the
        // button's doing.
        QTRY_COMPARE_WITH_TIMEOUT(ui<QLabel>("lblCaption")->text(), QString(), kLoadTimeout);
        ui<QLabel>("lblCaption")->setText(QStringLiteral("x"));
        ui<QPushButton>("btnHelp")->click();
        // Compared straight after the click, without polling: the button itself empties the
        // caption, and the title of the help page fills it only once that page has loaded.
        QCOMPARE(ui<QLabel>("lblCaption")->text(), QString());
        QVERIFY(ui<QFrame>("pAll")->isHidden());
        QVERIFY(ui<QFrame>("pInfo")->isHidden());
        QCOMPARE(ui<tb::PageViewer>("WebBrowser")->requested(), tb::helpPagePath(f->path()));
        QTRY_COMPARE_WITH_TIMEOUT(ui<QLabel>("lblCaption")->text(),
                                  QStringLiteral("Справка учебника"), kLoadTimeout);
    }

    // The help page is shown without looking for it; when it is missing the
    // viewer says so in Russian, naming the file, and the caption stays empty.
    void missingHelpPageIsNamed() {
        // Lets the first load of the help page finish, so the file is not removed from under it
        // and the caption is known to be filled before the button has to empty it.
        QTRY_COMPARE_WITH_TIMEOUT(ui<QLabel>("lblCaption")->text(),
                                  QStringLiteral("Справка учебника"), kLoadTimeout);
        QVERIFY(QFile::remove(helpPage));
        ui<QPushButton>("btnHelp")->click();
        // The request still names the help page although the file is gone; it is not replaced by
        // about:blank as happens with a topic's missing page.
        QCOMPARE(ui<tb::PageViewer>("WebBrowser")->requested(), tb::helpPagePath(f->path()));
        // The notice is itself loaded into the viewer, so its text is polled for. Once the file
        // name is there the second phrase can be checked without waiting.
        QTRY_VERIFY_WITH_TIMEOUT(tbtest::pageText(ui<tb::PageViewer>("WebBrowser"))
                                     .contains(QStringLiteral("«Help.htm»")),
                                 kLoadTimeout);
        QVERIFY(tbtest::pageText(ui<tb::PageViewer>("WebBrowser"))
                    .contains(QStringLiteral("Страница не найдена")));
        QCOMPARE(ui<QLabel>("lblCaption")->text(), QString());
    }

    // A page finishing in the test viewer makes the caption take the title of the main browser,
    // not of the page just loaded. So "x" must turn back into the help page's title: still "x"
    // would mean no update, "Вопрос теста" the wrong source.
    void captionComesFromMainBrowser() {
        QTRY_COMPARE_WITH_TIMEOUT(ui<QLabel>("lblCaption")->text(),
                                  QStringLiteral("Справка учебника"), kLoadTimeout);
        const QString question = f->writePage(QStringLiteral("\\Данные\\3. Тесты\\1\\V1.1.1.htm"),
                                              QStringLiteral("Вопрос теста"));
        ui<QLabel>("lblCaption")->setText(QStringLiteral("x"));
        QSignalSpy testLoaded(ui<tb::PageViewer>("wbTest"), &tb::PageViewer::navigateComplete);
        ui<tb::PageViewer>("wbTest")->showPage(question);
        QVERIFY(testLoaded.wait(kLoadTimeout));
        // The load signal and the title can arrive apart, so the title is waited for; only then
        // would a caption taken from the wrong viewer show up.
        QTRY_COMPARE_WITH_TIMEOUT(ui<tb::PageViewer>("wbTest")->documentTitle(),
                                  QStringLiteral("Вопрос теста"), kLoadTimeout);
        QCOMPARE(ui<QLabel>("lblCaption")->text(), QStringLiteral("Справка учебника"));
    }

    // No title is passed to writePage(), and the caption must then be empty and not keep its old
    // text.
    void pageWithoutTitleEmptiesCaption() {
        const QString page = f->writePage(QStringLiteral("\\Данные\\1. Теория\\1\\без.htm"));
        // Among the rows of init() only the second topic of chapter 1 has Nomer 2, so the
        // condition needs no chapter number.
        QVERIFY(f->exec("UPDATE Tema SET File = ?1 WHERE Nomer = 2",
                        {QStringLiteral("\\Данные\\1. Теория\\1\\без.htm")}));
        // Closing and opening reads the topics again after the change; the record is chosen only
        // afterwards, as the reopened dataset starts anew.
        ui<tb::Dataset>("tblTema")->close();
        QVERIFY(ui<tb::Dataset>("tblTema")->open());
        w().btnLectionsClick();
        QVERIFY(ui<tb::Dataset>("tblTema")->setRecNo(2));
        ui<QLabel>("lblCaption")->setText(QStringLiteral("x"));
        QSignalSpy loaded(ui<tb::PageViewer>("WebBrowser"), &tb::PageViewer::navigateComplete);
        w().btnGoClick();
        QCOMPARE(QDir::cleanPath(ui<tb::PageViewer>("WebBrowser")->requested()),
                 QDir::cleanPath(page));
        QVERIFY(loaded.wait(kLoadTimeout));
        QTRY_COMPARE_WITH_TIMEOUT(ui<QLabel>("lblCaption")->text(), QString(), kLoadTimeout);
    }

    // The second columns fill their grids at any window size: when the
    // chapter area is made in a window already widened, and on every resize
    // after, shown or hidden.
    void resizeFitsSecondColumns() {
        // The window is widened before any section has been shown, so the chapter area is first
        // made at the larger size and has to fit its columns at that moment, not through a later
        // resize.
        w().resize(w().width() + 100, w().height());
        QTRY_COMPARE(w().width(), 833);
        w().btnTestsClick();
        QList<tb::DbGrid*> grids = {ui<tb::DbGrid>("dbgGlava"), ui<tb::DbGrid>("dbgTema"),
                                    ui<tb::DbGrid>("dbgZadacha"), ui<tb::DbGrid>("dbgTest")};
        // The designed 701 plus the 100 the window gained; the chapter grid inside grows by the
        // same amount.
        QCOMPARE(ui<QFrame>("pAll")->width(), 801);
        QCOMPARE(ui<tb::DbGrid>("dbgGlava")->width(), 674 + 100);
        // The second column takes what the first leaves, less 33. For the chapter grid that is 774
        // - 33 - 33 = 708, the designed 608 plus 100, as the next check states.
        for (tb::DbGrid* g : grids)
            QCOMPARE(g->columnWidth(1), g->width() - g->columnWidth(0) - 33);
        QCOMPARE(ui<tb::DbGrid>("dbgGlava")->columnWidth(1), 608 + 100);
        QList<int> before;
        for (tb::DbGrid* g : grids)
            before << g->columnWidth(1);
        // Hidden, the grids are fitted all the same.
        w().btnHelpClick();
        QVERIFY(ui<QFrame>("pAll")->isHidden());
        // From 833 to 773 while the chapter area is hidden. Each second column must shrink by the
        // full 60, for the chapter grid from 708 to 648, before the area is shown again.
        w().resize(w().width() - 60, w().height());
        QTRY_COMPARE(w().width(), 773);
        for (int i = 0; i < grids.size(); ++i)
            QCOMPARE(grids[i]->columnWidth(1), before[i] - 60);
        // Showing the area again must not fit the columns a second time with another result; the
        // width stays what the hidden resize made it.
        w().btnTestsClick();
        QCOMPARE(ui<tb::DbGrid>("dbgTest")->columnWidth(1), before[3] - 60);
    }

    // Checks the test grid's two columns in full, then what all four grids have in common.
    void testGridColumns() {
        w().btnTestsClick();
        tb::DbGrid* g = ui<tb::DbGrid>("dbgTest");
        const QVector<tb::DbColumn> cols = g->columns();
        QCOMPARE(cols.size(), 2);
        QCOMPARE(cols[0].field, QStringLiteral("Uroven"));
        QCOMPARE(cols[0].title, QStringLiteral("Уровень сложности"));
        // The designed width, or the title's where that is wider.
        QCOMPARE(g->columnWidth(0), qMax(128, g->horizontalHeader()->sectionSizeHint(0)));
        QCOMPARE(cols[1].field, QStringLiteral("Variant"));
        QCOMPARE(cols[1].title, QStringLiteral("Вариант"));
        for (const tb::DbColumn& c : cols) {
            QVERIFY(c.titleAlign & Qt::AlignHCenter);
            QVERIFY(c.valueAlign & Qt::AlignHCenter);
        }
        for (tb::DbGrid* grid : {ui<tb::DbGrid>("dbgGlava"), ui<tb::DbGrid>("dbgTema"),
                                 ui<tb::DbGrid>("dbgZadacha"), ui<tb::DbGrid>("dbgTest")}) {
            QVERIFY(grid->isReadOnly());
            QVERIFY(grid->rowSelect());
            QVERIFY(grid->alwaysShowSelection());
            // The same rule as above with each grid's own designed width: 128 for the test grid,
            // 33 for the others. The title's size hint depends on font and style, so a fixed
            // number would not hold on every machine.
            QCOMPARE(grid->columnWidth(0), qMax(grid == ui<tb::DbGrid>("dbgTest") ? 128 : 33,
                                                grid->horizontalHeader()->sectionSizeHint(0)));
        }
        QCOMPARE(ui<tb::DbGrid>("dbgGlava")->columns()[1].title, QStringLiteral("Название главы"));
        QCOMPARE(ui<tb::DbGrid>("dbgTema")->columns()[1].title, QStringLiteral("Тема"));
        QCOMPARE(ui<tb::DbGrid>("dbgZadacha")->columns()[1].title, QStringLiteral("Тема"));
    }

    // The places are those of the designed window of 733 × 538. They fall into two rows, the
    // sections at y = 43 and the others at y = 493, and the test tells them apart by y > 400.
    void buttonsPlacesAndTexts_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QRect>("place");
        QTest::newRow("btnLections") << "btnLections"
                                     << "Теория" << QRect(251, 43, 149, 30);
        QTest::newRow("btnLabs") << "btnLabs"
                                 << "Практика" << QRect(410, 43, 149, 30);
        QTest::newRow("btnTests") << "btnTests"
                                  << "Тесты" << QRect(569, 43, 149, 30);
        QTest::newRow("btnHelp") << "btnHelp"
                                 << "Справка" << QRect(16, 493, 112, 30);
        QTest::newRow("btnInfo") << "btnInfo"
                                 << "Результаты" << QRect(138, 493, 112, 30);
        QTest::newRow("btnKey") << "btnKey"
                                << "Журнал" << QRect(483, 493, 112, 29);
        QTest::newRow("btnAbout") << "btnAbout"
                                  << "Авторы" << QRect(605, 493, 112, 29);
    }
    // Only the bottom row is moved before comparing: in a window 560 high a button designed at y =
    // 493 is expected at 515, while the section buttons stay at 43.
    void buttonsPlacesAndTexts() {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(QRect, place);
        auto* b = w().findChild<QPushButton*>(name);
        QVERIFY(b);
        QCOMPARE(b->text(), text);
        // The bottom row keeps its distance to the bottom edge.
        if (place.y() > 400)
            place.translate(0, w().height() - 538);
        QCOMPARE(b->geometry(), place);
        QCOMPARE(b->iconSize(), QSize(24, 24));
        QVERIFY(!b->icon().isNull());
    }

    // The order in which Tab goes through the window's controls, from the
    // section buttons over the content area's panels to the chapter area.
    // The results panel, the journal, the chapter area and the test panel
    // make their controls when first shown: they are shown and left first,
    // so that their controls take their places in the chain late, as they
    // do in use.
    void tabOrder() {
        // Any existing administrator password is removed first, so the one inserted next is the
        // only one the journal can be opened with.
        QVERIFY(f->exec("DELETE FROM Adm"));
        QVERIFY(f->exec("INSERT INTO Adm (admpass) VALUES (?1)",
                        {tb::PasswordHash(QStringLiteral("админ"))}));
        // init() has already signed in the student; this second start is as a guest, for the Tab
        // walk at the end depends on the Results button being disabled.
        QCOMPARE(startReader({"Cancel", "Cancel"}), Outcome::Run);
        // A guest's results button is disabled; its handler shows the panel.
        w().btnInfoClick();
        // The answer is set before the click because the journal asks for the password while
        // click() is still running; setting it afterwards would be too late.
        script->answerPassword(QStringLiteral("админ"));
        ui<QPushButton>("btnKey")->click();
        QVERIFY(ui<QFrame>("pAdmin")->isVisible());
        ui<QPushButton>("btnAdminClose")->click();
        QVERIFY(!ui<QFrame>("pAdmin")->isVisible());
        ui<QPushButton>("btnTests")->click();
        QVERIFY(ui<QFrame>("pAll")->isVisible());
        // Opens the test area so that its controls are made. The test is then ended unanswered,
        // with the confirmation prepared beforehand for the same reason as the password.
        ui<QPushButton>("btnAllTest")->click();
        QVERIFY(!ui<QFrame>("pTest2")->isHidden());
        script->answerConfirm(true);
        ui<QPushButton>("btnTestEnd")->click();
        QVERIFY(!!ui<QFrame>("pTest2")->isHidden());
        // Neither of the two questions from init() was answered, hence 0 of 2.
        QCOMPARE(script->messages(), QStringList{QStringLiteral("Верных ответов: 0 из 2")});
        // Help hides the results and chapter panels, which leaves the start page on which the real
        // Tab presses below are made.
        ui<QPushButton>("btnHelp")->click();
        QVERIFY(!ui<QFrame>("pInfo")->isVisible());
        QVERIFY(!ui<QFrame>("pAll")->isVisible());
        // As the controls stand on screen: the sections, whichever panel
        // covers the content area, the page, the bottom row from the left,
        // the window buttons.
        const QStringList expected = {"btnLections",
                                      "btnLabs",
                                      "btnTests",
                                      "dbgGlava",
                                      "dbgTema",
                                      "dbgZadacha",
                                      "dbgTest",
                                      "btnGo",
                                      "btnAllTest",
                                      "btnSlovar",
                                      "lbTestVopr",
                                      "rbA",
                                      "rbB",
                                      "rbC",
                                      "rbD",
                                      "rbE",
                                      "wbTest",
                                      "btnTestEnd",
                                      "DBGrid2",
                                      "dbgHistory",
                                      "dbgAdmin1",
                                      "DBGrid3",
                                      "btnAdminExport",
                                      "btnAdminPassChange",
                                      "btnAdminClose",
                                      "WebBrowser",
                                      "btnHelp",
                                      "btnInfo",
                                      "edSearch",
                                      "btnKey",
                                      "btnAbout",
                                      "btnMinimize",
                                      "btnMaximize",
                                      "btnClose"};
        // The names are turned into widgets once, and a missing one fails here under its own name,
        // not later as a gap in the long comparison.
        QList<QWidget*> stops;
        for (const QString& name : expected) {
            auto* s = w().findChild<QWidget*>(name);
            QVERIFY2(s, qPrintable(name));
            stops << s;
        }
        // Walk the whole chain once and note, for every widget that Tab can
        // reach, the control it is (or belongs to), each run of one control
        // once.
        QStringList seen;
        // The focus chain is a ring, so the walk may begin anywhere; it starts at the first
        // expected name so that both lists line up, and stops on coming back to it.
        QWidget* c = ui<QPushButton>("btnLections");
        do {
            // Only the focus policy counts here, so hidden and disabled widgets are included. That
            // is how the order inside all panels can be checked while none of them is shown.
            if (c->focusPolicy() & Qt::TabFocus) {
                for (QWidget* s : stops) {
                    // Inner widgets, such as those inside a page viewer, are counted under the
                    // control that contains them. Focusable widgets that belong to no listed
                    // control are passed over.
                    if (c == s || s->isAncestorOf(c)) {
                        // Only neighbouring repeats are merged. If another control stood between
                        // two parts of the same one, its name would appear twice and the
                        // comparison would fail.
                        if (seen.isEmpty() || seen.last() != s->objectName())
                            seen << s->objectName();
                        break;
                    }
                }
            }
            c = c->nextInFocusChain();
        } while (c && c != ui<QPushButton>("btnLections"));
        QCOMPARE(seen, expected);

        // Tab itself, as a guest on the start page: the hidden panels are
        // passed over, and after the last button Tab comes round to the
        // first, not to the page. (Within the page Tab belongs to the page,
        // so the walk past the browser starts anew.)
        const auto tabFrom = [this](QWidget* from) {
            // Sets the starting point without a preceding Tab, so each call is independent of the
            // last and tests a single step.
            from->setFocus(Qt::OtherFocusReason);
            QTest::keyClick(from, Qt::Key_Tab);
            // The window's own record of its focus widget is used, which does not need the window
            // to be the active one. Focus on a widget inside the page viewer is reported as
            // "WebBrowser".
            QWidget* now = w().focusWidget();
            return !now ? QString()
                   : ui<tb::PageViewer>("WebBrowser")->isAncestorOf(now)
                       ? QStringLiteral("WebBrowser")
                       : now->objectName();
        };
        w().activateWindow();
        // One Tab from the last section button goes directly to the page: everything listed
        // between them belongs to a panel that is hidden now.
        QCOMPARE(tabFrom(ui<QPushButton>("btnTests")), QStringLiteral("WebBrowser"));
        // The guest's Results button is disabled: passed over.
        QCOMPARE(tabFrom(ui<QPushButton>("btnHelp")), QStringLiteral("edSearch"));
        QCOMPARE(tabFrom(ui<QPushButton>("btnKey")), QStringLiteral("btnAbout"));
        QCOMPARE(tabFrom(ui<QPushButton>("btnAbout")), QStringLiteral("btnMinimize"));
        // The last window button leads back to the first section button, which closes the ring.
        QCOMPARE(tabFrom(ui<QWidget>("btnClose")), QStringLiteral("btnLections"));
        // The guest's score above was the one message expected.
        endSession();
    }

    // The box has been shown and closed by the time click() returns; the harness has noted the
    // count and title, and the form is still there to be examined.
    void aboutBox() {
        ui<QPushButton>("btnAbout")->click();
        QCOMPARE(h->aboutShown, 1);
        QCOMPARE(h->aboutTitle, QStringLiteral("Об авторах"));
        TForm3& box = *h->program.Form3;
        QCOMPARE(tbtest::child<QLabel>(&box, "Label2")->text(), QStringLiteral("Сельвара"));
        // The course of these tests is in a file: the box says what that is
        // for, below the credits, and is taller by the note.
        auto* note = tbtest::child<QLabel>(&box, "lblFileCourse");
        QVERIFY(note);
        // Asks whether the note would be visible if the box were, so the answer holds although the
        // box is no longer on screen.
        QVERIFY(note->isVisibleTo(&box));
        QVERIFY(note->text().contains(QStringLiteral("одного доверенного компьютера")));
        QVERIFY(note->text().contains(QStringLiteral("самостоятельных занятий")));
        QCOMPARE(box.size(), QSize(331, 321));
        // From top to bottom the order must be credits, note, button, with no overlap; each top is
        // compared with the bottom of the one above.
        const QRect credits = tbtest::child<QLabel>(&box, "Label3")->geometry();
        QVERIFY(note->geometry().top() >= credits.bottom());
        QVERIFY(tbtest::child<QPushButton>(&box, "BitBtn1")->geometry().top() >=
                note->geometry().bottom());
        // The note wraps, so the height its text needs at the label's width must not exceed the
        // label's height, or the last lines would be cut off. The failure message gives the height
        // needed.
        QVERIFY2(note->heightForWidth(note->width()) <= note->height(),
                 qPrintable(QString::number(note->heightForWidth(note->width()))));
        QCOMPARE(tbtest::child<QPushButton>(&box, "BitBtn1")->text(), QStringLiteral("OK"));
        QCOMPARE(box.result(), int(QDialog::Accepted));
    }

    // Cancelling the sign-in does not end the program: it runs on as a guest. Results are closed
    // to a guest, while the topics of chapter 1 are listed and open as for a student.
    void guestCannotOpenResults() {
        QCOMPARE(startReader({"Cancel"}), Outcome::Run);
        QVERIFY(!ui<QPushButton>("btnInfo")->isEnabled());
        // The chapter grids work for a guest.
        w().btnLectionsClick();
        QCOMPARE(ui<tb::DbGrid>("dbgTema")->model()->rowCount(), 4);
        QVERIFY(ui<tb::Dataset>("tblTema")->setRecNo(1));
        w().btnGoClick();
        QCOMPARE(QDir::cleanPath(ui<tb::PageViewer>("WebBrowser")->requested()),
                 QDir::cleanPath(topicPage));
    }
};

// Supplies main() with an application object and runs the private slots. The moc output is
// included below because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_MAIN(TstReaderSections)
#include "tst_reader_sections.moc"
