// Chapters, topics and problems in the editor: default numbers, the chapter
// check, the page chooser and the page preview.

#include "editor/logic/rowrules.h"
#include "support/pagetext.h"
#include "tst_editor_helpers.h"

#include <QFileInfo>
#include <QPushButton>

using edtest::Editor;

namespace {
// Compared with the whole message list in refusedWithoutChapter(), so it has to match the window's
// text letter by letter, spelling included.
const QString kNoChapter = QStringLiteral("Добавьте хотябы одну главу!");

// The topic list or the problem list of the window, by table name.
struct ContentList {
    // The pointers are borrowed from the window. They stay valid only while the Editor that built
    // it is alive.
    tb::Dataset* ds;
    tb::DbNavigator* nav;
    tb::DbGrid* grid;
    QPushButton* chooser;
    // Index of the page in pcMain that holds the list: 0 for topics, 1 for problems.
    int tab;
};
// Call it only after show() has returned a window, since the members it copies are filled in by
// Window::find(). Any name other than "Tema" gives the problem list, so a misspelt table name
// would not be noticed here.
ContentList listOf(edtest::Window* f, const QString& table) {
    if (table == QLatin1String("Tema"))
        return {f->tblTema, f->dbnTema, f->dbgTema, f->btnGetTeorFile, 0};
    return {f->tblZadacha, f->dbnZadacha, f->DBGrid1, f->btnGetZadachaFile, 1};
}

// Shared by the tests that must hold for both lists. The value serves twice: as the key for
// listOf() and as the table name put into SQL.
void addTables() {
    QTest::addColumn<QString>("table");
    QTest::newRow("topics") << "Tema";
    QTest::newRow("problems") << "Zadacha";
}

// Numbers run from 1 in insertion order, so grid row i shows chapter i + 1: selectRow(f->dbgGlava,
// 1) means chapter 2. The rows go straight into the database file, so seed before the window opens
// it.
void seedChapters(Editor& e, int n) {
    for (int i = 1; i <= n; ++i)
        e.folder.exec(QStringLiteral("INSERT INTO Glava (Nomer, Nazvanie) VALUES (?1, ?2)"),
                      {i, QStringLiteral("Глава %1").arg(i)});
}

// Adds one row per entry of files, numbered from 1 again in each call. A null QString() is stored
// as NULL while "" is stored as empty text, so the two are not interchangeable in test data. The
// table name goes in through arg() because SQL cannot bind a name as a parameter.
void seedRows(Editor& e, const QString& table, int chapter, const QStringList& files) {
    for (int i = 0; i < files.size(); ++i)
        e.folder.exec(QStringLiteral("INSERT INTO %1 (NomerGlavy, Nomer, Nazvanie, File) "
                                     "VALUES (?1, ?2, ?3, ?4)")
                          .arg(table),
                      {chapter, i + 1, QStringLiteral("Строка %1").arg(i + 1),
                       files[i].isNull() ? QVariant() : QVariant(files[i])});
}
}  // namespace

// Each test builds its own Editor, and with it its own program folder and database, so no test
// depends on what another stored. Qt Test runs a slot once for each row its _data twin adds. The
// usual order is seed, show(), open(), then act. Results are read back through separate
// connections, which proves that they reached the file and not just the window's datasets.
class TstEditorContent : public QObject {
    Q_OBJECT
public:
    // QTEST_MAIN calls initMain() before it creates the application object. Web engine settings
    // have to be in place by then, so this cannot move to initTestCase(), which runs later.
    static void initMain() { tb::prepareWebEngineEnvironment(); }

private slots:
    // Checks the window as built, without opening a database: columns, grid options, and which
    // navigator drives which dataset.
    void gridColumns() {
        Editor e;
        edtest::Window* f = e.show();
        QVERIFY(f);
        // columnMismatch() returns a description of the first difference, so comparing it with an
        // empty text makes a failure name the column at fault.
        QCOMPARE(edtest::columnMismatch(f->dbgGlava, {"Nomer", "Nazvanie"}, {"№", "Название главы"},
                                        {33, 671}),
                 QString());
        // Width 0 leaves the number column's width unchecked. Only the other two widths are
        // compared.
        QCOMPARE(edtest::columnMismatch(f->dbgTema, {"Nomer", "Nazvanie", "File"},
                                        {"Номер темы", "Тема", "Относительный путь к файлу"},
                                        {0, 330, 306}),
                 QString());
        QCOMPARE(edtest::columnMismatch(f->DBGrid1, {"Nomer", "Nazvanie", "File"},
                                        {"Номер задач", "Тема", "Относительный путь к файлу"},
                                        {71, 330, 306}),
                 QString());
        for (tb::DbGrid* g : {f->dbgGlava, f->dbgTema, f->DBGrid1}) {
            QVERIFY(!g->columnsResizable());
            QVERIFY(g->confirmDelete());
            QVERIFY(g->rowIndicator());
            QVERIFY(g->lines());
        }
        // The vectors are compared in order, so a navigator with the same buttons arranged
        // differently fails too.
        const QVector<tb::DbNavigator::Button> buttons = {
            tb::DbNavigator::Insert, tb::DbNavigator::Delete, tb::DbNavigator::Edit,
            tb::DbNavigator::Post, tb::DbNavigator::Cancel};
        for (tb::DbNavigator* n : {f->dbnGlava, f->dbnTema, f->dbnZadacha, f->dbnTest})
            QCOMPARE(n->buttons(), buttons);
        QCOMPARE(f->dbnGlava->dataset(), f->tblGlava);
        QCOMPARE(f->dbnTema->dataset(), f->tblTema);
        QCOMPARE(f->dbnZadacha->dataset(), f->tblZadacha);
        QCOMPARE(f->btnGetTeorFile->text(), QStringLiteral("Указать файл ..."));
        QCOMPARE(f->btnGetTeorFile->parentWidget(), f->tsGlava);
        QCOMPARE(f->btnGetZadachaFile->parentWidget(), f->tsLab);
        // The chapter area and the viewer belong to the window, over the tabs.
        QCOMPARE(f->dbgGlava->parentWidget(), f->form);
        QCOMPARE(f->WebBrowser->parentWidget(), f->form);
    }

