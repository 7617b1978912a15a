#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace tb {

// A font by family name and pixel height (the family is substituted by
// DejaVu Sans where it is missing; see installFontSubstitutions()).
QFont pixelFont(const QString& family, int pixelSize, bool bold = false, bool italic = false,
                bool underline = false);
void installFontSubstitutions();
// The families the windows are designed in, each substituted where missing.
QStringList designFontFamilies();

// Enter on a focused push button presses that button, in dialogs and main
// windows alike; only where no push button has the focus does Enter reach
// the default button (in a main window, its keyPressEvent). Applies to the
// push buttons below root now and to every one made below it later, once,
// however often it is called. A default button is left as it is: Qt would
// take its default mark away when it loses the focus.
void letFocusedButtonsTakeEnter(QWidget* root);

// Text colour of a widget (labels, buttons, edits); disabled text stays grey.
void setTextColor(QWidget* w, const QColor& color);

}  // namespace tb
