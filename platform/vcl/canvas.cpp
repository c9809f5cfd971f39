// The canvas: every drawing operation over a bitmap, a painter or a window's pixels.
#include "vcl/canvas.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include <QFontMetrics>
#include <QPaintEngine>
#include <QRegion>

#include "vcl/canvas_backend.h"
#include "vcl/graphics_p.h"

struct CanvasImpl {
    TBitmap* bitmap = nullptr;
    QPainter* painter = nullptr;
    QPoint origin;
    QRect clip;
    std::optional<QRect> visible;   // what the attached painter can show of clip, once known
    std::function<QImage(QRect)> read_source;
    std::function<const QImage*()> image_source;

    static CanvasImpl& Of(TCanvas* c) { return *c->impl_; }
    static const CanvasImpl& Of(const TCanvas* c) { return *c->impl_; }
    static void Notify(TCanvas* c) { if (c->on_change_) c->on_change_(c); }
};

void CanvasBindBitmap(TCanvas* c, TBitmap* b) { CanvasImpl::Of(c).bitmap = b; }

void CanvasAttachPainter(TCanvas* c, QPainter* painter, QPoint origin, QRect clip)
{
    CanvasImpl& d = CanvasImpl::Of(c);
    d.painter = painter;
    d.origin = origin;
    d.clip = clip;
    d.visible.reset();
}

void CanvasDetachPainter(TCanvas* c)
{
    CanvasImpl& d = CanvasImpl::Of(c);
    d.painter = nullptr;
    d.clip = QRect();
    d.visible.reset();
}

bool CanvasHasPainter(const TCanvas* c) { return CanvasImpl::Of(c).painter != nullptr; }

void CanvasSetReadSource(TCanvas* c, std::function<QImage(QRect)> source)
{
    CanvasImpl::Of(c).read_source = std::move(source);
}

void CanvasSetImageSource(TCanvas* c, std::function<const QImage*()> source)
{
    CanvasImpl::Of(c).image_source = std::move(source);
}

namespace {

// Saves the attached painter and sets it to the canvas's origin and clip; returns the part of
// the canvas the painter can show.
QRect EnterPainter(CanvasImpl& d)
{
    QPainter* p = d.painter;
    p->save();
    p->translate(d.origin);
    p->setClipRect(d.clip, Qt::IntersectClip);
    // The painter's own state is the same at every operation of one attachment.
    if (d.visible)
        return *d.visible;
    QRect clip = d.clip;
    // Never work on more than the painter can show.
    if (p->hasClipping())
        clip &= p->clipBoundingRect().toAlignedRect();
    if (QPaintDevice* dev = p->device()) {
        const QTransform inv = p->worldTransform().inverted();
        clip &= inv.mapRect(QRect(0, 0, dev->width(), dev->height()));
    }
    // In a paint event only the exposed part counts (kept in device coordinates), so a huge
    // magnified control costs only what is on screen.
    if (QPaintEngine* engine = p->paintEngine()) {
        const QRegion exposed = engine->systemClip();
        if (!exposed.isEmpty())
            clip &= p->deviceTransform().inverted().mapRect(exposed.boundingRect());
    }
    d.visible = clip;
    return clip;
}

// One drawing operation: a painter on the bitmap, or the attached painter with the canvas origin
// and clip applied and its state restored afterwards.
class PaintScope {
public:
    explicit PaintScope(TCanvas* c) : canvas_(c)
    {
        CanvasImpl& d = CanvasImpl::Of(c);
        if (d.bitmap != nullptr) {
            QImage& img = BitmapImage(d.bitmap);
            if (img.isNull())
                return;
            own_.emplace(&img);
            p_ = &*own_;
            clip_ = img.rect();
            bitmap_ = d.bitmap;
        } else if (d.painter != nullptr) {
            p_ = d.painter;
            clip_ = EnterPainter(d);
        } else {
            return;
        }
        p_->setRenderHint(QPainter::Antialiasing, false);
        p_->setRenderHint(QPainter::SmoothPixmapTransform, false);
        p_->setOpacity(1.0);
        p_->setCompositionMode(QPainter::CompositionMode_SourceOver);
        p_->setPen(Qt::NoPen);
        p_->setBrush(Qt::NoBrush);
    }

    ~PaintScope()
    {
        if (p_ == nullptr)
            return;
        if (own_)
            own_->end();
        else
            p_->restore();
        if (bitmap_ != nullptr)
            BitmapChanged(bitmap_);
        CanvasImpl::Notify(canvas_);
    }

    PaintScope(const PaintScope&) = delete;
    PaintScope& operator=(const PaintScope&) = delete;

