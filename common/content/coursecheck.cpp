/*
 * Checks a textbook's database and page files against each other and collects every mismatch as a
 * CourseProblem whose describe() gives one line of Russian text. checkCourse() builds one Checker
 * and runs its passes in a fixed order: chapters, topics, problems, questions, then links. The
 * order matters because the chapter pass fills the set of chapter numbers that the later passes
 * look up, and the row passes add the pages that the link pass reads. Findings go through add()
 * and never stop a pass; a failed SQL query does stop the run, and its text comes back through
 * error.
 */
#include "common/content/coursecheck.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <QUrl>

#include "common/course/answers.h"
#include "common/course/pagepaths.h"
#include "common/db/connection.h"

namespace tb {

// Builds the place first, joined by commas, then the message, then the file in brackets. Chapter
// "3", a topic numbered "2" titled "X" and a file give "глава 3, тема 2 «X»: message (file)". With
// no place at all, as for a stylesheet's link, the line starts with the message.
QString CourseProblem::describe() const {
    QStringList parts;
    if (!chapter.isEmpty())
        parts << QStringLiteral("глава %1").arg(chapter);
    switch (where) {
        case Where::Chapter:
            // Without a chapter number parts is still empty, so parts.back() may be used only in
            // the other branch, where the chapter entry was added above.
            if (chapter.isEmpty())
                parts << QStringLiteral("глава без номера «%1»").arg(title);
            else if (!title.trimmed().isEmpty())
                parts.back() += QStringLiteral(" «%1»").arg(title);
            break;
        case Where::Topic:
        case Where::Problem: {
            QString row = where == Where::Topic ? QStringLiteral("тема") : QStringLiteral("задача");
            if (!number.isEmpty())
                row += QStringLiteral(" %1").arg(number);
            if (!title.trimmed().isEmpty())
                row += QStringLiteral(" «%1»").arg(title);
            parts << row;
            break;
        }
        case Where::Question:
            // The three-argument arg() fills all places in one pass, so a percent sign inside one
            // value is not taken for a place of the next.
            parts << QStringLiteral("вопрос V%1.%2.%3").arg(level, variant, number);
            break;
        case Where::Page:
            break;
    }
    QString line = parts.join(QStringLiteral(", "));
    if (!line.isEmpty())
        line += QStringLiteral(": ");
    line += message;
    if (!file.isEmpty())
        line += QStringLiteral(" (%1)").arg(QDir::toNativeSeparators(file));
    return line;
}

namespace {

// NULL and empty text both become an empty string, so the checks below treat a missing value and a
// blank one alike.
QString text(const QVariant& v) {
    return v.isValid() ? v.toString() : QString();
}

// Empty text is not whole, which is how a NULL number gets reported. On failure *value stays as it
// was, so callers set their own default first.
bool isWhole(const QString& s, qint64* value = nullptr) {
    bool ok = false;
    const qint64 v = s.toLongLong(&ok);
    if (ok && value)
        *value = v;
    return ok;
}

// State shared by the passes of one check. It holds references and pointers to the caller's
// connection and problem list, so it must not outlive them.
struct Checker {
    Connection& c;
    QString folder;  // program folder, '/' separators, no trailing one
    QVector<CourseProblem>* out;
    QString error;

    QSet<QString> chapters;  // numbers of Glava rows as text
    // A set, because the same page can be found through a row, through the question folders and
    // through the folder walk, yet must be read and reported once.
    QSet<QString> pages;     // every page to look into for links (clean paths)

    void add(CourseProblem p) { out->push_back(std::move(p)); }

    // Appends every row as text, in the column order of the query, so callers index r[0], r[1] and
    // so on by their own SELECT list. On false, rows may hold the part read before the error.
    bool select(const QString& sql, QVector<QStringList>* rows) {
        Statement st = c.prepare(sql);
        if (!st.isValid()) {
            error = c.error();
            return false;
        }
        while (st.next()) {
            QStringList r;
            for (int i = 0; i < st.columnCount(); ++i)
                r << text(st.value(i));
            rows->push_back(r);
        }
        // next() returns false both at the end of the rows and on an error; only error() tells a
        // complete result from a broken one.
        if (!st.error().isEmpty()) {
            error = st.error();
            return false;
        }
        return true;
    }

