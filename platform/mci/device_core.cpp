/*
 * Shared groundwork for reading video through FFmpeg: checking and opening a file, picking its
 * video stream, setting up a decoder, and turning decoded frames into pictures. A stream index and
 * codec from FindVideoStream feed DiscardOtherStreams and OpenVideoDecoder, whose context
 * SendPacket then fills. Decoded frames go to Display, which makes either a scaled picture or a
 * small grey sketch, depending on the sketch size set. RequestStride separately watches the frame
 * numbers asked for and remembers which ones were passed over. FFmpeg and system errors are turned
 * into DeviceError values on the way.
 */
#include "mci/device_core.h"
#include "mci/picture_size.h"

#include <algorithm>
#include <cerrno>
#include <mutex>

#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <cstring>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
}

namespace mci {

void FrameDeleter::operator()(AVFrame* f) const { av_frame_free(&f); }
void FormatCloser::operator()(AVFormatContext* f) const { avformat_close_input(&f); }

// One above the score at which FFmpeg advises probing again with more data, so a guess that weak
// falls below this minimum.
const int kMinProbeScore = AVPROBE_SCORE_RETRY + 1;

// Writes *size only on success. stat follows symbolic links, so a link to a regular file passes,
// while directories, pipes and devices are NotReadable.
DeviceError CheckFile(const std::string& path, std::int64_t* size)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return errno == EACCES ? DeviceError::NotReadable : DeviceError::FileNotFound;
    if (!S_ISREG(st.st_mode) || ::access(path.c_str(), R_OK) != 0) return DeviceError::NotReadable;
    *size = st.st_size;
    return DeviceError::None;
}

// A failed stat gives the default stamp rather than an error. Seconds and nanoseconds are joined
// in 64 bits, so two writes within one second can still differ: 2 s and 5 ns become 2000000005.
FileStamp StampOf(const std::string& path)
{
    struct stat st {};
    FileStamp s;
    if (::stat(path.c_str(), &st) != 0) return s;
    s.dev = st.st_dev;
    s.ino = st.st_ino;
    s.size = st.st_size;
    s.mtime_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return s;
}

// Expects FFmpeg's negative codes. Whatever is not listed, read errors included, ends as
// NotAVideo.
DeviceError MapOpenError(int err)
{
    if (err == AVERROR(ENOENT)) return DeviceError::FileNotFound;
    if (err == AVERROR(EACCES) || err == AVERROR(EPERM) || err == AVERROR(EISDIR)) return DeviceError::NotReadable;
    if (err == AVERROR(ENOMEM)) return DeviceError::OutOfMemory;
    return DeviceError::NotAVideo;
}

// Without the prefix, a name with a colon, such as "a:b.mp4", could be read as a protocol called
// "a".
std::string FileUrl(const std::string& path)
{
    // The file protocol takes everything after its own prefix as the name.
    return "file:" + path;
}

// The largest buffer a picture within the limits needs (four bytes a pixel), with room for the
// library's padding and line alignment. Nothing a device reads needs a single larger one.
constexpr std::size_t kLargestAllocation = std::size_t{kMaxPictureSide} * kMaxPictureSide * 4 + (64u << 20);

// These settings hold for the whole process, so call_once applies them a single time even when
// several threads arrive together; late callers wait until they are in force.
void SetUpMediaLibraries()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Damage is reported through our own codes.
        av_log_set_level(AV_LOG_FATAL);
        // A demuxer sizes some buffers from the header before it checks them against the file (a
        // text tag that claims 2 GiB would be allocated and zeroed in full).
        av_max_alloc(kLargestAllocation);
#ifdef __GLIBC__
        // Packets of uncompressed video (about 1 MB each) would raise glibc's sliding mmap
        // threshold above them; each freed packet then stays in the heap between the pictures a
        // capture keeps, and resident memory grows by twice the pictures. A fixed threshold
        // returns them.
        mallopt(M_MMAP_THRESHOLD, 256 * 1024);
#endif
    });
}

int OpenInput(AVFormatContext** fmt, const std::string& path, const AVInputFormat* format)
{
    const int err = avformat_open_input(fmt, FileUrl(path).c_str(), format, nullptr);
    if (err < 0) *fmt = nullptr;   // freed by the library, custom context and all
    return err;
}

