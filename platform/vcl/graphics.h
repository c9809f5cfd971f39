// Drawing classes of the class library: colours, pens, brushes, fonts, the canvas with the classic
// GDI pixel rules, bitmaps and pictures. No toolkit types appear here; the toolkit side of a
// canvas is reached through vcl/canvas_backend.h, which only platform code includes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "vcl/classes.h"

class QImage;
struct BitmapObject;
using HBITMAP = BitmapObject*;

// ---------------------------------------------------------------------------------------------
// Colours: 0x00BBGGRR. A value with the top byte 0xFF names a system colour by its index; it is
// resolved against the desktop theme by ColorToRGB.
using TColor = std::int32_t;

constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clPurple = 0x800080;
constexpr TColor clTeal = 0x808000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;

constexpr TColor clSystemColor = static_cast<TColor>(0xFF000000u);
constexpr TColor clScrollBar = clSystemColor | 0;
constexpr TColor clBackground = clSystemColor | 1;
constexpr TColor clActiveCaption = clSystemColor | 2;
constexpr TColor clInactiveCaption = clSystemColor | 3;
constexpr TColor clMenu = clSystemColor | 4;
constexpr TColor clWindow = clSystemColor | 5;
constexpr TColor clWindowFrame = clSystemColor | 6;
constexpr TColor clMenuText = clSystemColor | 7;
constexpr TColor clWindowText = clSystemColor | 8;
constexpr TColor clCaptionText = clSystemColor | 9;
constexpr TColor clActiveBorder = clSystemColor | 10;
constexpr TColor clInactiveBorder = clSystemColor | 11;
constexpr TColor clAppWorkSpace = clSystemColor | 12;
constexpr TColor clHighlight = clSystemColor | 13;
constexpr TColor clHighlightText = clSystemColor | 14;
constexpr TColor clBtnFace = clSystemColor | 15;
constexpr TColor clBtnShadow = clSystemColor | 16;
constexpr TColor clGrayText = clSystemColor | 17;
constexpr TColor clBtnText = clSystemColor | 18;
constexpr TColor clInactiveCaptionText = clSystemColor | 19;
constexpr TColor clBtnHighlight = clSystemColor | 20;
constexpr TColor cl3DDkShadow = clSystemColor | 21;
constexpr TColor cl3DLight = clSystemColor | 22;
constexpr TColor clInfoText = clSystemColor | 23;
constexpr TColor clInfoBk = clSystemColor | 24;

// A plain 0x00BBGGRR value: system colours are looked up in the application's palette (fixed
// classic values when no application object exists); other values are returned unchanged.
TColor ColorToRGB(TColor c);
// Colour names as the layouts write them ("clBtnFace", "clBlack", ...); false for an unknown name.
bool IdentToColor(const std::string& ident, TColor& color);
bool ColorToIdent(TColor color, std::string& ident);
inline TColor RGB(int r, int g, int b)
{
    return static_cast<TColor>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}

// ---------------------------------------------------------------------------------------------
enum TPenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame };
// The binary raster operations, named after what they do with pen (P) and screen (D).
enum TPenMode {
    pmBlack, pmWhite, pmNop, pmNot, pmCopy, pmNotCopy, pmMergePenNot, pmMaskPenNot,
    pmMergeNotPen, pmMaskNotPen, pmMerge, pmNotMerge, pmMask, pmNotMask, pmXor, pmNotXor
};
enum TBrushStyle { bsSolid, bsClear };
enum TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };
using TFontStyles = TSet<TFontStyle>;
using TFontCharset = std::uint8_t;
constexpr TFontCharset ANSI_CHARSET = 0;
constexpr TFontCharset DEFAULT_CHARSET = 1;
constexpr TFontCharset SYMBOL_CHARSET = 2;
using TFontName = std::string;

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

// ---------------------------------------------------------------------------------------------
class TGraphicsObject : public TPersistent {
public:
    void SetOnChange(TNotifyEvent f) { on_change_ = std::move(f); }
    const TNotifyEvent& OnChange() const { return on_change_; }

protected:
    void Changed() { if (on_change_) on_change_(this); }

private:
    TNotifyEvent on_change_;
};

