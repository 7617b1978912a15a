#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;

namespace tb {

// The masked password prompt of both programs: a modal dialog centred on the
// screen with a caption, a word-wrapped prompt text, one entry of at most 255
// characters that echoes "*" for every character, OK (the default button) and
// Cancel. The entry starts as the default text, selected.
class PasswordPrompt : public QDialog {
    Q_OBJECT
public:
    PasswordPrompt(QWidget* parent, const QString& caption, const QString& prompt,
                   const QString& defaultText = QString());

    // Shows the prompt modally and gives entry().
    static QString ask(QWidget* parent, const QString& caption, const QString& prompt,
                       const QString& defaultText = QString());

    // The entry's text after OK; the default text after Cancel or closing.
    // Not trimmed: callers trim (tb::trimControl).
    QString entry() const;

    QLabel* promptLabel() const { return label_; }         // objectName "prompt"
    QLineEdit* edit() const { return edit_; }              // objectName "edit"
    QPushButton* okButton() const { return ok_; }          // objectName "ok"
    QPushButton* cancelButton() const { return cancel_; }  // objectName "cancel"

    static constexpr int kMaxLength = 255;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLabel* label_;
    QLineEdit* edit_;
    QPushButton* ok_;
    QPushButton* cancel_;
    QString defaultText_;
};

}  // namespace tb
