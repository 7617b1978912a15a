#include "reader/widgets/ImageBtn.h"

#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QPainter>

#include <QBitmap>
#include <QEnterEvent>
#include <QImage>
#include <QMouseEvent>

namespace {

// A screen reader's view of the button: the role, name and press action of
// a push button rather than the picture a label would be.
class ImageBtnAccessible : public QAccessibleWidget {
public:
    explicit ImageBtnAccessible(TImageBtn* b) : QAccessibleWidget(b, QAccessible::Button) {}
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name)
            return widget()->accessibleName();
        return QAccessibleWidget::text(t);
    }
    QStringList actionNames() const override {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override {
        if (action == pressAction())
            static_cast<TImageBtn*>(widget())->click();
        else
            QAccessibleWidget::doAction(action);
    }
};

QAccessibleInterface* imageBtnFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("TImageBtn") && object && object->isWidgetType())
        return new ImageBtnAccessible(static_cast<TImageBtn*>(object));
    return nullptr;
}

}  // namespace

TImageBtn::TImageBtn(QWidget* parent) : QLabel(parent) {
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(imageBtnFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    setFocusPolicy(Qt::TabFocus);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setContentsMargins(0, 0, 0, 0);
    // The parent shows through where the picture is not drawn.
    setAutoFillBackground(false);
}

TImageBtn::~TImageBtn() = default;

void TImageBtn::setPictureDown(const QPixmap& p) {
    pictureDown_ = p.copy();
}

void TImageBtn::setPictureEnter(const QPixmap& p) {
    pictureEnter_ = p.copy();
}

void TImageBtn::setPictureLeave(const QPixmap& p) {
    pictureLeave_ = p.copy();
    showPicture(pictureLeave_);
}

void TImageBtn::UpdatePicture() {
    if (pressed_ && mouseInside_)
        showPicture(pictureDown_);
    else if (mouseInside_ && !pressed_)
        showPicture(pictureEnter_);
    else
        showPicture(pictureLeave_);
}

void TImageBtn::showPicture(const QPixmap& p) {
    picture_ = p;
    if (p.isNull()) {
        clear();
        return;
    }
    // Transparent drawing: the colour of the bottom-left pixel is not drawn.
    QPixmap shown = p.copy();
    const QImage image = p.toImage();
    const QColor key = image.pixelColor(0, image.height() - 1);
    shown.setMask(p.createMaskFromColor(key, Qt::MaskInColor));
    setPixmap(shown);
    resize(p.size());
}

void TImageBtn::setMouseInside(bool inside) {
    if (mouseInside_ == inside)
        return;
    mouseInside_ = inside;
    UpdatePicture();
}

void TImageBtn::mousePressEvent(QMouseEvent* e) {
    // Any button presses the picture; only the left one can click.
    pressed_ = true;
    if (e->button() == Qt::LeftButton)
        leftDown_ = true;
    // A press can come before any enter notification (a window just shown
    // under the pointer).
    mouseInside_ = rect().contains(e->position().toPoint());
    UpdatePicture();
    e->accept();
}

void TImageBtn::mouseDoubleClickEvent(QMouseEvent* e) {
    // The second press of a double click is a press like any other.
    mousePressEvent(e);
}

void TImageBtn::mouseReleaseEvent(QMouseEvent* e) {
    const bool over = rect().contains(e->position().toPoint());
    const bool left = e->button() == Qt::LeftButton;
    const bool click = left && leftDown_ && over;
    pressed_ = false;
    if (left)
        leftDown_ = false;
    mouseInside_ = over;
    UpdatePicture();
    e->accept();
    if (click)
        emit clicked();
}

void TImageBtn::mouseMoveEvent(QMouseEvent* e) {
    // While a button is held the press has grabbed the mouse and no enter or
    // leave arrives, so moving off and back on is followed here.
    if (pressed_)
        setMouseInside(rect().contains(e->position().toPoint()));
    e->accept();
}

void TImageBtn::enterEvent(QEnterEvent* e) {
    setMouseInside(true);
    QLabel::enterEvent(e);
}

void TImageBtn::leaveEvent(QEvent* e) {
    setMouseInside(false);
    QLabel::leaveEvent(e);
}

void TImageBtn::click() {
    emit clicked();
}

void TImageBtn::keyPressEvent(QKeyEvent* e) {
    const bool plain = (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (plain &&
        (e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)) {
        e->accept();
        click();
        return;
    }
    QLabel::keyPressEvent(e);
}

void TImageBtn::paintEvent(QPaintEvent* e) {
    QLabel::paintEvent(e);
    if (!hasFocus())
        return;
    // Over the picture, in the focus colour of the program's palette.
    QPainter p(this);
    p.setPen(QPen(palette().color(QPalette::Active, QPalette::Highlight), 2));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
}

void TImageBtn::focusInEvent(QFocusEvent* e) {
    QLabel::focusInEvent(e);
    update();
}

void TImageBtn::focusOutEvent(QFocusEvent* e) {
    QLabel::focusOutEvent(e);
    update();
}
