// The reader's start and sign-in, driven through its windows.

#include <QFile>
#include <QSettings>
#include <QtTest>

#include "common/course/pagepaths.h"
#include "common/course/passwords.h"
#include "common/db/connection.h"
#include "common/db/dataset.h"
#include "common/widgets/dialogs.h"
#include "common/widgets/pageviewer.h"
#include "common/widgets/passwordprompt.h"
#include "support/fixture.h"
#include "support/memorylimit.h"
#include "tst_reader_harness.h"

using Outcome = ReaderProgram::Outcome;

namespace {
// The stored spelling of the first fixture student. Rows of signIn type it in other letter case or
// with blanks around it and still expect this exact text as the current Users name.
const QString kIvanov = QStringLiteral("Иванов Иван Иванович");
// Compared for equality when the database file is absent, and for inequality when a database is
// there but cannot be used, so the two kinds of failed start stay distinguishable.
const QString kMissingDb = QStringLiteral("Не найдена база данных программы (Tivalo.mdb)!");
}  // namespace

// Starts the reader against a freshly filled program folder and checks what the start and the
// sign-in dialog leave behind. init() builds the folder and its rows, startReader() plays scripted
// answers such as "OK|name|password" or "Cancel" into the dialog, and an optional callback acts on
// the windows at a showing. The tests then read three records: h->showings for what the dialog
// held each time it came up, script for message boxes and password prompts, and the Users table
// for what was stored. Answers must be queued before the sign-in that uses them, through
// startReader() or addAnswers().
class TstReaderSignIn : public tbtest::ReaderTest {
    Q_OBJECT

    int userCount() {
        // A query without a row yields an empty string, which toInt rejects, so the result is -1.
        // A failed query therefore cannot pass for an empty table, whose count is 0.
        bool ok = false;
        const int n = dbRows(QStringLiteral("SELECT count(*) FROM Users")).value(0).toInt(&ok);
        return ok ? n : -1;
    }
    // Looks the name up exactly as stored. The fallback "?" marks a missing row, which an empty
    // string could not do, since an empty password is allowed.
    QString storedPass(const QString& name) {
        return dbRows(QStringLiteral("SELECT Pass FROM Users WHERE Name = ?1"), {name})
            .value(0, QStringLiteral("?"));
    }

private slots:
    // Qt Test calls this once before the first test, so the process is prepared before
    // passwordWithoutMemory sets up its limit.
    void initTestCase() { tbtest::MemoryLimit::prepareProcess(); }
    // Runs before every test function and every data row, so no test sees users registered by
    // another. If a check fails here, Qt Test skips the test itself.
    void init() {
        QVERIFY(newSession());
        QVERIFY(f->exec("INSERT INTO Glava (Nomer, Nazvanie) VALUES (1, 'Первая')"));
        // Two students have hashed passwords and "Плейн" has plain text, so both stored forms can
        // be tried. These three rows are the base of the counts below: 3 users when nothing is
        // added, 4 after one registration.
        QVERIFY(f->exec("INSERT INTO Users (Name, Pass) VALUES (?1, ?2), (?3, ?4), (?5, ?6)",
                        {kIvanov, tb::PasswordHash(QStringLiteral("секрет")),
                         QStringLiteral("Smith John"), tb::PasswordHash(QStringLiteral("pw")),
                         QStringLiteral("Плейн"), QStringLiteral("abc")}));
        // Ivanov (id 1) has marks for chapter 1; Smith (id 2) for chapter 2.
        QVERIFY(
            f->exec("INSERT INTO Results (id_name, NomerGlavy, Tur1, Itog) VALUES "
                    "(1, 1, 3, 3), (2, 2, 3, 3), (2, 3, 3, 3)"));
    }
    // Qt Test calls this after a test that failed halfway too, so the session is ended there as
    // well.
    void cleanup() { endSession(); }

