#include "mci/picture_scaler.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#if defined(__SSE2__)
#include <emmintrin.h>
#include <tmmintrin.h>
#endif

namespace mci {

namespace {

#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
// The fixed-point YUV -> RGB constants of one picture (see YuvShrinker).
struct RgbCoeffs {
    // Luma offset and gain, then V to red, U and V to green, U to blue. The green factors are
    // stored positive and subtracted.
    int yo, cy, rv, gu, gv, bu;
};

// Converts and interleaves 16 pixels at a time, straight into the RGB row (RGB888, or RGB32
// where Wide); the arithmetic is YuvShrinker::ConvertRow's, so the pixels are the same.
// Returns the pixels done.
template <bool Wide>
__attribute__((target("ssse3"))) int ConvertInterleaveSsse3(const uint8_t* py, const uint8_t* pu, const uint8_t* pv,
                                                            unsigned char* o, int n, const RgbCoeffs& k)
{
    // Shuffle masks: output block c, source channel ch, byte j takes source byte (16c + j) / 3.
    struct Masks {
        alignas(16) signed char m[3][3][16];
        Masks()
        {
            for (int c = 0; c < 3; ++c)
                for (int ch = 0; ch < 3; ++ch)
                    for (int j = 0; j < 16; ++j) {
                        const int i = 16 * c + j;
                        // A mask byte with its top bit set makes the shuffle write 0, so the three
                        // shuffled channels can simply be OR-ed. Example: block 1, byte 0 is
                        // output byte 16, which is green (16 % 3 = 1) of pixel 5 (16 / 3).
                        m[c][ch][j] = static_cast<signed char>(i % 3 == ch ? i / 3 : 0x80);
                    }
        }
    };
    static const Masks masks;
    const __m128i zero = _mm_setzero_si128();
    const __m128i yo = _mm_set1_epi16(static_cast<short>(k.yo)), c128 = _mm_set1_epi16(128);
    const __m128i cy = _mm_set1_epi16(static_cast<short>(k.cy)), rv = _mm_set1_epi16(static_cast<short>(k.rv));
    const __m128i gu = _mm_set1_epi16(static_cast<short>(k.gu)), gv = _mm_set1_epi16(static_cast<short>(k.gv));
    const __m128i bu = _mm_set1_epi16(static_cast<short>(k.bu)), round = _mm_set1_epi16(16);
    // Converts eight pixels already widened to 16 bits. mulhi keeps the upper half of each
    // product, that is, divides by 65536; the 16 in yy is half a level, so the final shift by 5
    // rounds.
    auto half = [&](__m128i y8, __m128i u8, __m128i v8, __m128i& rr, __m128i& gg, __m128i& bb) {
        const __m128i yy = _mm_add_epi16(_mm_mulhi_epi16(_mm_slli_epi16(_mm_sub_epi16(y8, yo), 7), cy), round);
        const __m128i u = _mm_slli_epi16(_mm_sub_epi16(u8, c128), 8);
        const __m128i v = _mm_slli_epi16(_mm_sub_epi16(v8, c128), 8);
        rr = _mm_srai_epi16(_mm_adds_epi16(yy, _mm_mulhi_epi16(v, rv)), 5);
        gg = _mm_srai_epi16(_mm_subs_epi16(_mm_subs_epi16(yy, _mm_mulhi_epi16(u, gu)), _mm_mulhi_epi16(v, gv)), 5);
        bb = _mm_srai_epi16(_mm_adds_epi16(yy, _mm_mulhi_epi16(u, bu)), 5);
    };
    int x = 0;
    // Only whole blocks are done, each writing exactly 48 or 64 bytes, so nothing past pixel n is
    // touched; the caller deals with the rest.
    for (; x + 16 <= n; x += 16) {
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(py + x));
        const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pu + x));
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pv + x));
        __m128i r0, g0, b0, r1, g1, b1;
        half(_mm_unpacklo_epi8(y, zero), _mm_unpacklo_epi8(u, zero), _mm_unpacklo_epi8(v, zero), r0, g0, b0);
        half(_mm_unpackhi_epi8(y, zero), _mm_unpackhi_epi8(u, zero), _mm_unpackhi_epi8(v, zero), r1, g1, b1);
        // Packing with unsigned saturation clamps to 0..255, as Clamp does in the scalar code.
        const __m128i src[3] = {_mm_packus_epi16(r0, r1), _mm_packus_epi16(g0, g1), _mm_packus_epi16(b0, b1)};
        if constexpr (Wide) {
            // Bytes B, G, R, 0xff: a little-endian 0xffRRGGBB.
            const __m128i ff = _mm_set1_epi8(-1);
            const __m128i bg0 = _mm_unpacklo_epi8(src[2], src[1]), bg1 = _mm_unpackhi_epi8(src[2], src[1]);
            const __m128i ra0 = _mm_unpacklo_epi8(src[0], ff), ra1 = _mm_unpackhi_epi8(src[0], ff);
            __m128i* q = reinterpret_cast<__m128i*>(o + 4 * x);
            _mm_storeu_si128(q, _mm_unpacklo_epi16(bg0, ra0));
            _mm_storeu_si128(q + 1, _mm_unpackhi_epi16(bg0, ra0));
            _mm_storeu_si128(q + 2, _mm_unpacklo_epi16(bg1, ra1));
            _mm_storeu_si128(q + 3, _mm_unpackhi_epi16(bg1, ra1));
        } else {
            for (int c = 0; c < 3; ++c) {
                __m128i out = _mm_setzero_si128();
                for (int ch = 0; ch < 3; ++ch)
                    out = _mm_or_si128(out, _mm_shuffle_epi8(src[ch], _mm_load_si128(reinterpret_cast<const __m128i*>(masks.m[c][ch]))));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 3 * x + 16 * c), out);
            }
        }
    }
    return x;
}
#endif