    // Gives each path one spelling, so that paths can be compared as text in pages and in the
    // reported targets.
    QString clean(const QString& path) const {
        return QDir::cleanPath(QDir::fromNativeSeparators(path));
    }
    // Below the program folder as the viewers see it: ".." taken out and
    // symbolic links followed, so that a link cannot step outside.
    bool inside(const QString& cleanPath) const { return liesInsideFolder(folder, cleanPath); }

    // Fills chapters, which the later passes need. The set is handed over only after all rows are
    // read, and a row without a whole number never enters it, so every member can be converted to
    // a number.
    bool checkChapters() {
        QVector<QStringList> rows;
        if (!select(QStringLiteral("SELECT Nomer, Nazvanie FROM Glava ORDER BY Nomer"), &rows))
            return false;
        QSet<QString> seen;
        for (const QStringList& r : rows) {
            CourseProblem p;
            p.where = CourseProblem::Where::Chapter;
            p.chapter = r[0];
            p.title = r[1];
            if (!isWhole(r[0])) {
                p.chapter.clear();
                p.message = QStringLiteral("у главы нет номера");
                add(p);
                continue;
            }
            // The first row with a number passes and each later one is reported. p is reused,
            // which works because add() takes a copy; a repeated chapter without a title yields
            // two problems.
            if (seen.contains(r[0])) {
                p.message = QStringLiteral("номер главы повторяется");
                add(p);
            }
            seen.insert(r[0]);
            // The reader lists such a chapter as an empty row.
            if (r[1].trimmed().isEmpty()) {
                p.message = QStringLiteral("у главы нет названия");
                add(p);
            }
        }
        chapters = seen;
        return true;
    }

    // Serves both Tema and Zadacha, which have the same columns; where only decides how the
    // problem is worded. One row can yield several problems, since the checks on chapter, number
    // and title do not end the row, while a failed page check does.
    bool checkContent(const QString& table, CourseProblem::Where where) {
        QVector<QStringList> rows;
        if (!select(QStringLiteral("SELECT NomerGlavy, Nomer, Nazvanie, File FROM %1 ORDER BY "
                                   "NomerGlavy, Nomer")
                        .arg(quoteIdent(table)),
                    &rows))
            return false;
        QSet<QString> seen;
        for (const QStringList& r : rows) {
            CourseProblem p;
            p.where = where;
            p.chapter = r[0];
            p.number = r[1];
            p.title = r[2];
            const QString reference = r[3];
            // Copies p for each finding, so a file named in one problem does not stick to the next
            // one of the same row.
            auto problem = [&](const QString& message, const QString& file = QString()) {
                CourseProblem q = p;
                q.message = message;
                q.file = file;
                add(q);
            };
            if (!chapters.contains(r[0]))
                problem(r[0].isEmpty() ? QStringLiteral("строка не относится ни к одной главе")
                                       : QStringLiteral("такой главы нет в списке глав"));
            // Numbers repeat within a chapter, not across the table: rows "1|2" and "2|2" are
            // fine, a second "1|2" is not. Rows without a number get that message alone, never the
            // one about repeats.
            if (!isWhole(r[1]))
                problem(QStringLiteral("нет номера"));
            else if (seen.contains(r[0] + QLatin1Char('|') + r[1]))
                problem(QStringLiteral("номер повторяется в главе"));
            seen.insert(r[0] + QLatin1Char('|') + r[1]);
            if (p.title.trimmed().isEmpty())
                problem(QStringLiteral("нет названия"));
            if (reference.trimmed().isEmpty()) {
                problem(QStringLiteral("не указан файл страницы"));
                continue;
            }
            const QString path = clean(resolvePage(folder, reference));
            // Comes before the existence test, so a page outside the folder is reported as such
            // whether or not it exists. Only pages that pass both tests are later read for links.
            if (!inside(path)) {
                problem(QStringLiteral("страница лежит вне папки учебника"), path);
                continue;
            }
            if (!QFileInfo(path).isFile()) {
                problem(QStringLiteral("нет файла страницы"), path);
                continue;
            }
            pages.insert(path);
        }
        return true;
    }

