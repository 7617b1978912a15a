#pragma once

#include <QDialog>
#include <QVector>

#include <functional>

#include "common/content/coursecheck.h"

class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace editor {

// "Проверка учебника": the problems of the whole course, one a line. A
// double-click on a line goes to its row in the editor.
class CheckWindow : public QDialog {
    Q_OBJECT
public:
    explicit CheckWindow(QWidget* parent = nullptr);

    void setProblems(const QVector<tb::CourseProblem>& problems, const QString& error);
    const QVector<tb::CourseProblem>& problems() const { return problems_; }

    QListWidget* list() const { return lbProblems; }
    QPushButton* againButton() const { return btnAgain; }

    // Set by the window: go to the row of a problem; run the check again.
    std::function<void(const tb::CourseProblem&)> goTo;
    std::function<void()> checkAgain;

private:
    void itemActivated(QListWidgetItem* item);
    QLabel* lblSummary;
    QListWidget* lbProblems;
    QPushButton* btnAgain;
    QPushButton* btnClose;
    QVector<tb::CourseProblem> problems_;
};

}  // namespace editor
