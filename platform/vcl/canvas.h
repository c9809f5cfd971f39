// The canvas with the classic GDI pixel rules.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "vcl/classes.h"
#include "vcl/colors.h"
#include "vcl/graphicsobjects.h"

// Copy modes of CopyRect and Draw: the ternary raster operation codes.
using TCopyMode = std::int32_t;
constexpr TCopyMode cmBlackness = 0x00000042;
constexpr TCopyMode cmDstInvert = 0x00550009;
constexpr TCopyMode cmMergeCopy = 0x00C000CA;
constexpr TCopyMode cmMergePaint = 0x00BB0226;
constexpr TCopyMode cmNotSrcCopy = 0x00330008;
constexpr TCopyMode cmNotSrcErase = 0x001100A6;
constexpr TCopyMode cmPatCopy = 0x00F00021;
constexpr TCopyMode cmPatInvert = 0x005A0049;
constexpr TCopyMode cmSrcAnd = 0x008800C6;
constexpr TCopyMode cmSrcCopy = 0x00CC0020;
constexpr TCopyMode cmSrcErase = 0x00440328;
constexpr TCopyMode cmSrcInvert = 0x00660046;
constexpr TCopyMode cmSrcPaint = 0x00EE0086;
constexpr TCopyMode cmWhiteness = 0x00FF0062;

struct TSize {
    int cx = 0;
    int cy = 0;
    bool operator==(const TSize&) const = default;
};

class TGraphic;
class TBitmap;
struct CanvasImpl;

// Coordinates are pixels; rectangles include left/top and exclude right/bottom.
// A canvas draws into a bitmap (TBitmap::Canvas), or through a painter that the control code
// attaches for the length of a paint; a window canvas can read what its window shows. With no
// target attached, drawing does nothing (the pen position still moves).
class TCanvas : public TPersistent {
public:
    TCanvas();
    ~TCanvas() override;
    TCanvas(const TCanvas&) = delete;
    TCanvas& operator=(const TCanvas&) = delete;

    TPen* Pen() const { return pen_.get(); }
    void SetPen(TPen* p) { pen_->Assign(p); }
    TBrush* Brush() const { return brush_.get(); }
    void SetBrush(TBrush* b) { brush_->Assign(b); }
    TFont* Font() const { return font_.get(); }
    void SetFont(TFont* f) { font_->Assign(f); }
    TCopyMode CopyMode() const { return copy_mode_; }
    void SetCopyMode(TCopyMode m) { copy_mode_ = m; }

    TPoint PenPos() const { return pen_pos_; }
    void SetPenPos(TPoint p) { pen_pos_ = p; }
    void MoveTo(int x, int y);
    // From the pen position up to, not including, (x, y); the pen position becomes (x, y).
    void LineTo(int x, int y);
    // Outline in the pen inside the rectangle, inside filled with the brush unless bsClear.
    void Rectangle(int x1, int y1, int x2, int y2);
    void Rectangle(const TRect& r) { Rectangle(r.Left, r.Top, r.Right, r.Bottom); }
    void Ellipse(int x1, int y1, int x2, int y2);
    void Ellipse(const TRect& r) { Ellipse(r.Left, r.Top, r.Right, r.Bottom); }
    void RoundRect(int x1, int y1, int x2, int y2, int x3, int y3);
    void FillRect(const TRect& r);    // the brush, whatever the pen
    void FrameRect(const TRect& r);   // one-pixel border in the brush colour
    void DrawFocusRect(const TRect& r);   // dotted inverting outline; a second call removes it

    // Top-left of the text at (x, y); the text's cell is filled with the brush unless bsClear.
    void TextOut(int x, int y, const std::string& text);
    // Like TextOut, clipped to r; an opaque brush fills the whole of r.
    void TextRect(const TRect& r, int x, int y, const std::string& text);
    int TextWidth(const std::string& text);
    int TextHeight(const std::string& text);
    TSize TextExtent(const std::string& text);

    // -1 when the canvas cannot read that pixel (outside, or no readable target).
    TColor Pixel(int x, int y);
    void SetPixel(int x, int y, TColor c);

    void Draw(int x, int y, TGraphic* graphic);
    // Nearest neighbour, no smoothing.
    void StretchDraw(const TRect& r, TGraphic* graphic);
    // srcRect of source into dest with CopyMode; nearest neighbour when the sizes differ.
    void CopyRect(const TRect& dest, TCanvas* source, const TRect& srcRect);
    // Like CopyRect from a bitmap, with the pixels of transparentColor shown in the brush colour.
    void BrushCopy(const TRect& dest, TBitmap* source, const TRect& srcRect, TColor transparentColor);

    // The area drawing can reach: the whole bitmap, or the painted control's part that is being
    // painted (what is exposed of it).
    TRect ClipRect() const;

    void Lock() { ++lock_count_; }
    void Unlock() { if (lock_count_ > 0) --lock_count_; }
    int LockCount() const { return lock_count_; }

    // Called after every drawing operation (a bitmap's canvas tells its bitmap).
    void SetOnChange(TNotifyEvent f) { on_change_ = std::move(f); }

private:
    friend struct CanvasImpl;
    std::unique_ptr<TPen> pen_;
    std::unique_ptr<TBrush> brush_;
    std::unique_ptr<TFont> font_;
    std::unique_ptr<CanvasImpl> impl_;
    TPoint pen_pos_;
    TCopyMode copy_mode_ = cmSrcCopy;
    int lock_count_ = 0;
    TNotifyEvent on_change_;
};

// Raised frame along the inside of r: top row and left column in topLeft, right column and
// bottom row in bottomRight (the corners top-right and bottom-left in bottomRight); r shrinks by
// width on every side.
void Frame3D(TCanvas* canvas, TRect& r, TColor topLeft, TColor bottomRight, int width);
