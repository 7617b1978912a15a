// The main window's way to the question statistics of the current chapter.

#include <QPushButton>

#include "common/db/connection.h"
#include "common/db/dataset.h"
#include "common/db/schema.h"
#include "common/widgets/anchors.h"
#include "common/widgets/dialogs.h"
#include "editor/windows/Unit1.h"
#include "editor/windows/statswindow.h"

void TForm1::createStatsButton() {
    // On the questions' tab, at the right end of the row of the preview's
    // heading; the tab area is usable only with a database open.
    btnStats = new QPushButton(QStringLiteral("Статистика вопросов"), tsTest);
    btnStats->setObjectName(QStringLiteral("btnStats"));
    btnStats->setToolTip(QStringLiteral(
        "Как ученики отвечали на вопросы текущей главы: доля верных ответов, частый неверный "
        "ответ, различение"));
    tb::place(btnStats, 604, 158, 140, 20, tb::AnchorTop | tb::AnchorRight);
    connect(btnStats, &QPushButton::clicked, this, &TForm1::btnStatsClick);
}

void TForm1::btnStatsClick() {
    bool ok = false;
    const qint64 chapter = tblGlava->fieldInt(QStringLiteral("Nomer"), &ok);
    if (!ok) {
        tb::Dialogs::message(this, QStringLiteral("Выберите главу с номером."));
        return;
    }
    // Answers are counted from the attempt log; a textbook without it has
    // none to count.
    if (!tb::hasAttemptLog(*ADOConnection)) {
        tb::Dialogs::message(this,
                             QStringLiteral("В учебнике нет журнала попыток: ответов учеников "
                                            "для статистики нет."));
        return;
    }
    if (!Stats)
        Stats = new TFormStats(this);
    QString error;
    if (!Stats->showChapter(*ADOConnection, chapter,
                            tblGlava->fieldText(QStringLiteral("Nazvanie")), &error))
        tb::Dialogs::message(this, error);
    Stats->show();
    Stats->raise();
    Stats->activateWindow();
}
