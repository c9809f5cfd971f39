#include "mci/container_device.h"
#include "mci/device_core.h"
#include "mci/picture_size.h"
#include "mci/picture_skipper.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <deque>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
}

namespace mci {

namespace {

// A demuxer that guesses this weakly (text read as a terminal animation, say) has not really
// recognised the file.
constexpr int kMinProbeScore = AVPROBE_SCORE_RETRY + 1;
// Pictures kept past the last request; a damaged stream cannot pile up more.
constexpr int kMaxPending = 32;

struct FormatCloser {
    void operator()(AVFormatContext* f) const { avformat_close_input(&f); }
};
using FormatPtr = std::unique_ptr<AVFormatContext, FormatCloser>;

struct Key {
    std::int64_t pts = 0;
    std::int64_t dts = AV_NOPTS_VALUE;
};

// The frames of the video stream in presentation order, in the stream's time base.
struct FrameTable {
    std::vector<std::int64_t> pts;   // ascending, distinct
    std::vector<Key> keys;           // ascending by pts
    std::int64_t end = AV_NOPTS_VALUE;   // where the last frame ends
    bool scanned = false;
};

DeviceError OpenFormat(const std::string& path, std::int64_t file_size, FormatPtr* out)
{
    AVFormatContext* raw = nullptr;
    int err = 0;
    {
        AllocationCap cap(file_size);
        err = OpenInput(&raw, path, nullptr);
        if (err >= 0 && raw->probe_score < kMinProbeScore) {
            avformat_close_input(&raw);
            err = AVERROR_INVALIDDATA;
        }
        if (err >= 0) err = avformat_find_stream_info(raw, nullptr);
    }
    if (err < 0) {
        if (raw) avformat_close_input(&raw);
        return MapOpenError(err);
    }
    // A packet cut short by the file's end decodes to half a picture over a stale buffer.
    raw->flags |= AVFMT_FLAG_DISCARD_CORRUPT;
    out->reset(raw);
    return DeviceError::None;
}

// Whether the file's first bytes name a container the library knows, though it fails to read it.
bool LooksLikeContainer(const std::string& path)
{
    std::vector<unsigned char> head(4096 + AVPROBE_PADDING_SIZE, 0);
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    const std::size_t got = std::fread(head.data(), 1, 4096, f);
    std::fclose(f);
    AVProbeData pd{};
    pd.filename = "";
    pd.buf = head.data();
    pd.buf_size = static_cast<int>(got);
    int score = 0;
    return got > 0 && av_probe_input_format3(&pd, 1, &score) != nullptr && score >= kMinProbeScore;
}

// Before the first packet of the stream, as far as the demuxer can tell.
bool SeekStart(AVFormatContext* fmt, int vs, const FrameTable& t)
{
    std::int64_t lowest = t.pts.empty() ? 0 : t.pts.front();
    if (!t.keys.empty() && t.keys.front().dts != AV_NOPTS_VALUE) lowest = std::min(lowest, t.keys.front().dts);
    AVStream* st = fmt->streams[vs];
    if (avformat_index_get_entries_count(st) > 0) lowest = std::min(lowest, avformat_index_get_entry(st, 0)->timestamp);
    return av_seek_frame(fmt, vs, lowest, AVSEEK_FLAG_BACKWARD) >= 0;
}

bool Reorders(const AVStream* st)
{
    const AVCodecDescriptor* desc = avcodec_descriptor_get(st->codecpar->codec_id);
    const bool may = desc == nullptr || (desc->props & AV_CODEC_PROP_REORDER) != 0;
    return may && st->codecpar->video_delay != 0;
}

void Finish(FrameTable* t)
{
    std::sort(t->pts.begin(), t->pts.end());
    t->pts.erase(std::unique(t->pts.begin(), t->pts.end()), t->pts.end());
    std::sort(t->keys.begin(), t->keys.end(), [](const Key& a, const Key& b) { return a.pts < b.pts; });
}

// The QuickTime family's sample table lists every frame. Its times are decode times, which are
// the presentation times shifted by one constant when the codec does not reorder.
bool TableFromIndex(AVFormatContext* fmt, int vs, AVPacket* pkt, FrameTable* t)
{
    AVStream* st = fmt->streams[vs];
    if (std::strstr(fmt->iformat->name, "mov") == nullptr || Reorders(st)) return false;
    const int count = avformat_index_get_entries_count(st);
    if (count <= 0 || (st->nb_frames > 0 && st->nb_frames != count)) return false;

    std::int64_t shift = 0;
    bool found = false;
    for (int guard = 0; guard < 4096; ++guard) {
        if (av_read_frame(fmt, pkt) < 0) break;
        const bool mine = pkt->stream_index == vs && !(pkt->flags & AV_PKT_FLAG_DISCARD);
        if (mine && pkt->pts != AV_NOPTS_VALUE && pkt->dts != AV_NOPTS_VALUE) shift = pkt->pts - pkt->dts;
        av_packet_unref(pkt);
        if (mine) {
            found = true;
            break;
        }
    }
    // The caller reads the packets from the start again where this gives up.
    SeekStart(fmt, vs, *t);
    if (!found) return false;
    t->pts.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const AVIndexEntry* e = avformat_index_get_entry(st, i);
        if (!e || (e->flags & AVINDEX_DISCARD_FRAME)) continue;
        const std::int64_t p = e->timestamp + shift;
        t->pts.push_back(p);
        if (e->flags & AVINDEX_KEYFRAME) t->keys.push_back(Key{p, e->timestamp});
    }
    if (t->pts.empty()) return false;
    Finish(t);
    if (st->duration != AV_NOPTS_VALUE && st->duration > 0) t->end = t->pts.front() + st->duration;
    return true;
}

// One pass over the packets' headers; the packet data is read but never decoded. The entries
// are bounded by the file's size (every packet takes several bytes in the file) and by a count
// far beyond any real video (twenty million frames: nine days at 25 per second).
DeviceError TableFromScan(AVFormatContext* fmt, int vs, AVPacket* pkt, std::int64_t file_size, FrameTable* t)
{
    t->scanned = true;
    const std::int64_t limit = std::min<std::int64_t>(file_size / 8 + 16, 20'000'000);
    std::int64_t end = AV_NOPTS_VALUE;
    while (av_read_frame(fmt, pkt) >= 0) {
        if (pkt->stream_index == vs && !(pkt->flags & AV_PKT_FLAG_DISCARD)) {
            const std::int64_t p = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
            if (p != AV_NOPTS_VALUE) {
                if (static_cast<std::int64_t>(t->pts.size()) >= limit) {
                    av_packet_unref(pkt);
                    break;
                }
                try {
                    t->pts.push_back(p);
                    if (pkt->flags & AV_PKT_FLAG_KEY) t->keys.push_back(Key{p, pkt->dts});
                } catch (const std::bad_alloc&) {
                    av_packet_unref(pkt);
                    return DeviceError::OutOfMemory;
                }
                const std::int64_t e = p + std::max<std::int64_t>(0, pkt->duration);
                if (end == AV_NOPTS_VALUE || e > end) end = e;
            }
        }
        av_packet_unref(pkt);
    }
    Finish(t);
    if (end != AV_NOPTS_VALUE && !t->pts.empty() && end > t->pts.back()) t->end = end;
    return DeviceError::None;
}

// Reads a file as it is up to the end of its header, then hands out zeros for whatever is read
// after it: the sample data, which a pass over the sample times never needs.
struct HeaderOnlyInput {
    int fd = -1;
    std::int64_t pos = 0, size = 0;
    bool header_read = false;

