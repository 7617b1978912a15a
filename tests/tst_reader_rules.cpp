// The reader's sign-in and journal-password rules, on a real database and
// without any window: they return their outcome and the text for the user.

#include <QCollator>
#include <QCoreApplication>
#include <QLocale>
#include <QtTest>

#include <algorithm>

#include "common/course/passwords.h"
#include "common/db/dataset.h"
#include "reader/logic/journalpassword.h"
#include "reader/logic/searchplace.h"
#include "reader/logic/signin.h"
#include "support/fixture.h"

using Outcome = reader::SignInRules::Outcome;

class TstReaderRules : public QObject {
    Q_OBJECT

    std::unique_ptr<tbtest::ProgramFolder> f;
    std::unique_ptr<tb::Connection> c;
    std::unique_ptr<tb::Dataset> users;

    // Users with the given names (ids 1, 2, ... in this order; a null
    // QString stores no name) and the password "pw" each.
    bool seed(const QStringList& names) {
        static const QString hash = tb::PasswordHash("pw");  // made once: it is slow on purpose
        for (const QString& n : names) {
            if (!c->exec("INSERT INTO Users (Name, Pass) VALUES (?1, ?2)",
                         {n.isNull() ? QVariant() : QVariant(n), hash}))
                return false;
        }
        return users->open();
    }
    QString currentId() const { return users->fieldText("id"); }
    int storedUsers() {
        auto other = f->connection();
        if (!other->open())
            return -1;
        tb::Statement st = other->prepare("SELECT count(*) FROM Users");
        return st.next() ? st.value(0).toInt() : -1;
    }

private slots:
    void init() {
        f = std::make_unique<tbtest::ProgramFolder>();
        QVERIFY(f->isValid());
        c = f->connection();
        QVERIFY(c->open());
        users = std::make_unique<tb::Dataset>(c.get());
        users->setTable("Users");
        // As the reader's tblUsers: the stored passwords read when needed.
        users->setDeferredFields("Pass");
    }
    void cleanup() {
        users.reset();
        c.reset();
        f.reset();
    }

    // --- the name list ---

    void namesInCollationOrder() {
        const QStringList stored = {"Яковлев", "иванов",     "Smith",      "Ёлкин",
                                    "Иванов",  "",           "елкин",      "smith",
                                    QString(), "Аникин",     "10 Десятый", "2 Второй",
                                    "Иванова", "анна-мария", "Анна Мария"};
        QVERIFY(seed(stored));
        reader::SignInRules rules(*users);
        const QStringList names = rules.names();

        // What the collator itself gives, sorted stably (rows in order).
        QCollator collator(QLocale(QLocale::Russian, QLocale::Russia));
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        QStringList expected = stored;
        expected.replace(8, QString());  // a missing name is an empty item
        std::stable_sort(expected.begin(), expected.end(), [&](const QString& a, const QString& b) {
            return collator.compare(a, b) < 0;
        });
        QCOMPARE(names, expected);
        // Letter case does not order: each pair stands together, as stored.
        const int ivanov = int(names.indexOf("иванов"));
        QCOMPARE(names.value(ivanov + 1), QString("Иванов"));
        QVERIFY(names.indexOf("Smith") + 1 == names.indexOf("smith"));
        QVERIFY(names.indexOf("Аникин") < names.indexOf("Яковлев"));
        // Listing the names does not move the cursor.
        QCOMPARE(users->recNo(), 1);
    }

    // --- the lookup ---

    void userExists_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("id");  // of the row made current; empty: none matches

