// The bundled demo course: every page that its database refers to exists,
// every question page belongs to a question, and the final test's quotas can
// be met with more questions than it draws, so that draws differ.
#include <QtTest>

#include <QDirIterator>
#include <QJsonDocument>
#include <QProcess>

#include "common/course/courseloader.h"
#include "common/course/pagepaths.h"
#include "common/db/dataset.h"
#include "support/fixture.h"

// Loads the demo course's JSON once into the database of a fresh program folder, then holds that
// database against the pages on disk. initTestCase fills f and c; the page, chapter, quota and
// sign-in tests only read through c, so their order does not matter. The answer-letter and
// bad-file tests make their own ProgramFolder for each data row, so a refused load cannot disturb
// the shared course. The bad-file and usage tests run the command-line tool as a separate process
// and judge its exit code and its output streams.
class TstDemoCourse : public QObject {
    Q_OBJECT
    const QString demo = QStringLiteral(DEMO_DIR);
    // Declared before c: members are destroyed in reverse order, so the connection goes before the
    // folder that handed it out.
    std::unique_ptr<tbtest::ProgramFolder> f;
    std::unique_ptr<tb::Connection> c;

private slots:
    // Qt Test runs this before the first test and skips them all if a check here fails, so the
    // tests use c without testing it for null.
    void initTestCase() {
        f = std::make_unique<tbtest::ProgramFolder>();
        QVERIFY(f->isValid());
        QFile json(demo + "/course.json");
        QVERIFY(json.open(QIODevice::ReadOnly));
        QJsonParseError pe;
        const QJsonDocument doc = QJsonDocument::fromJson(json.readAll(), &pe);
        // A syntax error gives a null document and a top-level array gives a non-object one; this
        // one check refuses both.
        QVERIFY2(doc.isObject(), qPrintable(pe.errorString()));
        c = f->connection();
        QVERIFY(c->open());
        QString error;
        QVERIFY2(tb::loadCourse(*c, doc.object(), &error), qPrintable(error));
    }

    // These two paths depend on the course folder alone, not on a row, so the walks through the
    // tables below do not reach them.
    void fixedPagesExist() {
        QVERIFY(QFile::exists(tb::helpPagePath(demo)));
        QVERIFY(QFile::exists(tb::dictionaryPagePath(demo)));
    }

    void topicAndProblemPagesExist_data() {
        QTest::addColumn<QString>("table");
        QTest::newRow("topics") << "Tema";
        QTest::newRow("problems") << "Zadacha";
    }
    void topicAndProblemPagesExist() {
        QFETCH(QString, table);
        tb::Dataset ds(c.get());
        ds.setTable(table);
        QVERIFY(ds.open());
        // The minimum also keeps the loop from passing on an empty table, where it would check
        // nothing.
        QVERIFY(ds.recordCount() >= 6);
        for (ds.first(); !ds.eof(); ds.next()) {
            const QString ref = ds.fieldText("File");
            // A reference is kept with backslashes and a leading one, and resolvePage turns it
            // into a path under the demo folder. The form is checked first, so a failure shows
            // whether the reference or the file is wrong.
            QVERIFY2(ref.startsWith('\\'), qPrintable(ref));
            QVERIFY2(QFile::exists(tb::resolvePage(demo, ref)), qPrintable(ref));
        }
    }

    // Works in two passes: each row must lead to a page, and the pages so found are collected;
    // then each page on disk must be among them.
    void everyQuestionHasItsPageAndBack() {
        tb::Dataset ds(c.get());
        ds.setTable("Test");
        QVERIFY(ds.open());
        QSet<QString> expected;
        for (ds.first(); !ds.eof(); ds.next()) {
            // A question row is not asked for a file name: its page follows from chapter, level,
            // variant and number together.
            const QString page =
                tb::questionPagePath(demo, ds.fieldText("NomerGlavy"), ds.fieldText("Uroven"),
                                     ds.fieldText("Variant"), ds.fieldText("Nomer"));
            QVERIFY2(QFile::exists(page), qPrintable(page));
            // contains() alone would accept an empty answer and "AB", both being substrings of
            // "ABCDE"; the size check leaves single letters.
            QVERIFY2(QString("ABCDE").contains(ds.fieldText("Otvet")) &&
                         ds.fieldText("Otvet").size() == 1,
                     qPrintable(page));
            // Canonical paths are absolute, with links and ".." resolved, so both passes spell a
            // file alike. For a missing file the result would be empty, which the exists check
            // above rules out.
            expected.insert(QFileInfo(page).canonicalFilePath());
        }
        const QString tests = tb::resolvePage(demo, "\\Данные\\3. Тесты");
        QDirIterator it(tests, {"*.htm"}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString page = QFileInfo(it.next()).canonicalFilePath();
            QVERIFY2(expected.contains(page), qPrintable("no question row for " + page));
        }
    }