    explicit operator bool() const { return p_ != nullptr; }
    QPainter* operator->() const { return p_; }
    QPainter* get() const { return p_; }
    const QRect& clip() const { return clip_; }

private:
    TCanvas* canvas_;
    std::optional<QPainter> own_;
    QPainter* p_ = nullptr;
    QRect clip_;
    TBitmap* bitmap_ = nullptr;
};

// The raster operation of a pen mode; false when nothing is to be drawn.
bool SetupPenMode(QPainter* p, TPenMode mode, QColor& color)
{
    using CM = QPainter::CompositionMode;
    CM cm = QPainter::CompositionMode_SourceOver;
    switch (mode) {
    case pmBlack: color = Qt::black; break;
    case pmWhite: color = Qt::white; break;
    case pmNop: return false;
    case pmNot: cm = QPainter::RasterOp_NotDestination; break;
    case pmCopy: break;
    case pmNotCopy: cm = QPainter::RasterOp_NotSource; break;
    case pmMergePenNot: cm = QPainter::RasterOp_SourceOrNotDestination; break;
    case pmMaskPenNot: cm = QPainter::RasterOp_SourceAndNotDestination; break;
    case pmMergeNotPen: cm = QPainter::RasterOp_NotSourceOrDestination; break;
    case pmMaskNotPen: cm = QPainter::RasterOp_NotSourceAndDestination; break;
    case pmMerge: cm = QPainter::RasterOp_SourceOrDestination; break;
    case pmNotMerge: cm = QPainter::RasterOp_NotSourceAndNotDestination; break;
    case pmMask: cm = QPainter::RasterOp_SourceAndDestination; break;
    case pmNotMask: cm = QPainter::RasterOp_NotSourceOrNotDestination; break;
    case pmXor: cm = QPainter::RasterOp_SourceXorDestination; break;
    case pmNotXor: cm = QPainter::RasterOp_NotSourceXorDestination; break;
    }
    color.setAlpha(255);
    p->setCompositionMode(cm);
    return true;
}

void FillWithMode(QPainter* p, const QRect& r, QColor color, TPenMode mode)
{
    if (r.isEmpty())
        return;
    if (!SetupPenMode(p, mode, color))
        return;
    p->fillRect(r, color);
    p->setCompositionMode(QPainter::CompositionMode_SourceOver);
}

// On/off lengths of the one-pixel pen styles, starting with "on".
const std::vector<int>& DashPattern(TPenStyle s)
{
    static const std::vector<int> solid;
    static const std::vector<int> dash{18, 6};
    static const std::vector<int> dot{3, 3};
    static const std::vector<int> dashDot{9, 6, 3, 6};
    static const std::vector<int> dashDotDot{9, 3, 3, 3, 3, 3};
    switch (s) {
    case psDash: return dash;
    case psDot: return dot;
    case psDashDot: return dashDot;
    case psDashDotDot: return dashDotDot;
    default: return solid;
    }
}

bool PatternOn(const std::vector<int>& pattern, long long i)
{
    if (pattern.empty())
        return true;
    int period = 0;
    for (int v : pattern)
        period += v;
    long long k = i % period;
    for (std::size_t j = 0; j < pattern.size(); ++j) {
        if (k < pattern[j])
            return j % 2 == 0;
        k -= pattern[j];
    }
    return true;
}

// Collects pixels and fills them in as few rectangles as runs allow.
class PixelRuns {
public:
    void Add(int x, int y)
    {
        if (open_) {
            if (y == run_.top() && run_.height() == 1 && x == run_.right() + 1) {
                run_.setRight(x);
                return;
            }
            if (x == run_.left() && run_.width() == 1 && y == run_.bottom() + 1) {
                run_.setBottom(y);
                return;
            }
            rects_.push_back(run_);
        }
        run_ = QRect(x, y, 1, 1);
        open_ = true;
    }
    std::vector<QRect> Take()
    {
        if (open_)
            rects_.push_back(run_);
        open_ = false;
        return std::move(rects_);
    }

private:
    std::vector<QRect> rects_;
    QRect run_;
    bool open_ = false;
};

void FillRuns(QPainter* p, const std::vector<QRect>& rects, QColor color, TPenMode mode)
{
    if (rects.empty())
        return;
    if (!SetupPenMode(p, mode, color))
        return;
    for (const QRect& r : rects)
        p->fillRect(r, color);
    p->setCompositionMode(QPainter::CompositionMode_SourceOver);
}

// The pixels of the pen's path from (x0, y0) towards (x1, y1), the end point left out. Only the
// steps whose pixel can come within `margin` of `clip` are visited; each keeps its index from
// the start, so dash patterns are the same as for the whole path.
template <typename F>
void WalkLine(int x0, int y0, int x1, int y1, const QRect& clip, int margin, F&& visit)
{
    const long long dx = static_cast<long long>(x1) - x0;
    const long long dy = static_cast<long long>(y1) - y0;
    const long long n = std::max(std::llabs(dx), std::llabs(dy));
    if (n == 0 || clip.isEmpty())
        return;
    const long long cl = static_cast<long long>(clip.left()) - margin;
    const long long cr = static_cast<long long>(clip.right()) + margin;
    const long long ct = static_cast<long long>(clip.top()) - margin;
    const long long cb = static_cast<long long>(clip.bottom()) + margin;
    if (std::max<long long>(x0, x1) < cl || std::min<long long>(x0, x1) > cr ||
        std::max<long long>(y0, y1) < ct || std::min<long long>(y0, y1) > cb)
        return;
    // Minor coordinate rounded to the nearest pixel, halves toward the end point.
    auto step = [n](long long d, long long i) {
        const long long a = std::llabs(d) * i * 2 + n;
        const long long q = a / (2 * n);
        return d < 0 ? -q : q;
    };
    const bool xMajor = std::llabs(dx) >= std::llabs(dy);
    // The steps whose major coordinate lies within the clip's span.
    const long long start = xMajor ? x0 : y0;
    const bool down = (xMajor ? dx : dy) < 0;
    const long long lo = xMajor ? cl : ct, hi = xMajor ? cr : cb;
    long long first = down ? start - hi : lo - start;
    long long last = down ? start - lo : hi - start;
    first = std::max<long long>(first, 0);
    last = std::min<long long>(last, n - 1);
    for (long long i = first; i <= last; ++i) {
        long long x, y;
        if (xMajor) {
            x = x0 + (dx < 0 ? -i : i);
            y = y0 + step(dy, i);
        } else {
            y = y0 + (dy < 0 ? -i : i);
            x = x0 + step(dx, i);
        }
        visit(static_cast<int>(x), static_cast<int>(y), i);
    }
}

// Where a pen of width w covers around a path pixel p: from p - a to p + b.
int PenBefore(int w) { return w / 2; }
int PenAfter(int w) { return w - 1 - w / 2; }

QRect NormalizedRect(int x1, int y1, int x2, int y2)
{
    return QRect(QPoint(std::min(x1, x2), std::min(y1, y2)),
                 QPoint(std::max(x1, x2) - 1, std::max(y1, y2) - 1));
}

} // namespace

