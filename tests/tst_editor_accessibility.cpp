// What a screen reader and a keyboard find in the editor: every interactive
// control of every window state named, in Russian; the teacher's work done
// with keys alone, and nothing written by walking through the grids.

#include <QApplication>
#include <QPlainTextEdit>
#include <QtTest>

#include "common/widgets/passwordprompt.h"
#include "common/widgets/style.h"
#include "editor/windows/pagewindow.h"
#include "editor/windows/questionform.h"
#include "support/accessibility.h"
#include "tst_editor_helpers.h"

// Checks the editor's windows through their accessible names and works the main window by
// synthesized keys, comparing the database with what was typed. Each test seeds its own Editor, so
// the two share no data. Keys go to whichever widget has the application's focus, so the main
// window must be active before the first one is sent. The environment is prepared in initMain,
// before the application object exists, and the colours are applied before a window is shown.
class TstEditorAccessibility : public QObject {
    Q_OBJECT

    void verifyAllNamed(QWidget* root, const QString& state) {
        QStringList unnamed;
        const QStringList lines = tbtest::describe(tbtest::accessibleControls(root), &unnamed);
        // An empty list would let the check for unnamed controls pass without looking at one. A
        // failed QVERIFY leaves only this helper: the test is marked as failed, but the caller
        // goes on to the next state.
        QVERIFY2(!lines.isEmpty(), qPrintable(state));
        QVERIFY2(unnamed.isEmpty(),
                 qPrintable(state + QStringLiteral(": unnamed: ") + unnamed.join("; ")));
        // noquote keeps the line breaks real instead of printing them as escapes, so the log shows
        // one control per line.
        qInfo().noquote() << state << "\n  " << lines.join(QStringLiteral("\n   "));
    }

    // Two chapters, one topic, no problems and two questions, both in chapter 1. The keyboard test
    // compares against exactly these rows and counts. The empty password set here is the one it
    // later gives to the password dialog.
    static void seed(edtest::Editor& e) {
        e.setAdminPassword(QString());
        QVERIFY(
            e.folder.exec("INSERT INTO Glava (Nomer, Nazvanie) VALUES (1, 'Пределы'), "
                          "(2, 'Производная')"));
        QVERIFY(
            e.folder.exec("INSERT INTO Tema (NomerGlavy, Nomer, Nazvanie, File) VALUES "
                          "(1, 1, 'Понятие предела', '\\Данные\\t1.htm')"));
        QVERIFY(
            e.folder.exec("INSERT INTO Test (NomerGlavy, Uroven, Variant, Nomer, Otvet) "
                          "VALUES (1, 1, 1, 1, 'A'), (1, 1, 1, 2, 'C')"));
    }

    // Tab (or Shift+Tab) until the focus is on name; false after 80 presses.
    static bool tabTo(const QString& name) {
        for (int i = 0; i < 80; ++i) {
            QWidget* f = QApplication::focusWidget();
            if (f && f->objectName() == name && f->isVisible())
                return true;
            QTest::keyClick(f, Qt::Key_Tab);
            // The focus may move only after keyClick has returned, so each press waits up to 40 ×
            // 25 ms, one second, for it. Without the wait a second Tab could skip the control
            // looked for.
            for (int t = 0; t < 40 && QApplication::focusWidget() == f; ++t)
                QTest::qWait(25);
        }
        return false;
    }
    static void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        // The focus widget is asked for anew at each key, since the key before may have moved the
        // focus. Running the pending events then lets queued work finish before the caller looks
        // at the result.
        QTest::keyClick(QApplication::focusWidget(), k, mods);
        QCoreApplication::processEvents();
    }
    // Typed text to the focused control (the grid opens its editor on the
    // first character).
    static void type(const QString& text) {
        for (const QChar ch : text) {
            QWidget* target = QApplication::focusWidget();
            // Key code 0 with the character as text: QTest's own typing goes through Latin-1 and
            // would lose Cyrillic letters.
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(target, &press);
            QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
            // Asks for the focus again, because the press may have opened the grid's cell editor,
            // which then takes the release and the characters that follow.
            QApplication::sendEvent(QApplication::focusWidget(), &release);
        }
    }

public:
    // QTEST_MAIN calls this before it creates the application. The variable is cleared first, so
    // that a value inherited from the shell does not decide the outcome.
    static void initMain() {
        qunsetenv("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY");
        tb::prepareWebEngineEnvironment();
    }

