// The reader's study tools through the main window: the textbook search and
// its hits, find on the page, zoom, printing to PDF.

#include <QFrame>
#include <QListWidget>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QProgressBar>
#include <QToolButton>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>
#include <QtTest>

#include "common/db/dataset.h"
#include "common/widgets/dbgrid.h"
#include "common/widgets/pageviewer.h"
#include "support/fixture.h"
#include "tst_reader_harness.h"

using tbtest::kLoadTimeout;
using Outcome = ReaderProgram::Outcome;

// Two tests compare this text with the whole list newMessages() returns, so a change of wording in
// the reader, or a second message beside it, fails both.
const QString kNothingToPrint = QStringLiteral("Нечего печатать: на экране нет страницы учебника.");

// Drives the whole reader through its main window, one fresh session per test function and per
// data row. init() builds the records and pages and starts the program, a test then acts through
// widgets, key presses and scripts run in the pages, and cleanup() fails the test if a message was
// shown that it did not collect. Loading, searching and page scripts finish later than the call
// that starts them, so the tests poll for a visible result before they compare.
class TstReaderSearch : public tbtest::ReaderTest {
    Q_OBJECT

    QString page1, page2, questionPage;

    // Runs a script in the page and returns its number result (-1 on none).
    // The messages shown since the last call.
    int messagesTaken = 0;
    // messagesTaken is a cursor into the session's message list, and each call returns what lies
    // beyond it and moves it to the end. With one message shown, the first call returns it and
    // sets the cursor to 1, and a second call returns an empty list. Reading a message here is
    // also what marks it as expected for cleanup().
    QStringList newMessages() {
        const QStringList all = script->messages();
        const QStringList fresh = all.mid(messagesTaken);
        messagesTaken = int(all.size());
        return fresh;
    }

    // The text twin of js(): it turns the engine's later answer into a return value by spinning
    // the event loop for up to 3 seconds. A null string means no answer came in that time, so
    // callers ask again until their own deadline.
    QString jsText(tb::PageViewer* viewer, const QString& script) {
        QString result;
        bool done = false;
        // The application world shares the document with the page's own scripts but not their
        // variables, so the query sees the marks without depending on what the page defines.
        viewer->view()->page()->runJavaScript(script, QWebEngineScript::ApplicationWorld,
                                              [&](const QVariant& v) {
                                                  result = v.toString();
                                                  done = true;
                                              });
        if (!QTest::qWaitFor([&] { return done; }, 3000))
            return QString();
        return result;
    }

    // Waits for a script's number in the same way as jsText(). No answer and an invalid result
    // both give -1, which neither a count of elements nor a width can be, while a valid result
    // that is not a number converts to 0.
    double js(tb::PageViewer* viewer, const QString& script) {
        double result = -1;
        bool done = false;
        viewer->view()->page()->runJavaScript(script, QWebEngineScript::ApplicationWorld,
                                              [&](const QVariant& v) {
                                                  result = v.isValid() ? v.toDouble() : -1;
                                                  done = true;
                                              });
        // Short: a call that a navigation overtakes never answers, and the
        // callers try again.
        if (!QTest::qWaitFor([&] { return done; }, 3000))
            return -1;
        return result;
    }

    // Theory, topic `row` (from 1), Open, and the page loaded.
    void openTopic(int row, const QString& title) {
        // The topic list has to be up before a record is chosen and opened. In the records of
        // init(), row 1 is t1.htm and row 2 is t2.htm.
        w().btnLectionsClick();
        QVERIFY(ui<tb::Dataset>("tblTema")->setRecNo(row));
        w().btnGoClick();
        // The caption shows the title of the loaded page, not the topic's name: row 1 is called
        // Первая in the table but is awaited as Определение производной. The wait proves a load
        // only if the caption read something else before, which holds for the calls in these
        // tests.
        QTRY_COMPARE_WITH_TIMEOUT(ui<QLabel>("lblCaption")->text(), title, kLoadTimeout);
    }

    // The key as the user presses it where the focus is.
    // Whether a search is still under way, as its status says.
    bool searching() {
        const QString status = ui<QLabel>("lblSearchStatus")->text();
        return status == QStringLiteral("Поиск…") ||
               status == QStringLiteral("Построение указателя поиска…");
    }