    // Checks each Test row by itself while counting, then uses the totals for gaps, empty levels
    // and the final test's quota. Sorting by id last makes the oldest id of a repeated question
    // the one that is kept and the others the ones reported.
    bool checkQuestions() {
        QVector<QStringList> rows;
        if (!select(QStringLiteral("SELECT id, NomerGlavy, Uroven, Variant, Nomer, Otvet FROM Test "
                                   "ORDER BY NomerGlavy, Uroven, Variant, Nomer, id"),
                    &rows))
            return false;
        QSet<QString> keys;                     // "ch|l|v|n" of the rows
        QMap<QString, QVector<qint64>> tests;   // "ch|l|v" -> numbers
        QHash<QString, int> perChapter;         // questions per chapter
        QHash<QString, QVector<int>> perLevel;  // chapter -> count per level 1..3
        for (const QStringList& r : rows) {
            CourseProblem p;
            p.where = CourseProblem::Where::Question;
            p.questionId = r[0].toLongLong();
            p.chapter = r[1];
            p.level = r[2];
            p.variant = r[3];
            p.number = r[4];
            const QString otvet = r[5];
            // Every problem of a question names its page, the file a teacher
            // looks for.
            const QString page = clean(questionPagePath(folder, r[1], r[2], r[3], r[4]));
            p.file = page;
            auto problem = [&](const QString& message) {
                CourseProblem q = p;
                q.message = message;
                add(q);
            };
            if (!chapters.contains(r[1]))
                problem(r[1].isEmpty() ? QStringLiteral("вопрос не относится ни к одной главе")
                                       : QStringLiteral("такой главы нет в списке глав"));
            // Starts at 0 so that an unreadable level falls outside 1 to 3 and is left out of the
            // level counts. A row with level 2 but no variant still counts for level 2, because
            // the level is parsed first.
            qint64 level = 0;
            const bool fields = isWhole(r[2], &level) && isWhole(r[3]) && isWhole(r[4]);
            if (!fields) {
                problem(QStringLiteral("не заполнены уровень, вариант или номер"));
            } else if (level < 1 || level > 3) {
                problem(QStringLiteral("уровень %1: бывают только уровни 1, 2 и 3").arg(level));
            }
            // An empty letter means the stored answer could not be read as one of the options. A
            // letter that differs from the stored text was readable but is written differently, so
            // the message shows both forms.
            const QString letter = normalizeAnswerLetter(otvet);
            if (letter.isEmpty())
                problem(otvet.isEmpty()
                            ? QStringLiteral("не указан правильный ответ")
                            : QStringLiteral("ответ «%1» — не одна из букв A–E").arg(otvet));
            else if (letter != otvet)
                problem(QStringLiteral("ответ «%1» записан не латинской заглавной буквой "
                                       "(читается как %2); запишите его заново")
                            .arg(otvet, letter));
            const QString key = QStringList{r[1], r[2], r[3], r[4]}.join(QLatin1Char('|'));
            // Rows with a missing field take no part in the checks for repeats and gaps. A
            // repeated number is not added to tests again.
            if (fields) {
                if (keys.contains(key))
                    problem(QStringLiteral("вопрос с таким номером в этом тесте уже есть"));
                else
                    tests[QStringList{r[1], r[2], r[3]}.join(QLatin1Char('|'))]
                        << r[4].toLongLong();
                keys.insert(key);
            }
            if (!QFileInfo(page).isFile()) {
                problem(QStringLiteral("нет страницы вопроса"));
            } else {
                pages.insert(page);
                // No recognised options means the page's form is unknown, so nothing is reported.
                // With "ABC" shown and the answer D, the message lists "A, B, C".
                const QString shown = optionLetters(page);
                if (!letter.isEmpty() && !shown.isEmpty() && !shown.contains(letter)) {
                    QStringList listed;
                    for (QChar l : shown)
                        listed << QString(l);
                    problem(QStringLiteral("правильный ответ %1, а на странице вопроса нет "
                                           "варианта %1 (есть %2)")
                                .arg(letter, listed.join(QStringLiteral(", "))));
                }
            }
            // Counts rows that have problems too, so "no questions" below means no row names the
            // chapter at all.
            ++perChapter[r[1]];
            if (level >= 1 && level <= 3) {
                QVector<int>& counts = perLevel[r[1]];
                // A new entry starts empty and grows to three zeros here; for an existing one this
                // changes nothing. Index 0 stands for level 1.
                counts.resize(3);
                ++counts[level - 1];
            }
        }
        // Numbers within a test run from 1 without gaps.
        for (auto it = tests.cbegin(); it != tests.cend(); ++it) {
            const QStringList k = it.key().split(QLatin1Char('|'));
            QSet<qint64> have(it.value().cbegin(), it.value().cend());
            // The list is never empty, because an entry in tests is created only together with its
            // first number.
            const qint64 highest = *std::max_element(it.value().cbegin(), it.value().cend());
            // The highest number is present by definition, so the loop stops before it. Numbers 1,
            // 2 and 5 give two problems, for 3 and 4.
            for (qint64 n = 1; n < highest; ++n) {
                if (have.contains(n))
                    continue;
                CourseProblem p;
                p.where = CourseProblem::Where::Question;
                p.chapter = k[0];
                p.level = k[1];
                p.variant = k[2];
                p.number = QString::number(n);
                p.message = QStringLiteral(
                    "в тесте нет вопроса с этим номером (номера идут "
                    "с пропуском)");
                add(p);
            }
        }
        // Every chapter has questions, at every level.
        QStringList sorted(chapters.cbegin(), chapters.cend());
        // Sorted by value, since as text "10" would come before "2".
        std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) {
            return a.toLongLong() < b.toLongLong();
        });
        for (const QString& ch : sorted) {
            CourseProblem p;
            p.where = CourseProblem::Where::Chapter;
            p.chapter = ch;
            // A chapter without any question gets this one problem instead of three more about its
            // levels.
            if (perChapter.value(ch) == 0) {
                p.message = QStringLiteral("в главе нет ни одного вопроса теста");
                add(p);
                continue;
            }
            const QVector<int> counts = perLevel.value(ch, QVector<int>(3));
            for (int l = 0; l < 3; ++l) {
                if (counts.value(l) == 0) {
                    p.message = QStringLiteral("в главе нет вопросов уровня %1").arg(l + 1);
                    add(p);
                }
            }
        }
        // The final test's quota.
        for (int ch : kFinalTestChapters) {
            const QString chapter = QString::number(ch);
            const QVector<int> counts = perLevel.value(chapter, QVector<int>(3));
            for (int l = 0; l < 3; ++l) {
                if (counts.value(l) >= kFinalTestPerLevel[l])
                    continue;
                CourseProblem p;
                p.where = CourseProblem::Where::Chapter;
                p.chapter = chapter;
                p.message = QStringLiteral(
                                "для итогового теста нужно не меньше %1 вопросов "
                                "уровня %2, а их %3")
                                .arg(kFinalTestPerLevel[l])
                                .arg(l + 1)
                                .arg(counts.value(l));
                add(p);
            }
        }
        checkQuestionFolder(keys);
        return true;
    }

