// The editor's rules for rows about to be stored, without a window: over a
// table view on a fixture database, as the window's handlers call them.

#include <QtTest>

#include <QDir>
#include "common/course/answers.h"
#include "common/db/connection.h"
#include "common/db/dataset.h"

#include "common/course/pagepaths.h"
#include "editor/logic/questioncopy.h"
#include "editor/logic/rowrules.h"
#include "support/fixture.h"

using editor::RowRules;

namespace {
// The order of the members matters: the connection is made from the folder and the dataset from
// the connection. They are destroyed in reverse, so the dataset goes before the connection it
// points to.
struct Fixture {
    tbtest::ProgramFolder folder;
    std::unique_ptr<tb::Connection> c = folder.connection();
    tb::Dataset test{c.get()};
    // The rows go in before the view opens, so it holds all three: numbers 1 and 2 of level 1, and
    // number 1 of level 2. The view then stands on the first row, which tests without a locate()
    // rely on.
    Fixture() {
        folder.exec(
            "INSERT INTO Test (NomerGlavy, Uroven, Variant, Nomer, Otvet) VALUES "
            "(1, 1, 1, 1, 'A'), (1, 1, 1, 2, 'B'), (1, 2, 1, 1, 'C')");
        test.setTable("Test");
        test.open();
    }
};
}  // namespace

class TstEditorRules : public QObject {
    Q_OBJECT
private slots:
    void contentBeforePost() {
        tbtest::ProgramFolder folder;
        folder.exec(
            "INSERT INTO Tema (NomerGlavy, Nomer, Nazvanie) VALUES (1, 1, 'a'), (1, 2, 'b')");
        auto c = folder.connection();
        tb::Dataset tema(c.get());
        tema.setTable("Tema");
        QVERIFY(tema.open());
        // An edited row without a number gets the count (it is counted itself).
        QVERIFY(tema.setFieldText("Nomer", ""));
        // Two rows are in the view and the edited one is among them, so the number becomes 2 + 1 =
        // 3, even though 1 has just become free.
        editor::PostVerdict v = RowRules::contentBeforePost(tema, 1);
        QVERIFY(v.post);
        QCOMPARE(tema.fieldText("Nomer"), QStringLiteral("3"));
        QVERIFY(tema.post());
        // No chapter: refused, and the begun row goes.
        QVERIFY(tema.append());
        QVERIFY(tema.setFieldText("Nazvanie", "c"));
        v = RowRules::contentBeforePost(tema, 0);
        QVERIFY(!v.post);
        // The flag merely asks the caller to drop the row. It is still there after the call, and
        // its number has been filled in despite the refusal: 3 again, as a begun row is not part
        // of the count.
        QVERIFY(v.dropRow);
        QCOMPARE(v.message, RowRules::noChapterMessage());
        QCOMPARE(tema.fieldText("Nomer"), QStringLiteral("3"));
    }