    void everyChapterHasTestsAtThreeLevels() {
        tb::Dataset glava(c.get());
        glava.setTable("Glava");
        QVERIFY(glava.open());
        QCOMPARE(glava.recordCount(), 3);
        for (glava.first(); !glava.eof(); glava.next()) {
            for (int level = 1; level <= 3; ++level) {
                // Counts variants, not questions: ten questions that all belong to variant 1 count
                // as 1 and fail the minimum of two.
                tb::Statement st = c->prepare(
                    "SELECT count(DISTINCT Variant) FROM Test WHERE NomerGlavy=?1 AND Uroven=?2");
                st.bind(1, glava.fieldText("Nomer").toLongLong());
                st.bind(2, level);
                // A count without GROUP BY yields one row even when nothing matches, so a false
                // here means that the query failed, not that there are no questions.
                QVERIFY(st.next());
                QVERIFY2(st.value(0).toInt() >= 2,
                         qPrintable(glava.fieldText("Nomer") + "/" + QString::number(level)));
            }
        }
    }

    void finalTestQuotasCanBeMet() {
        // What the final test draws per chapter and level.
        const int draws[3] = {4, 12, 4};
        for (int chapter : {1, 3}) {
            for (int level = 1; level <= 3; ++level) {
                tb::Statement st =
                    c->prepare("SELECT count(*) FROM Test WHERE NomerGlavy=?1 AND Uroven=?2");
                st.bind(1, chapter);
                st.bind(2, level);
                QVERIFY(st.next());
                // Strictly more than is drawn: 12 questions for a draw of 12 would give the same
                // set each time, so level 2 needs at least 13 and levels 1 and 3 at least 5.
                QVERIFY2(st.value(0).toInt() > draws[level - 1],
                         qPrintable(QString("chapter %1 level %2 holds %3")
                                        .arg(chapter)
                                        .arg(level)
                                        .arg(st.value(0).toInt())));
            }
        }
    }

