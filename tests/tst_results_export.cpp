/*
 * Checks the export of marks and of the test log to CSV and to an Excel workbook. Each test that
 * needs a database builds its own tbtest::ProgramFolder, fills it where rows are needed, opens a
 * connection and hands that to tb::exportResults(). CSV output is then checked as raw bytes, while
 * a workbook is read by a Python process with openpyxl, whose JSON answer is checked here. Failed
 * exports are also checked for what they leave on disk. The last test drives the export through
 * the command-line program instead of the function.
 */
#include <QtTest>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include "common/results/attemptlog.h"
#include "common/results/resultsexport.h"
#include "support/fixture.h"

namespace {

// Students whose names a spreadsheet could misread: formula-looking ones, a
// field separator, a quote; chapters 1 and 2 in Glava and a mark of chapter 4
// that only Results still names.
bool seed(tbtest::ProgramFolder& f) {
    auto c = f.connection();
    if (!c->open())
        return false;
    // The rows go in out of order on purpose: chapter 2 before 1 and names unsorted, so the
    // expected files show that the export sorts both. A Results row holds the student, the
    // chapter, three level marks and the total; (3, 2, NULL, NULL, 5, 5) becomes a 5 under level 3
    // and a 5 under the total of chapter 2.
    const QStringList sql = {
        "INSERT INTO Glava (Nomer, Nazvanie) VALUES (2, 'Вторая'), (1, 'Первая')",
        "INSERT INTO Users (id, Name, Pass) VALUES (1, 'Яковлев', ''), (2, '=1+1', ''), "
        "(3, 'Борисова; Анна', ''), (4, 'Андреев \"Бета\"', ''), (5, '-Минус', '')",
        "INSERT INTO Results VALUES (1, 1, 3, 4, NULL, 4), (3, 2, NULL, NULL, 5, 5), "
        "(1, 4, 3, NULL, NULL, 3)",
    };
    for (const QString& s : sql)
        if (!c->exec(s))
            return false;
    tb::Attempt a;
    a.studentId = 1;
    a.studentName = "Яковлев";
    a.taken = QDateTime::fromString("2026-03-01T10:00:05", Qt::ISODate);
    a.chapter = 1;
    a.level = 2;
    a.variant = 1;
    a.right = 1;
    a.total = 2;
    a.percent = 50;
    a.passed = false;
    // The second answer is left empty, which the export writes as a dash: 32:-/C. One right of two
    // gives the 50 percent above.
    a.answers = {{31, "A", "A"}, {32, "", "C"}};
    tb::Attempt f2;
    f2.studentId = 2;
    f2.studentName = "=1+1";
    f2.taken = QDateTime::fromString("2026-03-02T12:30:00", Qt::ISODate);
    // A final test belongs to no chapter, so chapter, level and variant stay at their defaults and
    // the export leaves those cells blank, along with the pass and mark columns.
    f2.kind = tb::AttemptKind::Final;
    f2.right = 1;
    f2.total = 1;
    f2.percent = 100;
    f2.answers = {{40, "E", "E"}};
    // A student deleted since keeps the name the log took down.
    tb::Attempt gone = a;
    // No Users row has the id 99, so this student appears in the attempts table but gets no row in
    // the marks table. The chapter, level, variant and total are carried over from the first
    // attempt.
    gone.studentId = 99;
    gone.studentName = "@Ушедший";
    gone.taken = QDateTime::fromString("2026-03-03T08:00:00", Qt::ISODate);
    gone.right = 2;
    gone.percent = 100;
    gone.passed = true;
    gone.mark = 4;
    gone.answers = {{31, "A", "A"}, {32, "C", "C"}};
    QString error;
    // The && chain stops at the first failure, so commit() is reached only when all three attempts
    // were stored. The connection is local to seed(), and the tests read the committed rows
    // through one of their own.
    return c->begin() && tb::storeAttempt(*c, a, &error) && tb::storeAttempt(*c, f2, &error) &&
           tb::storeAttempt(*c, gone, &error) && c->commit();
}

// A file that cannot be opened reads as empty bytes, so a missing export shows up as a failed
// comparison in the caller.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// One name column and four columns for each of three chapters make 13, indexes 0 to 12. Chapter 3
// has no column because neither Glava nor Results mentions it; chapter 4 has one because Results
// does.
const char* const kHeadMarks =
    "ФИО;Глава 1: 1 уровень;Глава 1: 2 уровень;Глава 1: 3 уровень;Глава 1: итог;"
    "Глава 2: 1 уровень;Глава 2: 2 уровень;Глава 2: 3 уровень;Глава 2: итог;"
    "Глава 4: 1 уровень;Глава 4: 2 уровень;Глава 4: 3 уровень;Глава 4: итог";
// Twelve columns. The tests address them by index from 0: 1 is the name, 8 the percent, 10 the
// mark and 11 the answers.
const char* const kHeadAttempts =
    "Дата и время;ФИО;Тест;Глава;Уровень;Вариант;Верно;Всего;Процент;Сдан;Оценка;"
    "Ответы (вопрос:ответ/верный)";

// A log longer than one hand-over of rows to the file: attempt i of "Ученик i"
// with three answers, in one statement per table on either engine.
constexpr int kLongLog = 2500;
bool seedLongLog(tb::Connection& c) {
    // A counter table put in front of both inserts, since a WITH clause lasts for one statement
    // only. The recursion adds a row while i < 2500, so i runs from 1 to 2500 inclusive.
    const QString n = QString(
                          "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE "
                          "i < %1) ")
                          .arg(kLongLog);
    // The percent is i % 101, so neighbouring rows differ and the values stay within 0 to 100:
    // attempt 100 has 100, attempt 101 has 0. RightCount is 0 throughout, so the percent expected
    // later can only be the stored one, not one worked out anew. The second insert pairs each
    // attempt with positions 1 to 3, giving 7500 answers to questions 101, 102 and 103.
    return c.exec(n +
                  "INSERT INTO \"Attempts\" (\"id\", \"id_name\", \"Name\", \"Taken\", "
                  "\"Kind\", \"NomerGlavy\", \"Uroven\", \"Variant\", \"RightCount\", "
                  "\"Total\", \"Percent\", \"Passed\", \"Mark\") SELECT i, NULL, "
                  "'Ученик ' || i, '2026-03-01 10:00:00', 'chapter', 1, 1, 1, 0, 3, i % 101, 0, "
                  "NULL FROM n") &&
           c.exec(n +
                  "INSERT INTO \"AttemptAnswers\" (\"id_attempt\", \"Pos\", \"id_test\", "
                  "\"Given\", \"Otvet\") SELECT n.i, v.p, 100 + v.p, 'A', 'B' "
                  "FROM n, (SELECT 1 AS p UNION ALL SELECT 2 UNION ALL SELECT 3) AS v");
}

// The attempts sheet of a workbook as openpyxl reads it: each row's name,
// percent (with its type) and answers, as JSON.
QJsonArray attemptsSheet(const QString& path, QString* failure) {
    // Row 0 of the result is the heading, so attempt i stands at index i. The type name travels
    // with the percent because JSON alone would not tell an int from a float such as 5.0 once Qt
    // has read it.
    const char* script = R"PY(
import json, sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1], read_only=True)
print(json.dumps([[r[1], type(r[8]).__name__, r[8], r[11]]
                  for r in wb["Попытки"].iter_rows(values_only=True)]))
)PY";
    QProcess py;
    // With -c the script text takes the place of a file, so the path arrives as sys.argv[1].
    py.start(PYTHON3, {"-c", script, path});
    // waitForFinished() is also false when Python could not be started or ran over a minute. If
    // the workbook cannot be loaded, Python exits with a nonzero code and its traceback becomes
    // the failure text.
    if (!py.waitForFinished(60000) || py.exitCode() != 0) {
        *failure = QString::fromUtf8(py.readAllStandardError());
        return {};
    }
    // json.dumps escapes non-ASCII characters by default, so Cyrillic survives whatever encoding
    // Python picks for its output.
    return QJsonDocument::fromJson(py.readAllStandardOutput()).array();
}
}  // namespace

