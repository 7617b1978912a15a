/*
 * A modal-style form collects a question's text and its lettered answers, and refuses to be
 * accepted until they fit together. Both buttons end in done(), where acceptance first passes
 * through problem(); a complaint goes into the red label and the dialog stays open. The option
 * boxes are read in two ways: boxes() keeps all five places for checking, options() drops the
 * empty tail for the caller.
 */
#include "editor/windows/questionform.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace editor {

QuestionForm::QuestionForm(const QString& heading, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("QuestionForm"));
    setWindowTitle(QStringLiteral("Страница вопроса"));
    resize(560, 420);
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(heading, this);
    title->setObjectName(QStringLiteral("lblHeading"));
    title->setWordWrap(true);
    layout->addWidget(title);
    auto* textLabel = new QLabel(QStringLiteral("Текст вопроса:"), this);
    layout->addWidget(textLabel);
    edText = new QPlainTextEdit(this);
    edText->setObjectName(QStringLiteral("edText"));
    textLabel->setBuddy(edText);
    // Tab moves on to the first option instead of putting a tab character into the question.
    edText->setTabChangesFocus(true);
    layout->addWidget(edText, 1);
    auto* form = new QFormLayout;
    for (int i = 0; i < 5; ++i) {
        edOptions[i] = new QLineEdit(this);
        edOptions[i]->setObjectName(QStringLiteral("edOption%1").arg(QChar(u'A' + i)));
        // The label beside it says only "A)".
        edOptions[i]->setAccessibleName(QStringLiteral("Вариант ответа %1").arg(QChar(u'A' + i)));
        form->addRow(QStringLiteral("%1)").arg(QChar(u'A' + i)), edOptions[i]);
    }
    layout->addLayout(form);
    lblProblem = new QLabel(this);
    lblProblem->setObjectName(QStringLiteral("lblProblem"));
    lblProblem->setWordWrap(true);
    lblProblem->setStyleSheet(QStringLiteral("color: #C00000"));
    layout->addWidget(lblProblem);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Записать страницу"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    layout->addWidget(buttons);
    // accept() calls the virtual done(), so the OK button goes through the check made there.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// A list shorter than five clears the remaining boxes, because value() gives an empty string past
// the end; entries after the fifth are ignored.
void QuestionForm::setContent(const QString& text, const QStringList& options) {
    edText->setPlainText(text);
    for (int i = 0; i < 5; ++i)
        edOptions[i]->setText(options.value(i));
}

QString QuestionForm::text() const {
    return edText->toPlainText().trimmed();
}

// Empty boxes keep their place, so index 0 is always A and index 4 is E, which problem() relies on
// to name a letter.
QStringList QuestionForm::boxes() const {
    QStringList b;
    for (QLineEdit* e : edOptions)
        b << e->text().trimmed();
    return b;
}

// Only the empty tail is cut: with A and B filled the result has two entries, while an empty box
// between filled ones would stay in the list.
QStringList QuestionForm::options() const {
    QStringList o = boxes();
    while (!o.isEmpty() && o.back().isEmpty())
        o.removeLast();
    return o;
}

// Static and fed with plain values, so it works without a form; it trims for itself and reports
// the first problem found.
QString QuestionForm::problem(const QString& text, const QStringList& boxes,
                              const QString& rightLetter) {
    if (text.trimmed().isEmpty())
        return QStringLiteral("Введите текст вопроса.");
    int filled = 0;
    for (int i = 0; i < boxes.size(); ++i) {
        if (boxes[i].trimmed().isEmpty())
            continue;
        // Any empty box before a filled one is a gap: with A, B and D filled, i = 3 meets j = 2
        // and the message names C and D.
        for (int j = 0; j < i; ++j)
            if (boxes[j].trimmed().isEmpty())
                return QStringLiteral(
                           "Вариант %1 пуст, а вариант %2 заполнен: варианты идут "
                           "подряд, начиная с A.")
                    .arg(QChar(u'A' + j))
                    .arg(QChar(u'A' + i));
        ++filled;
    }
    if (filled < 2)
        return QStringLiteral("Нужно не меньше двух вариантов ответа.");
    // With no gaps left, the filled boxes are exactly the first ones, so an index tells whether
    // the letter has an option. With three options C gives 2 and passes, D gives 3 and is refused.
    // An empty or longer letter skips this check.
    if (rightLetter.size() == 1) {
        const int right = rightLetter.at(0).unicode() - u'A';
        if (right >= filled)
            return QStringLiteral("Правильный ответ вопроса — %1, а вариантов только %2.")
                .arg(rightLetter)
                .arg(filled);
    }
    return QString();
}

// Returning without the base call keeps the dialog open with the entries untouched; a cancel is
// never checked.
void QuestionForm::done(int result) {
    if (result == QDialog::Accepted) {
        const QString p = problem(text(), boxes(), rightLetter_);
        if (!p.isEmpty()) {
            lblProblem->setText(p);
            return;
        }
    }
    QDialog::done(result);
}

}  // namespace editor
