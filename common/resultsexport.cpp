/*
 * Reads marks and attempts from the database and writes them as two tables through one small
 * output interface, with one implementation for CSV and one for XLSX. exportResults() checks the
 * path and connection, opens the sink that fits the suffix, then runs writeMarks(),
 * writeAttempts() and finish() in that order. Both writers turn query results into rows of typed
 * cells, and the sink decides how a cell looks in its format. A sink must be opened first, then
 * given a table heading before its rows, and the target is replaced only in finish(). A failing
 * step returns false with a message, and destroying the unfinished sink discards the temporary
 * output.
 */
#include "common/resultsexport.h"

#include <xlsxwriter.h>

#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QSaveFile>
#include <QTemporaryFile>
#include <QVariant>
#include <QVector>

#include <algorithm>
#include <array>
#include <filesystem>
#include <map>
#include <memory>
#include <set>

#include "common/connection.h"

namespace tb {

namespace {

// One cell of a row: nothing, a whole number or a text (as UTF-8, the form
// both file formats take).
struct Cell {
    // DateTime: a stored time "YYYY-MM-DD HH:MM:SS" in text; a real date and
    // time in a workbook, so that it sorts and filters as one.
    enum Kind { Empty, Number, Text, DateTime } kind = Empty;
    qint64 number = 0;
    QByteArray text;

    // Chooses the cell kind from the type the value arrives with. A null stays Empty, so a missing
    // mark shows as a blank and not as 0. An integer becomes a Number; other types go through
    // toString(), so a double 4.5 is stored as the text "4.5".
    static Cell of(const QVariant& v) {
        Cell c;
        if (!v.isValid() || v.isNull())
            return c;
        if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int) {
            c.kind = Number;
            c.number = v.toLongLong();
        } else {
            c.kind = Text;
            c.text = v.toString().toUtf8();
        }
        return c;
    }
    static Cell num(qint64 n) {
        Cell c;
        c.kind = Number;
        c.number = n;
        return c;
    }
    static Cell str(const QString& t) { return utf8(t.toUtf8()); }
    // Only labels the text as a time. Its form is checked later by XlsxSink::addRow(), while
    // CsvSink writes the text unchanged. An empty string stays Text.
    static Cell dateTime(const QString& t) {
        Cell c = str(t);
        if (!t.isEmpty())
            c.kind = DateTime;
        return c;
    }
    static Cell utf8(const QByteArray& t) {
        Cell c;
        c.kind = Text;
        c.text = t;
        return c;
    }
};

using Row = QVector<Cell>;

// Where the rows go: a workbook or a CSV file.
class Sink {
public:
    // exportResults() owns the sink through a pointer to this base, so the destructor has to be
    // virtual for the temporary output of a derived sink to be released.
    virtual ~Sink() = default;
    // Starts a new table, which receives the rows added from then on. The widths stand in the same
    // column order as the header.
    virtual bool beginSheet(const QString& name, const QStringList& header,
                            const QVector<double>& widths) = 0;
    virtual bool addRow(const Row& row) = 0;
    // Writes the file and moves it into place.
    virtual bool finish() = 0;
    const QString& error() const { return error_; }

protected:
    // Set by the derived sink before it returns false; callers read it only after such a failure.
    QString error_;
};

// ---------------------------------------------------------------- CSV

// csvField() on UTF-8: every character it looks at is ASCII, and no byte of
// a longer UTF-8 sequence is ASCII, so working on the bytes gives the same.
void appendCsvField(QByteArray& out, const QByteArray& text) {
    // Formula and quoting are decided separately and may both apply. The text -5;"a" begins with
    // "-" and holds ";" and quotes, so it comes out as "'-5;""a""". The apostrophe goes inside the
    // opening quote, as it is part of the field's content.
    bool formula = false;
    if (!text.isEmpty()) {
        const char first = text.front();
        formula = first == '=' || first == '+' || first == '-' || first == '@' || first == '\t' ||
                  first == '\r';
    }
    const bool quote =
        text.contains(';') || text.contains('"') || text.contains('\n') || text.contains('\r');
    if (quote)
        out += '"';
    if (formula)
        out += '\'';
    if (quote) {
        for (const char ch : text) {
            if (ch == '"')
                out += '"';
            out += ch;
        }
        out += '"';
    } else {
        out += text;
    }
}

// Gathers the CSV text in memory and hands it to a QSaveFile in large pieces. The target changes
// only at commit(); a sink destroyed before that leaves it as it was.
class CsvSink : public Sink {
public:
    explicit CsvSink(const QString& path) : file_(path) {}

