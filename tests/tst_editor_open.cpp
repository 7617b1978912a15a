// The editor's start, the opening of a database behind the administration
// password, and the change of that password.

#include "common/db/schema.h"
#include "support/memorylimit.h"
#include "tst_editor_helpers.h"

#include <QFile>
#include <QSettings>

using edtest::Editor;

namespace {
// The messages are compared whole, so a change of wording in the editor has to be made here too.
const QString kRefused = QStringLiteral("Неправильный пароль для администрирования!");
const QString kMismatch = QStringLiteral("Введённые пароли не совпадают! Повторите ввод.");
const QString kChanged = QStringLiteral("Новый пароль успешно установлен.");

// The question the editor asks ends with this; what stands before it is left open by the test.
const QString kAddLog = QStringLiteral("Добавить в учебник журнал попыток?");

// The marker keeps an unreadable file apart from an empty one when the bytes before and after are
// compared.
QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Read through the folder and not through the window's tables, so it tells what really reached the
// file.
QString storedAdminPassword(const tbtest::ProgramFolder& folder) {
    return edtest::scalar(folder, QStringLiteral("SELECT admpass FROM Adm")).toString();
}
}  // namespace

// The tests put the answers into a tb::Dialogs::Script in the order the dialogs will come, click,
// and then look at the recorded calls and the state of the window. Editor::open does the file
// choice and the password in one step, for tests that are not about the prompts themselves.
class TstEditorOpen : public QObject {
    Q_OBJECT
public:
    // Called by QTEST_MAIN before the application object exists.
    static void initMain() { tb::prepareWebEngineEnvironment(); }

private slots:
    // Runs once before the first test, so the process is prepared well ahead of
    // passwordWithoutMemory, which sets the limits.
    void initTestCase() { tbtest::MemoryLimit::prepareProcess(); }

    void startsDisconnected() {
        Editor e;
        edtest::Window* f = e.show();
        QVERIFY(f);
        QCOMPARE(f->form->windowTitle(), QStringLiteral("Заполнение базы данных"));
        QCOMPARE(f->form->size(), QSize(772, 542));
        // The size is set in pixels, so it does not depend on the screen's resolution. The family
        // is the one asked for, not the one found, so the check holds where that font is not
        // installed.
        QCOMPARE(f->form->font().pixelSize(), 11);
        QCOMPARE(f->form->font().family(), QStringLiteral("MS Sans Serif"));
        QVERIFY(e.disconnectedState());
        QVERIFY(f->edMDBFile->text().isEmpty());
        QVERIFY(f->edMDBFile->isReadOnly());
        // The grid has its model from the start, just without rows.
        QCOMPARE(f->dbgGlava->model()->rowCount(), 0);
        QVERIFY(f->WebBrowser->requested().isEmpty());
        QCOMPARE(f->pcMain->currentIndex(), 0);
        QCOMPARE(f->pcMain->count(), 3);
        QCOMPARE(f->pcMain->tabText(0), QStringLiteral("Теория"));
        QCOMPARE(f->pcMain->tabText(1), QStringLiteral("Задачи"));
        QCOMPARE(f->pcMain->tabText(2), QStringLiteral("Тесты"));
        QCOMPARE(f->btnMDBLoad->text(), QStringLiteral("Открыть..."));
        QCOMPARE(f->btnPass->text(), QStringLiteral("Сменить пароль"));
        QCOMPARE(f->btnPass->toolTip(), QStringLiteral("Изменить пароль на администрирование"));
        // Reached by Tab (the keyboard reaches every control); a click, as on
        // a speed button, leaves the focus where it is.
        QCOMPARE(f->btnPass->focusPolicy(), Qt::TabFocus);
        QCOMPARE(f->lblBDFile->text(), QStringLiteral("Файл базы данных:"));
    }

