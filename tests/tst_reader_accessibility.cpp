// What a screen reader and a keyboard find in the reader: every interactive
// control of every window state named, in Russian; pages exposed to the
// accessibility bus; the student's whole path done with keys alone.

#include <QAbstractButton>
#include <QAccessible>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QListWidget>
#include <QRadioButton>
#include <QTextToSpeech>
#include <QWebEngineView>

#include "common/content/questionpage.h"
#include "common/course/pagepaths.h"
#include "common/course/passwords.h"
#include "common/widgets/dbgrid.h"
#include "common/widgets/style.h"
#include "reader/logic/testlogic.h"
#include "reader/widgets/readaloud.h"
#include "support/accessibility.h"
#include "tst_reader_harness.h"

using Outcome = ReaderProgram::Outcome;

// Each test gets a new session with a seeded course, starts the reader through startReader() and
// then works on the real windows. Answers to modal questions are put into the script beforehand,
// because the click or key that raises the question does not return until it is answered.
class TstReaderAccessibility : public tbtest::ReaderTest {
    Q_OBJECT

    // Fails on every unnamed control of root's window, listing them all.
    void verifyAllNamed(QWidget* root, const QString& state) {
        QStringList unnamed;
        const QStringList lines = tbtest::describe(tbtest::accessibleControls(root), &unnamed);
        // An empty list would let the next check pass without having looked at a single control.
        QVERIFY2(!lines.isEmpty(), qPrintable(state));
        QVERIFY2(unnamed.isEmpty(),
                 qPrintable(state + QStringLiteral(": unnamed: ") + unnamed.join("; ")));
        // The full list goes to the log so that a person can judge the wording of the names, which
        // the check itself cannot.
        qInfo().noquote() << state << "\n  " << lines.join(QStringLiteral("\n   "));
    }

    // Presses Tab (or Shift+Tab) where the keyboard is until the focus is on
    // the control named name ("rb*": any name that begins so); false when it
    // is not reached in 80 presses.
    bool tabTo(const QString& name, bool forward = true) {
        // The trail covers this call only, so the warning shows the way of the attempt that
        // failed.
        trail_.clear();
        for (int i = 0; i < 80; ++i) {
            QWidget* f = QApplication::focusWidget();
            // A trailing star is cut off and the rest compared as a prefix: "rb*" accepts rbA, rbB
            // and so on. With no focus at all, f is null and nothing matches.
            const bool match = name.endsWith(QLatin1Char('*'))
                                   ? f && f->objectName().startsWith(name.chopped(1))
                                   : f && f->objectName() == name;
            if (match && f->isVisible())
                return true;
            trail_ << (f ? QString::fromLatin1(f->metaObject()->className()) + ":" + f->objectName()
                         : QStringLiteral("-"));
            // Without a focused widget the key goes to the main window, which gives the search a
            // way to start. Going back needs both Key_Backtab and the Shift modifier, as a real
            // keyboard sends them.
            QTest::keyClick(f ? f : static_cast<QWidget*>(&w()),
                            forward ? Qt::Key_Tab : Qt::Key_Backtab,
                            forward ? Qt::NoModifier : Qt::ShiftModifier);
            // A page hands the focus back through its renderer, a while later.
            for (int t = 0; t < 40 && QApplication::focusWidget() == f; ++t)
                QTest::qWait(25);
        }
        qWarning().noquote() << "Tab trail:" << trail_.join(" ");
        return false;
    }
    // The class and object name of each widget tabTo() passed, kept for its warning.
    QStringList trail_;
    // Sends a key to whatever has the focus, as a keyboard would, and fails when nothing has it.
    // Pending events are processed afterwards so that the caller sees the effect of the key.
    void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QWidget* f = QApplication::focusWidget();
        QVERIFY(f);
        QTest::keyClick(f, k, mods);
        QCoreApplication::processEvents();
    }

    // Fills the course before the reader starts: one topic, one problem, two tests and one
    // student. Chapter 1 has two questions with answers A and B, which the keyboard path and the
    // question list both count on.
    void seed() {
        QVERIFY(
            f->exec("INSERT INTO Glava (Nomer, Nazvanie) VALUES (1, 'Пределы'), "
                    "(3, 'Функции')"));
        QVERIFY(
            f->exec("INSERT INTO Tema (NomerGlavy, Nomer, Nazvanie, File) VALUES "
                    "(1, 1, 'Понятие предела', '\\Данные\\t1.htm')"));
        QVERIFY(
            f->exec("INSERT INTO Zadacha (NomerGlavy, Nomer, Nazvanie, File) VALUES "
                    "(1, 1, 'Задача', '\\Данные\\z1.htm')"));
        QVERIFY(
            f->exec("INSERT INTO Test (NomerGlavy, Uroven, Variant, Nomer, Otvet) VALUES "
                    "(1, 1, 1, 1, 'A'), (1, 1, 1, 2, 'B'), (3, 1, 1, 1, 'C')"));
        f->writePage(QStringLiteral("\\Данные\\t1.htm"), QStringLiteral("Понятие предела"));
        // The first question in the course's question template, the second
        // a page of another form.
        QFile page(tb::resolvePage(f->path(), tb::questionPageRelative("1", "1", "1", "1")));
        // QFile creates no folders, so the chapter's folder must be there before the page is
        // opened for writing.
        QDir().mkpath(QFileInfo(page).absolutePath());
        QVERIFY(page.open(QIODevice::WriteOnly));
        page.write(tb::renderQuestionPage({QStringLiteral("Вопрос 1"),
                                           QStringLiteral("Чему равен предел последовательности?"),
                                           {QStringLiteral("Нулю"), QStringLiteral("Единице")}},
                                          QString()));
        // Closing writes out the buffered text before the reader loads the page.
        page.close();
        // The options are an ordinary list here, without the template's markup, so they cannot be
        // read out of the page. questionListSaysNumberCountAndState uses this page to see the
        // answer buttons fall back to their letters.
        f->writePage(tb::questionPageRelative("1", "1", "1", "2"), QStringLiteral("Вопрос 2"),
                     QStringLiteral("<p>Чему равен предел функции?</p>"
                                    "<ol type=\"A\"><li>Нулю</li><li>Единице</li></ol>"));
        // The password is stored as a hash, bound as a parameter; the tests sign in with the plain
        // text "1".
        QVERIFY(f->exec("INSERT INTO Users (Name, Pass) VALUES ('Смирнова', ?1)",
                        {tb::PasswordHash(QStringLiteral("1"))}));
    }

