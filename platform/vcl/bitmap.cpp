// Bitmaps and their Windows bitmap files.
#include "vcl/bitmap.h"

#include <algorithm>
#include <cstring>

#include <QBuffer>
#include <QByteArray>

#include "vcl/canvas_backend.h"
#include "vcl/graphics_p.h"

#if __has_include("winapi/bitmap_handle.h")
#include "winapi/bitmap_handle.h"
// Holds a bitmap's pixels in one QImage and moves them between canvases, streams, handles and
// other graphics. The image, width_, height_ and pixel_format_ must agree, so the methods that
// replace the image update these fields with it and then call Changed. Only pf24bit is stored as
// RGB888; the other pixel formats share RGB32, even pf8bit. Loading and resizing build the new
// image aside and store it only after their checks, so an error there leaves the old bitmap in
// place. The canvas is made on first use and stays bound to its bitmap.
#define FRAMORIX_HAVE_BITMAP_HANDLE 1
#endif

namespace {
constexpr int kMaxBitmapSide = 32767;
// Limits the area as well as the sides: 8192 x 8192 is exactly this many pixels and passes, while
// 32767 x 32767 meets the side limit but is refused.
constexpr long long kMaxBitmapPixels = 64LL * 1024 * 1024;
constexpr long long kMaxStreamBytes = 256LL * 1024 * 1024;

// A 24-bit bitmap keeps 3 bytes a pixel (rows padded to 4 bytes), every other one 4.
QImage::Format StorageFormat(TPixelFormat f) { return f == pf24bit ? QImage::Format_RGB888 : QImage::Format_RGB32; }

// The bytes from the stream's position to its end.
QByteArray ReadRest(TStream* stream, const char* what)
{
    const std::int64_t size = stream->Size();
    const std::int64_t pos = stream->Position();
    const std::int64_t n = size - pos;
    if (pos < 0 || n < 0)
        throw EInvalidGraphic(std::string("The ") + what + " stream has no data at its position.");
    // Checked before the buffer is allocated, so an oversized stream costs no memory.
    if (n > kMaxStreamBytes)
        throw EInvalidGraphic(std::string("The ") + what + " data is too large to read.");
    QByteArray bytes(static_cast<qsizetype>(n), '\0');
    std::int64_t got = 0;
    while (got < n) {
        // Read may return fewer bytes than asked for: with 100 wanted, 60 and then 40 complete the
        // loop. A result of zero or less ends it, and the count check below then throws.
        const std::int64_t r = stream->Read(bytes.data() + got, n - got);
        if (r <= 0)
            break;
        got += r;
    }
    if (got != n)
        throw EInvalidGraphic(std::string("The ") + what + " data could not be read completely.");
    return bytes;
}
} // namespace

void CanvasBindBitmap(TCanvas* c, TBitmap* b);

TBitmap::TBitmap() : image_(std::make_unique<QImage>()) {}

TBitmap::~TBitmap() = default;

int TBitmap::Width() const { return width_; }
int TBitmap::Height() const { return height_; }
void TBitmap::SetWidth(int w) { SetSize(w, height_); }
void TBitmap::SetHeight(int h) { SetSize(width_, h); }
bool TBitmap::Empty() const { return width_ == 0 || height_ == 0; }

void TBitmap::SetSize(int w, int h)
{
    w = std::max(0, w);
    h = std::max(0, h);
    // An unchanged size keeps the pixels and does not call Changed.
    if (w == width_ && h == height_)
        return;
    if (w > kMaxBitmapSide || h > kMaxBitmapSide || static_cast<long long>(w) * h > kMaxBitmapPixels)
        throw EOutOfResources("A bitmap of " + std::to_string(w) + " x " + std::to_string(h) +
                              " pixels is too large.");
    QImage next;
    // With one side still 0 the sizes are stored without pixels: on an empty bitmap SetWidth(100)
    // gives 100 x 0 and a null image, and SetHeight(50) then allocates 100 x 50.
    if (w > 0 && h > 0) {
        next = QImage(w, h, StorageFormat(pixel_format_));
        if (next.isNull())
            throw EOutOfResources("Not enough memory for a bitmap of " + std::to_string(w) + " x " +
                                  std::to_string(h) + " pixels.");
        // White is every byte 0xFF in both layouts; a plain fill spares the painter's path.
        std::memset(next.bits(), 0xFF, static_cast<std::size_t>(next.sizeInBytes()));
        // The old pixels keep their place at the top left. Going from 10 x 10 to 20 x 5 keeps the
        // upper five rows and leaves the right half white.
        if (!image_->isNull()) {
            QPainter p(&next);
            p.setCompositionMode(QPainter::CompositionMode_Source);
            p.drawImage(QPoint(0, 0), *image_);
        }
    }
    *image_ = std::move(next);
    width_ = w;
    height_ = h;
    Changed();
}