    void designPlaces_data() {
        QTest::addColumn<QString>("name");
        // Places are relative to the widget's parent. A control on a sheet, such as dbgTema, is
        // therefore measured from the sheet's corner and not from the window's.
        QTest::addColumn<QRect>("place");
        QTest::addColumn<QRect>("grown");  // after the window grew by 100×60
        QTest::newRow("edMDBFile") << "edMDBFile" << QRect(8, 24, 537, 21) << QRect(8, 24, 637, 21);
        // The buttons keep their size and their distance from the right edge, so x grows by the
        // full 100: 558 becomes 658.
        QTest::newRow("btnMDBLoad")
            << "btnMDBLoad" << QRect(558, 18, 91, 33) << QRect(658, 18, 91, 33);
        QTest::newRow("btnPass") << "btnPass" << QRect(664, 18, 100, 33) << QRect(764, 18, 100, 33);
        QTest::newRow("pcMain") << "pcMain" << QRect(8, 56, 756, 481) << QRect(8, 56, 856, 541);
        // Held at the top left, so the growth of the window leaves it as it is.
        QTest::newRow("dbnGlava") << "dbnGlava" << QRect(16, 84, 225, 25) << QRect(16, 84, 225, 25);
        QTest::newRow("dbgGlava") << "dbgGlava" << QRect(16, 112, 740, 97)
                                  << QRect(16, 112, 840, 97);
        // Sized by the window's creation: a sheet wide less 10, down to 15
        // pixels above the bottom; then it keeps its distances.
        QTest::newRow("WebBrowser")
            << "WebBrowser" << QRect(17, 368, 738, 159) << QRect(17, 368, 838, 219);
        // The sheet is the page control less 4 pixels at the left, right and bottom and 24 at the
        // top: 756 - 8 = 748 wide and 481 - 28 = 453 high.
        QTest::newRow("tsGlava") << "tsGlava" << QRect(0, 0, 748, 453) << QRect(0, 0, 848, 513);
        QTest::newRow("dbgTema") << "dbgTema" << QRect(4, 160, 740, 121) << QRect(4, 160, 840, 121);
        QTest::newRow("btnGetTeorFile")
            << "btnGetTeorFile" << QRect(256, 132, 199, 25) << QRect(256, 132, 199, 25);
        // Grows downwards but not in width. Its bottom stays 4 pixels above the sheet's: 180 + 269
        // = 449 of 453, then 180 + 329 = 509 of 513.
        QTest::newRow("dbgTest2") << "dbgTest2" << QRect(4, 180, 221, 269)
                                  << QRect(4, 180, 221, 329);
    }
    void designPlaces() {
        QFETCH(QString, name);
        QFETCH(QRect, place);
        QFETCH(QRect, grown);
        Editor e;
        edtest::Window* f = e.show();
        QVERIFY(f);
        // Found by object name, so the names in the table must be those the widgets carry.
        QWidget* w = f->form->findChild<QWidget*>(name);
        QVERIFY(w);
        QCOMPARE(w->geometry(), place);
        // The designed 772×542 and the growth of 100×60 that the third column stands for.
        f->form->resize(872, 602);
        // The controls of a tab that is not shown follow when it shows.
        for (QWidget* sheet : {f->tsGlava, f->tsLab, f->tsTest})
            if (sheet->isAncestorOf(w))
                f->pcMain->setCurrentWidget(sheet);
        // For controls outside the sheets, and for tsGlava itself, the loop switches no tab: a
        // widget is not its own ancestor, and tsGlava is the current sheet from the start.
        QCOMPARE(w->geometry(), grown);
        // The sheet lies where the designed page control has it: 4 pixels in
        // from the left, 24 below the top.
        QCOMPARE(f->tsGlava->mapTo(f->form, QPoint(0, 0)), QPoint(12, 80));
    }

    void openDialogOptions() {
        Editor e;
        edtest::Window* f = e.show();
        QVERIFY(f);
        const QString before = QDir::currentPath();
        // The dialog is to start in the current folder. Moving there first, to a folder no other
        // part of the test run would choose, makes the check below tell something.
        QVERIFY(QDir::setCurrent(e.folder.path()));
        tb::Dialogs::Script s;
        // A null file name is the dialog cancelled.
        s.answerOpenFile(QString());
        f->btnMDBLoad->click();
        // Put back before the first check, because a failing check returns from the function and
        // would leave the later tests in this folder.
        QDir::setCurrent(before);
        QCOMPARE(s.calls().size(), size_t(1));
        const tb::Dialogs::Call& call = s.calls().front();
        QCOMPARE(call.kind, tb::Dialogs::Kind::OpenFile);
        // Compared as QDir, so a trailing separator makes no difference.
        QCOMPARE(QDir(call.fileOptions.initialFolder), QDir(e.folder.path()));
        QCOMPARE(call.fileOptions.filter, QStringLiteral("Microsoft data base (*.mdb)|*.mdb"));
        QCOMPARE(call.fileOptions.defaultName, QStringLiteral("Tivalo.mdb"));
        QCOMPARE(call.fileOptions.defaultSuffix, QStringLiteral("mdb"));
        QVERIFY(call.fileOptions.fileMustExist);
        // Cancelled: nothing changed.
        QVERIFY(f->edMDBFile->text().isEmpty());
        QVERIFY(e.disconnectedState());
    }

