/*
 * Drives a database grid and its navigator bar with key presses and mouse clicks, and checks that
 * both stay in step with the dataset behind them. Before each test a window with navigator, grid
 * and a plain line edit is built over a table of three rows, and afterwards it is taken down
 * again. A test acts through the typing, pressing and clicking helpers, then compares the grid's
 * current row, its cell texts and row marks, the dataset's state and the rows a second connection
 * reads back. That last reading tells a value merely shown in the grid from one that was stored.
 * The line edit gives the focus somewhere to go, since leaving the grid is one of the ways a row
 * gets stored or dropped.
 */
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

#include "common/db/dataset.h"
#include "common/widgets/dbgrid.h"
#include "common/widgets/dbnavigator.h"
#include "common/widgets/dialogs.h"
#include "support/fixture.h"

using tb::Dataset;
using tb::DatasetModel;
using tb::DbColumn;
using tb::DbGrid;
using tb::DbNavigator;
using tb::Dialogs;

namespace {

// Typed text, one key event per character, carrying the text (Cyrillic
// included) to whatever has the keyboard: the grid, or its open editor.
void typeText(DbGrid* grid, const QString& text) {
    // The target is looked up again for every character: the first one may go to the grid and open
    // an editor, and the rest must then reach that editor.
    for (const QChar ch : text) {
        QWidget* target = grid->indexWidget(grid->currentIndex());
        if (!target)
            target = grid;
        // Qt's key codes for ASCII letters are the upper-case character codes, so 'a' is sent as
        // 0x41, Key_A. Other characters have no such code here and go as Key_unknown, with the
        // event's text alone carrying them.
        const int key = ch.unicode() < 128 ? int(ch.toUpper().unicode()) : int(Qt::Key_unknown);
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(ch));
        // sendEvent delivers at once and does not take ownership, so an event on the stack is
        // enough.
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(target, &release);
    }
}

// A key pressed where the keyboard is: the open editor, or the grid.
void press(DbGrid* grid, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    // The editor is looked up before the key is sent, because the key itself may close it or move
    // the current cell.
    QWidget* target = grid->indexWidget(grid->currentIndex());
    QTest::keyClick(target ? target : grid, key, mods);
    // Some editor keys (Enter) act through the event loop.
    QCoreApplication::processEvents();
}

// visualRect answers in viewport coordinates, so the click goes to the viewport and not to the
// grid. The place is worked out before the click: if the click makes rows shift, it still counts
// for the row that was drawn there.
void clickRow(DbGrid* grid, int row, int column = 0) {
    const QRect r = grid->visualRect(grid->model()->index(row, column));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
}

}  // namespace

// Holds the fixture of one test at a time. Qt Test runs the private slots as tests, and a slot
// ending in _data supplies the rows for the slot of the same name.
class TstDbGrid : public QObject {
    Q_OBJECT

    std::unique_ptr<tbtest::ProgramFolder> f;
    // The owning pointers are declared in order of dependence. Members are destroyed in reverse,
    // so even without cleanup() the window would go before the dataset, and the dataset before the
    // connection it was given.
    std::unique_ptr<tb::Connection> c;
    std::unique_ptr<Dataset> ds;
    std::unique_ptr<QWidget> w;
    // These three are children of the window, which deletes them. They dangle after cleanup()
    // until init() assigns them again.
    DbGrid* grid = nullptr;
    DbNavigator* nav = nullptr;
    QLineEdit* other = nullptr;

    // What another connection reads from the file: the rows as stored.
    QStringList stored(const QString& sql) {
        auto second = f->connection();
        // A failed open yields a one-line list with a marker in place of an empty list, so a
        // comparison fails with a readable reason and cannot pass for an empty table.
        if (!second->open())
            return {QStringLiteral("<no connection>")};
        tb::Statement st = second->prepare(sql);
        QStringList rows;
        while (st.next()) {
            QStringList cells;
            for (int i = 0; i < st.columnCount(); ++i)
                cells << st.value(i).toString();
            // One string per row, the cells joined by a bar, as in "2|Вторая".
            rows << cells.join(QLatin1Char('|'));
        }
        return rows;
    }
    QStringList storedGlava() {
        // Ordering by rowid keeps a row at its place when its Nomer is edited: after the second
        // row's number becomes 7 it is still found at index 1, as "7|Вторая".
        return stored(QStringLiteral("SELECT Nomer, Nazvanie FROM Glava ORDER BY rowid"));
    }

    QString cell(int row, int column) const {
        return grid->model()->index(row, column).data().toString();
    }
    // The row mark is read from the vertical header of the model, which is what the grid shows to
    // the left of the row.
    QString indicator(int row) const {
        return grid->model()->headerData(row, Qt::Vertical).toString();
    }

    // Finds the button by object name anywhere below the navigator, and gives null when there is
    // none of that name.
    QToolButton* navButton(const char* name) {
        return nav->findChild<QToolButton*>(QString::fromLatin1(name));
    }

    // Current row of the grid, and it must be the dataset's too.
    int syncedRow() {
        // A mismatch gives a negative number that no test expects and that still tells the grid's
        // row: with the grid on row 2 and the dataset on row 1 the result is -102. A single
        // comparison thus checks both the position and the agreement.
        const int gridRow = grid->currentIndex().row();
        if (gridRow != ds->currentIndex())
            return -100 - gridRow;
        return gridRow;
    }

private slots:
    // Runs before every test and again for every data row, so no test sees rows written by
    // another.
    void init() {
        f = std::make_unique<tbtest::ProgramFolder>();
        QVERIFY(f->isValid());
        QVERIFY(
            f->exec("INSERT INTO Glava (Nomer, Nazvanie) VALUES "
                    "(1, 'Первая'), (2, 'Вторая'), (3, 'Третья')"));
        c = f->connection();
        QVERIFY(c->open());
        // The dataset gets a bare pointer to the connection, which therefore has to outlive it.
        ds = std::make_unique<Dataset>(c.get());
        ds->setTable("Glava");
        QVERIFY(ds->open());

        w = std::make_unique<QWidget>();
        auto* lay = new QVBoxLayout(w.get());
        // Qt's Tab order follows the order in which the widgets are created: navigator, grid, line
        // edit. The Tab tests rely on it, so a widget created in between would change where they
        // land.
        nav = new DbNavigator(w.get());
        grid = new DbGrid(w.get());
        other = new QLineEdit(w.get());
        lay->addWidget(nav);
        lay->addWidget(grid);
        lay->addWidget(other);
        // The field names are spelled in a different case from the table's Nomer and Nazvanie on
        // purpose; showsFieldsByNameInAnyCase rests on this.
        grid->setColumns(
            {{"nomer", "№", 33, Qt::AlignCenter, Qt::AlignRight, {}, 7},
             {"NAZVANIE", "Название главы", 200, Qt::AlignCenter, Qt::AlignLeft, {}, 7}});
        grid->setDataset(ds.get());
        nav->setDataset(ds.get());
        w->resize(400, 300);
        w->show();
        w->activateWindow();
        // A widget has the keyboard focus only while its window is active, so the focus tests
        // would fail at random without this wait.
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        grid->setFocus();
        QTRY_VERIFY(grid->hasFocus());
    }

