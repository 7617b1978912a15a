#pragma once

#include <QDialog>
#include <QStringList>

class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace editor {

// The form from which a question's page is written: the question's text and
// up to five options, lettered A to E in the order of the boxes.
class QuestionForm : public QDialog {
    Q_OBJECT
public:
    explicit QuestionForm(const QString& heading, QWidget* parent = nullptr);

    // Fills the boxes from a page read back.
    void setContent(const QString& text, const QStringList& options);
    QString text() const;
    // The filled options, in order.
    QStringList options() const;

    // Why the form cannot be taken as it stands (no text, fewer than two
    // options, an empty box between filled ones, the right answer's box
    // empty), or empty text. rightLetter may be empty.
    static QString problem(const QString& text, const QStringList& boxes,
                           const QString& rightLetter);

    QPlainTextEdit* textBox() const { return edText; }
    QLineEdit* optionBox(int i) const { return edOptions[i]; }
    void setRightLetter(const QString& letter) { rightLetter_ = letter; }

protected:
    void done(int result) override;

private:
    QStringList boxes() const;
    QPlainTextEdit* edText;
    QLineEdit* edOptions[5];
    QLabel* lblProblem;
    QString rightLetter_;
};

}  // namespace editor