    void adminPassword_data() {
        QTest::addColumn<bool>("hasRow");
        // What stands in Adm.admpass: a hash, or plain text as some files still have it.
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("entry");  // a null entry is Cancel: empty text
        QTest::addColumn<bool>("accepted");
        const QString hashed = tb::PasswordHash(QStringLiteral("Секрет"));
        QTest::newRow("hashed, right") << true << hashed << "Секрет" << true;
        // The entry is trimmed before it is checked, tabs included.
        QTest::newRow("hashed, blanks around") << true << hashed << " \tСекрет  " << true;
        QTest::newRow("hashed, other case") << true << hashed << "секрет" << false;
        QTest::newRow("hashed, cancel") << true << hashed << QString() << false;
        // The stored hash is not itself a password: whoever can read the table still cannot type
        // it in.
        QTest::newRow("hash typed in") << true << hashed << hashed << false;
        // Text that is not in the hashed form is compared as it stands, and whole: "open1" is
        // refused although it begins with "open".
        QTest::newRow("plain, right") << true << "open"
                                      << "open" << true;
        QTest::newRow("plain, longer") << true << "open"
                                       << "open1" << false;
        // Cancel gives empty text, and that is the right entry where the password is the hash of
        // an empty one.
        QTest::newRow("empty hashed, cancel")
            << true << tb::PasswordHash(QString()) << QString() << true;
        QTest::newRow("empty hashed, typed") << true << tb::PasswordHash(QString()) << "x" << false;
        // An Adm without rows counts as an empty password: Cancel is accepted, and so are blanks,
        // which trim to nothing, while "x" is refused.
        QTest::newRow("no row, cancel") << false << QString() << QString() << true;
        QTest::newRow("no row, blanks") << false << QString() << "   " << true;
        QTest::newRow("no row, typed") << false << QString() << "x" << false;
    }
    void adminPassword() {
        QFETCH(bool, hasRow);
        QFETCH(QString, stored);
        QFETCH(QString, entry);
        QFETCH(bool, accepted);
        Editor e;
        // Without the row the table stays empty, which is a case of its own and not the same as an
        // empty text in it.
        if (hasRow)
            e.setAdminPassword(stored);
        e.folder.exec(QStringLiteral("INSERT INTO Glava (Nomer, Nazvanie) VALUES (1, 'Пределы')"));
        edtest::Window* f = e.show();
        QVERIFY(f);

        tb::Dialogs::Script s;
        // Answers are given in the order the editor asks: the file first, then its password.
        s.answerOpenFile(e.folder.dbPath()).answerPassword(entry);
        f->btnMDBLoad->click();

        // Asked exactly once, with the masked prompt's caption and text.
        int prompts = 0;
        // A refusal adds its message to the calls, so the prompts are counted by kind and not by
        // the length of the list.
        for (const auto& call : s.calls()) {
            if (call.kind != tb::Dialogs::Kind::Password)
                continue;
            ++prompts;
            QCOMPARE(call.caption, QStringLiteral("Ввод пароля"));
            QCOMPARE(call.text, QStringLiteral("Пароль на администрирование:"));
        }
        QCOMPARE(prompts, 1);
        // The path is shown whether or not the password was accepted.
        QCOMPARE(f->edMDBFile->text(), QDir::toNativeSeparators(e.folder.dbPath()));
        if (accepted) {
            QVERIFY(s.messages().isEmpty());
            QVERIFY(e.connectedState());
            QCOMPARE(f->dbgGlava->model()->rowCount(), 1);
            QCOMPARE(f->tblGlava->fieldText("Nazvanie"), QStringLiteral("Пределы"));
        } else {
            QCOMPARE(s.messages(), QStringList{kRefused});
            QVERIFY(e.disconnectedState());
            QCOMPARE(f->dbgGlava->model()->rowCount(), 0);
        }
    }

