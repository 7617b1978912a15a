// The main window's way to writing pages: the page of the current topic or
// problem, the help page and the dictionary, each in a page window of its own.

#include <QCloseEvent>
#include <QFileInfo>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>

#include "common/course/pagepaths.h"
#include "common/db/connection.h"
#include "common/db/dataset.h"
#include "common/widgets/anchors.h"
#include "common/widgets/dialogs.h"
#include "editor/windows/Unit1.h"
#include "editor/windows/pagewindow.h"

void TForm1::createPageButton() {
    // Beside the course check, over the tab area, on every tab: the help and
    // the dictionary need no database.
    btnPage = new QPushButton(QStringLiteral("Страница ..."), this);
    btnPage->setObjectName(QStringLiteral("btnPage"));
    btnPage->setAccessibleName(QStringLiteral("Написать страницу"));
    btnPage->setToolTip(QStringLiteral(
        "Написать страницу темы или задачи, справку или словарь: Markdown с формулами или HTML"));
    tb::place(btnPage, 470, 212, 136, 25, tb::AnchorTop | tb::AnchorRight);
    auto* menu = new QMenu(btnPage);
    menu->setObjectName(QStringLiteral("mnuPage"));
    menu->setAccessibleName(QStringLiteral("Какую страницу написать"));
    QAction* row = menu->addAction(QStringLiteral("Страница текущей темы или задачи"), this,
                                   &TForm1::btnPageClick);
    row->setObjectName(QStringLiteral("actPageRow"));
    menu->addAction(
            QStringLiteral("Справка"), this,
            [this] { openPageWindow(tb::helpPagePath(programFolder_), QStringLiteral("Справка")); })
        ->setObjectName(QStringLiteral("actPageHelp"));
    menu->addAction(QStringLiteral("Словарь"), this,
                    [this] {
                        openPageWindow(tb::dictionaryPagePath(programFolder_),
                                       QStringLiteral("Словарь"));
                    })
        ->setObjectName(QStringLiteral("actPageDictionary"));
    connect(menu, &QMenu::aboutToShow, this, [this, row] {
        row->setEnabled(ADOConnection->isOpen() && pcMain->currentIndex() <= 1);
    });
    btnPage->setMenu(menu);
}

void TForm1::btnPageClick() {
    if (!ADOConnection->isOpen() || pcMain->currentIndex() > 1)
        return;
    tb::Dataset* list = pcMain->currentIndex() == 0 ? tblTema : tblZadacha;
    if (list->recordCount() == 0) {
        tb::Dialogs::message(this, QStringLiteral("В списке нет строки: сначала добавьте её."));
        return;
    }
    const QString reference = list->fieldText(QStringLiteral("File"));
    if (reference.isEmpty()) {
        tb::Dialogs::message(this, QStringLiteral("У строки не указан файл страницы: укажите его "
                                                  "кнопкой «Указать файл ...» (файла может ещё не "
                                                  "быть, он будет создан)."));
        return;
    }
    const QString path = tb::resolvePage(programFolder_, reference);
    // Written only where pages live, and only as a page: the program folder
    // also holds the database and the settings, Данные the course's style
    // sheets and pictures.
    if (tb::checkPagePath(programFolder_, path) != tb::PageRefusal::None) {
        tb::Dialogs::message(this, QStringLiteral("Страница «%1» лежит вне папки «Данные»: "
                                                  "её нельзя открыть.")
                                       .arg(reference));
        return;
    }
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix != QLatin1String("htm") && suffix != QLatin1String("html")) {
        tb::Dialogs::message(
            this,
            QStringLiteral("«%1» — не страница: страница — файл .htm или .html.").arg(reference));
        return;
    }
    openPageWindow(path, list->fieldText(QStringLiteral("Nazvanie")));
}

void TForm1::openPageWindow(const QString& path, const QString& title) {
    const QString full = QFileInfo(path).absoluteFilePath();
    // One window a page: a page already open is brought forward.
    for (editor::PageWindow* w : findChildren<editor::PageWindow*>()) {
        if (w->pagePath() == full) {
            w->raise();
            w->activateWindow();
            return;
        }
    }
    auto* w = new editor::PageWindow(programFolder_, full, title, this);
    // The preview below the grid shows the page as saved.
    connect(w, &editor::PageWindow::pageSaved, this, [this] { pcMainChange(); });
    w->show();
}

bool TForm1::closePageWindows() {
    for (editor::PageWindow* w : findChildren<editor::PageWindow*>()) {
        if (!w->close())
            return false;
    }
    return true;
}
