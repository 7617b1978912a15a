#include "common/results/resultsexport.h"

#include "common/db/schema.h"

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
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "common/db/connection.h"

namespace tb {

namespace {

// Rows of cells in flat arrays, filled a cell at a time and handed to a sink
// a batch at a time: once the arrays have grown, a row costs no allocation.
// A cell is nothing, a whole number or a text as UTF-8 (the form both file
// formats take).
class RowBatch {
public:
    // DateTime: a stored time "YYYY-MM-DD HH:MM:SS" in text; a real date and
    // time in a workbook, so that it sorts and filters as one.
    enum Kind : quint8 { Empty, Number, Text, DateTime };
    struct Cell {
        Kind kind;
        qint64 number;
        // A text's bytes: where they begin in the batch's text store (ended
        // by a NUL there, for the workbook library) and how many.
        size_t at;
        size_t size;
    };

    void empty() { cells_.push_back({Empty, 0, 0, 0}); }
    void number(qint64 n) { cells_.push_back({Number, n, 0, 0}); }
    void text(QByteArrayView t) { addText(Text, t); }
    void dateTime(QByteArrayView t) { addText(t.isEmpty() ? Text : DateTime, t); }
    // A value as the engine gave it: a whole number stays one, anything else
    // is its text.
    void value(const QVariant& v) {
        if (!v.isValid() || v.isNull())
            empty();
        else if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int)
            number(v.toLongLong());
        else
            text(v.toString().toUtf8());
    }
    void endRow() { ends_.push_back(cells_.size()); }

    int rowCount() const { return int(ends_.size()); }
    size_t rowBegin(int r) const { return r == 0 ? 0 : ends_[size_t(r) - 1]; }
    size_t rowEnd(int r) const { return ends_[size_t(r)]; }
    const Cell& cell(size_t i) const { return cells_[i]; }
    const char* textData(const Cell& c) const { return texts_.data() + c.at; }
    QByteArrayView textOf(const Cell& c) const {
        return QByteArrayView(texts_.data() + c.at, qsizetype(c.size));
    }
    // Empties the batch and keeps its room.
    void clear() {
        cells_.clear();
        ends_.clear();
        texts_.clear();
    }

private:
    void addText(Kind kind, QByteArrayView t) {
        cells_.push_back({kind, 0, texts_.size(), size_t(t.size())});
        texts_.append(t.data(), size_t(t.size()));
        texts_.push_back('\0');
    }
    std::vector<Cell> cells_;
    std::vector<size_t> ends_;  // where each row's cells end
    std::string texts_;
};

// Rows read and formatted between two hand-overs to the sink, and so between
// two reports of progress.
constexpr int kBatchRows = 1000;

// Where the rows go: a workbook or a CSV file.
class Sink {
public:
    virtual ~Sink() = default;
    virtual bool beginSheet(const QString& name, const QStringList& header,
                            const QVector<double>& widths) = 0;
    // Takes the batch's rows; the batch is left empty, to be filled again.
    virtual bool addRows(RowBatch& rows) = 0;
    // Whether finish() has long work of its own (packing a workbook), a step
    // of the progress after the rows.
    virtual bool finishIsLong() const = 0;
    // Writes the file and moves it into place; wait is called now and then
    // while it works.
    virtual bool finish(const std::function<void()>& wait) = 0;
    const QString& error() const { return error_; }

protected:
    QString error_;
};

// ---------------------------------------------------------------- CSV

// csvField() on UTF-8: every character it looks at is ASCII, and no byte of
// a longer UTF-8 sequence is ASCII, so working on the bytes gives the same.
void appendCsvField(QByteArray& out, QByteArrayView text) {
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

class CsvSink : public Sink {
public:
    explicit CsvSink(const QString& path) : file_(path) {}

    bool open() {
        if (!file_.open(QIODevice::WriteOnly)) {
            error_ = file_.errorString();
            return false;
        }
        buffer_ = QByteArray("\xEF\xBB\xBF");
        return true;
    }
    bool beginSheet(const QString&, const QStringList& header, const QVector<double>&) override {
        // The tables follow one another, an empty line between them.
        if (sheets_++ > 0)
            buffer_ += "\r\n";
        RowBatch row;
        for (const QString& h : header)
            row.text(h.toUtf8());
        row.endRow();
        return addRows(row);
    }
    bool addRows(RowBatch& rows) override {
        for (int r = 0; r < rows.rowCount(); ++r) {
            for (size_t i = rows.rowBegin(r); i < rows.rowEnd(r); ++i) {
                if (i > rows.rowBegin(r))
                    buffer_ += ';';
                const RowBatch::Cell& c = rows.cell(i);
                if (c.kind == RowBatch::Number)
                    buffer_ += QByteArray::number(c.number);
                else if (c.kind != RowBatch::Empty)
                    appendCsvField(buffer_, rows.textOf(c));
            }
            buffer_ += "\r\n";
        }
        rows.clear();
        return buffer_.size() < kChunk || flush();
    }
    bool finishIsLong() const override { return false; }
    bool finish(const std::function<void()>&) override {
        if (!flush())
            return false;
        if (!file_.commit()) {
            error_ = file_.errorString();
            return false;
        }
        return true;
    }

private:
    static constexpr int kChunk = 1 << 20;
    bool flush() {
        if (file_.write(buffer_) != buffer_.size()) {
            error_ = file_.errorString();
            file_.cancelWriting();
            return false;
        }
        buffer_.clear();
        return true;
    }
    QSaveFile file_;
    QByteArray buffer_;
    int sheets_ = 0;
};

// ---------------------------------------------------------------- XLSX

// The workbook is written on a thread of its own: while the caller's thread
// reads the next rows from the database (the connection stays with it), this
// one turns the rows before them into the workbook's cells. A few batches
// wait between the two at most, so memory stays small whatever the log's
// length. Every call into the workbook library after open() is made on the
// writer thread, packing the workbook at the end included.
class XlsxSink : public Sink {
public:
    explicit XlsxSink(const QString& path) : target_(path) {}
    ~XlsxSink() override {
        if (writer_.joinable()) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                stop_ = true;
            }
            wake_.notify_all();
            writer_.join();
        }
        if (book_)
            workbook_close(book_);  // only on a failure; the temporary file goes with temp_
    }