TCanvas::TCanvas()
    : pen_(std::make_unique<TPen>()), brush_(std::make_unique<TBrush>()),
      font_(std::make_unique<TFont>()), impl_(std::make_unique<CanvasImpl>())
{
}

TCanvas::~TCanvas() = default;

void TCanvas::MoveTo(int x, int y) { pen_pos_ = TPoint{x, y}; }

void TCanvas::LineTo(int x, int y)
{
    const TPoint from = pen_pos_;
    pen_pos_ = TPoint{x, y};
    if (pen_->Style() == psClear || pen_->Mode() == pmNop)
        return;
    PaintScope p(this);
    if (!p)
        return;
    const int w = pen_->Width();
    const QColor penColor = ColorToQColor(pen_->Color());
    if (w > 1) {
        // Wide pens are solid; every path pixel stamps a w x w square, each pixel drawn once.
        QRegion region;
        const int a = PenBefore(w);
        WalkLine(from.X, from.Y, x, y, p.clip(), w, [&](int px, int py, long long) {
            region += QRect(px - a, py - a, w, w);
        });
        FillRuns(p.get(), std::vector<QRect>(region.begin(), region.end()), penColor, pen_->Mode());
        return;
    }
    const std::vector<int>& pattern = DashPattern(pen_->Style());
    if (pattern.empty() && (from.X == x) != (from.Y == y)) {
        // A solid straight row or column: one rectangle, cut to what can show.
        const int lastX = from.X == x ? x : (x > from.X ? x - 1 : x + 1);
        const int lastY = from.Y == y ? y : (y > from.Y ? y - 1 : y + 1);
        const QRect run = QRect(QPoint(std::min(from.X, lastX), std::min(from.Y, lastY)),
                                QPoint(std::max(from.X, lastX), std::max(from.Y, lastY))) & p.clip();
        if (!run.isEmpty())
            FillRuns(p.get(), {run}, penColor, pen_->Mode());
        return;
    }
    PixelRuns on, off;
    WalkLine(from.X, from.Y, x, y, p.clip(), 0, [&](int px, int py, long long i) {
        (PatternOn(pattern, i) ? on : off).Add(px, py);
    });
    FillRuns(p.get(), on.Take(), penColor, pen_->Mode());
    // Gaps of a styled pen show the background colour while the brush is solid.
    if (brush_->Style() == bsSolid)
        FillRuns(p.get(), off.Take(), ColorToQColor(brush_->Color()), pen_->Mode());
}

void TCanvas::Rectangle(int x1, int y1, int x2, int y2)
{
    const QRect r = NormalizedRect(x1, y1, x2, y2);
    if (r.isEmpty())
        return;
    PaintScope p(this);
    if (!p)
        return;
    const TPenMode mode = pen_->Mode();
    const bool fill = brush_->Style() != bsClear;
    const QColor brushColor = ColorToQColor(brush_->Color());
    if (pen_->Style() == psClear) {
        // Without a pen the filled area ends one pixel short on the right and at the bottom.
        if (fill)
            FillWithMode(p.get(), r.adjusted(0, 0, -1, -1), brushColor, mode);
        return;
    }
    const int w = pen_->Width();
    const int a = PenBefore(w);
    const int b = PenAfter(w);
    // Path pixels of the outline.
    int left = r.left(), top = r.top(), right = r.right(), bottom = r.bottom();
    if (pen_->Style() == psInsideFrame) {
        left += a;
        top += a;
        right -= b;
        bottom -= b;
        if (left > right || top > bottom) {
            FillWithMode(p.get(), r, ColorToQColor(pen_->Color()), mode);
            return;
        }
    }
    const QRect inner(QPoint(left + b + 1, top + b + 1), QPoint(right - a - 1, bottom - a - 1));
    if (fill && inner.isValid())
        FillWithMode(p.get(), inner, brushColor, mode);

    const QColor penColor = ColorToQColor(pen_->Color());
    if (w > 1 || pen_->Style() == psInsideFrame || pen_->Style() == psSolid) {
        QRegion ring(QRect(QPoint(left - a, top - a), QPoint(right + b, bottom + b)));
        if (inner.isValid())
            ring -= QRegion(inner);
        FillRuns(p.get(), std::vector<QRect>(ring.begin(), ring.end()), penColor, mode);
        return;
    }
    // A styled one-pixel outline, walked clockwise from the top-left corner.
    const std::vector<int>& pattern = DashPattern(pen_->Style());
    PixelRuns on, off;
    long long i = 0;
    auto visit = [&](int px, int py) { (PatternOn(pattern, i++) ? on : off).Add(px, py); };
    for (int x = left; x <= right; ++x)
        visit(x, top);
    for (int y = top + 1; y <= bottom; ++y)
        visit(right, y);
    if (bottom > top)
        for (int x = right - 1; x >= left; --x)
            visit(x, bottom);
    if (right > left)
        for (int y = bottom - 1; y > top; --y)
            visit(left, y);
    FillRuns(p.get(), on.Take(), penColor, mode);
    if (fill)
        FillRuns(p.get(), off.Take(), brushColor, mode);
}

