// The shared window parts: the masked password prompt, the dialogs facade and
// its test script, the anchors helper and the page viewer.

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <functional>
#include <memory>
#include <optional>

#include "common/widgets/anchors.h"
#include "common/widgets/dialogs.h"
#include "common/widgets/pageviewer.h"
#include "common/widgets/passwordprompt.h"
#include "common/widgets/startup.h"
#include "common/widgets/style.h"

using tb::Dialogs;

namespace {

// Name of the environment variable that turns a run of this program into the child of
// scriptCallWithoutAnswerFails(): main() reads it, and a non-empty value is the kind of dialog
// call to make instead of running the tests.
const char* const kScriptChildVariable = "TB_WIDGETS_SCRIPT_CHILD";
// The child passes this text to its dialog call and the parent looks for it in the child's output,
// which shows that the failure message names the call that had no answer.
const QString kChildText = QStringLiteral("Вызов без ответа");

// Runs act on the first modal window for which accept() holds, once it is up
// (with `every`, on each such window), as long as the watch lives. The acts close what they find
// and record what they saw; the checks run after the modal call has returned.
class ModalWatch {
public:
    // Polling starts here, but act() can run only when an event loop is running, normally the one
    // inside the modal call that follows. So create the watch before that call and keep it in a
    // named variable: a temporary would die at the end of its statement and stop the polling.
    ModalWatch(std::function<bool(QWidget*)> accept, std::function<void(QWidget*)> act,
               bool every = false)
        : alive_(std::make_shared<bool>(true)) {
        poll(alive_, std::move(accept), std::move(act), every);
    }
    // alive_ is null after a move, hence the test. Clearing the flag does not cancel the pending
    // timer; the timer's lambda owns a share of the flag, finds it false at the next tick and
    // returns without scheduling another.
    ~ModalWatch() {
        if (alive_)
            *alive_ = false;
    }
    // A move hands over the flag and leaves the source with a null pointer, so the destructor of
    // the moved-from watch does not stop the polling. Copies are ruled out by this declaration;
    // two of them would share one flag, and the first to die would silence the other.
    ModalWatch(ModalWatch&&) = default;

private:
    // Static, with its state passed by value, so that no timer holds a pointer to a ModalWatch
    // that has since been moved or destroyed. Each tick schedules the next one itself, so a watch
    // has at most one timer pending.
    static void poll(std::shared_ptr<bool> alive, std::function<bool(QWidget*)> accept,
                     std::function<void(QWidget*)> act, bool every) {
        QTimer::singleShot(20, [alive, accept, act, every] {
            if (!*alive)
                return;
            QWidget* w = QApplication::activeModalWidget();
            // The flag is written before act() runs, so a false set by the destructor during act()
            // is not overwritten. The next tick is scheduled after act() has returned; an act()
            // that runs an event loop of its own is therefore not entered a second time by the
            // same watch.
            if (w && accept(w)) {
                *alive = every;
                act(w);
                if (!every)
                    return;
            }
            poll(alive, accept, act, every);
        });
    }

    std::shared_ptr<bool> alive_;
};

// T must be named at the call, as it cannot be deduced from a lambda. Modal windows of other
// classes are passed over and the polling goes on. The second cast cannot give null, because
// accept() has just made the same cast on the same window.
template <typename T>
ModalWatch whenModal(std::function<void(T*)> act) {
    return ModalWatch([](QWidget* w) { return qobject_cast<T*>(w) != nullptr; },
                      [act](QWidget* w) { act(qobject_cast<T*>(w)); });
}

// Types text as the keyboard would, Cyrillic included (QTest::keyClicks only
// takes Latin-1).
void typeText(QWidget* w, const QString& text) {
    // The key code is 0 and the character travels as the event's text, which is what a line edit
    // inserts. sendEvent() delivers in place, so the text is in the widget on return. Each QChar
    // gets its own press and release, so a surrogate pair would arrive as two separate keys.
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
        QApplication::sendEvent(w, &release);
    }
}

// The whole text is compared, mnemonic marks included: a button labelled "&Да" would not be found
// as "Да". The search goes through nested children too and gives nullptr when nothing matches.
QAbstractButton* buttonWithText(QWidget* w, const QString& text) {
    for (QAbstractButton* b : w->findChildren<QAbstractButton*>()) {
        if (b->text() == text)
            return b;
    }
    return nullptr;
}

// The folder is made first because open() does not create missing ones. An existing file is
// emptied and rewritten. The file closes as the function returns, which writes out buffered bytes,
// so a caller can load the page straight away.
bool writeFile(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// The child process of scriptCallWithoutAnswerFails: one scripted call of
// the given kind that has no answer.
int runScriptChild(const QByteArray& kind) {
    // The script is left without answers on purpose, and it must stay alive during the call:
    // without it the call would open a real dialog in the child and wait for a user. Returning 0,
    // also for an unknown kind, is what the parent counts as a failed test.
    Dialogs::Script script;
    if (kind == "password")
        Dialogs::password(nullptr, QStringLiteral("Ввод пароля"), kChildText);
    else if (kind == "confirm")
        Dialogs::confirm(nullptr, kChildText);
    else if (kind == "openFile")
        Dialogs::openFile(nullptr, kChildText, {});
    return 0;  // not reached when the script fails as it should
}

}  // namespace

// Qt Test runs the private slots in the order of declaration, except that initTestCase() comes
// first wherever it stands. A slot with a matching _data slot runs once per row. A failing QVERIFY
// or QCOMPARE returns from the function it stands in, so anything that has to be undone should be
// undone before the checks.
class TstWidgets : public QObject {
    Q_OBJECT

private slots:
    // Designed for 96 dpi, the windows at 150% and 200% of a full-HD screen
    // (its logical size 1280×720 and 960×540, less a 32-pixel panel at the
    // bottom): the reader's 733×538 frame and the editor's 772×542 with a
    // 30-pixel title bar.
    void windowsFitTheScreenAtLargeScales_data() {
        QTest::addColumn<QRect>("frame");
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QRect>("fitted");
        QTest::newRow("reader at 150%: fits, unchanged")
            << QRect(273, 75, 733, 538) << QRect(0, 0, 1280, 699) << QRect(273, 75, 733, 538);
        QTest::newRow("editor at 150%: fits, unchanged")
            << QRect(254, 63, 772, 572) << QRect(0, 0, 1280, 699) << QRect(254, 63, 772, 572);
        // The height of 538 does not fit into 524 and is cut to it. The width does fit, as 113 +
        // 733 = 846 is within 960, so x and width stay.
        QTest::newRow("reader at 200%: lower")
            << QRect(113, 0, 733, 538) << QRect(0, 0, 960, 524) << QRect(113, 0, 733, 524);
        // Centring a 572-pixel frame on a 540-pixel screen gives y = (540 - 572) / 2 = -16, which
        // would hide part of the title bar. The top moves to 0 and the height shrinks to 524.
        QTest::newRow("editor at 200%: centred off the top, lower")
            << QRect(94, -16, 772, 572) << QRect(0, 0, 960, 524) << QRect(94, 0, 772, 524);
        // The right edge would be at 500 + 733 = 1233. As the frame is narrower than the screen it
        // is moved and not shrunk: 960 - 733 = 227.
        QTest::newRow("off the right: moved in")
            << QRect(500, 10, 733, 400) << QRect(0, 0, 960, 524) << QRect(227, 10, 733, 400);
        // The available area need not start at 0,0. Here it begins at y = 32, so a small window at
        // the top moves down by 32 and keeps its size.
        QTest::newRow("panel at the top")
            << QRect(0, 0, 400, 300) << QRect(0, 32, 960, 508) << QRect(0, 32, 400, 300);
    }
    void windowsFitTheScreenAtLargeScales() {
        QFETCH(QRect, frame);
        QFETCH(QRect, available);
        QFETCH(QRect, fitted);
        QCOMPARE(tb::fittedFrame(frame, available), fitted);
    }

