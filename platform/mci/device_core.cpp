#include "mci/device_core.h"
#include "mci/picture_size.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <mutex>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace mci {

void FrameDeleter::operator()(AVFrame* f) const { av_frame_free(&f); }

DeviceError CheckFile(const std::string& path, std::int64_t* size)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return errno == EACCES ? DeviceError::NotReadable : DeviceError::FileNotFound;
    if (!S_ISREG(st.st_mode) || ::access(path.c_str(), R_OK) != 0) return DeviceError::NotReadable;
    *size = st.st_size;
    return DeviceError::None;
}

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

DeviceError MapOpenError(int err)
{
    if (err == AVERROR(ENOENT)) return DeviceError::FileNotFound;
    if (err == AVERROR(EACCES) || err == AVERROR(EPERM) || err == AVERROR(EISDIR)) return DeviceError::NotReadable;
    if (err == AVERROR(ENOMEM)) return DeviceError::OutOfMemory;
    return DeviceError::NotAVideo;
}

std::string FileUrl(const std::string& path)
{
    // The file protocol takes everything after its own prefix as the name.
    return "file:" + path;
}

// The largest buffer a picture within the limits needs (four bytes a pixel), with room for the
// library's padding and line alignment. Nothing a device reads needs a single larger one.
constexpr std::size_t kLargestAllocation = std::size_t{kMaxPictureSide} * kMaxPictureSide * 4 + (64u << 20);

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

void DiscardOtherStreams(AVFormatContext* fmt, int keep)
{
    for (unsigned i = 0; i < fmt->nb_streams; ++i)
        fmt->streams[i]->discard = static_cast<int>(i) == keep ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
}

int FindVideoStream(AVFormatContext* fmt, const AVCodec** codec)
{
    const int best = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, codec, 0);
    if (best >= 0 && *codec && !(fmt->streams[best]->disposition & AV_DISPOSITION_ATTACHED_PIC)) return best;
    *codec = nullptr;
    int found = -1;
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

bool DeclaredSizeUsable(int width, int height, bool unknown_ok)
{
    if (width < 0 || height < 0 || width > kMaxPictureSide || height > kMaxPictureSide) return false;
    return unknown_ok || (width > 0 && height > 0);
}

namespace {

int CodecProps(int codec_id)
{
    const AVCodecDescriptor* desc = avcodec_descriptor_get(static_cast<AVCodecID>(codec_id));
    return desc != nullptr ? desc->props : 0;
}

} // namespace

bool CodecReorders(int codec_id) { return (CodecProps(codec_id) & AV_CODEC_PROP_REORDER) != 0; }
bool CodecIntraOnly(int codec_id) { return (CodecProps(codec_id) & AV_CODEC_PROP_INTRA_ONLY) != 0; }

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
    const int opened = policy.fail_with != 0 ? policy.fail_with : avcodec_open2(dec, codec, nullptr);
    if (opened < 0) {
        avcodec_free_context(&dec);
        return failed(opened);
    }
    *why = DeviceError::None;
    return dec;
}

int SendPacket(AVCodecContext* dec, const AVPacket* pkt, const std::function<void()>& receive)
{
    int r = avcodec_send_packet(dec, pkt);
    if (r == AVERROR(EAGAIN)) {
        receive();
        r = avcodec_send_packet(dec, pkt);
    }
    return r;
}

int FrameThreadDelay(const AVCodecContext* dec)
{
    return (dec->active_thread_type & FF_THREAD_FRAME) != 0 ? std::clamp(dec->thread_count, 0, 64) : 0;
}

void Display::Reset()
{
    scaler_.Reset();
    picture_ = QImage();
    frame_w_ = frame_h_ = w_ = h_ = 0;
}

void Display::SetFrameSize(int width, int height)
{
    frame_w_ = width;
    frame_h_ = height;
    w_ = width;
    h_ = height;
}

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
    std::erase_if(skipped_, [t](int r) { return r < t; });
}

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
    last_ = -1;
    stride_ = repeats_ = 0;
    skipped_.clear();
}

} // namespace mci
