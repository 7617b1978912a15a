#pragma once

// Runs the reader's start on a fixture folder and answers its modal dialogs
// from a queue, so that no test waits on a real modal loop. The sign-in loop
// itself is the program's own code; only the dialog's showing is replaced:
// the harness types the answer into the dialog and presses its OK or Cancel
// button, so the button's enabled state and wiring count.
//
// ReaderTest, at the end, is the setup the reader's window tests share: the
// fixture folder, the dialog script and the started reader.

#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "common/db/connection.h"
#include "common/db/dataset.h"
#include "common/widgets/dialogs.h"
#include "common/widgets/pageviewer.h"
#include "reader/windows/aboutbox.h"
#include "reader/windows/mainwindow.h"
#include "reader/windows/signindialog.h"
#include "support/fixture.h"
#include "support/widgets.h"

namespace tbtest {

// Types text as key presses (QTest::keyClicks cannot send Cyrillic), one
// character a key: a character outside the basic plane (an emoji) comes in
// one event as its surrogate pair, as a keyboard or input method sends it.
inline void typeText(QWidget* w, const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype n = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString ch = text.mid(i, n);
        i += n - 1;
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, ch);
        QCoreApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, ch);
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
            form.setDialogRunner([this, &form](QDialog& d) { return answer(form, d); });
        };
        return program.Start(folder);
    }

    TForm1& form1() { return *program.Form1; }
    TForm2& form2() { return *program.Form2; }

private:
    int answer(TForm1& form, QDialog& d) {
        if (auto* f2 = qobject_cast<TForm2*>(&d)) {
            showings.push_back({tbtest::child<QLabel>(f2, "lblNoPass")->isVisibleTo(f2),
                                tbtest::child<QComboBox>(f2, "cbxUser")->currentText(),
                                tbtest::child<QLineEdit>(f2, "edPass")->text()});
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
                retype(tbtest::child<QComboBox>(f2, "cbxUser")->lineEdit(), a.name);
                retype(tbtest::child<QLineEdit>(f2, "edPass"), a.password);
                tbtest::child<QPushButton>(f2, "btnOk")
                    ->click();  // does nothing while it is disabled
            } else {
                tbtest::child<QPushButton>(f2, "btnCancel")->click();
            }
            return d.result();
        }
        if (auto* f3 = qobject_cast<TForm3*>(&d)) {
            ++aboutShown;
            aboutTitle = f3->windowTitle();
            d.setResult(-1);
            tbtest::child<QPushButton>(f3, "BitBtn1")->click();
            return d.result();
        }
        return QDialog::Rejected;
    }
};

// How long a page may take to load in the page viewer.
inline constexpr int kLoadTimeout = 20000;

// Whether the widget on top at a point of the window is w or inside w.
inline bool onTopAt(QWidget& window, const QPoint& p, QWidget* w) {
    for (QWidget* c = window.childAt(p); c; c = c->parentWidget())
        if (c == w)
            return true;
    return false;
}

// Base of the reader's window tests. Each test function gets a fresh fixture
// folder and dialog script (newSession, from init()), seeds the rows it needs
// and starts the reader on the folder (startReader); endSession, from
// cleanup(), takes everything down, the windows before the folder.
class ReaderTest : public QObject {
public:
    static void initMain() { tb::prepareWebEngineEnvironment(); }

protected:
    std::unique_ptr<ProgramFolder> f;
    std::unique_ptr<tb::Dialogs::Script> script;
    std::unique_ptr<ReaderHarness> h;

    TForm1& w() { return h->form1(); }
    // A control or view of the main window, by its objectName.
    template <class T>
    T* ui(const char* name) {
        return tbtest::child<T>(&w(), QString::fromUtf8(name));
    }

    // A new fixture folder with an empty textbook database, and a new script
    // that answers the windows' questions. false when the folder failed.
    bool newSession() {
        endSession();
        f = std::make_unique<ProgramFolder>();
        script = std::make_unique<tb::Dialogs::Script>();
        return f->isValid();
    }

    // Starts the reader afresh on the folder (a new harness, the previous
    // windows gone first) with the sign-in answers ("OK|name|password" or
    // "Cancel"); duringSignIn runs at each showing of the sign-in dialog.
    ReaderProgram::Outcome startReader(
        const QStringList& answers,
        const std::function<void(TForm1&, TForm2&)>& duringSignIn = {}) {
        h.reset();
        h = std::make_unique<ReaderHarness>();
        h->addAnswers(answers);
        h->duringSignIn = duringSignIn;
        return h->start(f->path());
    }

    // Takes the session down. With noMessages, a message that a window
    // showed during the test function fails it.
    void endSession(bool noMessages = false) {
        const QStringList shown = script ? script->messages() : QStringList();
        h.reset();
        script.reset();
        f.reset();
        if (noMessages)
            QVERIFY2(shown.isEmpty(), qPrintable(shown.join(QStringLiteral("; "))));
    }

    // The rows a statement gives on the fixture's database, each as its
    // columns' texts joined by "|" (a missing value as empty text).
    QStringList dbRows(const QString& sql, const QVector<QVariant>& params = {}) {
        auto c = f->connection();
        if (!c->open())
            return {QStringLiteral("open failed: ") + c->error()};
        tb::Statement st = c->prepare(sql);
        for (int i = 0; i < params.size(); ++i)
            st.bind(i + 1, params[i]);
        QStringList out;
        while (st.next()) {
            QStringList cols;
            for (int i = 0; i < st.columnCount(); ++i) {
                const QVariant v = st.value(i);
                cols << (v.isValid() && !v.isNull() ? v.toString() : QString());
            }
            out << cols.join(QLatin1Char('|'));
        }
        return out;
    }
};

}  // namespace tbtest