// The demuxer drops packets of discarded streams itself. An index that matches no stream, such as
// -1, discards them all.
void DiscardOtherStreams(AVFormatContext* fmt, int keep)
{
    for (unsigned i = 0; i < fmt->nb_streams; ++i)
        fmt->streams[i]->discard = static_cast<int>(i) == keep ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
}

// Returns the stream's index with *codec set, or a negative value with *codec null: -1 when there
// is no video stream, -2 when there is one but no decoder for it. Attached pictures (cover art) do
// not count as video.
int FindVideoStream(AVFormatContext* fmt, const AVCodec** codec)
{
    const int best = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, codec, 0);
    if (best >= 0 && *codec && !(fmt->streams[best]->disposition & AV_DISPOSITION_ATTACHED_PIC)) return best;
    *codec = nullptr;
    int found = -1;
    // The library's choice may be cover art or lack a decoder, so take the first real video stream
    // that can be decoded.
    for (unsigned i = 0; i < fmt->nb_streams; ++i) {
        const AVStream* s = fmt->streams[i];
        if (s->codecpar->codec_type != AVMEDIA_TYPE_VIDEO || (s->disposition & AV_DISPOSITION_ATTACHED_PIC)) continue;
        if (const AVCodec* c = avcodec_find_decoder(s->codecpar->codec_id)) {
            *codec = c;
            return static_cast<int>(i);
        }
        found = -2;
    }
    return found;
}

// Zero means the size is not known yet and passes only with unknown_ok; negative or oversized
// sides are refused either way.
bool DeclaredSizeUsable(int width, int height, bool unknown_ok)
{
    if (width < 0 || height < 0 || width > kMaxPictureSide || height > kMaxPictureSide) return false;
    return unknown_ok || (width > 0 && height > 0);
}

namespace {

// An id without a descriptor has no properties, so both questions below answer false for it.
int CodecProps(int codec_id)
{
    const AVCodecDescriptor* desc = avcodec_descriptor_get(static_cast<AVCodecID>(codec_id));
    return desc != nullptr ? desc->props : 0;
}

} // namespace

bool CodecReorders(int codec_id) { return (CodecProps(codec_id) & AV_CODEC_PROP_REORDER) != 0; }
bool CodecIntraOnly(int codec_id) { return (CodecProps(codec_id) & AV_CODEC_PROP_INTRA_ONLY) != 0; }

// The caller owns the returned context. On failure the context is freed here, null is returned and
// *why tells the reason.
AVCodecContext* OpenVideoDecoder(const AVCodec* codec, const AVStream* stream, const DecoderPolicy& policy, DeviceError* why)
{
    // Want of memory is no fault of the codec's.
    const auto failed = [why](int err) {
        *why = err == AVERROR(ENOMEM) ? DeviceError::OutOfMemory : DeviceError::UnsupportedCodec;
        return nullptr;
    };
    AVCodecContext* dec = avcodec_alloc_context3(codec);
    if (!dec) return failed(AVERROR(ENOMEM));
    const int copied = avcodec_parameters_to_context(dec, stream->codecpar);
    if (copied < 0) {
        avcodec_free_context(&dec);
        return failed(copied);
    }
    dec->pkt_timebase = stream->time_base;
    dec->max_pixels = DecoderPixelLimit(stream->codecpar->width, stream->codecpar->height);
    if (policy.show_all) {
        dec->flags |= AV_CODEC_FLAG_OUTPUT_CORRUPT;
        dec->flags2 |= AV_CODEC_FLAG2_SHOW_ALL;
    }
    dec->thread_type = policy.frame_threads ? (FF_THREAD_FRAME | FF_THREAD_SLICE) : FF_THREAD_SLICE;
    // This FFmpeg's VP8 decoder can wait for ever on its slice threads over a damaged frame.
    dec->thread_count = codec->id == AV_CODEC_ID_VP8 ? 1 : policy.thread_count;
    // A thread_count of 0 lets FFmpeg choose, so std::min alone would keep 0 and lose the cap.
    // With max_threads 4, 0 and 8 both become 4, and VP8's 1 stays 1.
    if (policy.max_threads > 0) {
        dec->thread_count = dec->thread_count == 0 ? policy.max_threads : std::min(dec->thread_count, policy.max_threads);
        if (dec->thread_count == 1) dec->thread_type = FF_THREAD_SLICE;
    }
    // A nonzero fail_with stands in for the result of opening, so the failure path runs without
    // the codec being opened.
    const int opened = policy.fail_with != 0 ? policy.fail_with : avcodec_open2(dec, codec, nullptr);
    if (opened < 0) {
        avcodec_free_context(&dec);
        return failed(opened);
    }
    *why = DeviceError::None;
    return dec;
}

