// The main window's painted frame: the window has no system border or
// caption, so it paints its own frame into one background picture, stands in
// three picture buttons for the system's window buttons, moves by its title
// strip, and keeps right clicks away from the pages.

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointer>
#include <QShortcut>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWindow>

#include <algorithm>
#include <iterator>

#include "common/db/dataset.h"
#include "common/widgets/anchors.h"
#include "common/widgets/dialogs.h"
#include "common/widgets/pageviewer.h"
#include "common/widgets/style.h"
#include "reader/widgets/ImageBtn.h"
#include "reader/widgets/framepaint.h"
#include "reader/widgets/readaloud.h"
#include "reader/widgets/rightclickguard.h"
#include "reader/windows/mainwindow.h"

namespace {

const QColor kTitleText(0x04, 0x2F, 0x5E);    // #042F5E
const QColor kStudentText(0x3D, 0x6B, 0x9A);  // #3D6B9A

// A picture whose pixels of the colour of its bottom-left pixel are not drawn.
QPixmap transparentPicture(const QString& resource) {
    const QImage image = reader::resourcePicture(resource, "BMP");
    if (image.isNull())
        return QPixmap();
    QPixmap picture = QPixmap::fromImage(image);
    const QColor key = image.pixelColor(0, image.height() - 1);
    picture.setMask(picture.createMaskFromColor(key, Qt::MaskInColor));
    return picture;
}

QLabel* makeFrameLabel(QWidget* parent, const char* name, const QString& text = QString()) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->setAutoFillBackground(false);
    l->setContentsMargins(0, 0, 0, 0);
    l->setMargin(0);
    l->setIndent(0);
    return l;
}

TImageBtn* makeWindowButton(QWidget* parent, const char* name, const QString& picture, int x) {
    auto* b = new TImageBtn(parent);
    b->setObjectName(QLatin1String(name));
    const QString base = QStringLiteral(":/btn/") + picture;
    const auto load = [&base](const char* state) {
        return QPixmap::fromImage(reader::resourcePicture(base + QLatin1String(state), "BMP"));
    };
    b->setPictureDown(load("_down"));
    b->setPictureEnter(load("_enter"));
    b->setPictureLeave(load("_leave"));
    tb::place(b, x, 3, 21, 21, tb::AnchorTop | tb::AnchorRight);
    return b;
}

}  // namespace

// The mouse on the title strip and the product title, and the window's own
// changes of state. Labels have no press or double-click signals, so their
// events are watched here.
class TForm1FrameEvents : public QObject {
public:
    explicit TForm1FrameEvents(TForm1* form) : QObject(form), form_(form) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == form_)
            return windowEvent(event);
        switch (event->type()) {
            case QEvent::MouseButtonPress: {
                auto* e = static_cast<QMouseEvent*>(event);
                form_->lblTopMouseDown(e->button(), e->globalPosition().toPoint());
                return true;
            }
            case QEvent::MouseButtonDblClick:
                // The second press of a double click.
                form_->FrameDragging = false;
                form_->btnMaximizeClick();
                return true;
            case QEvent::MouseMove:
                if (form_->FrameDragging) {
                    auto* e = static_cast<QMouseEvent*>(event);
                    // A release that never came (the mouse caught elsewhere)
                    // ends the move as well.
                    if (!(e->buttons() & form_->FrameDragButton)) {
                        form_->FrameDragging = false;
                        return false;
                    }
                    form_->move(e->globalPosition().toPoint() - form_->FrameDragOffset);
                    return true;
                }
                return false;
            case QEvent::MouseButtonRelease:
                // The move ends with the release of the button that began it.
                if (form_->FrameDragging &&
                    static_cast<QMouseEvent*>(event)->button() == form_->FrameDragButton)
                    form_->FrameDragging = false;
                return false;
            default:
                return false;
        }
    }

private:
    bool windowEvent(QEvent* event) {
        // A maximise or restore may reach its new size only later (a window
        // manager answers when it likes): the frame is painted again once the
        // size has come. Any other resize leaves the picture as painted.
        if (event->type() == QEvent::WindowStateChange) {
            const bool maximized = form_->isMaximized();
            if (maximized != form_->FramePaintedMaximized)
                form_->FrameRepaintPending = true;
            if (form_->FrameRepaintPending && form_->imgFon->size() != form_->size())
                form_->PaintFrame();
        } else if (event->type() == QEvent::Resize) {
            if (form_->FrameRepaintPending || form_->isMaximized())
                form_->PaintFrame();
        }
        return false;
    }

    TForm1* form_;
};

