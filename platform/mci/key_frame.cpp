#include "mci/key_frame.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

#include "mci/checked_time.h"
#include "mci/device_core.h"
#include "mci/mplayer.h"
#include "mci/picture_scaler.h"
#include "vcl/bitmap.h"
#include "vcl/canvas_backend.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
}

namespace mci {

namespace {

// Where the file declares no running time, the search for a picture that is not uniform ends
// this far after the start.
constexpr double kUndeclaredSearchSeconds = 30.0;
// The deviation is measured on at most about this many pixels, evenly spread.
constexpr std::int64_t kDeviationSamples = 1 << 18;

struct DecoderFreer {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct PacketFreer {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
using PacketPtr = std::unique_ptr<AVPacket, PacketFreer>;

std::int64_t Pts(const AVPacket* p) { return p->pts != AV_NOPTS_VALUE ? p->pts : p->dts; }

// The stream's key packets in file order, one put back at most.
class KeyPackets {
public:
    KeyPackets(AVFormatContext* fmt, int stream) : fmt_(fmt), stream_(stream) {}
    PacketPtr Next()
    {
        if (back_) return std::move(back_);
        PacketPtr p(av_packet_alloc());
        while (p && av_read_frame(fmt_, p.get()) >= 0) {
            if (p->stream_index == stream_ && (p->flags & AV_PKT_FLAG_KEY)) return p;
            av_packet_unref(p.get());
        }
        return nullptr;
    }
    void PutBack(PacketPtr p) { back_ = std::move(p); }
    // After a seek.
    void Drop() { back_.reset(); }

private:
    AVFormatContext* fmt_;
    int stream_;
    PacketPtr back_;
};

// The index's key frame at or before `ts` (AVSEEK_FLAG_BACKWARD), or at or after it (0).
const AVIndexEntry* KeyEntry(AVStream* st, std::int64_t ts, int flags)
{
    const int i = av_index_search_timestamp(st, ts, flags);
    const AVIndexEntry* e = i >= 0 ? avformat_index_get_entry(st, i) : nullptr;
    return e != nullptr && (e->flags & AVINDEX_KEYFRAME) ? e : nullptr;
}

// Standard deviation of values fed one by one.
class Deviation {
public:
    void Add(double v)
    {
        sum_ += v;
        squares_ += v * v;
        ++n_;
    }
    double Value() const
    {
        if (n_ == 0) return 0;
        const double mean = sum_ / n_;
        return std::sqrt(std::max(0.0, squares_ / n_ - mean * mean));
    }

private:
    double sum_ = 0, squares_ = 0;
    std::int64_t n_ = 0;
};

int SampleStep(int w, int h)
{
    const double pixels = static_cast<double>(w) * h;
    return std::max(1, static_cast<int>(std::sqrt(pixels / kDeviationSamples)));
}

// The deviation of the frame's own 8-bit luma plane; -1 where the frame keeps no such plane.
double PlaneLumaDeviation(const AVFrame* f)
{
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(f->format));
    if (d == nullptr || (d->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_BITSTREAM)) ||
        d->comp[0].plane != 0 || d->comp[0].depth != 8 || d->comp[0].step != 1 || d->comp[0].offset != 0 ||
        f->data[0] == nullptr)
        return -1;
    const int step = SampleStep(f->width, f->height);
    Deviation dev;
    for (int y = 0; y < f->height; y += step) {
        const std::uint8_t* row = f->data[0] + static_cast<std::ptrdiff_t>(y) * f->linesize[0];
        for (int x = 0; x < f->width; x += step) dev.Add(row[x]);
    }
    return dev.Value();
}

double PictureLumaDeviation(const QImage& p)
{
    const int step = SampleStep(p.width(), p.height());
    Deviation dev;
    for (int y = 0; y < p.height(); y += step) {
        const uchar* row = p.constScanLine(y);
        for (int x = 0; x < p.width(); x += step) {
            const uchar* px = row + 3 * x;
            dev.Add(0.299 * px[0] + 0.587 * px[1] + 0.114 * px[2]);
        }
    }
    return dev.Value();
}

// The frame's display size fitted into side x side, never enlarged, at least one pixel a side.
void FitSize(const AVFrame* f, AVRational sar, int side, int* w, int* h)
{
    double dw = f->width;
    if (sar.num > 0 && sar.den > 0) dw = dw * sar.num / sar.den;
    const double dh = f->height;
    const double scale = std::min(1.0, std::min(side / dw, side / dh));
    *w = std::clamp(static_cast<int>(std::lround(dw * scale)), 1, side);
    *h = std::clamp(static_cast<int>(std::lround(dh * scale)), 1, side);
}

// The picture of one key packet, decoded on its own.
FramePtr DecodeAlone(AVCodecContext* dec, const AVPacket* pkt)
{
    avcodec_flush_buffers(dec);
    if (avcodec_send_packet(dec, pkt) < 0) return nullptr;
    avcodec_send_packet(dec, nullptr);   // a decoder that holds pictures back gives this one up
    FramePtr f(av_frame_alloc());
    if (!f || avcodec_receive_frame(dec, f.get()) < 0) return nullptr;
    return f;
}

} // namespace

DeviceError RepresentativeKeyFrame(const std::string& path, int side, KeyFramePicture* out)
{
    std::int64_t file_size = 0;
    if (const DeviceError e = CheckFile(path, &file_size); e != DeviceError::None) return e;
    if (side <= 0) return DeviceError::OutOfRange;

    FormatPtr fmt;
    const AVCodec* codec = nullptr;
    int vs = -1;
    {
        AVFormatContext* raw = nullptr;
        int err = OpenInput(&raw, path, nullptr);
        if (err < 0) return MapOpenError(err);
        fmt.reset(raw);
        if (raw->probe_score < kMinProbeScore) return DeviceError::NotAVideo;
        vs = FindVideoStream(raw, &codec);
        // Most headers describe the stream fully; reading packets to learn it costs more than
        // the rest of the work, so only where they do not.
        if (vs < 0 || raw->streams[vs]->codecpar->width <= 0) {
            err = avformat_find_stream_info(raw, nullptr);
            if (err < 0) return MapOpenError(err);
            vs = FindVideoStream(raw, &codec);
        }
    }
    if (vs == -1) return DeviceError::NoVideoStream;
    if (vs < 0) return DeviceError::UnsupportedCodec;
    DiscardOtherStreams(fmt.get(), vs);
    AVStream* st = fmt->streams[vs];
    const AVRational tb = st->time_base;

    DecoderPolicy policy;
    policy.show_all = true;   // a key frame is whole by itself, whatever came before it
    DeviceError why = DeviceError::None;
    std::unique_ptr<AVCodecContext, DecoderFreer> dec(OpenVideoDecoder(codec, st, policy, &why));
    if (!dec) return why;

    std::int64_t start = st->start_time;
    if (start == AV_NOPTS_VALUE)
        start = fmt->start_time != AV_NOPTS_VALUE ? av_rescale_q(fmt->start_time, AV_TIME_BASE_Q, tb) : 0;
    std::int64_t length = fmt->duration > 0 ? av_rescale_q(fmt->duration, AV_TIME_BASE_Q, tb) : 0;
    if (length <= 0 && st->duration > 0) length = st->duration;
    const std::int64_t target = SaturatedAdd(start, length / 10);
    const std::int64_t limit = length > 0 ? SaturatedAdd(start, length / 2)
                                          : SaturatedAdd(start, av_rescale_q(static_cast<std::int64_t>(kUndeclaredSearchSeconds * 1000),
                                                                     AVRational{1, 1000}, tb));

    KeyPackets keys(fmt.get(), vs);
    PacketPtr pick;
    if (length > 0) {
        // The key frame before the target (the demuxer reads a Matroska file's cues at its
        // first seek), then the one after it, and the nearer of the two.
        av_seek_frame(fmt.get(), vs, target, AVSEEK_FLAG_BACKWARD);
        pick = keys.Next();
        if (pick && Pts(pick.get()) != AV_NOPTS_VALUE && Pts(pick.get()) < target) {
            // Decided where the index can tell; where it cannot, or a seek by it does not
            // land on a later key frame, on over the key packets.
            bool decided = false;
            if (avformat_index_get_entries_count(st) > 0) {
                // The index times can be decode times: the step from this key frame to the
                // next one is what they tell.
                const std::int64_t at = pick->dts != AV_NOPTS_VALUE ? pick->dts : pick->pts;
                const AVIndexEntry* here = KeyEntry(st, at, AVSEEK_FLAG_BACKWARD);
                const AVIndexEntry* next = KeyEntry(st, SaturatedAdd(at, 1), 0);
                const std::int64_t next_pts =
                    next != nullptr ? SaturatedAdd(Pts(pick.get()), SaturatedSub(next->timestamp, here ? here->timestamp : at)) : INT64_MAX;
                if (next == nullptr || SaturatedSub(next_pts, target) >= SaturatedSub(target, Pts(pick.get())) || next_pts > limit) {
                    decided = here != nullptr;
                } else if (av_seek_frame(fmt.get(), vs, next_pts, AVSEEK_FLAG_BACKWARD) >= 0) {
                    keys.Drop();
                    PacketPtr after = keys.Next();
                    if (after && Pts(after.get()) > Pts(pick.get())) {
                        pick = std::move(after);
                        decided = true;
                    } else if (after) {
                        keys.PutBack(std::move(after));
                    }
                }
            }
            while (!decided) {
                PacketPtr after = keys.Next();
                if (!after) break;
                if (Pts(after.get()) == AV_NOPTS_VALUE) {
                    keys.PutBack(std::move(after));
                    break;
                }
                if (Pts(after.get()) <= target) {
                    if (Pts(after.get()) > Pts(pick.get())) pick = std::move(after);
                    continue;
                }
                if (SaturatedSub(Pts(after.get()), target) < SaturatedSub(target, Pts(pick.get())))
                    pick = std::move(after);
                else
                    keys.PutBack(std::move(after));
                decided = true;
            }
        }
    } else {
        pick = keys.Next();
    }

    FramePtr first, chosen;
    double first_dev = 0, chosen_dev = 0;
    PictureScaler scaler;
    bool tried = false;
    for (PacketPtr pkt = std::move(pick); pkt; pkt = keys.Next()) {
        // Past the first half nothing is tried, decoded or not: a stream that decodes nowhere
        // is not read to its end.
        const std::int64_t ts = Pts(pkt.get());
        if (tried && (ts == AV_NOPTS_VALUE || ts > limit)) break;
        tried = true;
        FramePtr f = DecodeAlone(dec.get(), pkt.get());
        if (!f) continue;
        if (f->best_effort_timestamp == AV_NOPTS_VALUE) f->best_effort_timestamp = ts;
        double dev = PlaneLumaDeviation(f.get());
        if (dev < 0) {
            // No luma plane of its own: measured on the picture at the frame's size instead.
            QImage p;
            if (scaler.Present(f.get(), f->width, f->height, p) != DeviceError::None) continue;
            dev = PictureLumaDeviation(p);
        }
        if (dev >= kUniformDeviation) {
            chosen = std::move(f);
            chosen_dev = dev;
            break;
        }
        if (!first) {
            first = std::move(f);
            first_dev = dev;
        }
    }
    if (!chosen) {
        if (!first) return DeviceError::DecodeFailed;
        chosen = std::move(first);
        chosen_dev = first_dev;
    }
    const std::int64_t chosen_ts = chosen->best_effort_timestamp;

    AVRational sar = chosen->sample_aspect_ratio;
    if (sar.num <= 0) sar = st->sample_aspect_ratio;
    int w = 0, h = 0;
    FitSize(chosen.get(), sar, side, &w, &h);
    scaler.Reset();
    if (const DeviceError e = scaler.Present(chosen.get(), w, h, out->picture); e != DeviceError::None) return e;
    out->seconds = chosen_ts == AV_NOPTS_VALUE ? 0 : av_q2d(tb) * static_cast<double>(chosen_ts - start);
    out->deviation = chosen_dev;
    return DeviceError::None;
}

void LoadRepresentativeFrame(const std::string& path, int side, TBitmap* bitmap)
{
    KeyFramePicture kf;
    const DeviceError e = RepresentativeKeyFrame(path, side, &kf);
    if (e != DeviceError::None) throw EMCIDeviceError(DeviceErrorText(e));
    bitmap->SetPixelFormat(pf24bit);
    bitmap->SetSize(kf.picture.width(), kf.picture.height());
    BitmapImage(bitmap) = kf.picture.convertToFormat(QImage::Format_RGB32);
    BitmapChanged(bitmap);
}

} // namespace mci
