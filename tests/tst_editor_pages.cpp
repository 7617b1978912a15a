// The editor's way to the page windows: the page of the current topic or
// problem, the help and the dictionary; one window a page; closing the editor
// asks about a page's unsaved text first.
#include <QAction>
#include <QPlainTextEdit>

#include "editor/windows/pagewindow.h"
#include "tst_editor_helpers.h"

using edtest::Editor;

namespace {

// findChildren searches the whole object tree under the form, so a page window is found here if it
// is parented to the form, whether it is visible or not. The tests rely on that: a count of 1
// after a second trigger means that the first window was used again.
QList<editor::PageWindow*> pageWindows(const QWidget* form) {
    return form->findChildren<editor::PageWindow*>();
}

}  // namespace

// Drives the page actions by their object names and reads the outcome in two places: the page
// windows under the editor's form, and the messages and questions collected by a
// tb::Dialogs::Script. Each test builds its own Editor, so no page window or database row carries
// over from one data row to the next.
class TstEditorPages : public QObject {
    Q_OBJECT
public:
    // QtTest calls initMain before it creates the application object, which is the moment for
    // settings that Qt WebEngine must find at application start. Moved to initTestCase, the call
    // would come after the application exists.
    static void initMain() { tb::prepareWebEngineEnvironment(); }

private slots:
    // Each row expects either a window or a message: where "opened" is filled "message" is empty,
    // and the other way round. The test takes its branch from "opened".
    void pageOfTheCurrentRow_data() {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("file");     // of the row; null: no row at all
        QTest::addColumn<QString>("opened");   // relative to the folder; empty: none
        QTest::addColumn<QString>("message");  // shown instead
        QTest::newRow("topic") << 0 << "\\Данные\\1. Теория\\1\\t1.htm"
                               << "/Данные/1. Теория/1/t1.htm"
                               << "";
        QTest::newRow("problem") << 1 << "\\Данные\\2. Задачи\\1\\z1.htm"
                                 << "/Данные/2. Задачи/1/z1.htm"
                                 << "";
        // The literal "" gives an empty but not a null string, so a topic row is inserted with an
        // empty File. In "no row" below, QString() is null and the insert is skipped.
        QTest::newRow("no file named") << 0 << ""
                                       << ""
                                       << "не указан файл страницы";
        QTest::newRow("outside the folder") << 0 << "\\..\\чужая.htm"
                                            << ""
                                            << "лежит вне папки «Данные»";
        // This file lies in the program folder itself, so the row shows that the border is the
        // folder «Данные» and not the program folder around it.
        QTest::newRow("the settings, beside the pages") << 1 << "\\Morvek.ini"
                                                        << ""
                                                        << "лежит вне папки «Данные»";
        // The path is inside «Данные», so it passes the rule on the place and is refused for its
        // extension alone.
        QTest::newRow("not a page") << 0 << "\\Данные\\style.css"
                                    << ""
                                    << "— не страница: страница — файл .htm или .html";
        QTest::newRow("no row") << 1 << QString() << ""
                                << "В списке нет строки";
    }
    void pageOfTheCurrentRow() {
        QFETCH(int, tab);
        QFETCH(QString, file);
        QFETCH(QString, opened);
        QFETCH(QString, message);
        Editor e;
        e.folder.exec("INSERT INTO Glava (Nomer, Nazvanie) VALUES (1, 'Пределы')");
        // The table follows the tab: 0 takes Tema, 1 takes Zadacha. arg() fills in %1 and leaves
        // ?1 as the bound parameter for the file name. No page file is written here, just its name
        // in the row.
        if (!file.isNull())
            e.folder.exec(QStringLiteral("INSERT INTO %1 (NomerGlavy, Nomer, Nazvanie, File) "
                                         "VALUES (1, 1, 'Предел функции', ?1)")
                              .arg(tab == 0 ? "Tema" : "Zadacha"),
                          {file});
        edtest::Window* f = e.show();
        QVERIFY(f);
        QVERIFY(e.open());
        f->pcMain->setCurrentIndex(tab);
        auto* row = tbtest::child<QAction>(f->form, "actPageRow");
        QVERIFY(row);
        // The script has to exist before the action runs, because the messages checked below are
        // read from it.
        tb::Dialogs::Script script;
        row->trigger();
        const QList<editor::PageWindow*> windows = pageWindows(f->form);
        // A refusal leaves no window and gives exactly one message. Nothing unsaved is open then,
        // so the test can return without preparing an answer for closing.
        if (opened.isEmpty()) {
            QVERIFY(windows.isEmpty());
            QCOMPARE(script.messages().size(), 1);
            QVERIFY2(script.messages()[0].contains(message), qPrintable(script.messages()[0]));
            return;
        }
        QVERIFY(script.messages().isEmpty());
        QCOMPARE(windows.size(), 1);
        // File holds a path with backslashes relative to the program folder, and the window must
        // report it as an absolute path with slashes: \Данные\2. Задачи\1\z1.htm becomes the
        // folder followed by /Данные/2. Задачи/1/z1.htm.
        QCOMPARE(windows[0]->pagePath(), QFileInfo(e.folder.path() + opened).absoluteFilePath());
        // A page not written yet starts from the template with the row's title.
        auto* text = tbtest::child<QPlainTextEdit>(windows[0], "edSource");
        QVERIFY(text->toPlainText().startsWith("# Предел функции\n"));
        // Asked again, the same window comes forward.
        row->trigger();
        QCOMPARE(pageWindows(f->form).size(), 1);
        // The template text has not been saved, so a yes is prepared for the question that closing
        // the editor may ask.
        script.answerConfirm(true);
        QVERIFY(f->form->close());
    }