// Height < 0: character height in pixels (without internal leading); Height > 0: cell height.
// Size is in points at PixelsPerInch. Unknown family names ("MS Sans Serif") fall back to the
// desktop's sans font.
class TFont : public TGraphicsObject {
public:
    TFont();
    void Assign(TPersistent* Source) override;

    const TFontName& Name() const { return name_; }
    void SetName(const TFontName& n);
    int Height() const { return height_; }
    void SetHeight(int h);
    int Size() const;
    void SetSize(int points);
    TColor Color() const { return color_; }
    void SetColor(TColor c);
    TFontStyles Style() const { return style_; }
    void SetStyle(TFontStyles s);
    TFontCharset Charset() const { return charset_; }
    void SetCharset(TFontCharset c);
    int PixelsPerInch() const { return pixels_per_inch_; }
    void SetPixelsPerInch(int ppi);   // keeps Height; Size reads anew

private:
    TFontName name_ = "MS Sans Serif";
    int height_ = -11;
    TColor color_ = clWindowText;
    TFontStyles style_;
    TFontCharset charset_ = DEFAULT_CHARSET;
    int pixels_per_inch_ = 96;
};

class TPen : public TGraphicsObject {
public:
    void Assign(TPersistent* Source) override;
    TColor Color() const { return color_; }
    void SetColor(TColor c);
    int Width() const { return width_; }
    void SetWidth(int w);   // below 1 is taken as 1
    TPenStyle Style() const { return style_; }
    void SetStyle(TPenStyle s);
    TPenMode Mode() const { return mode_; }
    void SetMode(TPenMode m);

private:
    TColor color_ = clBlack;
    int width_ = 1;
    TPenStyle style_ = psSolid;
    TPenMode mode_ = pmCopy;
};

class TBrush : public TGraphicsObject {
public:
    void Assign(TPersistent* Source) override;
    TColor Color() const { return color_; }
    void SetColor(TColor c);   // a colour other than clNone makes a clear brush solid
    TBrushStyle Style() const { return style_; }
    void SetStyle(TBrushStyle s);

private:
    TColor color_ = clWhite;
    TBrushStyle style_ = bsSolid;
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

// ---------------------------------------------------------------------------------------------
// A file that could not be made or written; the message names the file and the reason.
class EFCreateError : public EStreamError { using EStreamError::EStreamError; };
class EWriteError : public EStreamError { using EStreamError::EStreamError; };

class TGraphic : public TPersistent {
public:
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    virtual void SetWidth(int w) = 0;
    virtual void SetHeight(int h) = 0;
    virtual bool Empty() const = 0;
    virtual void LoadFromStream(TStream* stream) = 0;
    virtual void SaveToStream(TStream* stream) = 0;
    // A new graphic of the same class with a copy of this one's content.
    virtual TGraphic* Clone() const = 0;
    // Draws the whole graphic scaled (nearest neighbour) into r of the canvas.
    virtual void Draw(TCanvas* canvas, const TRect& r) = 0;

    // The file's whole content through LoadFromStream; EReadError names the file and the reason.
    void LoadFromFile(const std::string& fileName);
    // SaveToStream's data into a new file beside fileName that then takes its place, so the file
    // is either whole or as it was; EFCreateError / EWriteError name the file and the reason.
    void SaveToFile(const std::string& fileName);

    bool Transparent() const { return transparent_; }
    virtual void SetTransparent(bool t);

    void SetOnChange(TNotifyEvent f) { on_change_ = std::move(f); }
    const TNotifyEvent& OnChange() const { return on_change_; }

protected:
    void Changed() { if (on_change_) on_change_(this); }

private:
    bool transparent_ = false;
    TNotifyEvent on_change_;
};

enum TPixelFormat { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit, pfCustom };
enum TTransparentMode { tmAuto, tmFixed };

// Pixels are kept as 32-bit RGB whatever the pixel format, which is recorded for the program's
// sake. Copies share their pixels until one side changes them.
class TBitmap : public TGraphic {
public:
    TBitmap();
    ~TBitmap() override;
    TBitmap(const TBitmap&) = delete;
    TBitmap& operator=(const TBitmap&) = delete;