void TForm1::createFrame() {
    // 1. First of all the guard against right clicks on the pages.
    auto* guard = new reader::RightClickGuard(this);
    guard->setObjectName(QStringLiteral("MouseHook"));
    if (guard->install()) {
        MouseHook = guard;
    } else {
        delete guard;
        MouseHook = nullptr;
    }

    startSystemMove = [this] {
        QWindow* window = windowHandle();
        return window && window->startSystemMove();
    };

    // No system border or caption: the frame is painted.
    setWindowFlag(Qt::FramelessWindowHint, true);

    createFramePictures();
    createFrameTitles();
    createFrameFractions();

    // Pictures and labels lie under every windowed control, from the bottom:
    // the frame picture, the caption, the book, the title strip, the window
    // buttons, the product title, the student's name, the fractions.
    QWidget* const order[] = {imgFon,      lblCaption, imgeBook, lblTop,  btnMinimize,
                              btnMaximize, btnClose,   Label1,   DBText1, Label2,
                              Label3,      Label6,     Label7,   Label8,  Label9};
    for (int i = int(std::size(order)) - 1; i >= 0; --i)
        order[i]->lower();

    auto* events = new TForm1FrameEvents(this);
    lblTop->installEventFilter(events);
    Label1->installEventFilter(events);
    installEventFilter(events);

    connect(btnMinimize, &TImageBtn::clicked, this, &TForm1::btnMinimizeClick);
    connect(btnMaximize, &TImageBtn::clicked, this, &TForm1::btnMaximizeClick);
    connect(btnClose, &TImageBtn::clicked, this, &TForm1::btnCloseClick);
}

void TForm1::createFramePictures() {
    // The frame picture, the book, the title strip and the window buttons.
    imgFon = new QLabel(this);
    imgFon->setObjectName(QStringLiteral("imgFon"));
    imgFon->setContentsMargins(0, 0, 0, 0);
    imgFon->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    imgFon->setGeometry(0, 0, width(), height());

    imgeBook = makeFrameLabel(this, "imgeBook");
    imgeBook->setPixmap(transparentPicture(QStringLiteral(":/img/book")));
    imgeBook->setCursor(Qt::PointingHandCursor);
    tb::place(imgeBook, 29, 36, 40, 37);

    lblTop = makeFrameLabel(this, "lblTop");
    tb::place(lblTop, 0, 0, 733, 29, tb::AnchorLeft | tb::AnchorTop | tb::AnchorRight);

    btnMinimize = makeWindowButton(this, "btnMinimize", QStringLiteral("min"), 661);
    btnMinimize->setAccessibleName(QStringLiteral("Свернуть"));
    btnMaximize = makeWindowButton(this, "btnMaximize", QStringLiteral("max"), 684);
    btnMaximize->setAccessibleName(QStringLiteral("Развернуть"));
    btnClose = makeWindowButton(this, "btnClose", QStringLiteral("close"), 707);
    btnClose->setAccessibleName(QStringLiteral("Закрыть"));
    for (TImageBtn* b : {btnMinimize, btnMaximize, btnClose})
        b->setToolTip(b->accessibleName());
}

void TForm1::createFrameTitles() {
    // The product title and the name of the current student.
    Label1 = makeFrameLabel(this, "Label1", QStringLiteral("Сельвара"));
    Label1->setFont(tb::pixelFont(QStringLiteral("MS Sans Serif"), 11, true));
    tb::setTextColor(Label1, kTitleText);
    tb::place(Label1, 6, 6, 399, 13);

    DBText1 = makeFrameLabel(this, "DBText1");
    DBText1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    DBText1->setFont(tb::pixelFont(QStringLiteral("MS Sans Serif"), 11, true));
    tb::setTextColor(DBText1, kStudentText);
    DBText1->setToolTip(QStringLiteral("Пользователь"));
    tb::place(DBText1, 368, 30, 352, 17, tb::AnchorLeft | tb::AnchorTop | tb::AnchorRight);
    DBText1->hide();
    // Bound to the name of the current student.
    const auto showStudent = [this] {
        DBText1->setText(tblUsers->fieldText(QStringLiteral("Name")));
    };
    connect(tblUsers, &tb::Dataset::currentChanged, this, showStudent);
    connect(tblUsers, &tb::Dataset::dataChanged, this, showStudent);
}

