#include "common/widgets/anchors.h"

#include <QEvent>
#include <QPointer>
#include <QQueue>
#include <QScreen>

namespace tb {

namespace {

const char* const kKeeperName = "tb_anchorKeeper";

// One distance rule along one axis: where a control of size `size` at `pos`
// in a parent of size `parentSize` goes when the parent becomes `newParent`.
void anchorAxis(bool nearEdge, bool farEdge, int pos, int size, int parentSize, int newParent,
                int* newPos, int* newSize) {
    const int delta = newParent - parentSize;
    *newPos = pos;
    *newSize = size;
    if (nearEdge && farEdge) {
        *newSize = qMax(0, size + delta);
    } else if (farEdge) {
        *newPos = pos + delta;
    } else if (!nearEdge && parentSize > 0) {
        // Neither edge: the centre keeps its relative place in the parent.
        const qint64 centre = qint64(2 * pos + size) * newParent / (2 * qint64(parentSize));
        *newPos = int(centre) - size / 2;
    }
}

// Keeps one control's distances to the anchored edges of its parent. Lives
// as a child of the control, watches the parent's resizes (and the control's
// own change of parent).
class AnchorKeeper : public QObject {
public:
    explicit AnchorKeeper(QWidget* w) : QObject(w), widget_(w) {
        setObjectName(QLatin1String(kKeeperName));
        w->installEventFilter(this);
        watchParent();
    }

    Anchors anchors = AnchorDefault;

    void rebase() {
        base_ = widget_->geometry();
        baseParent_ = parentSize();
        applied_ = base_;
        lastParent_ = baseParent_;
    }

    void apply() {
        const QSize parent = parentSize();
        // Moved or sized by the program since the last placement: that is the
        // new base, at the parent size of that time.
        if (widget_->geometry() != applied_) {
            base_ = widget_->geometry();
            baseParent_ = lastParent_;
        }
        int x, y, w, h;
        anchorAxis(anchors & AnchorLeft, anchors & AnchorRight, base_.x(), base_.width(),
                   baseParent_.width(), parent.width(), &x, &w);
        anchorAxis(anchors & AnchorTop, anchors & AnchorBottom, base_.y(), base_.height(),
                   baseParent_.height(), parent.height(), &y, &h);
        widget_->setGeometry(x, y, w, h);
        // The control's own minimum and maximum size may have changed what
        // was asked for; what it got is what counts as placed by us.
        applied_ = widget_->geometry();
        lastParent_ = parent;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parent_ && event->type() == QEvent::Resize) {
            apply();
        } else if (watched == widget_ && event->type() == QEvent::ParentChange) {
            watchParent();
            rebase();
        }
        return false;
    }

private:
    QSize parentSize() const {
        return widget_->parentWidget() ? widget_->parentWidget()->size() : QSize();
    }

    void watchParent() {
        if (parent_)
            parent_->removeEventFilter(this);
        parent_ = widget_->parentWidget();
        if (parent_)
            parent_->installEventFilter(this);
    }

    QWidget* widget_;
    QPointer<QWidget> parent_;
    QRect base_;
    QSize baseParent_;
    QRect applied_;
    QSize lastParent_;
};

AnchorKeeper* keeperOf(const QWidget* w) {
    return w->findChild<AnchorKeeper*>(QLatin1String(kKeeperName), Qt::FindDirectChildrenOnly);
}

AnchorKeeper* ensureKeeper(QWidget* w) {
    AnchorKeeper* keeper = keeperOf(w);
    return keeper ? keeper : new AnchorKeeper(w);
}

}  // namespace

void place(QWidget* w, int x, int y, int width, int height, Anchors anchors) {
    w->setGeometry(x, y, width, height);
    setAnchors(w, anchors);
}

void setAnchors(QWidget* w, Anchors anchors) {
    AnchorKeeper* keeper = ensureKeeper(w);
    keeper->anchors = anchors;
    keeper->rebase();
}

void rememberAnchors(QWidget* w) {
    ensureKeeper(w)->rebase();
}

Anchors anchorsOf(const QWidget* w) {
    const AnchorKeeper* keeper = keeperOf(w);
    return keeper ? keeper->anchors : AnchorDefault;
}

void applyAnchors(QWidget* root) {
    // Parents before their children, so that each child sees its parent's
    // final size.
    QQueue<QWidget*> queue;
    queue.enqueue(root);
    while (!queue.isEmpty()) {
        QWidget* w = queue.dequeue();
        if (w != root) {
            if (AnchorKeeper* keeper = keeperOf(w))
                keeper->apply();
        }
        for (QWidget* child : w->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (!child->isWindow())
                queue.enqueue(child);
        }
    }
}

QRect fittedFrame(const QRect& frame, const QRect& available) {
    if (available.isEmpty())
        return frame;
    QRect r(frame.topLeft(), frame.size().boundedTo(available.size()));
    if (r.right() > available.right())
        r.moveRight(available.right());
    if (r.bottom() > available.bottom())
        r.moveBottom(available.bottom());
    if (r.left() < available.left())
        r.moveLeft(available.left());
    if (r.top() < available.top())
        r.moveTop(available.top());
    return r;
}

namespace {
class OnScreenKeeper : public QObject {
public:
    explicit OnScreenKeeper(QWidget* window) : QObject(window), window_(window) {
        setObjectName(QStringLiteral("OnScreenKeeper"));
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Show || e->type() == QEvent::ScreenChangeInternal)
            fit();
        return false;
    }

private:
    void fit() {
        if (window_->isMaximized() || window_->isFullScreen() || !window_->screen())
            return;
        const QRect available = window_->screen()->availableGeometry();
        const QRect frame = window_->frameGeometry();
        const QRect fitted = fittedFrame(frame, available);
        if (fitted == frame)
            return;
        // The frame's own edges stay as they are; the client area gives way.
        const QSize edges = frame.size() - window_->size();
        window_->resize(fitted.size() - edges);
        window_->move(fitted.topLeft());
    }
    QWidget* window_;
};
}  // namespace

void keepOnScreen(QWidget* window) {
    if (window && !window->findChild<OnScreenKeeper*>(QStringLiteral("OnScreenKeeper"),
                                                      Qt::FindDirectChildrenOnly))
        new OnScreenKeeper(window);
}

}  // namespace tb