    // Follows the default chapter number through a deletion: three chapters, chapter 2 deleted,
    // two left, so the new one gets 2 + 1 = 3 although a chapter 3 exists.
    void chapterNumbers() {
        Editor e;
        seedChapters(e, 3);
        edtest::Window* f = e.show();
        QVERIFY(f);
        QVERIFY(e.open());
        // Count plus one: after a deletion in the middle the highest number
        // comes again.
        e.selectRow(f->dbgGlava, 1);
        // press() answers the delete question with yes. Its result only says that the button was
        // enabled and clicked, so the count below is what proves the deletion.
        QVERIFY(e.press(f->dbnGlava, tb::DbNavigator::Delete));
        QCOMPARE(edtest::count(e.folder, "Glava"), 2);
        QVERIFY(e.press(f->dbnGlava, tb::DbNavigator::Insert));
        // Read from the dataset while the new row is still unsaved: the number is filled in when
        // the row begins, not when it is stored.
        QCOMPARE(f->tblGlava->fieldText("Nomer"), QStringLiteral("3"));
        // Untouched, it is stored all the same when the list moves on.
        e.selectRow(f->dbgGlava, 0);
        // In rowid order the new row comes last. Its title was never typed and is stored as NULL,
        // which rows() spells out to tell it from an empty text.
        QCOMPARE(edtest::rows(e.folder, "SELECT Nomer, Nazvanie FROM Glava ORDER BY rowid"),
                 (QStringList{"1|Глава 1", "3|Глава 3", "3|NULL"}));
    }

    void defaultNumbersRepeatAfterDeletion_data() { addTables(); }
    // The same count-plus-one rule inside one chapter. Chapter 2 starts with rows 1, 2, 3;
    // deleting the middle one leaves two, so the new row gets 3 and that number is there twice.
    // Chapter 1 stays empty, so a row numbered for the wrong chapter would show up as 1.
    void defaultNumbersRepeatAfterDeletion() {
        QFETCH(QString, table);
        Editor e;
        seedChapters(e, 2);
        seedRows(e, table, 2, {"", "", ""});
        edtest::Window* f = e.show();
        QVERIFY(f);
        ContentList l = listOf(f, table);
        f->pcMain->setCurrentIndex(l.tab);
        QVERIFY(e.open());
        // The second chapter becomes current, and the list reloads with its three rows before
        // anything is deleted.
        e.selectRow(f->dbgGlava, 1);
        QCOMPARE(l.ds->recordCount(), 3);
        e.selectRow(l.grid, 1);
        QVERIFY(e.press(l.nav, tb::DbNavigator::Delete));
        QVERIFY(e.press(l.nav, tb::DbNavigator::Insert));
        QCOMPARE(l.ds->fieldText("NomerGlavy"), QStringLiteral("2"));
        QCOMPARE(l.ds->fieldText("Nomer"), QStringLiteral("3"));
        QVERIFY(e.press(l.nav, tb::DbNavigator::Post));
        QCOMPARE(edtest::rows(
                     e.folder,
                     QStringLiteral("SELECT NomerGlavy, Nomer FROM %1 ORDER BY rowid").arg(table)),
                 (QStringList{"2|1", "2|3", "2|3"}));
    }