        QTest::newRow("same text") << "Иванов Иван"
                                   << "1";
        QTest::newRow("Cyrillic in other case") << "иВАНОВ иВАН"
                                                << "1";
        QTest::newRow("Latin in other case") << "SMITH JOHN"
                                             << "3";
        QTest::newRow("first of two rows in other cases") << "петров"
                                                          << "4";
        QTest::newRow("stored with a blank, compared as stored") << "Сидоров"
                                                                 << "";
        QTest::newRow("stored with a blank, typed with it") << "сидоров "
                                                            << "6";
        QTest::newRow("upper case of ß is SS") << "STRASSE"
                                               << "7";
        QTest::newRow("е is not ё") << "Елкин"
                                    << "";
        QTest::newRow("unknown") << "Кузнецов"
                                 << "";
        QTest::newRow("empty text finds the row without a name") << ""
                                                                 << "8";
    }
    void userExists() {
        QFETCH(QString, typed);
        QFETCH(QString, id);
        QVERIFY(seed({"Иванов Иван", "Ёлкин", "Smith John", "ПЕТРОВ", "Петров", "Сидоров ",
                      "Straße", QString()}));
        QVERIFY(users->setRecNo(2));
        reader::SignInRules rules(*users);
        QCOMPARE(rules.UserExists(typed), !id.isEmpty());
        // On a miss the cursor stays where it was.
        QCOMPARE(currentId(), id.isEmpty() ? QString("2") : id);
        // The second look-up (the index is built now) agrees.
        QCOMPARE(rules.UserExists(typed), !id.isEmpty());
        QCOMPARE(currentId(), id.isEmpty() ? QString("2") : id);
    }

    void lookupFollowsChangesOfTheRows() {
        QVERIFY(seed({"Первый", "Второй", "Третий"}));
        reader::SignInRules rules(*users);
        rules.names();
        QVERIFY(rules.UserExists("второй"));

        // Renamed through the view (as the journal's grid does).
        QVERIFY(users->edit());
        QVERIFY(users->setFieldText("Name", "Четвёртый"));
        QVERIFY(users->post());
        QVERIFY(!rules.UserExists("второй"));
        QVERIFY(rules.UserExists("ЧЕТВЁРТЫЙ"));
        QCOMPARE(currentId(), QString("2"));

        // A row deleted before the others moves them up.
        QVERIFY(users->first());
        QVERIFY(users->remove());
        QVERIFY(rules.UserExists("третий"));
        QCOMPARE(currentId(), QString("3"));

        // A row added in another process shows after a refresh.
        QVERIFY(f->exec("INSERT INTO Users (Name, Pass) VALUES ('Пятый', '')"));
        QVERIFY(!rules.UserExists("пятый"));
        QVERIFY(users->refresh());
        QVERIFY(rules.UserExists("пятый"));
        QCOMPARE(users->fieldText("Name"), QString("Пятый"));

        // Reopened on other rows.
        users->close();
        QVERIFY(f->exec("UPDATE Users SET Name = 'Шестой' WHERE Name = 'Пятый'"));
        QVERIFY(users->open());
        QVERIFY(!rules.UserExists("пятый"));
        QVERIFY(rules.UserExists("шестой"));
    }

    void lookupWithABegunRowAmongTheRows() {
        QVERIFY(seed({"Первый", "Второй", "Третий"}));
        reader::SignInRules rules(*users);
        rules.names();
        QVERIFY(users->setRecNo(2));
        QVERIFY(users->insert());  // begun before the second row, unchanged
        // The unchanged begun row is dropped, as a move drops it; every
        // stored row is found, the last one included.
        QVERIFY(rules.UserExists("третий"));
        QCOMPARE(users->fieldText("Name"), QString("Третий"));
        QCOMPARE(users->recordCount(), 3);
        QVERIFY(!users->isEditing());

        // A begun row with a name is stored first and found like any other.
        QVERIFY(users->setRecNo(1));
        QVERIFY(users->insert());
        QVERIFY(users->setFieldText("Name", "Новый"));
        QVERIFY(rules.UserExists("второй"));
        QCOMPARE(users->fieldText("Name"), QString("Второй"));
        QCOMPARE(storedUsers(), 4);
        QVERIFY(rules.UserExists("НОВЫЙ"));
    }

    // --- signing in and registering ---

    void signIn_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("currentName");
        QTest::addColumn<int>("stored");  // rows of Users afterwards

        QTest::newRow("known name, right password")
            << "иванов"
            << "pw" << int(Outcome::SignedIn) << "Иванов" << 2;
        QTest::newRow("known name, blank before the password")
            << "Иванов"
            << " pw" << int(Outcome::WrongPassword) << "Иванов" << 2;
        QTest::newRow("known name, other password")
            << "ПЕТРОВ"
            << "PW" << int(Outcome::WrongPassword) << "Петров" << 2;
        QTest::newRow("new name registers")
            << "Сидоров"
            << " новый " << int(Outcome::Registered) << "Сидоров" << 3;
        QTest::newRow("new name, empty password")
            << "Кузнецов"
            << "" << int(Outcome::Registered) << "Кузнецов" << 3;
    }
    void signIn() {
        QFETCH(QString, name);
        QFETCH(QString, typed);
        QFETCH(int, outcome);
        QFETCH(QString, currentName);
        QFETCH(int, stored);
        QVERIFY(seed({"Иванов", "Петров"}));
        reader::SignInRules rules(*users);
        rules.names();
        QString message;
        QCOMPARE(int(rules.signIn(name, typed, &message)), outcome);
        QCOMPARE(message, QString());
        QCOMPARE(users->fieldText("Name"), currentName);
        QCOMPARE(storedUsers(), stored);
        QVERIFY(!users->isEditing());
        if (outcome == int(Outcome::Registered)) {
            // Stored in its hashed form, with the password as typed.
            const QString pass = users->fieldText("Pass");
            QVERIFY(tb::isHashedPassword(pass));
            QVERIFY(tb::PasswordMatches(typed, pass));
            QVERIFY(!users->fieldText("id").isEmpty());
            // Known from now on: the next sign-in needs that password.
            QCOMPARE(rules.signIn(name.toLower(), typed), Outcome::SignedIn);
            QCOMPARE(rules.signIn(name, typed + "x"), Outcome::WrongPassword);
            QCOMPARE(storedUsers(), stored);
        }
    }

    void failedRegistrationIsShownAndStoresNothing() {
        QVERIFY(seed({"Иванов"}));
        users->close();
        users->setReadOnly(true);  // the store is refused
        QVERIFY(users->open());
        reader::SignInRules rules(*users);
        QString message;
        QCOMPARE(rules.signIn("Новый", "pw", &message), Outcome::Failed);
        QVERIFY(!message.isEmpty());
        QVERIFY(!users->isEditing());
        QCOMPARE(users->recordCount(), 1);
        QCOMPARE(storedUsers(), 1);
        QVERIFY(!rules.UserExists("Новый"));
    }

    // A student deleted by another program since the list was read: the
    // stored password cannot be read, which is said, and is no empty
    // password that an empty entry would match.
    void signInOfAStudentDeletedElsewhere() {
        QVERIFY(seed({"Иванов"}));
        QVERIFY(f->exec("UPDATE Users SET Pass = ''"));
        reader::SignInRules rules(*users);
        rules.names();
        QVERIFY(f->exec("DELETE FROM Users"));
        QString message;
        QCOMPARE(rules.signIn("Иванов", "", &message), Outcome::Failed);
        QVERIFY2(message.contains("удалена другой программой"), qPrintable(message));
        QVERIFY(!users->isEditing());
        QCOMPARE(storedUsers(), 0);
    }

    // --- where the search index lives ---

    void searchIndexBesideTheDatabase() {
        // A file: beside it, named after it.
        QCOMPARE(reader::searchIndexPath(f->path() + "/Курс.mdb", "/elsewhere"),
                 f->path() + "/Курс.search");
        // A course on a server: beside the program and its pages.
        QCOMPARE(reader::searchIndexPath(QString(), f->path()), f->path() + "/Tivalo.search");
    }

    // --- the journal's password ---

    void journalUnlock_data() {
        QTest::addColumn<QVariant>("stored");  // invalid: Adm without rows
        QTest::addColumn<QString>("entry");    // what the prompt gives (empty: Cancel)
        QTest::addColumn<bool>("opens");

        const QVariant hashed = tb::PasswordHash("admin");
        QTest::newRow("right password") << hashed << "admin" << true;
        QTest::newRow("blanks around it are trimmed") << hashed << "  admin\t" << true;
        QTest::newRow("wrong password") << hashed << "Admin" << false;
        QTest::newRow("cancel with a password set") << hashed << "" << false;
        QTest::newRow("no row: cancel opens") << QVariant() << "" << true;
        QTest::newRow("no row: any entry is wrong") << QVariant() << "x" << false;
        QTest::newRow("empty stored value: cancel opens") << QVariant("") << "" << true;
        QTest::newRow("plain stored value") << QVariant("старый") << " старый" << true;
    }
    void journalUnlock() {
        QFETCH(QVariant, stored);
        QFETCH(QString, entry);
        QFETCH(bool, opens);
        if (stored.isValid())
            QVERIFY(f->exec("INSERT INTO Adm (admpass) VALUES (?1)", {stored}));
        tb::Dataset adm(c.get());
        adm.setTable("Adm");
        const reader::JournalVerdict verdict = reader::JournalPassword(adm).unlock(entry);
        QCOMPARE(verdict.ok, opens);
        // A wrong password says nothing.
        QCOMPARE(verdict.message, QString());
        QVERIFY(!adm.isOpen());
    }

    void journalChange_data() {
        QTest::addColumn<bool>("hasRow");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("opensWith");  // what opens afterwards

        QTest::newRow("new password") << true << " neu "
                                      << "neu";
        QTest::newRow("table without rows gets its row") << false << "neu"
                                                         << "neu";
        QTest::newRow("only blanks change nothing") << true << "   "
                                                    << "alt";
        QTest::newRow("cancel changes nothing") << true << ""
                                                << "alt";
    }
    void journalChange() {
        QFETCH(bool, hasRow);
        QFETCH(QString, entry);
        QFETCH(QString, opensWith);
        if (hasRow)
            QVERIFY(f->exec("INSERT INTO Adm (admpass) VALUES (?1)", {tb::PasswordHash("alt")}));
        tb::Dataset adm(c.get());
        adm.setTable("Adm");
        const reader::JournalVerdict verdict = reader::JournalPassword(adm).change(entry);
        QVERIFY(verdict.ok);
        QCOMPARE(verdict.message, QString());
        QVERIFY(!adm.isOpen());
        QVERIFY(adm.open());
        QCOMPARE(adm.recordCount(), 1);
        const QString stored = adm.fieldText("admpass");
        adm.close();
        QVERIFY(tb::isHashedPassword(stored));
        QVERIFY(tb::PasswordMatches(opensWith, stored));
    }

    void journalChangeFailureIsShown() {
        QVERIFY(f->exec("INSERT INTO Adm (admpass) VALUES (?1)", {tb::PasswordHash("alt")}));
        tb::Dataset adm(c.get());
        adm.setTable("Adm");
        adm.setReadOnly(true);
        const reader::JournalVerdict verdict = reader::JournalPassword(adm).change("neu");
        QVERIFY(!verdict.ok);
        QVERIFY(!verdict.message.isEmpty());
        QVERIFY(!adm.isOpen());
        QVERIFY(adm.open());
        QVERIFY(tb::PasswordMatches("alt", adm.fieldText("admpass")));
    }
};

QTEST_GUILESS_MAIN(TstReaderRules)
#include "tst_reader_rules.moc"