    bool open() {
        // The workbook is written to a temporary file beside the target and
        // moved over it at the end.
        const QFileInfo info(target_);
        temp_ = std::make_unique<QTemporaryFile>(info.absolutePath() + QStringLiteral("/.") +
                                                 info.fileName() + QStringLiteral(".XXXXXX"));
        if (!temp_->open()) {
            error_ = temp_->errorString();
            return false;
        }
        temp_->close();
        tempName_ = QFile::encodeName(temp_->fileName());
        // Rows are written in order and go to disk as they come, so that a
        // log of any length needs little memory.
        lxw_workbook_options options{};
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
        try {
            writer_ = std::thread([this] { run(); });
        } catch (const std::system_error&) {
            error_ = QStringLiteral("не удалось начать запись книги: системе не хватает ресурсов");
            return false;
        }
        return true;
    }
    bool beginSheet(const QString& name, const QStringList& header,
                    const QVector<double>& widths) override {
        auto job = std::make_unique<Job>();
        job->kind = Job::Sheet;
        job->name = name;
        for (const QString& h : header)
            job->rows.text(h.toUtf8());
        job->rows.endRow();
        job->widths = widths;
        return post(std::move(job));
    }
    bool addRows(RowBatch& rows) override {
        auto job = takeSpare();
        job->kind = Job::Rows;
        std::swap(job->rows, rows);
        return post(std::move(job));
    }
    bool finishIsLong() const override { return true; }
    bool finish(const std::function<void()>& wait) override {
        auto job = std::make_unique<Job>();
        job->kind = Job::Finish;
        if (!post(std::move(job)))
            return false;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            while (!closed_ && !failed_) {
                wake_.wait_for(lock, std::chrono::milliseconds(100));
                if (wait && !closed_ && !failed_) {
                    lock.unlock();
                    wait();
                    lock.lock();
                }
            }
        }
        writer_.join();
        if (failed_) {
            error_ = writerError_;
            return false;
        }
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
    struct Job {
        enum Kind { Sheet, Rows, Finish } kind = Rows;
        QString name;  // Sheet: its name; rows holds the header row
        QVector<double> widths;
        RowBatch rows;
    };
    // Batches waiting for the writer, at most.
    static constexpr size_t kQueued = 4;

