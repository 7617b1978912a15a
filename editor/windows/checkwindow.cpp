/*
 * Shows a list of course problems and hands the chosen one back to the window's owner. setProblems
 * keeps a copy of the problems and fills the list in the same order, so a row number is also an
 * index into that copy. Going to a problem and checking again are callbacks set from outside;
 * while one is unset, its action does nothing.
 */
#include "editor/windows/checkwindow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace editor {

CheckWindow::CheckWindow(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("CheckWindow"));
    setWindowTitle(QStringLiteral("Проверка учебника"));
    resize(760, 420);
    lblSummary = new QLabel(this);
    lblSummary->setObjectName(QStringLiteral("lblSummary"));
    lblSummary->setWordWrap(true);
    lbProblems = new QListWidget(this);
    lbProblems->setObjectName(QStringLiteral("lbProblems"));
    lbProblems->setAccessibleName(QStringLiteral("Найденные ошибки учебника"));
    lbProblems->setUniformItemSizes(true);
    btnAgain = new QPushButton(QStringLiteral("Проверить снова"), this);
    btnAgain->setObjectName(QStringLiteral("btnAgain"));
    btnClose = new QPushButton(QStringLiteral("Закрыть"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(new QLabel(QStringLiteral("Двойной щелчок по строке открывает её."), this));
    buttons->addStretch(1);
    buttons->addWidget(btnAgain);
    buttons->addWidget(btnClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblSummary);
    layout->addWidget(lbProblems, 1);
    layout->addLayout(buttons);
    connect(lbProblems, &QListWidget::itemActivated, this, &CheckWindow::itemActivated);
    // The callback is looked up at each click, so it may be set or replaced after construction.
    connect(btnAgain, &QPushButton::clicked, this, [this] {
        if (checkAgain)
            checkAgain();
    });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::close);
}

void CheckWindow::setProblems(const QVector<tb::CourseProblem>& problems, const QString& error) {
    problems_ = problems;
    lbProblems->clear();
    QStringList lines;
    lines.reserve(problems.size());
    for (const tb::CourseProblem& p : problems)
        lines << p.describe();
    lbProblems->addItems(lines);
    // The error is tested first: a check that broke off with 0 problems must not be reported as a
    // course in order.
    if (!error.isEmpty())
        lblSummary->setText(QStringLiteral("Проверка не закончена: %1. Найдено замечаний: %2.")
                                .arg(error)
                                .arg(problems.size()));
    else if (problems.isEmpty())
        lblSummary->setText(QStringLiteral("Замечаний нет: учебник в порядке."));
    else
        lblSummary->setText(QStringLiteral("Найдено замечаний: %1.").arg(problems.size()));
}

void CheckWindow::itemActivated(QListWidgetItem* item) {
    const int i = lbProblems->row(item);
    // row() gives -1 for an item not in the list. The problem is passed by reference into
    // problems_, so goTo must be done with it before setProblems is called again.
    if (i >= 0 && i < problems_.size() && goTo)
        goTo(problems_[i]);
}

}  // namespace editor
