// Image lists: a row of equally sized images with a transparency mask.
#pragma once

#include <memory>
#include <string>

#include "vcl/classes.h"
#include "vcl/graphics.h"
#include "vcl/layout.h"

struct TImageListData;

// Images come from a picture strip resource (ResourceName = 'IL_MAIN' reads
// :/res/IMAGELIST/IL_MAIN, a PNG of Count images side by side, Width x Height each, its alpha as
// the mask) or are added from bitmaps.
class TImageList : public TComponent {
public:
    explicit TImageList(TComponent* AOwner);
    ~TImageList() override;

    int Width() const { return width_; }
    void SetWidth(int w);
    int Height() const { return height_; }
    void SetHeight(int h);
    int Count() const;
    const std::string& ResourceName() const { return resource_name_; }
    // Loads the strip; raises EResNotFound / EInvalidGraphic and keeps the old images on failure.
    void SetResourceName(const std::string& name);
    // Adds one image (its colour masked by `maskColor` when that is not clNone); returns its index.
    int AddMasked(TBitmap* image, TColor maskColor);
    void Clear();

    // Draws image `index` with its top-left corner at (x, y); a disabled image is drawn greyed.
    // A bad index draws nothing.
    void Draw(TCanvas* canvas, int x, int y, int index, bool enabled = true);
    // Image `index` into a bitmap of Width x Height (masked pixels take the bitmap's colour).
    void GetBitmap(int index, TBitmap* image);

    void SetOnChange(TNotifyEvent f) { on_change_ = std::move(f); }

    bool SetLayoutProperty(const std::string& name, const TLayoutValue& v, TLayoutContext& ctx) override;

private:
    void Changed() { if (on_change_) on_change_(this); }
    int width_ = 16;
    int height_ = 16;
    std::string resource_name_;
    std::unique_ptr<TImageListData> data_;
    TNotifyEvent on_change_;
};