    static int Read(void* opaque, uint8_t* buf, int n)
    {
        auto* in = static_cast<HeaderOnlyInput*>(opaque);
        const std::int64_t left = in->size - in->pos;
        if (left <= 0 || n <= 0) return AVERROR_EOF;
        n = static_cast<int>(std::min<std::int64_t>(n, left));
        // Past the header only frame data is read, into packets whose bytes nobody looks at
        // (no parser runs on them): it is neither read from the file nor filled in.
        if (!in->header_read) {
            const ssize_t r = ::pread(in->fd, buf, static_cast<std::size_t>(n), in->pos);
            if (r <= 0) return AVERROR_EOF;
            n = static_cast<int>(r);
        }
        in->pos += n;
        return n;
    }

    static std::int64_t Seek(void* opaque, std::int64_t offset, int whence)
    {
        auto* in = static_cast<HeaderOnlyInput*>(opaque);
        if (whence == AVSEEK_SIZE) return in->size;
        std::int64_t to = offset;
        switch (whence & ~AVSEEK_FORCE) {
        case SEEK_SET: break;
        case SEEK_CUR: to = in->pos + offset; break;
        case SEEK_END: to = in->size + offset; break;
        default: return AVERROR(EINVAL);
        }
        if (to < 0) return AVERROR(EINVAL);
        in->pos = to;
        return to;
    }
};

// The QuickTime family keeps every frame's decode time and composition offset in its sample
// table, but FFmpeg's reader hands the presentation times out only with the packets. A second
// reader of the same file whose input stops at the end of the header gives those packets
// without reading their data. Its times are checked against the real reader's index.
bool TableFromSampleTimes(AVFormatContext* fmt, int vs, const std::string& path, std::int64_t file_size, FrameTable* t)
{
    AVStream* st = fmt->streams[vs];
    if (std::strstr(fmt->iformat->name, "mov") == nullptr) return false;
    const int count = avformat_index_get_entries_count(st);
    if (count <= 0 || st->nb_frames != count) return false;   // fragments come with the packets

    HeaderOnlyInput in;
    in.size = file_size;
    in.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (in.fd < 0) return false;
    // Small: a read larger than the buffer goes straight to the packet, without a copy.
    constexpr int kBuffer = 4096;
    auto* buffer = static_cast<unsigned char*>(av_malloc(kBuffer));
    AVIOContext* io = buffer ? avio_alloc_context(buffer, kBuffer, 0, &in, &HeaderOnlyInput::Read, nullptr, &HeaderOnlyInput::Seek) : nullptr;
    AVFormatContext* times = io ? avformat_alloc_context() : nullptr;
    bool ok = false;
    if (times) {
        times->pb = io;
        times->flags |= AVFMT_FLAG_NOPARSE | AVFMT_FLAG_NOFILLIN;
        AllocationCap cap(file_size);
        const int opened = avformat_open_input(&times, "", fmt->iformat, nullptr);   // our own input
        ok = opened >= 0 && static_cast<int>(times->nb_streams) == static_cast<int>(fmt->nb_streams);
    } else if (!io) {
        av_free(buffer);
    }
    std::vector<std::pair<std::int64_t, std::int64_t>> by_dts;   // decode time, presentation time
    std::int64_t end = AV_NOPTS_VALUE;
    if (ok) {
        in.header_read = true;
        DiscardOtherStreams(times, vs);
        AVPacket* pkt = av_packet_alloc();
        while (ok && pkt && av_read_frame(times, pkt) >= 0) {
            if (pkt->stream_index == vs && !(pkt->flags & AV_PKT_FLAG_DISCARD)) {
                if (pkt->pts == AV_NOPTS_VALUE || pkt->dts == AV_NOPTS_VALUE || static_cast<int>(by_dts.size()) >= count) ok = false;
                else by_dts.emplace_back(pkt->dts, pkt->pts);
                const std::int64_t e = pkt->pts + std::max<std::int64_t>(0, pkt->duration);
                if (end == AV_NOPTS_VALUE || e > end) end = e;
            }
            av_packet_unref(pkt);
        }
        av_packet_free(&pkt);
    }
    if (times) avformat_close_input(&times);
    if (io) {
        av_freep(&io->buffer);
        avio_context_free(&io);
    }
    ::close(in.fd);
    if (!ok || by_dts.empty()) return false;

    // The same frames as the index lists, by decode time, one each.
    std::sort(by_dts.begin(), by_dts.end());
    std::vector<std::int64_t> listed;
    std::vector<std::int64_t> key_dts;
    listed.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const AVIndexEntry* e = avformat_index_get_entry(st, i);
        if (!e || (e->flags & AVINDEX_DISCARD_FRAME)) continue;
        listed.push_back(e->timestamp);
        if (e->flags & AVINDEX_KEYFRAME) key_dts.push_back(e->timestamp);
    }
    std::sort(listed.begin(), listed.end());
    if (listed.size() != by_dts.size()) return false;
    for (std::size_t i = 0; i < listed.size(); ++i) {
        if (listed[i] != by_dts[i].first || (i > 0 && listed[i] == listed[i - 1])) return false;
    }
    t->pts.reserve(by_dts.size());
    for (const auto& [d, p] : by_dts) t->pts.push_back(p);
    for (std::int64_t d : key_dts) {
        auto it = std::lower_bound(by_dts.begin(), by_dts.end(), std::make_pair(d, INT64_MIN));
        if (it != by_dts.end() && it->first == d) t->keys.push_back(Key{it->second, d});
    }
    Finish(t);
    if (t->pts.size() != by_dts.size()) return false;   // two frames at one time
    if (st->duration != AV_NOPTS_VALUE && st->duration > 0) t->end = t->pts.front() + st->duration;
    else if (end != AV_NOPTS_VALUE && end > t->pts.back()) t->end = end;
    return true;
}