// Qt Test runs the private slots in order and calls a slot once per row of its _data twin. No
// state is kept between slots, so a test can be added or moved without touching the rest.
class TstResultsExport : public QObject {
    Q_OBJECT
private slots:
    void csvField_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "Иванов"
                               << "Иванов";
        // A text starting with =, +, -, @ or a tab gets an apostrophe in front, so that a
        // spreadsheet shows it as text and does not calculate it.
        QTest::newRow("equals") << "=SUM(A1)"
                                << "'=SUM(A1)";
        QTest::newRow("plus") << "+7"
                              << "'+7";
        QTest::newRow("minus") << "-1"
                               << "'-1";
        QTest::newRow("at") << "@cmd"
                            << "'@cmd";
        QTest::newRow("tab") << "\tx"
                             << "'\tx";
        // A separator, a quote or a line break puts the whole field in quotes, and quotes inside
        // are doubled: a"b becomes "a""b".
        QTest::newRow("separator") << "a;b"
                                   << "\"a;b\"";
        QTest::newRow("quote") << "a\"b"
                               << "\"a\"\"b\"";
        QTest::newRow("line break") << "a\nb"
                                    << "\"a\nb\"";
        // Both rules at once: the apostrophe belongs to the text and therefore goes inside the
        // quotes. The other way round, a reader would not see a quoted field and would split it at
        // the semicolon.
        QTest::newRow("formula and separator") << "=1;2"
                                               << "\"'=1;2\"";
        // Only the first character decides about the apostrophe; an equals sign further in is left
        // alone.
        QTest::newRow("equals inside") << "a=b"
                                       << "a=b";
        QTest::newRow("empty") << ""
                               << "";
    }
    void csvField() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(tb::csvField(text), expected);
    }

    void csvByteForByte() {
        tbtest::ProgramFolder folder;
        QVERIFY(seed(folder));
        auto c = folder.connection();
        QVERIFY(c->open());
        const QString out = folder.path() + "/журнал.csv";
        QString error;
        QVERIFY2(tb::exportResults(*c, out, &error), qPrintable(error));

        // The byte-order mark stands once, at the very start; spreadsheets use it to recognise
        // UTF-8.
        QByteArray expected("\xEF\xBB\xBF");
        // The marks table, an empty line, then the attempts table. A student without marks still
        // gets a row with all 12 separators. For Яковлев, 3;4;;4 fills chapter 1, four blanks
        // stand for chapter 2 and 3;;;3 fills chapter 4. Attempts come in order of time, and each
        // answer reads question:given/right.
        const QStringList lines = {
            kHeadMarks,
            "'-Минус;;;;;;;;;;;;",
            "'=1+1;;;;;;;;;;;;",
            "\"Андреев \"\"Бета\"\"\";;;;;;;;;;;;",
            "\"Борисова; Анна\";;;;;;;5;5;;;;",
            "Яковлев;3;4;;4;;;;;3;;;3",
            "",
            kHeadAttempts,
            "2026-03-01 10:00:05;Яковлев;глава;1;2;1;1;2;50;нет;;31:A/A 32:-/C",
            "2026-03-02 12:30:00;'=1+1;итоговый;;;;1;1;100;;;40:E/E",
            "2026-03-03 08:00:00;'@Ушедший;глава;1;2;1;2;2;100;да;4;31:A/A 32:C/C",
        };
        // The last line ends in CRLF as well, so the file closes with a line break.
        for (const QString& l : lines)
            expected += l.toUtf8() + "\r\n";
        QCOMPARE(readAll(out), expected);
    }

    void xlsxReadBack() {
        tbtest::ProgramFolder folder;
        QVERIFY(seed(folder));
        auto c = folder.connection();
        QVERIFY(c->open());
        const QString out = folder.path() + "/журнал.xlsx";
        QString error;
        QVERIFY2(tb::exportResults(*c, out, &error), qPrintable(error));

        // The workbook as a reader of the format sees it: every sheet's
        // cells with their types, and whether any sheet holds a formula.
        const char* script = R"PY(
import json, sys, zipfile, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
out = {"sheets": wb.sheetnames, "cells": {}}
for ws in wb.worksheets:
    out["cells"][ws.title] = [[None if c.value is None else
                               ["d" if c.is_date else c.data_type, str(c.value)] for c in row]
                              for row in ws.iter_rows()]
z = zipfile.ZipFile(sys.argv[1])
out["formulas"] = any(b"<f>" in z.read(n) or b"<f " in z.read(n)
                      for n in z.namelist() if n.startswith("xl/worksheets/"))
print(json.dumps(out))
)PY";
        // The script prints each cell as null or as a pair of type and text, with "d" for dates,
        // "s" for strings and "n" for numbers. It also searches the raw sheet XML for formula
        // elements, which does not depend on how openpyxl classifies a cell.
        QProcess py;
        py.start(PYTHON3, {"-c", script, out});
        QVERIFY(py.waitForFinished(60000));
        // A workbook that openpyxl refuses ends the script with a traceback, which is shown as the
        // reason here.
        QVERIFY2(py.exitCode() == 0, py.readAllStandardError().constData());
        const QJsonObject doc = QJsonDocument::fromJson(py.readAllStandardOutput()).object();
        QCOMPARE(doc["sheets"].toArray(), QJsonArray({"Оценки", "Попытки"}));
        QCOMPARE(doc["formulas"].toBool(), false);

        // Rows and columns count from 0, and row 0 is the heading. A blank cell is a JSON null,
        // while a column past the end is undefined, so isNull() below holds only for a cell that
        // is there and empty.
        const auto cell = [&](const char* sheet, int r, int col) -> QJsonValue {
            const QJsonArray row = doc["cells"][sheet].toArray()[r].toArray();
            return row.at(col);
        };
        // A cell that is not a string gives a marker text equal to no expected value, so a number
        // stored in place of a text fails the comparison.
        const auto text = [&](const char* sheet, int r, int col) {
            const QJsonArray v = cell(sheet, r, col).toArray();
            return v.size() == 2 && v[0] == "s" ? v[1].toString() : QString("<не текст>");
        };
        // Anything but a numeric cell, a digit string included, gives -1, which no mark or percent
        // below equals.
        const auto number = [&](const char* sheet, int r, int col) {
            const QJsonArray v = cell(sheet, r, col).toArray();
            return v.size() == 2 && v[0] == "n" ? v[1].toString().toDouble() : -1.0;
        };
        // The heading and five students; the deleted one is not among them.
        QCOMPARE(doc["cells"]["Оценки"].toArray().size(), 6);
        QCOMPARE(text("Оценки", 0, 0), QString("ФИО"));
        QCOMPARE(text("Оценки", 0, 12), QString("Глава 4: итог"));
        // Formula-looking names stay texts, Cyrillic intact.
        QCOMPARE(text("Оценки", 1, 0), QString("-Минус"));
        // A workbook cell has a type of its own, so the name needs no apostrophe here, unlike in
        // CSV.
        QCOMPARE(text("Оценки", 2, 0), QString("=1+1"));
        QCOMPARE(text("Оценки", 4, 0), QString("Борисова; Анна"));
        QCOMPARE(number("Оценки", 4, 7), 5.0);
        // Column 5 is level 1 of chapter 2, NULL in Results: it must stay blank and not turn into
        // a zero.
        QVERIFY(cell("Оценки", 4, 5).isNull());
        QCOMPARE(text("Оценки", 5, 0), QString("Яковлев"));
        QCOMPARE(number("Оценки", 5, 1), 3.0);
        QCOMPARE(number("Оценки", 5, 2), 4.0);
        QCOMPARE(number("Оценки", 5, 12), 3.0);

        QCOMPARE(doc["cells"]["Попытки"].toArray().size(), 4);
        QCOMPARE(text("Попытки", 0, 11), QString("Ответы (вопрос:ответ/верный)"));
        // Times are the workbook's own dates, so that they sort and filter.
        QCOMPARE(cell("Попытки", 1, 0).toArray(), QJsonArray({"d", "2026-03-01 10:00:05"}));
        QCOMPARE(text("Попытки", 1, 9), QString("нет"));
        QCOMPARE(text("Попытки", 1, 11), QString("31:A/A 32:-/C"));
        QCOMPARE(text("Попытки", 2, 1), QString("=1+1"));
        QCOMPARE(text("Попытки", 2, 2), QString("итоговый"));
        // The final test has no chapter, so the cell is blank, although the field in the attempt
        // holds a default value.
        QVERIFY(cell("Попытки", 2, 3).isNull());
        QCOMPARE(number("Попытки", 2, 8), 100.0);
        QCOMPARE(text("Попытки", 3, 1), QString("@Ушедший"));
        QCOMPARE(number("Попытки", 3, 10), 4.0);
    }

    void failureLeavesTheOldFile_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("xlsx") << "out.xlsx";
        QTest::newRow("csv") << "out.csv";
    }
    void failureLeavesTheOldFile() {
        QFETCH(QString, name);
        tbtest::ProgramFolder folder;
        QVERIFY(seed(folder));
        const QString out = folder.path() + "/" + name;
        {
            QFile f(out);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("old");
        }
        // Hidden files are listed too, so a temporary file left by the export would be noticed.
        // The list is taken after the old file is written, and sorting by name lets the two lists
        // be compared directly.
        const QStringList filesBefore =
            QDir(folder.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
        auto c = folder.connection();
        QVERIFY(c->open());
        // The marks can be written, the log cannot: the failure comes halfway.
        QVERIFY(c->exec("DROP TABLE \"AttemptAnswers\""));
        QString error;
        QVERIFY(!tb::exportResults(*c, out, &error));
        QVERIFY2(error.startsWith("Не удалось сохранить журнал"), qPrintable(error));
        QCOMPARE(readAll(out), QByteArray("old"));
        // Nothing else is left beside it.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
                 filesBefore);
    }

    // Rows go to the file in batches, a workbook's through a writer thread:
    // every row arrives once and in order, and progress climbs to its end.
    void longLogInOrder_data() {
        // A workbook reports one more step after its rows, so its total is 2501; for CSV it stays
        // at 2500.
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("packingSteps");
        QTest::newRow("xlsx") << "long.xlsx" << 1;
        QTest::newRow("csv") << "long.csv" << 0;
    }
    void longLogInOrder() {
        QFETCH(QString, name);
        QFETCH(int, packingSteps);
        tbtest::ProgramFolder folder;
        auto c = folder.connection();
        QVERIFY(c->open());
        QVERIFY2(seedLongLog(*c), qPrintable(c->error()));
        const QString out = folder.path() + "/" + name;
        // Collects each progress report as a pair of done and total, to be checked once the export
        // has returned.
        QVector<QPair<qint64, qint64>> calls;
        QString error;
        QVERIFY2(tb::exportResults(*c, out, &error,
                                   [&calls](qint64 done, qint64 total) {
                                       calls.push_back({done, total});
                                   }),
                 qPrintable(error));

        const qint64 steps = kLongLog + packingSteps;
        // Three reports at least, so that progress is seen between the start and the end; this
        // also makes the index size() - 2 below valid.
        QVERIFY(calls.size() >= 3);
        // The total must not change on the way, and done may repeat but never go back.
        for (int i = 0; i < calls.size(); ++i) {
            QCOMPARE(calls[i].second, steps);
            QVERIFY(calls[i].first >= 0 && calls[i].first <= steps);
            if (i > 0)
                QVERIFY(calls[i].first >= calls[i - 1].first);
        }
        QCOMPARE(calls.back().first, steps);
        // The end is reported once, as the very last call.
        QVERIFY(calls[calls.size() - 2].first < steps);

        QStringList names;
        if (name.endsWith(".csv")) {
            // Splitting at the line feed leaves the carriage return on each piece, hence the "\r"
            // added to the heading here and to the last field below.
            const QList<QByteArray> lines = readAll(out).split('\n');
            const int head = int(lines.indexOf(QByteArray(kHeadAttempts) + "\r"));
            // indexOf() gives -1 for a missing heading, and 0 is impossible because the marks
            // table stands before it.
            QVERIFY(head > 0);
            // The pieces are head lines before the heading, the heading itself, 2500 attempts and
            // the empty piece after the final line break.
            QCOMPARE(lines.size(), head + 1 + kLongLog + 1);  // the last line break
            for (int i = 1; i <= kLongLog; ++i) {
                // A plain split will do, since no field in this log contains a semicolon or a
                // quote.
                const QList<QByteArray> f = lines[head + i].split(';');
                QCOMPARE(f.size(), 12);
                QCOMPARE(f[8], QByteArray::number(i % 101));
                QCOMPARE(f[11], QByteArray("101:A/B 102:A/B 103:A/B\r"));
                names << QString::fromUtf8(f[1]);
            }
        } else {
            QString failure;
            const QJsonArray rows = attemptsSheet(out, &failure);
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
            QCOMPARE(rows.size(), 1 + kLongLog);
            for (int i = 1; i <= kLongLog; ++i) {
                const QJsonArray r = rows[i].toArray();
                // The percent must arrive as a whole number, not as text that only looks like one.
                QCOMPARE(r[1].toString(), QString("int"));
                QCOMPARE(r[2].toInt(), i % 101);
                QCOMPARE(r[3].toString(), QString("101:A/B 102:A/B 103:A/B"));
                names << r[0].toString();
            }
        }
        // Comparing name by name after the row count has been checked rules out lost, doubled and
        // swapped rows together.
        for (int i = 1; i <= kLongLog; ++i)
            QCOMPARE(names[i - 1], QString("Ученик %1").arg(i));
    }

    // Bytes in the file that are not UTF-8 (a damaged database, or one
    // filled by another program) must not make the workbook unreadable.
    void damagedTextStaysReadable() {
        if (tbtest::onServer())
            QSKIP("a server keeps its texts in UTF-8 and refuses anything else");
        tbtest::ProgramFolder folder;
        auto c = folder.connection();
        QVERIFY(c->open());
        // The bytes D0 B0 are the Cyrillic а in UTF-8, and FF can occur nowhere in UTF-8. CAST
        // from a blob lets SQLite store them as text without checking.
        QVERIFY(
            c->exec("INSERT INTO Users (id, Name, Pass) VALUES (1, CAST(X'D0B0FF' AS TEXT), "
                    "'')"));
        // The attempt's own Name is empty, so the name expected below can only come from the Users
        // row with id 1.
        QVERIFY(
            c->exec("INSERT INTO Attempts (id, id_name, Name, Taken, Kind, NomerGlavy, "
                    "Uroven, Variant, RightCount, Total, Percent, Passed, Mark) VALUES (1, 1, "
                    "'', '2026-03-01 10:00:00', 'chapter', 1, 1, 1, 0, 1, 0, 0, NULL)"));
        QVERIFY(
            c->exec("INSERT INTO AttemptAnswers (id_attempt, Pos, id_test, Given, Otvet) "
                    "VALUES (1, 1, 7, CAST(X'FF' AS TEXT), 'A')"));
        const QString out = folder.path() + "/journal.xlsx";
        QString error;
        QVERIFY2(tb::exportResults(*c, out, &error), qPrintable(error));
        QString failure;
        const QJsonArray rows = attemptsSheet(out, &failure);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QCOMPARE(rows.size(), 2);
        // The bad byte must turn into the replacement character while the good letter before it
        // survives.
        const QString bad(QChar::ReplacementCharacter);
        QCOMPARE(rows[1].toArray()[0].toString(), QString("а") + bad);
        QCOMPARE(rows[1].toArray()[3].toString(), QString("7:%1/A").arg(bad));
    }

    // A text longer than a workbook's cell holds: the workbook is refused in
    // Russian and leaves nothing behind; CSV keeps the whole text.
    void textTooLongForACell() {
        tbtest::ProgramFolder folder;
        auto c = folder.connection();
        QVERIFY(c->open());
        // A cell holds 32,767 characters at most; 40,000 is clearly over.
        const QString longName(40000, QChar(u'Я'));
        QVERIFY(c->exec("INSERT INTO Users (id, Name, Pass) VALUES (1, ?, '')", {longName}));
        // These attempts carry no student id and have names of their own, so the long name occurs
        // only in the marks table.
        QVERIFY2(seedLongLog(*c), qPrintable(c->error()));
        const QString out = folder.path() + "/journal.xlsx";
        {
            QFile f(out);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("old");
        }
        const QStringList filesBefore =
            QDir(folder.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
        QString error;
        QVERIFY(!tb::exportResults(*c, out, &error));
        QVERIFY2(error.startsWith("Не удалось сохранить журнал") && error.contains("32 767"),
                 qPrintable(error));
        QCOMPARE(readAll(out), QByteArray("old"));
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
                 filesBefore);

        const QString csv = folder.path() + "/journal.csv";
        QVERIFY2(tb::exportResults(*c, csv, &error), qPrintable(error));
        // No chapter was added to Glava or Results, so the marks table has the name column alone
        // and the row is the bare name between two line breaks.
        QVERIFY(readAll(csv).contains("\r\n" + longName.toUtf8() + "\r\n"));
    }

    void refusedTargets_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("expected");
        QTest::newRow("other suffix") << "out.txt"
                                      << ".xlsx или .csv";
        // The folder must not be created on the way: the test ends by checking that the target
        // does not exist.
        QTest::newRow("no such folder") << "нет/out.csv"
                                        << "нет папки";
    }
    void refusedTargets() {
        QFETCH(QString, target);
        QFETCH(QString, expected);
        tbtest::ProgramFolder folder;
        auto c = folder.connection();
        QVERIFY(c->open());
        QString error;
        QVERIFY(!tb::exportResults(*c, folder.path() + "/" + target, &error));
        QVERIFY2(error.contains(expected), qPrintable(error));
        QVERIFY(!QFileInfo::exists(folder.path() + "/" + target));
    }

    void commandLine() {
        tbtest::ProgramFolder folder;
        QVERIFY(seed(folder));
        const QString out = folder.path() + "/из-командной-строки.csv";
        QProcess p;
        // Starts from the current environment, so that the program still finds its libraries, and
        // adds the one variable it reads the secret from.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The file's key, or on the server engine the server's password.
        env.insert("TEXTBOOK_DB_KEY",
                   tbtest::onServer() ? tbtest::testServer().password : folder.key());
        p.setProcessEnvironment(env);
        p.start(TEXTBOOK_DB, {"export-results", folder.dbPath(), out});
        QVERIFY(p.waitForFinished(60000));
        QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
        const QByteArray csv = readAll(out);
        QVERIFY(csv.startsWith(QByteArray("\xEF\xBB\xBF") + QByteArray(kHeadMarks) + "\r\n"));
        QVERIFY(csv.contains("'=1+1;итоговый"));

        // The finished QProcess is used again and keeps the environment set above, so only the
        // target differs. A refused suffix must end in exit code 2, while a successful export
        // gives 0.
        p.start(TEXTBOOK_DB, {"export-results", folder.dbPath(), folder.path() + "/x.txt"});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 2);
    }
};

QTEST_GUILESS_MAIN(TstResultsExport)
#include "tst_results_export.moc"