    // A plain administration password that opens the file is stored in the
    // hashed form at once; a refused one or a failed store leaves it plain.
    void plainPasswordIsUpgradedOnOpening_data() {
        // The entry " open " is trimmed before the comparison, so it opens the file and leads to
        // the upgrade.
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("storeFails");
        QTest::addColumn<bool>("upgraded");
        QTest::newRow("right") << " open " << false << true;
        QTest::newRow("wrong") << "open1" << false << false;
        // The opening must not depend on the upgrade: the file opens although the hash could not
        // be stored.
        QTest::newRow("right, the store fails") << "open" << true << false;
    }
    void plainPasswordIsUpgradedOnOpening() {
        QFETCH(QString, entry);
        QFETCH(bool, storeFails);
        QFETCH(bool, upgraded);
        Editor e;
        e.setAdminPassword("open");
        // The trigger aborts each UPDATE of Adm but leaves reading alone, so the password can
        // still be checked while the store fails.
        if (storeFails)
            e.folder.exec(
                "CREATE TRIGGER keep BEFORE UPDATE ON Adm "
                "BEGIN SELECT RAISE(ABORT, 'только чтение'); END");
        edtest::Window* f = e.show();
        QVERIFY(f);
        tb::Dialogs::Script s;
        s.answerOpenFile(e.folder.dbPath()).answerPassword(entry);
        f->btnMDBLoad->click();
        // Worked out from the entry alone: a failing store must change neither the connection nor,
        // as the next check shows, bring up a message.
        const bool opens = entry.trimmed() == QLatin1String("open");
        QCOMPARE(e.connectedState(), opens);
        QCOMPARE(s.messages().isEmpty(), opens);
        const QString stored = storedAdminPassword(e.folder);
        if (upgraded) {
            // Two checks, since a text can have the form of a hash and still belong to another
            // password.
            QVERIFY2(tb::isHashedPassword(stored), qPrintable(stored));
            QVERIFY(tb::PasswordMatches(QStringLiteral("open"), stored));
        } else {
            QCOMPARE(stored, QStringLiteral("open"));
        }
    }

    // The first file is open when the second is refused. The window must end with no database at
    // all, not fall back to the one that was accepted before.
    void refusalDoesNotRestoreEarlierDatabase() {
        Editor e;
        e.setAdminPassword(tb::PasswordHash("a"));
        tbtest::ProgramFolder other;
        other.exec(QStringLiteral("INSERT INTO Adm (admpass) VALUES (?1)"),
                   {tb::PasswordHash("b")});
        e.folder.exec(QStringLiteral("INSERT INTO Glava (Nomer, Nazvanie) VALUES (1, 'A')"));
        edtest::Window* f = e.show();
        QVERIFY(f);
        QVERIFY(e.open("a"));
        QCOMPARE(f->dbgGlava->model()->rowCount(), 1);

        QStringList messages;
        // "a" is right for the first file and wrong for this one, whose password is "b".
        QVERIFY(!e.open("a", other.dbPath(), &messages));
        QCOMPARE(messages, QStringList{kRefused});
        QVERIFY(e.disconnectedState());
        // The field names the refused file, although nothing is connected.
        QCOMPARE(f->edMDBFile->text(), QDir::toNativeSeparators(other.dbPath()));
        QCOMPARE(f->dbgGlava->model()->rowCount(), 0);
        QVERIFY(f->tblGlava->fieldText("Nazvanie").isEmpty());
    }

    // A connection that is already open on the same path is no way round the password.
    void sameFileAgainAsksAgain() {
        Editor e;
        e.setAdminPassword(tb::PasswordHash("a"));
        edtest::Window* f = e.show();
        QVERIFY(f);
        QVERIFY(e.open("a"));
        tb::Dialogs::Script s;
        s.answerOpenFile(e.folder.dbPath()).answerPassword("a");
        f->btnMDBLoad->click();
        QCOMPARE(s.pending(), 0);  // the prompt came again
        QVERIFY(e.connectedState());
    }