DeviceError BuildTable(AVFormatContext* fmt, int vs, const std::string& path, std::int64_t file_size, FrameTable* t)
{
    AVPacket* pkt = av_packet_alloc();
    if (!pkt) return DeviceError::OutOfMemory;
    DeviceError e = DeviceError::None;
    if (!TableFromIndex(fmt, vs, pkt, t)) {
        *t = FrameTable{};
        if (!TableFromSampleTimes(fmt, vs, path, file_size, t)) {
            *t = FrameTable{};
            e = TableFromScan(fmt, vs, pkt, file_size, t);
        }
    }
    av_packet_free(&pkt);
    return e;
}

// A constant rate whose times the time base cannot hold exactly (29.97 in milliseconds) still
// steps by one tick at most.
bool EvenlySpaced(const FrameTable& t)
{
    if (t.pts.size() < 3) return true;
    // Ascending times: the steps are differences of unsigned values, which cannot overflow.
    std::uint64_t lo = UINT64_MAX, hi = 0;
    for (std::size_t i = 1; i < t.pts.size(); ++i) {
        const std::uint64_t d = static_cast<std::uint64_t>(t.pts[i]) - static_cast<std::uint64_t>(t.pts[i - 1]);
        lo = std::min(lo, d);
        hi = std::max(hi, d);
    }
    return hi - lo <= 1;
}