    // Pages in the question folders that no row stands for.
    void checkQuestionFolder(const QSet<QString>& keys) {
        const QString tests = clean(resolvePage(folder, QStringLiteral("\\Данные\\3. Тесты")));
        static const QRegularExpression name(
            QStringLiteral("^V([0-9]+)\\.([0-9]+)\\.([0-9]+)\\.htm$"));
        const QFileInfoList dirs =
            QDir(tests).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        for (const QFileInfo& dir : dirs) {
            const QFileInfoList files =
                QDir(dir.filePath())
                    .entryInfoList({QStringLiteral("*.htm"), QStringLiteral("*.html")}, QDir::Files,
                                   QDir::Name);
            for (const QFileInfo& f : files) {
                const QRegularExpressionMatch m = name.match(f.fileName());
                const QString key = m.hasMatch() ? QStringList{dir.fileName(), m.captured(1),
                                                               m.captured(2), m.captured(3)}
                                                       .join(QLatin1Char('|'))
                                                 : QString();
                // A file name that does not fit the pattern leaves the key empty and is reported
                // as well, since no row can stand for it.
                if (!key.isEmpty() && keys.contains(key))
                    continue;
                CourseProblem p;
                p.where = CourseProblem::Where::Page;
                // Only a numeric folder name is shown as a chapter; otherwise the file path alone
                // tells where the page lies.
                if (isWhole(dir.fileName()))
                    p.chapter = dir.fileName();
                p.file = f.filePath();
                p.message = QStringLiteral("страница вопроса, к которой нет строки вопроса");
                add(p);
                pages.insert(clean(f.filePath()));
            }
        }
    }