    // The order matters: the widgets refer to the dataset, the dataset to the connection, and the
    // connection came from the folder fixture, so that one goes last.
    void cleanup() {
        w.reset();
        ds.reset();
        c.reset();
        f.reset();
    }

    void showsFieldsByNameInAnyCase() {
        QCOMPARE(grid->model()->rowCount(), 3);
        QCOMPARE(cell(1, 0), QString("2"));
        QCOMPARE(cell(2, 1), QString("Третья"));
        QCOMPARE(grid->model()->headerData(1, Qt::Horizontal).toString(),
                 QString("Название главы"));
        // Opening the dataset puts both sides on the first row without any key pressed.
        QCOMPARE(syncedRow(), 0);
        QCOMPARE(indicator(0), DatasetModel::kIndicatorBrowse);
        QCOMPARE(indicator(1), QString());
    }

    // The mark is drawn, not only reported: count dark pixels per row of the
    // indicator column.
    void indicatorIsPainted() {
        // The header's viewport is rendered into an image by grab(), which paints at once, so no
        // paint event has to be waited for.
        QHeaderView* v = grid->verticalHeader();
        auto darkPixels = [&](int row) {
            const QImage img = v->viewport()->grab().toImage();
            const int top = v->sectionViewportPosition(row);
            int n = 0;
            // Two pixels are left out at every edge, so that the lines between the cells do not
            // count as part of the mark.
            for (int y = top + 2; y < top + v->sectionSize(row) - 2; ++y)
                for (int x = 2; x < img.width() - 2; ++x)
                    if (qGray(img.pixel(x, y)) < 80)
                        ++n;
            return n;
        };
        // More than 5 dark pixels is a low bar that depends on neither the shape nor the exact
        // size of the mark; a row without one must have none at all.
        QVERIFY(darkPixels(0) > 5);
        QCOMPARE(darkPixels(1), 0);
        // Record numbers start at 1 and rows at 0, so record 2 is row 1, and the mark must have
        // left row 0 for it.
        QVERIFY(ds->setRecNo(2));
        QCOMPARE(darkPixels(0), 0);
        QVERIFY(darkPixels(1) > 5);
    }

    // A move or a change of state repaints the rows whose indicator or
    // editing buffer changed, never the whole grid: a school's grid of
    // students would otherwise repaint every row on each arrow key.
    void moveRefreshesOnlyTheRowsThatChanged() {
        QAbstractItemModel* m = grid->model();
        QSignalSpy headers(m, &QAbstractItemModel::headerDataChanged);
        QSignalSpy cells(m, &QAbstractItemModel::dataChanged);
        // Gathers the rows named by either signal since the last call and then empties both spies,
        // so each call reports just the steps between it and the call before.
        const auto rowsTouched = [&] {
            QSet<int> rows;
            for (const QList<QVariant>& a : headers) {
                // headerDataChanged carries orientation, first and last section, hence arguments 1
                // and 2. The range is inclusive.
                for (int r = a[1].toInt(); r <= a[2].toInt(); ++r)
                    rows << r;
            }
            for (const QList<QVariant>& a : cells) {
                // dataChanged carries the top left and bottom right index. A change spanning the
                // whole grid would put all the rows in the set and fail the comparisons below.
                for (int r = a[0].toModelIndex().row(); r <= a[1].toModelIndex().row(); ++r)
                    rows << r;
            }
            headers.clear();
            cells.clear();
            return rows;
        };

        QVERIFY(ds->setRecNo(3));
        // Row 0 loses its mark and row 2 gains it; row 1 lies between them and must not be
        // touched.
        QCOMPARE(rowsTouched(), QSet<int>({0, 2}));
        QCOMPARE(indicator(0), QString());
        QCOMPARE(indicator(2), DatasetModel::kIndicatorBrowse);
        QCOMPARE(syncedRow(), 2);

        QVERIFY(ds->edit());
        // Going into editing changes the mark of the current row and nothing else.
        QCOMPARE(rowsTouched(), QSet<int>({2}));
        QCOMPARE(indicator(2), DatasetModel::kIndicatorEdit);
        QVERIFY(ds->setFieldText("Nazvanie", "Изменённая"));
        QCOMPARE(cell(2, 1), QString("Изменённая"));
        ds->cancel();
        QCOMPARE(indicator(2), DatasetModel::kIndicatorBrowse);
        QCOMPARE(cell(2, 1), QString("Третья"));
        // The result is thrown away: the call only empties the spies of what setFieldText and
        // cancel reported, so that the next check sees the move alone.
        rowsTouched();

        QVERIFY(ds->prior());
        QCOMPARE(rowsTouched(), QSet<int>({1, 2}));
        QCOMPARE(indicator(1), DatasetModel::kIndicatorBrowse);
        QCOMPARE(indicator(2), QString());
    }

