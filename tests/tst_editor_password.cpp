// The editor's change of the administration password, on a real database and
// without its window: the dialogs facade answers the prompts.

#include <QtTest>

#include "common/course/passwords.h"
#include "common/db/dataset.h"
#include "common/widgets/dialogs.h"
#include "editor/passwordchange.h"
#include "support/fixture.h"

namespace {
const QString kMismatch = QStringLiteral("Введённые пароли не совпадают! Повторите ввод.");
const QString kChanged = QStringLiteral("Новый пароль успешно установлен.");
}  // namespace

class TstEditorPassword : public QObject {
    Q_OBJECT

    std::unique_ptr<tbtest::ProgramFolder> f;
    std::unique_ptr<tb::Connection> c;

    QStringList storedValues() {
        auto other = f->connection();
        QStringList values;
        if (!other->open())
            return {QStringLiteral("?")};
        tb::Statement st = other->prepare("SELECT admpass FROM Adm");
        while (st.next())
            values << st.value(0).toString();
        return values;
    }

private slots:
    void init() {
        f = std::make_unique<tbtest::ProgramFolder>(QStringLiteral("course.mdb"));
        QVERIFY(f->isValid());
        c = f->connection();
        QVERIFY(c->open());
    }
    void cleanup() {
        c.reset();
        f.reset();
    }

    void change_data() {
        QTest::addColumn<QStringList>("entries");   // the prompts' answers in order
        QTest::addColumn<QStringList>("messages");  // shown, in order
        QTest::addColumn<QString>("opensWith");     // empty: the old password stays

        QTest::newRow("same twice") << QStringList{"neu", "neu"} << QStringList{kChanged} << "neu";
        QTest::newRow("blanks are trimmed")
            << QStringList{" neu", "neu  "} << QStringList{kChanged} << "neu";
        QTest::newRow("asked again until both agree") << QStringList{"eins", "zwei", "drei", "drei"}
                                                      << QStringList{kMismatch, kChanged} << "drei";
        QTest::newRow("both empty: nothing") << QStringList{"", "  "} << QStringList{} << "";
        QTest::newRow("mismatch, then both cancelled")
            << QStringList{"eins", "", "", ""} << QStringList{kMismatch} << "";
    }
    void change() {
        QFETCH(QStringList, entries);
        QFETCH(QStringList, messages);
        QFETCH(QString, opensWith);
        QVERIFY(f->exec("INSERT INTO Adm (admpass) VALUES (?1)", {tb::PasswordHash("alt")}));
        tb::Dataset adm(c.get());
        adm.setTable("Adm");
        tb::Dialogs::Script script;
        for (const QString& e : entries)
            script.answerPassword(e);
        QCOMPARE(editor::PasswordChange(adm).run(), !opensWith.isEmpty());
        QCOMPARE(script.pending(), 0);
        QCOMPARE(script.messages(), messages);
        QVERIFY(!adm.isOpen());
        const QStringList stored = storedValues();
        QCOMPARE(stored.size(), 1);
        QVERIFY(tb::PasswordMatches(opensWith.isEmpty() ? QString("alt") : opensWith, stored[0]));
    }

    void tableWithoutRowsGetsItsRow() {
        tb::Dataset adm(c.get());
        adm.setTable("Adm");
        tb::Dialogs::Script script;
        script.answerPassword("neu").answerPassword("neu");
        QVERIFY(editor::PasswordChange(adm).run());
        const QStringList stored = storedValues();
        QCOMPARE(stored.size(), 1);
        QVERIFY(tb::isHashedPassword(stored[0]));
        QVERIFY(tb::PasswordMatches("neu", stored[0]));
    }

    void failureIsNeverReportedAsSuccess() {
        QVERIFY(f->exec("INSERT INTO Adm (admpass) VALUES (?1)", {tb::PasswordHash("alt")}));
        tb::Dataset adm(c.get());
        adm.setTable("Adm");
        adm.setReadOnly(true);
        tb::Dialogs::Script script;
        script.answerPassword("neu").answerPassword("neu");
        QVERIFY(!editor::PasswordChange(adm).run());
        QCOMPARE(script.messages().size(), 1);
        QVERIFY(script.messages()[0].startsWith("Не удалось сохранить новый пароль"));
        QVERIFY(!adm.isOpen());
        QVERIFY(tb::PasswordMatches("alt", storedValues().value(0)));
    }
};

QTEST_MAIN(TstEditorPassword)
#include "tst_editor_password.moc"
