// Bitmaps: pixels in memory, drawn on through their canvas.
#pragma once

#include <memory>

#include "vcl/canvas.h"
#include "vcl/classes.h"
#include "vcl/colors.h"
#include "vcl/graphic.h"

class QImage;
struct BitmapObject;
using HBITMAP = BitmapObject*;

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
