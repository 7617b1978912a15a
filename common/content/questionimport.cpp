/*
 * Stores a bank's questions as rows of one test and as HTML pages, in an order that lets a failed
 * import be taken back. plan() fixes the numbers and page paths, and run() works from them, so
 * plan() must succeed first. run() checks that the numbers still hold, inserts the rows in an open
 * transaction, writes the pages to a temporary folder, copies the pages to be replaced, commits,
 * and then renames the pages into place. Before the commit, returning is enough to drop the work;
 * after it, undoMoves() has to take back files and rows.
 */
#include "common/content/questionimport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <filesystem>
#include <system_error>

#include "common/content/questionpage.h"
#include "common/course/pagepaths.h"
#include "common/db/connection.h"

namespace tb {

bool nextFreeQuestionNumber(Connection& c, qint64 chapter, qint64 level, qint64 variant,
                            qint64* number, QString* error) {
    Statement st = c.prepare(QStringLiteral(
        "SELECT MAX(Nomer) FROM Test WHERE NomerGlavy = ? AND Uroven = ? AND Variant = ?"));
    if (!st.isValid()) {
        if (error)
            *error = c.error();
        return false;
    }
    st.bind(1, chapter);
    st.bind(2, level);
    st.bind(3, variant);
    if (!st.next()) {
        if (!st.error().isEmpty()) {
            if (error)
                *error = st.error();
            return false;
        }
        *number = 1;
        return true;
    }
    bool ok = false;
    // MAX over no rows still yields one row, holding NULL; that does not convert to a number, so
    // ok is false and the test starts at 1. Gaps are not filled: a test with numbers 1, 2 and 5
    // gets 6.
    const qint64 highest = st.value(0).toLongLong(&ok);
    *number = ok ? highest + 1 : 1;
    return true;
}

QuestionImporter::QuestionImporter(Connection& c, ImportTarget target)
    : c_(c), target_(std::move(target)) {
    // The folder is cut from the path of a sample page; the three "1" arguments only complete that
    // path.
    folder_ =
        QFileInfo(questionPagePath(target_.programFolder, QString::number(target_.chapter),
                                   QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1")))
            .absolutePath();
    stylesheet_ = questionStylesheetHref(target_.programFolder);
}

// The result is false in every case, so that a check in plan() can report and leave in one
// statement.
bool QuestionImporter::fail(const QString& message, QString* error) const {
    if (error)
        *error = message;
    return false;
}

bool QuestionImporter::plan(const QVector<BankQuestion>& questions, QString* error) {
    // Cleared before the checks, so a refused plan leaves nothing behind and run() answers that
    // there is nothing to import.
    planned_.clear();
    if (target_.level < 1 || target_.level > 3)
        return fail(QStringLiteral("Уровень должен быть 1, 2 или 3, а не %1.").arg(target_.level),
                    error);
    if (target_.variant < 1)
        return fail(
            QStringLiteral("Вариант должен быть не меньше 1, а не %1.").arg(target_.variant),
            error);
    Statement st = c_.prepare(QStringLiteral("SELECT COUNT(*) FROM Glava WHERE Nomer = ?"));
    st.bind(1, target_.chapter);
    if (!st.next())
        return fail(st.error().isEmpty() ? c_.error() : st.error(), error);
    if (st.value(0).toLongLong() == 0)
        return fail(
            QStringLiteral("Главы %1 нет в базе данных: сначала добавьте её.").arg(target_.chapter),
            error);
    qint64 number = 0;
    if (!nextFreeQuestionNumber(c_, target_.chapter, target_.level, target_.variant, &number,
                                error))
        return false;
    planned_.reserve(questions.size());
    for (const BankQuestion& q : questions) {
        PlannedQuestion p;
        p.question = q;
        // Numbers are consecutive in the bank's order: if the next free one is 5, three questions
        // get 5, 6 and 7. numbersText() and the check in run() rely on this and look at the ends
        // of the list only.
        p.number = number++;
        p.pagePath = questionPagePath(target_.programFolder, QString::number(target_.chapter),
                                      QString::number(target_.level),
                                      QString::number(target_.variant), QString::number(p.number));
        // Recorded once here; run() later uses this flag to decide what needs a copy and whether a
        // moved page counts as added or replaced.
        p.exists = QFileInfo::exists(p.pagePath);
        planned_.push_back(p);
    }
    return true;
}

QString QuestionImporter::numbersText() const {
    if (planned_.isEmpty())
        return QString();
    const qint64 first = planned_.first().number;
    const qint64 last = planned_.last().number;
    return first == last ? QStringLiteral("номер %1").arg(first)
                         : QStringLiteral("номера %1–%2").arg(first).arg(last);
}

int QuestionImporter::existingPages() const {
    int n = 0;
    for (const PlannedQuestion& p : planned_)
        n += p.exists;
    return n;
}

// i must be a valid index into the plan. The right answer is not handed to the page; it goes into
// the Otvet column of the row alone.
QByteArray QuestionImporter::pageBytes(int i) const {
    const PlannedQuestion& p = planned_.at(i);
    QuestionPage page;
    page.title = questionPageTitle(QString::number(target_.chapter), QString::number(target_.level),
                                   QString::number(target_.variant), QString::number(p.number));
    page.text = p.question.text;
    page.options = p.question.options;
    return renderQuestionPage(page, stylesheet_);
}

namespace {
std::filesystem::path fsPath(const QString& path) {
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}
}  // namespace

QuestionImporter::Result QuestionImporter::run(bool replaceExisting, const Progress& progress,
                                               QString* error) {
    auto failed = [&](const QString& message) {
        if (error)
            *error = message;
        return Result::Failed;
    };
    if (planned_.isEmpty())
        return failed(QStringLiteral("Нет вопросов для импорта."));
    // Checked before anything is created, so a refusal has nothing to clean up.
    if (!replaceExisting && existingPages() > 0)
        return failed(QStringLiteral("Уже есть страницы вопросов: %1 (первая: %2); они не "
                                     "заменены, ничего не импортировано.")
                          .arg(existingPages())
                          .arg(QDir::toNativeSeparators([this] {
                              for (const PlannedQuestion& p : planned_)
                                  if (p.exists)
                                      return p.pagePath;
                              return QString();
                          }())));

    if (!QDir().mkpath(folder_))
        return failed(QStringLiteral("Не удалось создать папку «%1».")
                          .arg(QDir::toNativeSeparators(folder_)));
    // Aside, in the chapter's own folder, so that moving a page in is a rename
    // on the same disk.
    QTemporaryDir staging(folder_ + QStringLiteral("/.import-XXXXXX"));
    if (!staging.isValid())
        return failed(QStringLiteral("Не удалось создать временную папку в «%1»: %2")
                          .arg(QDir::toNativeSeparators(folder_), staging.errorString()));

    const int n = planned_.size();
    // Each question counts twice, once for its row and once for its page. The copies, the commit
    // and the moves are not counted.
    const int total = 2 * n;
    int done = 0;
    // With 60 questions total is 120, and progress is called at 50, 100 and 120. Between those
    // calls the step returns true without asking, so a cancel takes effect at the next report.
    auto step = [&]() {
        ++done;
        // Often enough for a smooth bar, seldom enough to cost nothing.
        if (progress && (done % 50 == 0 || done == total))
            return progress(done, total);
        return true;
    };
    if (progress && !progress(0, total))
        return Result::Cancelled;

    // One transaction for all the rows; leaving this function any other way
    // than through its commit rolls it back.
    Transaction rows(c_);
    if (!rows.isActive())
        return failed(rows.error());
    // Row ids in insertion order, kept because undoMoves() deletes by id once the transaction can
    // no longer roll back.
    QVector<qint64> ids;
    ids.reserve(n);
    {
        // Another program may have added questions since the plan was made.
        qint64 number = 0;
        QString e;
        if (!nextFreeQuestionNumber(c_, target_.chapter, target_.level, target_.variant, &number,
                                    &e))
            return failed(e);
        // Comparing the first number is enough, as the rest follow it without gaps. If the plan
        // began at 5 and someone has since added question 5, the next free number is now 6 and the
        // import stops, because the page paths were built from the old numbers.
        if (number != planned_.first().number)
            return failed(
                QStringLiteral("Вопросы этого теста изменились, пока шла подготовка "
                               "импорта. Ничего не импортировано; начните импорт снова."));
        // One prepared statement serves all the rows, reset before each use. It belongs to this
        // block and so is destroyed before the commit further down.
        Statement insert = c_.prepare(QStringLiteral(
            "INSERT INTO Test (NomerGlavy, Uroven, Variant, Nomer, Otvet) VALUES (?, ?, ?, ?, ?)"));
        if (!insert.isValid())
            return failed(c_.error());
        for (const PlannedQuestion& p : planned_) {
            insert.reset();
            insert.bind(1, target_.chapter);
            insert.bind(2, target_.level);
            insert.bind(3, target_.variant);
            insert.bind(4, p.number);
            insert.bind(5, p.question.rightLetter());
            if (!insert.exec())
                return failed(QStringLiteral("Вопрос со строки %1 не записан: %2. Ничего не "
                                             "импортировано.")
                                  .arg(p.question.line)
                                  .arg(insert.error()));
            // Read straight after its own insert, since the next insert changes the value.
            ids << c_.lastInsertRowId();
            if (!step())
                return Result::Cancelled;
        }
    }
    // Pages get their final file names already in the temporary folder; the move below finds them
    // there by the same name.
    for (int i = 0; i < n; ++i) {
        const QString name = QFileInfo(planned_[i].pagePath).fileName();
        QFile f(staging.filePath(name));
        const QByteArray bytes = pageBytes(i);
        // A short write counts as a failure, and flush() hands the buffered bytes to the system
        // now, so that an error such as a full disk shows while the rows can still be rolled back.
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.flush())
            return failed(QStringLiteral("Не удалось записать страницу «%1»: %2. Ничего не "
                                         "импортировано.")
                              .arg(name, f.errorString()));
        f.close();
        if (!step())
            return Result::Cancelled;
    }
    // Copies of the pages about to be replaced, aside, so that a failure
    // further on can put every one of them back as it was.
    const QString kept = staging.filePath(QStringLiteral("replaced"));
    if (existingPages() > 0 && !QDir().mkpath(kept))
        return failed(QStringLiteral("Не удалось создать папку «%1». Ничего не импортировано.")
                          .arg(QDir::toNativeSeparators(kept)));
    for (const PlannedQuestion& p : planned_) {
        if (!p.exists || !QFileInfo(p.pagePath).isFile())
            continue;
        const QString name = QFileInfo(p.pagePath).fileName();
        QFile old(p.pagePath);
        if (!old.copy(kept + QLatin1Char('/') + name))
            return failed(QStringLiteral("Не удалось сохранить копию заменяемой страницы «%1»: "
                                         "%2. Ничего не импортировано.")
                              .arg(QDir::toNativeSeparators(p.pagePath), old.errorString()));
    }
    // The last point where returning undoes the rows by itself. Progress is not called after this,
    // so the user cannot cancel halfway through the moves.
    if (!rows.commit())
        return failed(rows.error());

    // The rows are in: move the pages in, each by a rename that replaces a
    // page whole. A move that fails takes back the new pages, the replaced
    // ones and the rows, so that the course is as it was.
    QStringList added, replaced;
    // A page enters added or replaced only after its rename succeeded. If the third of three new
    // pages fails, added holds the first two and the failed one needs no undoing.
    for (const PlannedQuestion& p : planned_) {
        const QString name = QFileInfo(p.pagePath).fileName();
        std::error_code ec;
        // The overload with an error code reports failure without throwing, so the undo below is
        // reached.
        std::filesystem::rename(fsPath(staging.filePath(name)), fsPath(p.pagePath), ec);
        if (ec) {
            const QString why = QString::fromLocal8Bit(ec.message().c_str());
            // The undo itself runs while this message is being built: undoMoves() is called as an
            // argument and its report fills the last placeholder.
            return failed(QStringLiteral("Не удалось поместить страницу «%1» на место: %2. %3")
                              .arg(QDir::toNativeSeparators(p.pagePath), why,
                                   undoMoves(added, replaced, kept, ids, &staging)));
        }
        (p.exists ? replaced : added) << p.pagePath;
    }
    return Result::Imported;
}

// Runs after the commit, with kept still inside the live temporary folder. Files are taken back
// first, then rows, and a page that cannot be restored does not stop the rest. staging is passed
// so that its removal can be called off.
QString QuestionImporter::undoMoves(const QStringList& added, const QStringList& replaced,
                                    const QString& kept, const QVector<qint64>& ids,
                                    QTemporaryDir* staging) {
    for (const QString& page : added)
        QFile::remove(page);
    QStringList lost;
    // Renaming the copy over the new page both removes the new one and restores the old. Failures
    // are gathered for the message.
    for (const QString& page : replaced) {
        std::error_code ec;
        std::filesystem::rename(fsPath(kept + QLatin1Char('/') + QFileInfo(page).fileName()),
                                fsPath(page), ec);
        if (ec)
            lost << QDir::toNativeSeparators(page);
    }
    QString undo;
    // The import's own transaction is already committed, so the deletion needs a second one.
    Transaction back(c_);
    bool ok = back.isActive();
    // After the first failed deletion the others are skipped and the commit below is not tried, so
    // the deletions already made are rolled back and the rows stay together.
    for (qint64 id : ids)
        ok = ok && c_.exec(QStringLiteral("DELETE FROM Test WHERE id = ?"), {id});
    if (ok && back.commit())
        undo = QStringLiteral("Записанные вопросы удалены.");
    else
        undo = QStringLiteral("Удалить записанные вопросы не удалось: %1").arg(c_.error());
    if (!lost.isEmpty()) {
        // The copies are all that is left of those pages: they stay.
        staging->setAutoRemove(false);
        undo += QStringLiteral(
                    " Прежние страницы не удалось вернуть на место (%1); их копии "
                    "лежат в «%2».")
                    .arg(lost.join(QStringLiteral(", ")), QDir::toNativeSeparators(kept));
    }
    return undo;
}

}  // namespace tb