// The mean frame rate: the container's, else frames over the presented time.
AVRational MeanRate(const AVStream* st, const FrameTable& t)
{
    AVRational r = st->avg_frame_rate;
    if (r.num > 0 && r.den > 0) return r;
    if (t.pts.size() >= 2) {
        const std::int64_t span = (t.end != AV_NOPTS_VALUE ? t.end : t.pts.back()) - t.pts.front();
        const std::int64_t frames = static_cast<std::int64_t>(t.pts.size()) - (t.end != AV_NOPTS_VALUE ? 0 : 1);
        if (span > 0 && st->time_base.num > 0) {
            av_reduce(&r.num, &r.den, frames * st->time_base.den, span * st->time_base.num, INT_MAX);
            if (r.num > 0 && r.den > 0) return r;
        }
    }
    r.num = st->r_frame_rate.num;
    r.den = st->r_frame_rate.den;
    if (r.num > 0 && r.den > 0) return r;
    return AVRational{25, 1};
}

} // namespace

struct ContainerDevice::Impl {
    FormatPtr fmt;
    std::string path;
    std::int64_t file_size = 0;
    AVCodecContext* dec = nullptr;
    const AVCodec* decoder = nullptr;
    AVPacket* pkt = nullptr;
    AVFrame* scratch = nullptr;
    Display display;
    int vs = -1;
    AVRational tb{1, 1};
    int width = 0, height = 0;
    AVRational rate{25, 1};
    FrameTable table;
    bool even = true;   // every frame one slot after the one before

    // Decoding run.
    bool run_valid = false;
    bool drained = false;
    bool have_lookahead = false;       // pkt holds the first packet after a seek
    std::int64_t run_start = INT64_MIN;   // pictures before it (an open GOP's leading ones) are not trusted
    std::int64_t run_front = INT64_MIN;   // latest picture time the run has produced
    std::int64_t fed_key = INT64_MIN;     // presentation time of the last key packet fed
    std::deque<std::pair<std::int64_t, FramePtr>> pending;   // pictures past the last request
    PictureSkipper skipper;
    bool request_skipped = false;   // this request has left a packet undecoded

    FramePtr shown;
    int shown_n = -1;
    int current_frame = -1;
    DeviceStats stats;

    ~Impl() { Close(); }

