// Importing a bank into a chapter: the rows and pages it gives, and the all-
// or-nothing cases (the database refuses a row, the folder cannot be made,
// a cancel, a page already there, questions added meanwhile).

#include <QtTest>

#include <QDir>
#include <QDirIterator>

#include "common/content/questionbank.h"
#include "common/content/questionimport.h"
#include "common/content/questionpage.h"
#include "common/course/pagepaths.h"
#include "common/db/connection.h"
#include "support/fixture.h"

namespace {

// Reads the Test table through a connection of its own, so it sees what the database holds and not
// what the importer believes it wrote. Each row becomes "chapter|level|variant|number|answer", for
// example "2|1|2|3|B". The ORDER BY makes the list independent of the order of insertion, which
// lets tests compare it whole.
QStringList rows(const tbtest::ProgramFolder& folder) {
    QStringList out;
    auto c = folder.connection();
    // A failed open comes back as the only element, so the comparison in the test fails with the
    // database's message in view.
    if (!c->open())
        return {c->error()};
    tb::Statement st = c->prepare(
        "SELECT NomerGlavy, Uroven, Variant, Nomer, Otvet FROM Test ORDER BY NomerGlavy, Uroven, "
        "Variant, Nomer");
    while (st.next())
        out << QStringLiteral("%1|%2|%3|%4|%5")
                   .arg(st.value(0).toString(), st.value(1).toString(), st.value(2).toString(),
                        st.value(3).toString(), st.value(4).toString());
    return out;
}

// Every file below the question folder, relative to it.
QStringList files(const tbtest::ProgramFolder& folder) {
    // The question folder is given in the course's own backslash form and resolved the same way
    // for every check.
    const QString root = tb::resolvePage(folder.path(), "\\Данные\\3. Тесты");
    QStringList out;
    // QDir::Dirs lists folders along with files, so an empty chapter folder shows as "2". Hidden
    // entries are included so that a leftover temporary file or folder cannot escape the
    // comparison.
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot | QDir::Dirs,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(root).relativeFilePath(it.next());
    // QDirIterator promises no order; the expected lists are written sorted.
    out.sort();
    return out;
}

// Gives the whole file as UTF-8. A file that cannot be opened yields "<missing>", so the checks
// for expected text fail visibly instead of looking at an empty string.
QString read(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("<missing>");
    return QString::fromUtf8(f.readAll());
}

const char* const kBank =
    "Сколько будет 2+2?\nA. 3\nB. 4\nANSWER: B\n\n"
    "Что выведет <script>alert('x')</script>?\nA. ничего\nB. окно & \"кавычки\"\nC. ошибку\n"
    "ANSWER: a\n\n"
    "Третий\nA. x\nB. y\nC. z\nD. w\nE. v\nANSWER: E\n";

// A course with two chapters, the bank already parsed and an open connection for the importer. The
// connection is declared after the folder because its initializer uses the folder; being destroyed
// in reverse order, it is also gone before the folder.
struct Fixture {
    tbtest::ProgramFolder folder;
    std::unique_ptr<tb::Connection> c = folder.connection();
    QVector<tb::BankQuestion> questions = tb::parseQuestionBank(kBank).questions;

    Fixture() {
        folder.exec("INSERT INTO Glava (Nomer, Nazvanie) VALUES (1, 'A'), (2, 'B')");
        // The target, chapter 2, level 1, variant 2, holds numbers 1 and 2. The rows numbered 7 in
        // another variant and 9 in another chapter are there to show up if numbering ever looked
        // beyond the target: the next number would then be 8 or 10 instead of 3.
        folder.exec(
            "INSERT INTO Test (NomerGlavy, Uroven, Variant, Nomer, Otvet) VALUES "
            "(2, 1, 2, 1, 'A'), (2, 1, 2, 2, 'B'), (2, 1, 1, 7, 'C'), (1, 1, 2, 9, 'D')");
        c->open();
    }
    // The defaults point at the test that already has two questions; the other tests pass a
    // chapter, level and variant of their own.
    tb::ImportTarget target(qint64 chapter = 2, qint64 level = 1, qint64 variant = 2) const {
        tb::ImportTarget t;
        t.programFolder = folder.path();
        t.chapter = chapter;
        t.level = level;
        t.variant = variant;
        return t;
    }
    // The rows the constructor inserts, in the order rows() returns them. A failed or cancelled
    // import must leave exactly this list.
    const QStringList before = {"1|1|2|9|D", "2|1|1|7|C", "2|1|2|1|A", "2|1|2|2|B"};
};

}  // namespace

