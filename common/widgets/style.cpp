#include "common/widgets/style.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QPalette>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyleOption>
#include <cmath>

namespace tb {

QFont pixelFont(const QString& family, int pixelSize, bool bold, bool italic, bool underline) {
    QFont font(family);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    font.setItalic(italic);
    font.setUnderline(underline);
    return font;
}

QStringList designFontFamilies() {
    return {QStringLiteral("MS Sans Serif"), QStringLiteral("Tahoma"), QStringLiteral("Verdana")};
}

void installFontSubstitutions() {
    // Used only where the family itself is not installed.
    const QString dejaVu = QStringLiteral("DejaVu Sans");
    for (const QString& family : designFontFamilies())
        QFont::insertSubstitution(family, dejaVu);
}

namespace {
double luminance(const QColor& c) {
    auto channel = [](double v) {
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    const QColor rgb = c.toRgb();
    return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) +
           0.0722 * channel(rgb.blueF());
}
}  // namespace

double contrastRatio(const QColor& a, const QColor& b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

QColor withContrast(const QColor& color, const QColor& against, double ratio) {
    if (contrastRatio(color, against) >= ratio)
        return color;
    const QColor hsl = color.toHsl();
    // Darker first when the other colour is the lighter one.
    const int step = luminance(against) >= luminance(color) ? -1 : 1;
    for (int l = hsl.lightness(); l >= 0 && l <= 255; l += step) {
        const QColor c = QColor::fromHsl(hsl.hslHue(), hsl.hslSaturation(), l, hsl.alpha());
        // In whole 8-bit channels, as the colour is painted.
        const QColor painted(c.rgba());
        if (contrastRatio(painted, against) >= ratio)
            return painted;
    }
    return step < 0 ? QColor(Qt::black) : QColor(Qt::white);
}

namespace {
// Draws the keyboard focus as a solid frame in the highlight colour, which
// the accessible palette keeps at 3:1 or more against the window; the
// style's own focus marks (a faint dotted or tinted outline) are not.
class FocusFrameStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        if (element == PE_FrameFocusRect) {
            drawFrame(option, painter, 1);
            return;
        }
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
    // Buttons get the same frame: the style marks their focus only by a
    // slightly darker outline.
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        QProxyStyle::drawControl(element, option, painter, widget);
        if (element == CE_PushButton && (option->state & State_HasFocus))
            drawFrame(option, painter, 2);
    }
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                            QPainter* painter, const QWidget* widget) const override {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        if (control == CC_ToolButton && (option->state & State_HasFocus))
            drawFrame(option, painter, 1);
    }

private:
    static void drawFrame(const QStyleOption* option, QPainter* painter, int inset) {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, false);
        painter->setPen(QPen(option->palette.color(QPalette::Active, QPalette::Highlight), 2));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(QRectF(option->rect).adjusted(inset, inset, -inset, -inset));
        painter->restore();
    }
};
}  // namespace

void applyAccessibleColours() {
    // The style first: a new style brings its own palette.
    if (!dynamic_cast<FocusFrameStyle*>(QApplication::style()))
        QApplication::setStyle(new FocusFrameStyle(QApplication::style()->name()));
    QPalette palette = QApplication::palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        const QColor text = palette.color(group, QPalette::HighlightedText);
        QColor highlight = withContrast(palette.color(group, QPalette::Highlight), text, 4.5);
        // The highlight is also the focus frame: 3:1 against the window.
        highlight = withContrast(highlight, palette.color(group, QPalette::Window), 3.0);
        palette.setColor(group, QPalette::Highlight, highlight);
        palette.setColor(group, QPalette::PlaceholderText,
                         withContrast(palette.color(group, QPalette::PlaceholderText),
                                      palette.color(group, QPalette::Base), 4.5));
    }
    QApplication::setPalette(palette);
}

void setTextColor(QWidget* w, const QColor& color) {
    QPalette palette = w->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        for (QPalette::ColorRole role :
             {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
            palette.setColor(group, role, color);
    }
    w->setPalette(palette);
}

namespace {

// An auto-default button takes Enter while it has the focus; in a dialog it
// stands in for the default button meanwhile, which Qt gives back when the
// focus moves on. A default button is left as it is.
void takeEnter(QPushButton* b) {
    if (!b->isDefault())
        b->setAutoDefault(true);
}

// Makes every push button below its root take Enter when it is polished,
// which every widget is before it is first shown: buttons that a window
// makes late (a panel built when first opened) are covered as well as those
// made with it. Watches the application, since a button's polish is sent to
// the button alone; it goes with the root, its parent.
class FocusedButtonsTakeEnter : public QObject {
public:
    explicit FocusedButtonsTakeEnter(QWidget* root) : QObject(root), root_(root) {
        setObjectName(name());
    }
    static QString name() { return QStringLiteral("FocusedButtonsTakeEnter"); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Polish) {
            auto* b = qobject_cast<QPushButton*>(watched);
            if (b && root_->isAncestorOf(b))
                takeEnter(b);
        }
        return false;
    }

private:
    QWidget* root_;
};

}  // namespace

void letFocusedButtonsTakeEnter(QWidget* root) {
    for (QPushButton* b : root->findChildren<QPushButton*>())
        takeEnter(b);
    if (!root->findChild<QObject*>(FocusedButtonsTakeEnter::name(), Qt::FindDirectChildrenOnly))
        qApp->installEventFilter(new FocusedButtonsTakeEnter(root));
}

}  // namespace tb