    // Sends the key to the widget that has the focus, which for a page is a widget inside the
    // viewer and not the viewer itself. It fails when nothing is focused, so a test sets the focus
    // first, through focusPage() or setFocus().
    void press(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QWidget* target = QApplication::focusWidget();
        QVERIFY(target);
        QTest::keyClick(target, Qt::Key(key), mods);
    }

    // Puts the keyboard focus inside a viewer's page so that press() reaches it. The window must
    // be active first, because an application without an active window has no focus widget. The
    // focus may arrive a little later and on a child of the viewer, hence the polling and the
    // ancestor check.
    void focusPage(tb::PageViewer* viewer) {
        w().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w()));
        viewer->focusDocument();
        QTRY_VERIFY(QApplication::focusWidget() &&
                    viewer->isAncestorOf(QApplication::focusWidget()));
    }

    void startTest() {
        w().btnTestsClick();
        // Level 1 and variant 1 are those of the single question that init() inserts; with other
        // values there would be no record to start from.
        QVERIFY(ui<tb::Dataset>("tblQuery")->locate("Uroven;Variant", {1, 1}));
        ui<QPushButton>("btnGo")->click();
        QVERIFY(!ui<QFrame>("pTest2")->isHidden());
    }

private slots:
    // Runs before each test function and each data row. Records and pages are written before the
    // reader starts, and the last wait leaves every test with a loaded start page, so that a later
    // change of caption can be taken as a new page.
    void init() {
        QVERIFY(newSession());
        QVERIFY(f->exec("INSERT INTO Glava (Nomer, Nazvanie) VALUES (1, 'Производная')"));
        // The File values are the same strings that writePage() gets below; a difference between
        // the two would leave a topic without its page.
        QVERIFY(
            f->exec("INSERT INTO Tema (NomerGlavy, Nomer, Nazvanie, File) VALUES "
                    "(1, 1, 'Первая', ?1), (1, 2, 'Вторая', ?2)",
                    {QStringLiteral("\\Данные\\1. Теория\\1\\t1.htm"),
                     QStringLiteral("\\Данные\\1. Теория\\1\\t2.htm")}));
        QVERIFY(
            f->exec("INSERT INTO Test (NomerGlavy, Uroven, Variant, Nomer, Otvet) VALUES "
                    "(1, 1, 1, 1, 'A')"));
        // The tests count on this wording: Производная and производную are the 2 marks, Слово,
        // слово and СЛОВО the 3 finds, and Ёмкий and ещё serve the rows about ё. Adding or
        // removing one of these words changes the expected numbers.
        page1 = f->writePage(QStringLiteral("\\Данные\\1. Теория\\1\\t1.htm"),
                             QStringLiteral("Определение производной"),
                             QStringLiteral("<p>Производная функции — предел. Слово, слово и "
                                            "ещё раз СЛОВО.</p><p>Ёмкий итог: производную "
                                            "находят по правилам.</p>"));
        page2 = f->writePage(QStringLiteral("\\Данные\\1. Теория\\1\\t2.htm"),
                             QStringLiteral("Правила"), QStringLiteral("<p>Сумма и разность.</p>"));
        // Производная is here to show that the book search leaves question pages out, and синуса
        // to give find on the page exactly one match; косинусу does not contain it, as its ending
        // differs.
        questionPage = f->writePage(QStringLiteral("\\Данные\\3. Тесты\\1\\V1.1.1.htm"),
                                    QStringLiteral("Вопрос"),
                                    QStringLiteral("<p>Производная синуса равна косинусу.</p>"));
        QVERIFY(!page1.isEmpty() && !page2.isEmpty() && !questionPage.isEmpty());
        // The title of this page is the caption that the wait at the end of init() looks for.
        QVERIFY(!f->writePage(QStringLiteral("\\Данные\\0. Справка\\Help.htm"),
                              QStringLiteral("Справка"))
                     .isEmpty());
        QVERIFY(!f->writePage(QStringLiteral("\\Данные\\4. Словарь\\Словарь.htm"),
                              QStringLiteral("Словарь"), QStringLiteral("<p>Предел.</p>"))
                     .isEmpty());
        QCOMPARE(startReader({QStringLiteral("Cancel")}), Outcome::Run);
        // A page asked for while the engine is still bringing up the start
        // page can be dropped by it; a student signs in first.
        QTRY_COMPARE_WITH_TIMEOUT(ui<QLabel>("lblCaption")->text(), QStringLiteral("Справка"),
                                  kLoadTimeout);
    }
    // Every message shown must have been expected by the test (newMessages).
    void cleanup() {
        // What remains is read before the session ends and checked after it, so the session is
        // closed even when the check fails. The null test covers an init() that stopped before
        // there was a script. The cursor goes back to 0 because the test object outlives the
        // session and the next one starts a new list.
        const QStringList rest = script ? script->messages().mid(messagesTaken) : QStringList();
        messagesTaken = 0;
        endSession();
        QVERIFY2(rest.isEmpty(), qPrintable(rest.join(QStringLiteral("; "))));
    }

    void searchOpensTheHitHighlighted() {
        // The chapter area is up: Enter in the entry searches and must not
        // press the window's default button Open as well.
        w().btnLectionsClick();
        // Remembers the page asked for so far; if Enter also pressed Open, the topic's page would
        // be requested and the comparison below would fail.
        const QString before = ui<tb::PageViewer>("WebBrowser")->requested();
        w().activateWindow();
        ui<QLineEdit>("edSearch")->setFocus();
        // Capitals and a plural form that the page does not contain, so a hit needs a search that
        // ignores case and word endings.
        tbtest::retype(ui<QLineEdit>("edSearch"), QStringLiteral("ПРОИЗВОДНЫЕ"));
        QTest::keyClick(ui<QLineEdit>("edSearch"), Qt::Key_Return);
        QCOMPARE(ui<tb::PageViewer>("WebBrowser")->requested(), before);
        QVERIFY(ui<QFrame>("pAll")->isVisible());
        QVERIFY(ui<QFrame>("pSearchHits")->isVisible());

        // The question page holds the word too, but is never a hit.
        QTRY_VERIFY_WITH_TIMEOUT(!searching(), kLoadTimeout);
        QCOMPARE(ui<QListWidget>("lbSearchHits")->count(), 1);
        QCOMPARE(ui<QLabel>("lblSearchStatus")->text(), QStringLiteral("Найдено страниц: 1"));
        const QString item = ui<QListWidget>("lbSearchHits")->item(0)->text();
        // A list entry carries the page's title, its chapter as number and name, and an excerpt
        // with the found word in bold.
        QVERIFY2(item.contains(QStringLiteral("Определение производной")) &&
                     item.contains(QStringLiteral("Глава 1. Производная")) &&
                     item.contains(QStringLiteral("<b>Производная</b>")),
                 qPrintable(item));
        QVERIFY(QFileInfo::exists(f->path() + QStringLiteral("/Tivalo.search")));

        // Choosing the hit opens its page as Open does.
        QTest::keyClick(ui<QListWidget>("lbSearchHits"), Qt::Key_Return);
        QVERIFY(!ui<QFrame>("pSearchHits")->isVisible());
        QVERIFY(ui<QFrame>("pAll")->isHidden());
        // Both paths are normalised, so a doubled separator or a dot segment does not count as a
        // different page.
        QCOMPARE(QDir::cleanPath(ui<tb::PageViewer>("WebBrowser")->requested()),
                 QDir::cleanPath(page1));
        QTRY_COMPARE_WITH_TIMEOUT(ui<QLabel>("lblCaption")->text(),
                                  QStringLiteral("Определение производной"), kLoadTimeout);
        // Every form of the word in the page's text is marked.
        // (A plain loop: QTRY's loop does not take a measure that waits
        // itself, like js(), well.)
        double marks = -1;
        // The marks may appear after the caption has changed, so the count is asked for again
        // until it is 2 or the time is up. An attempt that gets no answer yields -1 and simply
        // leads to the next one.
        QDeadlineTimer deadline(kLoadTimeout);
        while ((marks = js(ui<tb::PageViewer>("WebBrowser"),
                           QStringLiteral("document.querySelectorAll('mark').length"))) != 2.0 &&
               !deadline.hasExpired())
            QTest::qWait(100);
        QCOMPARE(marks, 2.0);
    }

    // Words written with ё are marked on the hit's page whichever way the
    // search wrote them.
    void hitPageMarksWordsWithYo_data() {
        // The expected text is the page's own spelling, as a mark wraps the words already there:
        // typing емкий must still mark Ёмкий, capital and ё included.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("marked");  // the marked words' texts, joined by "|"
        QTest::newRow("typed with ё") << "ёмкий"
                                      << "Ёмкий";
        QTest::newRow("typed with е") << "емкий"
                                      << "Ёмкий";
        QTest::newRow("ё inside a word") << "еще"
                                         << "ещё";
    }
    void hitPageMarksWordsWithYo() {
        QFETCH(QString, typed);
        QFETCH(QString, marked);
        tbtest::retype(ui<QLineEdit>("edSearch"), typed);
        QTest::keyClick(ui<QLineEdit>("edSearch"), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(!searching(), kLoadTimeout);
        // Only t1.htm has these words, so Enter on the list opens that page without choosing a
        // row.
        QCOMPARE(ui<QListWidget>("lbSearchHits")->count(), 1);
        QTest::keyClick(ui<QListWidget>("lbSearchHits"), Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(ui<QLabel>("lblCaption")->text(),
                                  QStringLiteral("Определение производной"), kLoadTimeout);
        // Joining the texts checks number and content together: a second marked word would give
        // something like Ёмкий|ещё and fail the comparison.
        const QString marks = QStringLiteral(
            "Array.from(document.querySelectorAll('mark')).map(m => m.textContent).join('|')");
        QString seen;
        QDeadlineTimer deadline(kLoadTimeout);
        while ((seen = jsText(ui<tb::PageViewer>("WebBrowser"), marks)) != marked &&
               !deadline.hasExpired())
            QTest::qWait(100);
        QCOMPARE(seen, marked);
    }

    void searchStatus_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("status");
        // Punctuation alone leaves no word to look for, and the reader has to ask for words
        // instead of reporting an empty result.
        QTest::newRow("no words") << "\"*()\""
                                  << "Введите слова для поиска.";
        // None of the pages written by init() has this word.
        QTest::newRow("not found") << "интеграл"
                                   << "Ничего не найдено.";
        // One topic page has Производная and the other Сумма, so a working OR would find both.
        // Taken as three plain words that must occur together, the entry matches no page.
        QTest::newRow("operators are words") << "производная OR сумма"
                                             << "Ничего не найдено.";
    }
    // The list is checked along with the status, so a message about finding nothing cannot stand
    // above leftover hits.
    void searchStatus() {
        QFETCH(QString, typed);
        QFETCH(QString, status);
        tbtest::retype(ui<QLineEdit>("edSearch"), typed);
        QTest::keyClick(ui<QLineEdit>("edSearch"), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(!searching(), kLoadTimeout);
        QCOMPARE(ui<QLabel>("lblSearchStatus")->text(), status);
        QCOMPARE(ui<QListWidget>("lbSearchHits")->count(), 0);
    }

    // The list shows the best 50 pages; when more hold the words, the
    // status says how many there are.
    void moreHitsThanTheListShows() {
        // Numbers 3 to 54 make 52 topics, following the 2 that init() created. They are added
        // while the reader is running but before this test's first search, which therefore has to
        // take them in.
        for (int n = 3; n <= 54; ++n) {
            const QString file = QStringLiteral("\\Данные\\1. Теория\\1\\i%1.htm").arg(n);
            QVERIFY(
                f->exec("INSERT INTO Tema (NomerGlavy, Nomer, Nazvanie, File) VALUES "
                        "(1, ?1, 'Интеграл', ?2)",
                        {n, file}));
            QVERIFY(!f->writePage(file, QStringLiteral("Интеграл %1").arg(n),
                                  QStringLiteral("<p>Интеграл суммы.</p>"))
                         .isEmpty());
        }
        tbtest::retype(ui<QLineEdit>("edSearch"), QStringLiteral("интеграл"));
        QTest::keyClick(ui<QLineEdit>("edSearch"), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(!searching(), kLoadTimeout);
        // With 52 matching pages the list stops at 50, and the status gives both numbers.
        QCOMPARE(ui<QListWidget>("lbSearchHits")->count(), 50);
        QCOMPARE(ui<QLabel>("lblSearchStatus")->text(),
                 QStringLiteral("Найдено страниц: 52, показаны первые 50"));
    }

    void clearButtonEmptiesTheEntry() {
        // The button comes with the entry's first text.
        tbtest::retype(ui<QLineEdit>("edSearch"), QStringLiteral("предел"));
        // The clear button of a line edit is a tool button that Qt makes as its child, so it is
        // found by type.
        auto* clear = ui<QLineEdit>("edSearch")->findChild<QToolButton*>();
        QVERIFY(clear);
        QTRY_VERIFY(clear->isVisible());
        QTest::mouseClick(clear, Qt::LeftButton, {}, clear->rect().center());
        QTRY_VERIFY(ui<QLineEdit>("edSearch")->text().isEmpty());
    }

    // The file goes before the first search while its record stays in the topic table, so the
    // search meets a topic it cannot read. It must still find Ёмкий on the other page and report 1
    // found and 1 skipped in the same label.
    void missingPageIsCounted() {
        QVERIFY(QFile::remove(page2));
        tbtest::retype(ui<QLineEdit>("edSearch"), QStringLiteral("ёмкие"));
        QTest::keyClick(ui<QLineEdit>("edSearch"), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(!searching(), kLoadTimeout);
        QCOMPARE(ui<QListWidget>("lbSearchHits")->count(), 1);
        QCOMPARE(ui<QLabel>("lblSearchStatus")->text(),
                 QStringLiteral("Найдено страниц: 1\nПропущено страниц (нет файла или он не "
                                "читается): 1."));
    }

    void searchAndPrintAreOffDuringATest() {
        int printDialogs = 0;
        // Stands in for showing dialogs: it counts each one and answers as if the user had
        // cancelled, so no test stops at an open window.
        w().setDialogRunner([&](QDialog&) {
            ++printDialogs;
            return int(QDialog::Rejected);
        });
        openTopic(1, QStringLiteral("Определение производной"));
        focusPage(ui<tb::PageViewer>("WebBrowser"));
        // A check on the check itself: outside a test the same key does bring up the dialog, so
        // the later count of 0 means that printing was refused and not that the key went astray.
        press(Qt::Key_P, Qt::ControlModifier);
        QCOMPARE(printDialogs, 1);
        printDialogs = 0;
        startTest();
        QTRY_VERIFY(!ui<QLineEdit>("edSearch")->isEnabled());
        // A view without a file page could also report that it is not loading, so the address has
        // to be a local file as well before the question page counts as ready.
        QTRY_VERIFY_WITH_TIMEOUT(ui<tb::PageViewer>("wbTest")->view()->url().isLocalFile() &&
                                     !ui<tb::PageViewer>("wbTest")->view()->page()->isLoading(),
                                 kLoadTimeout);
        focusPage(ui<tb::PageViewer>("wbTest"));
        press(Qt::Key_P, Qt::ControlModifier);
        QCOMPARE(printDialogs, 0);
        // Printing is off during a test, and said so.
        QCOMPARE(newMessages(), QStringList{"Во время теста страницы не печатаются."});
        // Ctrl+F on the question page finds on that page, not in the book.
        press(Qt::Key_F, Qt::ControlModifier);
        QVERIFY(ui<QFrame>("pFind")->isVisible());
        QVERIFY(ui<QLineEdit>("edFind")->hasFocus());
        tbtest::typeText(ui<QLineEdit>("edFind"), QStringLiteral("синуса"));
        QTRY_COMPARE_WITH_TIMEOUT(ui<QLabel>("lblFindCount")->text(), QStringLiteral("1 из 1"),
                                  kLoadTimeout);
        // The main page under the test panel has the focus after each
        // question loads; Ctrl+F still means the question page.
        QTest::keyClick(ui<QLineEdit>("edFind"), Qt::Key_Escape);
        QVERIFY(!ui<QFrame>("pFind")->isVisible());
        focusPage(ui<tb::PageViewer>("WebBrowser"));
        press(Qt::Key_F, Qt::ControlModifier);
        QVERIFY(ui<QFrame>("pFind")->isVisible());
        QVERIFY(ui<QLineEdit>("edFind")->hasFocus());
        // Nothing is typed this time: the find panel has kept синуса and searches again. The
        // topic's page does not contain that word, so 1 из 1 shows that the question page was
        // searched although the focus was on the main one.
        QTRY_COMPARE_WITH_TIMEOUT(ui<QLabel>("lblFindCount")->text(), QStringLiteral("1 из 1"),
                                  kLoadTimeout);
    }

    void findOnThePage() {
        openTopic(1, QStringLiteral("Определение производной"));
        focusPage(ui<tb::PageViewer>("WebBrowser"));
        press(Qt::Key_F, Qt::ControlModifier);
        QVERIFY(ui<QFrame>("pFind")->isVisible());
        QVERIFY(ui<QLineEdit>("edFind")->hasFocus());
        tbtest::typeText(ui<QLineEdit>("edFind"), QStringLiteral("слово"));
        // Слово, слово and СЛОВО make three matches because case is ignored. The steps below go
        // from 1 to 2 to 3 with F3 and back to 2 with Shift+F3, while the focus stays in the find
        // entry.
        QTRY_COMPARE_WITH_TIMEOUT(ui<QLabel>("lblFindCount")->text(), QStringLiteral("1 из 3"),
                                  kLoadTimeout);
        press(Qt::Key_F3);
        QTRY_COMPARE_WITH_TIMEOUT(ui<QLabel>("lblFindCount")->text(), QStringLiteral("2 из 3"),
                                  kLoadTimeout);
        press(Qt::Key_F3);
        QTRY_COMPARE_WITH_TIMEOUT(ui<QLabel>("lblFindCount")->text(), QStringLiteral("3 из 3"),
                                  kLoadTimeout);
        press(Qt::Key_F3, Qt::ShiftModifier);
        QTRY_COMPARE_WITH_TIMEOUT(ui<QLabel>("lblFindCount")->text(), QStringLiteral("2 из 3"),
                                  kLoadTimeout);
        // A Latin x occurs nowhere in the page's Cyrillic text, so the counter must give way to
        // the message.
        tbtest::typeText(ui<QLineEdit>("edFind"), QStringLiteral("x"));
        QTRY_COMPARE_WITH_TIMEOUT(ui<QLabel>("lblFindCount")->text(), QStringLiteral("Не найдено"),
                                  kLoadTimeout);
        press(Qt::Key_Escape);
        QVERIFY(ui<QFrame>("pFind")->isHidden());
        // Closing the panel has to hand the focus back to the page, or the next key would not
        // reach it.
        QVERIFY(ui<tb::PageViewer>("WebBrowser")->isAncestorOf(QApplication::focusWidget()));

        // With no page focused Ctrl+F goes to the search entry.
        w().btnLectionsClick();
        ui<tb::DbGrid>("dbgTema")->setFocus();
        QVERIFY(ui<tb::DbGrid>("dbgTema")->hasFocus());
        press(Qt::Key_F, Qt::ControlModifier);
        QVERIFY(ui<QLineEdit>("edSearch")->hasFocus());
        QVERIFY(ui<QFrame>("pFind")->isHidden());
    }

    void zoomIsKeptAcrossPagesAndTheTest() {
        // The zoom a page is shown at: the view's width in screen pixels
        // over the page's viewport in CSS pixels, both taken now.
        QString seen;
        // Measures the zoom from the page itself: a view 1000 pixels wide whose page reports 800
        // CSS pixels is shown at 1.25. Without a usable width the result is -1, which matches no
        // wanted zoom. The two widths are kept in seen for the failure message.
        const auto zoomOf = [this, &seen](tb::PageViewer* viewer) {
            const double css = js(viewer, QStringLiteral("window.innerWidth"));
            const double zoom = css > 0 ? viewer->view()->width() / css : -1;
            seen = QStringLiteral("%1 px / %2 css px").arg(viewer->view()->width()).arg(css);
            return zoom;
        };
        // Waits until the page shows at `want` (a plain loop: the measure
        // itself waits for the page's answer).
        const auto zoomed = [&](tb::PageViewer* viewer, double want) {
            // Measures at least once and then every 100 ms until the deadline. The margin of 0.02
            // absorbs the rounding of the page's width to whole pixels and is well below the
            // smallest step tested, 1.0 to 1.1.
            QDeadlineTimer deadline(kLoadTimeout);
            do {
                if (qAbs(zoomOf(viewer) - want) < 0.02)
                    return true;
                QTest::qWait(100);
            } while (!deadline.hasExpired());
            return false;
        };
        openTopic(1, QStringLiteral("Определение производной"));
        QVERIFY2(zoomed(ui<tb::PageViewer>("WebBrowser"), 1.0), qPrintable(seen));
        focusPage(ui<tb::PageViewer>("WebBrowser"));
        // The zoom moves through fixed steps, not by a constant amount: two presses go from 1.0
        // over 1.1 to 1.25, the wheel notch then gives 1.5, and Ctrl+minus returns to 1.25.
        press(Qt::Key_Plus, Qt::ControlModifier);
        press(Qt::Key_Plus, Qt::ControlModifier);
        QCOMPARE(ui<tb::PageViewer>("WebBrowser")->zoomFactor(), 1.25);
        // Ctrl+wheel over the page: one notch up.
        QWidget* surface = QApplication::focusWidget();
        // Qt counts wheel angles in eighths of a degree, so 120 is the 15 degrees of one ordinary
        // notch. The event goes to the focused widget inside the viewer, and sendEvent() delivers
        // it before returning, so the factor can be compared at once.
        QWheelEvent wheel(QPointF(20, 20), surface->mapToGlobal(QPointF(20, 20)), QPoint(),
                          QPoint(0, 120), Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase,
                          false);
        QApplication::sendEvent(surface, &wheel);
        QCOMPARE(ui<tb::PageViewer>("WebBrowser")->zoomFactor(), 1.5);
        press(Qt::Key_Minus, Qt::ControlModifier);
        QCOMPARE(ui<tb::PageViewer>("WebBrowser")->zoomFactor(), 1.25);
        // zoomFactor() gives the value the viewer holds; this confirms that the page is really
        // drawn at it.
        QVERIFY2(zoomed(ui<tb::PageViewer>("WebBrowser"), 1.25), qPrintable(seen));

        // Another page comes up zoomed as well.
        openTopic(2, QStringLiteral("Правила"));
        QVERIFY2(zoomed(ui<tb::PageViewer>("WebBrowser"), 1.25), qPrintable(seen));

        // So does the question page of a test.
        startTest();
        QTRY_VERIFY_WITH_TIMEOUT(ui<tb::PageViewer>("wbTest")->view()->url().isLocalFile() &&
                                     !ui<tb::PageViewer>("wbTest")->view()->page()->isLoading(),
                                 kLoadTimeout);
        QVERIFY2(zoomed(ui<tb::PageViewer>("wbTest"), 1.25), qPrintable(seen));

        focusPage(ui<tb::PageViewer>("wbTest"));
        // The reset is pressed on the question page but read from the main viewer, which shows
        // that the two share one zoom in both directions.
        press(Qt::Key_0, Qt::ControlModifier);
        QCOMPARE(ui<tb::PageViewer>("WebBrowser")->zoomFactor(), 1.0);
        QVERIFY2(zoomed(ui<tb::PageViewer>("wbTest"), 1.0), qPrintable(seen));
        // Ctrl+wheel over the question page (its view made with the test).
        QWidget* question = QApplication::focusWidget();
        QVERIFY(ui<tb::PageViewer>("wbTest")->isAncestorOf(question));
        QWheelEvent up(QPointF(20, 20), question->mapToGlobal(QPointF(20, 20)), QPoint(),
                       QPoint(0, 120), Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
        // From 1.0 one notch leads to 1.1, again read from the main viewer.
        QApplication::sendEvent(question, &up);
        QCOMPARE(ui<tb::PageViewer>("WebBrowser")->zoomFactor(), 1.1);
    }

    // Ctrl+P where no page of the textbook is shown says why nothing prints.
    void printWithoutAPage_data() {
        // The column selects how the textbook page is taken off the screen: by loading a blank
        // page, or by opening the results panel.
        QTest::addColumn<QString>("shown");
        QTest::newRow("no page") << "blank";
        QTest::newRow("the results panel") << "results";
    }
    void printWithoutAPage() {
        QFETCH(QString, shown);
        int printDialogs = 0;
        w().setDialogRunner([&](QDialog&) {
            ++printDialogs;
            return int(QDialog::Rejected);
        });
        // The focus is set while the start page is still shown, so that press() has a target once
        // the content is replaced.
        focusPage(ui<tb::PageViewer>("WebBrowser"));
        if (shown == QLatin1String("blank"))
            ui<tb::PageViewer>("WebBrowser")->showPage(QStringLiteral("about:blank"));
        else
            w().btnInfoClick();
        press(Qt::Key_P, Qt::ControlModifier);
        QCOMPARE(printDialogs, 0);
        // The list must hold exactly this one message; reading it here also keeps cleanup() from
        // failing the test.
        QCOMPARE(newMessages(), QStringList{kNothingToPrint});
    }

    void printToPdf() {
        const QString pdf = f->path() + QStringLiteral("/страница.pdf");
        int printDialogs = 0;
        // Plays a user who prints to a file: it points the dialog's own printer at a PDF and
        // accepts. Any other dialog is cancelled and not counted, so printDialogs counts print
        // dialogs alone.
        w().setDialogRunner([&](QDialog& d) {
            auto* dialog = qobject_cast<QPrintDialog*>(&d);
            if (!dialog)
                return int(QDialog::Rejected);
            ++printDialogs;
            dialog->printer()->setOutputFormat(QPrinter::PdfFormat);
            dialog->printer()->setOutputFileName(pdf);
            return int(QDialog::Accepted);
        });
        // The chapter area covers the page: nothing to print.
        w().btnLectionsClick();
        w().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w()));
        ui<tb::DbGrid>("dbgTema")->setFocus();
        press(Qt::Key_P, Qt::ControlModifier);
        QCOMPARE(printDialogs, 0);
        QCOMPARE(newMessages(), QStringList{kNothingToPrint});

        openTopic(1, QStringLiteral("Определение производной"));
        focusPage(ui<tb::PageViewer>("WebBrowser"));
        press(Qt::Key_P, Qt::ControlModifier);
        QCOMPARE(printDialogs, 1);
        // The engine writes the file after the key press has returned, so its size is polled.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(pdf).size() > 0, kLoadTimeout);

        QProcess text;
        // Needs the pdftotext tool on the search path; the dash sends the text to standard output.
        // If the tool cannot be started, the wait below fails the test.
        text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
        QVERIFY(text.waitForFinished(20000));
        const QString out = QString::fromUtf8(text.readAllStandardOutput());
        // One phrase comes from each paragraph of the page, so a PDF with just the beginning of
        // the text does not pass.
        QVERIFY2(out.contains(QStringLiteral("Производная функции")) &&
                     out.contains(QStringLiteral("находят по правилам")),
                 qPrintable(out));
    }

    // The reader closed while the engine still writes the PDF: the page
    // stays until the file is whole (it used to go at once, and the engine's
    // call back into it crashed the program now and then).
    void closingWhileAPdfIsWritten() {
        const QString pdf = f->path() + QStringLiteral("/закрыт.pdf");
        w().setDialogRunner([&](QDialog& d) {
            auto* dialog = qobject_cast<QPrintDialog*>(&d);
            if (!dialog)
                return int(QDialog::Rejected);
            dialog->printer()->setOutputFormat(QPrinter::PdfFormat);
            dialog->printer()->setOutputFileName(pdf);
            return int(QDialog::Accepted);
        });
        openTopic(1, QStringLiteral("Определение производной"));
        focusPage(ui<tb::PageViewer>("WebBrowser"));
        press(Qt::Key_P, Qt::ControlModifier);
        // There is no wait between the key press and this reset, so the PDF can still be in
        // progress when it begins.
        h.reset();
        // A plain check and not a polling one: the file must be there as soon as the reset
        // returns. The text is then read back, since a size above 0 does not prove a readable
        // document.
        QVERIFY(QFileInfo(pdf).size() > 0);
        QProcess text;
        text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
        QVERIFY(text.waitForFinished(20000));
        QVERIFY(QString::fromUtf8(text.readAllStandardOutput())
                    .contains(QStringLiteral("Производная функции")));
    }
};

// Provides main() with a QApplication, which the widgets need, and runs the private slots of the
// class. The moc output is included below because the class with Q_OBJECT is defined in a source
// file.
QTEST_MAIN(TstReaderSearch)
#include "tst_reader_search.moc"
