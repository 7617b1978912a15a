/*
 * Runs the two content commands of textbook-db: importing a question bank into a textbook database
 * and checking the course stored in it. Each command parses its words, opens the database with the
 * caller's key and hands the work to the tb library, passing it the folder that pages are resolved
 * against. Results go to standard output, while complaints and usage go to standard error. The
 * return values are meant as exit codes, and 1 and 2 do not mean quite the same in both commands.
 */
#include "tools/content_commands.h"

#include <QDir>
#include <QFileInfo>
#include <QTextStream>

#include "common/content/coursecheck.h"
#include "common/content/questionbank.h"
#include "common/content/questionimport.h"
#include "common/db/connection.h"
#include "common/db/opentextbook.h"

namespace tbtool {

namespace {

// A single stream lives for the whole process, so all callers share one buffer and their text
// keeps its order. Output waits in that buffer until Qt::endl flushes it or the stream is
// destroyed at exit.
QTextStream& out() {
    static QTextStream s(stdout);
    return s;
}

QTextStream& err() {
    static QTextStream s(stderr);
    return s;
}

// Returns 2 so that callers can end with "return usage();" and keep wrong command words apart from
// the 1 of a failed import.
int usage() {
    err() << QStringLiteral("Использование:\n") << contentUsage();
    return 2;
}

// The folder the pages are resolved against: --folder, else the database
// file's own folder (the reader's database lies in its program folder).
QString programFolderFor(const QString& database, const QString& given) {
    const QString folder = given.isEmpty() ? QFileInfo(database).absolutePath() : given;
    // A relative --folder is taken from the current directory, not from the database's folder.
    // Without --folder, a database at /srv/tb/book.db gives /srv/tb.
    return QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
}

// Tells the user about a failure itself, so callers only return their exit code. The library's
// error text is used for Refused alone; a missing file gets its own message with the path.
bool openDatabase(tb::Connection& c, const QString& path, const QString& key) {
    tb::TextbookPlace place;
    place.file = path;
    place.password = key;
    QString error;
    switch (tb::openTextbook(c, place, &error)) {
        case tb::OpenOutcome::Opened:
            return true;
        case tb::OpenOutcome::NoFile:
            err() << "textbook-db: " << QStringLiteral("файл базы данных «%1» не найден").arg(path)
                  << Qt::endl;
            return false;
        case tb::OpenOutcome::Refused:
            err() << "textbook-db: " << error << Qt::endl;
            return false;
    }
    return false;
}

// On failure *out is overwritten with 0, so a default held there is lost and the caller must stop
// on false. The parameter hides the out() stream inside this function.
bool wholeOption(const QString& name, const QString& value, qint64* out) {
    bool ok = false;
    *out = value.toLongLong(&ok);
    if (!ok)
        err() << "textbook-db: " << name
              << QStringLiteral(": нужно целое число, а не «%1»").arg(value) << Qt::endl;
    return ok;
}

}  // namespace

// Only --chapter stands without brackets, because parseImportOptions fails without it; a level or
// variant left out becomes 1.
QString contentUsage() {
    return QStringLiteral(
        "  textbook-db import-questions <файл> <банк> --chapter N [--level L] [--variant V]\n"
        "                    [--skip-invalid] [--replace-pages] [--folder ПАПКА]\n"
        "  textbook-db check <файл> [--folder ПАПКА]\n");
}

namespace {

// The words of import-questions.
struct ImportOptions {
    QString database, bankFile, folder;
    // The chapter's 0 never reaches an import unless the user typed it, since parsing demands
    // --chapter.
    qint64 chapter = 0, level = 1, variant = 1;
    bool skipInvalid = false, replacePages = false;
};

// Expects only the words after the command name, as exactly two positional words are accepted.
// Options may stand before, between or after them, and a repeated option keeps its last value.
bool parseImportOptions(const QStringList& args, ImportOptions* o) {
    QStringList positional;
    bool haveChapter = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        // Takes the next word whatever it looks like and moves i onto it, so the loop does not
        // read it again as a positional. The reference a still names the option afterwards, which
        // the error messages rely on.
        auto value = [&](QString* v) {
            if (i + 1 >= args.size())
                return false;
            *v = args[++i];
            return true;
        };
        QString v;
        if (a == QLatin1String("--chapter")) {
            if (!value(&v) || !wholeOption(a, v, &o->chapter))
                return false;
            haveChapter = true;
        } else if (a == QLatin1String("--level")) {
            if (!value(&v) || !wholeOption(a, v, &o->level))
                return false;
        } else if (a == QLatin1String("--variant")) {
            if (!value(&v) || !wholeOption(a, v, &o->variant))
                return false;
        } else if (a == QLatin1String("--folder")) {
            if (!value(&o->folder))
                return false;
        } else if (a == QLatin1String("--skip-invalid")) {
            o->skipInvalid = true;
        } else if (a == QLatin1String("--replace-pages")) {
            o->replacePages = true;
        } else if (a.startsWith(QLatin1String("--"))) {
            return false;
        } else {
            positional << a;
        }
    }
    if (positional.size() != 2 || !haveChapter)
        return false;
    o->database = positional[0];
    o->bankFile = positional[1];
    return true;
}

// The bank's questions, its problems listed on the standard error; false
// (with the reason told) when nothing is to be imported.
bool readBankToImport(const ImportOptions& o, tb::QuestionBank* bank) {
    *bank = tb::readQuestionBank(o.bankFile);
    if (!bank->error.isEmpty()) {
        err() << "textbook-db: " << o.bankFile << ": " << bank->error << Qt::endl;
        return false;
    }
    for (const tb::BankProblem& p : bank->problems)
        err() << o.bankFile << ": "
              << (p.kind == tb::BankProblem::Skipped ? QStringLiteral("пропущен: ")
                                                     : QStringLiteral("ошибка: "))
              << p.describe() << Qt::endl;
    // One invalid question stops the whole import unless --skip-invalid is given; the problems
    // listed above are printed either way.
    if (bank->invalidCount() > 0 && !o.skipInvalid) {
        err() << "textbook-db: "
              << QStringLiteral(
                     "вопросов с ошибками: %1; ничего не импортировано (--skip-invalid "
                     "импортирует остальные)")
                     .arg(bank->invalidCount())
              << Qt::endl;
        return false;
    }
    if (bank->questions.isEmpty()) {
        err() << "textbook-db: " << QStringLiteral("в файле нет вопросов с выбором ответа")
              << Qt::endl;
        return false;
    }
    return true;
}

}  // namespace

