#include "common/widgets/passwordprompt.h"

#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace tb {

PasswordPrompt::PasswordPrompt(QWidget* parent, const QString& caption, const QString& prompt,
                               const QString& defaultText)
    : QDialog(parent),
      label_(new QLabel(prompt, this)),
      edit_(new QLineEdit(this)),
      ok_(new QPushButton(QStringLiteral("OK"), this)),
      cancel_(new QPushButton(QStringLiteral("Отмена"), this)),
      defaultText_(defaultText) {
    setWindowTitle(caption);
    setModal(true);

    label_->setObjectName(QStringLiteral("prompt"));
    label_->setWordWrap(true);
    label_->setMinimumWidth(300);

    edit_->setObjectName(QStringLiteral("edit"));
    // A screen reader names the field by the prompt beside it.
    label_->setBuddy(edit_);
    edit_->setEchoMode(QLineEdit::Password);
    // Every style has its own mask character (often a bullet); the prompt
    // shows "*" for every character, whatever the style, and never the last
    // typed character for a moment.
    edit_->setStyleSheet(QStringLiteral(
        "QLineEdit { lineedit-password-character: 42; lineedit-password-mask-delay: 0; }"));
    edit_->setMaxLength(kMaxLength);
    edit_->setText(defaultText);
    edit_->selectAll();

    ok_->setObjectName(QStringLiteral("ok"));
    ok_->setDefault(true);
    cancel_->setObjectName(QStringLiteral("cancel"));
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(ok_, QDialogButtonBox::AcceptRole);
    buttons->addButton(cancel_, QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label_);
    layout->addWidget(edit_);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

QString PasswordPrompt::ask(QWidget* parent, const QString& caption, const QString& prompt,
                            const QString& defaultText) {
    PasswordPrompt prompt_(parent, caption, prompt, defaultText);
    prompt_.exec();
    return prompt_.entry();
}

QString PasswordPrompt::entry() const {
    return result() == QDialog::Accepted ? edit_->text() : defaultText_;
}

void PasswordPrompt::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Centred on the screen (that of the calling window), not on the caller.
    QScreen* screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    edit_->setFocus(Qt::OtherFocusReason);
}

}  // namespace tb