namespace {
// Outline and fill of the curved shapes, which the toolkit draws itself.
void UseShapeTools(QPainter* p, const TPen* pen, const TBrush* brush)
{
    if (brush->Style() != bsClear)
        p->setBrush(ColorToQColor(brush->Color()));
    if (pen->Style() != psClear)
        p->setPen(QPen(ColorToQColor(pen->Color()), pen->Width()));
}
} // namespace

void TCanvas::Ellipse(int x1, int y1, int x2, int y2)
{
    const QRect r = NormalizedRect(x1, y1, x2, y2);
    if (r.isEmpty())
        return;
    PaintScope p(this);
    if (!p)
        return;
    UseShapeTools(p.get(), pen_.get(), brush_.get());
    p->drawEllipse(r.adjusted(0, 0, -1, -1));
}

void TCanvas::RoundRect(int x1, int y1, int x2, int y2, int x3, int y3)
{
    const QRect r = NormalizedRect(x1, y1, x2, y2);
    if (r.isEmpty())
        return;
    PaintScope p(this);
    if (!p)
        return;
    UseShapeTools(p.get(), pen_.get(), brush_.get());
    p->drawRoundedRect(r.adjusted(0, 0, -1, -1), x3 / 2.0, y3 / 2.0);
}

void TCanvas::FillRect(const TRect& r)
{
    if (brush_->Style() == bsClear || r.Width() <= 0 || r.Height() <= 0)
        return;
    PaintScope p(this);
    if (!p)
        return;
    p->fillRect(ToQRect(r), ColorToQColor(brush_->Color()));
}

void TCanvas::FrameRect(const TRect& r)
{
    if (brush_->Style() == bsClear || r.Width() <= 0 || r.Height() <= 0)
        return;
    PaintScope p(this);
    if (!p)
        return;
    QRegion ring(ToQRect(r));
    ring -= QRegion(ToQRect(r).adjusted(1, 1, -1, -1));
    const QColor c = ColorToQColor(brush_->Color());
    for (const QRect& q : ring)
        p->fillRect(q, c);
}

void TCanvas::DrawFocusRect(const TRect& r)
{
    if (r.Width() <= 0 || r.Height() <= 0)
        return;
    PaintScope p(this);
    if (!p)
        return;
    p->setCompositionMode(QPainter::RasterOp_NotDestination);
    auto dot = [&](int x, int y) {
        if (((x + y) & 1) == 0)
            p->fillRect(QRect(x, y, 1, 1), Qt::black);
    };
    const int l = r.Left, t = r.Top, rr = r.Right - 1, b = r.Bottom - 1;
    for (int x = l; x <= rr; ++x) {
        dot(x, t);
        if (b != t)
            dot(x, b);
    }
    for (int y = t + 1; y < b; ++y) {
        dot(l, y);
        if (rr != l)
            dot(rr, y);
    }
}

void TCanvas::TextOut(int x, int y, const std::string& text)
{
    const QFont qf = FontToQFont(font_.get());
    const QFontMetrics fm(qf);
    const FontLine line = LineOf(qf, IsRasterSansName(font_->Name()));
    const QString s = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    const int w = fm.horizontalAdvance(s);
    pen_pos_ = TPoint{x + w, y};
    PaintScope p(this);
    if (!p)
        return;
    if (brush_->Style() != bsClear)
        p->fillRect(QRect(x, y, w, line.height), ColorToQColor(brush_->Color()));
    p->setFont(qf);
    p->setPen(ColorToQColor(font_->Color()));
    p->drawText(QPoint(x, y + line.ascent), s);
}

void TCanvas::TextRect(const TRect& r, int x, int y, const std::string& text)
{
    if (r.Width() <= 0 || r.Height() <= 0)
        return;
    const QFont qf = FontToQFont(font_.get());
    const QString s = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    PaintScope p(this);
    if (!p)
        return;
    p->setClipRect(ToQRect(r), Qt::IntersectClip);
    if (brush_->Style() != bsClear)
        p->fillRect(ToQRect(r), ColorToQColor(brush_->Color()));
    p->setFont(qf);
    p->setPen(ColorToQColor(font_->Color()));
    p->drawText(QPoint(x, y + LineOf(qf, IsRasterSansName(font_->Name())).ascent), s);
}

int TCanvas::TextWidth(const std::string& text) { return TextExtent(text).cx; }
int TCanvas::TextHeight(const std::string& text) { return TextExtent(text).cy; }

TSize TCanvas::TextExtent(const std::string& text)
{
    const QFont qf = FontToQFont(font_.get());
    const QFontMetrics fm(qf);
    const QString s = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    return TSize{fm.horizontalAdvance(s), LineOf(qf, IsRasterSansName(font_->Name())).height};
}