void TBitmap::SetPixelFormat(TPixelFormat f)
{
    if (f == pixel_format_)
        return;
    const QImage::Format want = StorageFormat(f);
    // A change between pf8bit and pf32bit converts nothing, since both are stored as RGB32; only
    // the recorded format changes.
    if (!image_->isNull() && image_->format() != want) {
        QImage next = image_->convertToFormat(want);
        if (next.isNull())
            throw EOutOfResources("Not enough memory to change the pixel format of a bitmap.");
        *image_ = std::move(next);
    }
    pixel_format_ = f;
    Changed();
}

TCanvas* TBitmap::Canvas()
{
    // The bitmap owns the canvas and returns the same one on every call, so callers must not
    // delete it or keep it longer than the bitmap.
    if (!canvas_) {
        canvas_ = std::make_unique<TCanvas>();
        CanvasBindBitmap(canvas_.get(), this);
    }
    return canvas_.get();
}

void TBitmap::Assign(TPersistent* Source)
{
    if (Source == this)
        return;
    if (Source == nullptr) {
        SetSize(0, 0);
        return;
    }
    // Tested before TGraphic because a bitmap is a graphic too, and the general branch would
    // redraw it and force pf24bit. QImage shares its data on assignment, so no pixels are copied
    // until one side writes.
    if (auto* b = dynamic_cast<TBitmap*>(Source)) {
        *image_ = *b->image_;
        width_ = b->width_;
        height_ = b->height_;
        pixel_format_ = b->pixel_format_;
        transparent_color_ = b->transparent_color_;
        transparent_mode_ = b->transparent_mode_;
        SetTransparent(b->Transparent());
        Changed();
        return;
    }
    if (auto* pic = dynamic_cast<TPicture*>(Source)) {
        // A null graphic takes the branch above that empties the bitmap.
        Assign(pic->Graphic());
        return;
    }
    if (auto* g = dynamic_cast<TGraphic*>(Source)) {
        const int w = g->Width(), h = g->Height();
        // A shared copy of the old image, cheap to hold, from which the catch block restores
        // pixels and size when resizing or drawing throws.
        QImage keep = *image_;
        const int kw = width_, kh = height_;
        try {
            // Going through zero drops the old pixels. Without it an equal size would return
            // early, and the graphic would be drawn over the old content instead of white.
            SetSize(0, 0);
            SetSize(w, h);
            const TCopyMode mode = Canvas()->CopyMode();
            // The graphic must replace the white ground whatever copy mode the canvas is in; the
            // mode is put back after drawing.
            Canvas()->SetCopyMode(cmSrcCopy);
            g->Draw(Canvas(), Rect(0, 0, w, h));
            Canvas()->SetCopyMode(mode);
        } catch (...) {
            *image_ = keep;
            width_ = kw;
            height_ = kh;
            throw;
        }
        // Drawing used the storage of the former pixel format, so the result is converted before
        // pf24bit is recorded. An empty graphic leaves no image to convert.
        if (pixel_format_ != pf24bit && !image_->isNull())
            *image_ = image_->convertToFormat(StorageFormat(pf24bit));
        pixel_format_ = pf24bit;
        Changed();
        return;
    }
    TPersistent::Assign(Source);
}

void TBitmap::SetHandle(HBITMAP h)
{
    if (h == nullptr) {
        SetSize(0, 0);
        return;
    }
#ifdef FRAMORIX_HAVE_BITMAP_HANDLE
    const QImage img = BitmapHandleImage(h);
    // The bitmap takes over the handle and deletes it once its image has been fetched, even if
    // that image is null; the caller must not use it afterwards.
    DeleteObject(h);
    if (img.isNull()) {
        SetSize(0, 0);
        return;
    }
    *image_ = img.convertToFormat(StorageFormat(pixel_format_));
    width_ = image_->width();
    height_ = image_->height();
    Changed();
#else
    throw EInvalidGraphic("Bitmap handles are not available in this build.");
#endif
}