    void Close()
    {
        pending.clear();
        shown.reset();
        if (scratch) av_frame_free(&scratch);
        if (pkt) av_packet_free(&pkt);
        if (dec) avcodec_free_context(&dec);
        fmt.reset();
        decoder = nullptr;
        vs = -1;
        width = height = 0;
        table = FrameTable{};
        even = true;
        run_valid = drained = have_lookahead = false;
        skipper.Close();
        shown_n = current_frame = -1;
        display.Reset();
        stats = DeviceStats{};
    }

    DeviceError Fail(DeviceError e)
    {
        Close();
        return e;
    }

    DeviceError Open(const std::string& p)
    {
        Close();
        path = p;
        DeviceError e = CheckFile(path, &file_size);
        if (e != DeviceError::None) return e;
        e = OpenFormat(path, file_size, &fmt);
        if (e != DeviceError::None) return Fail(e);
        const AVCodec* codec = nullptr;
        const int found = FindVideoStream(fmt.get(), &codec);
        if (found == -2) return Fail(DeviceError::UnsupportedCodec);
        if (found < 0) return Fail(DeviceError::NoVideoStream);
        vs = found;
        AVStream* st = fmt->streams[vs];
        const AVCodecParameters* par = st->codecpar;
        if (!DeclaredSizeUsable(par->width, par->height, false)) return Fail(DeviceError::UnsupportedCodec);
        if (st->time_base.num <= 0 || st->time_base.den <= 0) return Fail(DeviceError::NotAVideo);
        width = par->width;
        height = par->height;
        tb = st->time_base;
        decoder = codec;
        DiscardOtherStreams(fmt.get(), vs);

        e = BuildTable(fmt.get(), vs, path, file_size, &table);
        if (e != DeviceError::None) return Fail(e);
        if (table.pts.empty()) return Fail(DeviceError::NoVideoStream);
        rate = MeanRate(st, table);
        even = EvenlySpaced(table);

        pkt = av_packet_alloc();
        scratch = av_frame_alloc();
        if (!pkt || !scratch) return Fail(DeviceError::OutOfMemory);
        if (!OpenDecoder()) return Fail(DeviceError::UnsupportedCodec);
        skipper.Open(par->codec_id, par->extradata, par->extradata_size);
        display.SetFrameSize(width, height);
        return DeviceError::None;
    }

    bool OpenDecoder()
    {
        if (dec) avcodec_free_context(&dec);
        // After a seek to an open GOP's I frame the decoder would hold back pictures until it
        // trusts its references; the pictures from the key frame on are whole, and the ones
        // before it are dropped by time here.
        DecoderPolicy policy;
        policy.show_all = true;
        // Frame threads too, where pictures depend on others: most of these files hold one
        // slice a picture, which slice threads alone decode on one core. Intra-only codecs,
        // whose runs start at any frame, keep slice threads.
        policy.frame_threads = !CodecIntraOnly(decoder->id);
        dec = OpenVideoDecoder(decoder, fmt->streams[vs], policy);
        return dec != nullptr;
    }

    void ResetRun()
    {
        if (have_lookahead) av_packet_unref(pkt);
        have_lookahead = false;
        if (dec) avcodec_flush_buffers(dec);
        pending.clear();
        run_valid = false;
        drained = false;
        run_start = run_front = fed_key = INT64_MIN;
        skipper.StartRun();
    }

    // Reads the next packet of the video stream into pkt; false at the end.
    bool NextPacket()
    {
        if (have_lookahead) {
            have_lookahead = false;
            return true;
        }
        for (;;) {
            if (av_read_frame(fmt.get(), pkt) < 0) return false;
            if (pkt->stream_index == vs && pkt->size > 0) return true;
            av_packet_unref(pkt);
        }
    }

    static std::int64_t PacketTime(const AVPacket* p) { return p->pts != AV_NOPTS_VALUE ? p->pts : p->dts; }