    // The letters of the options a question page shows, in order ("ABC"):
    // a letter A to E with ")" or "." at the start of a paragraph, a list
    // item, a cell or a line, inside inline tags or not ("<p><b>A.</b> ...",
    // the template's "<span class="letter">A)</span>"). Empty when the page
    // shows none in such a form, and then nothing is said about it.
    QString optionLetters(const QString& path) const {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return QString();
        // Reads an opening block tag, any further opening tags, the letter, any closing tags, then
        // the mark. In "<p><b>A.</b>" it passes both tags, captures A and ends at the dot;
        // "<b>A</b>)" after a "<p>" matches too.
        static const QRegularExpression label(
            QStringLiteral("<(?:p|li|div|td|dd|br)\\b[^>]*>\\s*(?:<[a-z][^>]*>\\s*)*([A-E])\\s*"
                           "(?:</[a-z]+>\\s*)*[).]"),
            QRegularExpression::CaseInsensitiveOption);
        const QString body = decodePage(f.readAll());
        QString letters;
        for (QRegularExpressionMatchIterator it = label.globalMatch(body); it.hasNext();) {
            const QString l = it.next().captured(1).toUpper();
            // Letters are kept once each and sorted afterwards, so the result does not depend on
            // the page's order or on a letter being used twice.
            if (!letters.contains(l))
                letters += l;
        }
        std::sort(letters.begin(), letters.end());
        return letters;
    }

    // Tries UTF-8 first because windows-1251 Cyrillic seldom forms valid UTF-8: its capital А is
    // the byte C0, which UTF-8 never uses. The other order would not work, as a single-byte
    // decoding gives no such sign of a wrong guess.
    static QString decodePage(const QByteArray& bytes) {
        QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        // Must be a QString and not auto: the decoder converts only on assignment, and hasError()
        // is meaningful only after that.
        const QString t = utf8(bytes);
        if (!utf8.hasError())
            return t;
        QStringDecoder cp1251("windows-1251");
        // Where Qt has no windows-1251 converter, Latin-1 garbles the Cyrillic but keeps the ASCII
        // tags and plain link addresses readable.
        return cp1251.isValid() ? cp1251(bytes) : QString::fromLatin1(bytes);
    }