    void signIn_data() {
        // One answer is used up per showing of the dialog. A wrong password brings the dialog
        // back, so such a row needs a second answer, either a correction or "Cancel".
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<int>("tag");
        QTest::addColumn<QString>("student");      // current Users row when signed in
        // Ivanov has 1 row of marks, Smith 2, "Плейн" and new students 0. Guests carry -1, which
        // is never compared because the check runs for tag 1.
        QTest::addColumn<int>("marks");            // rows of tblResults then
        QTest::addColumn<int>("users");            // rows of Users afterwards
        // One character per showing, 0 for hidden and 1 for visible. "01" means the dialog came up
        // twice, the second time with the remark, so the string's length also fixes the expected
        // number of showings.
        QTest::addColumn<QString>("noPassShown");  // lblNoPass at each showing
        QTest::addColumn<bool>("noPassAfter");

        const QString ok = QStringLiteral("OK|");
        QTest::newRow("name in other letter case (Cyrillic)")
            << QStringList{ok + "иВАНОВ иван ИВАНОВИЧ|секрет"} << 1 << kIvanov << 1 << 3 << "0"
            << false;
        QTest::newRow("name in other letter case (Latin)")
            << QStringList{ok + "SMITH JOHN|pw"} << 1 << "Smith John" << 2 << 3 << "0" << false;
        QTest::newRow("name with blanks around it")
            << QStringList{ok + "   Иванов Иван Иванович  |секрет"} << 1 << kIvanov << 1 << 3 << "0"
            << false;
        // The lower-case name finds Ivanov, and "pw" is right for Smith but not for him. The user
        // count stays at 3, so a known name with a wrong password must not register a second
        // student.
        QTest::newRow("known name needs its own password")
            << QStringList{ok + "иванов иван иванович|pw", "Cancel"} << 0 << "" << -1 << 3 << "01"
            << true;
        // The two passwords differ in the case of the first letter alone: names are matched
        // without regard to case, passwords are not. After the right one the remark is hidden
        // again, hence the final false.
        QTest::newRow("wrong then right password")
            << QStringList{ok + "Иванов Иван Иванович|Секрет", ok + "Иванов Иван Иванович|секрет"}
            << 1 << kIvanov << 1 << 3 << "01" << false;
        // Blanks around the name are dropped, but a blank before the password makes it a different
        // password.
        QTest::newRow("a blank typed with the password counts")
            << QStringList{ok + "Иванов Иван Иванович| секрет", "Cancel"} << 0 << "" << -1 << 3
            << "01" << true;
        QTest::newRow("stored plain password, same text")
            << QStringList{ok + "Плейн|abc"} << 1 << "Плейн" << 0 << 3 << "0" << false;
        QTest::newRow("stored plain password, other case")
            << QStringList{ok + "Плейн|ABC", "Cancel"} << 0 << "" << -1 << 3 << "01" << true;
        QTest::newRow("new name registers, trimmed")
            << QStringList{ok + "  Новиков Пётр  |пароль"} << 1 << "Новиков Пётр" << 0 << 4 << "0"
            << false;
        // An empty password is accepted for a new name; the name is the field that must not be
        // blank.
        QTest::newRow("new name with empty password")
            << QStringList{ok + "Новиков Пётр|"} << 1 << "Новиков Пётр" << 0 << 4 << "0" << false;
        QTest::newRow("cancel: guest")
            << QStringList{"Cancel"} << 0 << "" << -1 << 3 << "0" << false;
        // The remark does not appear and nobody is added: a name of blanks leaves the visitor a
        // guest after a single showing, without counting as a wrong password.
        QTest::newRow("blank name cannot be confirmed")
            << QStringList{ok + "   |x"} << 0 << "" << -1 << 3 << "0" << false;
    }

    void signIn() {
        QFETCH(QStringList, answers);
        QFETCH(int, tag);
        QFETCH(QString, student);
        QFETCH(int, marks);
        QFETCH(int, users);
        QFETCH(QString, noPassShown);
        QFETCH(bool, noPassAfter);

        QCOMPARE(startReader(answers), Outcome::Run);
        // Both directions matter: the dialog must not ask more often than there are answers, and
        // no answer may be left over because it closed too early.
        QVERIFY(!h->ranOutOfAnswers);
        QVERIFY(h->answers.empty());
        QVERIFY(script->messages().isEmpty());

        TForm1& w = h->form1();
        // Tag is 1 after a student has signed in and 0 for a guest. btnInfo follows it.
        QCOMPARE(h->form2().Tag(), tag);
        QCOMPARE(tbtest::child<QPushButton>(&w, "btnInfo")->isEnabled(), tag == 1);
        QVERIFY(w.isVisible());
        QVERIFY(w.isEnabled());
        // Students and guests alike get the chapter views.
        QVERIFY(tbtest::child<tb::Dataset>(&w, "tblGlava")->isOpen());
        QVERIFY(tbtest::child<tb::Dataset>(&w, "tblTema")->isOpen());
        QVERIFY(tbtest::child<tb::Dataset>(&w, "tblZadacha")->isOpen());
        // init() adds exactly one chapter.
        QCOMPARE(tbtest::child<tb::Dataset>(&w, "tblGlava")->recordCount(), 1);
        if (tag == 1) {
            QCOMPARE(tbtest::child<tb::Dataset>(&w, "tblUsers")->fieldText("Name"), student);
            // The marks follow the student.
            QCOMPARE(tbtest::child<tb::Dataset>(&w, "tblResults")->recordCount(), marks);
            // The right number of marks could still belong to someone else, so the rows are walked
            // and each id_name is compared with the id of the current Users row.
            for (tbtest::child<tb::Dataset>(&w, "tblResults")->first();
                 !tbtest::child<tb::Dataset>(&w, "tblResults")->eof();
                 tbtest::child<tb::Dataset>(&w, "tblResults")->next())
                QCOMPARE(tbtest::child<tb::Dataset>(&w, "tblResults")->fieldText("id_name"),
                         tbtest::child<tb::Dataset>(&w, "tblUsers")->fieldText("id"));
        }
        QCOMPARE(userCount(), users);

        // The sizes are compared first, which keeps the index into showings within range in the
        // loop.
        QCOMPARE(int(h->showings.size()), noPassShown.size());
        for (int i = 0; i < noPassShown.size(); ++i)
            QCOMPARE(h->showings[i].noPassVisible, noPassShown[i] == QLatin1Char('1'));
        // The dialog is closed by now, so isVisible() would be false whatever the label's own
        // state. isVisibleTo() asks whether the label would show if the dialog did.
        QCOMPARE(tbtest::child<QLabel>(&h->form2(), "lblNoPass")->isVisibleTo(&h->form2()),
                 noPassAfter);
    }