// EAGAIN means the decoder did not take the packet because its output is waiting. The callback
// must receive those frames; the same packet is then sent once more, and that second result is
// returned.
int SendPacket(AVCodecContext* dec, const AVPacket* pkt, const std::function<void()>& receive)
{
    int r = avcodec_send_packet(dec, pkt);
    if (r == AVERROR(EAGAIN)) {
        receive();
        r = avcodec_send_packet(dec, pkt);
    }
    return r;
}

// Frame threading holds back output by up to a frame per thread. It reads active_thread_type,
// which is settled when the decoder opens, so call it after that.
int FrameThreadDelay(const AVCodecContext* dec)
{
    return (dec->active_thread_type & FF_THREAD_FRAME) != 0 ? std::clamp(dec->thread_count, 0, 64) : 0;
}

// The sketch size and sketch are left as they are.
void Display::Reset()
{
    scaler_.Reset();
    picture_ = QImage();
    frame_w_ = frame_h_ = w_ = h_ = 0;
}

// Also drops an earlier Resize: the display size starts again at the frame's own.
void Display::SetFrameSize(int width, int height)
{
    frame_w_ = width;
    frame_h_ = height;
    w_ = width;
    h_ = height;
}

// Returns whether the size changed. An unusable size means the frame's own: for a 640x480 frame
// shown at 320x240, Resize(0, 0) returns true, and a second such call false.
bool Display::Resize(int width, int height)
{
    if (width <= 0 || height <= 0 || width > kMaxPictureSide || height > kMaxPictureSide) {
        width = frame_w_;
        height = frame_h_;
    }
    if (width == w_ && height == h_) return false;
    w_ = width;
    h_ = height;
    return true;
}

// While a sketch size is set, picture_ is not touched and the result is None even if the sketch
// came out blank.
DeviceError Display::Present(const AVFrame* f)
{
    if (sketch_w_ <= 0) return scaler_.Present(f, Width(), Height(), picture_);
    MakeSketch(f);
    return DeviceError::None;
}

bool Display::SetSketchSize(int width, int height)
{
    const bool ends = sketch_w_ > 0 && (width <= 0 || height <= 0);
    if (width <= 0 || height <= 0 || width > kMaxPictureSide || height > kMaxPictureSide) width = height = 0;
    sketch_w_ = width;
    sketch_h_ = height;
    if (width == 0) sketch_ = QImage();
    return ends;
}