TColor TBitmap::TransparentColor() const
{
    if (transparent_mode_ == tmFixed && transparent_color_ != clDefault)
        return transparent_color_;
    if (image_->isNull())
        return clDefault;
    // In automatic mode the bottom left pixel gives the colour: for a bitmap 3 rows high, the
    // pixel at (0, 2).
    return FromQColor(QColor(image_->pixel(0, height_ - 1)));
}

void TBitmap::SetTransparentColor(TColor c)
{
    transparent_color_ = c;
    // Setting clDefault is the way back to the automatic choice.
    transparent_mode_ = c == clDefault ? tmAuto : tmFixed;
    Changed();
}

void TBitmap::LoadFromStream(TStream* stream)
{
    // Takes everything up to the end of the stream, so data stored behind the bitmap is consumed
    // as well.
    const QByteArray bytes = ReadRest(stream, "bitmap");
    QImage img;
    if (!img.loadFromData(bytes, "BMP") || img.isNull())
        throw EInvalidGraphic("The data is not a readable bitmap.");
    if (img.width() > kMaxBitmapSide || img.height() > kMaxBitmapSide)
        throw EInvalidGraphic("The bitmap is too large.");
    // A 1-bit or 8-bit file is recorded as pf8bit although its pixels are expanded to RGB32;
    // deeper files become pf24bit, which keeps no alpha.
    const bool eightBit = img.depth() <= 8;
    *image_ = img.convertToFormat(StorageFormat(eightBit ? pf8bit : pf24bit));
    width_ = image_->width();
    height_ = image_->height();
    pixel_format_ = eightBit ? pf8bit : pf24bit;
    Changed();
}

void TBitmap::SaveToStream(TStream* stream)
{
    QByteArray bytes;
    // An empty bitmap writes no bytes at all.
    if (!image_->isNull()) {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        // A pf8bit bitmap is written without a palette, so it comes back as pf24bit when loaded
        // again.
        const QImage out = pixel_format_ == pf32bit ? *image_ : image_->convertToFormat(QImage::Format_RGB888);
        if (!out.save(&buffer, "BMP"))
            throw EInvalidGraphic("The bitmap could not be written.");
    }
    // The file is encoded in memory first, so an encoding error leaves the stream untouched. Write
    // may accept only part of the data, hence the loop.
    std::int64_t done = 0;
    while (done < bytes.size()) {
        const std::int64_t w = stream->Write(bytes.constData() + done, bytes.size() - done);
        if (w <= 0)
            throw EStreamError("The bitmap could not be written to the stream.");
        done += w;
    }
}

TGraphic* TBitmap::Clone() const
{
    auto* b = new TBitmap();
    // Assign only reads from a bitmap source, which makes the cast acceptable. The caller owns the
    // copy.
    b->Assign(const_cast<TBitmap*>(this));
    return b;
}

void TBitmap::Draw(TCanvas* canvas, const TRect& r)
{
    if (canvas == nullptr || image_->isNull())
        return;
    // -1 stands for no transparent colour; the mask keeps a real colour within 0 to 0xFFFFFF, so
    // the two cannot be confused.
    const TColor key = Transparent() ? (ColorToRGB(TransparentColor()) & 0xFFFFFF) : -1;
    // The direct copy knows nothing of a key colour or other copy modes, so it is tried only
    // without them; if it declines, the general path draws.
    if (key == -1 && canvas->CopyMode() == cmSrcCopy && DrawScaledCopy(canvas, *image_, r))
        return;
    CanvasDrawImage(canvas, *image_, r, key);
}

// The methods here assign into the same QImage object, so the reference stays valid across
// resizing and loading. Code that writes through it must keep the size and format and then call
// BitmapChanged, as nothing else reports the change.
QImage& BitmapImage(TBitmap* b) { return *b->image_; }
const QImage& BitmapImage(const TBitmap* b) { return *b->image_; }
void BitmapChanged(TBitmap* b) { b->Changed(); }
