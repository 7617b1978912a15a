/*
 * Copies a test question in two stages joined by a QuestionCopy. The first only reads: it takes
 * the answer from the current row, finds a number and builds the page in memory, so the caller can
 * still ask the user before anything changes. The second stores the row and writes the page under
 * one transaction, and takes the new row back when a step fails.
 */
#include "editor/logic/questioncopy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "common/content/questionpage.h"
#include "common/course/pagepaths.h"
#include "common/db/connection.h"
#include "common/db/dataset.h"
#include "editor/logic/rowrules.h"

namespace editor {

bool prepareQuestionCopy(tb::Dataset& questions, const QString& programFolder,
                         const QString& chapter, const QString& level, const QString& variant,
                         const QString& number, QuestionCopy* copy, QString* error) {
    // Filled locally, so a failed return leaves *copy as the caller had it.
    QuestionCopy c;
    c.chapter = chapter;
    c.level = level;
    c.variant = variant;
    c.number = number;
    // Read from the view, not passed in, so questions must still stand on the row that the other
    // arguments name.
    c.answer = questions.fieldText(QStringLiteral("Otvet"));
    c.newNumber = RowRules::nextFreeNumber(questions, chapter, level, variant);
    if (c.newNumber.isEmpty()) {
        *error = QStringLiteral("Не удалось найти свободный номер вопроса: %1")
                     .arg(questions.connection()->error());
        return false;
    }
    c.source = tb::questionPagePath(programFolder, chapter, level, variant, number);
    c.target = tb::questionPagePath(programFolder, chapter, level, variant, c.newNumber);
    // A question without a page file is still copied, as a row alone.
    c.withPage = QFileInfo(c.source).isFile();
    if (c.withPage) {
        QFile f(c.source);
        if (!f.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("Не удалось прочитать страницу «%1»: %2")
                         .arg(QDir::toNativeSeparators(c.source), f.errorString());
            return false;
        }
        c.page = f.readAll();
        tb::QuestionPage content;
        // A page that does not parse as the template is copied byte for byte, old title included.
        if (tb::parseQuestionPage(c.page, &content)) {
            content.title = tb::questionPageTitle(chapter, level, variant, c.newNumber);
            c.page = tb::renderQuestionPage(content, tb::questionStylesheetHref(programFolder));
        }
        c.replacesPage = QFileInfo::exists(c.target);
    }
    *copy = c;
    return true;
}

bool runQuestionCopy(tb::Dataset& questions, const QuestionCopy& copy, QString* error) {
    error->clear();
    tb::Transaction scope(*questions.connection());
    // The first failing call ends the chain. NomerGlavy is not set here, so the view itself has to
    // supply the chapter.
    const bool stored = scope.isActive() && questions.append() &&
                        questions.setFieldText(QStringLiteral("Uroven"), copy.level) &&
                        questions.setFieldText(QStringLiteral("Variant"), copy.variant) &&
                        questions.setFieldText(QStringLiteral("Nomer"), copy.newNumber) &&
                        questions.setFieldText(QStringLiteral("Otvet"), copy.answer) &&
                        questions.post();
    *error = scope.isActive() ? questions.error() : scope.error();
    // Looked up before the write, since afterwards a file lies there in either case.
    const bool hadTarget = QFileInfo::exists(copy.target);
    if (stored && (!copy.withPage || tb::writeFileWhole(copy.target, copy.page, error)) &&
        scope.commit())
        return true;
    if (stored && error->isEmpty()) {
        // The commit failed after the page was written: no page without its row.
        *error = scope.error();
        if (copy.withPage && !hadTarget)
            QFile::remove(copy.target);
    }
    // The rolled-back row is back in editing; it is dropped.
    scope.rollback();
    questions.cancel();
    return false;
}

}  // namespace editor