    // Another program holds the file locked while the teacher picks another
    // chapter: the list cannot be read for it. The reason is shown, the
    // rows shown stay, and no new row is begun (numbered from the wrong
    // list) until the list has been read again.
    void failedDetailReloadIsShownAndKeepsRows() {
        Editor e;
        seedChapters(e, 2);
        // The chapters get different row counts, 2 and 3, so that a count alone tells which
        // chapter's list is being shown.
        seedRows(e, "Tema", 1, {"", ""});
        seedRows(e, "Tema", 2, {"", "", ""});
        edtest::Window* f = e.show();
        QVERIFY(f);
        QVERIFY(e.open());
        QCOMPARE(f->tblTema->recordCount(), 2);
        // Plays the other program. It has to stay open until the ROLLBACK below, because its
        // transaction is what keeps the table locked.
        auto other = e.folder.connection();
        QVERIFY(other->open());
        QVERIFY(tbtest::holdTableLocked(*other, "Tema"));
        QVERIFY(other->exec("UPDATE Glava SET Nazvanie = Nazvanie"));
        // A short wait makes the blocked read give up soon instead of stalling the test.
        f->ADOConnection->setBusyTimeout(50);
        {
            // The script lives only in this block, so it is gone before press() below sets up one
            // of its own.
            tb::Dialogs::Script script;
            e.selectRow(f->dbgGlava, 1);
            QCOMPARE(script.messages().size(), 1);
            QVERIFY2(script.messages()[0].contains(QStringLiteral("занята другой программой")),
                     qPrintable(script.messages()[0]));
        }
        // Dataset and grid model are checked separately: both must still hold chapter 1's two rows
        // although chapter 2 is now current.
        QCOMPARE(f->tblTema->recordCount(), 2);
        QCOMPARE(f->dbgTema->model()->rowCount(), 2);
        QStringList messages;
        // The button is still enabled, so press() succeeds. The refusal shows in the single
        // message and in the row count, which stays at 2.
        QVERIFY(e.press(f->dbnTema, tb::DbNavigator::Insert, &messages));
        QCOMPARE(messages.size(), 1);
        QCOMPARE(f->tblTema->visibleRowCount(), 2);

        QVERIFY(other->exec("ROLLBACK"));
        // With the lock gone, refresh() reads the list for the chapter chosen meanwhile and finds
        // its three rows. The next number is therefore 3 + 1 = 4; counting the old list would have
        // given 3.
        QVERIFY(f->tblTema->refresh());
        QCOMPARE(f->tblTema->recordCount(), 3);
        QVERIFY(e.press(f->dbnTema, tb::DbNavigator::Insert));
        QCOMPARE(f->tblTema->fieldText("NomerGlavy"), QStringLiteral("2"));
        QCOMPARE(f->tblTema->fieldText("Nomer"), QStringLiteral("4"));
    }

    void untouchedNewRowIsStored_data() { addTables(); }
    // Begins a row, types nothing and moves to another chapter, which must store it with only its
    // default numbers. The tab is not switched, so the problem list is worked while its page is
    // hidden; click() needs no more than an enabled button.
    void untouchedNewRowIsStored() {
        QFETCH(QString, table);
        Editor e;
        seedChapters(e, 2);
        edtest::Window* f = e.show();
        QVERIFY(f);
        ContentList l = listOf(f, table);
        QVERIFY(e.open());
        QVERIFY(e.press(l.nav, tb::DbNavigator::Insert));
        QCOMPARE(l.ds->fieldText("NomerGlavy"), QStringLiteral("1"));
        QCOMPARE(l.ds->fieldText("Nomer"), QStringLiteral("1"));
        // Choosing another chapter completes the list.
        e.selectRow(f->dbgGlava, 1);
        // Chapter 2 has no rows, so 0 shows that the list has moved on. The stored row belongs to
        // chapter 1 and is seen again on going back there.
        QCOMPARE(l.ds->recordCount(), 0);
        QCOMPARE(edtest::rows(e.folder, QStringLiteral("SELECT NomerGlavy, Nomer, Nazvanie, File "
                                                       "FROM %1")
                                            .arg(table)),
                 QStringList{"1|1|NULL|NULL"});
        e.selectRow(f->dbgGlava, 0);
        QCOMPARE(l.ds->recordCount(), 1);
    }

