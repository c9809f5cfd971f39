/*
 * Keeps a list of equally sized pictures with transparent parts, fills it from a resource strip or
 * from single bitmaps, and draws them or copies them out. Images are held with an alpha channel,
 * where alpha below 128 counts as masked. Since the canvas leaves out one colour rather than
 * reading alpha, drawing first turns the image into opaque pixels plus a key colour. The size has
 * to be set before images are added, because a change of width or height empties the list.
 */
#include "vcl/imglist.h"

#include <algorithm>
#include <vector>

#include <QFile>
#include <QImage>

#include "vcl/canvas_backend.h"

struct TImageListData {
    std::vector<QImage> images;   // ARGB32, alpha 0 where masked
};

TImageList::TImageList(TComponent* AOwner) : TComponent(AOwner), data_(std::make_unique<TImageListData>()) {}

TImageList::~TImageList() = default;

int TImageList::Count() const
{
    return static_cast<int>(data_->images.size());
}

void TImageList::SetWidth(int w)
{
    if (w < 1 || w > 1024)
        throw EInvalidOperation("Invalid image size");
    // Setting the same size again keeps the images; a real change drops them, since they were cut
    // or scaled for the old one.
    if (w == width_)
        return;
    width_ = w;
    Clear();
}

void TImageList::SetHeight(int h)
{
    if (h < 1 || h > 1024)
        throw EInvalidOperation("Invalid image size");
    if (h == height_)
        return;
    height_ = h;
    Clear();
}

void TImageList::Clear()
{
    // An empty list stays silent, so Changed runs only when images really went.
    if (data_->images.empty())
        return;
    data_->images.clear();
    Changed();
}

void TImageList::SetResourceName(const std::string& name)
{
    const QString path = QStringLiteral(":/res/IMAGELIST/") + QString::fromStdString(name);
    if (!QFile::exists(path))
        throw EResNotFound("Image list resource " + name + " not found");
    QImage strip(path);
    if (strip.isNull() || strip.width() < width_ || strip.height() < height_)
        throw EInvalidGraphic("Image list resource " + name + " is not a picture strip of " +
                              std::to_string(width_) + " x " + std::to_string(height_) + " images");
    strip = strip.convertToFormat(QImage::Format_ARGB32);
    std::vector<QImage> images;
    // Cuts whole images from left to right and drops the remainder: a strip 100 wide with width 16
    // gives six images and leaves 4 pixels. Rows below the image height are ignored.
    for (int x = 0; x + width_ <= strip.width(); x += width_)
        images.push_back(strip.copy(x, 0, width_, height_));
    // The old images are replaced only after the strip has passed its checks, so a bad resource
    // leaves the list as it was.
    data_->images = std::move(images);
    resource_name_ = name;
    Changed();
}