// Each sketch pixel is the mean of the luma under it (every other row and column of it), so
// grain finer than the sketch does not count as change.
void Display::MakeSketch(const AVFrame* f)
{
    if (sketch_.width() != sketch_w_ || sketch_.height() != sketch_h_ || sketch_.format() != QImage::Format_Grayscale8)
        sketch_ = QImage(sketch_w_, sketch_h_, QImage::Format_Grayscale8);
    if (sketch_.isNull()) return;
    const AVPixFmtDescriptor* desc = f ? av_pix_fmt_desc_get(static_cast<AVPixelFormat>(f->format)) : nullptr;
    // Plane 0 can be read directly only when it holds one 8-bit luma byte per pixel, as in yuv420p
    // or nv12. Packed, palette, RGB and deeper formats fail one of these tests.
    const bool luma_plane = desc && !(desc->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_BE)) &&
                            desc->nb_components >= 1 && desc->comp[0].plane == 0 && desc->comp[0].step == 1 &&
                            desc->comp[0].depth == 8 && desc->comp[0].offset == 0 && f->width > 0 && f->height > 0;
    if (!luma_plane) {
        // Other layouts go through the scaler at the sketch's size.
        if (!f || scaler_.Present(f, sketch_w_, sketch_h_, sketch_rgb_) != DeviceError::None || sketch_rgb_.isNull()) {
            sketch_.fill(0);
            return;
        }
        const QImage grey = sketch_rgb_.convertToFormat(QImage::Format_Grayscale8);
        for (int y = 0; y < sketch_h_ && y < grey.height(); ++y)
            std::memcpy(sketch_.scanLine(y), grey.constScanLine(y), static_cast<std::size_t>(std::min(sketch_w_, grey.width())));
        return;
    }
    const int W = std::min(f->width, kMaxPictureSide), H = std::min(f->height, kMaxPictureSide);
    std::vector<int> x0(static_cast<std::size_t>(sketch_w_) + 1);
    // Column borders of the sketch pixels, with one extra for the right edge. For 1920 columns and
    // a sketch 160 wide they lie 12 apart, so pixel 1 covers columns 12 to 23 and samples six of
    // them. The product is taken in 64 bits.
    for (int x = 0; x <= sketch_w_; ++x) x0[static_cast<std::size_t>(x)] = static_cast<int>(static_cast<std::int64_t>(x) * W / sketch_w_);
    for (int y = 0; y < sketch_h_; ++y) {
        const int ya = static_cast<int>(static_cast<std::int64_t>(y) * H / sketch_h_);
        const int yb = std::max(ya + 1, static_cast<int>(static_cast<std::int64_t>(y + 1) * H / sketch_h_));
        std::uint8_t* out = sketch_.scanLine(y);
        for (int x = 0; x < sketch_w_; ++x) {
            const int xa = x0[static_cast<std::size_t>(x)];
            // A sketch wider than the frame gives equal borders; taking at least one column keeps
            // the count above zero. xa is below W, so xa + 1 stays inside the row.
            const int xb = std::max(xa + 1, x0[static_cast<std::size_t>(x) + 1]);
            std::uint32_t sum = 0, count = 0;
            for (int yy = ya; yy < yb; yy += 2) {
                // linesize may be negative for frames stored bottom-up, hence the signed offset.
                const std::uint8_t* row = f->data[0] + static_cast<std::ptrdiff_t>(yy) * f->linesize[0];
                for (int xx = xa; xx < xb; xx += 2) sum += row[xx];
                // Rounds up to match the loop above: five columns give samples 0, 2 and 4, and (5
                // + 1) / 2 is 3.
                count += static_cast<std::uint32_t>((xb - xa + 1) / 2);
            }
            out[x] = static_cast<std::uint8_t>(count ? sum / count : 0);
        }
    }
}

// Requests 0, 3, 6 leave stride 3 with two repeats. A repeated or backward request clears the
// stride, but still becomes the new starting point.
void RequestStride::Note(int t)
{
    if (last_ >= 0 && t > last_) {
        const int s = t - last_;
        repeats_ = s == stride_ ? repeats_ + 1 : 1;
        stride_ = s;
    } else {
        stride_ = repeats_ = 0;
    }
    last_ = t;
    // t itself is kept, so SkippedAhead(t) can still answer after Note(t).
    std::erase_if(skipped_, [t](int r) { return r < t; });
}

// With stride 3 at request 6, frame 9 is on the stride and is refused, while 8 is recorded as
// skipped. Holding() is tested first because stride_ is the divisor and may be 0.
bool RequestStride::SkipAhead(int r, int t)
{
    if (!Holding() || r <= t || (r - t) % stride_ == 0) return false;
    skipped_.push_back(r);
    return true;
}

bool RequestStride::SkippedAhead(int t) const
{
    return std::find(skipped_.begin(), skipped_.end(), t) != skipped_.end();
}

void RequestStride::Reset()
{
    // -1 marks that no request has come yet, since 0 is a valid frame number.
    last_ = -1;
    stride_ = repeats_ = 0;
    skipped_.clear();
}

} // namespace mci
