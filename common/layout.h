#pragma once

#include <QFont>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QWidget>

#include <memory>

namespace tb {

// Edges a control keeps its distance to when its parent is resized.
enum Anchor { AnchorLeft = 1, AnchorTop = 2, AnchorRight = 4, AnchorBottom = 8 };
using Anchors = int;
inline constexpr Anchors AnchorAll = AnchorLeft | AnchorTop | AnchorRight | AnchorBottom;
inline constexpr Anchors AnchorDefault = AnchorLeft | AnchorTop;

// Places w at x,y,w×h in its parent and keeps the distances to the anchored
// edges when the parent resizes (left+right: stretches; right only: moves;
// neither: keeps its place relative to the centre, as the toolkit did).
// Calling place() again (or setGeometry plus rememberAnchors) re-bases it.
void place(QWidget* w, int x, int y, int width, int height, Anchors anchors = AnchorDefault);
void setAnchors(QWidget* w, Anchors anchors);
// Takes the widget's current geometry and parent size as the new base.
// A geometry the program sets by other means (setGeometry, resize, move) is
// taken as the new base too, at the next resize of the parent.
void rememberAnchors(QWidget* w);
// The anchors set for w; AnchorDefault when none were set.
Anchors anchorsOf(const QWidget* w);
// Applies the anchors of root's descendants for their parents' sizes now. Qt
// holds back the resize events of widgets that are not shown (until they
// are); a window that is resized before it is first shown gets its controls
// placed then, or at once by this call.
void applyAnchors(QWidget* root);

// A font by family name and pixel height (the family is substituted by
// DejaVu Sans where it is missing; see installFontSubstitutions()).
QFont pixelFont(const QString& family, int pixelSize, bool bold = false, bool italic = false,
                bool underline = false);
void installFontSubstitutions();
// The families the windows are designed in, each substituted where missing.
QStringList designFontFamilies();

// Fills Qt's program-wide caches that a window's first controls need on a
// worker thread: the font database (the system's font configuration, the
// families the windows use with what stands in for them and their fallbacks
// for Cyrillic text). Qt guards it, so the main thread waits at most for the
// rest of this work when it first needs it; started before a long wait of
// the main thread (the web engine's start), it costs the start nothing.
// Start it after installFontSubstitutions(), while a QGuiApplication exists.
// The destructor waits for the thread.
class StartWarmUp {
public:
    explicit StartWarmUp(const QStringList& fontFamilies);
    ~StartWarmUp();
    StartWarmUp(const StartWarmUp&) = delete;
    StartWarmUp& operator=(const StartWarmUp&) = delete;
    // Waits until the work is done.
    void wait();

private:
    std::unique_ptr<QThread> thread_;
};
// Loads Qt's own Russian translations for the standard buttons and dialogs.
void installRussianTranslations();

// Enter on a focused push button presses that button, in dialogs and main
// windows alike; only where no push button has the focus does Enter reach
// the default button (in a main window, its keyPressEvent). Applies to the
// push buttons below root when called, so windows call it once all their
// buttons exist. A default button is left as it is: Qt would take its
// default mark away when it loses the focus.
void letFocusedButtonsTakeEnter(QWidget* root);

// Text colour of a widget (labels, buttons, edits); disabled text stays grey.
void setTextColor(QWidget* w, const QColor& color);

}  // namespace tb
