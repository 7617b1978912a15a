// Test questions in the editor: the defaults of a new question, its page
// path with the marker for a missing page, and where the preview goes.

#include "tst_editor_helpers.h"

#include "common/course/answers.h"
#include "editor/logic/rowrules.h"

using edtest::Editor;

namespace {
// Follows the page path directly in the label; the two leading blanks separate them.
const QString kMissing = QStringLiteral("  ( НЕТ ФАЙЛА )");
// Where the viewer stands on the question tab at the window's first size. The size comes from the
// grids: 740 - 244 + 16 = 512 wide and 269 - 13 - 4 = 252 high, by the same sums as in
// placementFollowsTheWindow, where both grids are 100 larger.
const QRect kBesideGrid(244, 260, 512, 252);

// Writes straight to the database, past the editor and its rules for a row. This also lets a test
// play another program while the editor is open.
void seedQuestion(Editor& e, int chapter, int level, int variant, int nomer, const QString& otvet) {
    e.folder.exec(QStringLiteral("INSERT INTO Test (NomerGlavy, Uroven, Variant, Nomer, Otvet) "
                                 "VALUES (?1, ?2, ?3, ?4, ?5)"),
                  {chapter, level, variant, nomer, otvet});
}

// WindowText is the palette role a QLabel draws its text with.
QColor textColor(const QLabel* l) {
    return l->palette().color(QPalette::WindowText);
}
}  // namespace

// Works on the third tab, index 2, where dbgGlava picks the chapter, dbgTest2 shows its questions
// from tblTest, and lblFile and WebBrowser show the current question's page. The columns for
// setCell are 0 Uroven, 1 Variant, 2 Nomer and 3 Otvet. Rows are seeded before the database is
// opened, and results are read from the database as well as from tblTest, since the two may differ
// until a row is posted.
class TstEditorQuestions : public QObject {
    Q_OBJECT
public:
    // Runs before the application object is created, as the web view in the editor's window
    // requires.
    static void initMain() { tb::prepareWebEngineEnvironment(); }

private slots:
    void gridColumns() {
        Editor e;
        edtest::Window* f = e.show();
        QVERIFY(f);
        QStringList numbers;
        for (int i = 1; i <= 20; ++i)
            numbers << QString::number(i);
        // The lists run in column order: field, heading, width and the values offered for picking.
        // An empty result means that all of it fits; otherwise the returned text appears in the
        // failure report.
        QCOMPARE(edtest::columnMismatch(
                     f->dbgTest2, {"Uroven", "Variant", "Nomer", "Otvet"},
                     {"Уровень", "Вариант", "№", "Ответ"}, {49, 49, 33, 51},
                     {{"1", "2", "3"}, {"1", "2", "3"}, numbers, {"A", "B", "C", "D", "E"}}),
                 QString());
        // Nomer shows all twenty values at once.
        QCOMPARE(f->dbgTest2->columns().at(2).dropDownRows, 20);
        QVERIFY(f->dbgTest2->rowIndicator());
        QVERIFY(f->dbgTest2->lines());
        QVERIFY(f->dbgTest2->columnsResizable());
        QVERIFY(f->dbgTest2->confirmDelete());
        QCOMPARE(f->dbnTest->dataset(), f->tblTest);
        QCOMPARE(f->lblTestVoprList->text(), QStringLiteral("Вопросы:"));
        QCOMPARE(f->lblTestVopr->text(), QStringLiteral("Текст вопроса:"));
        QCOMPARE(f->lblTestVopr->pos(), QPoint(232, 164));
    }