int importQuestions(const QStringList& args, const QString& key) {
    ImportOptions o;
    if (!parseImportOptions(args, &o))
        return usage();
    tb::QuestionBank bank;
    // The bank is read before the database is opened, so a bad file ends the command without
    // touching the database.
    if (!readBankToImport(o, &bank))
        return 1;

    tb::Connection c;
    if (!openDatabase(c, o.database, key))
        return 1;
    tb::ImportTarget target;
    target.programFolder = programFolderFor(o.database, o.folder);
    target.chapter = o.chapter;
    target.level = o.level;
    target.variant = o.variant;
    tb::QuestionImporter importer(c, target);
    QString error;
    // Planning has to succeed before existingPages() is consulted, and that count decides whether
    // run() is reached at all.
    if (!importer.plan(bank.questions, &error)) {
        err() << "textbook-db: " << error << Qt::endl;
        return 1;
    }
    if (importer.existingPages() > 0 && !o.replacePages) {
        err() << "textbook-db: "
              << QStringLiteral(
                     "уже есть страницы вопросов: %1; ничего не импортировано "
                     "(--replace-pages заменит их)")
                     .arg(importer.existingPages())
              << Qt::endl;
        return 1;
    }
    // With replacePages false this point is reached only when no existing pages were counted. Any
    // result other than Imported ends with 1.
    if (importer.run(o.replacePages, nullptr, &error) != tb::QuestionImporter::Result::Imported) {
        err() << "textbook-db: " << error << Qt::endl;
        return 1;
    }
    // numbersText() is filled in last, so a percent marker inside its text could not be taken for
    // a later argument's place.
    out() << QStringLiteral("импортировано вопросов: %1 (глава %2, уровень %3, вариант %4, %5)")
                 .arg(importer.planned().size())
                 .arg(o.chapter)
                 .arg(o.level)
                 .arg(o.variant)
                 .arg(importer.numbersText())
          << Qt::endl;
    return 0;
}

// Returns 0 when no problems are found, 1 when there are some or the database does not open, and 2
// for wrong words or a check that could not finish.
int checkCourse(const QStringList& args, const QString& key) {
    QStringList positional;
    QString folder;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--folder")) {
            if (i + 1 >= args.size())
                return usage();
            folder = args[++i];
        } else if (args[i].startsWith(QLatin1String("--"))) {
            return usage();
        } else {
            positional << args[i];
        }
    }
    if (positional.size() != 1)
        return usage();
    tb::Connection c;
    if (!openDatabase(c, positional[0], key))
        return 1;
    QVector<tb::CourseProblem> problems;
    QString error;
    const bool ok = tb::checkCourse(c, programFolderFor(positional[0], folder), &problems, &error);
    // Problems are printed before ok is examined, so whatever was collected before a failure is
    // still shown.
    for (const tb::CourseProblem& p : problems)
        out() << p.describe() << Qt::endl;
    if (!ok) {
        err() << "textbook-db: " << error << Qt::endl;
        return 2;
    }
    return problems.isEmpty() ? 0 : 1;
}

}  // namespace tbtool