    // Course data is read as given, but a question's answer must be one of
    // the reader's five letters: the others would make it unanswerable.
    void loaderStoresAnswerLettersOnly_data() {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("stored");  // empty: the load fails
        QTest::newRow("the letter") << "B"
                                    << "B";
        // The loader has to trim and upper-case: " d " is stored as "D".
        QTest::newRow("lower case, blanks") << " d "
                                            << "D";
        // The given letter is Cyrillic and differs in code from the Latin C it looks like; the
        // stored one must be the Latin letter.
        QTest::newRow("Cyrillic look-alike") << QString::fromUtf8("С") << "C";
        QTest::newRow("no such letter") << "F"
                                        << "";
        QTest::newRow("two letters") << "AB"
                                     << "";
        QTest::newRow("none") << ""
                              << "";
    }
    void loaderStoresAnswerLettersOnly() {
        QFETCH(QString, given);
        QFETCH(QString, stored);
        tbtest::ProgramFolder folder;
        QVERIFY(folder.isValid());
        auto db = folder.connection();
        QVERIFY(db->open());
        // Question 3 is valid and comes before question 4, which takes the given answer, so a
        // refusal happens with good rows already ahead of it. The answer is pasted into the JSON
        // unescaped: a data row with a quote or a backslash would break the document.
        const QJsonObject course = QJsonDocument::fromJson(QStringLiteral(R"({
            "admin_password": "admin",
            "chapters": [{"nomer": 1, "nazvanie": "Глава"}],
            "questions": [{"chapter": 1, "level": 2, "variant": 1, "nomer": 3, "otvet": "A"},
                          {"chapter": 1, "level": 2, "variant": 1, "nomer": 4, "otvet": "%1"}]
        })")
                                                               .arg(given)
                                                               .toUtf8())
                                       .object();
        // Broken JSON would give an empty object; stopping here keeps a bad template from passing
        // for a refusal by the loader.
        QVERIFY(!course.isEmpty());
        QString error;
        const bool loaded = tb::loadCourse(*db, course, &error);
        // A failed query gives -1, which cannot be mistaken for the 0 expected after a refused
        // load.
        const auto count = [&](const char* sql) {
            tb::Statement st = db->prepare(QString::fromLatin1(sql));
            return st.next() ? st.value(0).toInt() : -1;
        };
        if (stored.isEmpty()) {
            QVERIFY(!loaded);
            // The message has to name the question by number, chapter, level and variant, so that
            // its entry in the course file can be found.
            QVERIFY2(error.startsWith(QStringLiteral("Вопрос 4 главы 1 (уровень 2, вариант 1)")),
                     qPrintable(error));
            QVERIFY2(error.contains(QStringLiteral("A, B, C, D, E")), qPrintable(error));
            // Nothing of the course is kept, the rows before the question neither.
            QCOMPARE(count("SELECT count(*) FROM Glava"), 0);
            QCOMPARE(count("SELECT count(*) FROM Test"), 0);
        } else {
            QVERIFY2(loaded, qPrintable(error));
            tb::Statement st = db->prepare("SELECT Otvet FROM Test WHERE Nomer = 4");
            QVERIFY(st.next());
            QCOMPARE(st.value(0).toString(), stored);
        }
    }

    // Checks only that the rows are there: two or more users and exactly one Adm row. No sign-in
    // is carried out.
    void demoStudentsCanSignIn() {
        tb::Dataset users(c.get());
        users.setTable("Users");
        QVERIFY(users.open());
        QVERIFY(users.recordCount() >= 2);
        tb::Dataset adm(c.get());
        adm.setTable("Adm");
        QVERIFY(adm.open());
        QCOMPARE(adm.recordCount(), 1);
    }

    // The tool's load says in Russian what is wrong with the course file,
    // and stores nothing of it.
    void toolRefusesBadCourseFiles_data() {
        QTest::addColumn<QByteArray>("content");  // empty: no such file
        QTest::addColumn<QString>("expected");
        QTest::newRow("no such file") << QByteArray() << "не удалось прочитать файл курса";
        // The array is cut off, so this is a syntax error; the next row is valid JSON whose top
        // level is an array.
        QTest::newRow("not JSON") << QByteArray("{\"chapters\": [")
                                  << "— не JSON: ошибка в символе";
        QTest::newRow("no object") << QByteArray("[1, 2]") << "нет объекта курса";
    }
    void toolRefusesBadCourseFiles() {
        QFETCH(QByteArray, content);
        QFETCH(QString, expected);
        tbtest::ProgramFolder folder;
        const QString json = folder.path() + "/course.json";
        // With empty content no file is written, and the tool gets a path that leads nowhere.
        if (!content.isEmpty()) {
            // Local to this block, hiding the member f; its destructor closes and so flushes the
            // file before the tool reads it.
            QFile f(json);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        QProcess p;
        p.start(QStringLiteral(TEXTBOOK_DB), {"load", folder.dbPath(), json});
        // Also false when the program could not be started; the exit code means something only
        // after this.
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), 1);
        const QString out = QString::fromUtf8(p.readAllStandardError());
        QVERIFY2(out.contains(expected), qPrintable(out));
        // Looks into the database only after the tool has exited. The Glava table must be there
        // and empty, since a missing table would fail the query.
        auto db = folder.connection();
        QVERIFY(db->open());
        tb::Statement st = db->prepare("SELECT count(*) FROM Glava");
        QVERIFY(st.next());
        QCOMPARE(st.value(0).toInt(), 0);
    }

    // The tool explains itself in Russian: asked for help on its standard
    // output, after a wrong command line on its error output with exit code 2.
    void toolUsage_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<bool>("onStdout");
        QTest::addColumn<QString>("expected");
        QTest::newRow("help") << QStringList{"--help"} << 0 << true
                              << "textbook-db copy [--replace] <откуда> <куда>";
        QTest::newRow("no command") << QStringList{} << 2 << false << "Использование:";
        QTest::newRow("unknown command")
            << QStringList{"frob", "x"} << 2 << false << "нет такой команды: «frob»";
        // The line break in the expected text ties the copy line directly to the heading, so
        // another command's usage in between would fail.
        QTest::newRow("copy without a target")
            << QStringList{"copy", "a.mdb"} << 2 << false << "Использование:\n  textbook-db copy";
        QTest::newRow("check without a file")
            << QStringList{"check"} << 2 << false << "textbook-db check <файл>";
        QTest::newRow("export without a file") << QStringList{"export-results", "a.mdb"} << 2
                                               << false << "textbook-db export-results <база>";
    }
    void toolUsage() {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(bool, onStdout);
        QFETCH(QString, expected);
        QProcess p;
        p.start(QStringLiteral(TEXTBOOK_DB), args);
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), exitCode);
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        const QString errors = QString::fromUtf8(p.readAllStandardError());
        // Picks the stream that should carry the text; the last check wants the other one empty,
        // so text sent to both fails.
        const QString text = onStdout ? out : errors;
        QVERIFY2(text.contains(expected), qPrintable(text));
        QVERIFY2(!text.contains("usage"), qPrintable(text));
        QVERIFY2((onStdout ? errors : out).isEmpty(), qPrintable(out + errors));
    }
};

// Runs with a QCoreApplication and needs no display, as nothing here creates a window.
QTEST_GUILESS_MAIN(TstDemoCourse)
#include "tst_demo_course.moc"
