#pragma once

#include <QWidget>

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

// The frame rectangle a window of frame takes so that it lies within
// available: unchanged where it fits, otherwise moved in and, where it is
// larger, shrunk to the available size (a window designed for 96 dpi at 150%
// or 200% scale is larger than a full-HD screen).
QRect fittedFrame(const QRect& frame, const QRect& available);
// Fits window (a top-level window whose controls follow its size by their
// anchors) to its screen's available area each time it is shown or moves
// to another screen: never a window whose edges or buttons lie off screen.
void keepOnScreen(QWidget* window);

}  // namespace tb