    // The focus is drawn as a solid frame in the highlight colour, at 3:1 or
    // more against the window, on push buttons, tool buttons and radio
    // buttons alike; the selection behind white text at 4.5:1.
    void focusFrameAndSelectionMeetContrast_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("push button") << "push";
        QTest::newRow("tool button") << "tool";
        QTest::newRow("radio button") << "radio";
    }
    void focusFrameAndSelectionMeetContrast() {
        QFETCH(QString, kind);
        // Has to come before the palette is read, as the checks below concern the colours that it
        // sets for the whole application.
        tb::applyAccessibleColours();
        const QPalette p = QApplication::palette();
        const QColor highlight = p.color(QPalette::Active, QPalette::Highlight);
        QVERIFY(tb::contrastRatio(highlight, p.color(QPalette::HighlightedText)) >= 4.5);
        QVERIFY(tb::contrastRatio(highlight, p.color(QPalette::Window)) >= 3.0);
        QVERIFY(tb::contrastRatio(p.color(QPalette::PlaceholderText), p.color(QPalette::Base)) >=
                4.5);
        QWidget host;
        auto* layout = new QVBoxLayout(&host);
        QWidget* b = nullptr;
        if (kind == "push")
            b = new QPushButton(QStringLiteral("Открыть"), &host);
        else if (kind == "tool")
            b = new QToolButton(&host);
        else
            b = new QRadioButton(QStringLiteral("A"), &host);
        if (auto* t = qobject_cast<QToolButton*>(b))
            t->setText(QStringLiteral("+"));
        b->setFocusPolicy(Qt::StrongFocus);
        // Somewhere else for the focus to go, so that the same button can be drawn once without
        // and once with the focus.
        auto* other = new QLineEdit(&host);
        layout->addWidget(b);
        layout->addWidget(other);
        host.show();
        host.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&host));
        // Counts the pixels that equal the highlight colour exactly. Blended pixels at the edges
        // of a line do not match, so a faint or anti-aliased mark adds little and a solid frame
        // adds much. The comparison yields 0 or 1, which is added to n.
        const auto framePixels = [&] {
            const QImage img = b->grab().toImage();
            int n = 0;
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x)
                    n += img.pixel(x, y) == highlight.rgb();
            return n;
        };
        other->setFocus();
        QTRY_VERIFY(other->hasFocus());
        const int without = framePixels();
        // The reason marks this as focus moved by the keyboard; a style may draw that differently
        // from focus given by a mouse click.
        b->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(b->hasFocus());
        const int with = framePixels();
        // The count without focus is the baseline, so highlight pixels that the button shows
        // anyway do not help it pass. With 7 of them before, at least 28 are needed after.
        QVERIFY2(with > without + 20, qPrintable(QStringLiteral("%1 / %2").arg(with).arg(without)));
    }

    // The colour rule itself: the least darkening that reaches the ratio.
    void withContrastChangesAsLittleAsNeeded() {
        // A colour that misses the ratio against white, which the next line confirms; otherwise
        // withContrast() would have nothing to change and the test would prove nothing.
        const QColor fusionHighlight(0x30, 0x8c, 0xc6);
        QVERIFY(tb::contrastRatio(fusionHighlight, Qt::white) < 4.5);
        const QColor c = tb::withContrast(fusionHighlight, Qt::white, 4.5);
        QVERIFY(tb::contrastRatio(c, Qt::white) >= 4.5);
        QCOMPARE(c.toHsl().hslHue(), fusionHighlight.toHsl().hslHue());
        // The same hue and saturation, one step lighter than the result. That this one misses 4.5
        // shows that the darkening stopped at the first lightness that is enough.
        QColor lighter = QColor::fromHsl(c.toHsl().hslHue(), c.toHsl().hslSaturation(),
                                         c.toHsl().lightness() + 1);
        QVERIFY(tb::contrastRatio(lighter, Qt::white) < 4.5);
        // Already enough: unchanged.
        QCOMPARE(tb::withContrast(QColor(Qt::black), Qt::white, 4.5), QColor(Qt::black));
        // The greatest ratio there is: with luminances 1 and 0 the formula gives (1 + 0.05) / (0 +
        // 0.05) = 21. It guards the formula itself, on which the other contrast checks rest.
        QCOMPARE(qRound(tb::contrastRatio(Qt::black, Qt::white)), 21);
    }

    void keptOnScreenWhenShown() {
        QWidget w;
        tb::keepOnScreen(&w);
        tb::keepOnScreen(&w);  // once is enough
        const QRect available = w.screen()->availableGeometry();
        // Larger than the screen in both directions and shifted by 50 as well, so that both the
        // size and the position have to change when the window is shown.
        w.resize(available.width() + 200, available.height() + 150);
        w.move(available.topLeft() + QPoint(50, 50));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Repeated until it holds, because the size of the title bar and borders may be known only
        // after the window system has placed the window. The frame is checked, not just the
        // contents, since the title bar has to stay within reach.
        QTRY_VERIFY2(available.contains(w.frameGeometry()),
                     qPrintable(QStringLiteral("%1,%2 %3×%4")
                                    .arg(w.frameGeometry().x())
                                    .arg(w.frameGeometry().y())
                                    .arg(w.frameGeometry().width())
                                    .arg(w.frameGeometry().height())));
    }
    void initTestCase();

    // Password prompt
    void promptMasksEveryCharacter();
    void promptTakesAtMost255Characters();
    void promptResult_data();
    void promptResult();

    // Dialogs facade
    void scriptAnswersAndRecords();
    void scriptCallWithoutAnswerFails_data();
    void scriptCallWithoutAnswerFails();
    void messageBox();
    void messageCaptionFromApplicationTitle();
    void confirmBox_data();
    void confirmBox();
    void nameFilters_data();
    void nameFilters();
    void openFile_data();
    void openFile();

    // Layout
    void anchorsKeepDistances_data();
    void anchorsKeepDistances();
    void anchorsComeBackAfterResizes();
    void geometrySetByProgramIsNewBase();
    void nestedAnchors();
    void anchorsOfHiddenWindow();
    void russianTranslations();

    // Page viewer
    void pageTitle_data();
    void pageTitle();
    void titleFollowsEachNavigation();
    void pageContentWidget();
    void focusDocument();
    void missingPageIsNamedInRussian_data();
    void missingPageIsNamedInRussian();

