/*
 * Holds one picture as 32-bit RGB pixels and moves it between memory and PNG bytes in a stream.
 * Loading and assigning convert what they receive to that pixel format and then report the change.
 * Saving reduces the pixels to 24-bit RGB and takes one of two paths: the toolkit's writer when
 * the level is -1, or the encoder here, which filters the rows, compresses them with libdeflate
 * and frames the result in PNG chunks. Both paths build the whole file in memory before the first
 * byte reaches the stream, so a failed encoding writes nothing.
 */
#include "vcl/pngimage.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <libdeflate.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "vcl/canvas_backend.h"
#include "vcl/graphics_p.h"

namespace {

constexpr int kMaxSide = 32767;
// Caps the area separately from the sides: 8192 x 8192 just fits, while 32767 x 32767 passes the
// side limit and fails here.
constexpr long long kMaxPixels = 64LL * 1024 * 1024;

// Most significant byte first, the order PNG requires: 800 is appended as 00 00 03 20.
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    const std::uint8_t b[4] = {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
                               static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
    out.insert(out.end(), b, b + 4);
}

void PutChunk(std::vector<std::uint8_t>& out, const char* type, const std::uint8_t* data, std::size_t size)
{
    // The length counts the data alone, while the checksum below covers the type and the data but
    // not the length.
    Put32(out, static_cast<std::uint32_t>(size));
    out.insert(out.end(), type, type + 4);
    if (size > 0)
        out.insert(out.end(), data, data + size);
    std::uint32_t crc = libdeflate_crc32(0, type, 4);
    if (size > 0)
        crc = libdeflate_crc32(crc, data, size);
    Put32(out, crc);
}

// Every row takes the Up filter: its bytes less the row above's. On video frames it comes within
// a few per cent of the smallest filter per row at a fraction of the time (bench/README.md).
void FilterRow(const std::uint8_t* row, const std::uint8_t* prev, std::size_t bytes, std::uint8_t* out)
{
    // Filter type 2 (Up) leads the row, so out must hold bytes + 1.
    out[0] = 2;
    // PNG takes the row above the first one as zeros, so the difference is the row itself.
    if (prev == nullptr) {
        std::memcpy(out + 1, row, bytes);
        return;
    }
    // Differences wrap modulo 256 and the decoder's addition wraps back: 10 under 250 is stored as
    // 16, and 250 + 16 = 266 gives 10 again.
    for (std::size_t i = 0; i < bytes; ++i)
        out[1 + i] = static_cast<std::uint8_t>(row[i] - prev[i]);
}

// The compressor of this thread, kept for its level.
libdeflate_compressor* Compressor(int level)
{
    struct Held {
        libdeflate_compressor* c = nullptr;
        int level = -1;
        ~Held()
        {
            if (c != nullptr)
                libdeflate_free_compressor(c);
        }
    };
    // One per thread, so no lock is needed; it is freed when the thread ends or another level is
    // asked for.
    thread_local Held held;
    if (held.c == nullptr || held.level != level) {
        if (held.c != nullptr)
            libdeflate_free_compressor(held.c);
        // A failed allocation leaves null here, which the caller must check; the next call then
        // tries again.
        held.c = libdeflate_alloc_compressor(level);
        held.level = level;
    }
    return held.c;
}

// The PNG file of an RGB888 picture, its data compressed by libdeflate at `level`.
std::vector<std::uint8_t> EncodeWithDeflate(const QImage& rgb, int level)
{
    const int w = rgb.width(), h = rgb.height();
    // Three bytes per pixel plus the filter byte. QImage pads its scan lines to 4 bytes, so rows
    // are copied one by one: at width 5, 15 bytes are taken from a 16-byte line.
    const std::size_t stride = static_cast<std::size_t>(w) * 3 + 1;
    std::vector<std::uint8_t> raw(stride * static_cast<std::size_t>(h));
    for (int y = 0; y < h; ++y)
        FilterRow(rgb.constScanLine(y), y > 0 ? rgb.constScanLine(y - 1) : nullptr, stride - 1,
                  raw.data() + stride * static_cast<std::size_t>(y));
    libdeflate_compressor* c = Compressor(level);
    if (c == nullptr)
        throw EOutOfResources("Not enough memory to compress the picture.");
    std::vector<std::uint8_t> packed(libdeflate_zlib_compress_bound(c, raw.size()));
    const std::size_t n = libdeflate_zlib_compress(c, raw.data(), raw.size(), packed.data(), packed.size());
    if (n == 0)
        throw EInvalidGraphic("The PNG picture could not be made.");
    std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> header;
    Put32(header, static_cast<std::uint32_t>(w));
    Put32(header, static_cast<std::uint32_t>(h));
    header.insert(header.end(), {8, 2, 0, 0, 0});   // 8 bits, RGB, deflate, row filters, no interlace
    PutChunk(out, "IHDR", header.data(), header.size());
    PutChunk(out, "IDAT", packed.data(), n);
    PutChunk(out, "IEND", nullptr, 0);
    return out;
}

void WriteAll(TStream* stream, const char* data, std::int64_t size)
{
    // A stream may accept only part of the data, so writing resumes after the bytes already taken.
    std::int64_t done = 0;
    while (done < size) {
        const std::int64_t w = stream->Write(data + done, size - done);
        if (w <= 0)
            throw EStreamError("The PNG picture could not be written to the stream.");
        done += w;
    }
}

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
    // With either side 0 the picture becomes null, and both sides then read 0.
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

// An empty picture gets 1 for the other side, so that setting width 200 and then height 100 passes
// through 200 x 1 instead of staying empty.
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
    // The size comes from the header, so an oversized picture is refused before its pixels are
    // decoded.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > kMaxSide || size.height() > kMaxSide ||
        static_cast<long long>(size.width()) * size.height() > kMaxPixels)
        throw EInvalidGraphic("The data is not a readable PNG picture.");
    // Decoded into a local image, so that a failure leaves the current picture untouched.
    QImage img;
    if (!reader.read(&img) || img.isNull())
        throw EInvalidGraphic("The data is not a readable PNG picture.");
    *image_ = img.convertToFormat(QImage::Format_RGB32);
    Changed();
}

void TPngImage::SaveToStream(TStream* stream)
{
    if (level_ >= 0 && !image_->isNull()) {
        const std::vector<std::uint8_t> file = EncodeWithDeflate(image_->convertToFormat(QImage::Format_RGB888), level_);
        WriteAll(stream, reinterpret_cast<const char*>(file.data()), static_cast<std::int64_t>(file.size()));
        return;
    }
    // An empty picture arrives here at any level and writes no bytes.
    QByteArray bytes;
    if (!image_->isNull()) {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "PNG");
        if (!writer.write(image_->convertToFormat(QImage::Format_RGB888)))
            throw EInvalidGraphic("The PNG picture could not be made: " + writer.errorString().toStdString() + ".");
    }
    WriteAll(stream, bytes.constData(), bytes.size());
}

void TPngImage::Assign(TPersistent* Source)
{
    if (Source == nullptr) {
        *image_ = QImage();
        Changed();
        return;
    }
    // A TPicture without a graphic passes nullptr on and so empties this one.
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
    if (AssignPixelsFrom(Source, [this](const QImage& pixels) { *image_ = pixels.convertToFormat(QImage::Format_RGB32); })) {
        Changed();
        return;
    }
    TGraphic::Assign(Source);
}

TGraphic* TPngImage::Clone() const
{
    // QImage shares its pixels until one copy is modified, so cloning is cheap; the caller owns
    // the new object.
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