    // A new question starts with its chapter and a number only: the
    // chapter's question count plus one over every level and variant (or the
    // next number no question of the chapter has); level, variant and answer
    // empty, whatever row the teacher was on.
    void newQuestionDefaults() {
        Editor e;
        e.folder.exec("INSERT INTO Glava (Nomer, Nazvanie) VALUES (1, 'A'), (2, 'B'), (5, 'C')");
        // Chapter 1 gets three questions numbered 1, 1 and 5, chapter 2 gets one. The new number
        // in chapter 1 is thus 3 + 1 = 4, which differs from the highest number plus one (6) and
        // from a count over all chapters (5).
        seedQuestion(e, 1, 1, 1, 1, "A");
        seedQuestion(e, 1, 2, 1, 1, "B");
        seedQuestion(e, 1, 3, 2, 5, "C");
        seedQuestion(e, 2, 1, 1, 1, "D");
        edtest::Window* f = e.show();
        QVERIFY(f);
        f->pcMain->setCurrentIndex(2);
        QVERIFY(e.open());
        // Stands on a question with level, variant and answer filled in, so values copied from the
        // current row would show up below.
        e.selectRow(f->dbgTest2, 1);
        QVERIFY(e.press(f->dbnTest, tb::DbNavigator::Insert));
        QCOMPARE(f->tblTest->fieldText("NomerGlavy"), QStringLiteral("1"));
        QVERIFY(f->tblTest->fieldText("Uroven").isEmpty());
        QVERIFY(f->tblTest->fieldText("Variant").isEmpty());
        QCOMPARE(f->tblTest->fieldText("Nomer"), QStringLiteral("4"));
        QVERIFY(f->tblTest->fieldText("Otvet").isEmpty());
        // Filling in the defaults does not count as a change by the teacher. The row can therefore
        // be dropped without a question when it is left.
        QVERIFY(!f->tblTest->isModified());
        // Level and variant go into the path as empty strings. Only the beginning is compared,
        // because the marker for the missing page follows.
        QVERIFY2(
            f->lblFile->text().startsWith(tb::questionPagePath(e.folder.path(), "1", "", "", "4")),
            qPrintable(f->lblFile->text()));
        QCOMPARE(textColor(f->lblFile), QColor(255, 0, 0));
        QCOMPARE(f->WebBrowser->requested(), QStringLiteral("about:blank"));

        // Left untouched, it is dropped when the chapter changes.
        e.selectRow(f->dbgGlava, 1);
        // Four are the seeded questions, so the untouched row never reached the database. The list
        // then shows the single question of chapter 2.
        QCOMPARE(edtest::count(e.folder, "Test"), 4);
        QCOMPARE(f->tblTest->recordCount(), 1);
        e.selectRow(f->dbgGlava, 0);
        QCOMPARE(f->tblTest->recordCount(), 3);

        // Count plus one taken (here by another program, meanwhile): the
        // next number no question of the chapter has (5 is taken too).
        seedQuestion(e, 1, 3, 2, 4, "D");
        e.selectRow(f->dbgTest2, 2);
        QVERIFY(e.press(f->dbnTest, tb::DbNavigator::Insert));
        QVERIFY(f->tblTest->fieldText("Uroven").isEmpty());
        QVERIFY(f->tblTest->fieldText("Variant").isEmpty());
        // Chapter 1 now holds 1, 1, 5 and 4. Counting the three rows already read gives 4,
        // counting the table gives 5; both are taken, so the result is 6 either way.
        QCOMPARE(f->tblTest->fieldText("Nomer"), QStringLiteral("6"));
        QVERIFY(e.press(f->dbnTest, tb::DbNavigator::Cancel));

        // A chapter without questions: number 1.
        e.selectRow(f->dbgGlava, 2);
        QVERIFY(e.press(f->dbnTest, tb::DbNavigator::Insert));
        // The chapter's own number is stored, 5, and not its place in the list, which is the
        // third.
        QCOMPARE(f->tblTest->fieldText("NomerGlavy"), QStringLiteral("5"));
        QVERIFY(f->tblTest->fieldText("Uroven").isEmpty());
        QVERIFY(f->tblTest->fieldText("Variant").isEmpty());
        QCOMPARE(f->tblTest->fieldText("Nomer"), QStringLiteral("1"));
    }