    bool open() {
        if (!file_.open(QIODevice::WriteOnly)) {
            error_ = file_.errorString();
            return false;
        }
        // The byte-order mark goes into the buffer first, so it precedes the first heading. open()
        // must therefore come before beginSheet().
        buffer_ = QByteArray("\xEF\xBB\xBF");
        return true;
    }
    // CSV has neither sheet names nor column widths, so both are ignored. The titles go through
    // addRow() and get the same escaping as data.
    bool beginSheet(const QString&, const QStringList& header, const QVector<double>&) override {
        // The tables follow one another, an empty line between them.
        if (sheets_++ > 0)
            buffer_ += "\r\n";
        Row row;
        for (const QString& h : header)
            row.push_back(Cell::str(h));
        return addRow(row);
    }
    bool addRow(const Row& row) override {
        for (int i = 0; i < row.size(); ++i) {
            if (i > 0)
                buffer_ += ';';
            // An Empty cell adds nothing between its separators, which keeps later columns in
            // place. A Number is written bare, without csvField()'s apostrophe, so -5 remains a
            // number.
            const Cell& c = row[i];
            if (c.kind == Cell::Number)
                buffer_ += QByteArray::number(c.number);
            else if (c.kind == Cell::Text || c.kind == Cell::DateTime)
                appendCsvField(buffer_, c.text);
        }
        buffer_ += "\r\n";
        // The buffer goes to the file only once it has reached kChunk; until then the row counts
        // as written, and a disk error may surface at a later row or in finish().
        return buffer_.size() < kChunk || flush();
    }
    bool finish() override {
        // The last piece is usually shorter than kChunk and still in memory, so it has to be
        // written before commit().
        if (!flush())
            return false;
        if (!file_.commit()) {
            error_ = file_.errorString();
            return false;
        }
        return true;
    }

private:
    // 1 << 20 is 1048576 bytes. It is a threshold and not a limit: the buffer passes it by up to
    // the rest of the row that crossed it.
    static constexpr int kChunk = 1 << 20;
    bool flush() {
        if (file_.write(buffer_) != buffer_.size()) {
            error_ = file_.errorString();
            // After a short write the file must not replace the target. cancelWriting() makes a
            // later commit() fail as well.
            file_.cancelWriting();
            return false;
        }
        buffer_.clear();
        return true;
    }
    QSaveFile file_;
    QByteArray buffer_;
    // Tables begun so far; zero means that no separating empty line is needed yet.
    int sheets_ = 0;
};

// ---------------------------------------------------------------- XLSX

class XlsxSink : public Sink {
public:
    explicit XlsxSink(const QString& path) : target_(path) {}
    // The destructor body runs before the members are destroyed, so the workbook is closed before
    // temp_ removes its file.
    ~XlsxSink() override {
        if (book_)
            workbook_close(book_);  // only on a failure; the temporary file goes with temp_
    }