    // A chapter given another number leaves its rows under the old one: once
    // the number is stored the list shows the chapter's rows under the new
    // number, and a new row counts only those.
    void renumberedChapterLeavesItsRows_data() { addTables(); }
    // Changes chapter 1 to 5 while two rows refer to it. Those rows keep 1 and drop out of the
    // list. The next new row gets chapter 5 and number 0 + 1 = 1.
    void renumberedChapterLeavesItsRows() {
        QFETCH(QString, table);
        Editor e;
        seedChapters(e, 1);
        seedRows(e, table, 1, {"", ""});
        edtest::Window* f = e.show();
        QVERIFY(f);
        ContentList l = listOf(f, table);
        f->pcMain->setCurrentIndex(l.tab);
        QVERIFY(e.open());
        QCOMPARE(l.ds->recordCount(), 2);
        // This only changes the edited chapter row; the list is checked after Post, once the new
        // number is stored.
        QVERIFY(e.setCell(f->dbgGlava, 0, 0, QStringLiteral("5")));
        QVERIFY(e.press(f->dbnGlava, tb::DbNavigator::Post));
        QCOMPARE(l.ds->recordCount(), 0);
        QVERIFY(e.press(l.nav, tb::DbNavigator::Insert));
        QCOMPARE(l.ds->fieldText("NomerGlavy"), QStringLiteral("5"));
        QCOMPARE(l.ds->fieldText("Nomer"), QStringLiteral("1"));
        QVERIFY(e.press(l.nav, tb::DbNavigator::Post));
        QCOMPARE(edtest::rows(
                     e.folder,
                     QStringLiteral("SELECT NomerGlavy, Nomer FROM %1 ORDER BY rowid").arg(table)),
                 (QStringList{"1|1", "1|2", "5|1"}));
    }

    void emptyNumberIsFilledBeforeStoring_data() { addTables(); }
    // Clears the number in an edited row and then in a new one; storing fills it in both times.
    // Rows 1, 2, 3 become 4, 2, 3, and the added row gets 4 as well, since three rows are still
    // stored before it.
    void emptyNumberIsFilledBeforeStoring() {
        QFETCH(QString, table);
        Editor e;
        seedChapters(e, 1);
        seedRows(e, table, 1, {"", "", ""});
        edtest::Window* f = e.show();
        QVERIFY(f);
        ContentList l = listOf(f, table);
        QVERIFY(e.open());
        // An edited row counts itself: three rows, so 4.
        QVERIFY(e.setCell(l.grid, 0, 0, QString()));
        QVERIFY(e.press(l.nav, tb::DbNavigator::Post));
        // A new row does not count itself: three before it, so 4 as well.
        QVERIFY(e.press(l.nav, tb::DbNavigator::Insert));
        // The new row is found through currentIndex(), so the test does not depend on where the
        // list places it.
        QVERIFY(e.setCell(l.grid, l.ds->currentIndex(), 0, QString()));
        QVERIFY(e.press(l.nav, tb::DbNavigator::Post));
        QCOMPARE(edtest::rows(e.folder,
                              QStringLiteral("SELECT Nomer FROM %1 ORDER BY rowid").arg(table)),
                 (QStringList{"4", "2", "3", "4"}));
    }

    void refusedWithoutChapter_data() { addTables(); }
    // With no chapters at all a row may still be begun. The chapter check comes at Post, where the
    // row is refused with the message and discarded instead of being left in editing.
    void refusedWithoutChapter() {
        QFETCH(QString, table);
        Editor e;
        edtest::Window* f = e.show();
        QVERIFY(f);
        ContentList l = listOf(f, table);
        f->pcMain->setCurrentIndex(l.tab);
        QVERIFY(e.open());
        QVERIFY(e.press(l.nav, tb::DbNavigator::Insert));
        QVERIFY(l.ds->fieldText("NomerGlavy").isEmpty());
        // A title is typed so that the row is not an untouched one: the missing chapter alone must
        // be enough to refuse it.
        QVERIFY(e.setCell(l.grid, 0, 1, QStringLiteral("Тема без главы")));
        QStringList messages;
        e.press(l.nav, tb::DbNavigator::Post, &messages);
        QCOMPARE(messages, QStringList{kNoChapter});
        // Back in Browse with no visible row: the refused row is gone from the screen as well as
        // absent from the table.
        QCOMPARE(l.ds->state(), tb::Dataset::State::Browse);
        QCOMPARE(l.ds->visibleRowCount(), 0);
        QCOMPARE(edtest::count(e.folder, table), 0);
        // The discarded row ran the preview: nothing to show.
        QCOMPARE(f->WebBrowser->requested(), QStringLiteral("about:blank"));

        // A row begun by the page chooser goes the same way.
        const QString page = e.folder.writePage("\\Данные\\a.htm");
        // From here the chooser is used with the list empty again. It begins a row, and storing
        // that row meets the same chapter check.
        tb::Dialogs::Script s;
        s.answerOpenFile(page);
        l.chooser->click();
        QCOMPARE(s.messages(), QStringList{kNoChapter});
        QCOMPARE(l.ds->visibleRowCount(), 0);
        QCOMPARE(edtest::count(e.folder, table), 0);
    }

