/*
 * Turns JPEG data into RGB32 pixels and back through libjpeg, with both forms kept side by side in
 * the picture object. Loading copies the rest of the stream, decodes it and only then replaces the
 * stored bytes and pixels; saving writes the stored bytes, making them from the pixels first when
 * there are none. An empty data_ beside a non-null image therefore means pixels not yet
 * compressed. The library reports errors through callbacks that jump back to the setjmp of the
 * function at work; it returns false, and its caller throws EInvalidGraphic with the message left
 * in the ErrorManager.
 */
#include "vcl/jpeg.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <QImage>
#include <QtEndian>

#include <jpeglib.h>

#include "vcl/canvas_backend.h"
#include "vcl/graphics_p.h"

namespace {

// Decoded pictures beyond these sizes are refused before anything is allocated for them.
constexpr unsigned kMaxSide = 16384;
// Both limits apply: 16384 x 2048 is exactly 33,554,432 pixels and passes, 16384 x 2049 does not.
// At four bytes a pixel the largest image takes 128 MiB.
constexpr unsigned long long kMaxPixels = 32ULL * 1024 * 1024;
constexpr long long kMaxDataBytes = 256LL * 1024 * 1024;
// A progressive picture needs a handful of scans; thousands only cost time.
constexpr int kMaxScans = 1000;

// pub must stay the first member: the library knows only a jpeg_error_mgr pointer, and the
// callbacks cast it back to the whole ErrorManager.
struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// The library relies on error_exit not returning. The text is formatted before the jump because
// the library's state is given up afterwards. The function that called setjmp must still be
// running.
[[noreturn]] void Fail(j_common_ptr cinfo)
{
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

// Warnings mean damaged or truncated data (the library would make up the missing part): they
// fail the decode like errors. Trace messages are ignored.
void OnMessage(j_common_ptr cinfo, int level)
{
    if (level < 0)
        Fail(cinfo);
}

// Takes the place of the library's default, which prints messages to stderr.
void OnOutput(j_common_ptr) {}

struct Decoder;

void OnProgress(j_common_ptr cinfo);

// Lives in Decode, outside the functions that can be jumped out of, so its destructor releases the
// library's memory on a throw as well. cinfo points at err and progress within the same object, so
// a copy would point into the original.
struct Decoder {
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    jpeg_progress_mgr progress;
    bool created = false;
    bool too_many_scans = false;

    Decoder()
    {
        std::memset(&cinfo, 0, sizeof cinfo);
        std::memset(&err, 0, sizeof err);
        std::memset(&progress, 0, sizeof progress);
        cinfo.err = jpeg_std_error(&err.pub);
        err.pub.error_exit = Fail;
        err.pub.emit_message = OnMessage;
        err.pub.output_message = OnOutput;
        progress.progress_monitor = OnProgress;
    }
    ~Decoder()
    {
        if (created)
            jpeg_destroy_decompress(&cinfo);
    }
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;
};

void OnProgress(j_common_ptr cinfo)
{
    auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    // Scan 1000 still passes; scan 1001 ends the decode through the same jump as a library error.
    if (d->input_scan_number > kMaxScans) {
        auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
        std::snprintf(err->message, sizeof err->message, "the picture has too many scans");
        std::longjmp(err->jump, 1);
    }
}

// The functions that call into the library hold no objects with destructors, so the jump back
// on an error skips nothing.
bool ReadHeader(Decoder* d, const unsigned char* data, unsigned long size)
{
    if (setjmp(d->err.jump))
        return false;
    jpeg_create_decompress(&d->cinfo);
    d->created = true;
    // Has to follow jpeg_create_decompress, which clears the struct except for err and
    // client_data.
    d->cinfo.progress = &d->progress;
    // The library reads straight from this buffer without copying it, so the bytes must stay in
    // place until DecodeRows is done.
    jpeg_mem_src(&d->cinfo, data, size);
    jpeg_read_header(&d->cinfo, TRUE);
    return true;
}

bool DecodeRows(Decoder* d, unsigned char* bits, long long stride, int components)
{
    // Armed anew, because the jump point set in ReadHeader died when that function returned.
    if (setjmp(d->err.jump))
        return false;
    jpeg_start_decompress(&d->cinfo);
    // The caller sized the buffer from the header's width and height, so a different layout must
    // be caught before the first row is written.
    if (d->cinfo.output_width != d->cinfo.image_width || d->cinfo.output_height != d->cinfo.image_height ||
        d->cinfo.output_components != components) {
        std::snprintf(d->err.message, sizeof d->err.message, "unexpected output layout");
        return false;
    }
    while (d->cinfo.output_scanline < d->cinfo.output_height) {
        JSAMPROW row = bits + static_cast<long long>(d->cinfo.output_scanline) * stride;
        if (jpeg_read_scanlines(&d->cinfo, &row, 1) != 1) {
            std::snprintf(d->err.message, sizeof d->err.message, "the picture data ends early");
            return false;
        }
    }
    // Reads on to the end marker, so damage after the last row also fails the decode.
    jpeg_finish_decompress(&d->cinfo);
    return true;
}

struct Encoder {
    jpeg_compress_struct cinfo;
    ErrorManager err;
    bool created = false;
    // Starting from null, jpeg_mem_dest allocates this buffer with malloc and leaves it to the
    // caller, hence the free in the destructor.
    unsigned char* out = nullptr;
    unsigned long out_size = 0;

    Encoder()
    {
        std::memset(&cinfo, 0, sizeof cinfo);
        std::memset(&err, 0, sizeof err);
        cinfo.err = jpeg_std_error(&err.pub);
        err.pub.error_exit = Fail;
        // emit_message stays the library's own here, so a warning while compressing is not fatal
        // as it is while decoding.
        err.pub.output_message = OnOutput;
    }
    ~Encoder()
    {
        if (created)
            jpeg_destroy_compress(&cinfo);
        std::free(out);
    }
    Encoder(const Encoder&) = delete;
    Encoder& operator=(const Encoder&) = delete;
};

// RGB888 rows in, the whole JPEG data in e->out.
bool EncodeRows(Encoder* e, const QImage& rgb, int quality)
{
    if (setjmp(e->err.jump))
        return false;
    jpeg_create_compress(&e->cinfo);
    e->created = true;
    jpeg_mem_dest(&e->cinfo, &e->out, &e->out_size);
    e->cinfo.image_width = static_cast<JDIMENSION>(rgb.width());
    e->cinfo.image_height = static_cast<JDIMENSION>(rgb.height());
    e->cinfo.input_components = 3;
    e->cinfo.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space, so that is set first. They bring the 4:2:0 sampling
    // and a quality of their own, which is why jpeg_set_quality comes after.
    jpeg_set_defaults(&e->cinfo);
    jpeg_set_quality(&e->cinfo, quality, TRUE);
    jpeg_start_compress(&e->cinfo, TRUE);
    while (e->cinfo.next_scanline < e->cinfo.image_height) {
        // The library takes a non-const row pointer but only reads the samples.
        auto* row = const_cast<JSAMPROW>(rgb.constScanLine(static_cast<int>(e->cinfo.next_scanline)));
        jpeg_write_scanlines(&e->cinfo, &row, 1);
    }
    jpeg_finish_compress(&e->cinfo);
    return true;
}

// Builds the exception without throwing it, so each caller writes the throw itself.
EInvalidGraphic JpegError(const std::string& what)
{
    return EInvalidGraphic("The JPEG picture cannot be read: " + what + ".");
}

// Decodes a whole JPEG picture into RGB32 pixels (grey levels replicated when grayscale).
QImage Decode(const std::vector<std::uint8_t>& data, bool grayscale)
{
    // A JPEG stream opens with the bytes FF D8. The size test comes first so that the indexing is
    // valid.
    if (data.size() < 4 || data[0] != 0xFF || data[1] != 0xD8)
        throw JpegError("the data is not a JPEG picture");
    Decoder d;
    if (!ReadHeader(&d, data.data(), static_cast<unsigned long>(data.size())))
        throw JpegError(d.err.message);
    const unsigned w = d.cinfo.image_width;
    const unsigned h = d.cinfo.image_height;
    if (w == 0 || h == 0 || w > kMaxSide || h > kMaxSide ||
        static_cast<unsigned long long>(w) * h > kMaxPixels)
        throw JpegError("its size of " + std::to_string(w) + " x " + std::to_string(h) +
                        " pixels is beyond what is accepted");

    // The library turns YCCK into CMYK but neither of them into RGB, so these pictures come out as
    // CMYK and are converted by hand below, grey or not.
    const bool cmyk = d.cinfo.jpeg_color_space == JCS_CMYK || d.cinfo.jpeg_color_space == JCS_YCCK;
    int components = 4;
    if (cmyk) {
        d.cinfo.out_color_space = JCS_CMYK;
    } else if (grayscale) {
        // Rows of one byte a pixel fill only the first quarter of each four-byte row; they are
        // spread out after decoding.
        d.cinfo.out_color_space = JCS_GRAYSCALE;
        components = 1;
    } else {
        // The byte order of QImage::Format_RGB32 in memory.
        d.cinfo.out_color_space = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? JCS_EXT_BGRA : JCS_EXT_ARGB;
    }
    d.cinfo.scale_num = 1;
    d.cinfo.scale_denom = 1;

    QImage img(static_cast<int>(w), static_cast<int>(h), QImage::Format_RGB32);
    if (img.isNull())
        throw JpegError("there is not enough memory for its pixels");
    if (!DecodeRows(&d, img.bits(), img.bytesPerLine(), components))
        throw JpegError(d.err.message);

    if (cmyk) {
        // Adobe writes inverted CMYK; the usual reading of it.
        const bool inverted = d.cinfo.saw_Adobe_marker;
        for (unsigned y = 0; y < h; ++y) {
            auto* line = img.scanLine(static_cast<int>(y));
            auto* out = reinterpret_cast<QRgb*>(line);
            for (unsigned x = 0; x < w; ++x) {
                // All four samples are copied out first, since out[x] overwrites the same four
                // bytes.
                int c = line[4 * x], m = line[4 * x + 1], yy = line[4 * x + 2], k = line[4 * x + 3];
                if (!inverted) {
                    // From here on 255 means no ink in either case. Plain C = 0 and K = 127 become
                    // 255 and 128, which gives a red of 255 * 128 / 255 = 128.
                    c = 255 - c; m = 255 - m; yy = 255 - yy; k = 255 - k;
                }
                const int r = c * k / 255, g = m * k / 255, b = yy * k / 255;
                out[x] = grayscale ? qRgb(qGray(r, g, b), qGray(r, g, b), qGray(r, g, b)) : qRgb(r, g, b);
            }
        }
    } else if (components == 1) {
        // Spread the grey bytes over the row from its end, so no byte is read after it is written.
        for (unsigned y = 0; y < h; ++y) {
            auto* line = img.scanLine(static_cast<int>(y));
            auto* out = reinterpret_cast<QRgb*>(line);
            // With w = 3 the grey bytes lie at 0 to 2: pixel 2 goes to bytes 8 to 11, pixel 1 to
            // bytes 4 to 7, and pixel 0 covers its own source, already held in v.
            for (unsigned x = w; x-- > 0;) {
                const int v = line[x];
                out[x] = qRgb(v, v, v);
            }
        }
    } else {
        // Format_RGB32 expects the top byte of each pixel to be 0xFF.
        for (unsigned y = 0; y < h; ++y) {
            auto* out = reinterpret_cast<QRgb*>(img.scanLine(static_cast<int>(y)));
            for (unsigned x = 0; x < w; ++x)
                out[x] |= 0xFF000000u;
        }
    }
    return img;
}

} // namespace

// A default QImage is null, so a new object is Empty and measures 0 x 0.
TJPEGImage::TJPEGImage() : image_(std::make_unique<QImage>()) {}
TJPEGImage::~TJPEGImage() = default;

int TJPEGImage::Width() const { return image_->width(); }
int TJPEGImage::Height() const { return image_->height(); }

void TJPEGImage::SetWidth(int) { throw EInvalidGraphic("The size of a JPEG picture cannot be changed."); }
void TJPEGImage::SetHeight(int) { throw EInvalidGraphic("The size of a JPEG picture cannot be changed."); }

bool TJPEGImage::Empty() const { return image_->isNull(); }

void TJPEGImage::SetPixelFormat(TJPEGPixelFormat f)
{
    if (f == pixel_format_)
        return;
    pixel_format_ = f;
    Changed();
}

void TJPEGImage::SetGrayscale(bool g)
{
    if (g == grayscale_)
        return;
    // Only stored data can be decoded anew; assigned pixels stay as they are and just the flag
    // changes. The decode comes before the flag is set, so a throw leaves both as they were.
    if (!data_.empty())
        *image_ = Decode(data_, g);
    grayscale_ = g;
    Changed();
}

void TJPEGImage::LoadFromStream(TStream* stream)
{
    if (stream == nullptr)
        throw JpegError("there is no stream");
    const std::int64_t pos = stream->Position();
    // With a size of 1000 and a position of 200, the picture is the last 800 bytes.
    const std::int64_t n = stream->Size() - pos;
    if (pos < 0 || n <= 0)
        throw JpegError("the stream holds no data at its position");
    if (n > kMaxDataBytes)
        throw JpegError("the data is too large");
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(n));
    std::int64_t got = 0;
    // Read may deliver less than asked for, so it is repeated until everything is there or nothing
    // more comes.
    while (got < n) {
        const std::int64_t r = stream->Read(bytes.data() + got, n - got);
        if (r <= 0)
            break;
        got += r;
    }
    if (got != n)
        throw JpegError("the stream could not be read completely");
    // Decoded into a local first: the members change only once nothing can fail on bad data.
    QImage decoded = Decode(bytes, grayscale_);
    data_ = std::move(bytes);
    *image_ = std::move(decoded);
    Changed();
}

