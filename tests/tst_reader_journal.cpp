#include <QHeaderView>
// The reader's administration journal, driven through the main window: the
// password at its door, the students and marks grids, the password change
// and the sign-in that closing it runs again.

#include <QFile>
#include <QFrame>
#include <QToolButton>
#include <QtTest>

#include "common/course/passwords.h"
#include "common/course/textutil.h"
#include "common/db/connection.h"
#include "common/db/dataset.h"
#include "common/widgets/dbgrid.h"
#include "common/widgets/dbnavigator.h"
#include "common/widgets/dialogs.h"
#include "common/widgets/pageviewer.h"
#include "support/fixture.h"
#include "tst_reader_harness.h"

using Outcome = ReaderProgram::Outcome;
using Kind = tb::Dialogs::Kind;

namespace {
const QString kSmirnova = QStringLiteral("Смирнова Анна");
const QString kPetrov = QStringLiteral("Петров Олег");
const QString kPrompt = QStringLiteral("Пароль на администрирование:");
const QString kNewPrompt = QStringLiteral("Новый пароль на администрирование:");
const QString kMissingDb = QStringLiteral("Не найдена база данных программы (Tivalo.mdb)!");

// An Adm table without any row.
const QVariant kNoRow;

tb::DbNavigator* nav(QWidget* w) {
    return qobject_cast<tb::DbNavigator*>(w);
}
}  // namespace

class TstReaderJournal : public tbtest::ReaderTest {
    Q_OBJECT

    // Sets what Adm holds: no row (kNoRow) or one row with that admpass.
    bool setAdm(const QVariant& stored) {
        if (!f->exec(QStringLiteral("DELETE FROM Adm")))
            return false;
        if (!stored.isValid())
            return true;
        return f->exec(QStringLiteral("INSERT INTO Adm (admpass) VALUES (?1)"), {stored});
    }
    // The rows of Adm as stored ("<null>" for a missing value).
    QStringList admRows() {
        return dbRows(QStringLiteral("SELECT coalesce(admpass, '<null>') FROM Adm"));
    }
    // The Results rows of a student and chapter, as "Tur1/Tur2/Tur3/Itog".
    QStringList results(int student, int chapter) {
        return dbRows(QStringLiteral("SELECT Tur1, Tur2, Tur3, Itog FROM Results "
                                     "WHERE id_name = ?1 AND NomerGlavy = ?2"),
                      {student, chapter})
            .replaceInStrings(QStringLiteral("|"), QStringLiteral("/"));
    }
    // The stored password of a student, "<no row>" when there is none.
    QString storedPass(const QString& name) {
        return dbRows(QStringLiteral("SELECT Pass FROM Users WHERE Name = ?1"), {name})
            .value(0, QStringLiteral("<no row>"));
    }

    // Whether the journal panel is what the content area shows on top.
    bool journalOnTop() {
        if (ui<QFrame>("pAdmin")->isHidden())
            return false;
        const QPoint p = ui<QFrame>("pAdmin")->geometry().center();
        for (QWidget* c = w().childAt(p); c; c = c->parentWidget())
            if (c == ui<QFrame>("pAdmin"))
                return true;
        return false;
    }

    // Opens the journal with the right password of the fixture.
    void openJournal() {
        script->answerPassword(QStringLiteral("админ"));
        ui<QPushButton>("btnKey")->click();
        QVERIFY(journalOnTop());
    }