void TForm1::createFrameFractions() {
    // Three fractions "dx" over "dy", fading from left to right.
    const QColor shades[] = {QColor(0x42, 0x5C, 0x75), QColor(0x5B, 0x80, 0x9F),
                             QColor(0x97, 0xAE, 0xC4)};
    QLabel** dx[] = {&Label2, &Label3, &Label6};
    QLabel** dy[] = {&Label7, &Label8, &Label9};
    const char* dxNames[] = {"Label2", "Label3", "Label6"};
    const char* dyNames[] = {"Label7", "Label8", "Label9"};
    for (int i = 0; i < 3; ++i) {
        const int x = 88 + 40 * i;
        QLabel* top = makeFrameLabel(this, dxNames[i], QStringLiteral("dx"));
        top->setFont(tb::pixelFont(QStringLiteral("Verdana"), 19, true, true, true));
        tb::setTextColor(top, shades[i]);
        tb::place(top, x, 32, 26, 23);
        QLabel* bottom = makeFrameLabel(this, dyNames[i], QStringLiteral("dy"));
        bottom->setFont(tb::pixelFont(QStringLiteral("Verdana"), 19, true, true, false));
        tb::setTextColor(bottom, shades[i]);
        tb::place(bottom, x, 53, 25, 23);
        *dx[i] = top;
        *dy[i] = bottom;
    }
}

void TForm1::PaintFrame() {
    // 1. The smallest size.
    const QSize raised = reader::enforceMinimum(size());
    if (raised != size())
        resize(raised);
    // 2.-3. One picture of the whole client area, painted now and shown from
    // there at every repaint.
    const int W = width();
    const int H = height();
    imgFon->setGeometry(0, 0, W, H);
    imgFon->setPixmap(QPixmap::fromImage(reader::PaintFrameImage(W, H, &reader::loadFramePiece)));
    FramePaintedMaximized = isMaximized();
    FrameRepaintPending = false;
}

namespace {
// The main page and the panels share the content area, the one raised last
// on top. The keyboard never stops in one that another shown one covers
// (a page or a grid nobody can see): the focus moves on in the direction of
// the last Tab.
class CoveredContentGuard : public QObject {
public:
    CoveredContentGuard(QWidget* window, std::initializer_list<QWidget*> layers)
        : QObject(window), window_(window), layers_(layers) {
        qApp->installEventFilter(this);
        connect(qApp, &QApplication::focusChanged, this,
                [this](QWidget* old, QWidget* now) { focusChanged(old, now); });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        // A panel shown over the control that has the focus takes it on.
        if (e->type() == QEvent::Show && watched->isWidgetType() &&
            std::find(layers_.begin(), layers_.end(), watched) != layers_.end())
            settle();
        if (e->type() == QEvent::KeyPress && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->window() == window_) {
            const int key = static_cast<QKeyEvent*>(e)->key();
            if (key == Qt::Key_Tab)
                forward_ = !(static_cast<QKeyEvent*>(e)->modifiers() & Qt::ShiftModifier);
            else if (key == Qt::Key_Backtab)
                forward_ = false;
            tabbing_ = key == Qt::Key_Tab || key == Qt::Key_Backtab;
        }
        return false;
    }

private:
    // The layer that holds w, or null.
    QWidget* layerOf(QWidget* w) const {
        for (QWidget* l : layers_)
            if (l && (l == w || l->isAncestorOf(w)))
                return l;
        return nullptr;
    }
    bool covered(QWidget* layer) const {
        const QObjectList& order = window_->children();
        const qsizetype at = order.indexOf(layer);
        for (QWidget* l : layers_) {
            if (!l || l == layer || l->isHidden())
                continue;
            // Later among the children: stacked above.
            if (order.indexOf(l) > at && l->geometry().intersects(layer->geometry()))
                return true;
        }
        return false;
    }
    void focusChanged(QWidget* old, QWidget* now) {
        const bool byTab = tabbing_;
        tabbing_ = false;
        if (!now || now->window() != window_ || moving_)
            return;
        QWidget* layer = layerOf(now);
        if (!layer || !covered(layer))
            return;
        // Given to a covered page by the program (a page that finished
        // loading takes the focus): back to where the user was.
        if (!byTab && old && old->window() == window_ && old->isVisible() &&
            (!layerOf(old) || !covered(layerOf(old)))) {
            QPointer<QWidget> back(old);
            QMetaObject::invokeMethod(
                this,
                [back] {
                    if (back)
                        back->setFocus(Qt::OtherFocusReason);
                },
                Qt::QueuedConnection);
            return;
        }
        settle();
    }
    // Moves the focus out of a covered layer, once the events in hand are
    // done.
    void settle() {
        QMetaObject::invokeMethod(
            this,
            [this] {
                QWidget* f = QApplication::focusWidget();
                if (!f || f->window() != window_)
                    return;
                QWidget* layer = layerOf(f);
                if (!layer || !covered(layer))
                    return;
                // Past every control of the covered layer, at most once round.
                moving_ = true;
                for (int i = 0; i < 200; ++i) {
                    QWidget* next = forward_ ? f->nextInFocusChain() : f->previousInFocusChain();
                    while (next && next != f &&
                           (!next->isVisible() || !next->isEnabled() ||
                            !(next->focusPolicy() & Qt::TabFocus) || next->window() != window_ ||
                            next->focusProxy()))
                        next = forward_ ? next->nextInFocusChain() : next->previousInFocusChain();
                    if (!next || next == f)
                        break;
                    f = next;
                    QWidget* l = layerOf(f);
                    if (!l || !covered(l)) {
                        f->setFocus(forward_ ? Qt::TabFocusReason : Qt::BacktabFocusReason);
                        break;
                    }
                }
                moving_ = false;
            },
            Qt::QueuedConnection);
    }

