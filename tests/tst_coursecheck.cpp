// The check of a whole course: a small broken course with one of each
// problem, the demo course (clean), and the tool's lines and exit codes.

#include <QtTest>

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include "common/content/coursecheck.h"
#include "common/course/courseloader.h"
#include "common/course/pagepaths.h"
#include "common/db/connection.h"
#include "support/fixture.h"

namespace {

// A course of four chapters with one of each problem the check knows.
void buildBrokenCourse(tbtest::ProgramFolder& folder) {
    // The second row numbered 2 is the one reported, not the first, and a name made of one space
    // counts as no name. The row with a NULL number comes first in the expected list although it
    // is inserted last.
    folder.exec(
        "INSERT INTO Glava (Nomer, Nazvanie) VALUES (1, 'Первая'), (2, 'Вторая'), "
        "(3, ' '), (2, 'Ещё вторая'), (NULL, 'Без номера')");
    // Stored paths start with a backslash and are taken from the course folder, so
    // '\..\outside.htm' leaves it. Four of these topics share t1.htm, yet its broken links are
    // expected once, not once per topic.
    folder.exec(
        "INSERT INTO Tema (NomerGlavy, Nomer, Nazvanie, File) VALUES "
        "(1, 1, 'Есть', '\\Данные\\t1.htm'), (1, 2, 'Нет файла', '\\Данные\\нет.htm'), "
        "(1, 3, 'Пустая ссылка', ''), (1, 4, 'Снаружи', '\\..\\outside.htm'), "
        "(1, 4, 'Тот же номер', '\\Данные\\t1.htm'), (1, 5, '', '\\Данные\\t1.htm'), "
        "(9, 1, 'Чужая', '\\Данные\\t1.htm')");
    // No page is written for this task, so it must be reported like a topic whose file is missing.
    folder.exec(
        "INSERT INTO Zadacha (NomerGlavy, Nomer, Nazvanie, File) VALUES "
        "(2, 1, 'Задача', '\\Данные\\z1.htm')");
    // Chapter 1: every level, gap at 2 in V1.1, a duplicate 3, a wrong answer
    // and a look-alike; chapter 3 has level 1 only; chapter 2 none at all.
    folder.exec(
        "INSERT INTO Test (NomerGlavy, Uroven, Variant, Nomer, Otvet) VALUES "
        "(1, 1, 1, 1, 'A'), (1, 1, 1, 3, 'B'), (1, 1, 1, 3, 'C'), "
        "(1, 2, 1, 1, 'F'), (1, 3, 1, 1, 'b'), (3, 1, 1, 1, 'A'), (1, 1, 1, 4, NULL), (1, 2, 1, 2, "
        "'A'), (1, 1, 1, 5, 'E'), (1, 1, 1, 6, 'D')");
    // A page name is level, variant and number: the row (1, 2, 1, 1) belongs to V2.1.1. V1.1.9 has
    // a page but no row, while V2.1.2 has a row and is left without a page, so both directions are
    // covered.
    for (const char* page : {"V1.1.1", "V1.1.3", "V2.1.1", "V3.1.1", "V1.1.4", "V1.1.9"})
        folder.writePage(QStringLiteral("\\Данные\\3. Тесты\\1\\%1.htm").arg(page));
    // Right answers E and D: the first page has options A to C in the
    // template's form, the second A to C written by hand.
    folder.writePage("\\Данные\\3. Тесты\\1\\V1.1.5.htm", "V1.1.5",
                     "<p class=\"question\">Q</p><div class=\"answers\">"
                     "<p class=\"answer\"><span class=\"letter\">A)</span> 1</p>"
                     "<p class=\"answer\"><span class=\"letter\">B)</span> 2</p>"
                     "<p class=\"answer\"><span class=\"letter\">C)</span> 3</p></div>");
    // This page has no class attributes to go by, so its letters A to C have to be recognised from
    // the bold text alone.
    folder.writePage("\\Данные\\3. Тесты\\1\\V1.1.6.htm", "V1.1.6",
                     "<p>Q</p><p><b>A.</b> 1<br><b>B.</b> 2<br><b>C.</b> 3</p>");
    // A file whose name does not have the form of a question page must still be listed as a page
    // without a row.
    folder.writePage("\\Данные\\3. Тесты\\1\\заметки.htm");
    // Chapter 3 gets the page of its only question, so just its missing levels and low counts are
    // reported.
    folder.writePage("\\Данные\\3. Тесты\\3\\V1.1.1.htm");
    folder.writePage("\\Данные\\img\\ok.png");
    // Only three of these links are problems: style.css, the image two levels up, and the
    // percent-encoded name, which decodes to нет.png and is reported as written. From Данные one
    // ".." reaches the course folder and the second leaves it. The upper-case SRC in single quotes
    // must be recognised too, while the web address and the two anchors must pass.
    folder.writePage("\\Данные\\t1.htm", "t1",
                     "<link rel=\"stylesheet\" href=\"style.css\"><img src=\"img/ok.png\">"
                     "<img SRC='../../outside.png'><a href=\"t1.htm#x\">себя</a>"
                     "<a href=\"http://example.com/\">сеть</a><a href=\"#top\">верх</a>"
                     "<img src=\"img/%D0%BD%D0%B5%D1%82.png\">");
}

// The course folder differs from run to run, so its path is replaced by "…" to make the lines
// comparable with fixed text. The path is first put into native separators, the form in which the
// lines carry it.
QStringList describe(const QVector<tb::CourseProblem>& problems, const QString& folder) {
    QStringList out;
    for (const tb::CourseProblem& p : problems)
        out << p.describe().replace(QDir::toNativeSeparators(folder), QStringLiteral("…"));
    return out;
}

// The order counts, since the lists are compared item by item and brokenCourse() also picks
// problems 3 and 10 by index; a line added ahead of those shifts them. Faulty questions still
// count towards the final test: chapter 1 has two of level 2, one with the answer F and one
// without a page.
QStringList brokenCourseProblems(const QString& folder) {
    // This file lies beside the course folder, not in it, so describe() leaves its path
    // unshortened and the full path has to be built here.
    const QString outside =
        QDir::toNativeSeparators(QFileInfo(folder).absolutePath() + QStringLiteral("/outside.htm"));
    const QString tests = QDir::toNativeSeparators(QStringLiteral("…/Данные/3. Тесты/"));
    return {
        "глава без номера «Без номера»: у главы нет номера",
        "глава 2 «Ещё вторая»: номер главы повторяется",
        "глава 3: у главы нет названия",
        "глава 1, тема 2 «Нет файла»: нет файла страницы (" +
            QDir::toNativeSeparators("…/Данные/нет.htm") + ")",
        "глава 1, тема 3 «Пустая ссылка»: не указан файл страницы",
        "глава 1, тема 4 «Снаружи»: страница лежит вне папки учебника (" + outside + ")",
        "глава 1, тема 4 «Тот же номер»: номер повторяется в главе",
        "глава 1, тема 5: нет названия",
        "глава 9, тема 1 «Чужая»: такой главы нет в списке глав",
        "глава 2, задача 1 «Задача»: нет файла страницы (" +
            QDir::toNativeSeparators("…/Данные/z1.htm") + ")",
        "глава 1, вопрос V1.1.3: вопрос с таким номером в этом тесте уже есть (" + tests + "1" +
            QDir::toNativeSeparators("/V1.1.3.htm") + ")",
        "глава 1, вопрос V1.1.4: не указан правильный ответ (" + tests + "1" +
            QDir::toNativeSeparators("/V1.1.4.htm") + ")",
        "глава 1, вопрос V1.1.5: правильный ответ E, а на странице вопроса нет варианта E "
        "(есть A, B, C) (" +
            tests + "1" + QDir::toNativeSeparators("/V1.1.5.htm") + ")",
        "глава 1, вопрос V1.1.6: правильный ответ D, а на странице вопроса нет варианта D "
        "(есть A, B, C) (" +
            tests + "1" + QDir::toNativeSeparators("/V1.1.6.htm") + ")",
        "глава 1, вопрос V2.1.1: ответ «F» — не одна из букв A–E (" + tests + "1" +
            QDir::toNativeSeparators("/V2.1.1.htm") + ")",
        "глава 1, вопрос V2.1.2: нет страницы вопроса (" + tests + "1" +
            QDir::toNativeSeparators("/V2.1.2.htm") + ")",
        "глава 1, вопрос V3.1.1: ответ «b» записан не латинской заглавной буквой (читается как "
        "B); запишите его заново (" +
            tests + "1" + QDir::toNativeSeparators("/V3.1.1.htm") + ")",
        "глава 1, вопрос V1.1.2: в тесте нет вопроса с этим номером (номера идут с пропуском)",
        "глава 2: в главе нет ни одного вопроса теста",
        "глава 3: в главе нет вопросов уровня 2",
        "глава 3: в главе нет вопросов уровня 3",
        "глава 1: для итогового теста нужно не меньше 12 вопросов уровня 2, а их 2",
        "глава 1: для итогового теста нужно не меньше 4 вопросов уровня 3, а их 1",
        "глава 3: для итогового теста нужно не меньше 4 вопросов уровня 1, а их 1",
        "глава 3: для итогового теста нужно не меньше 12 вопросов уровня 2, а их 0",
        "глава 3: для итогового теста нужно не меньше 4 вопросов уровня 3, а их 0",
        "глава 1: страница вопроса, к которой нет строки вопроса (" + tests + "1" +
            QDir::toNativeSeparators("/V1.1.9.htm") + ")",
        "глава 1: страница вопроса, к которой нет строки вопроса (" + tests + "1" +
            QDir::toNativeSeparators("/заметки.htm") + ")",
        "ссылка «style.css» ведёт к файлу, которого нет (" +
            QDir::toNativeSeparators("…/Данные/t1.htm") + ")",
        "ссылка «../../outside.png» ведёт за пределы папки учебника (" +
            QDir::toNativeSeparators("…/Данные/t1.htm") + ")",
        "ссылка «img/%D0%BD%D0%B5%D1%82.png» ведёт к файлу, которого нет (" +
            QDir::toNativeSeparators("…/Данные/t1.htm") + ")",
    };
}

// The class below has a slot of the same name that hides this function, so calls from there need
// the leading "::".
QString tool() {
    return QStringLiteral(TEXTBOOK_DB);
}

}  // namespace