namespace {

// The pixels of r as the canvas holds or shows them, RGB32 at r's size; null when the canvas
// cannot be read. Parts of r outside what can be read are black.
QImage ReadCanvas(TCanvas* c, const QRect& r)
{
    const CanvasImpl& d = CanvasImpl::Of(c);
    const QImage* device = nullptr;
    QPoint offset;
    if (d.bitmap != nullptr) {
        device = &BitmapImage(static_cast<const TBitmap*>(d.bitmap));
    } else if (d.painter != nullptr && d.painter->device() != nullptr &&
               d.painter->device()->devType() == QInternal::Image &&
               d.painter->worldTransform().type() <= QTransform::TxTranslate) {
        device = static_cast<const QImage*>(d.painter->device());
        offset = d.origin + d.painter->worldTransform().map(QPoint(0, 0));
    }
    if (device == nullptr && d.painter == nullptr && d.image_source)
        device = d.image_source();
    QImage out;
    if (device != nullptr) {
        if (device->isNull())
            return QImage();
        out = QImage(r.size(), QImage::Format_RGB32);
        out.fill(Qt::black);
        const QRect have = r.translated(offset) & device->rect();
        if (have.isEmpty())
            return out;
        QPainter p(&out);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        // Only the part read is converted: a pixel read of a 24-bit picture costs one pixel.
        if (device->format() == QImage::Format_RGB32)
            p.drawImage(have.topLeft() - offset - r.topLeft(), *device, have);
        else
            p.drawImage(have.topLeft() - offset - r.topLeft(), device->copy(have).convertToFormat(QImage::Format_RGB32));
        return out;
    }
    if (d.read_source) {
        QImage got = d.read_source(r);
        if (got.isNull())
            return QImage();
        if (got.size() == r.size() && got.format() == QImage::Format_RGB32)
            return got;
        out = QImage(r.size(), QImage::Format_RGB32);
        out.fill(Qt::black);
        QPainter p(&out);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        p.drawImage(QPoint(0, 0), got.convertToFormat(QImage::Format_RGB32));
        return out;
    }
    return QImage();
}

// Source index of each destination index for nearest-neighbour scaling of n source pixels onto
// m destination pixels: the source pixel under the destination pixel's centre. Both counts may
// span the whole int range, so the product is taken wider than 64 bits.
inline long long NearestIndex(long long i, long long n, long long m)
{
    return static_cast<long long>((2 * static_cast<__int128>(i) + 1) * n / (2 * static_cast<__int128>(m)));
}

// The most pixels CopyRect reads from a canvas that is not a bitmap (four times a 4K screen).
constexpr double kMaxCopyPixels = 4.0 * 3840 * 2160;

// A source rectangle in 64 bits: edges of int rectangles, mirrored by a negative width or height.
struct SourceSpan {
    long long left, top, width, height;
};

void DrawImageWithMode(TCanvas* c, const QImage& img, SourceSpan src, TRect dest, TColor transparent,
                       TCopyMode mode, const QColor& brush);

void DrawImageWithMode(TCanvas* c, const QImage& img, QRect src, TRect dest, TColor transparent,
                       TCopyMode mode, const QColor& brush)
{
    DrawImageWithMode(c, img, SourceSpan{src.left(), src.top(), src.width(), src.height()}, dest, transparent,
                      mode, brush);
}

void DrawImageWithMode(TCanvas* c, const QImage& img, SourceSpan src, TRect dest, TColor transparent,
                       TCopyMode mode, const QColor& brush)
{
    if (img.isNull())
        return;
    bool flipX = false, flipY = false;
    if (dest.Right < dest.Left) { std::swap(dest.Left, dest.Right); flipX = !flipX; }
    if (dest.Bottom < dest.Top) { std::swap(dest.Top, dest.Bottom); flipY = !flipY; }
    if (src.width < 0) { src.left += src.width; src.width = -src.width; flipX = !flipX; }
    if (src.height < 0) { src.top += src.height; src.height = -src.height; flipY = !flipY; }
    const long long dw = static_cast<long long>(dest.Right) - dest.Left;
    const long long dh = static_cast<long long>(dest.Bottom) - dest.Top;
    const long long sw = src.width, sh = src.height;
    if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0)
        return;

    PaintScope p(c);
    if (!p)
        return;
    const QRect vis = ToQRect(dest) & p.clip();
    if (vis.isEmpty())
        return;

    const QImage source = img.format() == QImage::Format_RGB32 ? img : img.convertToFormat(QImage::Format_RGB32);
    const bool keyed = transparent != -1;
    QImage out(vis.size(), keyed ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    std::vector<int> xs(static_cast<std::size_t>(vis.width()));
    for (int i = 0; i < vis.width(); ++i) {
        long long k = static_cast<long long>(vis.left()) + i - dest.Left;
        if (flipX)
            k = dw - 1 - k;
        const long long sx = src.left + NearestIndex(k, sw, dw);
        xs[static_cast<std::size_t>(i)] = sx >= 0 && sx < source.width() ? static_cast<int>(sx) : -1;
    }
    const QRgb key = keyed ? (0xFF000000u | qRgb(transparent & 0xFF, (transparent >> 8) & 0xFF, (transparent >> 16) & 0xFF)) : 0;
    for (int j = 0; j < vis.height(); ++j) {
        long long k = static_cast<long long>(vis.top()) + j - dest.Top;
        if (flipY)
            k = dh - 1 - k;
        const long long sy = src.top + NearestIndex(k, sh, dh);
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(j));
        const bool rowInside = sy >= 0 && sy < source.height();
        const auto* srcLine = rowInside ? reinterpret_cast<const QRgb*>(source.constScanLine(static_cast<int>(sy))) : nullptr;
        for (int i = 0; i < vis.width(); ++i) {
            const int sx = xs[static_cast<std::size_t>(i)];
            QRgb v = (srcLine != nullptr && sx >= 0 && sx < source.width()) ? (srcLine[sx] | 0xFF000000u) : 0xFF000000u;
            if (keyed && v == key)
                v = 0;
            line[i] = v;
        }
    }