// Shrinking a YUV picture: the scaler brings all three planes to the picture's size (so the
// chroma is interpolated to full resolution), then one table-driven pass makes RGB. That is
// several times cheaper than the scaler's own full-chroma RGB path and as close to the ideal.
// Bilinear, which for a shrink averages over the source pixels each one covers: a quarter
// cheaper than bicubic at 640 x 480 -> 350 x 262, and still well within 2 of a Lanczos ideal
// (worst channel 1.3-1.5 on average against 1.2 for bicubic).
} // namespace

// Owns a scaler context and the buffers and coefficients that go with it, all rebuilt when the
// frame's size, format or colour marking, or the target size, changes. The work buffers are
// members, so one object serves one call at a time.
class YuvShrinker {
public:
    ~YuvShrinker() { Reset(); }
    void Reset()
    {
        if (sws_) sws_freeContext(sws_);
        sws_ = nullptr;
        // The blank key matches no real frame, so the next Scale sets everything up again.
        key_ = Key{};
    }

    // False where this path does not apply (not 8-bit planar-capable YUV, or no scaler).
    bool Scale(const AVFrame* f, QImage& out)
    {
        const auto fmt = static_cast<AVPixelFormat>(f->format);
        // RGB, palette, grey and deeper formats are turned away here, before anything is changed,
        // and Present then takes its general path.
        const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(fmt);
        if (desc == nullptr || (desc->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL)) != 0 ||
            desc->nb_components < 3 || desc->comp[0].depth != 8)
            return false;
        // The YUVJ formats imply full range even when the frame's own range is not marked.
        const bool full = f->color_range == AVCOL_RANGE_JPEG || fmt == AV_PIX_FMT_YUVJ420P ||
                          fmt == AV_PIX_FMT_YUVJ422P || fmt == AV_PIX_FMT_YUVJ444P || fmt == AV_PIX_FMT_YUVJ440P ||
                          fmt == AV_PIX_FMT_YUVJ411P;
        const bool bt709 = f->colorspace == AVCOL_SPC_BT709;
        // Range and matrix belong to the key because the coefficients depend on them. The layout
        // of out does not, since it matters only when a row is written.
        const Key k{f->width, f->height, f->format, out.width(), out.height(), full, bt709};
        if (!(k == key_) || sws_ == nullptr) {
            Reset();
            // YUV444P has one chroma sample per pixel, so ConvertRow needs no case for subsampled
            // chroma.
            sws_ = sws_getContext(f->width, f->height, fmt, out.width(), out.height(), AV_PIX_FMT_YUV444P,
                                  SWS_BILINEAR, nullptr, nullptr, nullptr);
            if (sws_ == nullptr) return false;
            int* inv = nullptr;
            int* table = nullptr;
            int src_range = 0, dst_range = 0, bri = 0, con = 0, sat = 0;
            // Read first so that only the ranges change and the other settings go back as they
            // were.
            sws_getColorspaceDetails(sws_, &inv, &src_range, &table, &dst_range, &bri, &con, &sat);
            // The planes keep the source's range; the table below undoes it.
            sws_setColorspaceDetails(sws_, inv, full ? 1 : 0, table, full ? 1 : 0, bri, con, sat);
            // Rounded up to a multiple of 64: a width of 350 gives 384.
            stride_ = (out.width() + 63) & ~63;
            for (auto& pl : planes_) pl.assign(static_cast<std::size_t>(stride_) * out.height(), 0);
            for (auto& r : row_) r.assign(static_cast<std::size_t>(stride_), 0);
            MakeTables(full, bt709);
            // Set last: if an allocation above throws, the key stays blank and the next call
            // starts over.
            key_ = k;
        }
        uint8_t* dst[4] = {planes_[0].data(), planes_[1].data(), planes_[2].data(), nullptr};
        int dst_stride[4] = {stride_, stride_, stride_, 0};
        if (sws_scale(sws_, f->data, f->linesize, 0, f->height, dst, dst_stride) <= 0) return false;
        const int w = out.width();
        // Fetched once, before the rows: bits() detaches a shared image, which may move its
        // pixels.
        uchar* bits = out.bits();
        const std::size_t bpl = static_cast<std::size_t>(out.bytesPerLine());
        const bool wide = out.format() == QImage::Format_RGB32;
        for (int y = 0; y < out.height(); ++y)
            ConvertRow(planes_[0].data() + static_cast<std::size_t>(y) * stride_,
                       planes_[1].data() + static_cast<std::size_t>(y) * stride_,
                       planes_[2].data() + static_cast<std::size_t>(y) * stride_, bits + y * bpl, w, wide);
        return true;
    }