private slots:
    void initTestCase() { tb::applyAccessibleColours(); }

    void everyControlOfEveryStateIsNamed() {
        edtest::Editor e;
        seed(e);
        edtest::Window* w = e.show();
        QVERIFY(w);
        verifyAllNamed(w->form, QStringLiteral("no textbook open"));
        QVERIFY(e.open());
        for (QWidget* sheet : {w->tsGlava, w->tsLab, w->tsTest}) {
            // Controls on a sheet that is not current are hidden, so each sheet is brought forward
            // before its controls are collected.
            w->pcMain->setCurrentWidget(sheet);
            verifyAllNamed(w->form, QStringLiteral("tab ") + sheet->objectName());
        }
        w->btnCheck->click();
        QWidget* check = w->checkWindow();
        QVERIFY(check);
        QVERIFY(QTest::qWaitForWindowExposed(check));
        verifyAllNamed(check, QStringLiteral("textbook check"));
        check->close();

        tb::PasswordPrompt prompt(w->form, QStringLiteral("Ввод пароля"),
                                  QStringLiteral("Пароль на администрирование:"));
        // show() rather than exec(), which would block here until somebody answered the prompt.
        prompt.show();
        QVERIFY(QTest::qWaitForWindowExposed(&prompt));
        verifyAllNamed(&prompt, QStringLiteral("password prompt"));
        // Having some name is not enough for the entry field: it must be the prompt's own
        // question, or the user would not hear which password is wanted.
        QCOMPARE(QAccessible::queryAccessibleInterface(tbtest::child<QLineEdit>(&prompt, "edit"))
                     ->text(QAccessible::Name),
                 QStringLiteral("Пароль на администрирование:"));
        prompt.reject();

        editor::QuestionForm form(QStringLiteral("Вопрос 1"), w->form);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        verifyAllNamed(&form, QStringLiteral("question form"));
        form.close();

        const QString page = e.folder.writePage(QStringLiteral("\\Данные\\t1.htm"),
                                                QStringLiteral("Понятие предела"));
        editor::PageWindow pages(e.folder.path(), page, QStringLiteral("Понятие предела"), w->form);
        pages.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pages));
        verifyAllNamed(&pages, QStringLiteral("page editor"));
    }

    // Open, add a chapter, change a question's answer, and walk through
    // every grid of every tab with Tab: only what was typed is stored.
    void teachersPathByKeyboard() {
        edtest::Editor e;
        seed(e);
        edtest::Window* w = e.show();
        QVERIFY(w);
        w->form->activateWindow();
        // While no window is active there is no focus widget, and the keys below would have no
        // target.
        QVERIFY(QTest::qWaitForWindowActive(w->form));
        {
            tb::Dialogs::Script script;
            // The answers are queued before Space is pressed, as the file and password dialogs
            // come up while that key is being handled.
            script.answerOpenFile(e.folder.dbPath()).answerPassword(QString());
            w->btnMDBLoad->setFocus(Qt::TabFocusReason);
            QVERIFY(tabTo("btnMDBLoad"));
            key(Qt::Key_Space);
            QVERIFY(e.connectedState());
        }
        const QString chapters = "SELECT Nomer, Nazvanie FROM Glava ORDER BY Nomer";
        const QString questions = "SELECT Nomer, Otvet FROM Test ORDER BY Nomer";

        // Every grid walked through by Tab, twice round, then Shift+Tab:
        // nothing is written.
        for (QWidget* sheet : {w->tsGlava, w->tsLab, w->tsTest}) {
            w->pcMain->setCurrentWidget(sheet);
            // The chapter grid is walked on all three sheets, each time followed by the sheet's
            // own grid.
            for (const char* grid : {"dbgGlava", sheet == w->tsGlava ? "dbgTema"
                                                 : sheet == w->tsLab ? "DBGrid1"
                                                                     : "dbgTest2"}) {
                QVERIFY2(tabTo(grid), grid);
                // Starts from the end of the grid, where a Tab that moved between cells could run
                // on into a new row. The check below wants a single Tab to leave the grid.
                key(Qt::Key_End, Qt::ControlModifier);
                key(Qt::Key_Tab);
                QVERIFY2(QApplication::focusWidget()->objectName() != grid, grid);
            }
            // Thirty steps forward, then ten back, so the grids are also entered from behind.
            for (int i = 0; i < 40; ++i)
                key(i < 30 ? Qt::Key_Tab : Qt::Key_Backtab,
                    i < 30 ? Qt::NoModifier : Qt::ShiftModifier);
        }
        QCOMPARE(edtest::rows(e.folder, chapters), QStringList({"1|Пределы", "2|Производная"}));
        QCOMPARE(edtest::count(e.folder, "Tema"), 1);
        QCOMPARE(edtest::count(e.folder, "Zadacha"), 0);
        QCOMPARE(edtest::count(e.folder, "Test"), 2);

        // A chapter added: Down on the last row, its name typed, Tab away.
        w->pcMain->setCurrentWidget(w->tsGlava);
        QVERIFY(tabTo("dbgGlava"));
        key(Qt::Key_End, Qt::ControlModifier);
        key(Qt::Key_Down);
        QCOMPARE(w->tblGlava->state(), tb::Dataset::State::Insert);
        // Moves on to the name column. The number is never typed, so the 3 expected below must be
        // filled in by the program.
        key(Qt::Key_Right);
        type(QStringLiteral("Интегралы"));
        // Leaving the grid has to store the new row; no other key confirms it.
        key(Qt::Key_Tab);
        QCOMPARE(edtest::rows(e.folder, chapters),
                 QStringList({"1|Пределы", "2|Производная", "3|Интегралы"}));

        // The first chapter's second question answered C → E.
        QVERIFY(tabTo("dbgGlava"));
        // The current chapter is still the new third one, which has no questions; chapter 1 must
        // be current before the questions sheet is used.
        key(Qt::Key_Home, Qt::ControlModifier);
        w->pcMain->setCurrentWidget(w->tsTest);
        QVERIFY(tabTo("dbgTest2"));
        key(Qt::Key_Home, Qt::ControlModifier);
        // From question 1 to question 2, the one seeded with C.
        key(Qt::Key_Down);
        key(Qt::Key_End);  // the answer column
        type(QStringLiteral("E"));
        key(Qt::Key_Return);
        key(Qt::Key_Tab);
        // Question 1 must keep its A, which shows that the letter went into the intended row
        // alone.
        QCOMPARE(edtest::rows(e.folder, questions), QStringList({"1|A", "2|E"}));
    }
};

QTEST_MAIN(TstEditorAccessibility)
#include "tst_editor_accessibility.moc"