    void helpAndDictionary_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("title");
        QTest::newRow("help") << "actPageHelp"
                              << "Справка";
        QTest::newRow("dictionary") << "actPageDictionary"
                                    << "Словарь";
    }
    void helpAndDictionary() {
        QFETCH(QString, action);
        QFETCH(QString, title);
        Editor e;
        edtest::Window* f = e.show();
        QVERIFY(f);
        // No database is needed for these.
        tbtest::child<QAction>(f->form, action)->trigger();
        const QList<editor::PageWindow*> windows = pageWindows(f->form);
        QCOMPARE(windows.size(), 1);
        // Both pages have fixed places worked out from the program folder, so no database row is
        // involved and e.open() is not called.
        const QString expected = action == "actPageHelp" ? tb::helpPagePath(e.folder.path())
                                                         : tb::dictionaryPagePath(e.folder.path());
        QCOMPARE(windows[0]->pagePath(), QFileInfo(expected).absoluteFilePath());
        QVERIFY(tbtest::child<QPlainTextEdit>(windows[0], "edSource")
                    ->toPlainText()
                    .startsWith("# " + title));
        tb::Dialogs::Script script;
        script.answerConfirm(true);
        QVERIFY(f->form->close());
    }

    // Closing the editor closes its page windows first: a page with
    // unsaved text asks, and No keeps both windows open.
    void closingAsksAboutUnsavedPages() {
        Editor e;
        edtest::Window* f = e.show();
        QVERIFY(f);
        tbtest::child<QAction>(f->form, "actPageHelp")->trigger();
        // Nothing is typed into the page: the template it starts from, not yet saved, is enough to
        // make closing ask.
        QCOMPARE(pageWindows(f->form).size(), 1);
        {
            // The block ends the life of this script before the next one is made, so the No given
            // here cannot answer the second attempt to close.
            tb::Dialogs::Script script;
            script.answerConfirm(false);
            QVERIFY(!f->form->close());
            // One page window means one question; a second call would mean that the teacher is
            // asked twice about the same text.
            QCOMPARE(script.calls().size(), size_t(1));
        }
        QVERIFY(f->form->isVisible());
        QCOMPARE(pageWindows(f->form).size(), 1);
        QVERIFY(pageWindows(f->form)[0]->isVisible());
        tb::Dialogs::Script script;
        script.answerConfirm(true);
        QVERIFY(f->form->close());
    }
};

// The macro creates a full QApplication, which the windows need. The moc file is included below
// because the Q_OBJECT class is defined in a .cpp file and its generated code needs the class
// definition.
QTEST_MAIN(TstEditorPages)
#include "tst_editor_pages.moc"