    // Two questions with one chapter, level, variant and number would share a
    // page: the second is refused, whether new or edited into the clash.
    void duplicateNumberIsRefused() {
        Editor e;
        e.folder.exec("INSERT INTO Glava (Nomer, Nazvanie) VALUES (1, 'A')");
        seedQuestion(e, 1, 1, 1, 1, "A");
        seedQuestion(e, 1, 1, 1, 2, "B");
        edtest::Window* f = e.show();
        QVERIFY(f);
        f->pcMain->setCurrentIndex(2);
        QVERIFY(e.open());
        QVERIFY(e.press(f->dbnTest, tb::DbNavigator::Insert));
        // Keeps the new row's index, because the cells are addressed by row and the same row is
        // corrected after the refusal.
        const int added = f->tblTest->currentIndex();
        QVERIFY(e.setCell(f->dbgTest2, added, 0, "1"));
        QVERIFY(e.setCell(f->dbgTest2, added, 1, "1"));
        QVERIFY(e.setCell(f->dbgTest2, added, 2, "2"));
        QVERIFY(e.setCell(f->dbgTest2, added, 3, "C"));
        QStringList messages;
        QVERIFY(e.press(f->dbnTest, tb::DbNavigator::Post, &messages));
        QCOMPARE(messages, QStringList{editor::RowRules::duplicateMessage("1", "1", "1", "2")});
        // A refused post leaves the row in editing, so that the teacher can correct it and keep
        // what was typed. The database still has the two seeded questions.
        QVERIFY(f->tblTest->isEditing());
        QCOMPARE(edtest::count(e.folder, "Test"), 2);
        // Another number goes in.
        QVERIFY(e.setCell(f->dbgTest2, added, 2, "3"));
        QVERIFY(e.press(f->dbnTest, tb::DbNavigator::Post, &messages));
        // The same list was filled by the refusal, so press() has to replace its contents for this
        // to hold.
        QVERIFY(messages.isEmpty());
        QCOMPARE(edtest::count(e.folder, "Test"), 3);

        // Editing the first question into the second's number is refused too;
        // storing it under its own number again is not a clash with itself.
        QVERIFY(f->tblTest->locate("Nomer", {1}));
        // The row is found by its number and its index taken afresh, so the test does not depend
        // on where the list puts the posted row.
        const int first = f->tblTest->currentIndex();
        e.selectRow(f->dbgTest2, first);
        QVERIFY(e.setCell(f->dbgTest2, first, 2, "2"));
        QVERIFY(e.press(f->dbnTest, tb::DbNavigator::Post, &messages));
        QCOMPARE(messages, QStringList{editor::RowRules::duplicateMessage("1", "1", "1", "2")});
        // The number goes back to 1 and the answer changes to D, so the post has something to
        // store while chapter, level, variant and number stay as they are in the database.
        QVERIFY(e.setCell(f->dbgTest2, first, 2, "1"));
        QVERIFY(e.setCell(f->dbgTest2, first, 3, "D"));
        QVERIFY(e.press(f->dbnTest, tb::DbNavigator::Post, &messages));
        QVERIFY(messages.isEmpty());
        QCOMPARE(edtest::rows(e.folder, "SELECT Nomer, Otvet FROM Test ORDER BY Nomer"),
                 (QStringList{"1|D", "2|B", "3|C"}));
    }