    // A grid that shows its selection only with focus paints no highlight
    // once the focus is elsewhere, and paints it again when it comes back.
    void selectionShownOnlyWithFocus_data() {
        QTest::addColumn<bool>("always");
        QTest::newRow("always shown") << true;
        QTest::newRow("only with focus") << false;
    }
    void selectionShownOnlyWithFocus() {
        QFETCH(bool, always);
        grid->setRowSelect(true);
        grid->setAlwaysShowSelection(always);
        // The record is moved away and back once row selection is on, so that row 0 is selected
        // anew as a whole. The pixels are counted in column 1, while the current cell is in column
        // 0.
        QVERIFY(ds->setRecNo(2));
        QVERIFY(ds->setRecNo(1));
        // The focus moves within one window, which stays active, so the colour of the active
        // palette group is the one to look for in both cases.
        const QColor highlight = grid->palette().color(QPalette::Active, QPalette::Highlight);
        auto highlighted = [&] {
            const QImage img = grid->viewport()->grab().toImage();
            const QRect r = grid->visualRect(grid->model()->index(0, 1));
            int n = 0;
            for (int y = r.top() + 2; y < r.bottom() - 1; ++y)
                for (int x = r.left() + 2; x < r.right() - 1; ++x) {
                    const QColor c = img.pixelColor(x, y);
                    // A pixel counts as highlight when its three channel differences add up to
                    // less than 40: 10, 10 and 15 make 35 and count, 20 in each makes 60 and does
                    // not. This allows for slight shading by the style.
                    if (qAbs(c.red() - highlight.red()) + qAbs(c.green() - highlight.green()) +
                            qAbs(c.blue() - highlight.blue()) <
                        40)
                        ++n;
                }
            return n;
        };
        // Checked before the focus leaves, so that the zero expected later cannot come from a
        // highlight that was never there.
        QVERIFY(highlighted() > 20);
        other->setFocus();
        QTRY_VERIFY(other->hasFocus());
        if (always)
            QVERIFY(highlighted() > 20);
        else
            QCOMPARE(highlighted(), 0);
        grid->setFocus();
        QTRY_VERIFY(grid->hasFocus());
        QVERIFY(highlighted() > 20);
    }