    using CM = QPainter::CompositionMode;
    CM cm = QPainter::CompositionMode_SourceOver;
    switch (mode) {
    case cmBlackness: p->fillRect(vis, Qt::black); return;
    case cmWhiteness: p->fillRect(vis, Qt::white); return;
    case cmPatCopy: p->fillRect(vis, brush); return;
    case cmDstInvert:
        p->setCompositionMode(QPainter::RasterOp_NotDestination);
        p->fillRect(vis, Qt::black);
        return;
    case cmPatInvert:
        p->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        p->fillRect(vis, brush);
        return;
    case cmMergeCopy: {
        const QRgb b = brush.rgb() | 0xFF000000u;
        for (int j = 0; j < out.height(); ++j) {
            auto* line = reinterpret_cast<QRgb*>(out.scanLine(j));
            for (int i = 0; i < out.width(); ++i)
                if (!keyed || line[i] != 0)
                    line[i] &= b;
        }
        break;
    }
    case cmNotSrcCopy: cm = QPainter::RasterOp_NotSource; break;
    case cmSrcPaint: cm = QPainter::RasterOp_SourceOrDestination; break;
    case cmSrcAnd: cm = QPainter::RasterOp_SourceAndDestination; break;
    case cmSrcInvert: cm = QPainter::RasterOp_SourceXorDestination; break;
    case cmSrcErase: cm = QPainter::RasterOp_SourceAndNotDestination; break;
    case cmNotSrcErase: cm = QPainter::RasterOp_NotSourceAndNotDestination; break;
    case cmMergePaint: cm = QPainter::RasterOp_NotSourceOrDestination; break;
    default: break;
    }
    // Raster operations know no transparency: keyed images are only ever copied.
    if (keyed)
        cm = QPainter::CompositionMode_SourceOver;
    p->setCompositionMode(cm);
    p->drawImage(vis.topLeft(), out);
}

} // namespace

// A plain copy of the whole image scaled into dest, the common case of StretchDraw: only the
// source pixels under the visible part are read (converted there alone when the image is not
// 32-bit), each destination row is made once and repeated rows are copied. The same pixels as
// DrawImageWithMode gives; false when this case does not apply.
bool DrawScaledCopy(TCanvas* c, const QImage& img, const TRect& dest)
{
    if (img.isNull() || dest.Right <= dest.Left || dest.Bottom <= dest.Top)
        return false;
    PaintScope p(c);
    if (!p)
        return true;
    const QRect vis = ToQRect(dest) & p.clip();
    if (vis.isEmpty())
        return true;
    // The edges' distance in 64 bits: a rectangle may span the whole int range.
    const long long dw = static_cast<long long>(dest.Right) - dest.Left;
    const long long dh = static_cast<long long>(dest.Bottom) - dest.Top;
    const long long sw = img.width(), sh = img.height();
    std::vector<int> xs(static_cast<std::size_t>(vis.width()));
    for (int i = 0; i < vis.width(); ++i)
        xs[static_cast<std::size_t>(i)] = static_cast<int>(NearestIndex(static_cast<long long>(vis.left()) + i - dest.Left, sw, dw));
    const int sy0 = static_cast<int>(NearestIndex(static_cast<long long>(vis.top()) - dest.Top, sh, dh));
    const int sy1 = static_cast<int>(NearestIndex(static_cast<long long>(vis.bottom()) - dest.Top, sh, dh));
    const QImage* source = &img;
    QImage part;
    int ox = 0, oy = 0;
    if (img.format() != QImage::Format_RGB32) {
        ox = xs.front();
        oy = sy0;
        part = img.copy(QRect(ox, oy, xs.back() - ox + 1, sy1 - oy + 1)).convertToFormat(QImage::Format_RGB32);
        source = &part;
    }
    // One buffer kept for each thread's paints: a new one of this size every paint costs more
    // than the scaling.
    thread_local QImage out;
    if (out.size() != vis.size())
        out = QImage(vis.size(), QImage::Format_RGB32);
    const qsizetype rowBytes = static_cast<qsizetype>(vis.width()) * 4;
    int prevSy = -1;
    const QRgb* prev = nullptr;
    for (int j = 0; j < vis.height(); ++j) {
        const int sy = static_cast<int>(NearestIndex(static_cast<long long>(vis.top()) + j - dest.Top, sh, dh));
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(j));
        if (sy == prevSy) {
            std::memcpy(line, prev, static_cast<std::size_t>(rowBytes));
        } else {
            const auto* src = reinterpret_cast<const QRgb*>(source->constScanLine(sy - oy));
            for (int i = 0; i < vis.width(); ++i)
                line[i] = src[xs[static_cast<std::size_t>(i)] - ox] | 0xFF000000u;
        }
        prevSy = sy;
        prev = line;
    }
    p->setCompositionMode(QPainter::CompositionMode_SourceOver);
    p->drawImage(vis.topLeft(), out);
    return true;
}

