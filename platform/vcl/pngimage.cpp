#include "vcl/pngimage.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include "vcl/canvas_backend.h"

namespace {

constexpr int kMaxSide = 32767;
constexpr long long kMaxPixels = 64LL * 1024 * 1024;

} // namespace

TPngImage::TPngImage() : image_(std::make_unique<QImage>()) {}
TPngImage::~TPngImage() = default;

int TPngImage::Width() const { return image_->width(); }
int TPngImage::Height() const { return image_->height(); }
bool TPngImage::Empty() const { return image_->isNull(); }
const QImage& TPngImage::Image() const { return *image_; }

void TPngImage::Resize(int w, int h)
{
    w = w < 0 ? 0 : w;
    h = h < 0 ? 0 : h;
    if (w > kMaxSide || h > kMaxSide || static_cast<long long>(w) * h > kMaxPixels)
        throw EOutOfResources("The picture is too large.");
    if (w == Width() && h == Height())
        return;
    QImage next;
    if (w > 0 && h > 0) {
        next = QImage(w, h, QImage::Format_RGB32);
        if (next.isNull())
            throw EOutOfResources("Not enough memory for the picture.");
        next.fill(Qt::black);
        if (!image_->isNull()) {
            QPainter p(&next);
            p.drawImage(0, 0, *image_);
        }
    }
    *image_ = std::move(next);
    Changed();
}

void TPngImage::SetWidth(int w) { Resize(w, Height() > 0 ? Height() : (w > 0 ? 1 : 0)); }
void TPngImage::SetHeight(int h) { Resize(Width() > 0 ? Width() : (h > 0 ? 1 : 0), h); }

void TPngImage::LoadFromStream(TStream* stream)
{
    QByteArray bytes;
    char chunk[65536];
    for (;;) {
        const std::int64_t n = stream->Read(chunk, sizeof chunk);
        if (n <= 0)
            break;
        bytes.append(chunk, static_cast<qsizetype>(n));
    }
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "PNG");
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > kMaxSide || size.height() > kMaxSide ||
        static_cast<long long>(size.width()) * size.height() > kMaxPixels)
        throw EInvalidGraphic("The data is not a readable PNG picture.");
    QImage img;
    if (!reader.read(&img) || img.isNull())
        throw EInvalidGraphic("The data is not a readable PNG picture.");
    *image_ = img.convertToFormat(QImage::Format_RGB32);
    Changed();
}

void TPngImage::SaveToStream(TStream* stream)
{
    QByteArray bytes;
    if (!image_->isNull()) {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "PNG");
        // The toolkit's PNG writer takes the level as a quality q, level (100 - q) * 9 / 91.
        if (level_ >= 0)
            writer.setQuality(100 - (91 * level_ + 8) / 9);
        if (!writer.write(image_->convertToFormat(QImage::Format_RGB888)))
            throw EInvalidGraphic("The PNG picture could not be made: " + writer.errorString().toStdString() + ".");
    }
    std::int64_t done = 0;
    while (done < bytes.size()) {
        const std::int64_t w = stream->Write(bytes.constData() + done, bytes.size() - done);
        if (w <= 0)
            throw EStreamError("The PNG picture could not be written to the stream.");
        done += w;
    }
}

void TPngImage::Assign(TPersistent* Source)
{
    if (Source == nullptr) {
        *image_ = QImage();
        Changed();
        return;
    }
    if (auto* p = dynamic_cast<TPicture*>(Source)) {
        Assign(p->Graphic());
        return;
    }
    if (auto* png = dynamic_cast<TPngImage*>(Source)) {
        if (png != this) {
            *image_ = *png->image_;
            Changed();
        }
        return;
    }
    if (auto* bmp = dynamic_cast<TBitmap*>(Source)) {
        *image_ = BitmapImage(static_cast<const TBitmap*>(bmp)).convertToFormat(QImage::Format_RGB32);
        Changed();
        return;
    }
    if (auto* g = dynamic_cast<TGraphic*>(Source)) {
        TBitmap drawn;
        drawn.Assign(g);
        Assign(&drawn);
        return;
    }
    TGraphic::Assign(Source);
}

TGraphic* TPngImage::Clone() const
{
    auto* p = new TPngImage();
    *p->image_ = *image_;
    return p;
}

void TPngImage::Draw(TCanvas* canvas, const TRect& r)
{
    if (canvas == nullptr || image_->isNull())
        return;
    CanvasDrawImage(canvas, *image_, r);
}
