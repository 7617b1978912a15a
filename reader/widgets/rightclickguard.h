#pragma once

#include <QObject>

class QEvent;

namespace reader {

// Keeps right clicks away from the pages: an application-wide event filter
// that swallows right-button presses, releases and double clicks, and context
// menu requests, aimed at the content of a page viewer. Everything else, and
// right clicks on any other widget, pass as usual.
class RightClickGuard : public QObject {
    Q_OBJECT
public:
    explicit RightClickGuard(QObject* parent = nullptr);
    ~RightClickGuard() override;

    // On the application object; false when there is none.
    bool install();
    void remove();
    bool isInstalled() const { return installed_; }

    // Whether the guard swallows event on its way to watched.
    static bool swallows(QObject* watched, QEvent* event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool installed_ = false;
};

}  // namespace reader
