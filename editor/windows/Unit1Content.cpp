// Chapters, topics and problems: default numbers, the chapter check before a
// topic or problem is stored, the page chooser and the page preview.

#include <QLabel>
#include <QTabWidget>

#include "common/course/pagepaths.h"
#include "common/db/dataset.h"
#include "common/widgets/anchors.h"
#include "common/widgets/dialogs.h"
#include "common/widgets/pageviewer.h"
#include "editor/logic/rowrules.h"
#include "editor/windows/Unit1.h"

namespace {
const QString kNomer = QStringLiteral("Nomer");
const QString kNomerGlavy = QStringLiteral("NomerGlavy");
const QString kFile = QStringLiteral("File");
const QString kBlank = QStringLiteral("about:blank");

constexpr int kTemaTab = 0;
constexpr int kZadachaTab = 1;
constexpr int kTestTab = 2;
}  // namespace

// ------------------------------------------------------------ new rows

// Set after the row is begun, so a new chapter that is left untouched is
// still stored with its number. The count does not include the new row.
void TForm1::tblGlavaAfterInsert(tb::Dataset& dataSet) {
    dataSet.setFieldText(kNomer, QString::number(dataSet.recordCount() + 1));
}

void TForm1::tblTemaAfterInsert(tb::Dataset& dataSet) {
    contentAfterInsert(dataSet);
}

void TForm1::tblZadachaAfterInsert(tb::Dataset& dataSet) {
    contentAfterInsert(dataSet);
}

void TForm1::contentAfterInsert(tb::Dataset& dataSet) {
    // Empty text, when there is no chapter, leaves the field empty.
    dataSet.setFieldText(kNomerGlavy, tblGlava->fieldText(kNomer));
    dataSet.setFieldText(kNomer, QString::number(dataSet.recordCount() + 1));
}

// ------------------------------------------------------------ storing

bool TForm1::tblTemaBeforePost(tb::Dataset& dataSet) {
    return contentBeforePost(dataSet);
}

bool TForm1::tblZadachaBeforePost(tb::Dataset& dataSet) {
    return contentBeforePost(dataSet);
}

bool TForm1::contentBeforePost(tb::Dataset& dataSet) {
    return applyVerdict(dataSet,
                        editor::RowRules::contentBeforePost(dataSet, tblGlava->recordCount()));
}

bool TForm1::applyVerdict(tb::Dataset& dataSet, const editor::PostVerdict& verdict) {
    if (verdict.post)
        return true;
    if (verdict.dropRow)
        dataSet.cancel();
    tb::Dialogs::message(this, verdict.message);
    return false;
}

// ------------------------------------------------------------ page chooser

void TForm1::btnGetTeorFileClick() {
    pickPageFile(*tblTema);
}

void TForm1::btnGetZadachaFileClick() {
    pickPageFile(*tblZadacha);
}

void TForm1::pickPageFile(tb::Dataset& dataSet) {
    if (!dataSet.isOpen())
        return;
    OpenFileDialog.initialFolder = programFolder_;
    const QString chosen = tb::Dialogs::openFile(this, QStringLiteral("Открыть"), OpenFileDialog);
    if (chosen.isEmpty())
        return;

    // Both programs resolve the reference against their own folder; a page
    // elsewhere would give a text that neither can use, so it is refused
    // before the row is touched.
    QString reference;
    if (tb::makePageReference(programFolder_, chosen, &reference) != tb::ReferenceResult::Ok ||
        tb::checkPagePath(programFolder_, tb::resolvePage(programFolder_, reference)) !=
            tb::PageRefusal::None) {
        tb::Dialogs::message(this, editor::RowRules::outsideFolderMessage(programFolder_));
        return;
    }
    if (!dataSet.edit() || !dataSet.setFieldText(kFile, reference)) {
        tb::Dialogs::message(this, dataSet.error());
        return;
    }
    // A refused post without a text of its own has told the user already
    // (no chapter); an engine error leaves the row in editing.
    if (!dataSet.post() && !dataSet.error().isEmpty())
        tb::Dialogs::message(this, dataSet.error());
}

// ------------------------------------------------------------ preview

void TForm1::tblTemaAfterScroll(tb::Dataset& dataSet) {
    contentPreview(dataSet, kTemaTab);
}

void TForm1::tblZadachaAfterScroll(tb::Dataset& dataSet) {
    contentPreview(dataSet, kZadachaTab);
}

void TForm1::contentPreview(tb::Dataset& dataSet, int tabIndex) {
    // A list whose tab is not shown leaves the viewer alone.
    if (pcMain->currentIndex() != tabIndex)
        return;
    const QString reference = dataSet.fieldText(kFile);
    // A missing file is not looked for: the viewer shows what it shows. A
    // reference that leads out of the program folder is not shown at all;
    // the path and the reason stand in red below the viewer.
    const QString path = reference.isEmpty() ? kBlank : tb::resolvePage(programFolder_, reference);
    const tb::PageRefusal refusal =
        reference.isEmpty() ? tb::PageRefusal::None : tb::checkPagePath(programFolder_, path);
    WebBrowser->showPage(refusal == tb::PageRefusal::None ? path : kBlank);
    // Below the topic or problem grid, a sheet wide, down to 15 pixels above
    // the window's bottom.
    const int top = 368;
    tb::place(WebBrowser, 17, top, sheetWidth() - 10, height() - top - 15, tb::AnchorAll);
    lblPageRefused->setVisible(refusal != tb::PageRefusal::None);
    if (refusal != tb::PageRefusal::None) {
        lblPageRefused->setText(path + tb::refusalMarker(refusal));
        // Over the bottom of the viewer, which shows the blank page.
        tb::place(lblPageRefused, 21, height() - 15 - 19, lblPageRefused->sizeHint().width(), 15,
                  tb::AnchorLeft | tb::AnchorBottom);
        lblPageRefused->raise();
    }
}

void TForm1::pcMainChange() {
    switch (pcMain->currentIndex()) {
        case kTemaTab:
            tblTemaAfterScroll(*tblTema);
            break;
        case kZadachaTab:
            tblZadachaAfterScroll(*tblZadacha);
            break;
        case kTestTab:
            tblTestAfterScroll(*tblTest);
            break;
        default:
            break;
    }
}