// Checks the same broken course twice, once by calling checkCourse() directly and once through the
// separate program, whose exit code and output streams matter as well.
class TstCourseCheck : public QObject {
    Q_OBJECT
private slots:
    void brokenCourse() {
        tbtest::ProgramFolder folder;
        buildBrokenCourse(folder);
        auto c = folder.connection();
        QVERIFY(c->open());
        QVector<tb::CourseProblem> problems;
        QString error;
        // Finding problems is not a failure: the call returns true and fills the list. The error
        // text is for a check that could not be carried out.
        QVERIFY2(tb::checkCourse(*c, folder.path(), &problems, &error), qPrintable(error));
        QCOMPARE(describe(problems, folder.path()), brokenCourseProblems(folder.path()));
        // Each problem of a row says where the row is.
        QCOMPARE(problems[10].where, tb::CourseProblem::Where::Question);
        // Index 10 is the repeated question V1.1.3; its number does not tell the two rows apart,
        // so the problem must carry the id of a row.
        QVERIFY(problems[10].questionId > 0);
        QCOMPARE(problems[3].where, tb::CourseProblem::Where::Topic);
        QCOMPARE(problems[3].number, QStringLiteral("2"));
    }

    // The demo course is what a clean course looks like.
    void demoCourseIsClean() {
        // Only the database lives in this temporary folder. The pages are looked up in DEMO_DIR,
        // which is why that path and not folder.path() goes to checkCourse().
        tbtest::ProgramFolder folder;
        QFile json(QStringLiteral(DEMO_DIR "/course.json"));
        QVERIFY(json.open(QIODevice::ReadOnly));
        auto c = folder.connection();
        QVERIFY(c->open());
        QString error;
        QVERIFY2(tb::loadCourse(*c, QJsonDocument::fromJson(json.readAll()).object(), &error),
                 qPrintable(error));
        QVector<tb::CourseProblem> problems;
        QVERIFY(tb::checkCourse(*c, QStringLiteral(DEMO_DIR), &problems, &error));
        QCOMPARE(describe(problems, QStringLiteral(DEMO_DIR)), QStringList());
    }