    int Width() const override;
    int Height() const override;
    void SetWidth(int w) override;
    void SetHeight(int h) override;
    // Keeps the pixels that remain inside; new area is white. Sizes beyond 32767 pixels a side,
    // or beyond 64 million pixels, raise EOutOfResources; negative sizes count as 0.
    void SetSize(int w, int h);
    bool Empty() const override;
    TPixelFormat PixelFormat() const { return pixel_format_; }
    void SetPixelFormat(TPixelFormat f);

    TCanvas* Canvas();

    // From a TBitmap (shares pixels), a TGraphic of another class (drawn into this one at its
    // size), a TPicture (its graphic) or nullptr (empty bitmap).
    void Assign(TPersistent* Source) override;
    // Takes over a bitmap handle made by LoadBitmap: copies its pixels and frees the handle
    // (through winapi/bitmap_handle.h: QImage BitmapHandleImage(HBITMAP) and DeleteObject).
    void SetHandle(HBITMAP h);

    // Transparent drawing leaves the pixels of TransparentColor out; with tmAuto that colour is
    // the bottom-left pixel's.
    TColor TransparentColor() const;
    void SetTransparentColor(TColor c);
    TTransparentMode TransparentMode() const { return transparent_mode_; }
    void SetTransparentMode(TTransparentMode m) { transparent_mode_ = m; }

    void Dormant() {}
    void FreeImage() {}

    // Windows bitmap files (BMP); a damaged one raises EInvalidGraphic and changes nothing.
    void LoadFromStream(TStream* stream) override;
    void SaveToStream(TStream* stream) override;
    TGraphic* Clone() const override;
    void Draw(TCanvas* canvas, const TRect& r) override;

private:
    friend QImage& BitmapImage(TBitmap* b);
    friend const QImage& BitmapImage(const TBitmap* b);
    friend void BitmapChanged(TBitmap* b);
    std::unique_ptr<QImage> image_;   // null while either side is 0
    std::unique_ptr<TCanvas> canvas_;
    int width_ = 0;
    int height_ = 0;
    TPixelFormat pixel_format_ = pfDevice;
    TColor transparent_color_ = clDefault;
    TTransparentMode transparent_mode_ = tmAuto;
};

// Holds one graphic of its own. Assigning copies the source into a new graphic of the same
// class and frees the previous one; every change fires OnChange.
class TPicture : public TPersistent {
public:
    TPicture();
    ~TPicture() override;
    TPicture(const TPicture&) = delete;
    TPicture& operator=(const TPicture&) = delete;

    TGraphic* Graphic() const { return graphic_.get(); }
    void SetGraphic(TGraphic* g) { Assign(g); }
    // The graphic as a bitmap: a graphic of another class is replaced by an empty bitmap.
    TBitmap* Bitmap();
    int Width() const;
    int Height() const;
    // From a TPicture, a TGraphic, or nullptr (empties the picture).
    void Assign(TPersistent* Source) override;
    void SetOnChange(TNotifyEvent f) { on_change_ = std::move(f); }

    // A graphic of the class registered for the file's extension (bmp, jpg, jpeg, png, and any
    // registered later), read from the file.
    void LoadFromFile(const std::string& fileName);
    // The graphic in the format of the file's extension: one of another class is converted to
    // the registered class first (a bitmap saved as "x.png" is written as PNG). An extension
    // without a registered class writes the graphic's own format.
    void SaveToFile(const std::string& fileName);
    // Makes files ending in ".ext" (case ignored) read and written by graphics from `create`.
    static void RegisterFileFormat(const std::string& ext, const std::string& description,
                                   std::function<TGraphic*()> create);

private:
    void Take(std::unique_ptr<TGraphic> g);
    void Changed() { if (on_change_) on_change_(this); }
    std::unique_ptr<TGraphic> graphic_;
    TNotifyEvent on_change_;
};