    void pageChooser_data() {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("chosen");  // below the program folder, "/" separated
        QTest::addColumn<QString>("stored");
        // Pages are chosen from the page folder only.
        const QString deep =
            "Данные/" + QString(40, QChar(0x0436)) + "/" + QString(300, 'p') + ".htm";
        // The stored form is a backslash plus the path, cut to 255 characters. Here that is 1 +
        // 352 = 353 before the cut: 49 characters come before the run of p, so 206 of the 300 p
        // remain and the .htm is lost. The limit counts characters, not bytes, which the Cyrillic
        // folder name makes visible.
        const QString deepStored = ("\\" + QString(deep).replace('/', '\\')).left(255);
        for (const QString table : {"Tema", "Zadacha"}) {
            QTest::addRow("%s: in a subfolder of the data folder", qPrintable(table))
                << table << "Данные/pages/p1.htm"
                << "\\Данные\\pages\\p1.htm";
            QTest::addRow("%s: in the data folder", qPrintable(table)) << table << "Данные/a.htm"
                                                                       << "\\Данные\\a.htm";
            QTest::addRow("%s: longer than 255", qPrintable(table)) << table << deep << deepStored;
        }
    }
    // Picks a page for an existing row and follows it through the dialog's options, the stored
    // reference and the preview. The row starts with old.htm, so it is clear when each of them
    // changes.
    void pageChooser() {
        QFETCH(QString, table);
        QFETCH(QString, chosen);
        QFETCH(QString, stored);
        Editor e;
        seedChapters(e, 1);
        seedRows(e, table, 1, {"\\Данные\\old.htm"});
        edtest::Window* f = e.show();
        QVERIFY(f);
        ContentList l = listOf(f, table);
        f->pcMain->setCurrentIndex(l.tab);
        QVERIFY(e.open());
        const QString full = e.folder.path() + "/" + chosen;
        // Creates only the folders. The page itself is not written, since the chooser accepts a
        // name that does not exist yet.
        QDir().mkpath(QFileInfo(full).absolutePath());

        tb::Dialogs::Script s;
        s.answerOpenFile(full);
        l.chooser->click();
        QVERIFY(s.messages().isEmpty());
        // The options passed to the first dialog that was opened. They are checked because the
        // scripted answer bypasses whatever the real dialog would do with them.
        const tb::Dialogs::OpenFileOptions& o = s.calls().front().fileOptions;
        QCOMPARE(o.initialFolder, e.folder.path());
        QCOMPARE(o.filter, QStringLiteral("Интернет страницы|*.htm;*html"));
        QCOMPARE(o.defaultSuffix, QStringLiteral("htm"));
        QVERIFY(!o.fileMustExist);
        QVERIFY(o.folderMustExist);

        QCOMPARE(l.ds->state(), tb::Dataset::State::Browse);  // posted
        QCOMPARE(
            edtest::scalar(e.folder, QStringLiteral("SELECT File FROM %1").arg(table)).toString(),
            stored);
        // What is stored resolves to the chosen file (when it was not cut).
        if (stored.size() < 255)
            QCOMPARE(QFileInfo(tb::resolvePage(e.folder.path(), stored)).absoluteFilePath(),
                     QFileInfo(full).absoluteFilePath());
        // The preview follows at the next move, not at the post.
        QCOMPARE(f->WebBrowser->requested(), tb::resolvePage(e.folder.path(), "\\Данные\\old.htm"));
        // Called directly to stand for the next move. The preview then takes up the reference that
        // the chooser has already stored.
        f->form->pcMainChange();
        QCOMPARE(f->WebBrowser->requested(), tb::resolvePage(e.folder.path(), stored));
    }

    void pageChooserOnEmptyListBeginsRow_data() { addTables(); }
    // With no row to change, the chooser begins one, fills in the page and stores it in a single
    // click. Chapter 2 is selected first, so the expected "2|1" shows that the default numbers are
    // applied on this path too.
    void pageChooserOnEmptyListBeginsRow() {
        QFETCH(QString, table);
        Editor e;
        seedChapters(e, 2);
        edtest::Window* f = e.show();
        QVERIFY(f);
        ContentList l = listOf(f, table);
        QVERIFY(e.open());
        e.selectRow(f->dbgGlava, 1);
        tb::Dialogs::Script s;
        s.answerOpenFile(e.folder.path() + "/Данные/new.htm");  // not written yet
        l.chooser->click();
        QCOMPARE(edtest::rows(e.folder,
                              QStringLiteral("SELECT NomerGlavy, Nomer, File FROM %1").arg(table)),
                 QStringList{"2|1|\\Данные\\new.htm"});
    }

