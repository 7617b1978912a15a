#include "common/widgets/serverwaitcursor.h"

#include <QCursor>
#include <QGuiApplication>

#include "common/db/serverwait.h"

namespace tb {

void showServerWaits() {
    setServerWaitHandler([](bool waiting) {
        if (waiting) {
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        } else {
            QGuiApplication::restoreOverrideCursor();
        }
        // The request holds the event loop: the window system is told now,
        // not when the loop runs again. Only the cursor changes here; no
        // event is handled, so nothing can reach the connection while its
        // request is under way.
        QGuiApplication::sync();
    });
}

}  // namespace tb