    // Hands a job to the writer; waits while the writer is behind. false
    // with error() once the writer has failed.
    bool post(std::unique_ptr<Job> job) {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!failed_ && queue_.size() >= kQueued)
            drained_.wait(lock);
        if (failed_) {
            error_ = writerError_;
            return false;
        }
        queue_.push_back(std::move(job));
        lock.unlock();
        wake_.notify_all();
        return true;
    }
    // A job whose batch has room from earlier rows, or a new one.
    std::unique_ptr<Job> takeSpare() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (spare_.empty())
            return std::make_unique<Job>();
        auto job = std::move(spare_.back());
        spare_.pop_back();
        return job;
    }

    // The writer thread.
    void run() {
        for (;;) {
            std::unique_ptr<Job> job;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [&] { return stop_ || !queue_.empty(); });
                if (stop_)
                    return;
                job = std::move(queue_.front());
                queue_.pop_front();
            }
            drained_.notify_all();
            QString error;
            bool ok = true;
            switch (job->kind) {
                case Job::Sheet:
                    ok = addSheet(*job, &error);
                    break;
                case Job::Rows:
                    ok = writeRows(job->rows, nullptr, &error);
                    break;
                case Job::Finish:
                    ok = check(workbook_close(book_), &error);
                    book_ = nullptr;
                    break;
            }
            std::lock_guard<std::mutex> lock(mutex_);
            if (!ok) {
                failed_ = true;
                writerError_ = error;
                drained_.notify_all();
                wake_.notify_all();
                return;
            }
            if (job->kind == Job::Finish) {
                closed_ = true;
                wake_.notify_all();
                return;
            }
            if (job->kind == Job::Rows) {
                job->rows.clear();
                spare_.push_back(std::move(job));
            }
        }
    }
    bool addSheet(const Job& job, QString* error) {
        sheet_ = workbook_add_worksheet(book_, job.name.toUtf8().constData());
        if (!sheet_) {
            *error = QStringLiteral("не удалось добавить лист «%1»").arg(job.name);
            return false;
        }
        for (int i = 0; i < job.widths.size(); ++i)
            worksheet_set_column(sheet_, lxw_col_t(i), lxw_col_t(i), job.widths[i], nullptr);
        worksheet_freeze_panes(sheet_, 1, 0);
        row_ = 0;
        return writeRows(job.rows, bold_, error);
    }
    bool writeRows(const RowBatch& rows, lxw_format* format, QString* error) {
        lxw_datetime when{};
        for (int r = 0; r < rows.rowCount(); ++r) {
            const size_t first = rows.rowBegin(r);
            for (size_t i = first; i < rows.rowEnd(r); ++i) {
                const RowBatch::Cell& c = rows.cell(i);
                const lxw_col_t col = lxw_col_t(i - first);
                lxw_error e = LXW_NO_ERROR;
                // Texts are always written as strings, never as formulas: a
                // name such as "=1+1" stays a name.
                if (c.kind == RowBatch::Number)
                    e = worksheet_write_number(sheet_, row_, col, double(c.number), format);
                else if (c.kind == RowBatch::DateTime && parseDateTime(rows.textOf(c), &when))
                    e = worksheet_write_datetime(sheet_, row_, col, &when, dateFormat_);
                else if (c.kind != RowBatch::Empty && c.size > 0)
                    e = writeString(col, rows.textOf(c), rows.textData(c), format);
                if (!check(e, error))
                    return false;
            }
            ++row_;
        }
        return true;
    }
    // The workbook's XML holds UTF-8 only: bytes that are not (a file
    // damaged or filled by another program) become replacement characters
    // instead of making the whole workbook unreadable.
    lxw_error writeString(lxw_col_t col, QByteArrayView text, const char* nulEnded,
                          lxw_format* format) {
        if (text.isValidUtf8())
            return worksheet_write_string(sheet_, row_, col, nulEnded, format);
        const QByteArray valid = QString::fromUtf8(text).toUtf8();
        return worksheet_write_string(sheet_, row_, col, valid.constData(), format);
    }
    // "YYYY-MM-DD HH:MM:SS"; anything else is written as the text it is.
    static bool parseDateTime(QByteArrayView t, lxw_datetime* out) {
        if (t.size() != 19 || t[4] != '-' || t[7] != '-' || t[10] != ' ' || t[13] != ':' ||
            t[16] != ':')
            return false;
        const auto num = [&](int at, int len, int* v) {
            *v = 0;
            for (int k = at; k < at + len; ++k) {
                if (t[k] < '0' || t[k] > '9')
                    return false;
                *v = *v * 10 + (t[k] - '0');
            }
            return true;
        };
        int sec = 0;
        if (!num(0, 4, &out->year) || !num(5, 2, &out->month) || !num(8, 2, &out->day) ||
            !num(11, 2, &out->hour) || !num(14, 2, &out->min) || !num(17, 2, &sec))
            return false;
        out->sec = sec;
        return out->year >= 1900 && out->month >= 1 && out->month <= 12 && out->day >= 1 &&
               out->day <= 31 && out->hour <= 23 && out->min <= 59 && sec <= 59;
    }
    static bool check(lxw_error e, QString* error) {
        if (e == LXW_NO_ERROR)
            return true;
        if (e == LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED)
            *error = QStringLiteral(
                "в ячейке книги помещается не больше 32 767 знаков, а один "
                "из текстов журнала длиннее; сохраните журнал в CSV.");
        else
            *error =
                QStringLiteral("ошибка записи книги (%1).").arg(QString::fromUtf8(lxw_strerror(e)));
        return false;
    }

    QString target_;
    std::unique_ptr<QTemporaryFile> temp_;
    QByteArray tempName_;
    // Made in open(), then the writer thread's alone.
    lxw_workbook* book_ = nullptr;
    lxw_worksheet* sheet_ = nullptr;
    lxw_format* bold_ = nullptr;
    lxw_format* dateFormat_ = nullptr;
    lxw_row_t row_ = 0;

    std::thread writer_;
    std::mutex mutex_;
    std::condition_variable wake_;     // for the writer: a job, or stop; for finish(): closed
    std::condition_variable drained_;  // for post(): room in the queue, or a failure
    std::deque<std::unique_ptr<Job>> queue_;
    std::vector<std::unique_ptr<Job>> spare_;
    bool stop_ = false;
    bool failed_ = false;
    bool closed_ = false;
    QString writerError_;
};

