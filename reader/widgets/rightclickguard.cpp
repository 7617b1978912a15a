/*
 * Filters the events of the whole application and stops right clicks and context menu requests
 * meant for page content. install() and remove() keep installed_ in step with the filter's
 * registration, and eventFilter leaves the decision to the static swallows(), which needs no
 * installed guard.
 */
#include "reader/widgets/rightclickguard.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QWidget>

#include "common/widgets/pageviewer.h"

namespace reader {

RightClickGuard::RightClickGuard(QObject* parent) : QObject(parent) {}

RightClickGuard::~RightClickGuard() {
    remove();
}

bool RightClickGuard::install() {
    if (installed_)
        return true;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return false;
    app->installEventFilter(this);
    installed_ = true;
    return true;
}

void RightClickGuard::remove() {
    if (!installed_)
        return;
    // The application object may already be gone when the guard is destroyed; the flag is cleared
    // all the same.
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
    installed_ = false;
}

bool RightClickGuard::swallows(QObject* watched, QEvent* event) {
    if (!watched || !event || !watched->isWidgetType())
        return false;
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
            // The event type checked above is what makes this cast valid.
            if (static_cast<QMouseEvent*>(event)->button() != Qt::RightButton)
                return false;
            break;
        case QEvent::ContextMenu:
            break;
        default:
            return false;
    }
    return tb::PageViewer::isPageContentWidget(static_cast<QWidget*>(watched));
}

bool RightClickGuard::eventFilter(QObject* watched, QEvent* event) {
    // Returning true ends the delivery: the widget does not get the event.
    if (swallows(watched, event))
        return true;
    return QObject::eventFilter(watched, event);
}

}  // namespace reader