    // One line per problem, exit code 0 only when clean.
    void tool_data() {
        QTest::addColumn<bool>("broken");
        QTest::newRow("broken course") << true;
        QTest::newRow("empty chapter list") << false;
    }
    void tool() {
        QFETCH(bool, broken);
        tbtest::ProgramFolder folder;
        if (broken)
            buildBrokenCourse(folder);
        QProcess p;
        p.start(::tool(), {"check", folder.dbPath()});
        // This is also false when the program could not be started, so a missing program fails
        // here and not at the exit code.
        QVERIFY(p.waitForFinished(30000));
        // The output ends in a line break, which would otherwise leave an empty last entry and
        // make the count one too high.
        const QStringList lines =
            QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        if (broken) {
            QCOMPARE(p.exitCode(), 1);
            // The expected texts hold "…" in place of the real folder, so only their number is
            // compared, plus one line that has no path in it.
            QCOMPARE(lines.size(), brokenCourseProblems(folder.path()).size());
            QVERIFY(lines.contains("глава 2: в главе нет ни одного вопроса теста"));
        } else {
            // No chapter at all still falls short of the final test.
            QCOMPARE(p.exitCode(), 1);
            QCOMPARE(lines.first(),
                     QStringLiteral("глава 1: для итогового теста нужно не меньше 4 вопросов "
                                    "уровня 1, а их 0"));
        }
        // The finished process object can be started again. A missing database gives exit code 1
        // just as found problems do, so the message on the error stream is what tells the two
        // apart.
        p.start(::tool(), {"check", folder.path() + "/missing.mdb"});
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), 1);
        QVERIFY(QString::fromUtf8(p.readAllStandardError()).contains("не найден"));
    }
};

QTEST_GUILESS_MAIN(TstCourseCheck)
#include "tst_coursecheck.moc"
