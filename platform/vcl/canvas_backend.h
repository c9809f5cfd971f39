// Toolkit side of the drawing classes, for platform code only (controls, forms, media device).
#pragma once

#include <algorithm>
#include <functional>

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPoint>
#include <QRect>

#include "vcl/graphics.h"

// Conversions between the class library's values and the toolkit's.
QColor ColorToQColor(TColor c);   // system colours resolved; clNone gives a transparent colour
TColor QColorToColor(const QColor& c);
QFont FontToQFont(const TFont* f);
// Baseline and line height of a face as the class library measures text (TextHeight, TextOut).
struct FontLine {
    int ascent = 0;
    int height = 0;
};
FontLine FontLineMetrics(const TFont* f);
// Edges beyond what any canvas holds are saturated, so that the toolkit's own arithmetic on the
// rectangle (its right edge, width, intersections) cannot overflow.
constexpr int kCanvasCoordLimit = 0x3FFFFFFF;
inline QRect ToQRect(const TRect& r)
{
    auto edge = [](int v) { return std::clamp(v, -kCanvasCoordLimit, kCanvasCoordLimit); };
    const int l = edge(r.Left), t = edge(r.Top);
    return QRect(l, t, edge(r.Right) - l, edge(r.Bottom) - t);
}
inline TRect ToTRect(const QRect& r) { return Rect(r.left(), r.top(), r.left() + r.width(), r.top() + r.height()); }

// The pixels of a bitmap: QImage::Format_RGB888 for pf24bit, Format_RGB32 otherwise. Writing through the reference is allowed
// (it detaches from shared copies); call BitmapChanged afterwards so that holders repaint.
QImage& BitmapImage(TBitmap* b);
const QImage& BitmapImage(const TBitmap* b);
void BitmapChanged(TBitmap* b);

// A control canvas draws through `painter` while attached, with its (0, 0) at `origin` of the
// painter's coordinates and clipped to `clip` (canvas coordinates, usually the control's
// rectangle from (0, 0)). The painter's own state is left as it was after every operation.
// Attaching again replaces the previous painter; detach before the painter ends.
void CanvasAttachPainter(TCanvas* c, QPainter* painter, QPoint origin, QRect clip);
void CanvasDetachPainter(TCanvas* c);
bool CanvasHasPainter(const TCanvas* c);

// A window canvas reads through `source`, which returns the pixels of the given rectangle (canvas
// coordinates) as the window shows them, at that rectangle's size; pixels it cannot supply may
// have any colour. Pixel and CopyRect from the canvas use it at any time, in or out of a paint.
// Outside a paint, drawing on a canvas without a bitmap or painter does nothing.
void CanvasSetReadSource(TCanvas* c, std::function<QImage(QRect)> source);
// Where a window canvas shows one image it keeps at its own size (a video's picture), `source`
// returns it (or null); reading then needs no copy of it. It takes precedence over the read source.
void CanvasSetImageSource(TCanvas* c, std::function<const QImage*()> source);

// Draws img (whole, or srcRect of it) scaled with nearest neighbour into dest of the canvas,
// with the canvas's copy mode. Pixels equal to `transparent` (a plain RGB value, -1 for none)
// are left out.
void CanvasDrawImage(TCanvas* c, const QImage& img, const TRect& dest, TColor transparent = -1);
void CanvasDrawImage(TCanvas* c, const QImage& img, const QRect& srcRect, const TRect& dest,
                     TColor transparent = -1);