// ---------------------------------------------------------------- the data

struct Student {
    qint64 id;
    QString name;
};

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
        if (!st.error().isEmpty() || !st.isValid()) {
            *error = st.error();
            return false;
        }
    }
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
        return r != 0 ? r < 0 : a.id < b.id;
    });

    // The journal may hold two rows of one student and chapter: the higher
    // mark of each field stands.
    std::map<std::pair<qint64, qint64>, std::array<QVariant, 4>> marks;
    {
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

    QVector<double> widths{32};
    for (int i = 0; i < chapters.size() * 4; ++i)
        widths << 14;
    if (!sink.beginSheet(QStringLiteral("Оценки"), marksHeader(chapters), widths)) {
        *error = sink.error();
        return false;
    }
    RowBatch rows;
    for (const Student& s : students) {
        rows.text(s.name.toUtf8());
        for (qint64 ch : chapters) {
            const auto it = marks.find({s.id, ch});
            for (int k = 0; k < 4; ++k) {
                if (it == marks.end())
                    rows.empty();
                else
                    rows.value(it->second[k]);
            }
        }
        rows.endRow();
        if (rows.rowCount() >= kBatchRows && !sink.addRows(rows)) {
            *error = sink.error();
            return false;
        }
    }
    if (!sink.addRows(rows)) {
        *error = sink.error();
        return false;
    }
    return true;
}

// A text column's value as UTF-8, straight from the engine; a text that is
// not UTF-8 is taken as QString takes it (damaged bytes become replacement
// characters), as everywhere else in the program.
QByteArrayView textOf(const Statement& st, int i, QByteArray* scratch) {
    if (st.isNull(i))
        return {};
    const QByteArrayView t = st.textView(i);
    if (t.isValidUtf8())
        return t;
    *scratch = QString::fromUtf8(t).toUtf8();
    return *scratch;
}