    bool open() {
        // The workbook is written to a temporary file beside the target and
        // moved over it at the end.
        const QFileInfo info(target_);
        // The temporary file sits in the target's own folder so that the final rename stays within
        // one file system. QTemporaryFile replaces the XXXXXX with characters that make the name
        // unique.
        temp_ = std::make_unique<QTemporaryFile>(info.absolutePath() + QStringLiteral("/.") +
                                                 info.fileName() + QStringLiteral(".XXXXXX"));
        if (!temp_->open()) {
            error_ = temp_->errorString();
            return false;
        }
        // Only the reserved name is needed from here on: the library opens the file by that name
        // itself. The object is kept because it deletes the file when destroyed.
        temp_->close();
        tempName_ = QFile::encodeName(temp_->fileName());
        // Rows are written in order and go to disk as they come, so that a
        // log of any length needs little memory.
        lxw_workbook_options options{};
        // In this mode the library keeps just the current row in memory, so cells must be written
        // row by row from the top. Going back to an earlier row would not work.
        options.constant_memory = LXW_TRUE;
        book_ = workbook_new_opt(tempName_.constData(), &options);
        if (!book_) {
            error_ = QStringLiteral("не удалось начать книгу");
            return false;
        }
        bold_ = workbook_add_format(book_);
        format_set_bold(bold_);
        dateFormat_ = workbook_add_format(book_);
        format_set_num_format(dateFormat_, "yyyy-mm-dd hh:mm:ss");
        return true;
    }
    bool beginSheet(const QString& name, const QStringList& header,
                    const QVector<double>& widths) override {
        sheet_ = workbook_add_worksheet(book_, name.toUtf8().constData());
        if (!sheet_) {
            error_ = QStringLiteral("не удалось добавить лист «%1»").arg(name);
            return false;
        }
        for (int i = 0; i < widths.size(); ++i)
            worksheet_set_column(sheet_, lxw_col_t(i), lxw_col_t(i), widths[i], nullptr);
        // Keeps the title row in view while the data scrolls.
        worksheet_freeze_panes(sheet_, 1, 0);
        // Row numbers start again for each sheet: titles take row 0 and data begins at row 1.
        row_ = 0;
        for (int i = 0; i < header.size(); ++i)
            if (!check(worksheet_write_string(sheet_, 0, lxw_col_t(i),
                                              header[i].toUtf8().constData(), bold_)))
                return false;
        row_ = 1;
        return true;
    }
    bool addRow(const Row& row) override {
        lxw_datetime when{};
        for (int i = 0; i < row.size(); ++i) {
            const Cell& c = row[i];
            lxw_error e = LXW_NO_ERROR;
            // Texts are always written as strings, never as formulas: a name
            // such as "=1+1" stays a name.
            if (c.kind == Cell::Number)
                e = worksheet_write_number(sheet_, row_, lxw_col_t(i), double(c.number), nullptr);
            else if (c.kind == Cell::DateTime && parseDateTime(c.text, &when))
                e = worksheet_write_datetime(sheet_, row_, lxw_col_t(i), &when, dateFormat_);
            else if (c.kind != Cell::Empty && !c.text.isEmpty())
                e = worksheet_write_string(sheet_, row_, lxw_col_t(i), c.text.constData(), nullptr);
            // An Empty cell or an empty text leaves e at LXW_NO_ERROR, so it is passed over
            // without creating a cell. A DateTime that does not parse falls through to the string
            // branch.
            if (!check(e))
                return false;
        }
        ++row_;
        return true;
    }
    bool finish() override {
        const lxw_error e = workbook_close(book_);
        // workbook_close() frees the workbook even when it reports an error. The pointer is
        // cleared before the check so that the destructor does not close it a second time.
        book_ = nullptr;
        if (!check(e))
            return false;
        // With an error_code the rename reports failure instead of throwing. If it fails, temp_
        // still removes the temporary file; if it succeeds, nothing is left under the temporary
        // name.
        std::error_code ec;
        // Replaces the target in one step where the system can.
        std::filesystem::rename(std::filesystem::u8path(temp_->fileName().toStdString()),
                                std::filesystem::u8path(target_.toStdString()), ec);
        if (ec) {
            error_ = QString::fromLocal8Bit(ec.message().c_str());
            return false;
        }
        return true;
    }

private:
    // "YYYY-MM-DD HH:MM:SS"; anything else is written as the text it is.
    static bool parseDateTime(const QByteArray& t, lxw_datetime* out) {
        // The length test comes first because the fixed positions read here and in num() all rely
        // on 19 bytes being present.
        if (t.size() != 19 || t[4] != '-' || t[7] != '-' || t[10] != ' ' || t[13] != ':' ||
            t[16] != ':')
            return false;
        // Reads exactly len digits, refusing signs and spaces. For "2024-03-05 09:07:00", num(5,
        // 2) goes from 0 to 3 and gives month 3.
        const auto num = [&](int at, int len, int* v) {
            *v = 0;
            for (int k = at; k < at + len; ++k) {
                if (t[k] < '0' || t[k] > '9')
                    return false;
                *v = *v * 10 + (t[k] - '0');
            }
            return true;
        };
        // The library's seconds field is a double, so the digits are read into an int first and
        // copied over.
        int sec = 0;
        if (!num(0, 4, &out->year) || !num(5, 2, &out->month) || !num(8, 2, &out->day) ||
            !num(11, 2, &out->hour) || !num(14, 2, &out->min) || !num(17, 2, &sec))
            return false;
        out->sec = sec;
        // The lower bound of 1900 follows the workbook's date system, which has no earlier dates.
        // A time such as "1899-12-31 10:00:00" therefore stays text.
        return out->year >= 1900 && out->month >= 1 && out->month <= 12 && out->day >= 1 &&
               out->day <= 31 && out->hour <= 23 && out->min <= 59 && sec <= 59;
    }
    // Turns a library code into the sink's convention: true to go on, or false with error_ filled.
    bool check(lxw_error e) {
        if (e == LXW_NO_ERROR)
            return true;
        error_ = QString::fromUtf8(lxw_strerror(e));
        return false;
    }
    QString target_;
    std::unique_ptr<QTemporaryFile> temp_;
    QByteArray tempName_;
    // Non-null from a successful open() until finish(). The sheet and the formats below belong to
    // the workbook and are freed with it, so they must not be used after it closes.
    lxw_workbook* book_ = nullptr;
    lxw_worksheet* sheet_ = nullptr;
    lxw_format* bold_ = nullptr;
    lxw_format* dateFormat_ = nullptr;
    lxw_row_t row_ = 0;
};

// ---------------------------------------------------------------- the data

struct Student {
    qint64 id;
    QString name;
};

// Writes one row per student, with four cells for each chapter. It loads chapters, students and
// marks into memory first, then joins them by student id and chapter number, so a student without
// marks still gets a row.
bool writeMarks(Connection& c, Sink& sink, QString* error) {
    // Chapters: those of Glava and any that only marks still name.
    std::set<qint64> chapterSet;
    {
        Statement st = c.prepare(
            QStringLiteral("SELECT \"Nomer\" FROM \"Glava\" WHERE \"Nomer\" IS NOT NULL UNION "
                           "SELECT \"NomerGlavy\" FROM \"Results\" WHERE \"NomerGlavy\" IS NOT "
                           "NULL"));
        while (st.next()) {
            bool ok = false;
            const qint64 n = st.value(0).toLongLong(&ok);
            if (ok)
                chapterSet.insert(n);
        }
        // next() also returns false when a query fails, so the end of the loop alone does not
        // prove that everything was read. The same test follows the other queries here.
        if (!st.error().isEmpty() || !st.isValid()) {
            *error = st.error();
            return false;
        }
    }
    // The set yields each chapter once in ascending order. This one list drives the titles, the
    // widths and the cells, which keeps the columns aligned.
    const QList<qint64> chapters(chapterSet.begin(), chapterSet.end());

    QVector<Student> students;
    {
        Statement st = c.prepare(QStringLiteral("SELECT \"id\", \"Name\" FROM \"Users\""));
        while (st.next())
            students.push_back({st.value(0).toLongLong(), st.value(1).toString()});
        if (!st.error().isEmpty() || !st.isValid()) {
            *error = st.error();
            return false;
        }
    }
    // Names in the order of the Russian alphabet; the engine's own ordering
    // folds only Latin letters.
    QCollator collator{QLocale(QLocale::Russian, QLocale::Russia)};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(students.begin(), students.end(), [&](const Student& a, const Student& b) {
        const int r = collator.compare(a.name, b.name);
        // Names that differ only in letter case compare as equal, and the id then decides.
        // "Иванов" with id 3 comes before "иванов" with id 7, so the order is the same on every
        // export.
        return r != 0 ? r < 0 : a.id < b.id;
    });

    // The journal may hold two rows of one student and chapter: the higher
    // mark of each field stands.
    std::map<std::pair<qint64, qint64>, std::array<QVariant, 4>> marks;
    {
        // MAX works on each column by itself and ignores nulls. Two rows with Tur1 and Tur2 of 3,
        // 5 and 4, 2 give 4, 5, a pair that neither row holds. A field that is null in all the
        // rows stays null and becomes an empty cell.
        Statement st = c.prepare(QStringLiteral(
            "SELECT \"id_name\", \"NomerGlavy\", MAX(\"Tur1\"), MAX(\"Tur2\"), MAX(\"Tur3\"), "
            "MAX(\"Itog\") FROM \"Results\" GROUP BY \"id_name\", \"NomerGlavy\""));
        while (st.next())
            marks[{st.value(0).toLongLong(), st.value(1).toLongLong()}] = {
                st.value(2), st.value(3), st.value(4), st.value(5)};
        if (!st.error().isEmpty() || !st.isValid()) {
            *error = st.error();
            return false;
        }
    }

    // One width for the name and four per chapter, matching marksHeader(): three chapters make 13
    // columns.
    QVector<double> widths{32};
    for (int i = 0; i < chapters.size() * 4; ++i)
        widths << 14;
    if (!sink.beginSheet(QStringLiteral("Оценки"), marksHeader(chapters), widths)) {
        *error = sink.error();
        return false;
    }
    Row row;
    for (const Student& s : students) {
        row.clear();
        row.push_back(Cell::str(s.name));
        for (qint64 ch : chapters) {
            // find() does not add missing keys as operator[] would. A pair without marks still
            // gets four empty cells, or the following chapters would slide to the left.
            const auto it = marks.find({s.id, ch});
            for (int k = 0; k < 4; ++k)
                row.push_back(it == marks.end() ? Cell() : Cell::of(it->second[k]));
        }
        if (!sink.addRow(row)) {
            *error = sink.error();
            return false;
        }
    }
    return true;
}

// Writes one row per attempt, merging the attempts with their answers in a single pass. The left
// join keeps attempts whose student is no longer in Users; the name then comes from the attempt
// itself, while a name present in Users takes precedence.
bool writeAttempts(Connection& c, Sink& sink, QString* error, const ExportProgress& progress) {
    qint64 total = 0;
    {
        Statement st = c.prepare(QStringLiteral("SELECT COUNT(*) FROM \"Attempts\""));
        if (!st.next()) {
            *error = st.error();
            return false;
        }
        total = st.value(0).toLongLong();
    }
    // The widths, attemptsHeader() and the row built below each hold twelve entries in the same
    // order; a new column has to be added to all three.
    if (!sink.beginSheet(QStringLiteral("Попытки"), attemptsHeader(),
                         {20, 32, 14, 8, 9, 9, 8, 8, 10, 7, 8, 60})) {
        *error = sink.error();
        return false;
    }
    // Both walks go by attempt id, so the answers of each attempt are read
    // right after it, in one pass over each table.
    Statement at = c.prepare(QStringLiteral(
        "SELECT a.\"id\", a.\"Taken\", COALESCE(u.\"Name\", a.\"Name\"), a.\"Kind\", "
        "a.\"NomerGlavy\", a.\"Uroven\", a.\"Variant\", a.\"RightCount\", a.\"Total\", "
        "a.\"Percent\", a.\"Passed\", a.\"Mark\" FROM \"Attempts\" a LEFT JOIN \"Users\" u "
        "ON u.\"id\" = a.\"id_name\" ORDER BY a.\"id\""));
    Statement an =
        c.prepare(QStringLiteral("SELECT \"id_attempt\", \"id_test\", \"Given\", \"Otvet\" FROM "
                                 "\"AttemptAnswers\" ORDER BY \"id_attempt\", \"Pos\""));
    if (!at.isValid() || !an.isValid()) {
        *error = at.isValid() ? an.error() : at.error();
        return false;
    }
    // The answer cursor runs one row ahead: the loops below look at the current answer before
    // deciding which attempt it belongs to.
    bool haveAnswer = an.next();
    Row row;
    QByteArray answers;
    qint64 done = 0;
    while (at.next()) {
        const qint64 id = at.intValue(0);
        answers.clear();
        // Depends on both queries being sorted by attempt id. With attempts 3 and 5 and answers
        // for 3, 3, 4, 5, attempt 3 takes two and stops at 4; attempt 5 skips the 4 and takes the
        // last.
        while (haveAnswer && an.intValue(0) < id)
            haveAnswer = an.next();  // answers of a removed attempt
        // "id:given/right" for each question, "-" for no answer; built as
        // UTF-8 straight from the engine's values, as the log is long.
        while (haveAnswer && an.intValue(0) == id) {
            if (!answers.isEmpty())
                answers += ' ';
            // Question 12 answered "2" where "3" is right, then question 15 left blank where "1"
            // is right, give "12:2/3 15:-/1".
            answers += QByteArray::number(an.intValue(1));
            answers += ':';
            // The view does not own its bytes, so it is used up before an.next() moves the cursor.
            const QByteArrayView given = an.textView(2);
            if (given.isEmpty())
                answers += '-';
            else
                answers += given;
            answers += '/';
            answers += an.textView(3);
            haveAnswer = an.next();
        }
        const bool final = at.value(3).toString() == QLatin1String("final");
        // Three states are kept apart: null gives an empty cell, zero gives "нет" and any other
        // number gives "да".
        const QVariant passed = at.value(10);
        row.clear();
        row << Cell::dateTime(at.value(1).toString()) << Cell::str(at.value(2).toString())
            << Cell::str(final ? QStringLiteral("итоговый") : QStringLiteral("глава"))
            << Cell::of(at.value(4)) << Cell::of(at.value(5)) << Cell::of(at.value(6))
            << Cell::of(at.value(7)) << Cell::of(at.value(8)) << Cell::of(at.value(9))
            << (passed.isNull() || !passed.isValid()
                    ? Cell()
                    : Cell::str(passed.toLongLong() ? QStringLiteral("да") : QStringLiteral("нет")))
            << Cell::of(at.value(11)) << Cell::utf8(answers);
        if (!sink.addRow(row)) {
            *error = sink.error();
            return false;
        }
        // Reporting every 2000 rows keeps the callback's cost low. With 4500 attempts this line
        // calls it after rows 2000 and 4000.
        if (progress && (++done % 2000 == 0))
            progress(done, total);
    }
    // A failed read of the answers also ends the merge loop, and the remaining attempts would be
    // written without answers. Checking both statements here turns that into a failed export.
    if (!at.error().isEmpty() || !an.error().isEmpty()) {
        *error = at.error().isEmpty() ? an.error() : at.error();
        return false;
    }
    if (progress)
        progress(total, total);
    return true;
}

}  // namespace