    // Moves a grid (and so its dataset) onto a row.
    static void selectRow(tb::DbGrid* g, int row) { g->setCurrentIndex(g->model()->index(row, 0)); }
    // Opens a cell's editor and types into it, leaving it open.
    static bool typeInOpenCell(QAbstractItemView* g, int column, const QString& text) {
        g->setCurrentIndex(g->model()->index(g->currentIndex().row(), column));
        g->edit(g->currentIndex());
        auto* cellEditor = qobject_cast<QLineEdit*>(g->indexWidget(g->currentIndex()));
        if (!cellEditor)
            return false;
        cellEditor->setText(text);
        return true;
    }
    // Writes a cell as the grid's editor does when it closes.
    static bool writeCell(tb::DbGrid* g, int column, const QString& text) {
        const int row = g->dataset()->currentIndex();
        return g->model()->setData(g->model()->index(row, column), text);
    }

private slots:
    void exportFromTheJournal_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("workbook") << "Журнал.xlsx";
        QTest::newRow("csv") << "Журнал.csv";
    }
    void exportFromTheJournal() {
        QFETCH(QString, name);
        openJournal();
        const QString path = f->path() + "/" + name;
        script->answerSaveFile(path);
        ui<QPushButton>("btnAdminExport")->click();
        QCOMPARE(script->pending(), 0);
        // The dialog starts in the teacher's own folder: the program folder
        // may be shared by the classroom, and the file is not encrypted.
        const auto save = std::find_if(
            script->calls().begin(), script->calls().end(),
            [](const tb::Dialogs::Call& c) { return c.kind == tb::Dialogs::Kind::SaveFile; });
        QVERIFY(save != script->calls().end());
        QVERIFY2(QFileInfo(save->fileOptions.initialFolder).isDir(),
                 qPrintable(save->fileOptions.initialFolder));
        QVERIFY(QDir(save->fileOptions.initialFolder) != QDir(f->path()));
        QCOMPARE(script->messages().size(), 1);
        QVERIFY2(script->messages()[0].startsWith(QStringLiteral("Журнал сохранён")),
                 qPrintable(script->messages()[0]));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray head = file.read(4);
        // A workbook is a zip archive; the CSV begins with its byte-order mark.
        QCOMPARE(head,
                 name.endsWith(".csv") ? QByteArray("\xEF\xBB\xBF\xD0") : QByteArray("PK\x03\x04"));
        if (name.endsWith(".csv")) {
            const QString text = QString::fromUtf8(file.readAll());
            QVERIFY2(text.contains(kSmirnova) && text.contains(kPetrov), qPrintable(text));
        }
        // Cancel writes nothing.
        QVERIFY(QFile::remove(path));
        script->answerSaveFile(QString());
        ui<QPushButton>("btnAdminExport")->click();
        QCOMPARE(script->messages().size(), 1);
        QVERIFY(!QFileInfo::exists(path));
    }

    void init() {
        QVERIFY(newSession());
        QVERIFY(
            f->exec("INSERT INTO Glava (Nomer, Nazvanie) VALUES "
                    "(1, 'Первая'), (2, 'Вторая'), (3, 'Третья')"));
        QVERIFY(f->exec("INSERT INTO Users (Name, Pass) VALUES (?1, ?2), (?3, ?4)",
                        {kSmirnova, tb::PasswordHash(QStringLiteral("1")), kPetrov,
                         tb::PasswordHash(QStringLiteral("2"))}));
        // Smirnova (id 1) has marks for chapter 1, Petrov (id 2) for chapter 2.
        QVERIFY(
            f->exec("INSERT INTO Results (id_name, NomerGlavy, Tur1, Itog) VALUES "
                    "(1, 1, 3, 3), (2, 2, 3, 3)"));
        QVERIFY(setAdm(tb::PasswordHash(QStringLiteral("админ"))));

        QCOMPARE(startReader({"OK|" + kSmirnova + "|1"}), Outcome::Run);
        QCOMPARE(h->form2().Tag(), 1);
    }
    void cleanup() { endSession(); }

    // The journal at start is a hidden silver panel; its controls are made
    // when it is first opened.
    void panelAtStart() {
        QFrame* p = ui<QFrame>("pAdmin");
        QVERIFY(p->isHidden());
        QCOMPARE(p->palette().color(QPalette::Window), QColor(0xC0, 0xC0, 0xC0));
        openJournal();
        QCOMPARE(ui<QLabel>("lblAdminUsers")->text(), QStringLiteral("Пользователи:"));
        QCOMPARE(ui<QLabel>("lblAdminLog")->text(), QStringLiteral("Протокол тестирования:"));
        QCOMPARE(ui<QPushButton>("btnAdminPassChange")->text(), QStringLiteral("Смена пароля"));
        QCOMPARE(ui<QPushButton>("btnAdminClose")->text(), QStringLiteral("Закрыть"));
        QCOMPARE(ui<QPushButton>("btnAdminClose")->toolTip(),
                 QStringLiteral("Закрыть администрирование"));
        // Students' passwords are shown nowhere: the user grid has the name only.
        QCOMPARE(ui<tb::DbGrid>("dbgAdmin1")->model()->columnCount(), 1);
        QCOMPARE(ui<tb::DbGrid>("dbgAdmin1")->model()->headerData(0, Qt::Horizontal).toString(),
                 QStringLiteral("ФИО"));
        QCOMPARE(ui<tb::DbGrid>("dbgAdmin1")->columnWidth(0), 228);
        const QStringList titles = {"Номер главы", "1 уровень", "2 уровень", "3 уровень", "Итог"};
        const QList<int> widths = {86, 70, 70, 70, 39};
        QCOMPARE(ui<tb::DbGrid>("DBGrid3")->model()->columnCount(), 5);
        for (int c = 0; c < 5; ++c) {
            QCOMPARE(ui<tb::DbGrid>("DBGrid3")->model()->headerData(c, Qt::Horizontal).toString(),
                     titles[c]);
            // The designed width, or the title's where that is wider.
            QCOMPARE(
                ui<tb::DbGrid>("DBGrid3")->columnWidth(c),
                qMax(widths[c], ui<tb::DbGrid>("DBGrid3")->horizontalHeader()->sectionSizeHint(c)));
        }
        for (tb::DbGrid* g : {ui<tb::DbGrid>("dbgAdmin1"), ui<tb::DbGrid>("DBGrid3")}) {
            QVERIFY(g->canEdit());
            QVERIFY(g->confirmDelete());
        }
        QVERIFY(ui<tb::DbGrid>("dbgAdmin1")->columnsResizable());
        QVERIFY(!ui<tb::DbGrid>("DBGrid3")->columnsResizable());
        // No moving buttons on the navigators.
        using N = tb::DbNavigator;
        const QVector<N::Button> buttons = {N::Insert, N::Delete, N::Edit,
                                            N::Post,   N::Cancel, N::Refresh};
        QCOMPARE(nav(ui<tb::DbNavigator>("dbnAdmin1"))->buttons(), buttons);
        QCOMPARE(nav(ui<tb::DbNavigator>("DBNavigator1"))->buttons(), buttons);
        QCOMPARE(nav(ui<tb::DbNavigator>("dbnAdmin1"))->dataset(), ui<tb::Dataset>("tblUsers"));
        QCOMPARE(nav(ui<tb::DbNavigator>("DBNavigator1"))->dataset(),
                 ui<tb::Dataset>("tblResults"));
    }

    void panelFollowsTheWindow() {
        openJournal();
        const QRect grid = ui<tb::DbGrid>("DBGrid3")->geometry();
        const QRect users = ui<tb::DbGrid>("dbgAdmin1")->geometry();
        const QRect close = ui<QPushButton>("btnAdminClose")->geometry();
        const QRect navigator = ui<tb::DbNavigator>("DBNavigator1")->geometry();
        w().resize(w().width() + 100, w().height() + 40);
        QTRY_COMPARE(ui<QFrame>("pAdmin")->width(), w().width() - 32);
        // The marks grid stretches both ways, the user grid only downwards;
        // the buttons keep to the right and bottom, the navigators to the bottom.
        QCOMPARE(ui<tb::DbGrid>("DBGrid3")->geometry(), grid.adjusted(0, 0, 100, 40));
        QCOMPARE(ui<tb::DbGrid>("dbgAdmin1")->geometry(), users.adjusted(0, 0, 0, 40));
        QCOMPARE(ui<QPushButton>("btnAdminClose")->geometry(), close.translated(100, 40));
        QCOMPARE(ui<tb::DbNavigator>("DBNavigator1")->geometry(), navigator.translated(0, 40));
    }

    void opening_data() {
        QTest::addColumn<QVariant>("stored");  // kNoRow: Adm has no row
        QTest::addColumn<QString>("entry");    // empty: Cancel
        QTest::addColumn<bool>("opens");

        const QVariant hashed = tb::PasswordHash(QStringLiteral("секрет"));
        QTest::newRow("right password") << hashed << "секрет" << true;
        QTest::newRow("blanks around the password") << hashed << "  секрет \t" << true;
        QTest::newRow("other letter case") << hashed << "Секрет" << false;
        QTest::newRow("wrong password") << hashed << "секре" << false;
        QTest::newRow("cancel with a password set") << hashed << "" << false;
        QTest::newRow("blanks only with a password set") << hashed << "   " << false;
        QTest::newRow("plain stored, same text") << QVariant("abc") << " abc " << true;
        QTest::newRow("plain stored, other case") << QVariant("abc") << "ABC" << false;
        QTest::newRow("empty stored, cancel") << QVariant("") << "" << true;
        QTest::newRow("empty stored, blanks") << QVariant("") << "  " << true;
        QTest::newRow("empty stored, a password") << QVariant("") << "x" << false;
        QTest::newRow("missing value, cancel")
            << QVariant(QMetaType(QMetaType::QString)) << "" << true;
        QTest::newRow("hash of empty, cancel")
            << QVariant(tb::PasswordHash(QString())) << "" << true;
        QTest::newRow("no Adm row, cancel") << kNoRow << "" << true;
        QTest::newRow("no Adm row, a password") << kNoRow << "x" << false;
    }
    void opening() {
        QFETCH(QVariant, stored);
        QFETCH(QString, entry);
        QFETCH(bool, opens);
        QVERIFY(setAdm(stored));
        script->answerPassword(entry);
        ui<QPushButton>("btnKey")->click();
        QCOMPARE(journalOnTop(), opens);
        QCOMPARE(ui<QFrame>("pAdmin")->isVisible(), opens);
        // Asked once, the right words; no message either way.
        QCOMPARE(int(script->calls().size()), 1);
        QCOMPARE(script->calls()[0].kind, Kind::Password);
        QCOMPARE(script->calls()[0].caption, QStringLiteral("Ввод пароля"));
        QCOMPARE(script->calls()[0].text, kPrompt);
        QVERIFY(script->messages().isEmpty());
        QVERIFY(!ui<tb::Dataset>("tblAdm")->isOpen());
    }

    // A plain administration password that opens the journal is stored in
    // the hashed form at once; nothing else is written.
    void openingUpgradesAPlainPassword_data() {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("upgraded");
        QTest::addColumn<bool>("storeFails");
        QTest::newRow("plain, right") << QVariant("abc") << " abc " << true << false;
        QTest::newRow("plain, wrong") << QVariant("abc") << "abd" << false << false;
        QTest::newRow("empty stored, cancel") << QVariant("") << "" << false << false;
        QTest::newRow("no Adm row, cancel") << kNoRow << "" << false << false;
        QTest::newRow("plain, right, the store fails") << QVariant("abc") << "abc" << false << true;
    }
    void openingUpgradesAPlainPassword() {
        QFETCH(QVariant, stored);
        QFETCH(QString, entry);
        QFETCH(bool, upgraded);
        QFETCH(bool, storeFails);
        QVERIFY(setAdm(stored));
        if (storeFails)
            QVERIFY(f->refuseWrites("keep", "BEFORE UPDATE ON Adm", "только чтение"));
        const QStringList before = admRows();
        const bool opens = tb::PasswordMatches(tb::trimControl(entry), stored.toString());
        script->answerPassword(entry);
        ui<QPushButton>("btnKey")->click();
        QCOMPARE(ui<QFrame>("pAdmin")->isVisible(), opens);
        QVERIFY(script->messages().isEmpty());
        QVERIFY(!ui<tb::Dataset>("tblAdm")->isOpen());
        const QStringList after = admRows();
        if (upgraded) {
            QCOMPARE(after.size(), 1);
            QVERIFY(tb::isHashedPassword(after[0]));
            QVERIFY(tb::PasswordMatches(QStringLiteral("abc"), after[0]));
            // The hashed form opens the journal as the plain one did.
            ui<QFrame>("pAdmin")->hide();
            script->answerPassword(QStringLiteral("abc"));
            ui<QPushButton>("btnKey")->click();
            QVERIFY(ui<QFrame>("pAdmin")->isVisible());
        } else {
            QCOMPARE(after, before);
        }
    }

    void openingComesInFrontOfAPanel() {
        w().btnLectionsClick();
        w().btnInfoClick();
        openJournal();
        // A section brought to the front covers it; hiding that shows it again.
        w().btnLectionsClick();
        QVERIFY(!journalOnTop());
        w().btnHelpClick();
        QVERIFY(journalOnTop());
    }

    void passwordChange_data() {
        QTest::addColumn<QVariant>("before");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("works");  // the password that opens afterwards

        const QVariant hashed = tb::PasswordHash(QStringLiteral("админ"));
        QTest::newRow("new password, trimmed") << hashed << "  новый "
                                               << "новый";
        QTest::newRow("only blanks change nothing") << hashed << "   "
                                                    << "админ";
        QTest::newRow("cancel changes nothing") << hashed << ""
                                                << "админ";
        QTest::newRow("plain password replaced") << QVariant("админ") << "Другой"
                                                 << "Другой";
        QTest::newRow("no Adm row: a row is added") << kNoRow << "первый"
                                                    << "первый";
    }
    void passwordChange() {
        QFETCH(QVariant, before);
        QFETCH(QString, entry);
        QFETCH(QString, works);
        QVERIFY(setAdm(before));
        const QStringList rowsBefore = admRows();
        // The journal opens with the old password (empty with no row).
        script->answerPassword(before.isValid() ? QStringLiteral("админ") : QString());
        ui<QPushButton>("btnKey")->click();
        QVERIFY(journalOnTop());

        script->answerPassword(entry);
        ui<QPushButton>("btnAdminPassChange")->click();
        QCOMPARE(int(script->calls().size()), 2);
        QCOMPARE(script->calls()[1].caption, QStringLiteral("Ввод пароля"));
        QCOMPARE(script->calls()[1].text, kNewPrompt);
        QVERIFY(script->messages().isEmpty());
        QVERIFY(!ui<tb::Dataset>("tblAdm")->isOpen());

        const QStringList rows = admRows();
        if (tb::trimControl(entry).isEmpty()) {
            QCOMPARE(rows, rowsBefore);
        } else {
            QCOMPARE(rows.size(), 1);
            // Stored hashed, never as typed.
            QVERIFY(tb::isHashedPassword(rows[0]));
            QVERIFY(tb::PasswordMatches(works, rows[0]));
        }
        // The next opening takes the password in force, and only it.
        ui<QFrame>("pAdmin")->hide();
        script->answerPassword(QStringLiteral("неверный"));
        ui<QPushButton>("btnKey")->click();
        QVERIFY(ui<QFrame>("pAdmin")->isHidden());
        script->answerPassword(works);
        ui<QPushButton>("btnKey")->click();
        QVERIFY(journalOnTop());
        QVERIFY(script->messages().isEmpty());
    }

    void selectingAStudentMakesItCurrent() {
        openJournal();
        selectRow(ui<tb::DbGrid>("dbgAdmin1"), 1);
        QCOMPARE(ui<tb::Dataset>("tblUsers")->fieldText("Name"), kPetrov);
        // Its marks, and its name in the (hidden) student label.
        QCOMPARE(ui<tb::Dataset>("tblResults")->recordCount(), 1);
        QCOMPARE(ui<tb::Dataset>("tblResults")->fieldText("NomerGlavy"), QStringLiteral("2"));
        QCOMPARE(ui<tb::DbGrid>("DBGrid3")->model()->rowCount(), 1);
        QCOMPARE(ui<QLabel>("DBText1")->text(), kPetrov);
        selectRow(ui<tb::DbGrid>("dbgAdmin1"), 0);
        QCOMPARE(ui<QLabel>("DBText1")->text(), kSmirnova);
        QCOMPARE(ui<tb::Dataset>("tblResults")->fieldText("NomerGlavy"), QStringLiteral("1"));
    }

    void newMarksRow() {
        openJournal();
        selectRow(ui<tb::DbGrid>("dbgAdmin1"), 1);  // Petrov, id 2
        QVERIFY(ui<tb::Dataset>("tblGlava")->locate("Nomer", {3}));
        tb::DbNavigator* n = nav(ui<tb::DbNavigator>("DBNavigator1"));
        QVERIFY(n->button(tb::DbNavigator::Insert));

        // Begun: both keys filled in, not yet a change.
        n->button(tb::DbNavigator::Insert)->click();
        tb::Dataset* r = ui<tb::Dataset>("tblResults");
        QCOMPARE(r->state(), tb::Dataset::State::Insert);
        QCOMPARE(r->fieldText("id_name"), QStringLiteral("2"));
        QCOMPARE(r->fieldText("NomerGlavy"), QStringLiteral("3"));
        QVERIFY(!r->isModified());
        QCOMPARE(ui<tb::DbGrid>("DBGrid3")->model()->rowCount(), 2);
        // Left untouched (the grid moves to the other row): dropped.
        const int other = r->currentIndex() == 0 ? 1 : 0;
        selectRow(ui<tb::DbGrid>("DBGrid3"), other);
        QCOMPARE(r->state(), tb::Dataset::State::Browse);
        QCOMPARE(r->recordCount(), 1);
        QCOMPARE(ui<tb::DbGrid>("DBGrid3")->model()->rowCount(), 1);
        QCOMPARE(results(2, 3), QStringList());

        // Begun again and edited once: leaving the row stores it.
        n->button(tb::DbNavigator::Insert)->click();
        QCOMPARE(r->fieldText("NomerGlavy"), QStringLiteral("3"));
        QVERIFY(writeCell(ui<tb::DbGrid>("DBGrid3"), 2, QStringLiteral("4")));  // Tur2
        QVERIFY(r->isModified());
        selectRow(ui<tb::DbGrid>("DBGrid3"), r->currentIndex() == 0 ? 1 : 0);
        QCOMPARE(r->state(), tb::Dataset::State::Browse);
        QCOMPARE(results(2, 3), QStringList{"/4//"});
        QCOMPARE(r->recordCount(), 2);
        // Nothing of it went to the student who signed in.
        QCOMPARE(results(1, 3), QStringList());
        QVERIFY(script->messages().isEmpty());
    }

    void failedPostShowsTheReason() {
        openJournal();
        QVERIFY(ui<tb::Dataset>("tblResults")->setRecNo(1));
        QVERIFY(writeCell(ui<tb::DbGrid>("DBGrid3"), 1,
                          QStringLiteral("три")));  // Tur1 is a whole number
        nav(ui<tb::DbNavigator>("DBNavigator1"))->button(tb::DbNavigator::Post)->click();
        QCOMPARE(script->messages().size(), 1);
        QVERIFY(!script->messages()[0].isEmpty());
        // The row stays in editing; the stored value is untouched.
        QCOMPARE(ui<tb::Dataset>("tblResults")->state(), tb::Dataset::State::Edit);
        QCOMPARE(results(1, 1), QStringList{"3///3"});
    }

    void deletingAStudentAsksFirst() {
        openJournal();
        selectRow(ui<tb::DbGrid>("dbgAdmin1"), 1);  // Petrov
        QToolButton* del = nav(ui<tb::DbNavigator>("dbnAdmin1"))->button(tb::DbNavigator::Delete);
        QVERIFY(del);
        script->answerConfirm(false);
        del->click();
        QCOMPARE(ui<tb::Dataset>("tblUsers")->recordCount(), 2);
        script->answerConfirm(true);
        del->click();
        QCOMPARE(ui<tb::Dataset>("tblUsers")->recordCount(), 1);
        QCOMPARE(storedPass(kPetrov), QStringLiteral("<no row>"));
        int confirms = 0;
        for (const auto& c : script->calls())
            confirms += c.kind == Kind::Confirm && c.text == tb::DbGrid::kDeleteQuestion;
        QCOMPARE(confirms, 2);
        // The student's marks stay.
        QCOMPARE(results(2, 2), QStringList{"3///3"});
    }

    void closingSignsInAgain() {
        openJournal();
        // A student added in the journal: no password.
        tb::DbNavigator* users = nav(ui<tb::DbNavigator>("dbnAdmin1"));
        users->button(tb::DbNavigator::Insert)->click();
        QVERIFY(writeCell(ui<tb::DbGrid>("dbgAdmin1"), 0, QStringLiteral("Новиков Пётр")));
        users->button(tb::DbNavigator::Post)->click();
        QVERIFY(script->messages().isEmpty());
        QVERIFY(storedPass(QStringLiteral("Новиков Пётр")).isEmpty());

        QStringList listed;
        h->duringSignIn = [&](TForm1&, TForm2& dialog) {
            for (int i = 0; i < tbtest::child<QComboBox>(&dialog, "cbxUser")->count(); ++i)
                listed << tbtest::child<QComboBox>(&dialog, "cbxUser")->itemText(i);
        };
        // Even the student who was signed in has to sign in again; the new
        // one signs in with the password field left empty.
        h->addAnswers({"OK|Новиков Пётр|"});
        const size_t showings = h->showings.size();
        ui<QPushButton>("btnAdminClose")->click();
        QCOMPARE(h->showings.size(), showings + 1);
        QVERIFY(ui<QFrame>("pAdmin")->isHidden());
        QVERIFY(listed.contains(QStringLiteral("Новиков Пётр")));
        QCOMPARE(listed.size(), 3);
        QCOMPARE(h->form2().Tag(), 1);
        QCOMPARE(ui<tb::Dataset>("tblUsers")->fieldText("Name"), QStringLiteral("Новиков Пётр"));
        QCOMPARE(ui<QLabel>("DBText1")->text(), QStringLiteral("Новиков Пётр"));
        QVERIFY(ui<QPushButton>("btnInfo")->isEnabled());
        QVERIFY(w().isEnabled());
        // Everything open again on the fresh connection.
        QVERIFY(ui<tb::Connection>("ADOConnection1")->isOpen());
        for (tb::Dataset* ds : {ui<tb::Dataset>("tblUsers"), ui<tb::Dataset>("tblResults"),
                                ui<tb::Dataset>("tblGlava"), ui<tb::Dataset>("tblTema")})
            QVERIFY2(ds->isOpen(), qPrintable(ds->objectName()));
        QCOMPARE(ui<tb::Dataset>("tblGlava")->recordCount(), 3);
        QVERIFY(!ui<tb::Dataset>("tblAdm")->isOpen());
        QVERIFY(script->messages().isEmpty());
    }

    // The journal's buttons are made when it first opens, after the window:
    // Enter on a focused one presses it, not the Open button of the chapter
    // area beneath.
    void enterPressesTheFocusedJournalButton() {
        w().btnLectionsClick();
        const QString before = ui<tb::PageViewer>("WebBrowser")->requested();
        openJournal();
        QApplication::setActiveWindow(&w());
        QVERIFY(QTest::qWaitForWindowActive(&w()));
        QPushButton* close = ui<QPushButton>("btnAdminClose");
        close->setFocus();
        QTRY_VERIFY(close->hasFocus());
        h->addAnswers({"Cancel"});
        const size_t showings = h->showings.size();
        QTest::keyClick(close, Qt::Key_Return);
        QCOMPARE(h->showings.size(), showings + 1);
        QVERIFY(ui<QFrame>("pAdmin")->isHidden());
        QCOMPARE(ui<tb::PageViewer>("WebBrowser")->requested(), before);
        QVERIFY(ui<QFrame>("pAll")->isVisible());
    }

    void closingAsGuest() {
        openJournal();
        // The dialog comes back with the texts left in it, over the list
        // read again.
        QString name, password;
        int items = 0;
        h->duringSignIn = [&](TForm1&, TForm2& dialog) {
            name = tbtest::child<QComboBox>(&dialog, "cbxUser")->currentText();
            password = tbtest::child<QLineEdit>(&dialog, "edPass")->text();
            items = tbtest::child<QComboBox>(&dialog, "cbxUser")->count();
        };
        h->addAnswers({"Cancel"});
        ui<QPushButton>("btnAdminClose")->click();
        QCOMPARE(name, kSmirnova);
        QCOMPARE(password, QStringLiteral("1"));
        QCOMPARE(items, 2);
        QCOMPARE(h->form2().Tag(), 0);
        QVERIFY(!ui<QPushButton>("btnInfo")->isEnabled());
        QVERIFY(ui<QFrame>("pAdmin")->isHidden());
        QVERIFY(ui<tb::Dataset>("tblGlava")->isOpen());
    }

    void closingStoresARowInEditing() {
        openJournal();
        selectRow(ui<tb::DbGrid>("dbgAdmin1"), 1);
        QVERIFY(writeCell(ui<tb::DbGrid>("dbgAdmin1"), 0, QStringLiteral("Петров Олег Ильич")));
        QCOMPARE(ui<tb::Dataset>("tblUsers")->state(), tb::Dataset::State::Edit);
        h->addAnswers({"Cancel"});
        w().btnAdminCloseClick();
        QVERIFY(storedPass(QStringLiteral("Петров Олег Ильич")).startsWith("$argon2id$"));
        QVERIFY(script->messages().isEmpty());
    }

    // Text typed into a name that is still open in its cell is the row's
    // change too.
    void closingStoresTheTextOfAnOpenCell() {
        openJournal();
        selectRow(ui<tb::DbGrid>("dbgAdmin1"), 1);
        QVERIFY(
            typeInOpenCell(ui<tb::DbGrid>("dbgAdmin1"), 0, QStringLiteral("Петров Олег Ильич")));
        h->addAnswers({"Cancel"});
        w().btnAdminCloseClick();
        QVERIFY(storedPass(QStringLiteral("Петров Олег Ильич")).startsWith("$argon2id$"));
        QVERIFY(script->messages().isEmpty());
    }

    // The rows in editing are stored together at closing: a marks row that
    // cannot be stored keeps the student's row from being stored as well.
    void closingStoresBothRowsOrNeither() {
        openJournal();
        selectRow(ui<tb::DbGrid>("dbgAdmin1"), 1);  // Petrov, marks for chapter 2
        QVERIFY(writeCell(ui<tb::DbGrid>("dbgAdmin1"), 0, QStringLiteral("Петров Олег Ильич")));
        QVERIFY(writeCell(ui<tb::DbGrid>("DBGrid3"), 2, QStringLiteral("4")));  // Tur2
        QCOMPARE(ui<tb::Dataset>("tblUsers")->state(), tb::Dataset::State::Edit);
        QCOMPARE(ui<tb::Dataset>("tblResults")->state(), tb::Dataset::State::Edit);
        QVERIFY(f->refuseWrites("refuse", "BEFORE UPDATE ON Results", "отказ записи"));
        w().btnAdminCloseClick();
        QCOMPARE(script->messages().size(), 1);
        QVERIFY2(script->messages()[0].contains("отказ записи"), qPrintable(script->messages()[0]));
        QVERIFY(ui<QFrame>("pAdmin")->isVisible());
        QCOMPARE(storedPass(QStringLiteral("Петров Олег Ильич")), QStringLiteral("<no row>"));
        QCOMPARE(results(2, 2), QStringList{"3///3"});
        QCOMPARE(ui<tb::Dataset>("tblUsers")->state(), tb::Dataset::State::Edit);
        QCOMPARE(ui<tb::Dataset>("tblUsers")->fieldText("Name"),
                 QStringLiteral("Петров Олег Ильич"));
        QCOMPARE(ui<tb::Dataset>("tblResults")->state(), tb::Dataset::State::Edit);

        // Once the marks row can be stored, both are.
        QVERIFY(f->allowWrites("refuse", "BEFORE UPDATE ON Results"));
        h->addAnswers({"Cancel"});
        w().btnAdminCloseClick();
        QCOMPARE(script->messages().size(), 1);
        QVERIFY(storedPass(QStringLiteral("Петров Олег Ильич")).startsWith("$argon2id$"));
        QCOMPARE(results(2, 2), QStringList{"3/4//3"});
    }

    // Closing the window stores a mark still in editing as the journal's
    // Close button does; one that cannot be stored keeps the window open
    // with the reason, instead of being dropped with it.
    void closingTheWindowStoresTheJournal() {
        openJournal();
        selectRow(ui<tb::DbGrid>("dbgAdmin1"), 1);  // Petrov, marks for chapter 2
        QVERIFY(writeCell(ui<tb::DbGrid>("DBGrid3"), 2, QStringLiteral("4")));  // Tur2
        QCOMPARE(ui<tb::Dataset>("tblResults")->state(), tb::Dataset::State::Edit);
        QVERIFY(f->refuseWrites("refuse", "BEFORE UPDATE ON Results", "отказ записи"));
        QVERIFY(!w().close());
        QVERIFY(w().isVisible());
        QCOMPARE(script->messages().size(), 1);
        QVERIFY2(script->messages()[0].contains("отказ записи"), qPrintable(script->messages()[0]));
        QCOMPARE(results(2, 2), QStringList{"3///3"});
        QCOMPARE(ui<tb::Dataset>("tblResults")->state(), tb::Dataset::State::Edit);

        // Text typed into a cell that is still open belongs to the row too.
        QVERIFY(f->allowWrites("refuse", "BEFORE UPDATE ON Results"));
        QVERIFY(typeInOpenCell(ui<tb::DbGrid>("DBGrid3"), 3, QStringLiteral("5")));  // Tur3
        QVERIFY(w().close());
        QCOMPARE(script->messages().size(), 1);
        QCOMPARE(results(2, 2), QStringList{"3/4/5/3"});
    }

    // Selecting a student while another program holds the file locked: the
    // marks cannot be read for that student. The journal says so, and the
    // Results panel reads them once it can, or says again why not.
    void marksThatCannotBeReadAreReported() {
        openJournal();
        auto other = f->connection();
        QVERIFY(other->open());
        QVERIFY(tbtest::holdTableLocked(*other, "Results"));
        QVERIFY(other->exec("UPDATE Glava SET Nazvanie = Nazvanie"));
        ui<tb::Connection>("ADOConnection1")->setBusyTimeout(50);
        selectRow(ui<tb::DbGrid>("dbgAdmin1"), 1);  // Petrov
        QCOMPARE(ui<tb::Dataset>("tblUsers")->fieldText("id"), QStringLiteral("2"));
        QCOMPARE(script->messages().size(), 1);
        QVERIFY2(script->messages()[0].contains("занята другой программой"),
                 qPrintable(script->messages()[0]));
        QVERIFY(ui<tb::Dataset>("tblResults")->isStale());
        w().btnInfoClick();
        QCOMPARE(script->messages().size(), 2);
        QVERIFY(script->messages()[1].startsWith("Оценки не удалось прочитать заново"));

        QVERIFY(other->exec("ROLLBACK"));
        w().btnInfoClick();
        QCOMPARE(script->messages().size(), 2);
        QVERIFY(!ui<tb::Dataset>("tblResults")->isStale());
        QCOMPARE(ui<tb::Dataset>("tblResults")->recordCount(), 1);
        QCOMPARE(ui<tb::Dataset>("tblResults")->fieldText("id_name"), QStringLiteral("2"));
        QCOMPARE(ui<tb::Dataset>("tblResults")->fieldText("NomerGlavy"), QStringLiteral("2"));
    }

    void closingWithTheDatabaseGone() {
        if (tbtest::onServer())
            QSKIP("a server database is not a file that can be deleted under the program");
        openJournal();
        QVERIFY(QFile::remove(f->dbPath()));
        const size_t showings = h->showings.size();
        w().btnAdminCloseClick();
        QCOMPARE(script->messages(), QStringList{kMissingDb});
        // The program ends: the main window closes, no sign-in is shown.
        QCOMPARE(h->showings.size(), showings);
        QVERIFY(!w().isVisible());
        QVERIFY(!ui<tb::Connection>("ADOConnection1")->isOpen());
    }
};

QTEST_MAIN(TstReaderJournal)
#include "tst_reader_journal.moc"
