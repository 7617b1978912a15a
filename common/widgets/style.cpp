#include "common/widgets/style.h"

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

void letFocusedButtonsTakeEnter(QWidget* root) {
    // An auto-default button takes Enter while it has the focus; in a dialog
    // it stands in for the default button meanwhile, which Qt gives back
    // when the focus moves on.
    for (QPushButton* b : root->findChildren<QPushButton*>()) {
        if (!b->isDefault())
            b->setAutoDefault(true);
    }
}

}  // namespace tb
