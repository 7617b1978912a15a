// The editor on a course set up for a classroom by the real set-up code on
// the test server: its Morvek.ini is the PCs' Tivalo.ini (the student login,
// which writes nothing), and the editor works as the teacher login, the
// administration password typed being that login's own password, checked
// by the server.
#include <QtTest>

#include <QFile>

#include "common/widgets/pageviewer.h"
#include "support/classroomcourse.h"
#include "tst_editor_helpers.h"

namespace {
const QString kTeacher = QStringLiteral("Учитель-2027");
const QString kWrong = QStringLiteral("Неправильный пароль для администрирования!");
}  // namespace

class TstEditorClassroom : public QObject {
    Q_OBJECT
public:
    static void initMain() { tb::prepareWebEngineEnvironment(); }

private:
    std::unique_ptr<tbtest::ClassroomCourse> course_;
    std::unique_ptr<TForm1> form_;
    edtest::Window w_;

    bool show() {
        form_ = std::make_unique<TForm1>(course_->folder());
        form_->show();
        return QTest::qWaitForWindowExposed(form_.get()) && w_.find(form_.get());
    }
    // Opens the server with the administration password typed.
    bool open(const QString& entry, QStringList* messages) {
        tb::Dialogs::Script script;
        script.answerPassword(entry);
        w_.btnMDBLoad->click();
        *messages = script.messages();
        return w_.ADOConnection->isOpen() && script.pending() == 0;
    }

private slots:
    void initTestCase() {
        course_ = std::make_unique<tbtest::ClassroomCourse>(
            QStringLiteral("tbeditor"), kTeacher, [](tb::Connection& f) {
                return f.exec(QStringLiteral("INSERT INTO Glava (Nomer, Nazvanie) VALUES "
                                             "(1, 'Пределы')")) &&
                       f.exec(QStringLiteral("INSERT INTO Test (NomerGlavy, Uroven, Variant, "
                                             "Nomer, Otvet) VALUES (1, 1, 1, 1, 'A')"));
            });
        QVERIFY2(course_->isValid(), qPrintable(course_->error()));
        // The editor's settings are the PCs'.
        QVERIFY(QFile::copy(QDir(course_->folder()).filePath("Tivalo.ini"),
                            QDir(course_->folder()).filePath("Morvek.ini")));
    }
    void cleanup() { form_.reset(); }
    void cleanupTestCase() { course_.reset(); }

    void refusesAWrongPassword_data() {
        QTest::addColumn<QString>("entry");
        QTest::newRow("wrong") << "не тот";
        QTest::newRow("empty") << "";
    }
    void refusesAWrongPassword() {
        QFETCH(QString, entry);
        QVERIFY(show());
        QStringList messages;
        QVERIFY(!open(entry, &messages));
        QCOMPARE(messages, QStringList{kWrong});
        QVERIFY(!w_.pcMain->isEnabled());
        QVERIFY(!w_.tblGlava->isOpen());
    }

    void opensAsTheTeacherAndEdits() {
        QVERIFY(show());
        QStringList messages;
        QVERIFY(open(kTeacher, &messages));
        QVERIFY2(messages.isEmpty(), qPrintable(messages.join("; ")));
        QVERIFY(w_.pcMain->isEnabled());
        QVERIFY(w_.tblGlava->isOpen() && w_.tblTest->isOpen());
        QCOMPARE(w_.ADOConnection->serverAddress().user, QStringLiteral("tbeditor_teacher"));
        QVERIFY(!w_.tblAdm->isOpen());
        // The teacher may change the course, and the answers are there.
        QCOMPARE(w_.tblTest->fieldText("Otvet"), QStringLiteral("A"));
        QVERIFY(w_.tblGlava->setFieldText("Nazvanie", QStringLiteral("Пределы функций")));
        QVERIFY2(w_.tblGlava->post(), qPrintable(w_.tblGlava->error()));
        QCOMPARE(course_->rows("SELECT \"Nazvanie\" FROM \"Glava\""),
                 QStringList{QStringLiteral("Пределы функций")});
    }

    void passwordChangeIsTheTeachersLogin() {
        const QString changed = QStringLiteral("Другой пароль");
        QVERIFY(show());
        QStringList messages;
        QVERIFY(open(kTeacher, &messages));
        const QStringList adm = course_->rows("SELECT \"admpass\" FROM \"Adm\"");
        {
            tb::Dialogs::Script script;
            script.answerPassword(changed).answerPassword(changed);
            w_.btnPass->click();
            QCOMPARE(script.pending(), 0);
            QCOMPARE(script.messages(),
                     QStringList{QStringLiteral("Новый пароль успешно установлен.")});
        }
        // Adm, which holds no secret on the server, stays as it was.
        QCOMPARE(course_->rows("SELECT \"admpass\" FROM \"Adm\""), adm);
        QVERIFY(!open(kTeacher, &messages));
        QCOMPARE(messages, QStringList{kWrong});
        QVERIFY(open(changed, &messages));
        // Back as it was.
        {
            tb::Dialogs::Script script;
            script.answerPassword(kTeacher).answerPassword(kTeacher);
            w_.btnPass->click();
            QCOMPARE(script.pending(), 0);
        }
        QVERIFY(open(kTeacher, &messages));
    }
};

QTEST_MAIN(TstEditorClassroom)
#include "tst_editor_classroom.moc"