private:
    // Shared by the page tests and removed with the test object. Files written by one test are
    // still there for the next, so a test that needs a missing page must use a name that no other
    // test writes, as "Нет такой.htm" does.
    QTemporaryDir pages_;
};

// The display name set here is the caption that the message and confirm tests expect while no
// application title is set. If this slot fails, Qt Test runs none of the others.
void TstWidgets::initTestCase() {
    QVERIFY(pages_.isValid());
    QApplication::setApplicationDisplayName(QStringLiteral("Учебник"));
}

// --- Password prompt ---

void TstWidgets::promptMasksEveryCharacter() {
    tb::PasswordPrompt prompt(nullptr, QStringLiteral("Ввод пароля"),
                              QStringLiteral("Пароль на администрирование:"));
    // Shown with show() and not run as a modal call, so control returns here and the parts can be
    // examined one by one without a ModalWatch.
    prompt.show();
    QVERIFY(QTest::qWaitForWindowExposed(&prompt));
    QLineEdit* edit = prompt.findChild<QLineEdit*>(QStringLiteral("edit"));
    QVERIFY(edit);
    QCOMPARE(edit->echoMode(), QLineEdit::Password);
    // Four Latin characters by key clicks and six Cyrillic ones by typeText() make the ten
    // asterisks expected below. text() must still give the real entry, while displayText() gives
    // what is drawn.
    QTest::keyClicks(edit, "ab 1");
    typeText(edit, QStringLiteral("пароль"));
    QCOMPARE(edit->text(), QStringLiteral("ab 1пароль"));
    QCOMPARE(edit->displayText(), QString(10, QLatin1Char('*')));
    QCOMPARE(prompt.windowTitle(), QStringLiteral("Ввод пароля"));
    QVERIFY(prompt.isModal());
    // Integer halves of odd sizes can put the centre a pixel off in each direction, hence the
    // allowance of 2 for both directions together.
    const QPoint offCentre =
        prompt.frameGeometry().center() - prompt.screen()->availableGeometry().center();
    QVERIFY2(offCentre.manhattanLength() <= 2, "centred on the screen");
    QVERIFY(prompt.promptLabel()->wordWrap());
    QVERIFY(prompt.okButton()->isDefault());
    QCOMPARE(prompt.okButton()->text(), QStringLiteral("OK"));
    QCOMPARE(prompt.cancelButton()->text(), QStringLiteral("Отмена"));
}

void TstWidgets::promptTakesAtMost255Characters() {
    tb::PasswordPrompt prompt(nullptr, QStringLiteral("Ввод пароля"), QStringLiteral("Пароль:"));
    prompt.show();
    // 300 key clicks, of which the last 45 must be ignored. The field keeps the first 255 and
    // stays usable, as the second half of the test shows after clear().
    QTest::keyClicks(prompt.edit(), QByteArray(300, 'x').constData());
    QCOMPARE(prompt.edit()->text(), QString(255, QLatin1Char('x')));
    prompt.edit()->clear();
    // The limit counts characters and not bytes: 255 of these letters would take 510 bytes in
    // UTF-8 and still have to fit.
    typeText(prompt.edit(), QString(260, QChar(0x0416)));  // "Ж"
    QCOMPARE(prompt.edit()->text().size(), 255);
}

void TstWidgets::promptResult_data() {
    QTest::addColumn<QString>("defaultText");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("expected");

    // Blanks at either end are part of a password, so ask() must hand them back as typed.
    QTest::newRow("OK gives the entry untrimmed")
        << QString() << QStringLiteral("  секрет ") << "ok" << QStringLiteral("  секрет ");
    QTest::newRow("Enter presses OK") << QString() << "abc"
                                      << "enter"
                                      << "abc";
    QTest::newRow("OK on nothing typed") << QString() << QString() << "ok" << QString();
    QTest::newRow("Cancel") << QString() << "abc"
                            << "cancel" << QString();
    QTest::newRow("Escape") << QString() << "abc"
                            << "escape" << QString();
    QTest::newRow("closing the window") << QString() << "abc"
                                        << "close" << QString();
    QTest::newRow("typing replaces the selected default") << "old"
                                                          << "new"
                                                          << "ok"
                                                          << "new";
    // Cancelling returns the default text and drops what was typed. So with a default given, the
    // result alone does not tell a caller whether the user cancelled or accepted the default.
    QTest::newRow("Cancel gives the default") << "old"
                                              << "new"
                                              << "cancel"
                                              << "old";
}

void TstWidgets::promptResult() {
    QFETCH(QString, defaultText);
    QFETCH(QString, typed);
    QFETCH(QString, action);
    QFETCH(QString, expected);

    // Filled in by the act while ask() is still running and checked after it has returned. If the
    // act never ran, shownSelected would still be false and the test would fail.
    QString shownText;
    bool shownSelected = false;
    auto watch = whenModal<tb::PasswordPrompt>([&](tb::PasswordPrompt* prompt) {
        shownText = prompt->edit()->text();
        // With an empty default both sides are empty and this is true anyway; it says something in
        // the rows whose default is "old". There the selection is what makes the typed text
        // replace the default instead of being added to it.
        shownSelected = prompt->edit()->selectedText() == shownText;
        typeText(prompt->edit(), typed);
        if (action == "ok")
            prompt->okButton()->click();
        else if (action == "enter")
            QTest::keyClick(prompt->edit(), Qt::Key_Return);
        else if (action == "cancel")
            prompt->cancelButton()->click();
        else if (action == "escape")
            QTest::keyClick(prompt->edit(), Qt::Key_Escape);
        else
            prompt->close();
        if (prompt->isVisible())  // the act did not end the dialog: do not hang
            prompt->reject();
    });
    // Blocks in its own event loop until the act above has ended the dialog. The act runs inside
    // this call, so the local variables it refers to are still alive.
    const QString result = tb::PasswordPrompt::ask(nullptr, QStringLiteral("Ввод пароля"),
                                                   QStringLiteral("Пароль:"), defaultText);
    QCOMPARE(shownText, defaultText);
    QVERIFY(shownSelected);
    QCOMPARE(result, expected);
}

// --- Dialogs facade ---

