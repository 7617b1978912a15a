#include "common/widgets/serverwaitcursor.h"

#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include "common/db/serverwait.h"

namespace tb {

namespace {

constexpr int kLineMargin = 6;

struct WaitShown {
    bool waiting = false;  // a request waits now
    bool shown = false;    // the cursor and the line are up
    bool clearPosted = false;
    QPointer<QLabel> line;
    QElapsedTimer since;  // since the wait was shown
};

WaitShown& shown() {
    static WaitShown s;
    return s;
}

// The window the user looks at: the active one, else the modal dialog,
// else the first visible main window or dialog.
QWidget* watchedWindow() {
    if (QWidget* w = QApplication::activeWindow())
        return w;
    if (QWidget* w = QApplication::activeModalWidget())
        return w;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = w->windowType();
        if (w->isVisible() && !w->isMinimized() && (type == Qt::Window || type == Qt::Dialog))
            return w;
    }
    return nullptr;
}

QString lineText(qint64 ms) {
    const QString text = QStringLiteral("Ожидание ответа сервера…");
    return ms < 1000 ? text : QStringLiteral("%1 %2 с").arg(text).arg(ms / 1000);
}

void placeLine(QLabel* line) {
    const QWidget* window = line->parentWidget();
    const QSize hint = line->sizeHint();
    const int width = qMin(hint.width(), qMax(0, window->width() - 2 * kLineMargin));
    line->setGeometry(kLineMargin, window->height() - hint.height() - kLineMargin, width,
                      hint.height());
}

QLabel* makeLine(QWidget* window) {
    auto* line = new QLabel(lineText(0), window);
    line->setObjectName(QStringLiteral("serverWaitLine"));
    line->setAccessibleName(QStringLiteral("Ожидание ответа сервера"));
    line->setAccessibleDescription(
        QStringLiteral("Программа ждёт ответа сервера базы данных; окно продолжит работу, "
                       "когда ответ придёт."));
    line->setFocusPolicy(Qt::NoFocus);
    line->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The colours of a tooltip: a line over the window's own controls that
    // reads on any of them.
    line->setAutoFillBackground(true);
    line->setBackgroundRole(QPalette::ToolTipBase);
    line->setForegroundRole(QPalette::ToolTipText);
    line->setFrameShape(QFrame::Box);
    line->setMargin(3);
    placeLine(line);
    line->raise();
    line->show();
    return line;
}

// Paints every visible window now and hands the pixels to the window
// system: QWidget::repaint() paints and flushes the backing store without
// running the event loop, and the platform sends what it flushed (as it
// sends a cursor change) at once. Not QGuiApplication::sync(): it handles
// the window system's queued events (input too) and the posted ones. A request made while a widget
// paints (a value fetched for a cell) leaves the windows as they are: painting them again would
// reenter that paint.
void paintWindowsNow() {
    for (QWidget* w : QApplication::allWidgets())
        if (w->testAttribute(Qt::WA_WState_InPaintEvent))
            return;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && !w->isMinimized())
            w->repaint();
}

void begin() {
    WaitShown& s = shown();
    if (s.waiting)
        return;
    s.waiting = true;
    if (!s.shown) {
        s.shown = true;
        s.since.start();
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        if (QWidget* window = watchedWindow()) {
            s.line = makeLine(window);
            s.line->repaint();
        }
    }
    paintWindowsNow();
}

void goOn() {
    WaitShown& s = shown();
    if (!s.waiting)
        return;
    if (s.line) {
        const QString text = lineText(s.since.elapsed());
        if (s.line->text() != text)
            s.line->setText(text);
        placeLine(s.line);
    }
    paintWindowsNow();
}

void clear() {
    WaitShown& s = shown();
    s.clearPosted = false;
    if (s.waiting || !s.shown)
        return;
    s.shown = false;
    delete s.line.data();
    QGuiApplication::restoreOverrideCursor();
}

// The cursor and the line go once the program handles events again: an
// action of several requests (a post, its transaction's commit) shows one
// wait, not a cursor and a line that blink between its requests.
void end() {
    WaitShown& s = shown();
    s.waiting = false;
    if (s.shown && !s.clearPosted) {
        s.clearPosted = true;
        QTimer::singleShot(0, qApp, &clear);
    }
}

}  // namespace

void showServerWaits() {
    setServerWaitHandler([](ServerWait moment) {
        // A request of another thread: the windows are not its to touch.
        if (!qobject_cast<QApplication*>(QCoreApplication::instance()) ||
            QThread::currentThread() != QCoreApplication::instance()->thread())
            return;
        switch (moment) {
            case ServerWait::Begins:
                begin();
                break;
            case ServerWait::GoesOn:
                goOn();
                break;
            case ServerWait::Ends:
                end();
                break;
        }
    });
}

}  // namespace tb