    // Positions the run at key k, or at an earlier one when the demuxer lands past it. Demuxers
    // seek by presentation or by decode times: the first try takes the key's presentation time,
    // which lands on the key itself where it can.
    bool SeekKey(int k)
    {
        for (int tries = 0; k > 0 && tries < 6; ++tries) {
            const Key& key = table.keys[static_cast<std::size_t>(k)];
            const bool by_pts = tries % 2 == 0;
            if (!by_pts && (key.dts == AV_NOPTS_VALUE || key.dts >= key.pts)) {
                --k;
                continue;
            }
            const std::int64_t ts = by_pts ? key.pts : key.dts;
            ResetRun();
            ++stats.seeks;
            const bool landed = av_seek_frame(fmt.get(), vs, ts, AVSEEK_FLAG_BACKWARD) >= 0 && NextPacket();
            if (landed) {
                const std::int64_t first = PacketTime(pkt);
                if ((pkt->flags & AV_PKT_FLAG_KEY) && first != AV_NOPTS_VALUE && first <= key.pts) {
                    have_lookahead = true;
                    run_valid = true;
                    run_start = first;
                    fed_key = first;
                    return true;
                }
                av_packet_unref(pkt);
            }
            if (!by_pts) --k;
        }
        return Rewind();
    }

    // Back to the first packet; reading the header again always gets there.
    bool Rewind()
    {
        ResetRun();
        ++stats.restarts;
        if (SeekStart(fmt.get(), vs, table) && NextPacket()) {
            const std::int64_t first = PacketTime(pkt);
            if (first != AV_NOPTS_VALUE && first <= table.pts.front()) {
                have_lookahead = true;
                run_valid = true;
                return true;
            }
            av_packet_unref(pkt);
        }
        FormatPtr again;
        if (OpenFormat(path, file_size, &again) != DeviceError::None || static_cast<int>(again->nb_streams) <= vs) return false;
        fmt = std::move(again);
        DiscardOtherStreams(fmt.get(), vs);
        run_valid = true;
        return true;
    }

    void Receive()
    {
        for (;;) {
            if (avcodec_receive_frame(dec, scratch) < 0) return;
            std::int64_t t = scratch->pts != AV_NOPTS_VALUE ? scratch->pts : scratch->best_effort_timestamp;
            // A picture the decoder knows to be damaged is no frame to show.
            const bool damaged = (scratch->flags & AV_FRAME_FLAG_CORRUPT) || scratch->decode_error_flags != 0;
            if (t == AV_NOPTS_VALUE || t < run_start || damaged) {
                av_frame_unref(scratch);
                continue;
            }
            run_front = std::max(run_front, t);
            FramePtr f(av_frame_alloc());
            if (!f) {
                av_frame_unref(scratch);
                continue;
            }
            av_frame_move_ref(f.get(), scratch);
            auto at = std::find_if(pending.begin(), pending.end(), [&](const auto& e) { return e.first > t; });
            pending.emplace(at, t, std::move(f));
            if (pending.size() > static_cast<std::size_t>(kMaxPending)) pending.pop_front();
        }
    }

    // 1: the picture for t is in `out`; 0: it never came; -1: decode further.
    int TakePending(std::int64_t t, FramePtr* out)
    {
        while (!pending.empty() && pending.front().first < t) pending.pop_front();
        if (pending.empty()) return drained ? 0 : -1;
        if (pending.front().first == t) {
            *out = std::move(pending.front().second);
            pending.pop_front();
            return 1;
        }
        return 0;
    }

    // The frame shown at presentation time p, or -1.
    int FrameOf(std::int64_t p) const
    {
        const auto it = std::lower_bound(table.pts.begin(), table.pts.end(), p);
        return it != table.pts.end() && *it == p ? static_cast<int>(it - table.pts.begin()) : -1;
    }

    // Feeds packets until the picture of frame n (at time t) has come out: 1, it is in `out`;
    // 0, it never came.
    int Decode(int n, std::int64_t t, FramePtr* out)
    {
        for (;;) {
            const int r = TakePending(t, out);
            if (r >= 0) return r;
            if (!NextPacket()) {
                avcodec_send_packet(dec, nullptr);
                Receive();
                drained = true;
                continue;
            }
            if ((pkt->flags & AV_PKT_FLAG_KEY) && PacketTime(pkt) != AV_NOPTS_VALUE)
                fed_key = std::max(fed_key, PacketTime(pkt));
            const PictureSkipper::Feed feed = skipper.Next(pkt, FrameOf(pkt->pts), t, n, dec);
            if (feed == PictureSkipper::Feed::Decode) {
                ++stats.packets_decoded;
            } else {
                ++stats.packets_skipped;
                request_skipped = true;
            }
            if (feed == PictureSkipper::Feed::Hold) {
                av_packet_unref(pkt);
                continue;
            }
            dec->skip_frame = feed == PictureSkipper::Feed::Discard ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
            int sr = avcodec_send_packet(dec, pkt);
            if (sr == AVERROR(EAGAIN)) {
                Receive();
                sr = avcodec_send_packet(dec, pkt);
            }
            av_packet_unref(pkt);
            Receive();
        }
    }