    void editTypedAndRowLeftIsStored_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("Down in the editor") << "down";
        QTest::newRow("Enter, then Up") << "enterUp";
        QTest::newRow("click on another row") << "click";
        QTest::newRow("focus to another control") << "focus";
        QTest::newRow("Tab out of the editor") << "tab";
        QTest::newRow("Ctrl+Tab out of the editor") << "ctrlTab";
    }
    void editTypedAndRowLeftIsStored() {
        QFETCH(QString, how);
        // Down and Right lead from the first cell to row 1, column 1, the name of the second row.
        press(grid, Qt::Key_Down);
        press(grid, Qt::Key_Right);
        QCOMPARE(syncedRow(), 1);
        QCOMPARE(grid->currentIndex().column(), 1);
        typeText(grid, "Новая");
        QVERIFY(grid->indexWidget(grid->currentIndex()));
        // The row is being changed from the first keystroke.
        QCOMPARE(ds->state(), Dataset::State::Edit);
        QCOMPARE(indicator(1), DatasetModel::kIndicatorEdit);
        // The navigator has to learn of the change while the editor is still open, or the row
        // could not be posted by mouse.
        QVERIFY(navButton("btnPost")->isEnabled());

        if (how == "down") {
            press(grid, Qt::Key_Down);
            QCOMPARE(syncedRow(), 2);
        } else if (how == "enterUp") {
            // Enter closes the editor and hands its text to the row's buffer. The row itself stays
            // in editing and is stored only when it is left, here by Up.
            press(grid, Qt::Key_Return);
            QCOMPARE(ds->state(), Dataset::State::Edit);
            QCOMPARE(cell(1, 1), QString("Новая"));
            QCOMPARE(storedGlava().value(1), QString("2|Вторая"));  // not stored yet
            press(grid, Qt::Key_Up);
            QCOMPARE(syncedRow(), 0);
        } else if (how == "click") {
            clickRow(grid, 0, 1);
            QCOMPARE(syncedRow(), 0);
        } else if (how == "focus") {
            // Leaving by focus stores the row but moves nothing: the grid stays on row 1.
            other->setFocus();
            QTRY_VERIFY(other->hasFocus());
            QCOMPARE(syncedRow(), 1);
        } else {
            // The key goes to the open editor, so both forms of Tab must close it, store the row
            // and carry the focus out of the grid, not on to the next cell.
            press(grid, Qt::Key_Tab, how == "tab" ? Qt::NoModifier : Qt::ControlModifier);
            QTRY_VERIFY(other->hasFocus());
            QCOMPARE(syncedRow(), 1);
        }
        // Whichever way the row was left, the outcome must be the same: stored, shown, and nothing
        // left in editing.
        QCOMPARE(ds->state(), Dataset::State::Browse);
        QCOMPARE(storedGlava(), QStringList({"1|Первая", "2|Новая", "3|Третья"}));
        QCOMPARE(cell(1, 1), QString("Новая"));
    }

    void focusToAnotherWindowIsNoLeaving() {
        // A message box or another window taking the keyboard must not store
        // the row (a refused store would otherwise report itself again and
        // again).
        press(grid, Qt::Key_Right);
        typeText(grid, "Новая");
        // The editor is closed first, so the change waits in the row's buffer when the other
        // window takes the keyboard.
        press(grid, Qt::Key_Return);
        QWidget second;
        auto* edit = new QLineEdit(&second);
        second.show();
        second.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&second));
        edit->setFocus();
        QTRY_VERIFY(edit->hasFocus());
        QCOMPARE(ds->state(), Dataset::State::Edit);
        QCOMPARE(storedGlava().value(0), QString("1|Первая"));
    }

    void typingReplacesTheCellText() {
        press(grid, Qt::Key_Right);
        typeText(grid, "Ж");
        press(grid, Qt::Key_Return);
        QCOMPARE(cell(0, 1), QString("Ж"));
        // F2 opens the editor on the text as it is; typing then adds to it.
        press(grid, Qt::Key_F2);
        auto* le = qobject_cast<QLineEdit*>(grid->indexWidget(grid->currentIndex()));
        QVERIFY(le);
        // The text is deselected and the cursor set to its end, because a selected text would be
        // replaced by the next character, giving "у" and not "Жу".
        le->deselect();
        le->end(false);
        typeText(grid, "у");
        press(grid, Qt::Key_Return);
        QVERIFY(ds->post());
        QCOMPARE(storedGlava().value(0), QString("1|Жу"));
    }

    // Opening an editor must not put the dataset into editing by itself; otherwise merely looking
    // at a cell with F2 would cause the row to be written.
    void editorOpenedAndClosedChangesNothing() {
        press(grid, Qt::Key_F2);
        QVERIFY(grid->indexWidget(grid->currentIndex()));
        press(grid, Qt::Key_Return);
        QVERIFY(!grid->indexWidget(grid->currentIndex()));
        QCOMPARE(ds->state(), Dataset::State::Browse);
        QVERIFY(!ds->isModified());
    }

    void newRowLeftUntouchedIsDropped_data() {
        QTest::addColumn<QString>("begin");
        QTest::addColumn<QString>("leave");
        QTest::newRow("Down on last row, left by Up") << "down"
                                                      << "up";
        QTest::newRow("Down on last row, left by a click") << "down"
                                                           << "click";
        QTest::newRow("Down on last row, left by focus") << "down"
                                                         << "focus";
        QTest::newRow("Insert key, left by Down") << "insert"
                                                  << "down";
        QTest::newRow("navigator, left by a click") << "navigator"
                                                    << "click";
    }
    void newRowLeftUntouchedIsDropped() {
        QFETCH(QString, begin);
        QFETCH(QString, leave);
        if (begin == "down") {
            // Two Downs reach the last of the three rows; the third one begins row 3.
            press(grid, Qt::Key_Down);
            press(grid, Qt::Key_Down);
            QCOMPARE(syncedRow(), 2);
            press(grid, Qt::Key_Down);
            QCOMPARE(syncedRow(), 3);
            // Down on the untouched begun row goes no further.
            press(grid, Qt::Key_Down);
            QCOMPARE(grid->model()->rowCount(), 4);
            QCOMPARE(syncedRow(), 3);
        } else if (begin == "insert") {
            press(grid, Qt::Key_Down);
            press(grid, Qt::Key_Insert);
            QCOMPARE(syncedRow(), 1);  // before the row it was on
        } else {
            // With the grid on row 0, the new row is put before it and takes index 0 itself.
            QTest::mouseClick(navButton("btnInsert"), Qt::LeftButton);
            QCOMPARE(syncedRow(), 0);
        }
        QCOMPARE(ds->state(), Dataset::State::Insert);
        QCOMPARE(grid->model()->rowCount(), 4);
        // The new row stands at a different index in each case (3, 1 or 0), so the mark is looked
        // up at the dataset's own position.
        QCOMPARE(indicator(ds->currentIndex()), DatasetModel::kIndicatorInsert);

        if (leave == "up") {
            press(grid, Qt::Key_Up);
            QCOMPARE(syncedRow(), 2);
        } else if (leave == "down") {
            press(grid, Qt::Key_Down);
            // The text is compared and not the index: the row "2" stood at index 2 while the begun
            // row was there, and is back at 1 once that is dropped.
            QCOMPARE(cell(syncedRow(), 0), QString("2"));  // the row that was after it
        } else if (leave == "click") {
            // The text is read before the click because the index may shift. With a new row at
            // index 0, view row 2 holds "Вторая", which becomes row 1 after the drop; with the new
            // row at the end it holds "Третья" and stays at 2.
            const QString clicked = cell(2, 1);
            clickRow(grid, 2, 1);
            QCOMPARE(ds->fieldText("Nazvanie"), clicked);
            QVERIFY(syncedRow() >= 0);
        } else {
            other->setFocus();
            QTRY_VERIFY(other->hasFocus());
        }
        QCOMPARE(ds->state(), Dataset::State::Browse);
        QCOMPARE(grid->model()->rowCount(), 3);
        QCOMPARE(storedGlava().size(), 3);
    }

    void clickBelowDroppedBegunRowLandsOnTheRowClicked() {
        press(grid, Qt::Key_Insert);  // before row 0
        QCOMPARE(grid->model()->rowCount(), 4);
        clickRow(grid, 3, 1);  // "Третья", which becomes row 2
        // Dropping the begun row moves everything below it up by one in the middle of the click.
        // The grid must follow the row that was clicked, not the index 3, which no longer exists.
        QCOMPARE(syncedRow(), 2);
        QCOMPARE(ds->fieldText("Nazvanie"), QString("Третья"));
        QCOMPARE(grid->currentIndex().column(), 1);
    }

    void newRowTypedIntoIsStored() {
        press(grid, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(syncedRow(), 2);
        // Ctrl+End also goes to the last column; Home returns to the number column, so that the
        // "4" below is typed there.
        press(grid, Qt::Key_Home);
        press(grid, Qt::Key_Down);
        QCOMPARE(ds->state(), Dataset::State::Insert);
        typeText(grid, "4");
        press(grid, Qt::Key_Return);  // the editor closes; the arrow moves on
        press(grid, Qt::Key_Right);
        QCOMPARE(grid->currentIndex().column(), 1);
        QCOMPARE(syncedRow(), 3);
        typeText(grid, "Четвёртая");
        // Down on a changed begun row stores it and begins the next one.
        press(grid, Qt::Key_Down);
        QCOMPARE(storedGlava().value(3), QString("4|Четвёртая"));
        QCOMPARE(syncedRow(), 4);
        QCOMPARE(ds->state(), Dataset::State::Insert);
        // Up leaves the fifth row, in which nothing was typed, and so drops it; four rows remain
        // both in the file and in the dataset.
        press(grid, Qt::Key_Up);
        QCOMPARE(storedGlava().size(), 4);
        QCOMPARE(ds->recordCount(), 4);
    }

    void failedStoreKeepsRowInEditing_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("Down") << "down";
        QTest::newRow("click") << "click";
        QTest::newRow("focus out") << "focus";
        QTest::newRow("navigator Post") << "post";
        QTest::newRow("Down on the last row") << "append";
    }
    void failedStoreKeepsRowInEditing() {
        QFETCH(QString, how);
        // Stands before the keys that fail, so that the message of the refused store is recorded
        // here and can be counted.
        Dialogs::Script script;
        // One Down more than in the other cases: the row is then the last one, where another Down
        // would begin a new row if the store succeeded.
        if (how == "append") {
            press(grid, Qt::Key_Down);
        }
        press(grid, Qt::Key_Down);
        const int row = syncedRow();
        // The current cell is the number column, and "abc" is no whole number, so storing the row
        // is refused.
        typeText(grid, "abc");
        if (how == "down" || how == "append") {
            press(grid, Qt::Key_Down);
        } else if (how == "click") {
            clickRow(grid, 0);
        } else if (how == "focus") {
            other->setFocus();
            // The grid takes the focus back to show the row that is wrong.
            QTRY_VERIFY(grid->hasFocusWithin());
        } else {
            QTest::mouseClick(navButton("btnPost"), Qt::LeftButton);
        }
        // Exactly one message, also in the focus case, where the grid takes the focus back and
        // must not try the store a second time.
        QCOMPARE(script.messages().size(), 1);
        QVERIFY2(script.messages().value(0).contains("целое число"),
                 qPrintable(script.messages().value(0)));
        QCOMPARE(syncedRow(), row);
        // The row stays in editing with the wrong text still visible, nothing reaches the file,
        // and the "append" case begins no new row after the failure.
        QCOMPARE(ds->state(), Dataset::State::Edit);
        QCOMPARE(cell(row, 0), QString("abc"));
        QCOMPARE(grid->model()->rowCount(), 3);
        QCOMPARE(storedGlava(), QStringList({"1|Первая", "2|Вторая", "3|Третья"}));
        // A refused click has already aimed at another row, so it is checked that the selection
        // too is back on the current cell.
        QVERIFY(grid->selectionModel()->isSelected(grid->currentIndex()));

        // The value put right, the row is stored the ordinary way.
        typeText(grid, "7");
        press(grid, Qt::Key_Up);
        // Still the one message from before: the second store succeeds in silence.
        QCOMPARE(script.messages().size(), 1);
        QCOMPARE(ds->state(), Dataset::State::Browse);
        // The "append" case worked on row 2 and the others on row 1, which decides the name
        // expected beside the 7.
        QCOMPARE(storedGlava().value(row), QString("7|") + (row == 1 ? "Вторая" : "Третья"));
    }

    void deleteAsksFirst_data() {
        QTest::addColumn<bool>("yes");
        QTest::addColumn<bool>("fromNavigator");
        QTest::newRow("grid, No") << false << false;
        QTest::newRow("grid, Yes") << true << false;
        QTest::newRow("navigator, No") << false << true;
        QTest::newRow("navigator, Yes") << true << true;
    }
    void deleteAsksFirst() {
        QFETCH(bool, yes);
        QFETCH(bool, fromNavigator);
        press(grid, Qt::Key_Down);
        Dialogs::Script script;
        // The answer is prepared before the question comes up. That nothing is pending afterwards
        // shows it was used, and the single call shows the question was put once.
        script.answerConfirm(yes);
        if (fromNavigator)
            QTest::mouseClick(navButton("btnDelete"), Qt::LeftButton);
        else
            press(grid, Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(script.pending(), 0);
        QCOMPARE(int(script.calls().size()), 1);
        QCOMPARE(script.calls()[0].kind, Dialogs::Kind::Confirm);
        QCOMPARE(script.calls()[0].text, QString("Удалить запись?"));
        if (yes) {
            QCOMPARE(storedGlava(), QStringList({"1|Первая", "3|Третья"}));
            QCOMPARE(grid->model()->rowCount(), 2);
            // After a deletion the row that followed takes the place of the deleted one: row 1 now
            // holds "Третья".
            QCOMPARE(cell(syncedRow(), 1), QString("Третья"));
        } else {
            QCOMPARE(storedGlava().size(), 3);
            QCOMPARE(grid->model()->rowCount(), 3);
            QCOMPARE(syncedRow(), 1);
            QCOMPARE(ds->state(), Dataset::State::Browse);
        }
    }

    // No answer is prepared, and the list of calls must stay empty: with the confirmation off, the
    // row goes at once.
    void deleteWithoutConfirmationAsksNothing() {
        grid->setConfirmDelete(false);
        Dialogs::Script script;
        press(grid, Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(int(script.calls().size()), 0);
        QCOMPARE(storedGlava().size(), 2);
    }

    void escapeTakesBackEditorThenRow() {
        press(grid, Qt::Key_Right);
        typeText(grid, "Икс");
        press(grid, Qt::Key_Return);
        QCOMPARE(cell(0, 1), QString("Икс"));
        // Typing opens a second editor over a row already changed, so there are now two layers to
        // undo: "Игрек" in the editor and "Икс" in the row's buffer.
        typeText(grid, "Игрек");
        // First Esc: the editor's text only.
        press(grid, Qt::Key_Escape);
        QVERIFY(!grid->indexWidget(grid->currentIndex()));
        QCOMPARE(cell(0, 1), QString("Икс"));
        QCOMPARE(ds->state(), Dataset::State::Edit);
        // Second Esc: the row's changes.
        press(grid, Qt::Key_Escape);
        QCOMPARE(ds->state(), Dataset::State::Browse);
        QCOMPARE(cell(0, 1), QString("Первая"));
        QCOMPARE(storedGlava().value(0), QString("1|Первая"));
    }

    void escapeDropsBegunRow() {
        press(grid, Qt::Key_Insert);
        typeText(grid, "9");
        // Enter closes the editor first, so a single Esc is enough to take back the whole begun
        // row, although a value was typed into it.
        press(grid, Qt::Key_Return);
        QVERIFY(ds->isModified());
        press(grid, Qt::Key_Escape);
        QCOMPARE(grid->model()->rowCount(), 3);
        QCOMPARE(syncedRow(), 0);
        QCOMPARE(storedGlava().size(), 3);
    }

    void rowsStayInSyncBothWays() {
        grid->setRowSelect(true);
        // The dataset moves: the grid follows.
        QVERIFY(ds->setRecNo(3));
        QCOMPARE(syncedRow(), 2);
        QVERIFY(ds->first());
        QCOMPARE(syncedRow(), 0);
        QVERIFY(ds->locate("Nomer", {"2"}));
        QCOMPARE(syncedRow(), 1);
        // A whole row is selected, and only the current one.
        const QModelIndexList sel = grid->selectionModel()->selectedIndexes();
        // Two selected indexes are the two columns of one row. A row left selected from the
        // earlier moves would make it four.
        QCOMPARE(sel.size(), 2);
        for (const QModelIndex& i : sel)
            QCOMPARE(i.row(), 1);

        // The grid moves: the dataset follows.
        press(grid, Qt::Key_Up);
        QCOMPARE(syncedRow(), 0);
        // Three rows are less than a page, so PageDown ends on the last of them.
        press(grid, Qt::Key_PageDown);
        QCOMPARE(syncedRow(), 2);
        clickRow(grid, 1);
        QCOMPARE(syncedRow(), 1);
        QCOMPARE(ds->fieldText("Nazvanie"), QString("Вторая"));
        // A move made by code, with no key or click behind it, has to reach the dataset as well.
        grid->setCurrentIndex(grid->model()->index(0, 1));
        QCOMPARE(syncedRow(), 0);

        // Reloading keeps the row where it can.
        QVERIFY(ds->setRecNo(3));
        QVERIFY(ds->refresh());
        QCOMPARE(syncedRow(), 2);
    }

    void detailGridFollowsMaster() {
        QVERIFY(
            f->exec("INSERT INTO Tema (NomerGlavy, Nomer, Nazvanie) VALUES "
                    "(1, 1, 'a'), (1, 2, 'b'), (2, 1, 'c')"));
        Dataset tema(c.get());
        tema.setTable("Tema");
        // The detail shows the rows whose NomerGlavy equals Nomer in the master's current row, so
        // a move in the master grid changes its contents.
        tema.setMaster(ds.get(), "Nomer", "NomerGlavy");
        QVERIFY(tema.open());
        auto* detail = new DbGrid(w.get());
        detail->setColumns({{"Nazvanie", "Тема", 100}});
        detail->setDataset(&tema);
        // The window is already on screen, and a child added to a visible parent stays hidden
        // until it is shown.
        detail->show();
        QCOMPARE(detail->model()->rowCount(), 2);
        // The detail is put on its second row first, so that the row 0 expected after the master
        // moves shows a real reset of the position.
        detail->setCurrentIndex(detail->model()->index(1, 0));
        QCOMPARE(tema.currentIndex(), 1);
        press(grid, Qt::Key_Down);
        // Master number 2 has the single topic 'c'; number 3, one Down further, has none, and the
        // detail must then be empty.
        QCOMPARE(detail->model()->rowCount(), 1);
        QCOMPARE(detail->currentIndex().row(), 0);
        QCOMPARE(detail->model()->index(0, 0).data().toString(), QString("c"));
        press(grid, Qt::Key_Down);
        QCOMPARE(detail->model()->rowCount(), 0);
        // The detail grid uses the local dataset, which ends with this function, while its parent
        // window lives until cleanup(). It therefore has to be deleted here.
        delete detail;
    }

    void readOnlyGridNeitherEditsNorBeginsRows() {
        grid->setReadOnly(true);
        typeText(grid, "Т");
        QVERIFY(!grid->indexWidget(grid->currentIndex()));
        QCOMPARE(syncedRow(), 0);  // no jump to a row starting with the letter
        press(grid, Qt::Key_F2);
        QVERIFY(!grid->indexWidget(grid->currentIndex()));
        // From the last row Down would begin a new row in an editable grid; here it and Insert
        // must leave the three rows as they are.
        press(grid, Qt::Key_End, Qt::ControlModifier);
        press(grid, Qt::Key_Down);
        press(grid, Qt::Key_Insert);
        Dialogs::Script script;  // nothing may be asked
        press(grid, Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(int(script.calls().size()), 0);
        QCOMPARE(grid->model()->rowCount(), 3);
        QCOMPARE(ds->state(), Dataset::State::Browse);
        QCOMPARE(syncedRow(), 2);
    }

    void arrowsMoveInsideTabLeaves_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("mods");
        QTest::addColumn<QString>("landsOn");
        QTest::newRow("Tab") << int(Qt::Key_Tab) << int(Qt::NoModifier) << "other";
        QTest::newRow("Ctrl+Tab") << int(Qt::Key_Tab) << int(Qt::ControlModifier) << "other";
        // Qt reports Shift+Tab as the key Backtab, so that code is sent. Going back from the grid
        // reaches the navigator's last button, refresh, which is enabled while browsing.
        QTest::newRow("Shift+Tab")
            << int(Qt::Key_Backtab) << int(Qt::ShiftModifier) << "btnRefresh";
        QTest::newRow("Ctrl+Shift+Tab")
            << int(Qt::Key_Backtab) << int(Qt::ControlModifier | Qt::ShiftModifier) << "btnRefresh";
    }
    void arrowsMoveInsideTabLeaves() {
        QFETCH(int, key);
        QFETCH(int, mods);
        QFETCH(QString, landsOn);
        press(grid, Qt::Key_Right);
        QCOMPARE(grid->currentIndex().column(), 1);
        press(grid, Qt::Key_Down);
        QCOMPARE(syncedRow(), 1);
        press(grid, Qt::Key_Left);
        QCOMPARE(grid->currentIndex().column(), 0);
        press(grid, Qt::Key(key), Qt::KeyboardModifiers(mods));
        QWidget* expected =
            landsOn == "other" ? static_cast<QWidget*>(other) : navButton(qPrintable(landsOn));
        QTRY_COMPARE(QApplication::focusWidget(), expected);
        // Leaving by Tab changes neither the row nor the state; the arrow keys alone moved inside
        // the grid.
        QCOMPARE(syncedRow(), 1);
        QCOMPARE(ds->state(), Dataset::State::Browse);
    }

    // A view that fills in values of a begun row (as the editor's topics
    // numbering does) must still not get rows nobody typed: a keyboard user
    // walking the window with Tab, or pressing Down or Insert and moving on,
    // writes nothing.
    void rowsFilledByTheProgramButNotTypedAreNeverStored_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("40 Tabs") << "tabs";
        QTest::newRow("Down on the last row, then Up") << "downUp";
        QTest::newRow("Down on the last row, then Tab") << "downTab";
        QTest::newRow("Insert, then Insert again, then Down") << "insertTwice";
        QTest::newRow("Down on the last row, then F5") << "downRefresh";
    }
    void rowsFilledByTheProgramButNotTypedAreNeverStored() {
        QFETCH(QString, how);
        // The hook fills in a field as soon as a row is begun, so isModified() is true although
        // nobody typed. That flag alone can therefore not decide whether a begun row is stored
        // when it is left.
        ds->afterInsert = [](Dataset& d) { d.setFieldText("Nazvanie", "Без названия"); };
        if (how == "tabs") {
            // Each Tab goes to whatever has the focus at that moment. Six buttons, the grid and
            // the line edit make at most eight stops, so 40 steps go round the window at least
            // five times and through the grid every time.
            for (int i = 0; i < 40; ++i)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        } else if (how == "insertTwice") {
            press(grid, Qt::Key_Insert);
            QVERIFY(ds->isModified());
            press(grid, Qt::Key_Insert);
            // Four rows and not five: the second Insert drops the untouched first one before it
            // begins its own.
            QCOMPARE(grid->model()->rowCount(), 4);
            press(grid, Qt::Key_Down);
        } else {
            press(grid, Qt::Key_End, Qt::ControlModifier);
            press(grid, Qt::Key_Down);
            QCOMPARE(ds->state(), Dataset::State::Insert);
            QVERIFY(ds->isModified());
            // Down again on the begun row goes no further.
            press(grid, Qt::Key_Down);
            QCOMPARE(grid->model()->rowCount(), 4);
            if (how == "downUp")
                press(grid, Qt::Key_Up);
            else if (how == "downTab")
                press(grid, Qt::Key_Tab);
            else
                press(grid, Qt::Key_F5);
        }
        // All the ways of leaving must end the same: no begun row, three rows shown and the same
        // three in the file.
        QTRY_COMPARE(ds->state(), Dataset::State::Browse);
        QCOMPARE(grid->model()->rowCount(), 3);
        QCOMPARE(storedGlava(), QStringList({"1|Первая", "2|Вторая", "3|Третья"}));

        // Typed into, the same row is stored with the program's values.
        press(grid, Qt::Key_End, Qt::ControlModifier);
        // The Tab cases can end with the focus elsewhere. It is put back so that the row below is
        // typed into and left from a grid that really has the focus.
        if (!grid->hasFocus())
            grid->setFocus();
        press(grid, Qt::Key_Home);
        press(grid, Qt::Key_Down);
        typeText(grid, "4");
        press(grid, Qt::Key_Tab);
        // The 4 was typed and the name came from the hook: one typed value is enough for the whole
        // row to be stored.
        QCOMPARE(storedGlava().value(3), QString("4|Без названия"));
    }

    void navigatorKeysAndTitlesForKeyboardAndScreenReader() {
        // Named by their words, reached by Tab, and each names its key.
        for (const char* n :
             {"btnInsert", "btnDelete", "btnEdit", "btnPost", "btnCancel", "btnRefresh"}) {
            QToolButton* b = navButton(n);
            QVERIFY(b);
            QVERIFY2(!b->accessibleName().isEmpty(), n);
            // The tooltip is the button's name followed by its key in brackets, so a button with
            // no key named fails here.
            QVERIFY2(b->toolTip().startsWith(b->accessibleName() + " ("), n);
            // Focus by Tab but not by click: a mouse click on a button leaves the focus, and with
            // it an open editor, in the grid.
            QCOMPARE(b->focusPolicy(), Qt::TabFocus);
        }
        QCOMPARE(navButton("btnPost")->accessibleName(), QString("Сохранить изменения"));
        QVERIFY(navButton("btnPost")->toolTip().contains("Ctrl+Enter"));
        // Ctrl+Enter stores the row, the open editor's text included.
        press(grid, Qt::Key_Right);
        typeText(grid, "Сохранена");
        press(grid, Qt::Key_Return, Qt::ControlModifier);
        QTRY_COMPARE(ds->state(), Dataset::State::Browse);
        QCOMPARE(storedGlava().value(0), QString("1|Сохранена"));
        // F5 reloads, as the refresh button does.
        QVERIFY(f->exec("INSERT INTO Glava (Nomer, Nazvanie) VALUES (4, 'Извне')"));
        press(grid, Qt::Key_F5);
        QCOMPARE(grid->model()->rowCount(), 4);
        // A focused button is pressed by Space.
        navButton("btnEdit")->setFocus(Qt::TabFocusReason);
        QTest::keyClick(navButton("btnEdit"), Qt::Key_Space);
        QCOMPARE(ds->state(), Dataset::State::Edit);
    }

    void titlesAreNeverCut() {
        grid->setColumns({{"nomer", "Номер темы", 12, Qt::AlignCenter, Qt::AlignRight, {}, 7},
                          {"NAZVANIE", "Название", 200, Qt::AlignCenter, Qt::AlignLeft, {}, 7}});
        QHeaderView* h = grid->horizontalHeader();
        // The first column asks for 12 pixels, too few for its title, and must come out wider than
        // the text. The second one's 200 are enough and are kept exactly.
        const int needed = h->fontMetrics().horizontalAdvance("Номер темы");
        QVERIFY2(h->sectionSize(0) > needed,
                 qPrintable(QString("%1 <= %2").arg(h->sectionSize(0)).arg(needed)));
        QCOMPARE(h->sectionSize(1), 200);
        // A larger title font widens the column again.
        QFont big = h->font();
        big.setPixelSize(24);
        grid->setTitleFont(big);
        QVERIFY(h->sectionSize(0) > QFontMetrics(big).horizontalAdvance("Номер темы"));
    }

    void pickListEditorOffersValuesAndTakesOthers() {
        grid->setColumns({{"Nomer",
                           "№",
                           33,
                           Qt::AlignLeft,
                           Qt::AlignLeft,
                           {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"},
                           10},
                          {"Nazvanie", "Название", 100}});
        press(grid, Qt::Key_F2);
        auto* cb = qobject_cast<QComboBox*>(grid->indexWidget(grid->currentIndex()));
        QVERIFY(cb);
        // The combo box must be editable, because the list only suggests values and does not limit
        // them.
        QVERIFY(cb->isEditable());
        QCOMPARE(cb->count(), 10);
        QCOMPARE(cb->maxVisibleItems(), 10);
        QCOMPARE(cb->currentText(), QString("1"));
        press(grid, Qt::Key_Escape);
        // A value that is not in the list can be typed.
        typeText(grid, "42");
        // In a plain combo box Down would step to another list entry. Here it has to take the
        // typed 42, store the row and move on.
        press(grid, Qt::Key_Down);
        QCOMPARE(storedGlava().value(0), QString("42|Первая"));
        QCOMPARE(syncedRow(), 1);
    }

    void columnWidthsSurviveRowChanges() {
        grid->setColumnsResizable(false);
        QCOMPARE(grid->horizontalHeader()->sectionSize(0), 33);
        QCOMPARE(grid->horizontalHeader()->sectionResizeMode(0), QHeaderView::Fixed);
        // The width is set on the view itself. It has to survive the reset below and also be found
        // in columns(), not just on the screen.
        grid->setColumnWidth(1, 150);  // as the reader fits its second column
        press(grid, Qt::Key_Insert);   // the rows change: the model is reset
        press(grid, Qt::Key_Escape);
        QCOMPARE(grid->columnWidth(0), 33);
        QCOMPARE(grid->columnWidth(1), 150);
        QCOMPARE(grid->columns().value(1).width, 150);
    }

    void navigatorEnablesOnlyWhatCanAct() {
        // One digit per button in the order listed: insert, delete, edit, post, cancel, refresh.
        // "111001" is thus a browsed row, with post and cancel off, and "110111" a row in editing
        // or just begun, with edit off.
        auto enabled = [this] {
            QString s;
            for (const char* n :
                 {"btnInsert", "btnDelete", "btnEdit", "btnPost", "btnCancel", "btnRefresh"})
                s += navButton(n)->isEnabled() ? '1' : '0';
            return s;
        };
        QCOMPARE(enabled(), QString("111001"));
        QVERIFY(ds->edit());
        QCOMPARE(enabled(), QString("110111"));
        ds->cancel();
        QCOMPARE(enabled(), QString("111001"));
        QVERIFY(ds->append());
        QCOMPARE(enabled(), QString("110111"));
        ds->cancel();
        ds->close();
        // A closed dataset offers nothing, not even a reload.
        QCOMPARE(enabled(), QString("000000"));

        // No rows: nothing to delete, but Edit begins a row.
        QVERIFY(f->exec("DELETE FROM Glava"));
        QVERIFY(ds->open());
        QCOMPARE(enabled(), QString("101001"));
        // With no row to edit, the Edit button begins one, and Cancel takes it back to an empty
        // table.
        QTest::mouseClick(navButton("btnEdit"), Qt::LeftButton);
        QCOMPARE(ds->state(), Dataset::State::Insert);
        QCOMPARE(grid->model()->rowCount(), 1);
        QTest::mouseClick(navButton("btnCancel"), Qt::LeftButton);
        QCOMPARE(grid->model()->rowCount(), 0);

        // A read-only view only reloads.
        Dataset q(c.get());
        // A dataset made from a query has nothing to insert, edit or delete, so refresh alone
        // remains.
        q.setQuery("SELECT Nomer FROM Glava");
        QVERIFY(q.open());
        nav->setDataset(&q);
        QCOMPARE(enabled(), QString("000001"));
    }

    void navigatorButtonsInGivenOrder() {
        nav->setButtons({DbNavigator::Insert, DbNavigator::Delete, DbNavigator::Edit,
                         DbNavigator::Post, DbNavigator::Cancel});
        // A button left out of the list is no longer given by button(), but its widget still
        // exists and is merely hidden, which is why it can be found by name.
        QVERIFY(!nav->button(DbNavigator::Refresh));
        QVERIFY(navButton("btnRefresh")->isHidden());
        QList<int> xs;
        // The order is checked on screen: the horizontal positions must rise in the order given.
        for (auto b : nav->buttons())
            xs << nav->button(b)->geometry().x();
        QCOMPARE(xs.size(), 5);
        for (int i = 1; i < xs.size(); ++i)
            QVERIFY(xs[i] > xs[i - 1]);
        // A click leaves the focus in the grid.
        QTest::mouseClick(navButton("btnInsert"), Qt::LeftButton);
        QVERIFY(grid->hasFocus());
    }

    void navigatorPostTakesTextOfOpenEditor() {
        press(grid, Qt::Key_Right);
        typeText(grid, "Из редактора");
        // The editor must still be open at the click, or the test would only prove that a finished
        // edit is posted.
        QVERIFY(grid->indexWidget(grid->currentIndex()));
        QTest::mouseClick(navButton("btnPost"), Qt::LeftButton);
        QCOMPARE(ds->state(), Dataset::State::Browse);
        QCOMPARE(storedGlava().value(0), QString("1|Из редактора"));
    }

    void navigatorCancelDropsTextOfOpenEditor() {
        press(grid, Qt::Key_Right);
        typeText(grid, "Пропадёт");
        // The typed text is in the open editor alone at this point. Cancel must close that editor
        // without handing its text to the row.
        QTest::mouseClick(navButton("btnCancel"), Qt::LeftButton);
        QVERIFY(!grid->indexWidget(grid->currentIndex()));
        QCOMPARE(ds->state(), Dataset::State::Browse);
        QCOMPARE(cell(0, 1), QString("Первая"));
        // Nothing left to write when the grid is left.
        other->setFocus();
        QTRY_VERIFY(other->hasFocus());
        QCOMPARE(storedGlava().value(0), QString("1|Первая"));
    }

    void navigatorRefreshShowsOtherWriters() {
        QVERIFY(f->exec("INSERT INTO Glava (Nomer, Nazvanie) VALUES (4, 'Извне')"));
        // The other writer's row stays unseen until the refresh; afterwards it stands last, and
        // the current row has not moved.
        QCOMPARE(grid->model()->rowCount(), 3);
        QTest::mouseClick(navButton("btnRefresh"), Qt::LeftButton);
        QCOMPARE(grid->model()->rowCount(), 4);
        QCOMPARE(cell(3, 1), QString("Извне"));
        QCOMPARE(syncedRow(), 0);
    }
};

// Supplies main() with an application object and runs the tests of the class. The moc output is
// included after it because a class with Q_OBJECT defined in a .cpp file must be complete before
// that code is compiled.
QTEST_MAIN(TstDbGrid)
#include "tst_dbgrid.moc"
