// Fonts, pens and brushes: the drawing tools a canvas holds.
#pragma once

#include <cstdint>
#include <string>

#include "vcl/classes.h"
#include "vcl/colors.h"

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
