#include "common/widgets/style.h"

#include <QApplication>
#include <QEvent>
#include <QPalette>
#include <QPushButton>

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