void TstWidgets::scriptAnswersAndRecords() {
    bool realDialogShown = false;
    QVERIFY(!Dialogs::scripted());
    {
        // Scripted mode lasts as long as this object lives, hence the inner block: the checks
        // after it show that the mode ends with the script.
        Dialogs::Script script;
        QVERIFY(Dialogs::scripted());
        // Answers are taken in the order given for their kind: the first confirm call gets false
        // and the second true. Messages need no answer, so four are pending: one password, two
        // confirms and one file.
        script.answerPassword(QStringLiteral(" пароль ")).answerConfirm(false).answerConfirm(true);
        script.answerOpenFile(QStringLiteral("/курс/Tivalo.mdb"));
        QCOMPARE(script.pending(), 4);
        // Accepts any modal window and goes on after the first, so a real dialog opened by one of
        // the scripted calls would be noticed and closed instead of blocking the test.
        ModalWatch watch([](QWidget*) { return true; },
                         [&](QWidget* w) {
                             realDialogShown = true;
                             w->close();
                         },
                         true);

        Dialogs::message(nullptr, QStringLiteral("Первое"));
        QCOMPARE(Dialogs::password(nullptr, QStringLiteral("Ввод пароля"),
                                   QStringLiteral("Пароль на администрирование:")),
                 QStringLiteral(" пароль "));
        QCOMPARE(Dialogs::confirm(nullptr, QStringLiteral("Удалить?")), false);
        QCOMPARE(Dialogs::confirm(nullptr, QStringLiteral("Завершить?")), true);
        Dialogs::OpenFileOptions options;
        options.initialFolder = QStringLiteral("/курс");
        options.filter = QStringLiteral("Microsoft data base (*.mdb)|*.mdb");
        QCOMPARE(Dialogs::openFile(nullptr, QStringLiteral("Открыть"), options),
                 QStringLiteral("/курс/Tivalo.mdb"));
        Dialogs::message(nullptr, QStringLiteral("Второе"));
        QTest::qWait(100);  // let the watch look for a modal window

        QCOMPARE(script.pending(), 0);
        QCOMPARE(script.messages(),
                 QStringList({QStringLiteral("Первое"), QStringLiteral("Второе")}));
        const auto& calls = script.calls();
        // Messages are recorded among the other calls, in the order of calling: message, password,
        // two confirms, file and message make six. The cast is there because QCOMPARE wants the
        // same type on both sides.
        QCOMPARE(calls.size(), size_t(6));
        QCOMPARE(calls[0].kind, Dialogs::Kind::Message);
        QCOMPARE(calls[0].caption, QStringLiteral("Учебник"));
        QCOMPARE(calls[1].kind, Dialogs::Kind::Password);
        QCOMPARE(calls[1].caption, QStringLiteral("Ввод пароля"));
        QCOMPARE(calls[1].text, QStringLiteral("Пароль на администрирование:"));
        QCOMPARE(calls[2].kind, Dialogs::Kind::Confirm);
        QCOMPARE(calls[2].caption, QStringLiteral("Учебник"));
        QCOMPARE(calls[2].text, QStringLiteral("Удалить?"));
        QCOMPARE(calls[3].text, QStringLiteral("Завершить?"));
        QCOMPARE(calls[4].kind, Dialogs::Kind::OpenFile);
        QCOMPARE(calls[4].caption, QStringLiteral("Открыть"));
        // For a file call the recorded text is the initial folder, as there is no question to
        // record. The other options are found in fileOptions.
        QCOMPARE(calls[4].text, QStringLiteral("/курс"));
        QCOMPARE(calls[4].fileOptions.filter, options.filter);
        QCOMPARE(calls[5].kind, Dialogs::Kind::Message);
    }
    QVERIFY(!Dialogs::scripted());
    QVERIFY(!realDialogShown);
}

void TstWidgets::scriptCallWithoutAnswerFails_data() {
    // Each kind is used three times: to choose the branch in runScriptChild(), as the value of the
    // environment variable, and as the word in the expected message "no password answer left". A
    // new kind needs its branch there as well.
    QTest::addColumn<QByteArray>("kind");
    QTest::newRow("password") << QByteArray("password");
    QTest::newRow("confirm") << QByteArray("confirm");
    QTest::newRow("openFile") << QByteArray("openFile");
}

// The call without an answer ends the process, so it cannot be made in the test program itself.
// The program starts itself again with the variable set, and main() then makes the call and runs
// no tests.
void TstWidgets::scriptCallWithoutAnswerFails() {
    QFETCH(QByteArray, kind);
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QLatin1String(kScriptChildVariable), QString::fromLatin1(kind));
    child.setProcessEnvironment(env);
    // Puts error output and normal output into one stream, so that readAll() finds the message
    // whichever of the two it was written to.
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForFinished(60000));
    const QString output = QString::fromUtf8(child.readAll());
    // Both a crash and a non-zero exit code count as failing, since an abort is reported
    // differently from platform to platform. The message is checked separately, so that a child
    // which died for another reason does not pass.
    QVERIFY2(child.exitStatus() == QProcess::CrashExit || child.exitCode() != 0,
             qPrintable(output));
    QVERIFY2(output.contains(QStringLiteral("no %1 answer left").arg(QString::fromLatin1(kind))),
             qPrintable(output));
    QVERIFY2(output.contains(kChildText), qPrintable(output));
}

void TstWidgets::messageBox() {
    QString caption, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int buttons = 0;
    auto watch = whenModal<QMessageBox>([&](QMessageBox* box) {
        caption = box->windowTitle();
        text = box->text();
        icon = box->icon();
        buttons = box->buttons().size();
        // The box is ended through its own OK button where there is one. The close() after it is
        // the way out if the button is absent or does nothing; the message call would otherwise
        // never return.
        if (QAbstractButton* ok = box->button(QMessageBox::Ok))
            ok->click();
        if (box->isVisible())
            box->close();
    });
    Dialogs::message(nullptr, QStringLiteral("Новый пароль успешно установлен."));
    QCOMPARE(caption, QStringLiteral("Учебник"));
    QCOMPARE(text, QStringLiteral("Новый пароль успешно установлен."));
    QCOMPARE(icon, QMessageBox::Information);
    QCOMPARE(buttons, 1);
}