    // The last key frame at or before t (0 when none is).
    int KeyFor(std::int64_t t) const
    {
        auto it = std::upper_bound(table.keys.begin(), table.keys.end(), t,
                                   [](std::int64_t v, const Key& k) { return v < k.pts; });
        return std::max(0, static_cast<int>(it - table.keys.begin()) - 1);
    }

    DeviceError ShowFrame(int n)
    {
        if (!fmt) return DeviceError::NotOpen;
        if (n < 0 || n >= static_cast<int>(table.pts.size())) return DeviceError::OutOfRange;
        current_frame = n;
        if (shown && shown_n == n) return Present();
        const std::int64_t t = table.pts[static_cast<std::size_t>(n)];
        const int k = table.keys.empty() ? -1 : KeyFor(t);
        skipper.NoteRequest(n);
        // Decoding on serves a later frame unless its key frame lies beyond the next one the
        // run will meet: starting there is cheaper. A frame passed over ahead needs a new run.
        const bool on = run_valid && !skipper.SkippedAhead(n);
        const bool forward = on && t > run_front && k <= KeyFor(fed_key) + 1 && (!drained || !pending.empty());
        const bool in_pending = on && !pending.empty() && t >= pending.front().first && t <= pending.back().first;
        FramePtr best;
        int r = 0;
        request_skipped = false;
        if (forward || in_pending) r = Decode(n, t, &best);
        if (r != 1 && (k > 0 ? SeekKey(k) : Rewind())) r = Decode(n, t, &best);
        if (r != 1 && request_skipped && skipper.Enabled()) {
            // The frame did not come out (damage?): what shows instead must not depend on what
            // was skipped. Where decoding all brings it, skipping was to blame: the stream
            // decodes all from now on.
            skipper.SetEnabled(false);
            if (k > 0 ? SeekKey(k) : Rewind()) r = Decode(n, t, &best);
            skipper.SetEnabled(r != 1);
        }
        if (r != 1) {
            if (!shown) Present();
            return DeviceError::DecodeFailed;
        }
        shown = std::move(best);
        shown_n = n;
        return Present();
    }

    DeviceError Present()
    {
        return display.Present(shown.get());
    }

    std::int64_t TimeMs(int n) const
    {
        if (table.pts.empty()) return 0;
        n = std::clamp(n, 0, static_cast<int>(table.pts.size()) - 1);
        const std::int64_t d = table.pts[static_cast<std::size_t>(n)] - table.pts.front();
        return av_rescale_q(d, tb, AVRational{1, 1000});
    }
};

ContainerDevice::ContainerDevice() : d_(std::make_unique<Impl>()) {}
ContainerDevice::~ContainerDevice() = default;

DeviceError ContainerDevice::Open(const std::string& path) { return d_->Open(path); }
void ContainerDevice::Close() { d_->Close(); }
bool ContainerDevice::IsOpen() const { return d_->fmt != nullptr; }
int ContainerDevice::Width() const { return d_->width; }
int ContainerDevice::Height() const { return d_->height; }
int ContainerDevice::FrameCount() const { return static_cast<int>(d_->table.pts.size()); }
std::int64_t ContainerDevice::SlotNum() const { return d_->rate.den; }
std::int64_t ContainerDevice::SlotDen() const { return d_->rate.num; }

void ContainerDevice::SetDisplaySize(int width, int height)
{
    if (!d_->display.Resize(width, height)) return;
    if (d_->fmt && (d_->shown || !d_->display.Picture().isNull())) d_->Present();
}