    void pageOutsideFolderIsRefused_data() {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("where");
        for (const QString table : {"Tema", "Zadacha"}) {
            // The sibling's path is the program folder's path plus an "x", so it begins with the
            // same text. A plain comparison of beginnings would accept it; the folder has to be
            // matched as a whole name.
            QTest::addRow("%s: a sibling folder sharing the name", qPrintable(table))
                << table << "sibling";
            QTest::addRow("%s: elsewhere", qPrintable(table)) << table << "elsewhere";
            QTest::addRow("%s: on an empty list", qPrintable(table)) << table << "empty";
        }
    }
    // A page outside the program folder must leave everything as it was: one message, the old
    // reference still stored and no row in editing.
    void pageOutsideFolderIsRefused() {
        QFETCH(QString, table);
        QFETCH(QString, where);
        Editor e;
        seedChapters(e, 2);
        seedRows(e, table, 1, {"\\Данные\\old.htm"});
        edtest::Window* f = e.show();
        QVERIFY(f);
        ContentList l = listOf(f, table);
        QVERIFY(e.open());
        // Chapter 2 has no rows, so here a refusal must not leave behind a row begun for the
        // occasion. The chosen path is the same kind as in the "elsewhere" case.
        if (where == "empty")
            e.selectRow(f->dbgGlava, 1);
        QTemporaryDir elsewhere;
        const QString chosen =
            where == "sibling" ? e.folder.path() + "x/Данные/a.htm" : elsewhere.path() + "/a.htm";
        tb::Dialogs::Script s;
        s.answerOpenFile(chosen);
        l.chooser->click();
        QCOMPARE(s.messages(),
                 QStringList{editor::RowRules::outsideFolderMessage(e.folder.path())});
        QVERIFY(s.messages().front().contains(QDir::toNativeSeparators(e.folder.path())));
        QCOMPARE(l.ds->state(), tb::Dataset::State::Browse);
        QCOMPARE(edtest::rows(e.folder, QStringLiteral("SELECT File FROM %1").arg(table)),
                 QStringList{"\\Данные\\old.htm"});
        // Chapter 1 shows its single old row; chapter 2 must still show none.
        QCOMPARE(l.ds->visibleRowCount(), where == "empty" ? 0 : 1);
    }

    // An empty file name is how the script cancels the dialog. The list is empty, so a row begun
    // before the answer came would be noticed.
    void cancelledChooserChangesNothing() {
        Editor e;
        seedChapters(e, 1);
        edtest::Window* f = e.show();
        QVERIFY(f);
        QVERIFY(e.open());
        tb::Dialogs::Script s;
        s.answerOpenFile(QString());
        f->btnGetTeorFile->click();
        QVERIFY(s.messages().isEmpty());
        QCOMPARE(f->tblTema->state(), tb::Dataset::State::Browse);
        QCOMPARE(f->tblTema->visibleRowCount(), 0);
    }

    void preview_data() { addTables(); }
    // Walks through the three kinds of reference in one list: a page that exists, NULL, and a page
    // that does not exist.
    void preview() {
        QFETCH(QString, table);
        Editor e;
        seedChapters(e, 1);
        e.folder.writePage("\\Данные\\p.htm", "Страница");
        seedRows(e, table, 1, {"\\Данные\\p.htm", QString(), "\\Данные\\gone.htm"});
        edtest::Window* f = e.show();
        QVERIFY(f);
        ContentList l = listOf(f, table);
        f->pcMain->setCurrentIndex(l.tab);
        QVERIFY(e.open());
        // The viewer's place below the grid at the window's initial size, in window coordinates.
        const QRect below(17, 368, 738, 159);
        QCOMPARE(f->WebBrowser->requested(), tb::resolvePage(e.folder.path(), "\\Данные\\p.htm"));
        QCOMPARE(e.viewerGeometry(), below);
        e.selectRow(l.grid, 1);
        QCOMPARE(f->WebBrowser->requested(), QStringLiteral("about:blank"));
        // A missing page is not looked for: the viewer is sent there anyway.
        e.selectRow(l.grid, 2);
        QCOMPARE(f->WebBrowser->requested(),
                 tb::resolvePage(e.folder.path(), "\\Данные\\gone.htm"));
        QCOMPARE(e.viewerGeometry(), below);
        // ... where it says in Russian which file is missing.
        QTRY_VERIFY_WITH_TIMEOUT(
            tbtest::pageText(f->WebBrowser).contains(QStringLiteral("Нет файла «gone.htm»")),
            20000);

        // Larger window: the viewer grows, and the next preview places it by
        // the new sizes.
        f->form->resize(872, 642);
        // The top left corner stays while the viewer becomes 100 wider and 100 taller than before:
        // 738 + 100 = 838 and 159 + 100 = 259.
        QCOMPARE(e.viewerGeometry(), QRect(17, 368, 838, 259));
        // Moves the viewer out of place on purpose. Otherwise the last check would pass even if
        // the preview did not set the geometry at all.
        f->WebBrowser->setGeometry(0, 0, 10, 10);
        e.selectRow(l.grid, 0);
        QCOMPARE(e.viewerGeometry(), QRect(17, 368, 838, 259));
    }

