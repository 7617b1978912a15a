#pragma once

// Runs the reader's start on a fixture folder and answers its modal dialogs
// from a queue, so that no test waits on a real modal loop. The sign-in loop
// itself is the program's own code; only the dialog's showing is replaced:
// the harness types the answer into the dialog and presses its OK or Cancel
// button, so the button's enabled state and wiring count.

#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <deque>
#include <vector>

#include "reader/Unit1.h"
#include "reader/Unit2.h"
#include "reader/Unit3.h"

namespace tbtest {

// Types text as key presses (QTest::keyClicks cannot send Cyrillic).
inline void typeText(QWidget* w, const QString& text) {
    for (const QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QCoreApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
        QCoreApplication::sendEvent(w, &release);
    }
}

// Replaces the text of a line edit by typing.
inline void retype(QLineEdit* edit, const QString& text) {
    edit->selectAll();
    edit->del();
    typeText(edit, text);
}

struct SignInAnswer {
    bool ok;  // press OK (true) or Cancel
    QString name;
    QString password;
};

// "OK|name|password" or "Cancel".
inline SignInAnswer parseAnswer(const QString& s) {
    const QStringList p = s.split(QLatin1Char('|'));
    if (p.value(0) == QLatin1String("OK"))
        return {true, p.value(1), p.value(2)};
    return {false, QString(), QString()};
}

class ReaderHarness {
public:
    // What the sign-in dialog looked like when it was shown.
    struct Showing {
        bool noPassVisible;
        QString name;
        QString password;
    };

    std::deque<SignInAnswer> answers;
    std::vector<Showing> showings;
    bool ranOutOfAnswers = false;
    int aboutShown = 0;
    QString aboutTitle;
    // Runs during a showing of the sign-in dialog, before the answer is typed.
    std::function<void(TForm1&, TForm2&)> duringSignIn;

    ReaderProgram program;

    void addAnswers(const QStringList& list) {
        for (const QString& s : list)
            answers.push_back(parseAnswer(s));
    }

    ReaderProgram::Outcome start(const QString& folder) {
        program.onMainWindow = [this](TForm1& form) {
            form.execDialog = [this, &form](QDialog& d) { return answer(form, d); };
        };
        return program.Start(folder);
    }

    TForm1& form1() { return *program.Form1; }
    TForm2& form2() { return *program.Form2; }

private:
    int answer(TForm1& form, QDialog& d) {
        if (auto* f2 = qobject_cast<TForm2*>(&d)) {
            showings.push_back(
                {f2->lblNoPass->isVisibleTo(f2), f2->cbxUser->currentText(), f2->edPass->text()});
            d.setResult(-1);
            if (duringSignIn) {
                duringSignIn(form, *f2);
                // Ended meanwhile (the main window closed it).
                if (d.result() != -1)
                    return d.result();
            }
            if (answers.empty()) {
                ranOutOfAnswers = true;
                return QDialog::Rejected;
            }
            const SignInAnswer a = answers.front();
            answers.pop_front();
            if (a.ok) {
                retype(f2->cbxUser->lineEdit(), a.name);
                retype(f2->edPass, a.password);
                f2->btnOk->click();  // does nothing while it is disabled
            } else {
                f2->btnCancel->click();
            }
            return d.result();
        }
        if (auto* f3 = qobject_cast<TForm3*>(&d)) {
            ++aboutShown;
            aboutTitle = f3->windowTitle();
            d.setResult(-1);
            f3->BitBtn1->click();
            return d.result();
        }
        return QDialog::Rejected;
    }
};

}  // namespace tbtest
