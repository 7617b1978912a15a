// The teacher's quicker ways through the editor's window: a bank imported
// from the questions sheet (preview first, all or nothing), a question page
// from a form, a copy of a question, and the course check with its way back
// to each row.

#include "tst_editor_helpers.h"

#include <QCheckBox>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSpinBox>

#include "common/content/questionpage.h"
#include "editor/windows/checkwindow.h"
#include "editor/windows/importdialog.h"
#include "editor/windows/questionform.h"

using edtest::Editor;

namespace {
// What lblFile adds after the path when the question's page does not exist. Compared with its
// blanks, so the label has to match to the letter; once the page is written, the label is the bare
// path.
const QString kMissing = QStringLiteral("  ( НЕТ ФАЙЛА )");

// Runs act on the modal dialog of type T once it shows (the call that opens
// it is running its own loop then). Fails the test when none shows.
template <typename T>
void whenShown(std::function<void(T*)> act, bool* ran) {
    // Call this before the click that opens the dialog: the click does not return until the dialog
    // closes, and the timer ticks inside the dialog's own loop. The timer has no parent, so both
    // ways out have to delete it.
    auto* timer = new QTimer;
    // The lambda captures by value, so the count is held through a shared pointer and goes on from
    // one tick to the next.
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [=] {
        // A modal window of another type gives null here and counts as one more try.
        if (auto* d = qobject_cast<T*>(QApplication::activeModalWidget())) {
            // Stopped before act runs: act may open a loop of its own (a question asked on
            // accept), and a tick in there would find the dialog again and act on it twice.
            timer->stop();
            timer->deleteLater();
            *ran = true;
            act(d);
        } else if (++*tries > 250) {
            // After 250 fruitless ticks of 20 ms, about five seconds, the wait ends. Nothing is
            // raised here: *ran just stays as the caller set it, so the caller has to check it.
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start(20);
}

// Writes the bytes as they are and returns the full path. The file is closed when f goes out of
// scope, so the import reads it complete.
QString writeBank(const QTemporaryDir& dir, const QByteArray& bytes,
                  const QString& name = "bank.txt") {
    QFile f(dir.filePath(name));
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return f.fileName();
}

// A file that cannot be opened reads as empty, so a check for text in a missing page fails in the
// ordinary way.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

const QByteArray kBank =
    "Первый вопрос\nA. да\nB. нет\nANSWER: B\n\n"
    "Сломанный\nA. x\nC. y\nANSWER: A\n\n"
    "Второй <b>вопрос</b>\nA. один\nB. два\nC. три\nANSWER: C\n\n"
    "Третий вопрос\nA. а\nB. б\nANSWER: a\n";
}  // namespace

// Each test fills the folder's database first, then shows the window and opens the file, so the
// rows are there when the tables are read. Dialogs are met in two ways: tb::Dialogs::Script holds
// the answers for file choices, messages and questions, while whenShown works the editor's own
// modal windows.
class TstEditorImport : public QObject {
    Q_OBJECT
public:
    // QTEST_MAIN calls initMain before it creates the application object, which is the last chance
    // for settings that must be in place by then.
    static void initMain() { tb::prepareWebEngineEnvironment(); }

private slots:
    void importThroughTheWindow() {
        Editor e;
        e.folder.exec("INSERT INTO Glava (Nomer, Nazvanie) VALUES (1, 'A'), (2, 'B')");
        // One question is there already, so level 2, variant 3 of chapter 1 goes on from number 2.
        e.folder.exec(
            "INSERT INTO Test (NomerGlavy, Uroven, Variant, Nomer, Otvet) VALUES "
            "(1, 2, 3, 1, 'A')");
        QTemporaryDir dir;
        const QString bank = writeBank(dir, kBank);
        edtest::Window* f = e.show();
        QVERIFY(f);
        // The questions tab is chosen before the opening, so the question row is the one in view
        // when the database comes up.
        f->pcMain->setCurrentIndex(2);
        QVERIFY(e.open());

        // Filled while the dialog is open and checked after it has closed: a failed QVERIFY inside
        // the lambda would leave the lambda alone, with the dialog still waiting.
        bool shown = false;
        QStringList listed, problems;
        bool importAtFirst = true;
        int level = 0, variant = 0;
        whenShown<editor::ImportDialog>(
            [&](editor::ImportDialog* d) {
                for (int i = 0; i < d->questionList()->count(); ++i)
                    listed << d->questionList()->item(i)->text();
                for (int i = 0; i < d->problemList()->count(); ++i)
                    problems << d->problemList()->item(i)->text();
                level = d->levelBox()->value();
                variant = d->variantBox()->value();
                // Nothing goes in while a broken question is not let go.
                importAtFirst = d->importButton()->isEnabled();
                // The tick has to come first: the button is disabled until then, and click() on a
                // disabled button does nothing, which would leave the dialog open.
                d->skipInvalidBox()->setChecked(true);
                d->importButton()->click();
            },
            &shown);
        // The file choice is answered by the script; the preview that follows is a real dialog,
        // and whenShown works it.
        tb::Dialogs::Script script;
        script.answerOpenFile(bank);
        f->btnImportQuestions->click();
        QVERIFY(shown);
        // The test of the current row, from its next free number on.
        QCOMPARE(level, 2);
        QCOMPARE(variant, 3);
        QCOMPARE(listed.size(), 3);
        // The broken question uses up no number: the three good ones are listed as 2, 3 and 4
        // without a gap. The last one's small "a" is shown as A.
        QVERIFY(listed[0].startsWith("V2.3.2  Первый вопрос  (ответ B)"));
        QVERIFY(listed[2].startsWith("V2.3.4  Третий вопрос  (ответ A)"));
        // The problem names the question by its place in the file, the second, broken one counted,
        // and not by the number it would have got.
        QCOMPARE(
            problems,
            QStringList{"Ошибка, вопрос 2, строка 8: вариант «C» не на своём месте: ожидался «B»"});
        QVERIFY(!importAtFirst);
        QCOMPARE(script.messages(),
                 QStringList{"Импортировано вопросов: 3 (уровень 2, вариант 3, номера 2–4)."});

        // The existing row 1 keeps its answer, and the three new rows take the chapter, level and
        // variant of the current row.
        QCOMPARE(edtest::rows(e.folder,
                              "SELECT NomerGlavy, Uroven, Variant, Nomer, Otvet FROM "
                              "Test ORDER BY Nomer"),
                 (QStringList{"1|2|3|1|A", "1|2|3|2|B", "1|2|3|3|C", "1|2|3|4|A"}));
        // The view shows them at once, the first imported one current, its
        // page in the preview.
        QCOMPARE(f->tblTest->recordCount(), 4);
        QCOMPARE(f->tblTest->fieldText("Nomer"), QStringLiteral("2"));
        const QString page = tb::questionPagePath(e.folder.path(), "1", "2", "3", "2");
        QCOMPARE(f->lblFile->text(), page);
        QCOMPARE(f->WebBrowser->requested(), page);
        // Number 3 is the bank's third question, since the second was left out. Its <b> is
        // escaped, so the page shows the tags as text.
        QVERIFY(
            QString::fromUtf8(readAll(tb::questionPagePath(e.folder.path(), "1", "2", "3", "3")))
                .contains("Второй &lt;b&gt;вопрос&lt;/b&gt;"));
    }

    // Cancel in the preview writes nothing; a file that is no bank is
    // refused before any preview.
    void nothingWritten_data() {
        // The bytes go into the file as they are; the message is a part of the refusal that is
        // expected.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");  // empty: the preview is cancelled
        QTest::newRow("cancelled in the preview") << kBank << "";
        // The length is given because the literal holds two zero bytes: without it the array would
        // end before the first of them, at 8 bytes instead of 10.
        QTest::newRow("binary file")
            << QByteArray("\x89PNG\r\n\x1a\n\0\0", 10) << "Это не текстовый файл";
        QTest::newRow("empty file") << QByteArray() << "Файл пуст";
    }
    void nothingWritten() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        Editor e;
        e.folder.exec("INSERT INTO Glava (Nomer, Nazvanie) VALUES (1, 'A')");
        QTemporaryDir dir;
        const QString bank = writeBank(dir, bytes);
        edtest::Window* f = e.show();
        QVERIFY(f);
        f->pcMain->setCurrentIndex(2);
        QVERIFY(e.open());
        bool shown = false;
        // Armed for the refused files too, where it must find nothing: there shown has to stay
        // false.
        whenShown<editor::ImportDialog>([](editor::ImportDialog* d) { d->reject(); }, &shown);
        tb::Dialogs::Script script;
        script.answerOpenFile(bank);
        f->btnImportQuestions->click();
        // The preview shows exactly in the row without a message.
        QCOMPARE(shown, message.isEmpty());
        if (message.isEmpty()) {
            QVERIFY(script.messages().isEmpty());
        } else {
            QCOMPARE(script.messages().size(), 1);
            QVERIFY2(script.messages()[0].contains(message), qPrintable(script.messages()[0]));
        }
        QCOMPARE(edtest::count(e.folder, "Test"), 0);
        // Not even the chapter's folder for question pages may have been made.
        QVERIFY(!QFileInfo::exists(tb::resolvePage(e.folder.path(), "\\Данные\\3. Тесты\\1")));
    }

    // Takes one question page through three states: missing, written by the form and read back
    // into it, and replaced by a page the form did not make.
    void pageFromTheForm() {
        Editor e;
        e.folder.exec("INSERT INTO Glava (Nomer, Nazvanie) VALUES (1, 'A')");
        e.folder.exec(
            "INSERT INTO Test (NomerGlavy, Uroven, Variant, Nomer, Otvet) VALUES "
            "(1, 1, 2, 3, 'C')");
        edtest::Window* f = e.show();
        QVERIFY(f);
        f->pcMain->setCurrentIndex(2);
        QVERIFY(e.open());
        // The arguments are chapter, level, variant and number, so this is V1.2.3.htm in the
        // folder of chapter 1.
        const QString path = tb::questionPagePath(e.folder.path(), "1", "1", "2", "3");
        QCOMPARE(f->lblFile->text(), path + kMissing);

        bool shown = false;
        QString firstProblem;
        whenShown<editor::QuestionForm>(
            [&](editor::QuestionForm* form) {
                form->textBox()->setPlainText("Сколько <будет>\nдва плюс два?");
                form->optionBox(0)->setText("три");
                form->optionBox(1)->setText("четыре");
                // The right answer is C: a form with two options is refused.
                form->accept();
                // The refused accept leaves the form open with the reason in lblProblem. It is
                // read here, before the third option is filled and the second accept closes the
                // form.
                firstProblem = form->findChild<QLabel*>("lblProblem")->text();
                form->optionBox(2)->setText("пять & больше");
                form->accept();
            },
            &shown);
        f->btnQuestionPage->click();
        QVERIFY(shown);
        QCOMPARE(firstProblem,
                 QStringLiteral("Правильный ответ вопроса — C, а вариантов только 2."));
        // The red marker is gone and the page is in the preview.
        QCOMPARE(f->lblFile->text(), path);
        QCOMPARE(f->WebBrowser->requested(), path);
        const QString page = QString::fromUtf8(readAll(path));
        // Angle brackets are escaped, and a line break in the text box becomes <br> with the
        // newline kept after it.
        QVERIFY(
            page.contains("<p class=\"question\">Сколько &lt;будет&gt;<br>\nдва плюс два?</p>"));
        QVERIFY(page.contains("<span class=\"letter\">C)</span> пять &amp; больше</p>"));

        // The page opens in the form again, to be changed, and is written
        // without a question.
        QString shownText, shownC;
        whenShown<editor::QuestionForm>(
            [&](editor::QuestionForm* form) {
                // Read before anything is changed: this is what the form took back from the page.
                shownText = form->textBox()->toPlainText();
                shownC = form->optionBox(2)->text();
                form->optionBox(2)->setText("пять");
                form->accept();
            },
            &shown);
        {
            // No answer is prepared, and the empty list of calls shows that a page the form made
            // itself is rewritten without asking.
            tb::Dialogs::Script script;
            f->btnQuestionPage->click();
            QVERIFY(script.calls().empty());
        }
        // The way back undoes the writing: &lt; is < again, <br> is one line break and &amp; is &.
        QCOMPARE(shownText, QStringLiteral("Сколько <будет>\nдва плюс два?"));
        QCOMPARE(shownC, QStringLiteral("пять & больше"));
        QVERIFY(
            QString::fromUtf8(readAll(path)).contains("<span class=\"letter\">C)</span> пять</p>"));

        // A page of another making would be lost: the form starts empty,
        // says so, and writing asks first.
        const QByteArray foreign = readAll(e.folder.writePage(
            "\\Данные\\3. Тесты\\1\\V1.2.3.htm", "своя", "<p>Своя <b>страница</b></p>"));
        QString heading;
        whenShown<editor::QuestionForm>(
            [&](editor::QuestionForm* form) {
                shownText = form->textBox()->toPlainText();
                heading = form->findChild<QLabel*>("lblHeading")->text();
                form->textBox()->setPlainText("Другой");
                form->optionBox(0)->setText("x");
                form->optionBox(1)->setText("y");
                // The answer is C, so three options are needed; with fewer the form would refuse
                // before it came to the question about overwriting.
                form->optionBox(2)->setText("z");
                form->accept();
            },
            &shown);
        tb::Dialogs::Script script;
        script.answerConfirm(false);
        f->btnQuestionPage->click();
        QVERIFY(shownText.isEmpty());
        QVERIFY2(heading.contains(QStringLiteral("сделана не в форме вопроса")),
                 qPrintable(heading));
        QCOMPARE(script.calls().size(), 1u);
        // After a "no" the page is the same to the byte.
        QCOMPARE(readAll(path), foreign);
    }

    void copyOfAQuestion() {
        Editor e;
        e.folder.exec("INSERT INTO Glava (Nomer, Nazvanie) VALUES (1, 'A')");
        e.folder.exec(
            "INSERT INTO Test (NomerGlavy, Uroven, Variant, Nomer, Otvet) VALUES "
            "(1, 1, 1, 1, 'D'), (1, 1, 1, 2, 'A')");
        const QString source =
            e.folder.writePage("\\Данные\\3. Тесты\\1\\V1.1.1.htm", "исходный", "<p>вопрос</p>");
        edtest::Window* f = e.show();
        QVERIFY(f);
        f->pcMain->setCurrentIndex(2);
        QVERIFY(e.open());
        // Makes question 1 the current row, the one the button copies.
        QVERIFY(f->tblTest->locate("Nomer", {1}));
        tb::Dialogs::Script script;
        f->btnCopyQuestion->click();
        QVERIFY(script.messages().isEmpty());
        // The copy of question 1 takes number 3, the first one after the highest in the test,
        // since 2 is taken. The answer D goes with it.
        QCOMPARE(edtest::rows(e.folder,
                              "SELECT Uroven, Variant, Nomer, Otvet FROM Test ORDER BY "
                              "Nomer"),
                 (QStringList{"1|1|1|D", "1|1|2|A", "1|1|3|D"}));
        const QString copy = tb::questionPagePath(e.folder.path(), "1", "1", "1", "3");
        // This page is not in the template's form, so it is copied byte for byte, its title
        // included.
        QCOMPARE(readAll(copy), readAll(source));
        QCOMPARE(f->tblTest->fieldText("Nomer"), QStringLiteral("3"));
        QCOMPARE(f->lblFile->text(), copy);

        // A page in the template's form is copied under its new title.
        tb::QuestionPage content{"старый заголовок", "Вопрос", {"да", "нет"}};
        // Question 2 had no page until now; this gives it one in the template's form, with a title
        // that must not survive the copying.
        QVERIFY(tb::writeFileWhole(tb::questionPagePath(e.folder.path(), "1", "1", "1", "2"),
                                   tb::renderQuestionPage(content, QString()), nullptr));
        QVERIFY(f->tblTest->locate("Nomer", {2}));
        f->btnCopyQuestion->click();
        const QString second =
            QString::fromUtf8(readAll(tb::questionPagePath(e.folder.path(), "1", "1", "1", "4")));
        // The title is made anew from the place of the copy, number 4, while the options come over
        // from the source.
        QVERIFY(second.contains("<title>Глава 1. Тест: уровень 1, вариант 1, вопрос 4</title>"));
        QVERIFY(second.contains("<span class=\"letter\">B)</span> нет</p>"));
        QCOMPARE(edtest::count(e.folder, "Test"), 4);
    }

    void courseCheckGoesToTheRow() {
        Editor e;
        e.folder.exec("INSERT INTO Glava (Nomer, Nazvanie) VALUES (1, 'A'), (2, 'B')");
        e.folder.exec(
            "INSERT INTO Tema (NomerGlavy, Nomer, Nazvanie, File) VALUES "
            "(2, 1, 'Первая', '\\Данные\\t1.htm'), (2, 2, 'Вторая', '\\Данные\\нет.htm')");
        // The first topic's page exists, so of the two topics the second is the one with a missing
        // file.
        e.folder.writePage("\\Данные\\t1.htm");
        e.folder.exec(
            "INSERT INTO Test (NomerGlavy, Uroven, Variant, Nomer, Otvet) VALUES "
            "(1, 1, 1, 1, 'A'), (2, 3, 1, 1, 'A'), (2, 3, 1, 2, 'Z')");
        edtest::Window* f = e.show();
        QVERIFY(f);
        QVERIFY(e.open());
        QVERIFY(f->btnCheck->isEnabled());
        f->btnCheck->click();
        QVERIFY(f->checkWindow());
        QVERIFY(f->checkWindow()->isVisible());
        QCOMPARE(f->checkWindow()->windowTitle(), QStringLiteral("Проверка учебника"));
        QListWidget* list = f->checkWindow()->list();
        QCOMPARE(list->count(), f->checkWindow()->problems().size());
        // Finds a line by its start, so the checks need not repeat the whole wording. The null is
        // cast because both returns of the lambda must have the same type.
        auto lineOf = [&](const QString& start) {
            for (int i = 0; i < list->count(); ++i)
                if (list->item(i)->text().startsWith(start))
                    return list->item(i);
            return static_cast<QListWidgetItem*>(nullptr);
        };
        QListWidgetItem* answer = lineOf("глава 2, вопрос V3.1.2: ответ «Z»");
        QVERIFY(answer);
        // Emitting the signal stands for the user activating the line. The jump has to change the
        // tab, the chapter and the question row, as the faulty answer is the second question of
        // chapter 2.
        emit list->itemActivated(answer);
        QCOMPARE(f->pcMain->currentIndex(), 2);
        QCOMPARE(f->tblGlava->fieldText("Nomer"), QStringLiteral("2"));
        QCOMPARE(f->tblTest->fieldText("Otvet"), QStringLiteral("Z"));

        QListWidgetItem* topic = lineOf("глава 2, тема 2 «Вторая»: нет файла страницы");
        QVERIFY(topic);
        emit list->itemActivated(topic);
        QCOMPARE(f->pcMain->currentIndex(), 0);
        QCOMPARE(f->tblTema->fieldText("Nazvanie"), QStringLiteral("Вторая"));

        // Once mended, the check says so.
        e.folder.exec("UPDATE Test SET Otvet = 'B' WHERE Otvet = 'Z'");
        // The row was changed in the file, behind the window, so the check has to read the data
        // again. The lines are then looked up afresh instead of using the earlier item pointers.
        f->checkWindow()->againButton()->click();
        QVERIFY(!lineOf("глава 2, вопрос V3.1.2: ответ"));
        // The answer is mended but its page is still missing, so the other line about the same
        // question stays.
        QVERIFY(lineOf("глава 2, вопрос V3.1.2: нет страницы вопроса"));
        // Closed database: the check is not at hand.
        f->ADOConnection->close();
        QVERIFY(!f->btnCheck->isEnabled());
    }
};

QTEST_MAIN(TstEditorImport)
#include "tst_editor_import.moc"