    // Argon2 without its memory at the first answer: the reason is shown, the
    // dialog comes back without calling the password wrong, nothing is
    // stored; with the memory back the same answer signs in.
    void passwordWithoutMemory_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("usersAfter");
        QTest::newRow("registering") << "OK|Новиков Пётр|пароль"
                                     << "Пароль не удалось зашифровать: не хватает памяти" << 4;
        QTest::newRow("known name") << "OK|Иванов Иван Иванович|секрет"
                                    << "Пароль не удалось проверить: не хватает памяти" << 3;
    }
    // Gives the same answer twice. The callback sets the limit at the first showing and lifts it
    // at the second, so the first attempt runs short of memory and the second does not.
    void passwordWithoutMemory() {
        QFETCH(QString, answer);
        QFETCH(QString, message);
        QFETCH(int, usersAfter);
        std::unique_ptr<tbtest::MemoryLimit> limit;
        bool limited = false;
        // Stays -1 if the dialog never comes back, which fails the later comparison with 3.
        int usersBetween = -1;
        QCOMPARE(startReader({answer, answer},
                             [&](TForm1&, TForm2&) {
                                 if (!limit) {
                                     limit = std::make_unique<tbtest::MemoryLimit>();
                                     // Kept for after the run, because a platform may not let the
                                     // limit take effect.
                                     limited = limit->active();
                                 } else {
                                     // The limit goes before the count, so the query and the
                                     // second attempt both have memory. The count is taken before
                                     // the second answer is played and thus shows what the failed
                                     // attempt left.
                                     limit->lift();
                                     usersBetween = userCount();
                                 }
                             }),
                 Outcome::Run);
        // Without a working limit the first attempt would simply succeed and the checks below
        // would have nothing to show. The skip comes before them for that reason.
        if (!limited)
            QSKIP("the process's memory cannot be limited here");
        QCOMPARE(int(h->showings.size()), 2);
        // Running out of memory must not look like a wrong password.
        QVERIFY(!h->showings[1].noPassVisible);
        QCOMPARE(script->messages().size(), 1);
        // Only the beginning is fixed; the message may go on with further detail.
        QVERIFY2(script->messages().at(0).startsWith(message),
                 qPrintable(script->messages().at(0)));
        QCOMPARE(usersBetween, 3);
        QCOMPARE(h->form2().Tag(), 1);
        QCOMPARE(userCount(), usersAfter);
        // Ivanov's stored password must survive in both rows, also where the failed attempt was a
        // check of that very password.
        QVERIFY(tb::PasswordMatches(QStringLiteral("секрет"), storedPass(kIvanov)));
        // Only the registering row ends with 4 users, so only there is a new password to check.
        if (usersAfter == 4)
            QVERIFY(tb::PasswordMatches(QStringLiteral("пароль"), storedPass("Новиков Пётр")));
    }

    // Enter presses the focused button; elsewhere in the dialog the default
    // button OK. The name and password are right, so OK signs in.
    void enterGoesToTheFocusedButton_data() {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<int>("tag");
        QTest::newRow("name") << "cbxUser" << 1;
        QTest::newRow("password") << "edPass" << 1;
        QTest::newRow("OK") << "btnOk" << 1;
        QTest::newRow("Cancel: a guest") << "btnCancel" << 0;
    }
    void enterGoesToTheFocusedButton() {
        QFETCH(QString, focus);
        QFETCH(int, tag);
        // No answers are queued: the callback fills in the dialog and the key press has to close
        // it. If Enter did nothing, the harness would ask for an answer and ranOutOfAnswers would
        // tell.
        QCOMPARE(startReader({},
                             [&](TForm1&, TForm2& d) {
                                 tbtest::retype(tbtest::child<QComboBox>(&d, "cbxUser")->lineEdit(),
                                                kIvanov);
                                 tbtest::retype(tbtest::child<QLineEdit>(&d, "edPass"),
                                                QStringLiteral("секрет"));
                                 // Keyboard focus belongs to the active window, so the dialog is
                                 // shown and activated before a control can be given the focus.
                                 d.show();
                                 QApplication::setActiveWindow(&d);
                                 QVERIFY(QTest::qWaitForWindowActive(&d));
                                 // Looked up as a plain QWidget because the rows name a combo box,
                                 // a line edit and two buttons.
                                 auto* target = d.findChild<QWidget*>(focus);
                                 QVERIFY(target);
                                 target->setFocus();
                                 QTRY_VERIFY(target->hasFocus());
                                 // The key goes to whatever widget really has the focus, as a key
                                 // from the keyboard would, rather than straight to the target.
                                 QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
                             }),
                 Outcome::Run);
        QVERIFY(!h->ranOutOfAnswers);  // Enter closed the dialog
        QCOMPARE(int(h->showings.size()), 1);
        QCOMPARE(h->form2().Tag(), tag);
        QVERIFY(script->messages().isEmpty());
    }

    // Tab goes from the name to the password, then OK, then Cancel: a new
    // student who types a name, Tab, a password and Enter registers with
    // that password.
    void tabGoesFromNameToPassword() {
        // Filled inside the callback with the name of the control reached by each Tab.
        QStringList order;
        const QString name = QStringLiteral("Новикова Ольга");
        QCOMPARE(startReader(
                     {},
                     [&](TForm1&, TForm2& d) {
                         d.show();
                         QApplication::setActiveWindow(&d);
                         QVERIFY(QTest::qWaitForWindowActive(&d));
                         tbtest::child<QComboBox>(&d, "cbxUser")->setFocus();
                         QTRY_VERIFY(tbtest::child<QComboBox>(&d, "cbxUser")->hasFocus());
                         tbtest::typeText(QApplication::focusWidget(), name);
                         // Four presses go once round the dialog. Starting from the name they
                         // reach the password, OK, Cancel and the name again, which also shows
                         // that the order closes into a ring.
                         for (int i = 0; i < 4; ++i) {
                             QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                             QWidget* fw = QApplication::focusWidget();
                             // The editable combo box contains a line edit of its own; focus there
                             // counts as focus on cbxUser.
                             order << (fw == tbtest::child<QComboBox>(&d, "cbxUser")->lineEdit()
                                           ? QStringLiteral("cbxUser")
                                           : fw->objectName());
                         }
                         QCOMPARE(order, (QStringList{"edPass", "btnOk", "btnCancel", "cbxUser"}));
                         // The round ended on the name, so one more Tab leads to the password
                         // field, where the typing and Enter below take place.
                         QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                         tbtest::typeText(QApplication::focusWidget(), QStringLiteral("пароль"));
                         QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
                     }),
                 Outcome::Run);
        QVERIFY(!h->ranOutOfAnswers);
        QCOMPARE(h->form2().Tag(), 1);
        QCOMPARE(userCount(), 4);
        // The stored hash matches the typed text, which proves that the typing after Tab landed in
        // the password field.
        QVERIFY(tb::PasswordMatches(QStringLiteral("пароль"), storedPass(name)));
    }

    // The second showing must hold the name as typed, in lower case, not replaced by the stored
    // spelling, and the wrong password must not be cleared.
    void wrongPasswordKeepsBothFields() {
        QCOMPARE(startReader({"OK|иванов иван иванович|неверно", "Cancel"}), Outcome::Run);
        QCOMPARE(int(h->showings.size()), 2);
        QCOMPARE(h->showings[1].name, QStringLiteral("иванов иван иванович"));
        QCOMPARE(h->showings[1].password, QStringLiteral("неверно"));
    }

    // The same dialog object serves successive sign-ins, so its fields and the remark outlive a
    // Cancel.
    void remarkStaysForTheNextShowingAfterCancel() {
        QCOMPARE(startReader({"OK|Smith John|неверно", "Cancel"}), Outcome::Run);
        QCOMPARE(h->form2().Tag(), 0);
        // The next sign-in (as after the journal) shows the remark still, and
        // the right password takes it away.
        h->addAnswers({"OK|Smith John|pw"});
        h->form1().SignIn();
        // Showings add up across sign-ins: two from the start and one from the direct SignIn()
        // call, so index 2 is the first showing of the second sign-in.
        QCOMPARE(int(h->showings.size()), 3);
        QVERIFY(h->showings[2].noPassVisible);
        QCOMPARE(h->showings[2].password, QStringLiteral("неверно"));
        QCOMPARE(h->form2().Tag(), 1);
        QVERIFY(!tbtest::child<QLabel>(&h->form2(), "lblNoPass")->isVisibleTo(&h->form2()));
    }

    // "Плейн" holds the plain "abc" of an older database: the sign-in that
    // proves it right stores its hashed form; a wrong one changes nothing.
    void plainPasswordIsUpgradedOnSignIn() {
        // "abd" is refused first, then "abc" is accepted under a lower-case spelling of the name.
        // The unchanged count of 3 below shows that this spelling found the old row.
        QCOMPARE(startReader({"OK|Плейн|abd", "OK|плейн|abc"}), Outcome::Run);
        QCOMPARE(h->showings.size(), size_t(2));
        QCOMPARE(h->form2().Tag(), 1);
        QCOMPARE(tbtest::child<tb::Dataset>(&h->form1(), "tblUsers")->fieldText("Name"),
                 QStringLiteral("Плейн"));
        const QString pass = storedPass(QStringLiteral("Плейн"));
        QVERIFY2(tb::isHashedPassword(pass), qPrintable(pass));
        QVERIFY(tb::PasswordMatches(QStringLiteral("abc"), pass));
        QCOMPARE(userCount(), 3);
        // The hashed form signs in as the plain one did.
        QCOMPARE(startReader({"OK|Плейн|abc"}), Outcome::Run);
        QCOMPARE(h->form2().Tag(), 1);
        // Signing in with an already hashed password leaves the stored text as it is, character
        // for character.
        QCOMPARE(storedPass(QStringLiteral("Плейн")), pass);
    }

    // Storing the hashed form is a side step of the sign-in. When the database refuses the update,
    // the student still gets in, no message appears and the plain password stays stored.
    void plainPasswordSignsInWhenItCannotBeUpgraded() {
        QVERIFY(f->refuseWrites("keep", "BEFORE UPDATE ON Users", "только чтение"));
        QCOMPARE(startReader({"OK|Плейн|abc"}), Outcome::Run);
        QCOMPARE(h->form2().Tag(), 1);
        QVERIFY(tbtest::child<QLabel>(&h->form2(), "lblNoPass")->isHidden());
        QCOMPARE(tbtest::child<tb::Dataset>(&h->form1(), "tblUsers")->fieldText("Name"),
                 QStringLiteral("Плейн"));
        // The refused update must not leave the Users view in the middle of an edit, where later
        // moves or edits would meet a half-done change.
        QVERIFY(!tbtest::child<tb::Dataset>(&h->form1(), "tblUsers")->isEditing());
        QCOMPARE(storedPass(QStringLiteral("Плейн")), QStringLiteral("abc"));
        QVERIFY(script->messages().isEmpty());
    }

    // The name is trimmed on registration but the password is not: " п а " must match with its
    // outer blanks and fail without them.
    void registrationStoresHashOfUntrimmedPassword() {
        QCOMPARE(startReader({"OK|Новиков Пётр| п а "}), Outcome::Run);
        const QString pass = storedPass(QStringLiteral("Новиков Пётр"));
        QVERIFY(tb::isHashedPassword(pass));
        QVERIFY(tb::PasswordMatches(QStringLiteral(" п а "), pass));
        QVERIFY(!tb::PasswordMatches(QStringLiteral("п а"), pass));
        // The new row is the current student; the database gave it its id.
        QCOMPARE(tbtest::child<tb::Dataset>(&h->form1(), "tblUsers")->fieldText("Name"),
                 QStringLiteral("Новиков Пётр"));
        QVERIFY(!tbtest::child<tb::Dataset>(&h->form1(), "tblUsers")->fieldText("id").isEmpty());
        // A student who has just registered has no marks, so the marks view that follows the
        // current user is empty.
        QCOMPARE(tbtest::child<tb::Dataset>(&h->form1(), "tblResults")->recordCount(), 0);
    }

    void registrationShowsHelpPage_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("help");
        QTest::newRow("new student") << "OK|Новиков Пётр|1" << true;
        QTest::newRow("known student") << "OK|Smith John|pw" << false;
    }
    // The callback overwrites page and caption with marker values while the dialog is up. After a
    // registration the help page is requested again and the caption is empty; for a known student
    // both markers remain. One expected flag therefore serves both comparisons.
    void registrationShowsHelpPage() {
        QFETCH(QString, answer);
        QFETCH(bool, help);
        // The help page of the creation step is replaced while the dialog shows.
        const auto replaceHelp = [](TForm1& w, TForm2&) {
            tbtest::child<tb::PageViewer>(&w, "WebBrowser")
                ->showPage(QStringLiteral("about:blank"));
            tbtest::child<QLabel>(&w, "lblCaption")->setText(QStringLiteral("x"));
        };
        QCOMPARE(startReader({answer}, replaceHelp), Outcome::Run);
        TForm1& w = h->form1();
        QCOMPARE(tbtest::child<tb::PageViewer>(&w, "WebBrowser")->requested() ==
                     tb::helpPagePath(f->path()),
                 help);
        QCOMPARE(tbtest::child<QLabel>(&w, "lblCaption")->text().isEmpty(), help);
        QCOMPARE(tbtest::child<QPushButton>(&w, "btnInfo")->isEnabled(), true);
    }

    // An empty stored password is still a password: typing "x" for that student is refused with
    // the remark, and leaving the field empty signs in.
    void registeredWithEmptyPasswordSignsInAgain() {
        QCOMPARE(startReader({"OK|Новиков Пётр|"}), Outcome::Run);
        QCOMPARE(userCount(), 4);

        // A later sign-in (as after the journal): a typed password is wrong,
        // the empty one is right.
        h->addAnswers({"OK|новиков пётр|x", "OK|новиков пётр|"});
        // Drops the showing from the registration, so the size of 2 and index 1 below refer to the
        // later sign-in alone.
        h->showings.clear();
        h->form1().SignIn();
        QCOMPARE(h->form2().Tag(), 1);
        QCOMPARE(int(h->showings.size()), 2);
        QVERIFY(h->showings[1].noPassVisible);
        QCOMPARE(tbtest::child<tb::Dataset>(&h->form1(), "tblUsers")->fieldText("Name"),
                 QStringLiteral("Новиков Пётр"));
        QCOMPARE(userCount(), 4);
    }

    void failedRegistrationShowsEngineTextAndAsksAgain() {
        // Makes the database turn down new Users rows with a text of its own, which has to turn up
        // in the message box.
        QVERIFY(f->refuseWrites("no_new_users", "BEFORE INSERT ON Users", "запись запрещена"));
        QCOMPARE(startReader({"OK|Новиков Пётр|1", "Cancel"}), Outcome::Run);
        QCOMPARE(script->messages().size(), 1);
        QVERIFY2(script->messages()[0].contains(QStringLiteral("запись запрещена")),
                 qPrintable(script->messages()[0]));
        // After the message the dialog is shown again instead of leaving the visitor a guest at
        // once; the second answer then cancels it.
        QCOMPARE(int(h->showings.size()), 2);
        QCOMPARE(h->form2().Tag(), 0);
        QVERIFY(!tbtest::child<QPushButton>(&h->form1(), "btnInfo")->isEnabled());
        // The rejected row must be dropped from the view as well. With 3 records and no edit open,
        // the view agrees with the table.
        QVERIFY(!tbtest::child<tb::Dataset>(&h->form1(), "tblUsers")->isEditing());
        QCOMPARE(tbtest::child<tb::Dataset>(&h->form1(), "tblUsers")->recordCount(), 3);
        QCOMPARE(userCount(), 3);
    }

    void windowIgnoresInputBehindTheDialog() {
        // Behind the dialog the window looks as in use (nothing greyed) but
        // clicks and keys do not reach it; after the sign-in they do.
        bool enabledLook = false;
        // Both flags start with the value opposite to the expected one, so the test fails if the
        // callback never runs.
        bool sectionShown = true;
        const auto tryTheWindow = [&](TForm1& w, TForm2&) {
            enabledLook = w.isEnabled() &&
                          tbtest::child<QPushButton>(&w, "btnLections")->isEnabled() &&
                          tbtest::child<QPushButton>(&w, "btnHelp")->isEnabled();
            // Tries the mouse on one button and the keyboard on another. pAll staying hidden shows
            // that neither opened a section.
            QTest::mouseClick(tbtest::child<QPushButton>(&w, "btnLections"), Qt::LeftButton);
            tbtest::child<QPushButton>(&w, "btnTests")->setFocus();
            QTest::keyClick(tbtest::child<QPushButton>(&w, "btnTests"), Qt::Key_Space);
            sectionShown = !tbtest::child<QFrame>(&w, "pAll")->isHidden();
        };
        QCOMPARE(startReader({"OK|Smith John|pw"}, tryTheWindow), Outcome::Run);
        QVERIFY(enabledLook);
        QVERIFY(!sectionShown);
        TForm1& w = h->form1();
        // The same click as before, now after the sign-in, must open the section. This rules out
        // that the earlier click had no effect for some other reason.
        QTest::mouseClick(tbtest::child<QPushButton>(&w, "btnLections"), Qt::LeftButton);
        QVERIFY(!tbtest::child<QFrame>(&w, "pAll")->isHidden());
        QCOMPARE(tbtest::child<QLabel>(&w, "lblCaption")->text(), QStringLiteral("Теория"));
    }

    // The dialog keeps its Tag between sign-ins, so a Cancel after a student has to bring it back
    // from 1 to 0 and disable btnInfo again.
    void guestAfterStudentStartsAtZero() {
        QCOMPARE(startReader({"OK|Smith John|pw"}), Outcome::Run);
        QCOMPARE(h->form2().Tag(), 1);
        h->addAnswers({"Cancel"});
        h->form1().SignIn();
        QCOMPARE(h->form2().Tag(), 0);
        QVERIFY(!tbtest::child<QPushButton>(&h->form1(), "btnInfo")->isEnabled());
    }

    void nameListOrder() {
        // Clears the three fixture students so that the list holds just the names inserted here.
        QVERIFY(f->exec("DELETE FROM Users"));
        // Stored order; a code-point sort would put "Ёлкин" first of all and
        // the lower-case names after every capital.
        const QStringList stored = {"яковлев", "Борис",   "анна", "Ёлкин", "Жуков",
                                    "Егоров",  "бориска", "Анна", "Анна"};
        for (const QString& n : stored)
            QVERIFY(f->exec("INSERT INTO Users (Name, Pass) VALUES (?1, '')", {n}));
        // A NULL name is stored last but is expected as the empty item at the top of the list.
        QVERIFY(f->exec("INSERT INTO Users (Name, Pass) VALUES (NULL, '')"));

        QCOMPARE(startReader({"Cancel"}), Outcome::Run);
        QComboBox* cbx = tbtest::child<QComboBox>(&h->form2(), "cbxUser");
        QStringList items;
        for (int i = 0; i < cbx->count(); ++i)
            items << cbx->itemText(i);
        // Letter case is ignored, duplicates stay, the empty name is an
        // empty item; equal names keep their stored order.
        const QStringList expected = {"",        "анна",   "Анна",  "Анна",  "Борис",
                                      "бориска", "Егоров", "Ёлкин", "Жуков", "яковлев"};
        // "анна" was stored before both "Анна" and so stays ahead of them, "Борис" precedes the
        // longer "бориска", and "Ёлкин" stands between "Егоров" and "Жуков".
        QCOMPARE(items, expected);
        // Nothing is chosen for the user, and the walk ends on the last row.
        QCOMPARE(cbx->currentText(), QString());
        // Nine listed names plus the NULL row make 10, the record the Users view rests on after
        // the list has been filled.
        QCOMPARE(tbtest::child<tb::Dataset>(&h->form1(), "tblUsers")->recNo(), stored.size() + 1);
    }

    // Sixty letters go in and fifty remain, both in the dialog and in the registered name, so what
    // the student sees is what is stored.
    void nameTakesAtMostFiftyCharacters() {
        const QString sixty = QString(60, QChar(0x0416));  // "Ж" × 60
        QCOMPARE(startReader({"OK|" + sixty + "|"}), Outcome::Run);
        QCOMPARE(tbtest::child<QComboBox>(&h->form2(), "cbxUser")->currentText(),
                 QString(50, QChar(0x0416)));
        QCOMPARE(tbtest::child<tb::Dataset>(&h->form1(), "tblUsers")->fieldText("Name"),
                 QString(50, QChar(0x0416)));
    }

    // A name cut at the limit keeps whole characters, so the same typing
    // finds the same student the next time instead of registering again.
    void nameCutKeepsWholeCharacters_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        // The limit of 50 counts UTF-16 units. After 49 letters there is room for one more unit,
        // which is where the first two rows put a character that needs two.
        const QString base(49, QChar(0x0416));
        // The emoji takes two units, 50 and 51. A plain cut would keep half of it, so the whole
        // emoji is dropped and 49 letters remain.
        QTest::newRow("emoji across the limit")
            << base + QString::fromUtf8("\xF0\x9F\x98\x80") << base;
        // Here "e" would fit as unit 50 but its combining accent would not. Keeping a bare "e"
        // would change the character, so both go.
        QTest::newRow("accent across the limit") << base + QStringLiteral("e\u0301") << base;
        // With 48 letters the emoji fills units 49 and 50 exactly and stays; the "ab" after it is
        // cut off.
        QTest::newRow("emoji within the limit")
            << base.left(48) + QString::fromUtf8("\xF0\x9F\x98\x80") + QStringLiteral("ab")
            << base.left(48) + QString::fromUtf8("\xF0\x9F\x98\x80");
    }
    void nameCutKeepsWholeCharacters() {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        const int before = userCount();
        QCOMPARE(startReader({"OK|" + typed + "|пароль"}), Outcome::Run);
        QCOMPARE(h->form2().Tag(), 1);
        QCOMPARE(tbtest::child<QComboBox>(&h->form2(), "cbxUser")->currentText(), stored);
        // The highest id belongs to the row just registered, so this reads the stored name without
        // having to search by it.
        QCOMPARE(dbRows("SELECT Name FROM Users WHERE id = (SELECT max(id) FROM Users)"),
                 QStringList{stored});
        // The same typing again signs in as that student.
        QCOMPARE(startReader({"OK|" + typed + "|пароль"}), Outcome::Run);
        QCOMPARE(h->form2().Tag(), 1);
        QVERIFY(tbtest::child<QLabel>(&h->form2(), "lblNoPass")->isHidden());
        // Two runs with the same typing add one student: the first registers, the second finds
        // that row through the same shortened name.
        QCOMPARE(userCount(), before + 1);
    }

    void okFollowsTheTrimmedName_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("empty") << "" << false;
        QTest::newRow("blanks only") << "   " << false;
        QTest::newRow("a letter") << "ж" << true;
        QTest::newRow("a letter among blanks") << "  ж  " << true;
    }
    void okFollowsTheTrimmedName() {
        QFETCH(QString, typed);
        QFETCH(bool, enabled);
        // The start is over, but the dialog object still exists and its fields can be changed
        // directly.
        QCOMPARE(startReader({"Cancel"}), Outcome::Run);
        TForm2& d = h->form2();
        QVERIFY(!tbtest::child<QPushButton>(&d, "btnOk")->isEnabled());
        // Puts OK into the enabled state first, so each row tests a real change of the text and
        // the rows expecting false see the button switched off again.
        tbtest::retype(tbtest::child<QComboBox>(&d, "cbxUser")->lineEdit(),
                       QStringLiteral("старое"));
        QVERIFY(tbtest::child<QPushButton>(&d, "btnOk")->isEnabled());
        tbtest::retype(tbtest::child<QComboBox>(&d, "cbxUser")->lineEdit(), typed);
        QCOMPARE(tbtest::child<QPushButton>(&d, "btnOk")->isEnabled(), enabled);
        // Choosing from the list counts as a change too.
        tbtest::retype(tbtest::child<QComboBox>(&d, "cbxUser")->lineEdit(), QString());
        // Sets the text by choosing the first listed student, with no typing involved; the field
        // was emptied just before, so OK starts out disabled.
        tbtest::child<QComboBox>(&d, "cbxUser")->setCurrentIndex(0);
        QVERIFY(tbtest::child<QPushButton>(&d, "btnOk")->isEnabled());
    }

    // The queued answer would sign Smith in. The outcome Closed and the Rejected result show that
    // closing the main window wins over it.
    void closingMainWindowEndsSignIn() {
        // The dialog is up (shown, not modal here) when the main window closes.
        const auto closeMainWindow = [](TForm1& w, TForm2& d) {
            d.show();
            w.close();
        };
        QCOMPARE(startReader({"OK|Smith John|pw"}, closeMainWindow), Outcome::Closed);
        QVERIFY(!h->form2().isVisible());
        QCOMPARE(h->form2().result(), int(QDialog::Rejected));
    }

    void dialogLooks() {
        QCOMPARE(startReader({"Cancel"}), Outcome::Run);
        TForm2& d = h->form2();
        QCOMPARE(d.windowTitle(), QStringLiteral(" Вход в учебник"));
        QCOMPARE(d.size(), QSize(269, 151));
        // Equal minimum and maximum sizes mean the dialog cannot be resized.
        QCOMPARE(d.minimumSize(), d.maximumSize());
        QVERIFY(d.windowFlags().testFlag(Qt::Tool));
        QCOMPARE(tbtest::child<QPushButton>(&d, "btnOk")->text(), QStringLiteral("OK"));
        QCOMPARE(tbtest::child<QPushButton>(&d, "btnCancel")->text(), QStringLiteral("Отмена"));
        QVERIFY(tbtest::child<QPushButton>(&d, "btnOk")->isDefault());
        QVERIFY(!tbtest::child<QPushButton>(&d, "btnOk")->icon().isNull());
        QVERIFY(!tbtest::child<QPushButton>(&d, "btnCancel")->icon().isNull());
        QCOMPARE(tbtest::child<QLineEdit>(&d, "edPass")->echoMode(), QLineEdit::Password);
        QCOMPARE(tbtest::child<QLabel>(&d, "lblNoPass")->text(),
                 QStringLiteral("(введён неверный пароль)"));
        QCOMPARE(tbtest::child<QComboBox>(&d, "cbxUser")->geometry(), QRect(12, 28, 245, 21));
        QCOMPARE(tbtest::child<QComboBox>(&d, "cbxUser")->maxVisibleItems(), 16);
    }

    // What the title bars show: message boxes and the task bar carry the
    // product title, every other window exactly its own caption.
    void captions() {
        QCOMPARE(startReader({"Cancel"}), Outcome::Run);
        QCOMPARE(tb::Dialogs::applicationTitle(), QStringLiteral("Сельвара"));
        QCOMPARE(w().windowTitle(), QStringLiteral("Сельвара"));
        // No display name of the reader's own: Qt would append it to the
        // title bar of each of the windows below.
        QCOMPARE(QGuiApplication::applicationDisplayName(), QCoreApplication::applicationName());
        QCOMPARE(h->form2().windowTitle(), QStringLiteral(" Вход в учебник"));
        QVERIFY(h->program.Form3);
        QCOMPARE(h->program.Form3->windowTitle(), QStringLiteral("Об авторах"));

        // The journal's password prompt, refused: nothing else is shown.
        script->answerPassword(QStringLiteral("не тот"));
        // The script answers the prompt with a wrong password. The single recorded call shows that
        // the refusal brings up no further box.
        ui<QPushButton>("btnKey")->click();
        QCOMPARE(script->calls().size(), size_t(1));
        const tb::Dialogs::Call call = script->calls()[0];
        QCOMPARE(int(call.kind), int(tb::Dialogs::Kind::Password));
        QCOMPARE(call.caption, QStringLiteral("Ввод пароля"));
        // The script answered in place of a real window, so a prompt is built here from the
        // recorded caption and text to read its actual title.
        tb::PasswordPrompt prompt(&w(), call.caption, call.text);
        QCOMPARE(prompt.windowTitle(), QStringLiteral("Ввод пароля"));
    }

    void missingDatabaseShowsOnlyTheMessage() {
        // A program folder without its database.
        f = std::make_unique<tbtest::ProgramFolder>(QStringLiteral("Tivalo.mdb"),
                                                    QStringLiteral("vyrel"), false);
        QVERIFY(f->isValid());
        QCOMPARE(startReader({"Cancel"}), Outcome::Failed);
        QCOMPARE(script->messages(), QStringList{kMissingDb});
        QCOMPARE(script->calls().size(), size_t(1));
        QCOMPARE(script->calls()[0].caption, QStringLiteral("Сельвара"));
        // No connection, no views, no sign-in dialog, no window on screen.
        QVERIFY(!tbtest::child<tb::Connection>(&h->form1(), "ADOConnection1")->isOpen());
        QVERIFY(!tbtest::child<tb::Dataset>(&h->form1(), "tblUsers")->isOpen());
        QVERIFY(h->showings.empty());
        // The queued "Cancel" is still there, so the start failed before any dialog could ask for
        // it.
        QCOMPARE(int(h->answers.size()), 1);
        QVERIFY(!h->form1().isVisible());
        QVERIFY(!h->form2().isVisible());
        QVERIFY(!h->program.Form3);
        // The failed start must not leave a new, empty database file behind; the next start would
        // then no longer report the database as missing.
        QVERIFY(!QFile::exists(f->dbPath()));
    }

    void unusableDatabaseShowsTheEngineText_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("wrong database password") << "key";
        QTest::newRow("not a database") << "text";
        // Without it an empty entry would open the journal.
        QTest::newRow("Adm without admpass") << "field";
    }
    // Spoils the database in one of three ways, with separate steps for a server and for a file
    // where they differ, then expects a failed start with one message that is not the one for a
    // missing database.
    void unusableDatabaseShowsTheEngineText() {
        QFETCH(QString, how);
        if (how == QLatin1String("key") && tbtest::onServer()) {
            // setValue changes this one key and leaves the others in the file. The object goes out
            // of scope before the start, which writes the change to disk.
            QSettings ini(f->path() + QStringLiteral("/Tivalo.ini"), QSettings::IniFormat);
            ini.setValue("DatabasePassword", QStringLiteral("другой"));
        } else if (how == QLatin1String("key")) {
            // Opening with WriteOnly replaces the whole file, so the wrong password is its only
            // setting.
            QFile ini(f->path() + QStringLiteral("/Tivalo.ini"));
            QVERIFY(ini.open(QIODevice::WriteOnly));
            ini.write("[General]\nDatabasePassword=другой\n");
        } else if (how == QLatin1String("text") && tbtest::onServer()) {
            // A server database that is not a textbook.
            auto c = f->connection();
            QVERIFY(c->open());
            // On a server there is no file to overwrite; taking away the chapter table leaves a
            // database that opens but is not a textbook.
            QVERIFY(c->exec("DROP TABLE Glava"));
        } else if (how == QLatin1String("field")) {
            auto c = f->connection();
            QVERIFY(c->open());
            QVERIFY(c->exec("DROP TABLE Adm"));
            // The Adm table exists again but its column is called pass, so a check for the table
            // alone would not notice the difference.
            QVERIFY(c->exec("CREATE TABLE Adm (pass TEXT)"));
            QVERIFY(c->close());
        } else {
            // Puts a file of plain text at the database's path: the file is found, so the start
            // gets past the missing-database case and fails on the content.
            QVERIFY(QFile::remove(f->dbPath()));
            QFile db(f->dbPath());
            QVERIFY(db.open(QIODevice::WriteOnly));
            db.write("это не база данных");
        }
        QCOMPARE(startReader({"Cancel"}), Outcome::Failed);
        QCOMPARE(script->messages().size(), 1);
        QVERIFY(!script->messages()[0].isEmpty());
        QVERIFY(script->messages()[0] != kMissingDb);
        if (how == QLatin1String("field"))
            QVERIFY2(
                script->messages()[0].contains(QStringLiteral("в таблице Adm нет поля admpass")),
                qPrintable(script->messages()[0]));
        // In the "field" case the database itself can be opened, yet the connection must be closed
        // again once the start has failed.
        QVERIFY(!tbtest::child<tb::Connection>(&h->form1(), "ADOConnection1")->isOpen());
        QVERIFY(h->showings.empty());
    }
};

// Creates the QApplication that the windows need and runs the slots. The test class is declared in
// this source file, so its moc output has to be included after it.
QTEST_MAIN(TstReaderSignIn)
#include "tst_reader_signin.moc"