class TstQuestionImport : public QObject {
    Q_OBJECT
private slots:
    void rowsAndPages_data() {
        QTest::addColumn<bool>("withStylesheet");
        QTest::newRow("course with a stylesheet") << true;
        QTest::newRow("course without one") << false;
    }
    void rowsAndPages() {
        QFETCH(bool, withStylesheet);
        Fixture f;
        QVERIFY(f.c->isOpen());
        QCOMPARE(f.questions.size(), 3);
        // The page has to be there before the import, as the link to it depends on its presence.
        if (withStylesheet)
            f.folder.writePage("\\Данные\\style.css");
        tb::QuestionImporter importer(*f.c, f.target());
        QString error;
        QVERIFY2(importer.plan(f.questions, &error), qPrintable(error));
        // The next free numbers of chapter 2, level 1, variant 2.
        QCOMPARE(importer.planned().at(0).number, 3);
        QCOMPARE(importer.planned().at(2).number, 5);
        QCOMPARE(importer.existingPages(), 0);
        QVector<int> seen;
        // The callback returns true to go on; false cancels, as cancelLeavesNothing shows. Should
        // done ever exceed total, this one would return false and the result would no longer be
        // Imported.
        const auto result = importer.run(
            false,
            [&](int done, int total) {
                seen << done;
                return done <= total;
            },
            &error);
        QCOMPARE(result, tb::QuestionImporter::Result::Imported);
        QVERIFY(!seen.isEmpty());
        // Rows and pages both count as steps: 3 rows and 3 pages make 6.
        QCOMPARE(seen.last(), 6);
        // The bank's answers B, a and E land as B, A and E, so the lower-case letter is stored as
        // a capital.
        QCOMPARE(rows(f.folder), (QStringList{"1|1|2|9|D", "2|1|1|7|C", "2|1|2|1|A", "2|1|2|2|B",
                                              "2|1|2|3|B", "2|1|2|4|A", "2|1|2|5|E"}));
        // The pages and nothing else: no folder aside is left.
        QCOMPARE(files(f.folder),
                 (QStringList{"2", "2/V1.2.3.htm", "2/V1.2.4.htm", "2/V1.2.5.htm"}));

        // Number 4 is the second question of the bank, the one with the markup, since the numbers
        // start at 3.
        const QString page = read(tb::questionPagePath(f.folder.path(), "2", "1", "2", "4"));
        QVERIFY(page.startsWith("<!DOCTYPE html>"));
        QVERIFY(page.contains("<meta charset=\"utf-8\">"));
        QVERIFY(page.contains("<title>Глава 2. Тест: уровень 1, вариант 2, вопрос 4</title>"));
        // Text is text: nothing of the bank's markup survives as markup.
        QVERIFY(page.contains("Что выведет &lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;?"));
        QVERIFY(!page.contains("<script"));
        QVERIFY(page.contains("script-src 'none'"));
        QVERIFY(page.contains("<span class=\"letter\">A)</span> ничего</p>"));
        QVERIFY(
            page.contains("<span class=\"letter\">B)</span> окно &amp; &quot;кавычки&quot;</p>"));
        QVERIFY(page.contains("<span class=\"letter\">C)</span> ошибку</p>"));
        // The question has three options, so no fourth letter may be drawn.
        QVERIFY(!page.contains(">D)<"));
        // Both data rows are judged here: the link must be present with the stylesheet and absent
        // without it. From the chapter's folder "../../" climbs over "3. Тесты" to "Данные", where
        // the stylesheet lies.
        QCOMPARE(page.contains("<link rel=\"stylesheet\" href=\"../../style.css\">"),
                 withStylesheet);
    }

    // The text is empty until a plan exists, names a range for several questions and a single
    // number for one. Planning again on the same importer replaces the earlier plan, and the
    // numbering still starts at 3 because nothing was run in between.
    void numbersText() {
        Fixture f;
        QString error;
        tb::QuestionImporter importer(*f.c, f.target());
        QVERIFY(importer.numbersText().isEmpty());
        QVERIFY2(importer.plan(f.questions, &error), qPrintable(error));
        QCOMPARE(importer.numbersText(), QStringLiteral("номера 3–5"));
        QVERIFY2(importer.plan(f.questions.mid(0, 1), &error), qPrintable(error));
        QCOMPARE(importer.numbersText(), QStringLiteral("номер 3"));
    }