    QWidget* window_;
    std::vector<QWidget*> layers_;
    bool forward_ = true;
    bool tabbing_ = false;
    bool moving_ = false;
};
}  // namespace

void TForm1::createKeyboardAccess() {
    for (const QKeySequence& keys :
         {QKeySequence(Qt::ALT | Qt::Key_F4), QKeySequence(Qt::CTRL | Qt::Key_Q)}) {
        auto* s = new QShortcut(keys, this);
        // Closing asks first during a test (closeEvent), as the close box does.
        connect(s, &QShortcut::activated, this, &TForm1::btnCloseClick);
    }
    new CoveredContentGuard(this, {WebBrowser, pAll, pTest2, pInfo, pAdmin});

    readAloud_ = new ReadAloud(QString(), this);
    auto* read = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_R), this);
    read->setObjectName(QStringLiteral("scReadAloud"));
    read->setWhatsThis(QStringLiteral("Читать вслух"));
    connect(read, &QShortcut::activated, this, &TForm1::ReadPageAloud);
    // Escape is the window's own key (search, find bar) except while reading.
    auto* stop = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    stop->setEnabled(false);
    connect(stop, &QShortcut::activated, readAloud_, &ReadAloud::stop);
    connect(readAloud_, &ReadAloud::speakingChanged, stop, &QShortcut::setEnabled);
}

void TForm1::ReadPageAloud() {
    // The page the student sees: the question's during a test.
    tb::PageViewer* viewer = !pTest2->isHidden() ? wbTest : WebBrowser;
    if (!viewer->hasView() || readAloud_->isSpeaking()) {
        readAloud_->stop();
        return;
    }
    QPointer<TForm1> self(this);
    viewer->view()->page()->toPlainText([self](const QString& text) {
        if (!self)
            return;
        QString error;
        if (!self->readAloud_->start(text, &error))
            tb::Dialogs::message(self, error);
    });
}

void TForm1::btnMinimizeClick() {
    showMinimized();
}

void TForm1::btnMaximizeClick() {
    if (isMaximized())
        showNormal();
    else
        showMaximized();
    btnMaximize->setAccessibleName(isMaximized() ? QStringLiteral("Восстановить")
                                                 : QStringLiteral("Развернуть"));
    btnMaximize->setToolTip(btnMaximize->accessibleName());
    // Painted for the size the window has now; where the new size comes later
    // it is painted again when it comes (TForm1FrameEvents).
    const QSize before = imgFon->size();
    PaintFrame();
    if (size() == before)
        FrameRepaintPending = true;
}

void TForm1::btnCloseClick() {
    close();
}

void TForm1::lblTopMouseDown(Qt::MouseButton button, const QPoint& globalPos) {
    // Any button moves the window; a maximised window stays where it is.
    if (FrameDragging && button != FrameDragButton)
        return;  // a second button during a move changes nothing
    if (shownMaximized())
        return;
    // The window system's move follows the left button only: begun with
    // another one, it would go on after that button is released, until the
    // next left click. Other buttons, and platforms without a system move,
    // move the window here until the button is released.
    if (button == Qt::LeftButton && startSystemMove && startSystemMove())
        return;
    FrameDragging = true;
    FrameDragButton = button;
    FrameDragOffset = globalPos - pos();
}

bool TForm1::shownMaximized() const {
    return isMaximized() && size() != normalGeometry().size();
}

void TForm1::FormDestroy() {
    if (auto* guard = qobject_cast<reader::RightClickGuard*>(MouseHook))
        guard->remove();
    MouseHook = nullptr;
}
