// Filling a chapter from a question bank, and the check of the whole course
// with its way back to each problem's row.

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QListWidget>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QTabWidget>

#include "common/content/coursecheck.h"
#include "common/content/questionbank.h"
#include "common/content/questionimport.h"
#include "common/course/pagepaths.h"
#include "common/db/connection.h"
#include "common/db/dataset.h"
#include "common/widgets/dialogs.h"
#include "editor/windows/Unit1.h"
#include "editor/windows/checkwindow.h"
#include "editor/windows/importdialog.h"

namespace {
// The same numbers as in Unit1Content.cpp, where they are local to that file. The two sets must
// agree: goToProblem selects a tab by them and pcMainChange there picks the list to preview by
// them.
constexpr int kTemaTab = 0;
constexpr int kZadachaTab = 1;
constexpr int kTestTab = 2;
}  // namespace

namespace {

// Runs the import behind a progress dialog that can cancel it; the window
// stays responsive meanwhile.
tb::QuestionImporter::Result importWithProgress(tb::QuestionImporter& importer, bool replacePages,
                                                QWidget* parent, QString* error) {
    QProgressDialog progress(QStringLiteral("Импорт вопросов..."), QStringLiteral("Отмена"), 0, 100,
                             parent);
    progress.setObjectName(QStringLiteral("ImportProgress"));
    progress.setWindowTitle(QStringLiteral("Импорт вопросов"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(300);
    // Reaching the maximum would otherwise reset and hide the dialog while the importer is still
    // inside run; close() below ends it instead.
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    const auto result = importer.run(
        replacePages,
        [&](int done, int total) {
            progress.setMaximum(total);
            progress.setValue(done);
            // Lets a click on the cancel button be handled before wasCanceled() is read; returning
            // false is what tells the importer to stop.
            QApplication::processEvents();
            return !progress.wasCanceled();
        },
        error);
    // Called only once the result is held, since closing a QProgressDialog counts as cancelling
    // it.
    progress.close();
    return result;
}

}  // namespace

// Goes from chapter to file, then parsed bank, then dialog, then import. Each early return before
// importWithProgress leaves without the importer having been run.
void TForm1::btnImportQuestionsClick() {
    if (!tblTest->isOpen())
        return;
    bool ok = false;
    // An empty or non-numeric chapter number leaves ok false, which is refused below together with
    // an empty chapter list.
    const qint64 chapter = tblGlava->fieldText(QStringLiteral("Nomer")).toLongLong(&ok);
    if (tblGlava->recordCount() == 0 || !ok) {
        tb::Dialogs::message(this, QStringLiteral("Выберите главу с номером: вопросы "
                                                  "импортируются в текущую главу."));
        return;
    }
    // A question row still in editing has to be settled before the import and the later refresh.
    // As in pickPageFile, an empty error text means a before-post rule has already told the user,
    // so no second message is shown.
    if (!tblTest->checkBrowseMode()) {
        if (!tblTest->error().isEmpty())
            tb::Dialogs::message(this, tblTest->error());
        return;
    }
    tb::Dialogs::OpenFileOptions options;
    options.initialFolder = programFolder_;
    options.filter =
        QStringLiteral("Вопросы в формате Aiken или GIFT|*.txt;*.gift;*.aiken|Все файлы|*");
    options.fileMustExist = true;
    const QString file = tb::Dialogs::openFile(this, QStringLiteral("Импорт вопросов"), options);
    if (file.isEmpty())
        return;

    QApplication::setOverrideCursor(Qt::WaitCursor);
    tb::QuestionBank bank = tb::readQuestionBank(file);
    QApplication::restoreOverrideCursor();
    if (!bank.error.isEmpty()) {
        tb::Dialogs::message(this, QStringLiteral("Файл «%1» не импортирован.\n%2")
                                       .arg(QDir::toNativeSeparators(file), bank.error));
        return;
    }
    // toInt gives 0 for empty or non-numeric text, and anything below 1 becomes 1: an empty level
    // with variant 3 opens the dialog at level 1, variant 3.
    const int level = tblTest->fieldText(QStringLiteral("Uroven")).toInt();
    const int variant = tblTest->fieldText(QStringLiteral("Variant")).toInt();
    editor::ImportDialog dialog(*ADOConnection, programFolder_, chapter, file, std::move(bank),
                                level > 0 ? level : 1, variant > 0 ? variant : 1, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Obtained from the dialog, which therefore has to stay in scope until the last use of the
    // importer below.
    tb::QuestionImporter& importer = dialog.importer();
    const int existing = importer.existingPages();
    if (existing > 0 &&
        !tb::Dialogs::confirm(this, QStringLiteral("В папке главы уже есть страницы импортируемых "
                                                   "вопросов: %1. Заменить их?")
                                        .arg(existing)))
        return;

    QString error;
    // existing > 0 gets this far only after the user agreed to the replacement, so it serves
    // directly as the replacePages flag.
    switch (importWithProgress(importer, existing > 0, this, &error)) {
        case tb::QuestionImporter::Result::Cancelled:
            tb::Dialogs::message(this, QStringLiteral("Импорт отменён: ничего не добавлено."));
            return;
        case tb::QuestionImporter::Result::Failed:
            tb::Dialogs::message(this, error);
            return;
        case tb::QuestionImporter::Result::Imported:
            break;
    }
    // The rows went in behind the view's back: read them and show the first.
    if (!tblTest->refresh()) {
        tb::Dialogs::message(this, tblTest->error());
        return;
    }
    // first() needs a non-empty list, so an Imported result must come with at least one planned
    // question.
    const tb::PlannedQuestion& first = importer.planned().first();
    tblTest->locate(QStringLiteral("Uroven;Variant;Nomer"),
                    {dialog.level(), dialog.variant(), first.number});
    tb::Dialogs::message(this, QStringLiteral("Импортировано вопросов: %1 (уровень %2, вариант %3, "
                                              "%4).")
                                   .arg(importer.planned().size())
                                   .arg(dialog.level())
                                   .arg(dialog.variant())
                                   .arg(importer.numbersText()));
}

// Also serves as the check window's "check again": the second call finds checkWindow set, keeps
// its callbacks and only fills it with new results.
void TForm1::btnCheckClick() {
    if (!ADOConnection->isOpen())
        return;
    if (!checkWindow) {
        checkWindow = new editor::CheckWindow(this);
        checkWindow->goTo = [this](const tb::CourseProblem& p) { goToProblem(p); };
        checkWindow->checkAgain = [this] { btnCheckClick(); };
    }
    QVector<tb::CourseProblem> problems;
    QString error;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    tb::checkCourse(*ADOConnection, programFolder_, &problems, &error);
    QApplication::restoreOverrideCursor();
    // The error text goes to the window along with the list, so a check that reports an error
    // still opens it.
    checkWindow->setProblems(problems, error);
    checkWindow->show();
    checkWindow->raise();
    checkWindow->activateWindow();
}

// The chapter is made current before any row is looked up; an empty chapter keeps the current one,
// and one that is not found ends the jump with the tab unchanged.
void TForm1::goToProblem(const tb::CourseProblem& p) {
    using Where = tb::CourseProblem::Where;
    if (!tblGlava->isOpen())
        return;
    if (!p.chapter.isEmpty() && !tblGlava->locate(QStringLiteral("Nomer"), {p.chapter}))
        return;
    QString level = p.level, variant = p.variant, number = p.number;
    Where where = p.where;
    if (where == Where::Page) {
        // A question page names its row.
        static const QRegularExpression name(
            QStringLiteral("^V([0-9]+)\\.([0-9]+)\\.([0-9]+)\\.htm$"));
        // V2.1.15.htm gives level 2, variant 1, number 15. The match is case-sensitive and covers
        // the whole name without its folder, so V2.1.htm leads nowhere.
        const QRegularExpressionMatch m = name.match(QFileInfo(p.file).fileName());
        if (!m.hasMatch())
            return;
        where = Where::Question;
        level = m.captured(1);
        variant = m.captured(2);
        number = m.captured(3);
    }
    switch (where) {
        case Where::Topic:
        case Where::Problem: {
            const int tab = where == Where::Topic ? kTemaTab : kZadachaTab;
            // The tab is switched before the row is sought, because contentPreview ignores a list
            // whose tab is not shown.
            pcMain->setCurrentIndex(tab);
            tb::Dataset* ds = where == Where::Topic ? tblTema : tblZadacha;
            ds->locate(QStringLiteral("Nomer;Nazvanie"), {p.number, p.title});
            // Called explicitly because selecting the tab that is already current emits no change
            // signal; the preview is refreshed in either case.
            pcMainChange();
            break;
        }
        case Where::Question:
            pcMain->setCurrentIndex(kTestTab);
            // The id is preferred when there is one; otherwise level, variant and number are used,
            // which for a page were read from its file name.
            if (p.questionId > 0)
                tblTest->locate(QStringLiteral("id"), {p.questionId});
            else
                tblTest->locate(QStringLiteral("Uroven;Variant;Nomer"), {level, variant, number});
            pcMainChange();
            break;
        // A chapter needs nothing beyond the locate above. Page does not arrive here: it has
        // become Question or returned.
        case Where::Chapter:
        case Where::Page:
            break;
    }
    activateWindow();
    raise();
}