    // Each row breaks one rule only. Chapter 1 exists, so the refusals for level 4 and variant 0
    // cannot come from the chapter, while chapter 3 is absent from the fixture.
    void planRefusals_data() {
        QTest::addColumn<qint64>("chapter");
        QTest::addColumn<qint64>("level");
        QTest::addColumn<qint64>("variant");
        QTest::addColumn<QString>("message");
        QTest::newRow("no such chapter") << qint64(3) << qint64(1) << qint64(1)
                                         << "Главы 3 нет в базе данных: сначала добавьте её.";
        QTest::newRow("level 4") << qint64(1) << qint64(4) << qint64(1)
                                 << "Уровень должен быть 1, 2 или 3, а не 4.";
        QTest::newRow("variant 0")
            << qint64(1) << qint64(1) << qint64(0) << "Вариант должен быть не меньше 1, а не 0.";
    }
    void planRefusals() {
        QFETCH(qint64, chapter);
        QFETCH(qint64, level);
        QFETCH(qint64, variant);
        QFETCH(QString, message);
        Fixture f;
        tb::QuestionImporter importer(*f.c, f.target(chapter, level, variant));
        QString error;
        // The refusal comes from plan() already, so run() is never reached with such a target.
        QVERIFY(!importer.plan(f.questions, &error));
        QCOMPARE(error, message);
    }

    // The engine refuses the second row: no row stays and no page is left,
    // neither in the chapter's folder nor aside.
    void refusedInsertLeavesNothing() {
        Fixture f;
        // Number 4 belongs to the second question, so the refusal comes when number 3 has had its
        // turn. In SQLite RAISE(ABORT) undoes only the statement it stops; rows from earlier
        // statements of the transaction remain until the import takes them back.
        QVERIFY(
            f.folder.exec("CREATE TRIGGER refuse BEFORE INSERT ON Test WHEN NEW.Nomer = 4 "
                          "BEGIN SELECT RAISE(ABORT, 'refused by the fixture'); END"));
        tb::QuestionImporter importer(*f.c, f.target());
        QString error;
        QVERIFY(importer.plan(f.questions, &error));
        QCOMPARE(importer.run(false, nullptr, &error), tb::QuestionImporter::Result::Failed);
        QVERIFY2(error.contains("refused by the fixture"), qPrintable(error));
        QVERIFY(error.contains("строки 6"));
        QCOMPARE(rows(f.folder), f.before);
        // The chapter's folder itself may stay, but it has to be empty.
        QCOMPARE(files(f.folder), QStringList{"2"});
    }

    void folderThatCannotBeMade() {
        Fixture f;
        // A file where the chapter's folder should be.
        f.folder.writePage("\\Данные\\3. Тесты\\2");
        tb::QuestionImporter importer(*f.c, f.target());
        QString error;
        // Planning succeeds even so: the obstacle is met only when run() tries to make the folder.
        QVERIFY(importer.plan(f.questions, &error));
        QCOMPARE(importer.run(false, nullptr, &error), tb::QuestionImporter::Result::Failed);
        QVERIFY2(error.startsWith("Не удалось создать папку"), qPrintable(error));
        QCOMPARE(rows(f.folder), f.before);
    }

    // With 80 questions there are 160 steps, the rows first and then the pages. Cancelling at 0
    // stops at the first report; cancelling at 100 falls after all 80 rows, about 20 pages into
    // the writing, when there are both rows and pages to take back.
    void cancelLeavesNothing_data() {
        QTest::addColumn<int>("cancelAt");
        QTest::newRow("before the first row") << 0;
        QTest::newRow("while the pages are written") << 100;
    }
    void cancelLeavesNothing() {
        QFETCH(int, cancelAt);
        Fixture f;
        QVector<tb::BankQuestion> many;
        // The three questions are repeated in turn; plan() accepts the repeats and gives each its
        // own number.
        for (int i = 0; i < 80; ++i)
            many << f.questions[i % 3];
        tb::QuestionImporter importer(*f.c, f.target());
        QString error;
        QVERIFY(importer.plan(many, &error));
        const auto result = importer.run(
            false, [&](int done, int) { return done < cancelAt; }, &error);
        QCOMPARE(result, tb::QuestionImporter::Result::Cancelled);
        QCOMPARE(rows(f.folder), f.before);
        // Even a cancel before the first row leaves the empty chapter folder behind.
        QCOMPARE(files(f.folder), QStringList{"2"});
    }