    // The grid stores the letter of the answer buttons whatever layout it
    // was typed on, and refuses what no button gives.
    void answerLetterThroughTheGrid_data() {
        // The answers run from A to E. Lower case is raised, and a Cyrillic letter that looks like
        // one of them is stored as the Latin one.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");  // empty: refused
        QTest::newRow("Latin capital") << "D"
                                       << "D";
        QTest::newRow("lower case") << "b"
                                    << "B";
        // The typed letter is the Cyrillic one and the expected letter is Latin. They look alike
        // but are different characters, so retyping either on the wrong layout changes the test.
        QTest::newRow("Cyrillic С") << "С"
                                    << "C";
        QTest::newRow("Cyrillic е") << "е"
                                    << "E";
        // One letter, but past E, the last answer; "AB" below has allowed letters but two of them.
        QTest::newRow("F") << "F"
                           << "";
        QTest::newRow("word") << "AB"
                              << "";
    }
    void answerLetterThroughTheGrid() {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        Editor e;
        e.folder.exec("INSERT INTO Glava (Nomer, Nazvanie) VALUES (1, 'A')");
        seedQuestion(e, 1, 1, 1, 1, "A");
        edtest::Window* f = e.show();
        QVERIFY(f);
        f->pcMain->setCurrentIndex(2);
        QVERIFY(e.open());
        QVERIFY(e.setCell(f->dbgTest2, 0, 3, typed));
        QStringList messages;
        QVERIFY(e.press(f->dbnTest, tb::DbNavigator::Post, &messages));
        if (stored.isEmpty()) {
            // The message names the letter as it was typed, the row stays in editing and the
            // database keeps the old A.
            QCOMPARE(messages, QStringList{tb::answerLetterMessage(typed)});
            QVERIFY(f->tblTest->isEditing());
            QCOMPARE(edtest::rows(e.folder, "SELECT Otvet FROM Test"), QStringList{"A"});
        } else {
            QVERIFY(messages.isEmpty());
            QCOMPARE(edtest::rows(e.folder, "SELECT Otvet FROM Test"), QStringList{stored});
            // The open list must show the converted letter too, not just the database.
            QCOMPARE(f->tblTest->fieldText("Otvet"), stored);
        }
    }