private:
    // sf starts at -1, which no valid pixel format has.
    struct Key {
        int sw = 0, sh = 0, sf = -1, dw = 0, dh = 0;
        bool full = false, bt709 = false;
        bool operator==(const Key&) const = default;
    };
    // Fixed point: luma and result in 1/32 of a level, coefficients in 1/8192 (chroma) and
    // 1/16384 (luma), so every sum stays inside 16 bits.
    static int Clamp(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

    // Converts one row in up to three stages: blocks of 16 straight into o, then blocks of 8 and
    // single pixels into row_, which the loops at the end interleave. All stages must give the
    // same bytes for the same pixel.
    void ConvertRow(const uint8_t* __restrict py, const uint8_t* __restrict pu, const uint8_t* __restrict pv,
                    uchar* __restrict o, int w, bool wide)
    {
        uint8_t* __restrict r = row_[0].data();
        uint8_t* __restrict g = row_[1].data();
        uint8_t* __restrict b = row_[2].data();
        int x = 0;
#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
        // Asked of the processor at run time, because the function is built for SSSE3 whatever the
        // rest of the program targets.
        static const bool ssse3 = __builtin_cpu_supports("ssse3");
        if (ssse3) {
            const RgbCoeffs k{yo_, cy_, rv_, gu_, gv_, bu_};
            auto run = [&](int from, int n) {
                const int bpp = wide ? 4 : 3;
                return wide ? ConvertInterleaveSsse3<true>(py + from, pu + from, pv + from, o + bpp * from, n, k)
                            : ConvertInterleaveSsse3<false>(py + from, pu + from, pv + from, o + bpp * from, n, k);
            };
            // With w = 350 the first run does 336 pixels; the second starts at 334, does 334 to
            // 349 and brings x to 350. Rows under 16 pixels get 0 here and go to the loops below.
            x = run(0, w);
            // The last part block again as a whole one ending at the row's end: the pixels it
            // makes twice come out the same.
            if (x < w && w >= 16) x = run(w - 16, 16) + (w - 16);
        }
#endif
        // row_ holds valid pixels only from here on; those before it are already in o.
        const int done = x;
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        const __m128i yo = _mm_set1_epi16(static_cast<short>(yo_)), c128 = _mm_set1_epi16(128);
        const __m128i cy = _mm_set1_epi16(static_cast<short>(cy_)), rv = _mm_set1_epi16(static_cast<short>(rv_));
        const __m128i gu = _mm_set1_epi16(static_cast<short>(gu_)), gv = _mm_set1_epi16(static_cast<short>(gv_));
        const __m128i bu = _mm_set1_epi16(static_cast<short>(bu_)), round = _mm_set1_epi16(16);
        // Does the row's blocks of 8 where SSSE3 is missing, and otherwise only rows of 8 to 15
        // pixels.
        for (; x + 8 <= w; x += 8) {
            auto load = [&](const uint8_t* p) {
                return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + x)), zero);
            };
            const __m128i yy = _mm_add_epi16(_mm_mulhi_epi16(_mm_slli_epi16(_mm_sub_epi16(load(py), yo), 7), cy), round);
            const __m128i u = _mm_slli_epi16(_mm_sub_epi16(load(pu), c128), 8);
            const __m128i v = _mm_slli_epi16(_mm_sub_epi16(load(pv), c128), 8);
            const __m128i rr = _mm_srai_epi16(_mm_adds_epi16(yy, _mm_mulhi_epi16(v, rv)), 5);
            const __m128i gg = _mm_srai_epi16(
                _mm_subs_epi16(_mm_subs_epi16(yy, _mm_mulhi_epi16(u, gu)), _mm_mulhi_epi16(v, gv)), 5);
            const __m128i bb = _mm_srai_epi16(_mm_adds_epi16(yy, _mm_mulhi_epi16(u, bu)), 5);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(r + x), _mm_packus_epi16(rr, zero));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(g + x), _mm_packus_epi16(gg, zero));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(b + x), _mm_packus_epi16(bb, zero));
        }