    // A page already there (no row stands for it) is replaced only when the
    // teacher said so.
    void existingPage() {
        Fixture f;
        const QString old = f.folder.writePage("\\Данные\\3. Тесты\\2\\V1.2.4.htm", "старая");
        tb::QuestionImporter importer(*f.c, f.target());
        QString error;
        QVERIFY(importer.plan(f.questions, &error));
        QCOMPARE(importer.existingPages(), 1);
        // The planned numbers are 3, 4 and 5, so the page of number 4 belongs to index 1.
        QVERIFY(importer.planned().at(1).exists);
        QCOMPARE(importer.run(false, nullptr, &error), tb::QuestionImporter::Result::Failed);
        QVERIFY2(error.startsWith(QStringLiteral("Уже есть страницы вопросов: 1 (первая: ")) &&
                     error.contains("V1.2.4.htm"),
                 qPrintable(error));
        QCOMPARE(rows(f.folder), f.before);
        QVERIFY(read(old).contains("старая"));
        QCOMPARE(files(f.folder), (QStringList{"2", "2/V1.2.4.htm"}));

        // The refused run leaves the plan usable: the same importer runs again, now with leave to
        // replace, and needs no new plan().
        QCOMPARE(importer.run(true, nullptr, &error), tb::QuestionImporter::Result::Imported);
        QVERIFY(read(old).contains("окно &amp;"));
        // Four rows of the fixture and three imported ones.
        QCOMPARE(rows(f.folder).size(), 7);
    }

    // Replacing pages, the move of the last one fails (a folder stands where
    // it goes): the rows go, and every page is as it was before the import,
    // the replaced one with its old text.
    void failedReplaceRestoresPages() {
        Fixture f;
        const QString old = f.folder.writePage("\\Данные\\3. Тесты\\2\\V1.2.3.htm", "старая");
        // A folder bears the name of the last page, and the file inside keeps it from being empty.
        // Pages 3 and 4 can be put in place before page 5 fails, so the import has one page to
        // restore and one new page to remove.
        f.folder.writePage("\\Данные\\3. Тесты\\2\\V1.2.5.htm\\inside.txt");
        const QStringList before = files(f.folder);
        tb::QuestionImporter importer(*f.c, f.target());
        QString error;
        QVERIFY(importer.plan(f.questions, &error));
        // The folder counts as an existing page too: numbers 3 and 5 are taken, 4 is free.
        QCOMPARE(importer.existingPages(), 2);
        QCOMPARE(importer.run(true, nullptr, &error), tb::QuestionImporter::Result::Failed);
        QVERIFY2(error.contains("V1.2.5.htm") && error.contains("Записанные вопросы удалены"),
                 qPrintable(error));
        QCOMPARE(rows(f.folder), f.before);
        QVERIFY(read(old).contains("старая"));
        // The list taken before the import holds neither V1.2.4.htm nor any set-aside copy, so
        // both would show here.
        QCOMPARE(files(f.folder), before);
    }

    // Another program added a question to the test after the plan was made:
    // the numbers are stale, and nothing is written.
    void numbersTakenMeanwhile() {
        Fixture f;
        tb::QuestionImporter importer(*f.c, f.target());
        QString error;
        QVERIFY(importer.plan(f.questions, &error));
        // Takes number 3, the first of the planned 3 to 5, after plan() has looked.
        QVERIFY(
            f.folder.exec("INSERT INTO Test (NomerGlavy, Uroven, Variant, Nomer, Otvet) "
                          "VALUES (2, 1, 2, 3, 'A')"));
        QCOMPARE(importer.run(false, nullptr, &error), tb::QuestionImporter::Result::Failed);
        QVERIFY(error.contains("изменились"));
        // The four rows of the fixture and the one added above; the import contributes none.
        QCOMPARE(rows(f.folder).size(), 5);
        QCOMPARE(files(f.folder), QStringList{"2"});
    }