    // A question that another program deleted or changed after the editor
    // read it: the change is not stored anywhere, the teacher is told, and
    // the list shows the question as it is stored now.
    void questionChangedElsewhere_data() {
        // In both rows the expected table lacks the D that the test types, since the teacher's
        // change must not win over the other program's.
        QTest::addColumn<QString>("elsewhere");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("stored");  // Nomer|Otvet afterwards
        QTest::newRow("deleted") << "DELETE FROM Test WHERE Nomer = 1"
                                 << "удалена другой программой" << QStringList{"2|B"};
        QTest::newRow("changed") << "UPDATE Test SET Otvet = 'C' WHERE Nomer = 1"
                                 << "изменена другой программой" << QStringList{"1|C", "2|B"};
    }
    void questionChangedElsewhere() {
        QFETCH(QString, elsewhere);
        QFETCH(QString, message);
        QFETCH(QStringList, stored);
        Editor e;
        e.folder.exec("INSERT INTO Glava (Nomer, Nazvanie) VALUES (1, 'A')");
        seedQuestion(e, 1, 1, 1, 1, "A");
        seedQuestion(e, 1, 1, 1, 2, "B");
        edtest::Window* f = e.show();
        QVERIFY(f);
        f->pcMain->setCurrentIndex(2);
        QVERIFY(e.open());
        // Comes after e.open(), so the editor still holds the question as it was before. The clash
        // shows up when the row is posted.
        QVERIFY(e.folder.exec(elsewhere));
        QVERIFY(e.setCell(f->dbgTest2, 0, 3, "D"));
        QStringList messages;
        QVERIFY(e.press(f->dbnTest, tb::DbNavigator::Post, &messages));
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages[0].contains(message), qPrintable(messages[0]));
        QCOMPARE(edtest::rows(e.folder, "SELECT Nomer, Otvet FROM Test ORDER BY Nomer"), stored);
        // Unlike a refused duplicate, this ends the editing: the row that was being changed no
        // longer exists in that form.
        QVERIFY(!f->tblTest->isEditing());
        QCOMPARE(f->tblTest->recordCount(), stored.size());
        // The part after the bar is the answer of the first stored question. After the deletion
        // "2|B" gives B, so the current row is the remaining question; after the change "1|C"
        // gives C.
        QCOMPARE(f->tblTest->fieldText("Otvet"), stored[0].section('|', 1));
    }

    // Moving to another chapter posts a row that was typed into, while an untouched new row is
    // dropped. The number is not typed: it stays at the default 1, as chapter 3 has no questions.
    // The stored chapter is 3, so the post takes place before the move to chapter 4 has effect.
    void typedQuestionIsStored() {
        Editor e;
        e.folder.exec("INSERT INTO Glava (Nomer, Nazvanie) VALUES (3, 'A'), (4, 'B')");
        edtest::Window* f = e.show();
        QVERIFY(f);
        f->pcMain->setCurrentIndex(2);
        QVERIFY(e.open());
        QVERIFY(e.press(f->dbnTest, tb::DbNavigator::Insert));
        QVERIFY(e.setCell(f->dbgTest2, 0, 0, "2"));
        QVERIFY(e.setCell(f->dbgTest2, 0, 1, "3"));
        QVERIFY(e.setCell(f->dbgTest2, 0, 3, "E"));
        e.selectRow(f->dbgGlava, 1);
        QCOMPARE(
            edtest::rows(e.folder, "SELECT NomerGlavy, Uroven, Variant, Nomer, Otvet FROM Test"),
            QStringList{"3|2|3|1|E"});
    }

    void pageOfTheQuestion_data() {
        QTest::addColumn<bool>("pageExists");
        QTest::newRow("page exists") << true;
        QTest::newRow("page missing") << false;
    }
    void pageOfTheQuestion() {
        QFETCH(bool, pageExists);
        Editor e;
        e.folder.exec("INSERT INTO Glava (Nomer, Nazvanie) VALUES (2, 'A')");
        seedQuestion(e, 2, 1, 1, 10, "A");
        // Nothing padded: question 10 of chapter 2, level 1, variant 1.
        const QString relative = "\\Данные\\3. Тесты\\2\\V1.1.10.htm";
        const QString path = tb::resolvePage(e.folder.path(), relative);
        // Also checks that the fixture writes the page to the very path that the editor resolves.
        if (pageExists)
            QCOMPARE(e.folder.writePage(relative, "Вопрос"), path);
        edtest::Window* f = e.show();
        QVERIFY(f);
        QVERIFY(e.open());
        // Not on the question tab yet: label and viewer untouched.
        QVERIFY(f->lblFile->text().isEmpty());
        // The viewer's place on the first tab, where it belongs to another page. It must not move
        // before the question tab is chosen.
        QCOMPARE(e.viewerGeometry(), QRect(17, 368, 738, 159));

        // Changing the tab is enough to fill the label and place the viewer; no click on a row is
        // needed.
        f->pcMain->setCurrentIndex(2);
        QCOMPARE(f->lblFile->text(), pageExists ? path : path + kMissing);
        QCOMPARE(textColor(f->lblFile), pageExists ? QColor(0, 0, 0) : QColor(255, 0, 0));
        QCOMPARE(f->WebBrowser->requested(), pageExists ? path : QStringLiteral("about:blank"));
        QCOMPARE(e.viewerGeometry(), kBesideGrid);
        // The label is as wide as its text, at its place.
        QCOMPARE(f->lblFile->pos(), QPoint(232, 436));
        QCOMPARE(f->lblFile->height(), 13);
        QVERIFY(f->lblFile->width() >=
                f->lblFile->fontMetrics().horizontalAdvance(f->lblFile->text()));
    }

    // Question pages that lead out of the program folder are not shown; the
    // label says why, in red.
    void pageOutsideTheFolderIsMarked_data() {
        QTest::addColumn<QString>("nomer");
        QTest::addColumn<bool>("linkChapter");
        QTest::addColumn<int>("refusal");
        // The steps upward stand in the number itself, so the question is refused for the form of
        // its number.
        QTest::newRow("a path in the number") << "1\\..\\..\\..\\..\\..\\outside\\page" << false
                                              << int(tb::PageRefusal::NotWholeNumbers);
        // All numbers are whole and the path reads as if it were inside the folder, but the
        // chapter's folder is a link, so the file it leads to lies elsewhere.
        QTest::newRow("the chapter folder linked out")
            << "1" << true << int(tb::PageRefusal::OutsideProgramFolder);
    }
    void pageOutsideTheFolderIsMarked() {
        QFETCH(QString, nomer);
        QFETCH(bool, linkChapter);
        QFETCH(int, refusal);
        bool whole = false;
        // Only the flag matters: "1" converts, the path text does not. The text then needs a
        // database that accepts it in Test.Nomer, hence the skip on a server.
        nomer.toLongLong(&whole);
        if (!whole && tbtest::onServer())
            QSKIP("a server keeps only whole numbers in Test.Nomer");
        QTemporaryDir outside;
        QVERIFY(outside.isValid());
        {
            // The page really exists outside under the name of question 1.1.1, so in the linked
            // case a missing file cannot be the reason for the blank viewer. The block closes the
            // file before the editor starts.
            QFile page(outside.filePath("V1.1.1.htm"));
            QVERIFY(page.open(QIODevice::WriteOnly));
            page.write("<html><head><title>Чужая</title></head></html>");
        }
        Editor e;
        e.folder.exec("INSERT INTO Glava (Nomer, Nazvanie) VALUES (1, 'A')");
        e.folder.exec(
            "INSERT INTO Test (NomerGlavy, Uroven, Variant, Nomer, Otvet) "
            "VALUES (1, 1, 1, ?1, 'A')",
            {nomer});
        // Creates the folder above the chapter but not the chapter's own, since its name must be
        // free for the link.
        QVERIFY(QDir().mkpath(e.folder.path() + "/Данные/3. Тесты"));
        if (linkChapter)
            QVERIFY(QFile::link(outside.path(), e.folder.path() + "/Данные/3. Тесты/1"));
        const QString path = tb::questionPagePath(e.folder.path(), "1", "1", "1", nomer);
        edtest::Window* f = e.show();
        QVERIFY(f);
        QVERIFY(e.open());
        f->pcMain->setCurrentIndex(2);
        // The marker belongs to the expected refusal, so the label must name the right reason and
        // not just any.
        QCOMPARE(f->lblFile->text(), path + tb::refusalMarker(tb::PageRefusal(refusal)));
        QCOMPARE(textColor(f->lblFile), QColor(255, 0, 0));
        QCOMPARE(f->WebBrowser->requested(), QStringLiteral("about:blank"));
    }

    void clickAndPostRunThePreview() {
        Editor e;
        e.folder.exec("INSERT INTO Glava (Nomer, Nazvanie) VALUES (1, 'A')");
        seedQuestion(e, 1, 1, 1, 1, "A");
        seedQuestion(e, 1, 1, 2, 1, "B");
        // Pages exist for level 1 and level 3 with variant 1 and number 1. The later steps go to
        // V3.1.7 and V1.2.1, which have none, so the marker is expected there.
        e.folder.writePage("\\Данные\\3. Тесты\\1\\V1.1.1.htm");
        e.folder.writePage("\\Данные\\3. Тесты\\1\\V3.1.1.htm");
        edtest::Window* f = e.show();
        QVERIFY(f);
        f->pcMain->setCurrentIndex(2);
        QVERIFY(e.open());
        const QString first = tb::questionPagePath(e.folder.path(), "1", "1", "1", "1");
        QCOMPARE(f->lblFile->text(), first);

        // A value typed but not posted: a click shows the row as it stands.
        QVERIFY(e.setCell(f->dbgTest2, 0, 0, "3"));
        QCOMPARE(f->lblFile->text(), first);
        // The click goes to another cell of the same row. The row does not change, so the new
        // preview comes from the click alone.
        const QRect cell = f->dbgTest2->visualRect(f->dbgTest2->model()->index(0, 1));
        QTest::mouseClick(f->dbgTest2->viewport(), Qt::LeftButton, {}, cell.center());
        // The level 3 is not posted yet, but the path already uses it.
        const QString third = tb::questionPagePath(e.folder.path(), "1", "3", "1", "1");
        QCOMPARE(f->lblFile->text(), third);
        QCOMPARE(f->WebBrowser->requested(), third);

        // Posting previews once more.
        QVERIFY(e.setCell(f->dbgTest2, 0, 2, "7"));
        QVERIFY(e.press(f->dbnTest, tb::DbNavigator::Post));
        // The path follows the posted number: level 3, variant 1, number 7.
        QCOMPARE(f->lblFile->text(),
                 tb::questionPagePath(e.folder.path(), "1", "3", "1", "7") + kMissing);

        // And a move to another row.
        e.selectRow(f->dbgTest2, 1);
        QCOMPARE(f->lblFile->text(),
                 tb::questionPagePath(e.folder.path(), "1", "1", "2", "1") + kMissing);
    }

    // With no chapter in the database a question can still be added and posted. Its chapter stays
    // empty and its number is 1.
    void questionWithoutChapter() {
        Editor e;
        edtest::Window* f = e.show();
        QVERIFY(f);
        f->pcMain->setCurrentIndex(2);
        QVERIFY(e.open());
        QVERIFY(e.press(f->dbnTest, tb::DbNavigator::Insert));
        QVERIFY(f->tblTest->fieldText("NomerGlavy").isEmpty());
        QCOMPARE(f->tblTest->fieldText("Nomer"), QStringLiteral("1"));
        QVERIFY(e.setCell(f->dbgTest2, 0, 0, "1"));
        QStringList messages;
        QVERIFY(e.press(f->dbnTest, tb::DbNavigator::Post, &messages));
        QVERIFY(messages.isEmpty());
        // Fields left empty are stored as NULL and not as an empty text or 0; rows() writes them
        // as NULL.
        QCOMPARE(edtest::rows(e.folder, "SELECT NomerGlavy, Uroven, Variant, Nomer FROM Test"),
                 QStringList{"NULL|1|NULL|1"});
        // The missing chapter and variant enter the path as empty strings, and no such page
        // exists.
        QCOMPARE(f->lblFile->text(),
                 tb::questionPagePath(e.folder.path(), "", "1", "", "1") + kMissing);
    }

    void placementFollowsTheWindow() {
        Editor e;
        e.folder.exec("INSERT INTO Glava (Nomer, Nazvanie) VALUES (1, 'A')");
        seedQuestion(e, 1, 1, 1, 1, "A");
        edtest::Window* f = e.show();
        QVERIFY(f);
        QVERIFY(e.open());
        f->pcMain->setCurrentIndex(2);
        QCOMPARE(e.viewerGeometry(), kBesideGrid);
        // Leaves the question tab before the window is resized, so the viewer has to be placed
        // anew when the tab comes back.
        f->pcMain->setCurrentIndex(0);
        f->form->resize(872, 642);
        // Back on the question tab after the window grew by 100×100: the
        // grids grew, and the viewer is placed from their new sizes.
        f->pcMain->setCurrentIndex(2);
        QCOMPARE(f->dbgGlava->width(), 840);
        QCOMPARE(f->dbgTest2->height(), 369);
        // The corner stays at 244, 260 and the size follows the grids: 840 - 244 + 16 = 612 wide,
        // 369 - 13 - 4 = 352 high.
        QCOMPARE(e.viewerGeometry(), QRect(244, 260, 840 - 244 + 16, 369 - 13 - 4));
        // The label keeps its left edge and moves down by the 100 that the window gained, from 436
        // to 536.
        QCOMPARE(f->lblFile->pos(), QPoint(232, 536));
    }
};

// Needs the QApplication that this macro creates, since the tests show real windows and send mouse
// clicks.
QTEST_MAIN(TstEditorQuestions)
#include "tst_editor_questions.moc"