    // Cancelling the file choice comes before anything is closed, so connection and path stay.
    // Once a file is chosen, the earlier database is given up, as the tests of failing files show.
    void cancelledDialogKeepsDatabaseOpen() {
        Editor e;
        edtest::Window* f = e.show();
        QVERIFY(f);
        QVERIFY(e.open());
        const QString shown = f->edMDBFile->text();
        tb::Dialogs::Script s;
        s.answerOpenFile(QString());
        f->btnMDBLoad->click();
        QCOMPARE(s.calls().size(), size_t(1));  // no prompt
        QVERIFY(e.connectedState());
        QCOMPARE(f->edMDBFile->text(), shown);
    }

    void unreadableFileIsSilent_data() {
        // The kind picks the branch in the test that makes the bad file.
        QTest::addColumn<QString>("kind");
        QTest::newRow("text file") << "text";
        QTest::newRow("empty file") << "empty";
        QTest::newRow("other database password") << "otherkey";
        QTest::newRow("Adm without admpass") << "noadmpass";
        QTest::newRow("gone since chosen") << "missing";
    }
    void unreadableFileIsSilent() {
        QFETCH(QString, kind);
        Editor e;
        edtest::Window* f = e.show();
        QVERIFY(f);
        QVERIFY(e.open());  // something open before, closed by the attempt

        // Held outside the branches, so the folder with the bad file is still there when the
        // button is clicked.
        std::unique_ptr<tbtest::ProgramFolder> bad;
        QString path;
        // A sound database, but made with a password other than the one the editor uses, so it
        // cannot be read.
        if (kind == "otherkey") {
            bad = std::make_unique<tbtest::ProgramFolder>(QStringLiteral("x.mdb"),
                                                          QStringLiteral("other"));
            path = bad->dbPath();
        } else if (kind == "noadmpass") {
            bad = std::make_unique<tbtest::ProgramFolder>(QStringLiteral("x.mdb"));
            auto c = bad->connection();
            QVERIFY(c->open());
            // Adm is there but lacks the column, so the file opens as a database and fails when
            // the administration password is to be read.
            QVERIFY(c->exec(QStringLiteral("DROP TABLE Adm")));
            QVERIFY(c->exec(QStringLiteral("CREATE TABLE Adm (other TEXT)")));
            // Closed so that the editor meets the changed file with no other connection on it.
            c->close();
            path = bad->dbPath();
        } else {
            // The false leaves the folder without a database file. "missing" keeps it so; the
            // other two kinds put a file of their own at this path.
            bad = std::make_unique<tbtest::ProgramFolder>(QStringLiteral("x.mdb"),
                                                          QStringLiteral("vyrel"), false);
            path = bad->dbPath();
            if (kind != "missing") {
                QFile file(path);
                QVERIFY(file.open(QIODevice::WriteOnly));
                // For "empty" nothing is written: opening for writing has already made the file,
                // with length zero. It is closed at the end of the block, before the editor reads
                // it.
                if (kind == "text")
                    file.write("Это не база данных.\n");
            }
        }
        tb::Dialogs::Script s;
        s.answerOpenFile(path);
        f->btnMDBLoad->click();
        QCOMPARE(s.calls().size(), size_t(1));  // neither prompt nor message
        // A file was open before, so this also shows that the failed attempt closed it.
        QVERIFY(e.disconnectedState());
        QCOMPARE(f->edMDBFile->text(), QDir::toNativeSeparators(path));
    }

    void databasePasswordSetting() {
        // The database is made with a password other than the usual one; it can be opened only if
        // the editor takes the password from the ini file.
        Editor e(QStringLiteral("k-2"));
        {
            // QSettings writes its changes out at the latest when it is destroyed, so the block
            // makes sure the file is on the disk before the editor starts.
            QSettings ini(QDir(e.folder.path()).filePath("Morvek.ini"), QSettings::IniFormat);
            ini.setValue("DatabasePassword", "k-2");
        }
        e.show();
        QVERIFY(e.open());
        QVERIFY(e.connectedState());
    }