#endif
        for (; x < w; ++x) {
            // The same arithmetic as above, one pixel at a time.
            const int yy = (((py[x] - yo_) * 128 * cy_) >> 16) + 16;
            const int u = (pu[x] - 128) * 256, v = (pv[x] - 128) * 256;
            // Each product is shifted on its own, as mulhi does; adding the two green products
            // before the shift could round differently from the SIMD code.
            const int mr = (v * rv_) >> 16, mgu = (u * gu_) >> 16, mgv = (v * gv_) >> 16, mb = (u * bu_) >> 16;
            r[x] = static_cast<uint8_t>(Clamp((yy + mr) >> 5));
            g[x] = static_cast<uint8_t>(Clamp((yy - mgu - mgv) >> 5));
            b[x] = static_cast<uint8_t>(Clamp((yy + mb) >> 5));
        }
        int i = done;
        if (wide) {
            for (; i < w; ++i) {
                const std::uint32_t px = 0xff000000u | (std::uint32_t(r[i]) << 16) | (std::uint32_t(g[i]) << 8) | b[i];
                std::memcpy(o + 4 * i, &px, 4);
            }
            return;
        }
        // Interleaving the rest: one 4-byte store a pixel, the fourth byte overwritten by the next.
        for (; i + 1 < w; ++i) {
            const std::uint32_t px = r[i] | (std::uint32_t(g[i]) << 8) | (std::uint32_t(b[i]) << 16);
            std::memcpy(o + 3 * i, &px, 4);
        }
        // The last pixel goes byte by byte. In a row of 4 pixels (12 bytes) a 4-byte store for
        // pixel 3 would touch bytes 9 to 12, one past the pixels.
        for (; i < w; ++i) {
            o[3 * i] = r[i];
            o[3 * i + 1] = g[i];
            o[3 * i + 2] = b[i];
        }
    }

    // Derives the factors from the red and blue luma weights. For video-range BT.601, rv_ is 1.402
    // * 255 / 224 * 8192, rounded to 13075, and cy_ is 19077. They have to fit a signed 16-bit
    // lane; the largest, bu_ for video-range BT.709, is about 17300.
    void MakeTables(bool full, bool bt709)
    {
        // Unmarked pictures are BT.601, as the scaler assumes for them.
        const double kr = bt709 ? 0.2126 : 0.299, kb = bt709 ? 0.0722 : 0.114, kg = 1.0 - kr - kb;
        const double ys = full ? 1.0 : 255.0 / 219.0, cs = full ? 1.0 : 255.0 / 224.0;
        yo_ = full ? 0 : 16;
        cy_ = static_cast<int>(std::lround(ys * 16384.0));
        rv_ = static_cast<int>(std::lround(2.0 * (1.0 - kr) * cs * 8192.0));
        bu_ = static_cast<int>(std::lround(2.0 * (1.0 - kb) * cs * 8192.0));
        gu_ = static_cast<int>(std::lround(2.0 * kb * (1.0 - kb) / kg * cs * 8192.0));
        gv_ = static_cast<int>(std::lround(2.0 * kr * (1.0 - kr) / kg * cs * 8192.0));
    }

    SwsContext* sws_ = nullptr;
    Key key_;
    int stride_ = 0;
    // Y, U and V at the target size, stride_ bytes a row.
    std::vector<uint8_t> planes_[3];
    // One row each of red, green and blue, for pixels the interleaving SIMD path did not write.
    std::vector<uint8_t> row_[3];
    int cy_ = 0, yo_ = 0, rv_ = 0, gu_ = 0, gv_ = 0, bu_ = 0;
};