// A program sets its title for the message boxes without making it Qt's
// display name, which Qt would append to the caption of every other window.
void TstWidgets::messageCaptionFromApplicationTitle() {
    const QString displayName = QGuiApplication::applicationDisplayName();
    Dialogs::setApplicationTitle(QStringLiteral("Заполнение базы данных"));
    QString caption;
    auto watch = whenModal<QMessageBox>([&](QMessageBox* box) {
        caption = box->windowTitle();
        box->close();
    });
    Dialogs::message(nullptr, QStringLiteral("Добавьте хотябы одну главу!"));
    {
        // The same title must reach a scripted call, whose recorded caption is compared here, and
        // not just the real box watched above.
        Dialogs::Script script;
        Dialogs::message(nullptr, QStringLiteral("Второе"));
        QCOMPARE(script.calls().at(0).caption, QStringLiteral("Заполнение базы данных"));
    }
    // The display name is read and the title reset before the comparisons that follow, because a
    // failing QCOMPARE leaves the function and the title would then turn up in the captions of
    // later tests.
    const QString displayNameAfter = QGuiApplication::applicationDisplayName();
    Dialogs::setApplicationTitle(QString());
    QCOMPARE(caption, QStringLiteral("Заполнение базы данных"));
    QCOMPARE(displayNameAfter, displayName);
    // With the title set to an empty string, applicationTitle() falls back to the display name.
    // That is the state in which the other tests expect the caption "Учебник".
    QCOMPARE(Dialogs::applicationTitle(), displayName);
}

void TstWidgets::confirmBox_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("expected");
    // An action is either "escape", "close" or the very text of the button to click. The first two
    // have to count as a refusal, so that dismissing the question never confirms it.
    QTest::newRow("Да") << "Да" << true;
    QTest::newRow("Нет") << "Нет" << false;
    QTest::newRow("Escape") << "escape" << false;
    QTest::newRow("closing the window") << "close" << false;
}

void TstWidgets::confirmBox() {
    QFETCH(QString, action);
    QFETCH(bool, expected);
    QString caption;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    bool hasBoth = false;
    auto watch = whenModal<QMessageBox>([&](QMessageBox* box) {
        caption = box->windowTitle();
        icon = box->icon();
        // The size is checked along with the two texts, so a third button, such as one for
        // cancelling, would fail the test.
        hasBoth = buttonWithText(box, QStringLiteral("Да")) &&
                  buttonWithText(box, QStringLiteral("Нет")) && box->buttons().size() == 2;
        if (action == "escape")
            QTest::keyClick(box, Qt::Key_Escape);
        else if (action == "close")
            box->close();
        else if (QAbstractButton* b = buttonWithText(box, action))
            b->click();
        if (box->isVisible())
            box->reject();
    });
    QCOMPARE(Dialogs::confirm(nullptr, QStringLiteral("Завершить тест?")), expected);
    QCOMPARE(caption, QStringLiteral("Учебник"));
    QCOMPARE(icon, QMessageBox::Question);
    QVERIFY(hasBoth);
}

void TstWidgets::nameFilters_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("expected");
    // The filter is a list of name and pattern pairs divided by "|". The patterns are put in
    // brackets behind the name even if the name already ends in such brackets, which is why
    // (*.mdb) is expected twice.
    QTest::newRow("one pattern") << "Microsoft data base (*.mdb)|*.mdb"
                                 << QStringList{"Microsoft data base (*.mdb) (*.mdb)"};
    // Semicolons between patterns become blanks. A pattern without a dot, "*html", is passed on as
    // it is.
    QTest::newRow("two patterns") << QStringLiteral("Интернет страницы|*.htm;*html")
                                  << QStringList{QStringLiteral("Интернет страницы (*.htm *html)")};
    // Four parts make two entries, and the blank after the semicolon does not become part of the
    // second pattern.
    QTest::newRow("two pairs") << QStringLiteral("Страницы|*.htm; *.html|Все файлы|*")
                               << QStringList{QStringLiteral("Страницы (*.htm *.html)"),
                                              QStringLiteral("Все файлы (*)")};
    QTest::newRow("empty") << QString() << QStringList();
}

void TstWidgets::nameFilters() {
    QFETCH(QString, filter);
    QFETCH(QStringList, expected);
    QCOMPARE(Dialogs::nameFilters(filter), expected);
}

void TstWidgets::openFile_data() {
    QTest::addColumn<QString>("typed");  // empty: keep the default name
    QTest::addColumn<bool>("fileMustExist");
    QTest::addColumn<bool>("folderMustExist");
    QTest::addColumn<QString>("expected");  // relative to the folder; empty: refused
    QTest::addColumn<bool>("warned");

    QTest::newRow("default name") << QString() << true << true << "Tivalo.mdb" << false;
    // The name "Tivalo" has no extension, so the default suffix "mdb" is added before the check
    // for existence, and the existing Tivalo.mdb is found.
    QTest::newRow("default suffix added") << "Tivalo" << true << true << "Tivalo.mdb" << false;
    QTest::newRow("missing file refused") << "Нет.mdb" << true << true << QString() << true;
    QTest::newRow("new file allowed") << QStringLiteral("Новая страница.htm") << false << true
                                      << QStringLiteral("Новая страница.htm") << false;
    // The file itself may be new here, but its folder may not. The two conditions are separate,
    // and the next row drops both of them.
    QTest::newRow("missing folder refused")
        << QStringLiteral("нет папки/a.htm") << false << true << QString() << true;
    QTest::newRow("missing folder allowed") << QStringLiteral("нет папки/a.htm") << false << false
                                            << QStringLiteral("нет папки/a.htm") << false;
}

void TstWidgets::openFile() {
    QFETCH(QString, typed);
    QFETCH(bool, fileMustExist);
    QFETCH(bool, folderMustExist);
    QFETCH(QString, expected);
    QFETCH(bool, warned);

    // A new folder for each row. It holds one file that matches the filter and one that does not,
    // so the wait for a selected row below concerns Tivalo.mdb.
    QTemporaryDir folder;
    QVERIFY(writeFile(folder.filePath(QStringLiteral("Tivalo.mdb")), "x"));
    QVERIFY(writeFile(folder.filePath(QStringLiteral("other.txt")), "x"));

    QString shownFolder, shownName;
    QStringList shownFilters;
    bool warning = false;
    bool settled = false;
    auto watch = whenModal<QFileDialog>([&](QFileDialog* dialog) {
        shownFolder = dialog->directory().absolutePath();
        shownFilters = dialog->nameFilters();
        // The dialog reads the folder in the background and, once it has,
        // selects the default file, which rewrites the name field: type only
        // after that, as a user would.
        auto* list = dialog->findChild<QListView*>(QStringLiteral("listView"));
        // The outcome is stored and checked after the dialog has closed: a failing check inside
        // the act would leave just the lambda, with the dialog still open. The test for null
        // covers a dialog without such a list, for example a native one.
        settled = QTest::qWaitFor(
            [list] { return list && list->selectionModel()->selectedRows().size() == 1; }, 5000);
        QTest::qWait(50);
        QLineEdit* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        shownName = name ? name->text() : QString();
        if (name && !typed.isEmpty())
            name->setText(typed);
        // A refused name is answered with a message box over the dialog.
        ModalWatch warningWatch([dialog](QWidget* w) { return w != dialog; },
                                [&](QWidget* w) {
                                    warning = true;
                                    w->close();
                                });
        // What the Open button does.
        QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
        // A refused name leaves the dialog open for another try. It is cancelled here, so
        // openFile() returns an empty string, which is the expected result of the refused rows.
        if (dialog->isVisible())
            dialog->reject();
    });
    Dialogs::OpenFileOptions options;
    options.initialFolder = folder.path();
    options.filter = QStringLiteral("Microsoft data base (*.mdb)|*.mdb");
    options.defaultName = QStringLiteral("Tivalo.mdb");
    // The suffix follows the row: "mdb" where an existing file is wanted and "htm" where a new
    // page may be named.
    options.defaultSuffix = fileMustExist ? QStringLiteral("mdb") : QStringLiteral("htm");
    options.fileMustExist = fileMustExist;
    options.folderMustExist = folderMustExist;
    const QString result = Dialogs::openFile(nullptr, QStringLiteral("Открыть"), options);

    QVERIFY(settled);
    QCOMPARE(shownFolder, QDir(folder.path()).absolutePath());
    QCOMPARE(shownFilters, QStringList{"Microsoft data base (*.mdb) (*.mdb)"});
    QCOMPARE(shownName, QStringLiteral("Tivalo.mdb"));
    QCOMPARE(warning, warned);
    QCOMPARE(result, expected.isEmpty() ? QString() : folder.filePath(expected));
}