    // A title or option that looks like a path names no file: the pages are
    // named by the number rule alone, and the text shows as text.
    void unsafeTitlesNameNoFile() {
        Fixture f;
        // The bank is in the GIFT notation: the title stands between double colons, "=" marks the
        // right option and "~" a wrong one. After C++ unescaping the last option reads
        // C\:\\Windows, which the parser turns into C:\Windows.
        const tb::QuestionBank bank =
            tb::parseQuestionBank("::../../../evil.htm:: Путь? {=../../x.htm ~C\\:\\\\Windows}\n");
        QCOMPARE(bank.questions.size(), 1);
        QCOMPARE(bank.questions[0].title, QStringLiteral("../../../evil.htm"));
        // Level 2 of chapter 1 has no questions, so the number is 1 and the page is V2.1.1.htm.
        tb::QuestionImporter importer(*f.c, f.target(1, 2, 1));
        QString error;
        QVERIFY(importer.plan(bank.questions, &error));
        QCOMPARE(importer.run(false, nullptr, &error), tb::QuestionImporter::Result::Imported);
        QCOMPARE(files(f.folder), (QStringList{"1", "1/V2.1.1.htm"}));
        // Taken from the question folder, the title's three steps up would pass "Данные" and the
        // program folder and end beside the program folder, which is the place looked at here.
        QVERIFY(!QFileInfo::exists(QDir(f.folder.path()).filePath("../evil.htm")));
        const QString page = read(tb::questionPagePath(f.folder.path(), "1", "2", "1", "1"));
        QVERIFY(page.contains("</span> ../../x.htm</p>"));
        QVERIFY(page.contains("</span> C:\\Windows</p>"));
    }

    // The form reads back what the template wrote, and nothing richer.
    void pageReadsBack_data() {
        QTest::addColumn<QByteArray>("html");
        QTest::addColumn<bool>("read");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("options");
        const tb::QuestionPage plain{"T", "Строка 1\nx < y & \"z\" 'q'", {"a&b", "<c>", "d"}};
        QTest::newRow("the template's own page") << tb::renderQuestionPage(plain, "../../style.css")
                                                 << true << plain.text << plain.options;
        QTest::newRow("markup in the question")
            << QByteArray(
                   "<p class=\"question\">Функция <var>f</var></p><div class=\"answers\">"
                   "<p class=\"answer\"><span class=\"letter\">A)</span> да</p></div>")
            << false << QString() << QStringList();
        QTest::newRow("options out of order")
            << QByteArray(
                   "<p class=\"question\">Q</p><p class=\"answer\"><span "
                   "class=\"letter\">B)</span> да</p>")
            << false << QString() << QStringList();
        QTest::newRow("an entity of its own")
            << QByteArray(
                   "<p class=\"question\">&copy; Q</p><p class=\"answer\"><span "
                   "class=\"letter\">A)</span> да</p>")
            << false << QString() << QStringList();
        QTest::newRow("no question")
            << QByteArray("<p>текст</p>") << false << QString() << QStringList();
    }
    void pageReadsBack() {
        QFETCH(QByteArray, html);
        // Inside this method the name read is the expected outcome and hides the helper that reads
        // files.
        QFETCH(bool, read);
        QFETCH(QString, text);
        QFETCH(QStringList, options);
        tb::QuestionPage page;
        QCOMPARE(tb::parseQuestionPage(html, &page), read);
        // The page's contents are compared only after a successful parse; for a refused page they
        // are left unchecked.
        if (read) {
            QCOMPARE(page.text, text);
            QCOMPARE(page.options, options);
        }
    }

    // The next number is one more than the highest in that chapter, level and variant. Variant 1
    // holds only number 7 and gives 8, so gaps below are not filled; level 3 holds nothing and
    // gives 1. The error pointer may be null.
    void nextFreeNumber() {
        Fixture f;
        qint64 n = 0;
        QVERIFY(tb::nextFreeQuestionNumber(*f.c, 2, 1, 2, &n, nullptr));
        QCOMPARE(n, 3);
        QVERIFY(tb::nextFreeQuestionNumber(*f.c, 2, 1, 1, &n, nullptr));
        QCOMPARE(n, 8);
        QVERIFY(tb::nextFreeQuestionNumber(*f.c, 2, 3, 1, &n, nullptr));
        QCOMPARE(n, 1);
    }
};

// No test here opens a window, so a core application is enough and no display is needed.
QTEST_GUILESS_MAIN(TstQuestionImport)
#include "tst_questionimport.moc"
