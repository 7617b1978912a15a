#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QSize>
#include <QString>

#include <functional>

namespace reader {

// The colour of the window's background wherever no frame piece lies.
inline const QColor kFrameFill(0xE7, 0xE3, 0xE7);
// The smallest client size of the main window.
inline constexpr int kMinFrameWidth = 700;
inline constexpr int kMinFrameHeight = 540;

// The client size raised to the minimum 700 x 540.
QSize enforceMinimum(QSize size);

// A picture of the program's resources in the given format ("BMP", "PNG"),
// both of which Qt reads itself. The resources are named without a suffix;
// read by name alone, Qt would load and ask every image format plugin
// before its own readers.
QImage resourcePicture(const QString& path, const char* format);
// The icon of one of the program's PNG glyphs (":/glyph/ok").
QIcon glyphIcon(const QString& path);

// Loads a frame piece by its name ("f1".."f16").
using FramePieceLoader = std::function<QImage(const QString& name)>;

// The frame picture of a W x H window: filled with kFrameFill, then the
// sixteen pieces drawn at their places or stretched into their bands, so that
// the right-hand and bottom pieces follow the edges. A piece that does not
// load is left out. Null for a size without area.
QImage PaintFrameImage(int W, int H, const FramePieceLoader& piece);

// The loader of the program's own pieces (":/frame/f1".."f16" of the reader's
// resource file, which the program links).
QImage loadFramePiece(const QString& name);

}  // namespace reader