// --- Layout ---

void TstWidgets::anchorsKeepDistances_data() {
    QTest::addColumn<int>("anchors");
    QTest::addColumn<QSize>("newSize");
    QTest::addColumn<QRect>("expected");

    // A 100x60 control at 50,40 in a 400x300 parent: 250 to the right edge,
    // 200 to the bottom.
    const QSize bigger(600, 450);
    const QSize smaller(300, 200);
    using namespace tb;
    QTest::newRow("left top") << int(AnchorDefault) << bigger << QRect(50, 40, 100, 60);
    QTest::newRow("left top right")
        << (AnchorLeft | AnchorTop | AnchorRight) << bigger << QRect(50, 40, 300, 60);
    QTest::newRow("top right") << (AnchorTop | AnchorRight) << bigger << QRect(250, 40, 100, 60);
    QTest::newRow("left top bottom")
        << (AnchorLeft | AnchorTop | AnchorBottom) << bigger << QRect(50, 40, 100, 210);
    QTest::newRow("left bottom") << (AnchorLeft | AnchorBottom) << bigger
                                 << QRect(50, 190, 100, 60);
    QTest::newRow("right bottom") << (AnchorRight | AnchorBottom) << bigger
                                  << QRect(250, 190, 100, 60);
    QTest::newRow("all four") << int(AnchorAll) << bigger << QRect(50, 40, 300, 210);
    // Without anchors the centre keeps its share of the parent. It was at 100,70 in 400x300 and
    // goes to 150,105 in 600x450; less half of 100x60 that gives 100,75.
    QTest::newRow("none: centre keeps its place") << 0 << bigger << QRect(100, 75, 100, 60);
    // The parent loses 100 in width, and so does the control: 100 - 100 = 0.
    QTest::newRow("left right, smaller")
        << (AnchorLeft | AnchorTop | AnchorRight) << smaller << QRect(50, 40, 0, 60);
    // The size stays and the place gives way, below zero if need be: 50 - 100 = -50 and 40 - 100 =
    // -60.
    QTest::newRow("right bottom, smaller")
        << (AnchorRight | AnchorBottom) << smaller << QRect(-50, -60, 100, 60);
    // The height would be 60 - 100 = -40. It stops at 0 and does not turn negative, while the left
    // and top distances hold.
    QTest::newRow("all four, smaller") << int(AnchorAll) << smaller << QRect(50, 40, 0, 0);
}

void TstWidgets::anchorsKeepDistances() {
    QFETCH(int, anchors);
    QFETCH(QSize, newSize);
    QFETCH(QRect, expected);

    QWidget parent;
    parent.resize(400, 300);
    auto* child = new QWidget(&parent);
    tb::place(child, 50, 40, 100, 60, anchors);
    QCOMPARE(tb::anchorsOf(child), anchors);
    // Shown before it is resized, because Qt delivers the resize event at once to a visible window
    // but holds it back for a hidden one. That is why the new geometry can be compared right after
    // resize(), without a wait.
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));
    QCOMPARE(child->geometry(), QRect(50, 40, 100, 60));
    parent.resize(newSize);
    QCOMPARE(child->geometry(), expected);
}

void TstWidgets::anchorsComeBackAfterResizes() {
    QWidget parent;
    parent.resize(401, 301);
    auto* centred = new QWidget(&parent);
    auto* stretched = new QWidget(&parent);
    tb::place(centred, 33, 17, 71, 45, 0);
    tb::place(stretched, 7, 9, 100, 50, tb::AnchorAll);
    parent.show();
    // The sizes are odd and uneven so that rounding comes into play, and 150x90 squeezes the
    // stretched control to nothing. If each step started from the geometry left by the one before,
    // the errors would add up and the lost size would not return; the places must be worked out
    // from the original base.
    for (const QSize size : {QSize(523, 389), QSize(402, 300), QSize(999, 777), QSize(150, 90)})
        parent.resize(size);
    parent.resize(401, 301);
    QCOMPARE(centred->geometry(), QRect(33, 17, 71, 45));
    QCOMPARE(stretched->geometry(), QRect(7, 9, 100, 50));
}

void TstWidgets::geometrySetByProgramIsNewBase() {
    QWidget parent;
    parent.resize(400, 300);
    auto* child = new QWidget(&parent);
    tb::place(child, 10, 10, 100, 100, tb::AnchorAll);
    parent.show();
    // 100 more in each direction, so the control grows from 100x100 to 200x200. This makes sure
    // that the anchors were at work before the program steps in.
    parent.resize(500, 400);
    QCOMPARE(child->geometry(), QRect(10, 10, 200, 200));
    // The window sets the control's place itself, as the editor does with its
    // preview; from then on that place is kept.
    child->setGeometry(20, 30, 50, 60);
    // The new base is 20,30 50x60 in a parent of 500x400. Growing by 100 and 50 gives 150x110;
    // working from the old base of 100x100 would give a different size.
    parent.resize(600, 450);
    QCOMPARE(child->geometry(), QRect(20, 30, 150, 110));
}

void TstWidgets::nestedAnchors() {
    // A panel over the content area keeps a button at its bottom right corner.
    QWidget window;
    window.resize(733, 538);
    auto* panel = new QWidget(&window);
    tb::place(panel, 16, 109, 701, 363, tb::AnchorAll);
    auto* button = new QPushButton(panel);
    tb::place(button, 560, 320, 112, 29, tb::AnchorRight | tb::AnchorBottom);
    window.show();
    // The window grows by 200 and 100, and so does the panel: 701 + 200 = 901 and 363 + 100 = 463.
    // The button follows the panel and not the window, so its place is right only if the panel's
    // new size is passed on to the panel's own children: 560 + 200 = 760 and 320 + 100 = 420.
    window.resize(933, 638);
    QCOMPARE(panel->geometry(), QRect(16, 109, 901, 463));
    QCOMPARE(button->geometry(), QRect(760, 420, 112, 29));
}

