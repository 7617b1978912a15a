// The editor's change of the administration password, on a real database and
// without its window: the rule the window hands both entries to. (The window's
// prompts, asked again until the entries agree, are tested with the window.)

#include <QtTest>

#include "common/course/passwords.h"
#include "common/db/dataset.h"
#include "editor/logic/passwordchange.h"
#include "support/fixture.h"

using editor::PasswordChange;
using Step = editor::PasswordChangeOutcome::Step;
// QtTest carries the column values in QVariant, so addColumn<Step> and QFETCH(Step, ...) need the
// type registered. The macro specialises a Qt template and must therefore stand outside every
// namespace.
Q_DECLARE_METATYPE(Step)

namespace {
// Compared as a whole with the outcome's message, so a change of wording in the editor has to be
// made here too.
const QString kMismatch = QStringLiteral("Введённые пароли не совпадают! Повторите ввод.");
const QString kChanged = QStringLiteral("Новый пароль успешно установлен.");
}  // namespace

// Every test gets a fresh course.mdb from init(). The change is made through a Dataset on the
// connection c, and the result is read back through a second connection.
class TstEditorPassword : public QObject {
    Q_OBJECT

    std::unique_ptr<tbtest::ProgramFolder> f;
    // Declared after f, so that it is destroyed first even without cleanup(): members go in
    // reverse order, and the connection must not outlive the folder with its database.
    std::unique_ptr<tb::Connection> c;

    // Reads through a connection of its own, so it sees what reached the database and not what c
    // or its Dataset still holds in memory.
    QStringList storedValues() {
        auto other = f->connection();
        QStringList values;
        // A failed open returns one "?" and not an empty list, which would look like a table
        // without rows.
        if (!other->open())
            return {QStringLiteral("?")};
        tb::Statement st = other->prepare("SELECT admpass FROM Adm");
        while (st.next())
            values << st.value(0).toString();
        return values;
    }

private slots:
    // QtTest runs this before each data row as well, and a failed check here keeps the test
    // function from running.
    void init() {
        f = std::make_unique<tbtest::ProgramFolder>(QStringLiteral("course.mdb"));
        QVERIFY(f->isValid());
        c = f->connection();
        QVERIFY(c->open());
    }
    // The connection goes before the folder that holds its file.
    void cleanup() {
        c.reset();
        f.reset();
    }

    void change_data() {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<Step>("step");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("opensWith");  // empty: the old password stays

        QTest::newRow("same twice") << "neu"
                                    << "neu" << Step::Stored << kChanged << "neu";
        // Both entries become "neu" before they are compared, and the password that opens
        // afterwards is the trimmed one.
        QTest::newRow("blanks are trimmed") << " neu"
                                            << "neu  " << Step::Stored << kChanged << "neu";
        QTest::newRow("entries differ") << "eins"
                                        << "zwei" << Step::AskAgain << kMismatch << "";
        QTest::newRow("letter case counts") << "Neu"
                                            << "neu" << Step::AskAgain << kMismatch << "";
        // Trimming comes before the test for empty, so two blanks count as no entry. Nothing is
        // stored and no message is given.
        QTest::newRow("both empty: nothing") << ""
                                             << "  " << Step::Nothing << ""
                                             << "";
        QTest::newRow("one empty: asked again") << "eins"
                                                << "" << Step::AskAgain << kMismatch << "";
    }
    void change() {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(Step, step);
        QFETCH(QString, message);
        QFETCH(QString, opensWith);
        // Every row starts from the stored password "alt", which must still open wherever
        // opensWith is empty.
        QVERIFY(f->exec("INSERT INTO Adm (admpass) VALUES (?1)", {tb::PasswordHash("alt")}));
        tb::Dataset adm(c.get());
        adm.setTable("Adm");
        const editor::PasswordChangeOutcome out = PasswordChange::apply(adm, first, second);
        QCOMPARE(out.step, step);
        QCOMPARE(out.message, message);
        // The Dataset is handed over closed, and apply() has to leave it closed whatever the step.
        QVERIFY(!adm.isOpen());
        const QStringList stored = storedValues();
        // Still one row: the new value replaces the old one and is not added beside it.
        QCOMPARE(stored.size(), 1);
        QVERIFY(tb::PasswordMatches(opensWith.isEmpty() ? QString("alt") : opensWith, stored[0]));
    }

    // Adm is empty here, so there is no row to change and apply() has to add one. The value must
    // be stored as a hash, not as the typed text.
    void tableWithoutRowsGetsItsRow() {
        tb::Dataset adm(c.get());
        adm.setTable("Adm");
        QCOMPARE(PasswordChange::apply(adm, "neu", "neu").step, Step::Stored);
        const QStringList stored = storedValues();
        QCOMPARE(stored.size(), 1);
        QVERIFY(tb::isHashedPassword(stored[0]));
        QVERIFY(tb::PasswordMatches("neu", stored[0]));
    }

    void failureIsNeverReportedAsSuccess() {
        QVERIFY(f->exec("INSERT INTO Adm (admpass) VALUES (?1)", {tb::PasswordHash("alt")}));
        tb::Dataset adm(c.get());
        adm.setTable("Adm");
        // A read-only Dataset makes the saving fail although the entries agree.
        adm.setReadOnly(true);
        const editor::PasswordChangeOutcome out = PasswordChange::apply(adm, "neu", "neu");
        QCOMPARE(out.step, Step::Failed);
        QVERIFY2(out.message.startsWith("Не удалось сохранить новый пароль"),
                 qPrintable(out.message));
        QVERIFY(!adm.isOpen());
        // value(0) gives an empty string for an empty list, so a lost row fails the check and does
        // not stop the program.
        QVERIFY(tb::PasswordMatches("alt", storedValues().value(0)));
    }
};

// Creates a QCoreApplication without a GUI, so no widget may be created in these tests.
QTEST_GUILESS_MAIN(TstEditorPassword)
#include "tst_editor_password.moc"