ExportFormat exportFormatFor(const QString& path) {
    // suffix() takes what follows the last dot, so "marks.2024.XLSX" gives "xlsx" and
    // "marks.csv.bak" is Unknown.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("xlsx"))
        return ExportFormat::Xlsx;
    if (suffix == QLatin1String("csv"))
        return ExportFormat::Csv;
    return ExportFormat::Unknown;
}

QString csvField(const QString& text) {
    QByteArray out;
    appendCsvField(out, text.toUtf8());
    return QString::fromUtf8(out);
}

// Gives the name column and then four titles per chapter, in the order in which writeMarks() fills
// the cells: three levels, then the total.
QStringList marksHeader(const QList<qint64>& chapters) {
    QStringList h{QStringLiteral("ФИО")};
    for (qint64 ch : chapters) {
        const QString n = QString::number(ch);
        h << QStringLiteral("Глава %1: 1 уровень").arg(n)
          << QStringLiteral("Глава %1: 2 уровень").arg(n)
          << QStringLiteral("Глава %1: 3 уровень").arg(n)
          << QStringLiteral("Глава %1: итог").arg(n);
    }
    return h;
}

QStringList attemptsHeader() {
    return {QStringLiteral("Дата и время"), QStringLiteral("ФИО"),
            QStringLiteral("Тест"),         QStringLiteral("Глава"),
            QStringLiteral("Уровень"),      QStringLiteral("Вариант"),
            QStringLiteral("Верно"),        QStringLiteral("Всего"),
            QStringLiteral("Процент"),      QStringLiteral("Сдан"),
            QStringLiteral("Оценка"),       QStringLiteral("Ответы (вопрос:ответ/верный)")};
}

