// Test questions: the defaults of a new question and the preview of its page,
// whose name follows from the row's chapter, level, variant and number.

#include <QColor>
#include <QFileInfo>
#include <QLabel>
#include <QTabWidget>

#include "common/dataset.h"
#include "common/dbgrid.h"
#include "common/layout.h"
#include "common/pagepaths.h"
#include "common/pageviewer.h"
#include "editor/Unit1.h"

namespace {
constexpr int kTestTab = 2;
}

// Initial values, not changes: a new question that is left untouched is
// dropped, unlike a new chapter, topic or problem.
void TForm1::tblTestNewRecord(tb::Dataset& dataSet) {
    dataSet.setFieldText(QStringLiteral("NomerGlavy"),
                         tblGlava->fieldText(QStringLiteral("Nomer")));
    // All questions of the chapter, over every level and variant, plus one.
    dataSet.setFieldText(QStringLiteral("Nomer"), QString::number(dataSet.recordCount() + 1));
}

void TForm1::tblTestAfterScroll(tb::Dataset& dataSet) {
    if (pcMain->currentIndex() != kTestTab)
        return;
    lblFile->clear();
    // The row's values as they stand, posted or not; an empty field gives an
    // empty piece of the name.
    const QString path = tb::questionPagePath(
        programFolder_, dataSet.fieldText(QStringLiteral("NomerGlavy")),
        dataSet.fieldText(QStringLiteral("Uroven")), dataSet.fieldText(QStringLiteral("Variant")),
        dataSet.fieldText(QStringLiteral("Nomer")));
    lblFile->setText(path);
    if (QFileInfo(path).isFile()) {
        WebBrowser->showPage(path);
        tb::setTextColor(lblFile, Qt::black);
    } else {
        WebBrowser->showPage(QStringLiteral("about:blank"));
        lblFile->setText(lblFile->text() + QStringLiteral("  ( НЕТ ФАЙЛА )"));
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