    // A stored reference that leads out of the program folder shows the
    // blank page and, under the viewer, the path and why, in red.
    void previewRefusesReferencesOutOfTheFolder_data() {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("how");
        QTest::newRow("topic, traversal") << "Tema"
                                          << "traversal";
        QTest::newRow("problem, a link out") << "Zadacha"
                                             << "link";
    }
    // Covers two ways out of the folder: ".." in the reference itself, and a reference that looks
    // ordinary but names a link to a page outside. The second is not recognisable from its text,
    // only from where the link leads.
    void previewRefusesReferencesOutOfTheFolder() {
        QFETCH(QString, table);
        QFETCH(QString, how);
        QTemporaryDir outside;
        QVERIFY(outside.isValid());
        {
            // The inner block closes the file before it is linked to or looked up. An empty page
            // is enough, as only its existence matters.
            QFile page(outside.filePath("page.htm"));
            QVERIFY(page.open(QIODevice::WriteOnly));
        }
        Editor e;
        seedChapters(e, 1);
        e.folder.writePage("\\Данные\\p.htm", "Страница");
        QString reference = "\\Данные\\чужая.htm";
        if (how == QLatin1String("link"))
            QVERIFY(
                QFile::link(outside.filePath("page.htm"), e.folder.path() + "/Данные/чужая.htm"));
        else
            reference = "\\..\\" + QFileInfo(outside.path()).fileName() + "\\page.htm";
        seedRows(e, table, 1, {reference, "\\Данные\\p.htm"});
        const QString path = tb::resolvePage(e.folder.path(), reference);
        // Also confirms that the traversal reference is built correctly: it climbs one level, so
        // it reaches the page only if both temporary folders share a parent. Without this check a
        // refusal might merely mean that no such file exists.
        QVERIFY(QFileInfo(path).isFile());  // the page is there to be shown
        edtest::Window* f = e.show();
        QVERIFY(f);
        ContentList l = listOf(f, table);
        f->pcMain->setCurrentIndex(l.tab);
        QVERIFY(e.open());
        QCOMPARE(f->WebBrowser->requested(), QStringLiteral("about:blank"));
        QVERIFY(f->lblPageRefused->isVisible());
        // The text is the resolved path directly followed by the marker for the reason, not the
        // reference as stored.
        QCOMPARE(f->lblPageRefused->text(),
                 path + tb::refusalMarker(tb::PageRefusal::OutsideProgramFolder));
        QCOMPARE(f->lblPageRefused->palette().color(QPalette::WindowText), QColor(255, 0, 0));
        // The label has to lie wholly within the viewer's rectangle.
        QVERIFY(e.viewerGeometry().contains(f->lblPageRefused->geometry()));
        // A good reference shows its page and takes the marker away.
        e.selectRow(l.grid, 1);
        QCOMPARE(f->WebBrowser->requested(), tb::resolvePage(e.folder.path(), "\\Данные\\p.htm"));
        QVERIFY(!f->lblPageRefused->isVisible());
    }