    void answerLetter_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");  // empty: refused
        QTest::newRow("A") << "A"
                           << "A";
        QTest::newRow("e") << "e"
                           << "E";
        QTest::newRow("Cyrillic А") << "А"
                                    << "A";
        QTest::newRow("Cyrillic В") << "В"
                                    << "B";
        QTest::newRow("Cyrillic с") << "с"
                                    << "C";
        QTest::newRow("blanks around") << " D "
                                       << "D";
        QTest::newRow("F") << "F"
                           << "";
        // This letter has no Latin twin in shape. It is refused and not turned into D by its
        // sound.
        QTest::newRow("Cyrillic Д") << "Д"
                                    << "";
        QTest::newRow("digit") << "1"
                               << "";
        QTest::newRow("two letters") << "AB"
                                     << "";
    }
    void answerLetter() {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        // The conversion is checked alone first, then through the rule, so a failure shows which
        // of the two is at fault. An empty result stands for a refusal.
        QCOMPARE(tb::normalizeAnswerLetter(typed), stored);
        Fixture f;
        // Number 2 with level 1 is a single row; the values follow the order of the field names.
        // The key stays as it is, so no clash can interfere with the verdict on the letter.
        QVERIFY(f.test.locate("Nomer;Uroven", {2, 1}));
        QVERIFY(f.test.setFieldText("Otvet", typed));
        const editor::PostVerdict v = RowRules::questionBeforePost(f.test);
        QCOMPARE(v.post, !stored.isEmpty());
        // A refused question is never dropped, in contrast to a theme without a chapter: the
        // teacher keeps the row and corrects the letter.
        QVERIFY(!v.dropRow);
        if (stored.isEmpty())
            QCOMPARE(v.message, tb::answerLetterMessage(typed));
        else
            QCOMPARE(f.test.fieldText("Otvet"), stored);
    }

    // An empty answer is left for later (the course check lists it).
    void emptyAnswerIsNotRefused() {
        Fixture f;
        QVERIFY(f.test.setFieldText("Otvet", ""));
        QVERIFY(RowRules::questionBeforePost(f.test).post);
    }

    void duplicates() {
        Fixture f;
        // Stored by another program after the view opened.
        QVERIFY(
            f.folder.exec("INSERT INTO Test (NomerGlavy, Uroven, Variant, Nomer, Otvet) "
                          "VALUES (1, 1, 1, 3, 'D')"));
        QVERIFY(f.test.append());
        // The first pair is spelled out because it sets the element type of the list; the
        // remaining braces are then converted to it.
        for (auto [field, value] :
             {std::pair{"NomerGlavy", "1"}, {"Uroven", "1"}, {"Variant", "1"}, {"Nomer", "3"}})
            QVERIFY(f.test.setFieldText(field, value));
        // Number 3 is not in the view, which was read earlier, so the clash can be found only by
        // asking the table.
        editor::PostVerdict v = RowRules::questionBeforePost(f.test);
        QVERIFY(!v.post);
        QCOMPARE(v.message, RowRules::duplicateMessage("1", "1", "1", "3"));
        // Another level is another test.
        QVERIFY(f.test.setFieldText("Uroven", "3"));
        QVERIFY(RowRules::questionBeforePost(f.test).post);
        // The begun row has to be given up before the view can move to a stored one.
        f.test.cancel();
        // A stored row keeps its own number.
        QVERIFY(f.test.locate("Nomer;Uroven", {1, 1}));
        QVERIFY(f.test.setFieldText("Otvet", "E"));
        QVERIFY(RowRules::questionBeforePost(f.test).post);
        QVERIFY(f.test.setFieldText("Nomer", "2"));
        // Now the key does change, to that of the other stored question 1/1/1/2. Leaving the row
        // itself out of the search must not hide this clash.
        QVERIFY(!RowRules::questionBeforePost(f.test).post);
    }

    // A new question's number: the chapter's question count plus one; where
    // a question of the chapter has that number already, the next one that
    // none has.
    void newQuestionNumber() {
        Fixture f;  // chapter 1: numbers 1, 2 and 1 over two tests
        QCOMPARE(RowRules::newQuestionNumber(f.test, "1"), QStringLiteral("4"));
        // Stored by another program after the view opened (the count stays 3).
        QVERIFY(
            f.folder.exec("INSERT INTO Test (NomerGlavy, Uroven, Variant, Nomer) VALUES "
                          "(1, 3, 1, 4), (1, 2, 2, 5), (1, 1, 1, 7), (2, 1, 1, 6)"));
        QCOMPARE(RowRules::newQuestionNumber(f.test, "1"), QStringLiteral("6"));
        // Numbers below the count do not matter, nor other chapters'.
        QVERIFY(f.folder.exec("DELETE FROM Test WHERE Nomer IN (4, 5)"));
        QCOMPARE(RowRules::newQuestionNumber(f.test, "1"), QStringLiteral("4"));
        // No chapter (or none with a whole number): the count plus one.
        QCOMPARE(RowRules::newQuestionNumber(f.test, ""), QStringLiteral("4"));
    }

    // The copy's row and its page are stored together: when the page cannot
    // be written the row is not stored either (and no delete is needed to
    // take it back, which another program's rules could refuse).
    void copyWithoutItsPageStoresNothing() {
        Fixture f;
        f.folder.writePage("\\Данные\\3. Тесты\\1\\V1.1.1.htm", "исходный", "<p>вопрос</p>");
        // A folder where the copy's page would go: the page cannot be written.
        const QString target = tb::questionPagePath(f.folder.path(), "1", "1", "1", "3");
        QVERIFY(QDir().mkpath(target));
        QVERIFY(
            f.folder.exec("CREATE TRIGGER keep BEFORE DELETE ON Test BEGIN "
                          "SELECT RAISE(ABORT, 'удаление запрещено'); END"));
        QVERIFY(f.test.locate("Nomer;Uroven", {1, 1}));
        editor::QuestionCopy copy;
        QString error;
        QVERIFY(editor::prepareQuestionCopy(f.test, f.folder.path(), "1", "1", "1", "1", &copy,
                                            &error));
        QCOMPARE(copy.newNumber, QStringLiteral("3"));
        QCOMPARE(copy.answer, QStringLiteral("A"));
        QVERIFY(copy.withPage);
        QVERIFY(copy.replacesPage);
        QVERIFY(!editor::runQuestionCopy(f.test, copy, &error));
        QVERIFY(!error.isEmpty());
        {
            auto other = f.folder.connection();
            QVERIFY(other->open());
            tb::Statement st = other->prepare("SELECT COUNT(*) FROM Test");
            QVERIFY(st.next());
            QCOMPARE(st.value(0).toLongLong(), 3);
        }
        QCOMPARE(f.test.recordCount(), 3);
        QVERIFY(!f.test.isEditing());
        QVERIFY(!f.c->inTransaction());
        // Once the page can be written, row and page are stored.
        QVERIFY(QDir(target).removeRecursively());
        QVERIFY(editor::runQuestionCopy(f.test, copy, &error));
        QCOMPARE(f.test.fieldText("Nomer"), QStringLiteral("3"));
        QCOMPARE(f.test.fieldText("Otvet"), QStringLiteral("A"));
        QVERIFY(QFileInfo(target).isFile());
    }
};

// No widget is created here, so an application object without a display is enough. A test that
// needs one would have to change this line.
QTEST_GUILESS_MAIN(TstEditorRules)
#include "tst_editor_rules.moc"
