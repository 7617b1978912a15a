// Test questions: the defaults of a new question, the rules before one is
// stored, the preview of its page (whose name follows from the row's chapter,
// level, variant and number), the page from a form and the copy of a question.

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTabWidget>

#include "common/content/questionpage.h"
#include "common/course/pagepaths.h"
#include "common/db/connection.h"
#include "common/db/dataset.h"
#include "common/widgets/anchors.h"
#include "common/widgets/dbgrid.h"
#include "common/widgets/dialogs.h"
#include "common/widgets/pageviewer.h"
#include "common/widgets/style.h"
#include "editor/logic/questioncopy.h"
#include "editor/logic/rowrules.h"
#include "editor/windows/Unit1.h"
#include "editor/windows/questionform.h"

namespace {
constexpr int kTestTab = 2;
const QString kNomerGlavy = QStringLiteral("NomerGlavy");
const QString kUroven = QStringLiteral("Uroven");
const QString kVariant = QStringLiteral("Variant");
const QString kNomer = QStringLiteral("Nomer");
const QString kOtvet = QStringLiteral("Otvet");
}  // namespace

// Initial values, not changes: a new question that is left untouched is
// dropped, unlike a new chapter, topic or problem. Level, variant and answer
// stay empty.
void TForm1::tblTestNewRecord(tb::Dataset& dataSet) {
    const QString chapter = tblGlava->fieldText(QStringLiteral("Nomer"));
    dataSet.setFieldText(kNomerGlavy, chapter);
    dataSet.setFieldText(kNomer, editor::RowRules::newQuestionNumber(dataSet, chapter));
}

bool TForm1::tblTestBeforePost(tb::Dataset& dataSet) {
    return applyVerdict(dataSet, editor::RowRules::questionBeforePost(dataSet));
}

void TForm1::tblTestAfterScroll(tb::Dataset& dataSet) {
    if (pcMain->currentIndex() != kTestTab)
        return;
    lblFile->clear();
    // The row's values as they stand, posted or not; an empty field gives an
    // empty piece of the name.
    const QString chapter = dataSet.fieldText(QStringLiteral("NomerGlavy"));
    const QString level = dataSet.fieldText(QStringLiteral("Uroven"));
    const QString variant = dataSet.fieldText(QStringLiteral("Variant"));
    const QString number = dataSet.fieldText(QStringLiteral("Nomer"));
    const QString path = tb::questionPagePath(programFolder_, chapter, level, variant, number);
    // Pieces that are no whole numbers, or a path that leads out of the
    // program folder, are marked with their reason instead of being shown.
    const tb::PageRefusal refusal =
        tb::checkQuestionPage(programFolder_, chapter, level, variant, number);
    lblFile->setText(path);
    lblPageRefused->hide();
    if (refusal == tb::PageRefusal::None && QFileInfo(path).isFile()) {
        WebBrowser->showPage(path);
        tb::setTextColor(lblFile, Qt::black);
    } else {
        WebBrowser->showPage(QStringLiteral("about:blank"));
        lblFile->setText(lblFile->text() + (refusal == tb::PageRefusal::None
                                                ? QStringLiteral("  ( НЕТ ФАЙЛА )")
                                                : tb::refusalMarker(refusal)));
        tb::setTextColor(lblFile, QColor(0xFF, 0x00, 0x00));
    }
    // The label is as wide as its text.
    lblFile->resize(lblFile->sizeHint().width(), lblFile->height());

    // Right of the question grid: the left edge under the heading "Текст
    // вопроса:", the top level with the grid, the right edge with the chapter
    // grid's, the bottom 4 pixels above lblFile. Read now, so that it follows
    // the window's present size.
    const int left = pcMain->x() + lblTestVopr->x() + 4;
    const int top = pcMain->y() + dbgTest2->y() + 24;
    const int width = dbgGlava->width() - left + 16;
    const int height = dbgTest2->height() - lblFile->height() - 4;
    tb::place(WebBrowser, left, top, width, height, tb::AnchorAll);
}

void TForm1::dbgTest2CellClick() {
    tblTestAfterScroll(*tblTest);
}