public:
    // QTEST_MAIN calls this before it constructs the application, so the environment is settled
    // before the web engine reads it. It hides the base class's function of the same name and
    // therefore has to call it.
    static void initMain() {
        // As shipped: the program turns the pages' accessibility on itself.
        qunsetenv("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY");
        tbtest::ReaderTest::initMain();
    }

private slots:
    // Set once, before the first test: the palette belongs to the application and outlasts the
    // sessions. colourContrastMeetsAA measures this palette.
    void initTestCase() { tb::applyAccessibleColours(); }
    // The course is seeded after the session exists and before any test starts the reader on it.
    void init() {
        QVERIFY(newSession());
        seed();
    }
    void cleanup() { endSession(); }

    // One walk per state of the windows.
    void everyControlOfEveryStateIsNamed() {
        // Keeps the walk to a single pass if the callback is called again. It is set on the
        // callback's last line: a failed QVERIFY inside leaves only the lambda, and the flag then
        // stays false for the check after startReader().
        bool signInWalked = false;
        QCOMPARE(startReader({QStringLiteral("OK|Смирнова|1")},
                             [&](TForm1&, TForm2& f2) {
                                 if (signInWalked)
                                     return;
                                 f2.show();
                                 QVERIFY(QTest::qWaitForWindowExposed(&f2));
                                 verifyAllNamed(&f2, QStringLiteral("sign-in"));
                                 // The window is shown only for the walk and hidden again before
                                 // the scripted sign-in goes on.
                                 f2.hide();
                                 signInWalked = true;
                             }),
                 Outcome::Run);
        QVERIFY(signInWalked);
        w().show();
        QVERIFY(QTest::qWaitForWindowExposed(&w()));
        verifyAllNamed(&w(), QStringLiteral("main window, help page"));
        ui<QAbstractButton>("btnLections")->click();
        verifyAllNamed(&w(), QStringLiteral("lectures"));
        {
            // A grid gives its column titles with its cells.
            QAccessibleInterface* t =
                QAccessible::queryAccessibleInterface(ui<QWidget>("dbgGlava"));
            QVERIFY(t && t->tableInterface());
            QCOMPARE(t->tableInterface()->columnDescription(1), QStringLiteral("Название главы"));
            QAccessibleInterface* cell = t->tableInterface()->cellAt(0, 1);
            QVERIFY(cell && cell->tableCellInterface());
            const QList<QAccessibleInterface*> headers =
                cell->tableCellInterface()->columnHeaderCells();
            QCOMPARE(headers.size(), 1);
            QCOMPARE(headers[0]->text(QAccessible::Name), QStringLiteral("Название главы"));
        }
        ui<QAbstractButton>("btnLabs")->click();
        verifyAllNamed(&w(), QStringLiteral("problems"));
        ui<QAbstractButton>("btnTests")->click();
        verifyAllNamed(&w(), QStringLiteral("tests"));
        ui<QAbstractButton>("btnGo")->click();
        // The panel may come up only after further events, so the check is repeated until it is
        // visible.
        QTRY_VERIFY(ui<QFrame>("pTest2")->isVisible());
        verifyAllNamed(&w(), QStringLiteral("chapter test"));
        // The answer is queued before the click, because ending the test asks for confirmation
        // while the click is still being handled.
        script->answerConfirm(true);
        ui<QAbstractButton>("btnTestEnd")->click();
        ui<QAbstractButton>("btnInfo")->click();
        verifyAllNamed(&w(), QStringLiteral("results"));
        // The password prompt opens within the click on btnKey, so its answer too has to be
        // waiting.
        script->answerPassword(QString());
        ui<QAbstractButton>("btnKey")->click();
        verifyAllNamed(&w(), QStringLiteral("journal"));
    }

    // Sign-in, a topic's page, a chapter test to its mark, the final test and
    // closing, with keys alone.
    void studentsPathByKeyboard() {
        // No scripted sign-in is given: the callback types the name and password into the window
        // itself.
        QCOMPARE(startReader({},
                             [](TForm1&, TForm2& f2) {
                                 f2.show();
                                 f2.activateWindow();
                                 QVERIFY(QTest::qWaitForWindowActive(&f2));
                                 QWidget* name = tbtest::child<QComboBox>(&f2, "cbxUser");
                                 // In an editable combo box the focus may sit on the inner line
                                 // edit, so either the box or a descendant of it counts.
                                 QTRY_VERIFY(name->hasFocus() ||
                                             name->isAncestorOf(QApplication::focusWidget()));
                                 // The text goes to the focused widget and not to a control looked
                                 // up by name, so a wrong focus order would make the sign-in fail.
                                 tbtest::typeText(QApplication::focusWidget(),
                                                  QStringLiteral("Смирнова"));
                                 QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                                 QCOMPARE(QApplication::focusWidget()->objectName(),
                                          QStringLiteral("edPass"));
                                 tbtest::typeText(QApplication::focusWidget(), QStringLiteral("1"));
                                 QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
                                 f2.hide();
                             }),
                 Outcome::Run);
        // Shows that the sign-in typed by keys was accepted, before the main window is used.
        QCOMPARE(h->form2().Tag(), 1);
        w().show();
        // QApplication::focusWidget() is null while no window of the program is active, and both
        // tabTo() and key() depend on it.
        w().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w()));

        // Theory: the chapter's topic opens with Enter.
        QVERIFY(tabTo("btnLections"));
        key(Qt::Key_Space);
        QVERIFY(tabTo("dbgTema"));
        key(Qt::Key_Return);
        QTRY_VERIFY(ui<tb::PageViewer>("WebBrowser")->requested().endsWith("t1.htm"));

        // A chapter test: the questions answered, finished, the mark stored.
        QVERIFY(tabTo("btnTests"));
        key(Qt::Key_Space);
        QVERIFY(tabTo("dbgTest"));
        key(Qt::Key_Return);
        QTRY_VERIFY(ui<QFrame>("pTest2")->isVisible());
        auto* list = ui<QListWidget>("lbTestVopr");
        QTRY_VERIFY(list->hasFocus());
        // The test keeps its questions by id in its own order, so the right answer is looked up by
        // id further down instead of being assumed from the row.
        const QStringList ids = w().testState().QuestionIds;
        QCOMPARE(ids.size(), 2);
        for (int i = 0; i < ids.size(); ++i) {
            // Goes backwards, since after an answer the focus is on the answer buttons and the
            // list lies before them.
            QVERIFY(tabTo("lbTestVopr", false));
            // The list opens on row 0, so Down is needed only from the second question on.
            if (i > 0)
                key(Qt::Key_Down);
            QCOMPARE(list->currentRow(), i);
            const QString right = dbRows("SELECT Otvet FROM Test WHERE id = ?1", {ids[i]}).value(0);
            // Tab reaches the answers once; the arrows choose among them.
            QVERIFY(tabTo(QStringLiteral("rb*")));
            // The buttons' names differ in the last letter only, so comparing them as text gives
            // the direction: from rbA to rbB is Right, from rbC to rbB is Left. Five presses at
            // most keep a stuck focus from looping forever; the comparison after the loop then
            // fails.
            for (int k = 0; k < 5 && QApplication::focusWidget()->objectName() != "rb" + right; ++k)
                key(QApplication::focusWidget()->objectName() < "rb" + right ? Qt::Key_Right
                                                                             : Qt::Key_Left);
            QCOMPARE(QApplication::focusWidget()->objectName(), "rb" + right);
            // When the focus is on the right button from the start no arrow is pressed, and it is
            // Space that makes the choice.
            key(Qt::Key_Space);
            QCOMPARE(w().testState().GivenAnswers.value(i), right);
        }
        // One letter for each of the two questions gives a joined length of 2, so no answer is
        // missing or doubled.
        QCOMPARE(w().testState().GivenAnswers.join(QString()).size(), 2);
        QVERIFY(tabTo("btnTestEnd"));
        script->answerConfirm(true);
        key(Qt::Key_Space);
        QTRY_VERIFY(ui<QFrame>("pTest2")->isHidden());
        // Both answers of the first level were right, which stores 3 as Tur1 and as Itog. The
        // student is the only user in a new database and so has id 1.
        QCOMPARE(dbRows("SELECT Tur1, Itog FROM Results WHERE id_name = 1 AND NomerGlavy = 1"),
                 QStringList{"3|3"});

        // The final test, finished by keys.
        QVERIFY(tabTo("btnAllTest"));
        key(Qt::Key_Space);
        QTRY_VERIFY(ui<QFrame>("pTest2")->isVisible());
        // The final test is ended without answering: only the way in and out by keys is looked at
        // here.
        QVERIFY(tabTo("btnTestEnd"));
        script->answerConfirm(true);
        key(Qt::Key_Space);
        QTRY_VERIFY(ui<QFrame>("pTest2")->isHidden());

        // Ctrl+Q closes the reader.
        key(Qt::Key_Q, Qt::ControlModifier);
        QTRY_VERIFY(!w().isVisible());
    }

    // A page that a panel covers is never reached by Tab, forwards or back.
    void tabNeverEntersACoveredPage() {
        // Goes round with 40 presses in each direction.
        QCOMPARE(startReader({QStringLiteral("OK|Смирнова|1")}), Outcome::Run);
        w().show();
        w().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w()));
        w().btnTestsClick();
        auto* page = ui<tb::PageViewer>("WebBrowser");
        QTest::qWait(50);
        for (bool forward : {true, false}) {
            for (int i = 0; i < 40; ++i) {
                key(forward ? Qt::Key_Tab : Qt::Key_Backtab,
                    forward ? Qt::NoModifier : Qt::ShiftModifier);
                // A page takes the focus through its renderer with a delay; checking at once could
                // miss it.
                QTest::qWait(10);
                QWidget* f = QApplication::focusWidget();
                // The web view puts the focus on a widget inside itself, so descendants of the
                // page are excluded along with the page. Losing the focus altogether is a failure
                // too.
                QVERIFY2(f && !page->isAncestorOf(f) && f != page,
                         qPrintable(f ? f->objectName() : QStringLiteral("no focus")));
            }
        }
    }

    // Alt+F4 closes the reader, and during a test asks first as the close
    // box does.
    void altF4AsksDuringATest() {
        QCOMPARE(startReader({QStringLiteral("OK|Смирнова|1")}), Outcome::Run);
        w().show();
        w().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w()));
        w().btnTestsClick();
        ui<QAbstractButton>("btnGo")->click();
        QTRY_VERIFY(ui<QFrame>("pTest2")->isVisible());
        script->answerConfirm(false);
        // The key goes straight to the focused widget and not through the window manager, so it is
        // the program's own handling of Alt+F4 that is tested.
        key(Qt::Key_F4, Qt::AltModifier);
        // A used-up answer proves that the question was asked; a visible window alone would also
        // result if the key did nothing.
        QCOMPARE(script->pending(), 0);
        QVERIFY(w().isVisible());
        // The second time the answer is yes, and the same key closes the window with the test
        // still running.
        script->answerConfirm(true);
        key(Qt::Key_F4, Qt::AltModifier);
        QTRY_VERIFY(!w().isVisible());
    }

    // The skin's window buttons are buttons to a screen reader: named,
    // reached by Tab and pressed through their action, pictures unchanged.
    void windowButtonsArePressable() {
        QCOMPARE(startReader({QStringLiteral("OK|Смирнова|1")}), Outcome::Run);
        w().show();
        QVERIFY(QTest::qWaitForWindowExposed(&w()));
        auto* max = tbtest::child<QWidget>(&w(), "btnMaximize");
        // TabFocus is one bit of the policy, so the check also accepts StrongFocus and WheelFocus.
        QVERIFY(max->focusPolicy() & Qt::TabFocus);
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(max);
        QVERIFY(a);
        QCOMPARE(a->role(), QAccessible::Button);
        QCOMPARE(a->text(QAccessible::Name), QStringLiteral("Развернуть"));
        QVERIFY(a->actionInterface());
        QVERIFY(a->actionInterface()->actionNames().contains(
            QAccessibleActionInterface::pressAction()));
        // Goes through the action interface, the way a screen reader presses a button, with no
        // mouse event.
        a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTRY_VERIFY(w().isMaximized());
        // The name follows the state: once maximized, the same button offers to restore.
        QCOMPARE(a->text(QAccessible::Name), QStringLiteral("Восстановить"));
        // Space on the focused close box closes.
        auto* close = tbtest::child<QWidget>(&w(), "btnClose");
        // The reason given is Tab, so the button gets the focus as it would from the keyboard.
        close->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(close->hasFocus());
        QTest::keyClick(close, Qt::Key_Space);
        QTRY_VERIFY(!w().isVisible());
    }

    // The question's page reaches the accessibility tree as shipped (the
    // variable unset at the start, initMain): its text and options in order.
    void questionPageIsReadByAScreenReader() {
        // Qt builds its accessibility tree only when something asks for it. No screen reader runs
        // during the test, so it is switched on by hand, and before the pages are created.
        QAccessible::setActive(true);
        QCOMPARE(startReader({QStringLiteral("OK|Смирнова|1")}), Outcome::Run);
        w().show();
        QVERIFY(QTest::qWaitForWindowExposed(&w()));
        w().btnTestsClick();
        ui<QAbstractButton>("btnGo")->click();
        QTRY_VERIFY(ui<QFrame>("pTest2")->isVisible());
        auto* page = ui<tb::PageViewer>("wbTest");
        // Collects names, values and text contents depth first, so the position in the joined
        // string follows the order of the tree. A text met twice is kept once, at its first place,
        // since a parent often repeats its child's text.
        const auto texts = [page] {
            QStringList out;
            std::function<void(QAccessibleInterface*, int)> walk = [&](QAccessibleInterface* a,
                                                                       int depth) {
                // The depth limit keeps a tree that is still changing or refers back to itself
                // from recursing without end.
                if (!a || depth > 30)
                    return;
                for (QAccessible::Text t : {QAccessible::Name, QAccessible::Value}) {
                    const QString s = a->text(t).simplified();
                    if (!s.isEmpty() && !out.contains(s))
                        out << s;
                }
                if (QAccessibleTextInterface* ti = a->textInterface()) {
                    const QString s = ti->text(0, ti->characterCount()).simplified();
                    if (!s.isEmpty() && !out.contains(s))
                        out << s;
                }
                for (int i = 0; i < a->childCount(); ++i)
                    walk(a->child(i), depth + 1);
            };
            walk(QAccessible::queryAccessibleInterface(page->view()), 0);
            return out.join(QLatin1Char('|'));
        };
        // The renderer delivers its tree some time after loading, so the whole walk is repeated
        // until the question's text turns up.
        QTRY_VERIFY_WITH_TIMEOUT(texts().contains(QStringLiteral("предел")), tbtest::kLoadTimeout);
        const QString all = texts();
        // Holds for whichever question opens first: both pages have the same words in the same
        // order. indexOf gives -1 for a missing text, so a missing first option breaks the first
        // comparison and a missing second one the second.
        QVERIFY2(all.indexOf(QStringLiteral("предел")) < all.indexOf(QStringLiteral("Нулю")) &&
                     all.indexOf(QStringLiteral("Нулю")) < all.indexOf(QStringLiteral("Единице")),
                 qPrintable(all));
        // Ends the running test, with its confirmation answered, before the session is closed.
        script->answerConfirm(true);
        ui<QAbstractButton>("btnTestEnd")->click();
    }

    // Ctrl+R reads the page aloud; where the computer has no speech service
    // it says so in Russian.
    void readAloudSaysWhenThereIsNoSpeechService() {
        // With an engine installed the reader would speak instead of showing the message, so the
        // test has nothing to check there.
        if (!QTextToSpeech::availableEngines().isEmpty())
            QSKIP("a speech engine is installed here: nothing to say about its absence");
        QCOMPARE(startReader({QStringLiteral("OK|Смирнова|1")}), Outcome::Run);
        w().show();
        w().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w()));
        // Opens the help page, so that there is a page to read aloud.
        w().btnHelpClick();
        QTest::keyClick(&w(), Qt::Key_R, Qt::ControlModifier);
        // Compares the whole list of messages: exactly one must appear, and it may take as long as
        // a page load.
        QTRY_COMPARE_WITH_TIMEOUT(script->messages(), QStringList{ReadAloud::kNoEngine},
                                  tbtest::kLoadTimeout);
    }

    // Checks what is spoken for the list and for the answer buttons: each row tells its place, the
    // total and whether it is answered, and each button its letter with the option's text where
    // that is known.
    void questionListSaysNumberCountAndState() {
        QCOMPARE(startReader({QStringLiteral("OK|Смирнова|1")}), Outcome::Run);
        w().btnTestsClick();
        ui<QAbstractButton>("btnGo")->click();
        auto* list = ui<QListWidget>("lbTestVopr");
        QCOMPARE(list->count(), 2);
        // The answer buttons carry the options where the page gives them.
        const auto names = [this] {
            QStringList out;
            for (const char* n : {"rbA", "rbB", "rbC"})
                out << w().findChild<QRadioButton*>(QString::fromLatin1(n))->accessibleName();
            return out;
        };
        // The place of the template question is looked up through its id, since the test's order
        // need not follow the question numbers. With two questions the other row is 1 - first: 1
        // for 0, and 0 for 1.
        const int first = w().testState().QuestionIds.indexOf(
            dbRows("SELECT id FROM Test WHERE NomerGlavy = 1 AND Nomer = 1").value(0));
        list->setCurrentRow(first);
        // The page has two options, so the third button is named by its letter alone.
        QCOMPARE(names(), QStringList({"Ответ A: Нулю", "Ответ B: Единице", "Ответ C"}));
        list->setCurrentRow(1 - first);
        // The option texts of the question before must not linger on the buttons.
        QCOMPARE(names(), QStringList({"Ответ A", "Ответ B", "Ответ C"}));
        list->setCurrentRow(0);
        // Row 0 has been opened by now, but opening a question does not count as answering it.
        QCOMPARE(list->item(0)->data(Qt::AccessibleTextRole).toString(),
                 QStringLiteral("Вопрос 1 из 2, не отвечен"));
        list->setCurrentRow(1);
        w().findChild<QRadioButton*>(QStringLiteral("rbA"))->click();
        QCOMPARE(list->item(1)->data(Qt::AccessibleTextRole).toString(),
                 QStringLiteral("Вопрос 2 из 2, отвечен"));
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(list);
        QVERIFY(a && a->childCount() == 2);
        // The role's text has to arrive as the child's name too, since that is what a screen
        // reader asks for.
        QCOMPARE(a->child(1)->text(QAccessible::Name), QStringLiteral("Вопрос 2 из 2, отвечен"));
        script->answerConfirm(true);
        ui<QAbstractButton>("btnTestEnd")->click();
    }

    // Level AA of WCAG asks for a ratio of at least 4.5 for text and 3 for parts of the interface.
    // The highlight is therefore measured twice, against the text on it and against the window
    // around it.
    void colourContrastMeetsAA() {
        const QPalette p = QApplication::palette();
        QVERIFY(tb::contrastRatio(p.color(QPalette::Highlight),
                                  p.color(QPalette::HighlightedText)) >= 4.5);
        QVERIFY(tb::contrastRatio(p.color(QPalette::Highlight), p.color(QPalette::Window)) >= 3);
        QVERIFY(tb::contrastRatio(p.color(QPalette::PlaceholderText), p.color(QPalette::Base)) >=
                4.5);
    }
};

// The tests work with real windows and focus, so a full QApplication is needed here.
QTEST_MAIN(TstReaderAccessibility)
#include "tst_reader_accessibility.moc"