int TImageList::AddMasked(TBitmap* image, TColor maskColor)
{
    if (image == nullptr || image->Empty())
        return -1;
    // The loop below reads rows as 32-bit pixels, which this format guarantees.
    QImage src = BitmapImage(image).convertToFormat(QImage::Format_ARGB32);
    if (src.width() != width_ || src.height() != height_)
        src = src.scaled(width_, height_, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    if (maskColor != clNone) {
        // The alpha byte is cut off on both sides, so only red, green and blue are compared;
        // clNone keeps every pixel.
        const QRgb key = ColorToQColor(maskColor).rgb() & 0xFFFFFF;
        for (int y = 0; y < src.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(src.scanLine(y));
            for (int x = 0; x < src.width(); ++x)
                if ((line[x] & 0xFFFFFF) == key)
                    line[x] = 0;
        }
    }
    data_->images.push_back(src);
    Changed();
    return Count() - 1;
}

namespace {

// The image as opaque pixels plus a colour that stands for its masked ones (a colour the image
// itself does not use), so that the canvas leaves them out.
QImage Keyed(const QImage& img, bool enabled, TColor& key)
{
    QImage out(img.size(), QImage::Format_RGB32);
    // One flag for each combination of the top four bits of red, green and blue, 4096 in all.
    std::vector<bool> used(1u << 12, false);   // coarse record of colours in use
    for (int y = 0; y < img.height(); ++y) {
        const auto* s = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        auto* d = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            QRgb p = s[x];
            if (!enabled) {
                // Greyed: a light grey of the same brightness pattern.
                const int g = (qRed(p) * 11 + qGreen(p) * 16 + qBlue(p) * 5) / 32;
                // Maps brightness 0 to 255 onto 128 to 255, so black turns mid grey and white
                // stays white.
                const int v = 128 + g / 2;
                p = qRgba(v, v, v, qAlpha(p));
            }
            d[x] = p | 0xFF000000u;
            // The colour is recorded as it will be drawn, after greying. 0xFF8020 sets flag 0xF82.
            used[((qRed(p) >> 4) << 8) | ((qGreen(p) >> 4) << 4) | (qBlue(p) >> 4)] = true;
        }
    }
    // Magenta unless the picture uses it, else the first free coarse colour.
    QRgb k = qRgb(255, 0, 255);
    if (used[(15 << 8) | (0 << 4) | 15]) {
        for (unsigned i = 0; i < used.size(); ++i)
            if (!used[i]) {
                // Spreads the flag number back into a colour: 0x123 becomes red 0x10, green 0x20,
                // blue 0x30. As no pixel fell into that cell, none can equal the key.
                k = qRgb(static_cast<int>((i >> 8) << 4), static_cast<int>(((i >> 4) & 15) << 4), static_cast<int>((i & 15) << 4));
                break;
            }
    }
    // A second pass is needed because the key is known only once all pixels have been seen.
    for (int y = 0; y < img.height(); ++y) {
        const auto* s = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        auto* d = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < img.width(); ++x)
            if (qAlpha(s[x]) < 128)
                d[x] = k;
    }
    key = RGB(qRed(k), qGreen(k), qBlue(k));
    return out;
}

} // namespace

void TImageList::Draw(TCanvas* canvas, int x, int y, int index, bool enabled)
{
    if (canvas == nullptr || index < 0 || index >= Count())
        return;
    // The stored image stays unchanged; greying and keying happen on a copy made for each call.
    const QImage& img = data_->images[static_cast<std::size_t>(index)];
    TColor key = 0;
    const QImage keyed = Keyed(img, enabled, key);
    CanvasDrawImage(canvas, keyed, Bounds(x, y, img.width(), img.height()), key);
}

void TImageList::GetBitmap(int index, TBitmap* image)
{
    if (image == nullptr || index < 0 || index >= Count())
        return;
    image->SetSize(width_, height_);
    // A reference to the bitmap's own pixels, so the loops write into it directly and
    // BitmapChanged has to follow. Masked pixels are skipped, leaving there what the bitmap holds.
    QImage& dst = BitmapImage(image);
    const QImage& src = data_->images[static_cast<std::size_t>(index)];
    for (int y = 0; y < height_ && y < src.height(); ++y) {
        const auto* s = reinterpret_cast<const QRgb*>(src.constScanLine(y));
        // Rows of this format are not made of 32-bit pixels, so the pointer writes used below
        // would land wrongly; setPixel handles the layout.
        if (dst.format() != QImage::Format_RGB32) {   // a 24-bit bitmap
            for (int x = 0; x < width_ && x < src.width(); ++x)
                if (qAlpha(s[x]) >= 128)
                    dst.setPixel(x, y, s[x] | 0xFF000000u);
            continue;
        }
        auto* d = reinterpret_cast<QRgb*>(dst.scanLine(y));
        for (int x = 0; x < width_ && x < src.width(); ++x)
            if (qAlpha(s[x]) >= 128)
                d[x] = s[x] | 0xFF000000u;
    }
    BitmapChanged(image);
}

// The order of properties matters: Width and Height must come before ResourceName, which cuts the
// strip at the current size, and a later size change would clear the images again. Names not
// handled here go to TComponent.
bool TImageList::SetLayoutProperty(const std::string& name, const TLayoutValue& v, TLayoutContext& ctx)
{
    if (name == "Width")
        SetWidth(v.AsInt());
    else if (name == "Height")
        SetHeight(v.AsInt());
    else if (name == "ResourceName")
        SetResourceName(v.AsString());
    else
        return TComponent::SetLayoutProperty(name, v, ctx);
    return true;
}
