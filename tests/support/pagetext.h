#pragma once

// The text a page viewer shows, read from the loaded document itself.

#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <memory>
#include <optional>

#include "common/widgets/pageviewer.h"

namespace tbtest {

// The plain text of the document in viewer once it has answered; a marker
// text when it does not answer within the timeout.
inline QString pageText(tb::PageViewer* viewer, int timeoutMs = 10000) {
    // The answer may come after the wait has given up (a page replaced
    // meanwhile), so it goes to shared state, never to this frame.
    auto answer = std::make_shared<std::optional<QString>>();
    viewer->view()->page()->toPlainText([answer](const QString& t) { *answer = t; });
    if (!QTest::qWaitFor([&] { return answer->has_value(); }, timeoutMs))
        return QStringLiteral("(the page did not answer)");
    return **answer;
}

}  // namespace tbtest