    void passwordChange_data() {
        // Taken in pairs: the new password and its repetition.
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QString>("nowValid");  // null: unchanged
        QTest::newRow("equal at once")
            << QStringList{"Новый", "Новый"} << QStringList{kChanged} << "Новый";
        QTest::newRow("blanks trimmed")
            << QStringList{"  new", "new\t"} << QStringList{kChanged} << "new";
        QTest::newRow("differ, then equal")
            << QStringList{"a", "b", "c", "c"} << QStringList{kMismatch, kChanged} << "c";
        // "Abc" and "abc" differ, so the comparison of the two entries heeds letter case.
        QTest::newRow("letter case differs")
            << QStringList{"Abc", "abc", "abc", "abc"} << QStringList{kMismatch, kChanged} << "abc";
        // An empty entry beside a filled one is a mismatch, whichever of the two is empty, and the
        // pair is asked again.
        QTest::newRow("differ twice") << QStringList{"a", "", "", "b", "z", "z"}
                                      << QStringList{kMismatch, kMismatch, kChanged} << "z";
        // Two empty entries end the change: no message, and the old password stays. An empty
        // password therefore cannot be set this way.
        QTest::newRow("both cancelled") << QStringList{"", ""} << QStringList{} << QString();
        // Trimmed first, so blanks count as empty.
        QTest::newRow("blanks only") << QStringList{"   ", ""} << QStringList{} << QString();
        // The way out stays open after a mismatch: the next pair, both empty, ends the change.
        QTest::newRow("differ, then cancelled")
            << QStringList{"a", "", "", ""} << QStringList{kMismatch} << QString();
    }
    void passwordChange() {
        QFETCH(QStringList, entries);
        QFETCH(QStringList, messages);
        QFETCH(QString, nowValid);
        Editor e;
        e.setAdminPassword(tb::PasswordHash("old"));
        edtest::Window* f = e.show();
        QVERIFY(f);
        QVERIFY(e.open("old"));
        // Taken after the opening, so that anything the opening might store is not put down to the
        // change.
        const QString before = storedAdminPassword(e.folder);

        tb::Dialogs::Script s;
        for (const QString& entry : entries)
            s.answerPassword(entry);
        f->btnPass->click();
        // All the entries were used, so the prompts did not stop early.
        QCOMPARE(s.pending(), 0);
        QCOMPARE(s.messages(), messages);
        QStringList prompts;
        for (const auto& call : s.calls())
            if (call.kind == tb::Dialogs::Kind::Password)
                prompts << call.text;
        // A mismatch starts again with the first prompt, not with the repetition. With "a", "b",
        // "c", "c" the prompts at 0 and 2 ask for the new password, those at 1 and 3 for its
        // repetition.
        for (int i = 0; i < prompts.size(); ++i)
            QCOMPARE(prompts[i],
                     i % 2 == 0 ? QStringLiteral("Установите новый пароль на администрирование:")
                                : QStringLiteral("Повторите ввод пароля:"));

        const QString after = storedAdminPassword(e.folder);
        // The row is changed in place; a second one would leave open which password counts.
        QCOMPARE(edtest::count(e.folder, "Adm"), 1);
        if (nowValid.isNull()) {
            // Unchanged means the very same stored text, not just a hash that still matches.
            QCOMPARE(after, before);
        } else {
            QVERIFY(tb::isHashedPassword(after));
            QVERIFY(tb::PasswordMatches(nowValid, after));
            QVERIFY(!tb::PasswordMatches("old", after));
        }
        QVERIFY(e.connectedState());
        // The table of passwords is open no longer than the change needs.
        QVERIFY(!f->tblAdm->isOpen());
    }

    void passwordChangeAddsTheRow() {
        Editor e;  // Adm without rows
        edtest::Window* f = e.show();
        QVERIFY(f);
        // With no row in Adm the empty entry opens the file.
        QVERIFY(e.open(QString()));
        {
            // In a block of its own, so this script is gone before the openings below bring their
            // answers.
            tb::Dialogs::Script s;
            s.answerPassword("neu").answerPassword("neu");
            f->btnPass->click();
            QCOMPARE(s.messages(), QStringList{kChanged});
        }
        // There was no row to update, so the change has to insert one.
        QCOMPARE(edtest::count(e.folder, "Adm"), 1);
        QVERIFY(tb::PasswordMatches("neu", storedAdminPassword(e.folder)));
        // The new password guards the next opening.
        QStringList messages;
        QVERIFY(!e.open(QString(), QString(), &messages));
        QCOMPARE(messages, QStringList{kRefused});
        QVERIFY(e.open("neu"));
    }