bool TForm1::currentQuestionKey(QStringList* key) {
    if (!tblTest->isOpen())
        return false;
    // The page belongs to the row as stored: a change is stored first.
    if (!tblTest->checkBrowseMode()) {
        if (!tblTest->error().isEmpty())
            tb::Dialogs::message(this, tblTest->error());
        return false;
    }
    if (tblTest->recordCount() == 0) {
        tb::Dialogs::message(this, QStringLiteral("Сначала добавьте вопрос."));
        return false;
    }
    QStringList k;
    for (const QString& field : {kNomerGlavy, kUroven, kVariant, kNomer}) {
        bool ok = false;
        tblTest->fieldText(field).toLongLong(&ok);
        if (!ok) {
            tb::Dialogs::message(this, QStringLiteral("У вопроса не заполнены глава, уровень, "
                                                      "вариант или номер: у него нет страницы."));
            return false;
        }
        k << tblTest->fieldText(field);
    }
    *key = k;
    return true;
}

void TForm1::btnQuestionPageClick() {
    QStringList key;
    if (!currentQuestionKey(&key))
        return;
    const QString path = tb::questionPagePath(programFolder_, key[0], key[1], key[2], key[3]);
    // A page in the template's form opens in the form, to be changed. Any
    // other page would be lost by writing: the form says so from the start,
    // and writing asks first.
    tb::QuestionPage existing;
    bool readBack = false;
    if (QFileInfo::exists(path)) {
        QFile f(path);
        readBack = f.open(QIODevice::ReadOnly) && tb::parseQuestionPage(f.readAll(), &existing);
    }
    QString heading = QStringLiteral("Глава %1, уровень %2, вариант %3, вопрос %4. Страница: %5")
                          .arg(key[0], key[1], key[2], key[3], QDir::toNativeSeparators(path));
    if (QFileInfo::exists(path) && !readBack)
        heading += QStringLiteral(
            "\nЭта страница сделана не в форме вопроса, и её текст здесь не показан: "
            "записанная форма заменит её.");
    editor::QuestionForm form(heading, this);
    form.setRightLetter(tblTest->fieldText(kOtvet));
    if (readBack)
        form.setContent(existing.text, existing.options);
    if (form.exec() != QDialog::Accepted)
        return;
    if (QFileInfo::exists(path) && !readBack &&
        !tb::Dialogs::confirm(this, QStringLiteral("Страница «%1» уже есть, и она не из формы "
                                                   "вопроса. Заменить её?")
                                        .arg(QDir::toNativeSeparators(path))))
        return;
    tb::QuestionPage page;
    page.title = tb::questionPageTitle(key[0], key[1], key[2], key[3]);
    page.text = form.text();
    page.options = form.options();
    QString error;
    if (!QDir().mkpath(QFileInfo(path).absolutePath()) ||
        !tb::writeFileWhole(
            path, tb::renderQuestionPage(page, tb::questionStylesheetHref(programFolder_)),
            &error)) {
        tb::Dialogs::message(this, error.isEmpty()
                                       ? QStringLiteral("Не удалось создать папку для «%1».")
                                             .arg(QDir::toNativeSeparators(path))
                                       : error);
        return;
    }
    tblTestAfterScroll(*tblTest);
}

void TForm1::btnCopyQuestionClick() {
    QStringList key;
    if (!currentQuestionKey(&key))
        return;
    editor::QuestionCopy copy;
    QString error;
    if (!editor::prepareQuestionCopy(*tblTest, programFolder_, key[0], key[1], key[2], key[3],
                                     &copy, &error)) {
        tb::Dialogs::message(this, error);
        return;
    }
    if (copy.replacesPage &&
        !tb::Dialogs::confirm(this, QStringLiteral("Страница «%1» уже есть. Заменить её?")
                                        .arg(QDir::toNativeSeparators(copy.target))))
        return;
    if (editor::runQuestionCopy(*tblTest, copy, &error))
        tblTestAfterScroll(*tblTest);
    else if (!error.isEmpty())
        tb::Dialogs::message(this, error);
}