void TstWidgets::anchorsOfHiddenWindow() {
    QWidget window;
    window.resize(400, 300);
    auto* panel = new QWidget(&window);
    tb::place(panel, 10, 10, 380, 280, tb::AnchorAll);
    auto* label = new QWidget(panel);
    tb::place(label, 10, 10, 360, 20, tb::AnchorLeft | tb::AnchorTop | tb::AnchorRight);
    // The window has not been shown, so Qt keeps its resize event for later and the controls would
    // still have their old places. applyAnchors() places them now, nested ones included: the panel
    // goes from 380 to 480 wide and the label inside it from 360 to 460.
    window.resize(500, 300);
    tb::applyAnchors(&window);
    QCOMPARE(panel->geometry(), QRect(10, 10, 480, 280));
    QCOMPARE(label->geometry(), QRect(10, 10, 460, 20));
    window.show();  // the resize events held back until now change nothing more
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(label->geometry(), QRect(10, 10, 460, 20));
}

void TstWidgets::russianTranslations() {
    tb::installRussianTranslations();
    // The context and the source text are the ones under which Qt looks up the caption of its
    // standard Cancel button, so this checks the translation that Qt's own dialogs show.
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Отмена"));
}

// --- Page viewer ---

void TstWidgets::pageTitle_data() {
    QTest::addColumn<QString>("file");        // below the temporary folder, or "about:blank"
    QTest::addColumn<QByteArray>("content");  // empty: no such file
    QTest::addColumn<bool>("backslashes");
    QTest::addColumn<QString>("expected");

    const QByteArray titled =
        "<html><head><meta charset=\"utf-8\"><title>Заголовок</title></head>"
        "<body>Текст</body></html>";
    const QByteArray untitled =
        "<html><head><meta charset=\"utf-8\"></head><body>Текст</body></html>";
    QTest::newRow("Cyrillic folder with a blank")
        << QStringLiteral("Данные папка/стр.htm") << titled << false << QStringLiteral("Заголовок");
    // The file is written under its path with slashes and then asked for with backslashes; it must
    // open all the same.
    QTest::newRow("backslashes") << QStringLiteral("Данные папка/стр.htm") << titled << true
                                 << QStringLiteral("Заголовок");
    // A page without a title must give an empty string, not its address or file name in place of
    // one.
    QTest::newRow("no title") << QStringLiteral("Данные папка/без заголовка.htm") << untitled
                              << false << QString();
    // Both characters have a meaning in a URL: "%20" would be read as a blank and "#1.htm" as a
    // fragment. The page is found only if the path is turned into a URL as a file name and not as
    // URL text.
    QTest::newRow("no title, name with % and #")
        << QStringLiteral("Данные папка/a%20b#1.htm") << untitled << false << QString();
    // Nothing is written for empty content. A missing page still has to report the end of its
    // navigation, or whoever waits for the signal would wait for ever.
    QTest::newRow("missing file") << QStringLiteral("Данные папка/нет.htm") << QByteArray() << false
                                  << QString();
    QTest::newRow("about:blank") << QStringLiteral("about:blank") << QByteArray() << false
                                 << QString();
}

void TstWidgets::pageTitle() {
    QFETCH(QString, file);
    QFETCH(QByteArray, content);
    QFETCH(bool, backslashes);
    QFETCH(QString, expected);

    QString path = file;
    if (file != QLatin1String("about:blank")) {
        path = pages_.filePath(file);
        if (!content.isEmpty())
            QVERIFY(writeFile(path, content));
        if (backslashes)
            path.replace(QLatin1Char('/'), QLatin1Char('\\'));
    }
    tb::PageViewer viewer(pages_.path());
    viewer.resize(400, 300);
    viewer.show();
    // Set up before showPage(), so that a signal sent during that call would be caught and the
    // count of 0 below means something.
    QSignalSpy spy(&viewer, &tb::PageViewer::navigateComplete);
    viewer.showPage(path);
    // The request is kept as it was given, backslashes included, while the view's address, checked
    // at the end, has the normal form.
    QCOMPARE(viewer.requested(), path);
    QCOMPARE(spy.count(), 0);  // returned at once
    QVERIFY(spy.wait(30000));
    QCOMPARE(spy.count(), 1);
    // The signal carries the viewer that sent it.
    QCOMPARE(spy.at(0).at(0).value<tb::PageViewer*>(), &viewer);
    QCOMPARE(viewer.documentTitle(), expected);
    if (!content.isEmpty())
        QCOMPARE(viewer.view()->url(), QUrl::fromLocalFile(pages_.filePath(file)));
}

void TstWidgets::titleFollowsEachNavigation() {
    const QString titled = pages_.filePath(QStringLiteral("Данные папка/первая.htm"));
    const QString untitled = pages_.filePath(QStringLiteral("Данные папка/вторая.htm"));
    QVERIFY(writeFile(titled,
                      "<html><head><meta charset=\"utf-8\"><title>Первая</title></head>"
                      "<body>1</body></html>"));
    QVERIFY(writeFile(untitled, "<html><body>2</body></html>"));

    tb::PageViewer viewer(pages_.path());
    viewer.resize(400, 300);
    viewer.show();
    QSignalSpy spy(&viewer, &tb::PageViewer::navigateComplete);
    viewer.showPage(titled);
    QVERIFY(spy.wait(30000));
    QCOMPARE(viewer.documentTitle(), QStringLiteral("Первая"));
    // The second page has no title, so the first one's must be cleared. A viewer that just waited
    // for a title to change would still say "Первая" here.
    viewer.showPage(untitled);
    QVERIFY(spy.wait(30000));
    QCOMPARE(viewer.documentTitle(), QString());
    viewer.showPage(QStringLiteral("about:blank"));
    QVERIFY(spy.wait(30000));
    QTest::qWait(300);  // no late second report of any of them
    // The spy counts from the start, so three navigations must have given three reports, with none
    // repeated during the pause above.
    QCOMPARE(spy.count(), 3);
}