    // Argon2 without its memory: the opening says why and ends disconnected
    // (the password is not called wrong); a change says why and stores
    // nothing.
    void passwordWithoutMemory() {
        Editor e;
        e.setAdminPassword(tb::PasswordHash("old"));
        edtest::Window* f = e.show();
        QVERIFY(f);
        QStringList messages;
        // Starts as true, so the check below passes only if the opening really ran and failed.
        bool opened = true;
        {
            // The limit lasts until the end of the block. The hash of "old" was made before it,
            // and the checks after it run with the memory restored.
            tbtest::MemoryLimit limit;
            // Where no limit can be set the hashing would succeed and the test would say nothing,
            // so it is skipped.
            if (!limit.active())
                QSKIP("the process's memory cannot be limited here");
            opened = e.open("old", QString(), &messages);
        }
        QVERIFY(!opened);
        QVERIFY(e.disconnectedState());
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages[0].startsWith("Пароль не удалось проверить: не хватает памяти"),
                 qPrintable(messages[0]));

        // The same password opens the file once there is memory again, so it was not the password
        // that failed.
        QVERIFY(e.open("old"));
        const QString before = storedAdminPassword(e.folder);
        tb::Dialogs::Script s;
        // Both entries agree, so the change gets past the comparison and fails only when the new
        // password is to be hashed.
        s.answerPassword("neu").answerPassword("neu");
        {
            tbtest::MemoryLimit limit;
            if (!limit.active())
                QSKIP("the process's memory cannot be limited here");
            f->btnPass->click();
        }
        QCOMPARE(s.messages().size(), 1);
        QVERIFY2(s.messages()[0].startsWith("Не удалось сохранить новый пароль: Пароль не удалось "
                                            "зашифровать: не хватает памяти"),
                 qPrintable(s.messages()[0]));
        // The old hash is untouched, and the next check shows that the failed change does not cost
        // the connection.
        QCOMPARE(storedAdminPassword(e.folder), before);
        QVERIFY(e.connectedState());
    }

    // A refused or failed opening leaves nothing of the earlier file in the
    // preview: neither its page nor the path of its question page.
    void noStalePreviewAfterFailedOpening_data() {
        // The page index: 0 shows a topic's page in the preview, 2 a question's.
        QTest::addColumn<int>("tab");
        QTest::addColumn<bool>("refused");  // else: a file that is no database
        QTest::newRow("topics, password refused") << 0 << true;
        QTest::newRow("questions, password refused") << 2 << true;
        QTest::newRow("topics, not a database") << 0 << false;
        QTest::newRow("questions, not a database") << 2 << false;
    }
    void noStalePreviewAfterFailedOpening() {
        QFETCH(int, tab);
        QFETCH(bool, refused);
        Editor e;
        e.setAdminPassword(tb::PasswordHash("a"));
        QVERIFY(e.folder.exec("INSERT INTO Glava (Nomer, Nazvanie) VALUES (1, 'Первая')"));
        QVERIFY(
            e.folder.exec("INSERT INTO Tema (NomerGlavy, Nomer, Nazvanie, File) VALUES "
                          "(1, 1, 'Тема', ?1)",
                          {QStringLiteral("\\Данные\\t.htm")}));
        QVERIFY(
            e.folder.exec("INSERT INTO Test (NomerGlavy, Uroven, Variant, Nomer, Otvet) "
                          "VALUES (1, 1, 1, 1, 'A')"));
        // writePage returns the path of the page, which is what the preview is compared with
        // below.
        const QString topic = e.folder.writePage("\\Данные\\t.htm", "Тема");
        const QString question = e.folder.writePage("\\Данные\\3. Тесты\\1\\V1.1.1.htm", "Вопрос");
        edtest::Window* f = e.show();
        QVERIFY(f);
        // Set before the opening, so the preview loads the page of the tab under test; without a
        // page there nothing could be left over.
        f->pcMain->setCurrentIndex(tab);
        QVERIFY(e.open("a"));
        // Cleaned on both sides, since the same file may be spelt with different separators or
        // dots.
        QCOMPARE(QDir::cleanPath(f->WebBrowser->requested()),
                 QDir::cleanPath(tab == 0 ? topic : question));
        if (tab == 2)
            QVERIFY(!f->lblFile->text().isEmpty());

        // Stays empty for the refused rows, which try the first file again with the wrong password
        // "b". The others get a text file named like a database.
        QString other;
        if (!refused) {
            other = e.folder.path() + QStringLiteral("/Другая.mdb");
            QFile junk(other);
            QVERIFY(junk.open(QIODevice::WriteOnly));
            junk.write("no database at all, only text");
        }
        QStringList messages;
        QVERIFY(!e.open(refused ? QStringLiteral("b") : QString(), other, &messages));
        QVERIFY(e.disconnectedState());
        // A wrong password is named; a file that is no database fails in silence.
        QCOMPARE(messages, refused ? QStringList{kRefused} : QStringList{});
        // The preview is sent to a blank page, since merely asking for nothing new would leave the
        // old page standing.
        QCOMPARE(f->WebBrowser->requested(), QStringLiteral("about:blank"));
        QCOMPARE(f->lblFile->text(), QString());
    }

    // Opening changes no table. A file without the attempt log is used as
    // it is; only once the administration password has been accepted is the
    // teacher asked whether to add the log, and only a yes adds it.
    void fileWithoutTheAttemptLog_data() {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<int>("answer");  // -1: no question expected, 0: no, 1: yes
        QTest::addColumn<bool>("connected");
        // In the first two rows the password is not accepted, so the question about the log must
        // not come up.
        QTest::newRow("password cancelled") << "" << -1 << false;
        QTest::newRow("wrong password") << "falsch" << -1 << false;
        QTest::newRow("accepted, log declined") << "old" << 0 << true;
        QTest::newRow("accepted, log added") << "old" << 1 << true;
    }
    void fileWithoutTheAttemptLog() {
        QFETCH(QString, entry);
        QFETCH(int, answer);
        QFETCH(bool, connected);
        Editor e;
        // Stored as a hash from the start: a plain password would be upgraded on opening, and that
        // would change the bytes compared below.
        e.setAdminPassword(tb::PasswordHash("old"));
        // Takes the log out of a new file, along with the table that records its version, to get a
        // file from before the log.
        for (const char* table : {"AttemptAnswers", "Attempts", "SchemaVersion"})
            QVERIFY(e.folder.exec(QStringLiteral("DROP TABLE \"%1\"").arg(table)));
        // Taken once the file is fully prepared, so a later difference comes from the opening.
        const QByteArray before = fileBytes(e.folder.dbPath());
        edtest::Window* f = e.show();
        QVERIFY(f);

        tb::Dialogs::Script s;
        s.answerOpenFile(e.folder.dbPath()).answerPassword(entry);
        // With -1 no answer is prepared, and the count of questions further down has to be zero.
        if (answer >= 0)
            s.answerConfirm(answer == 1);
        f->btnMDBLoad->click();
        QCOMPARE(s.pending(), 0);
        QStringList questions;
        for (const auto& call : s.calls())
            if (call.kind == tb::Dialogs::Kind::Confirm)
                questions << call.text;
        QCOMPARE(questions.size(), answer >= 0 ? 1 : 0);
        if (answer >= 0)
            QVERIFY2(questions[0].endsWith(kAddLog), qPrintable(questions[0]));
        QCOMPARE(e.connectedState(), connected);
        QCOMPARE(e.disconnectedState(), !connected);

        if (answer == 1) {
            // After a yes the file has changed: the log is there, still empty, and the recorded
            // version is the one this program knows.
            QVERIFY(fileBytes(e.folder.dbPath()) != before);
            QCOMPARE(edtest::count(e.folder, "\"Attempts\""), 0);
            QCOMPARE(
                edtest::scalar(e.folder, "SELECT MAX(\"Version\") FROM \"SchemaVersion\"").toInt(),
                tb::kSchemaVersion);
        } else {
            // Equal to the byte, also where the password was accepted and the log declined.
            QCOMPARE(fileBytes(e.folder.dbPath()), before);
        }
    }

    void passwordChangeNeedsAnOpenDatabase() {
        Editor e;
        edtest::Window* f = e.show();
        QVERIFY(f);
        tb::Dialogs::Script s;  // any prompt would end the test: none is answered
        // Nothing has been opened, so there is no file whose password could be changed, and the
        // click has to pass without a prompt or a message.
        f->btnPass->click();
        QVERIFY(s.calls().empty());
    }
};

QTEST_MAIN(TstEditorOpen)
#include "tst_editor_open.moc"
