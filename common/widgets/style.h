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

// The contrast ratio of two colours as WCAG 2.1 measures it (1 to 21).
double contrastRatio(const QColor& a, const QColor& b);
// The colour nearest to color (same hue and saturation, lightness moved
// towards darker, or lighter where darker cannot reach) whose contrast with
// against is at least ratio.
QColor withContrast(const QColor& color, const QColor& against, double ratio);

// Makes the program's selection, placeholder text and focus indicators
// meet WCAG 2.1 AA (4.5:1 for text, 3:1 for indicators) with the least
// change of the style's colours: the highlight behind selected rows and the
// placeholder text are darkened only as far as needed, and every control
// with the keyboard focus gets a solid two-pixel frame in the highlight
// colour. Call once, after the application object exists.
void applyAccessibleColours();

// Text colour of a widget (labels, buttons, edits); disabled text stays grey.
void setTextColor(QWidget* w, const QColor& color);

}  // namespace tb