int ContainerDevice::DisplayWidth() const { return d_->display.Width(); }
int ContainerDevice::DisplayHeight() const { return d_->display.Height(); }
DeviceError ContainerDevice::ShowFrame(int n) { return d_->ShowFrame(n); }
int ContainerDevice::CurrentFrame() const { return d_->current_frame; }
const QImage& ContainerDevice::Picture() const { return d_->display.Picture(); }
void ContainerDevice::SetWidePicture(bool wide) { d_->display.SetWide(wide); }
const DeviceStats& ContainerDevice::Stats() const { return d_->stats; }
std::int64_t ContainerDevice::FrameTimeMs(int n) const { return d_->TimeMs(n); }

int ContainerDevice::FrameAtMs(std::int64_t ms) const
{
    // The last frame due by then, in the same milliseconds FrameTimeMs gives.
    int lo = 0, hi = FrameCount() - 1;
    if (hi < 0) return 0;
    while (lo < hi) {
        const int mid = lo + (hi - lo + 1) / 2;
        if (d_->TimeMs(mid) <= ms) lo = mid;
        else hi = mid - 1;
    }
    return lo;
}

bool ContainerDevice::FramesEvenlySpaced() const { return d_->even; }

bool ContainerDevice::TableFromScan() const { return d_->table.scanned; }

void ContainerDevice::SetFrameSkipping(bool on) { d_->skipper.Allow(on); }

DeviceError ReadContainerFacts(const std::string& path, ContainerFacts* facts)
{
    *facts = ContainerFacts{};
    std::int64_t size = 0;
    DeviceError e = CheckFile(path, &size);
    if (e != DeviceError::None) return e;
    FormatPtr fmt;
    e = OpenFormat(path, size, &fmt);
    if (e == DeviceError::NotAVideo && LooksLikeContainer(path)) return DeviceError::DecodeFailed;
    if (e != DeviceError::None) return e;
    facts->streams = static_cast<int>(fmt->nb_streams);
    if (fmt->bit_rate > 0) facts->max_bytes_per_sec = fmt->bit_rate / 8;
    const AVCodec* codec = nullptr;
    const int vs = FindVideoStream(fmt.get(), &codec);
    if (vs < 0) {
        // A video no decoder reads still has its size.
        for (unsigned i = 0; i < fmt->nb_streams; ++i) {
            const AVCodecParameters* par = fmt->streams[i]->codecpar;
            if (par->codec_type == AVMEDIA_TYPE_VIDEO && facts->width == 0) {
                facts->width = std::clamp(par->width, 0, kMaxPictureSide);
                facts->height = std::clamp(par->height, 0, kMaxPictureSide);
            }
        }
        return DeviceError::None;
    }
    AVStream* st = fmt->streams[vs];
    facts->has_video = true;
    facts->width = std::clamp(st->codecpar->width, 0, kMaxPictureSide);
    facts->height = std::clamp(st->codecpar->height, 0, kMaxPictureSide);
    std::size_t cpb_size = 0;
    const auto* cpb = reinterpret_cast<const AVCPBProperties*>(av_stream_get_side_data(st, AV_PKT_DATA_CPB_PROPERTIES, &cpb_size));
    if (cpb && cpb_size >= sizeof(AVCPBProperties) && cpb->max_bitrate > 0) facts->max_bytes_per_sec = cpb->max_bitrate / 8;
    if (st->time_base.num <= 0 || st->time_base.den <= 0) return DeviceError::None;
    DiscardOtherStreams(fmt.get(), vs);
    FrameTable table;
    e = BuildTable(fmt.get(), vs, path, size, &table);
    if (e != DeviceError::None) return e;
    facts->frames = static_cast<std::int64_t>(table.pts.size());
    const AVRational rate = MeanRate(st, table);
    if (!table.pts.empty()) {
        facts->rate_num = rate.num;
        facts->rate_den = rate.den;
        std::int64_t span = 0;
        if (table.end != AV_NOPTS_VALUE) span = table.end - table.pts.front();
        else span = av_rescale_q(facts->frames, AVRational{rate.den, rate.num}, st->time_base);
        facts->seconds = static_cast<double>(span) * st->time_base.num / st->time_base.den;
        // Without a running time in its header the container gives no overall rate; its bytes
        // over the time the scan found are that rate.
        if (facts->max_bytes_per_sec <= 0 && facts->seconds > 0)
            facts->max_bytes_per_sec = static_cast<std::int64_t>(static_cast<double>(size) / facts->seconds);
    }
    return DeviceError::None;
}

} // namespace mci