    // Gives every list different pages, so the requested address tells which list and chapter the
    // preview came from. None of the pages is written; only the addresses are compared.
    void previewOnlyOnItsOwnTab() {
        Editor e;
        seedChapters(e, 2);
        seedRows(e, "Tema", 1, {"\\Данные\\t1.htm", "\\Данные\\t2.htm"});
        seedRows(e, "Zadacha", 1, {"\\Данные\\z1.htm"});
        seedRows(e, "Zadacha", 2, {"\\Данные\\z2.htm"});
        edtest::Window* f = e.show();
        QVERIFY(f);
        QVERIFY(e.open());
        QCOMPARE(f->WebBrowser->requested(), tb::resolvePage(e.folder.path(), "\\Данные\\t1.htm"));
        f->pcMain->setCurrentIndex(1);
        QCOMPARE(f->WebBrowser->requested(), tb::resolvePage(e.folder.path(), "\\Данные\\z1.htm"));
        // Topics move while problems are shown: the viewer stays.
        QVERIFY(f->tblTema->next());
        QCOMPARE(f->WebBrowser->requested(), tb::resolvePage(e.folder.path(), "\\Данные\\z1.htm"));
        // A change of chapter moves every list to its first row; only the
        // shown one previews.
        e.selectRow(f->dbgGlava, 1);
        QCOMPARE(f->WebBrowser->requested(), tb::resolvePage(e.folder.path(), "\\Данные\\z2.htm"));
        // From the question tab back to topics: below the grid again.
        f->pcMain->setCurrentIndex(2);
        // On the question tab the viewer has another place and size, so coming back must restore
        // its geometry as well as choose the page.
        QCOMPARE(e.viewerGeometry(), QRect(244, 260, 512, 252));
        f->pcMain->setCurrentIndex(0);
        QCOMPARE(e.viewerGeometry(), QRect(17, 368, 738, 159));
        QCOMPARE(f->WebBrowser->requested(), QStringLiteral("about:blank"));  // chapter 2: none
    }

    // Rows still in editing, a cell's typed text included, are stored when
    // the window closes or another database is opened, as leaving them
    // would store them; a row that cannot be stored keeps the window open.
    void pendingRowsAreStoredBeforeClosing_data() {
        QTest::addColumn<bool>("reopen");
        QTest::newRow("closing the window") << false;
        QTest::newRow("opening a database") << true;
    }
    // Leaves two rows unsaved at once, a changed chapter and a topic whose text is still in the
    // cell editor. The first attempt to close is made to fail; after that, either way of leaving
    // must store both.
    void pendingRowsAreStoredBeforeClosing() {
        QFETCH(bool, reopen);
        Editor e;
        seedChapters(e, 1);
        seedRows(e, "Tema", 1, {"\\Данные\\t1.htm"});
        edtest::Window* f = e.show();
        QVERIFY(f);
        QVERIFY(e.open());
        QVERIFY(e.setCell(f->dbgGlava, 0, 1, QStringLiteral("Пределы")));
        QAbstractItemView* topics = f->dbgTema;
        topics->setCurrentIndex(topics->model()->index(0, 1));
        // Opens a real cell editor. The text set below stays in that line edit and has not reached
        // the dataset, unlike a value written with setCell(), so leaving has to fetch it from
        // there.
        topics->edit(topics->currentIndex());
        auto* cellEditor = qobject_cast<QLineEdit*>(topics->indexWidget(topics->currentIndex()));
        QVERIFY(cellEditor);
        cellEditor->setText(QStringLiteral("Последовательности"));

        // Makes updates of the chapter table fail, so the pending chapter row cannot be stored.
        QVERIFY(e.folder.refuseWrites("refuse", "BEFORE UPDATE ON Glava", "отказ записи"));
        {
            tb::Dialogs::Script script;
            // close() returns false when the window refuses to close. The single message must
            // carry the database's own reason.
            QVERIFY(!f->form->close());
            QVERIFY(f->form->isVisible());
            QCOMPARE(script.messages().size(), 1);
            QVERIFY2(script.messages()[0].contains("отказ записи"),
                     qPrintable(script.messages()[0]));
        }
        // The chapter row is still in editing with its new title, which is what lets the second
        // attempt store it without typing it again.
        QCOMPARE(f->tblGlava->state(), tb::Dataset::State::Edit);
        QCOMPARE(edtest::rows(e.folder, QStringLiteral("SELECT Nazvanie FROM Glava")),
                 QStringList{"Глава 1"});

        QVERIFY(e.folder.allowWrites("refuse", "BEFORE UPDATE ON Glava"));
        QStringList messages;
        if (reopen) {
            // Opens the same database file again, so the rows have to be stored before the
            // connection is replaced.
            QVERIFY(e.open(QString(), QString(), &messages));
        } else {
            tb::Dialogs::Script script;
            QVERIFY(f->form->close());
            messages = script.messages();
        }
        QVERIFY2(messages.isEmpty(), qPrintable(messages.join("; ")));
        // Both values must be there: the chapter title written through the model and the topic
        // text taken from the open cell editor.
        QCOMPARE(edtest::rows(e.folder, QStringLiteral("SELECT Nazvanie FROM Glava")),
                 QStringList{"Пределы"});
        QCOMPARE(edtest::rows(e.folder, QStringLiteral("SELECT Nazvanie FROM Tema")),
                 QStringList{"Последовательности"});
    }
};

// The test class is defined in this .cpp, so the moc file has to be included after it; without it
// the functions that Q_OBJECT declares would have no definition.
QTEST_MAIN(TstEditorContent)
#include "tst_editor_content.moc"