PictureScaler::PictureScaler() : shrinker_(std::make_unique<YuvShrinker>()) {}

// The body runs before the members are destroyed, so Reset can still reach shrinker_.
PictureScaler::~PictureScaler() { Reset(); }

// Drops both cached contexts; the next Present makes what it needs again, so this can be called at
// any time between frames.
void PictureScaler::Reset()
{
    if (sws_) sws_freeContext(sws_);
    sws_ = nullptr;
    shrinker_->Reset();
}

DeviceError PictureScaler::Present(const AVFrame* f, int w, int h, QImage& picture)
{
    if (w <= 0 || h <= 0) {
        picture = QImage();
        return DeviceError::None;
    }
    const QImage::Format layout = wide_ ? QImage::Format_RGB32 : QImage::Format_RGB888;
    if (picture.width() != w || picture.height() != h || picture.format() != layout) {
        picture = QImage(w, h, layout);
        if (picture.isNull()) return DeviceError::OutOfMemory;
    }
    if (f == nullptr) {
        picture.fill(Qt::black);
        return DeviceError::None;
    }
    if (f->width <= 0 || f->height <= 0 || f->width > kMaxPictureSide || f->height > kMaxPictureSide) {
        picture.fill(Qt::black);
        return DeviceError::DecodeFailed;
    }
    const bool enlarging = w >= f->width && h >= f->height;
    if (!enlarging && shrinker_->Scale(f, picture)) return DeviceError::None;
    // Enlarging repeats pixels, as a plain stretch does; shrinking averages.
    const int flags = (enlarging ? SWS_POINT : SWS_AREA) | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT | SWS_FULL_CHR_H_INP;
    sws_ = sws_getCachedContext(sws_, f->width, f->height, static_cast<AVPixelFormat>(f->format), w, h,
                                wide_ ? AV_PIX_FMT_RGB32 : AV_PIX_FMT_RGB24, flags, nullptr, nullptr, nullptr);
    if (sws_ == nullptr) {
        picture.fill(Qt::black);
        return DeviceError::UnsupportedCodec;
    }
    uint8_t* dst[4] = {picture.bits(), nullptr, nullptr, nullptr};
    int dst_stride[4] = {static_cast<int>(picture.bytesPerLine()), 0, 0, 0};
    if (sws_scale(sws_, f->data, f->linesize, 0, f->height, dst, dst_stride) <= 0) {
        // Whatever the scaler left is no picture of the frame.
        picture.fill(Qt::black);
        return DeviceError::DecodeFailed;
    }
    return DeviceError::None;
}

} // namespace mci