bool exportResults(Connection& c, const QString& path, QString* error,
                   const ExportProgress& progress) {
    // The writers store their message without checking the pointer, so they get this local string.
    // The caller's pointer may be null and is tested only in fail().
    QString e;
    // Passing both values to one arg() call fills them in a single pass, so a "%2" inside the path
    // is not taken for a placeholder.
    auto fail = [&](const QString& why) {
        if (error)
            *error = QStringLiteral("Не удалось сохранить журнал в «%1»: %2").arg(path, why);
        return false;
    };
    // The checks run before a sink is opened, so a wrong suffix, a folder given as the target or a
    // closed connection creates no temporary file.
    const ExportFormat format = exportFormatFor(path);
    if (format == ExportFormat::Unknown)
        return fail(QStringLiteral("нужен файл .xlsx или .csv."));
    const QFileInfo info(path);
    if (info.isDir())
        return fail(QStringLiteral("это папка."));
    if (!info.absoluteDir().exists())
        return fail(
            QStringLiteral("нет папки %1.").arg(QDir::toNativeSeparators(info.absolutePath())));
    if (!c.isOpen())
        return fail(QStringLiteral("нет соединения с базой данных."));

    // From here an early return destroys the sink, which drops the partly written output and
    // leaves the target alone.
    std::unique_ptr<Sink> sink;
    if (format == ExportFormat::Csv) {
        auto csv = std::make_unique<CsvSink>(info.absoluteFilePath());
        if (!csv->open())
            return fail(csv->error());
        sink = std::move(csv);
    } else {
        auto xlsx = std::make_unique<XlsxSink>(info.absoluteFilePath());
        if (!xlsx->open())
            return fail(xlsx->error());
        sink = std::move(xlsx);
    }
    if (!writeMarks(c, *sink, &e) || !writeAttempts(c, *sink, &e, progress))
        return fail(e);
    // The target is replaced only here, after both tables have been written without error.
    if (!sink->finish())
        return fail(sink->error());
    return true;
}

}  // namespace tb