void CanvasDrawImage(TCanvas* c, const QImage& img, const TRect& dest, TColor transparent)
{
    CanvasDrawImage(c, img, img.rect(), dest, transparent);
}

void CanvasDrawImage(TCanvas* c, const QImage& img, const QRect& srcRect, const TRect& dest, TColor transparent)
{
    DrawImageWithMode(c, img, srcRect, dest, transparent, c->CopyMode(), ColorToQColor(c->Brush()->Color()));
}

TColor TCanvas::Pixel(int x, int y)
{
    const CanvasImpl& held = CanvasImpl::Of(this);
    if (held.bitmap != nullptr) {
        const QImage& img = BitmapImage(static_cast<const TBitmap*>(held.bitmap));
        return img.rect().contains(x, y) ? FromQColor(QColor(img.pixel(x, y))) : -1;
    }
    const QImage px = ReadCanvas(this, QRect(x, y, 1, 1));
    if (px.isNull())
        return -1;
    const CanvasImpl& d = CanvasImpl::Of(this);
    if (d.bitmap != nullptr) {
        const QImage& img = BitmapImage(static_cast<const TBitmap*>(d.bitmap));
        if (!img.rect().contains(x, y))
            return -1;
    }
    return FromQColor(QColor(px.pixel(0, 0)));
}

void TCanvas::SetPixel(int x, int y, TColor c)
{
    CanvasImpl& d = CanvasImpl::Of(this);
    if (d.bitmap != nullptr) {
        QImage& img = BitmapImage(d.bitmap);
        if (!img.rect().contains(x, y))
            return;
        img.setPixel(x, y, ColorToQColor(c).rgb() | 0xFF000000u);
        BitmapChanged(d.bitmap);
        CanvasImpl::Notify(this);
        return;
    }
    PaintScope p(this);
    if (!p)
        return;
    p->fillRect(QRect(x, y, 1, 1), ColorToQColor(c));
}

void TCanvas::Draw(int x, int y, TGraphic* graphic)
{
    if (graphic == nullptr || graphic->Empty())
        return;
    graphic->Draw(this, Bounds(x, y, graphic->Width(), graphic->Height()));
}

void TCanvas::StretchDraw(const TRect& r, TGraphic* graphic)
{
    if (graphic == nullptr || graphic->Empty())
        return;
    graphic->Draw(this, r);
}

namespace {

// The pixels a canvas holds as one image without copying them: its bitmap's, or the image its
// source keeps. Null where the canvas can only be read through a copy.
const QImage* HeldImage(TCanvas* c)
{
    const CanvasImpl& d = CanvasImpl::Of(c);
    if (d.bitmap != nullptr)
        return &BitmapImage(static_cast<const TBitmap*>(d.bitmap));
    if (d.painter == nullptr && d.image_source)
        return d.image_source();
    return nullptr;
}

// A plain 1 : 1 copy between two held images, row by row: the capture's path. False where the
// copy needs the general route (scaling, mirroring, raster operations, parts outside either).
bool CopyRowsOneToOne(TCanvas* to, const TRect& dest, TCanvas* from, const TRect& srcRect, TCopyMode mode)
{
    if (mode != cmSrcCopy || CanvasImpl::Of(to).bitmap == nullptr)
        return false;
    const long long w = static_cast<long long>(srcRect.Right) - srcRect.Left;
    const long long h = static_cast<long long>(srcRect.Bottom) - srcRect.Top;
    if (w <= 0 || h <= 0 || static_cast<long long>(dest.Right) - dest.Left != w ||
        static_cast<long long>(dest.Bottom) - dest.Top != h)
        return false;
    const QImage* src = HeldImage(from);
    TBitmap* target = CanvasImpl::Of(to).bitmap;
    QImage& dst = BitmapImage(target);
    if (src == nullptr || src->isNull() || dst.isNull() || src == &dst)
        return false;
    auto inside = [w, h](const QImage& img, int x, int y) {
        return x >= 0 && y >= 0 && x + w <= img.width() && y + h <= img.height();
    };
    if (!inside(*src, srcRect.Left, srcRect.Top) || !inside(dst, dest.Left, dest.Top))
        return false;
    const QImage::Format sf = src->format(), df = dst.format();
    const bool same = sf == df && (sf == QImage::Format_RGB888 || sf == QImage::Format_RGB32);
    const bool widen = sf == QImage::Format_RGB888 && df == QImage::Format_RGB32;
    if (!same && !widen)
        return false;
    const int sbpp = sf == QImage::Format_RGB888 ? 3 : 4, dbpp = df == QImage::Format_RGB888 ? 3 : 4;
    const int n = static_cast<int>(w);
    for (int j = 0; j < h; ++j) {
        const uchar* s = src->constScanLine(srcRect.Top + j) + static_cast<std::size_t>(srcRect.Left) * sbpp;
        uchar* d = dst.scanLine(dest.Top + j) + static_cast<std::size_t>(dest.Left) * dbpp;
        if (same) {
            std::memcpy(d, s, static_cast<std::size_t>(n) * sbpp);
        } else {
            auto* line = reinterpret_cast<QRgb*>(d);
            for (int i = 0; i < n; ++i)
                line[i] = qRgb(s[3 * i], s[3 * i + 1], s[3 * i + 2]);
        }
    }
    BitmapChanged(target);
    CanvasImpl::Notify(to);
    return true;
}

} // namespace