// A whole number as decimal digits.
void appendNumber(QByteArray& out, qint64 n) {
    char digits[24];
    const auto r = std::to_chars(digits, digits + sizeof digits, n);
    out.append(digits, r.ptr - digits);
}

// Progress counts the rows and then extraSteps more, for what the sink does
// after them; *steps is set to the whole count.
bool writeAttempts(Connection& c, Sink& sink, QString* error, const ExportProgress& progress,
                   qint64 extraSteps, qint64* steps) {
    qint64 total = 0;
    // A textbook without the attempt log has kept no attempts: the sheet is
    // there, with its heading only.
    const bool log = hasAttemptLog(c);
    *steps = extraSteps;
    if (log) {
        Statement st = c.prepare(QStringLiteral("SELECT COUNT(*) FROM \"Attempts\""));
        if (!st.next()) {
            *error = st.error();
            return false;
        }
        total = st.value(0).toLongLong();
        *steps = total + extraSteps;
    }
    if (!sink.beginSheet(QStringLiteral("Попытки"), attemptsHeader(),
                         {20, 32, 14, 8, 9, 9, 8, 8, 10, 7, 8, 60})) {
        *error = sink.error();
        return false;
    }
    if (!log) {
        if (progress)
            progress(0, extraSteps);
        return true;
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
    bool haveAnswer = an.next();
    RowBatch rows;
    QByteArray answers, scratch;
    qint64 done = 0;
    const auto handOver = [&] {
        if (!sink.addRows(rows)) {
            *error = sink.error();
            return false;
        }
        if (progress)
            progress(done, total + extraSteps);
        return true;
    };
    while (at.next()) {
        const qint64 id = at.intValue(0);
        answers.clear();
        while (haveAnswer && an.intValue(0) < id)
            haveAnswer = an.next();  // answers of a removed attempt
        // "id:given/right" for each question, "-" for no answer; built as
        // UTF-8 straight from the engine's values, as the log is long.
        while (haveAnswer && an.intValue(0) == id) {
            if (!answers.isEmpty())
                answers += ' ';
            appendNumber(answers, an.intValue(1));
            answers += ':';
            const QByteArrayView given = an.textView(2);
            if (given.isEmpty())
                answers += '-';
            else
                answers += given;
            answers += '/';
            answers += an.textView(3);
            haveAnswer = an.next();
        }
        rows.dateTime(textOf(at, 1, &scratch));
        rows.text(textOf(at, 2, &scratch));
        rows.text(at.textView(3) == QByteArrayView("final") ? QByteArrayView("итоговый")
                                                            : QByteArrayView("глава"));
        for (int i = 4; i <= 9; ++i)
            rows.value(at.value(i));
        const QVariant passed = at.value(10);
        if (passed.isNull() || !passed.isValid())
            rows.empty();
        else
            rows.text(passed.toLongLong() ? QByteArrayView("да") : QByteArrayView("нет"));
        rows.value(at.value(11));
        rows.text(answers);
        rows.endRow();
        ++done;
        if (rows.rowCount() >= kBatchRows && !handOver())
            return false;
    }
    if (!at.error().isEmpty() || !an.error().isEmpty()) {
        *error = at.error().isEmpty() ? an.error() : at.error();
        return false;
    }
    if (!handOver())
        return false;
    return true;
}

}  // namespace

ExportFormat exportFormatFor(const QString& path) {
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
    QString e;
    auto fail = [&](const QString& why) {
        if (error)
            *error = QStringLiteral("Не удалось сохранить журнал в «%1»: %2").arg(path, why);
        return false;
    };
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
    // Packing a workbook takes about as long as all its rows; it counts as
    // one step more, so that the window shows it still working meanwhile.
    const qint64 extraSteps = sink->finishIsLong() ? 1 : 0;
    qint64 steps = 0;
    if (!writeMarks(c, *sink, &e) || !writeAttempts(c, *sink, &e, progress, extraSteps, &steps))
        return fail(e);
    const auto wait = [&] {
        if (progress)
            progress(steps - extraSteps, steps);
    };
    if (!sink->finish(wait))
        return fail(sink->error());
    if (progress && extraSteps > 0)
        progress(steps, steps);
    return true;
}

}  // namespace tb