// Called on a loaded picture, this replaces the bytes as loaded with a new encoding of the decoded
// pixels; the pixels themselves stay unchanged.
void TJPEGImage::Compress()
{
    if (image_->isNull()) {
        data_.clear();
        return;
    }
    // Converted here and not in EncodeRows, where a jump would skip the destructor of a local
    // QImage.
    const QImage rgb = image_->convertToFormat(QImage::Format_RGB888);
    Encoder e;
    if (!EncodeRows(&e, rgb, quality_) || e.out == nullptr)
        throw EInvalidGraphic(std::string("The JPEG picture could not be made: ") + e.err.message + ".");
    data_.assign(e.out, e.out + e.out_size);
}

void TJPEGImage::SaveToStream(TStream* stream)
{
    // The bytes made here are kept, so later saves write them again, and a new quality affects
    // them only when Compress runs again. An empty picture still has no data afterwards and writes
    // nothing.
    if (data_.empty())
        Compress();
    std::int64_t done = 0;
    const auto n = static_cast<std::int64_t>(data_.size());
    while (done < n) {
        const std::int64_t w = stream->Write(data_.data() + done, n - done);
        if (w <= 0)
            throw EStreamError("The JPEG picture could not be written to the stream.");
        done += w;
    }
}

void TJPEGImage::Assign(TPersistent* Source)
{
    if (Source == this)
        return;
    if (Source == nullptr) {
        data_.clear();
        *image_ = QImage();
        Changed();
        return;
    }
    // Tested before the general pixel route, so the compressed bytes come along and saving the
    // copy costs no second lossy encoding.
    if (auto* j = dynamic_cast<TJPEGImage*>(Source)) {
        data_ = j->data_;
        *image_ = *j->image_;
        pixel_format_ = j->pixel_format_;
        grayscale_ = j->grayscale_;
        SetTransparent(j->Transparent());
        Changed();
        return;
    }
    if (auto* p = dynamic_cast<TPicture*>(Source)) {
        Assign(p->Graphic());
        return;
    }
    // The old bytes no longer match the new pixels; clearing them makes the next save compress
    // afresh.
    if (AssignPixelsFrom(Source, [this](const QImage& pixels) { *image_ = pixels.convertToFormat(QImage::Format_RGB32); })) {
        data_.clear();
        Changed();
        return;
    }
    TGraphic::Assign(Source);
}

TGraphic* TJPEGImage::Clone() const
{
    // The caller owns the new object. Assign takes a non-const source but only reads from it in
    // this branch, which is why the const_cast is enough.
    auto* j = new TJPEGImage();
    j->Assign(const_cast<TJPEGImage*>(this));
    return j;
}

void TJPEGImage::Draw(TCanvas* canvas, const TRect& r)
{
    if (canvas == nullptr || image_->isNull())
        return;
    CanvasDrawImage(canvas, *image_, r);
}

const QImage& TJPEGImage::Image() const { return *image_; }