void TCanvas::CopyRect(const TRect& dest, TCanvas* source, const TRect& srcRect)
{
    if (source == nullptr)
        return;
    if (CopyRowsOneToOne(this, dest, source, srcRect, copy_mode_))
        return;
    // The source in 64 bits: its width may pass any int.
    const long long sl = std::min(srcRect.Left, srcRect.Right), sr = std::max(srcRect.Left, srcRect.Right);
    const long long st = std::min(srcRect.Top, srcRect.Bottom), sb = std::max(srcRect.Top, srcRect.Bottom);
    if (sl == sr || st == sb)
        return;
    // Only the part of the source that holds pixels is read (the rest is black): a rectangle far
    // larger than the canvas must not size the copy.
    const CanvasImpl& d = CanvasImpl::Of(source);
    QRect part = ToQRect(Rect(static_cast<int>(sl), static_cast<int>(st), static_cast<int>(sr), static_cast<int>(sb)));
    if (d.bitmap != nullptr)
        part &= BitmapImage(static_cast<const TBitmap*>(d.bitmap)).rect();
    else if (static_cast<double>(part.width()) * part.height() > kMaxCopyPixels)
        return;   // a canvas of no known size: a copy larger than any screen is refused
    if (part.isEmpty())
        part = QRect(static_cast<int>(std::clamp<long long>(sl, -kCanvasCoordLimit, kCanvasCoordLimit)),
                     static_cast<int>(std::clamp<long long>(st, -kCanvasCoordLimit, kCanvasCoordLimit)), 1, 1);
    const QImage pixels = ReadCanvas(source, part);
    if (pixels.isNull())
        return;
    // Mirroring follows the signs of both rectangles; the source is placed relative to the part read.
    SourceSpan from{sl - part.left(), st - part.top(), sr - sl, sb - st};
    if (srcRect.Right < srcRect.Left) {
        from.left += from.width;
        from.width = -from.width;
    }
    if (srcRect.Bottom < srcRect.Top) {
        from.top += from.height;
        from.height = -from.height;
    }
    DrawImageWithMode(this, pixels, from, dest, -1, copy_mode_, ColorToQColor(brush_->Color()));
}

void TCanvas::BrushCopy(const TRect& dest, TBitmap* source, const TRect& srcRect, TColor transparentColor)
{
    if (source == nullptr || source->Empty())
        return;
    const QImage& img = BitmapImage(static_cast<const TBitmap*>(source));
    const QRect sr = ToQRect(srcRect).normalized() & img.rect();
    if (sr.isEmpty())
        return;
    QImage part = img.copy(sr).convertToFormat(QImage::Format_RGB32);
    const TColor key = ColorToRGB(transparentColor);
    const QRgb keyRgb = qRgb(key & 0xFF, (key >> 8) & 0xFF, (key >> 16) & 0xFF);
    TColor transparent = -1;
    if (brush_->Style() == bsClear) {
        transparent = key & 0xFFFFFF;
    } else {
        const QRgb fill = ColorToQColor(brush_->Color()).rgb() | 0xFF000000u;
        for (int y = 0; y < part.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(part.scanLine(y));
            for (int x = 0; x < part.width(); ++x)
                if ((line[x] | 0xFF000000u) == keyRgb)
                    line[x] = fill;
        }
    }
    DrawImageWithMode(this, part, part.rect(), dest, transparent, cmSrcCopy, ColorToQColor(brush_->Color()));
}

TRect TCanvas::ClipRect() const
{
    const CanvasImpl& d = CanvasImpl::Of(this);
    if (d.bitmap != nullptr) {
        const TBitmap* b = d.bitmap;
        return Rect(0, 0, b->Width(), b->Height());
    }
    if (d.painter != nullptr) {
        // As far as drawing can reach now: within a paint, the exposed part of the control.
        const QRect clip = EnterPainter(const_cast<CanvasImpl&>(d));
        d.painter->restore();
        return clip.isEmpty() ? TRect{} : ToTRect(clip);
    }
    return TRect{};
}

void Frame3D(TCanvas* canvas, TRect& r, TColor topLeft, TColor bottomRight, int width)
{
    if (canvas == nullptr)
        return;
    {
        PaintScope p(canvas);
        if (p) {
            const QColor tl = ColorToQColor(topLeft);
            const QColor br = ColorToQColor(bottomRight);
            int l = r.Left, t = r.Top, rr = r.Right, b = r.Bottom;
            for (int k = 0; k < width && l < rr && t < b; ++k) {
                p->fillRect(QRect(QPoint(l, t), QPoint(rr - 2, t)), tl);        // top row
                p->fillRect(QRect(QPoint(l, t), QPoint(l, b - 2)), tl);         // left column
                p->fillRect(QRect(QPoint(rr - 1, t), QPoint(rr - 1, b - 1)), br); // right column
                p->fillRect(QRect(QPoint(l, b - 1), QPoint(rr - 1, b - 1)), br);  // bottom row
                ++l;
                ++t;
                --rr;
                --b;
            }
        }
    }
    if (width > 0) {
        r.Left += width;
        r.Top += width;
        r.Right -= width;
        r.Bottom -= width;
    }
}