    // Must run after the other passes, which add pages to the set. Each page is read once, its
    // links are turned into absolute clean paths, and those that lead outside the folder or to
    // nothing are reported.
    void checkLinks() {
        // Every page and stylesheet of the data folder, and the pages rows
        // point at elsewhere below the program folder.
        QDirIterator it(
            clean(resolvePage(folder, QStringLiteral("\\Данные"))),
            {QStringLiteral("*.htm"), QStringLiteral("*.html"), QStringLiteral("*.css")},
            QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            pages.insert(clean(it.next()));
        // A set has no fixed order; sorting makes two runs over the same course report in the same
        // order.
        QStringList sorted(pages.cbegin(), pages.cend());
        std::sort(sorted.begin(), sorted.end());
        // Three groups for double-quoted, single-quoted and bare values. At most one of them is
        // filled in a match, so joining all three below yields the link whichever way it was
        // written.
        static const QRegularExpression attr(
            QStringLiteral(
                "<[^>]*?\\b(?:href|src)\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s\"'>]+))"),
            QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression cssUrl(
            QStringLiteral("url\\(\\s*(?:\"([^\"]*)\"|'([^']*)'|([^)\\s]*))\\s*\\)"),
            QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
        for (const QString& page : sorted) {
            QFile f(page);
            if (!f.open(QIODevice::ReadOnly))
                continue;
            const QString body = decodePage(f.readAll());
            // A stylesheet is searched for url(...) and a page for href and src, so styles written
            // inside a page are not looked into.
            const bool css = page.endsWith(QLatin1String(".css"), Qt::CaseInsensitive);
            QRegularExpressionMatchIterator m = (css ? cssUrl : attr).globalMatch(body);
            // Kept per page and by target: "a.htm#x" and "a.htm#y" to a missing a.htm give one
            // problem on this page, while another page with the same link gets its own.
            QSet<QString> reported;
            while (m.hasNext()) {
                const QRegularExpressionMatch hit = m.next();
                QString link = hit.captured(1) + hit.captured(2) + hit.captured(3);
                link = link.trimmed();
                if (link.isEmpty() || link.startsWith(QLatin1Char('#')))
                    continue;
                // Addresses with a scheme (http:, mailto:, about:, data:) are
                // not files of the course; file: ones are.
                if (scheme.match(link).hasMatch() &&
                    !link.startsWith(QLatin1String("file:"), Qt::CaseInsensitive))
                    continue;
                QString target;
                if (link.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
                    target = QUrl(link).toLocalFile();
                } else {
                    QString path =
                        link.section(QLatin1Char('#'), 0, 0).section(QLatin1Char('?'), 0, 0);
                    // Decoded only after the fragment and query are cut off, so "a%23b.htm"
                    // becomes the file "a#b.htm" and is not cut at its own "#".
                    path = QUrl::fromPercentEncoding(path.toUtf8());
                    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
                    // A relative link starts from the folder of the page or stylesheet that holds
                    // it, not from the program folder. One with a leading slash is taken as an
                    // absolute path on the disk.
                    target = path.startsWith(QLatin1Char('/'))
                                 ? path
                                 : QFileInfo(page).absolutePath() + QLatin1Char('/') + path;
                }
                target = clean(target);
                if (reported.contains(target))
                    continue;
                CourseProblem p;
                p.where = CourseProblem::Where::Page;
                p.file = page;
                if (!inside(target)) {
                    p.message =
                        QStringLiteral("ссылка «%1» ведёт за пределы папки учебника").arg(link);
                } else if (!QFileInfo::exists(target)) {
                    p.message = QStringLiteral("ссылка «%1» ведёт к файлу, которого нет").arg(link);
                } else {
                    continue;
                }
                reported.insert(target);
                add(p);
            }
        }
    }
};

}  // namespace

// Returns false only when a query failed; problems found in the course still give true. New
// problems are appended to the caller's list, which is not cleared, and after a failure it keeps
// those found until then.
bool checkCourse(Connection& c, const QString& programFolder, QVector<CourseProblem>* problems,
                 QString* error) {
    QVector<CourseProblem> local;
    Checker k{c,
              QDir::cleanPath(QDir::fromNativeSeparators(programFolder)),
              problems ? problems : &local,
              QString(),
              {},
              {}};
    // The && chain stops at the first failed query, so error holds that query's text and no later
    // pass works with incomplete sets.
    const bool ok = k.checkChapters() &&
                    k.checkContent(QStringLiteral("Tema"), CourseProblem::Where::Topic) &&
                    k.checkContent(QStringLiteral("Zadacha"), CourseProblem::Where::Problem) &&
                    k.checkQuestions();
    if (!ok) {
        if (error)
            *error = k.error;
        return false;
    }
    k.checkLinks();
    return true;
}

}  // namespace tb