void TstWidgets::pageContentWidget() {
    const QString page = pages_.filePath(QStringLiteral("Данные папка/щелчок.htm"));
    QVERIFY(writeFile(page, "<html><body style=\"height:100%\">x</body></html>"));
    QWidget window;
    window.resize(500, 400);
    auto* viewer = new tb::PageViewer(pages_.path(), &window);
    viewer->setGeometry(0, 0, 500, 350);
    auto* button = new QPushButton(QStringLiteral("Кнопка"), &window);
    button->setGeometry(0, 360, 100, 30);
    window.show();
    QSignalSpy spy(viewer, &tb::PageViewer::navigateComplete);
    viewer->showPage(page);
    QVERIFY(spy.wait(30000));

    // What lies under the mouse in the middle of the page.
    QWidget* underMouse = window.childAt(viewer->geometry().center());
    QVERIFY(underMouse);
    QVERIFY2(tb::PageViewer::isPageContentWidget(underMouse),
             underMouse->metaObject()->className());
    // The view passes the keyboard focus on to this widget, so it has to be recognised as page
    // content like the one under the mouse.
    QVERIFY(viewer->view()->focusProxy());
    QVERIFY(tb::PageViewer::isPageContentWidget(viewer->view()->focusProxy()));
    QVERIFY(!tb::PageViewer::isPageContentWidget(button));
    QVERIFY(!tb::PageViewer::isPageContentWidget(&window));
    // Null is an ordinary input: childAt() and focusWidget() return it when there is no widget,
    // and the answer must then be false.
    QVERIFY(!tb::PageViewer::isPageContentWidget(nullptr));
}

void TstWidgets::focusDocument() {
    QWidget window;
    window.resize(500, 400);
    auto* edit = new QLineEdit(&window);
    edit->setGeometry(0, 0, 200, 24);
    auto* viewer = new tb::PageViewer(pages_.path(), &window);
    viewer->setGeometry(0, 30, 500, 370);
    window.show();
    // Focus is given only within an active window; without this, focusWidget() would not show
    // where the focus went.
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // The focus starts in the line edit, so that finding it in the page later proves that
    // focusDocument() moved it.
    edit->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), edit);
    QSignalSpy spy(viewer, &tb::PageViewer::navigateComplete);
    viewer->showPage(QStringLiteral("about:blank"));
    QVERIFY(spy.wait(30000));
    viewer->focusDocument();
    // Tried repeatedly, as the change of focus may take a turn of the event loop. A moment without
    // any focus widget is harmless, since null counts as not being page content.
    QTRY_VERIFY(tb::PageViewer::isPageContentWidget(QApplication::focusWidget()));
}

// The text and the number of elements of a tag in the document a viewer
// shows. The answers go to shared state: they may come after the wait.
QString documentText(tb::PageViewer& viewer, const QString& countTag, int* count) {
    // The lambdas hold shares of these two values, so an answer that comes after the time limit
    // writes to memory that still exists, and not to a local variable of a function that has
    // returned. An empty optional means no answer yet, which an empty text or a count of 0 could
    // not express.
    auto text = std::make_shared<std::optional<QString>>();
    auto elements = std::make_shared<std::optional<int>>();
    viewer.view()->page()->toPlainText([text](const QString& t) { *text = t; });
    viewer.view()->page()->runJavaScript(
        QStringLiteral("document.getElementsByTagName('%1').length").arg(countTag),
        [elements](const QVariant& v) { *elements = v.toInt(); });
    *count = -1;
    // On a timeout the count stays at -1 and a fixed text is returned. The caller's checks then
    // fail on both, and the text appears in their message.
    if (!QTest::qWaitFor([&] { return text->has_value() && elements->has_value(); }, 10000))
        return QStringLiteral("(no answer from the page)");
    *count = **elements;
    // The first star goes through the shared pointer and the second through the optional, which
    // the wait above has shown to be filled.
    return **text;
}

void TstWidgets::missingPageIsNamedInRussian_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("backslashes");
    QTest::newRow("Cyrillic name") << QStringLiteral("Данные папка/Нет такой.htm") << false;
    QTest::newRow("backslashes") << QStringLiteral("Данные папка/Нет такой.htm") << true;
    // Markup in a file name stays text: no element is made of it.
    QTest::newRow("markup in the name") << QStringLiteral("<i>a&amp;b.htm") << false;
}

void TstWidgets::missingPageIsNamedInRussian() {
    QFETCH(QString, file);
    QFETCH(bool, backslashes);
    QString path = pages_.filePath(file);
    if (backslashes)
        path.replace(QLatin1Char('/'), QLatin1Char('\\'));
    tb::PageViewer viewer(pages_.path());
    viewer.resize(400, 300);
    viewer.show();
    QSignalSpy spy(&viewer, &tb::PageViewer::navigateComplete);
    viewer.showPage(path);
    QVERIFY(spy.wait(30000));
    QCOMPARE(viewer.requested(), path);
    // The file name of one row begins with <i>. Put into the notice unescaped, it would make an
    // element of that tag and the count would be 1 instead of 0.
    int italics = 0;
    const QString text = documentText(viewer, QStringLiteral("i"), &italics);
    QVERIFY2(text.contains(QStringLiteral("Страница не найдена")), qPrintable(text));
    // The name has to appear letter for letter. In the markup row that includes "&amp;", which
    // unescaped would be shown as a bare "&".
    QVERIFY2(text.contains(QStringLiteral("«%1»").arg(QFileInfo(file).fileName())),
             qPrintable(text));
    // The full path is shown in the manner of the system, also when the request came with
    // backslashes.
    QVERIFY2(text.contains(QDir::toNativeSeparators(pages_.filePath(file))), qPrintable(text));
    QCOMPARE(italics, 0);
    QVERIFY(viewer.showsMissingPage());
    // The notice is a page of the viewer's own, so no title of it may be passed off as that of the
    // requested document.
    QCOMPARE(viewer.documentTitle(), QString());
    QTest::qWait(200);
    QCOMPARE(spy.count(), 1);  // one report, as for any page

    // The next page that exists replaces the notice.
    const QString existing = pages_.filePath(QStringLiteral("Данные папка/есть.htm"));
    QVERIFY(writeFile(existing, "<html><head><title>Есть</title></head><body>1</body></html>"));
    viewer.showPage(existing);
    QVERIFY(spy.wait(30000));
    // The mark for a missing page belongs to the current page and must go when an existing one is
    // shown; the title must then come from the new page.
    QVERIFY(!viewer.showsMissingPage());
    QCOMPARE(viewer.documentTitle(), QStringLiteral("Есть"));
}

// Serves two kinds of run: the tests, and the child of scriptCallWithoutAnswerFails(). The
// environment is prepared first and the application is made next. Engine flags already set by
// whoever starts the program are kept.
int main(int argc, char** argv) {
    // WebEngine wants these before the application exists.
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    tb::prepareWebEngineEnvironment();
    QApplication app(argc, argv);
    // Decided before the tests are run: a child that went on to qExec() would run the same test
    // and start children of its own without end. The application exists by now, as the dialog
    // calls may need it.
    const QByteArray child = qgetenv(kScriptChildVariable);
    if (!child.isEmpty())
        return runScriptChild(child);
    TstWidgets test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_widgets.moc"
