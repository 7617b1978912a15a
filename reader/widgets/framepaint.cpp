/*
 * Builds the picture of the window frame from separate bitmap pieces, and holds the small helpers
 * for sizes and resource pictures around it. PaintFrameImage gets its pieces through the loader it
 * is given, so the drawing does not depend on where they are stored; loadFramePiece is the loader
 * that reads them from the resources. Both it and glyphIcon go through resourcePicture, which
 * fixes the format. Nothing is kept between calls.
 */
#include "reader/widgets/framepaint.h"

#include <QImageReader>
#include <QPainter>
#include <QPixmap>
#include <QRect>

#include <algorithm>

namespace reader {

// Each dimension is raised on its own: 800 x 500 becomes 800 x 540.
QSize enforceMinimum(QSize size) {
    return QSize(std::max(size.width(), kMinFrameWidth), std::max(size.height(), kMinFrameHeight));
}

QImage resourcePicture(const QString& path, const char* format) {
    QImageReader reader(path, format);
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

// A picture that cannot be read gives an empty icon, not an error.
QIcon glyphIcon(const QString& path) {
    return QIcon(QPixmap::fromImage(resourcePicture(path, "PNG")));
}

QImage loadFramePiece(const QString& name) {
    return resourcePicture(QStringLiteral(":/frame/") + name, "BMP");
}

QImage PaintFrameImage(int W, int H, const FramePieceLoader& piece) {
    if (W <= 0 || H <= 0)
        return QImage();
    QImage frame(W, H, QImage::Format_RGB32);
    frame.fill(kFrameFill);

    QPainter p(&frame);
    // No smoothing: stretched pieces repeat their pixels, as the bands need
    // (a 1-pixel-wide gradient stretched sideways stays that gradient).
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);

    // Each piece is loaded, drawn and let go before the next one.
    const auto drawAt = [&](const char* name, int x, int y) {
        const QImage img = piece(QString::fromLatin1(name));
        if (!img.isNull())
            p.drawImage(QPoint(x, y), img);
    };
    // A narrow or low window can make a computed band zero or negative; such a band is skipped.
    const auto stretchTo = [&](const char* name, int x, int y, int w, int h) {
        const QImage img = piece(QString::fromLatin1(name));
        if (!img.isNull() && w > 0 && h > 0)
            p.drawImage(QRect(x, y, w, h), img);
    };

    drawAt("f1", 0, 0);
    // The drawing order matters where pieces overlap: at W = 700 this band covers x 6 to 597, and
    // f3, drawn next, starts at 597.
    stretchTo("f2", 6, 0, W - 108, 27);
    drawAt("f3", W - 103, 0);
    stretchTo("f4", W - 94, 0, 88, 27);
    drawAt("f5", W - 6, 0);
    {
        // One load serves both edges.
        const QImage f6 = piece(QStringLiteral("f6"));
        if (!f6.isNull()) {
            // Both edges end at H - 6, where the bottom corners begin; the right one starts 8
            // pixels lower, so it is 8 shorter.
            if (H - 34 > 0)
                p.drawImage(QRect(0, 28, 6, H - 34), f6);
            if (H - 42 > 0)
                p.drawImage(QRect(W - 6, 36, 6, H - 42), f6);
        }
    }
    drawAt("f7", 0, H - 6);
    stretchTo("f8", 6, H - 6, W - 12, 6);
    drawAt("f9", W - 6, H - 6);
    stretchTo("f10", 6, 27, W - 12, 56);
    drawAt("f11", W - 525, 59);
    stretchTo("f12", W - 488, 58, 482, 25);
    stretchTo("f13", 6, 84, 161, 15);
    stretchTo("f14", W - 167, 84, 161, 15);
    // Three background-coloured lines across the gradient bars.
    for (const int top : {87, 91, 95}) {
        if (W - 12 > 0)
            p.fillRect(QRect(6, top, W - 12, 1), kFrameFill);
    }
    stretchTo("f15", 6, H - 58, W - 12, 53);
    // Integer division: W = 733 gives C = 366, so the two copies have their left edges at 266 and
    // 466.
    const int C = W / 2;
    drawAt("f16", C - 100, H - 49);
    drawAt("f16", C + 100, H - 49);
    p.end();
    return frame;
}

}  // namespace reader
