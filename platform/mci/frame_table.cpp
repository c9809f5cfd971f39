#include "mci/frame_table.h"

#include <algorithm>
#include <climits>
#include <chrono>
#include <cstring>
#include <deque>
#include <queue>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include "mci/checked_time.h"
#include "mci/device_core.h"
#include "mci/matroska_walk.h"
#include "mci/mp4_boxes.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace mci {

namespace {

bool Reorders(const AVStream* st)
{
    // A codec the library does not describe may reorder.
    const bool may = avcodec_descriptor_get(st->codecpar->codec_id) == nullptr || CodecReorders(st->codecpar->codec_id);
    return may && st->codecpar->video_delay != 0;
}

// Sorts the table, leaving out (counted as left out) the frames whose times it cannot hold or
// that repeat an earlier frame's.
void Finish(FrameTable* t, AVRational time_base)
{
    const std::size_t listed = t->pts.size();
    std::erase_if(t->pts, [time_base](std::int64_t p) { return !SaneTime(p, time_base); });
    std::erase_if(t->keys, [time_base](const Key& k) { return !SaneTime(k.pts, time_base); });
    std::sort(t->pts.begin(), t->pts.end());
    t->pts.erase(std::unique(t->pts.begin(), t->pts.end()), t->pts.end());
    t->left_out += static_cast<std::int64_t>(listed - t->pts.size());
    std::sort(t->keys.begin(), t->keys.end(), [](const Key& a, const Key& b) { return a.pts < b.pts; });
}

// The end of the last frame: the first frame's time plus the stream's duration where that is
// given (> 0), else `walked` (where the frames read end), where the table can hold it.
void SetEnd(FrameTable* t, std::int64_t duration, std::int64_t walked, AVRational time_base)
{
    if (t->pts.empty()) return;
    std::int64_t end = AV_NOPTS_VALUE;
    if (duration != AV_NOPTS_VALUE && duration > 0) {
        if (!CheckedAdd(t->pts.front(), duration, &end)) end = AV_NOPTS_VALUE;
    } else if (walked != AV_NOPTS_VALUE && walked > t->pts.back()) {
        end = walked;
    }
    if (end != AV_NOPTS_VALUE && SaneTime(end, time_base)) t->end = end;
}

// Whether the file holds the whole of a frame its index lists: a file cut short lists frames
// past its end, which are not frames of the file.
bool Held(const AVIndexEntry* e, std::int64_t file_size) { return e->pos >= 0 && e->pos <= file_size - e->size; }

// The QuickTime family's sample table lists every frame. Its times are decode times, which are
// the presentation times shifted by one constant when the codec does not reorder.
bool TableFromIndex(AVFormatContext* fmt, int vs, std::int64_t file_size, AVPacket* pkt, FrameTable* t)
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
        // A shift that cannot be held leaves the times to the other ways.
        const bool timed = pkt->pts != AV_NOPTS_VALUE && pkt->dts != AV_NOPTS_VALUE;
        const bool shifted = !timed || CheckedSub(pkt->pts, pkt->dts, &shift);
        av_packet_unref(pkt);
        if (mine) {
            found = shifted;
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
        if (!Held(e, file_size)) {
            ++t->past_end;
            continue;
        }
        std::int64_t p = 0;
        if (!CheckedAdd(e->timestamp, shift, &p)) {
            ++t->left_out;
            continue;
        }
        t->pts.push_back(p);
        if (e->flags & AVINDEX_KEYFRAME) t->keys.push_back(Key{p, e->timestamp});
    }
    Finish(t, st->time_base);
    if (t->pts.empty()) return false;
    SetEnd(t, st->duration, AV_NOPTS_VALUE, st->time_base);
    return true;
}

// The index's decode times plus the composition offsets of the track's own sample table: a
// reordering stream's presentation times without a second pass over the index. Taken only where
// the index lists the samples one for one (no edit dropped or repeated any) and the first packets
// the demuxer hands out carry exactly those times.
bool TableFromOffsets(AVFormatContext* fmt, int vs, const std::string& path, std::int64_t file_size, AVPacket* pkt,
                      FrameTable* t)
{
    constexpr int kChecked = 16;   // packets compared; find_stream_info has read most of them
    AVStream* st = fmt->streams[vs];
    if (std::strstr(fmt->iformat->name, "mov") == nullptr) return false;
    const int count = avformat_index_get_entries_count(st);
    if (count <= 0 || st->nb_frames != count) return false;
    CompositionOffsets c;
    if (!ReadCompositionOffsets(path, file_size, st->id, count, &c) || c.sample_count != count ||
        static_cast<int>(c.offsets.size()) != count)
        return false;
    std::vector<const AVIndexEntry*> entries(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const AVIndexEntry* e = avformat_index_get_entry(st, i);
        if (!e || (e->flags & AVINDEX_DISCARD_FRAME)) return false;
        entries[static_cast<std::size_t>(i)] = e;
    }
    const auto listed = [&](int i, std::int64_t shift, std::int64_t* p) {
        return CheckedAdd(entries[static_cast<std::size_t>(i)]->timestamp,
                          static_cast<std::int64_t>(c.offsets[static_cast<std::size_t>(i)]), p) &&
               CheckedAdd(*p, shift, p);
    };

    std::int64_t shift = 0;
    int seen = 0;
    bool agree = true;
    for (int guard = 0; agree && seen < std::min(count, kChecked) && guard < 4096; ++guard) {
        if (av_read_frame(fmt, pkt) < 0) break;
        if (pkt->stream_index == vs) {
            std::int64_t p = 0;
            if (pkt->pts == AV_NOPTS_VALUE || pkt->dts != entries[static_cast<std::size_t>(seen)]->timestamp) agree = false;
            else if (seen == 0) agree = listed(0, 0, &p) && CheckedSub(pkt->pts, p, &shift);
            else agree = listed(seen, shift, &p) && p == pkt->pts;
            ++seen;
        }
        av_packet_unref(pkt);
    }
    // The caller reads the packets from the start again where this gives up.
    SeekStart(fmt, vs, *t);
    if (!agree || seen < std::min(count, kChecked)) return false;
    t->pts.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        std::int64_t p = 0;
        if (!listed(i, shift, &p)) return false;
        if (!Held(entries[static_cast<std::size_t>(i)], file_size)) {
            ++t->past_end;
            continue;
        }
        t->pts.push_back(p);
        if (entries[static_cast<std::size_t>(i)]->flags & AVINDEX_KEYFRAME)
            t->keys.push_back(Key{p, entries[static_cast<std::size_t>(i)]->timestamp});
    }
    Finish(t, st->time_base);
    // Two frames at one time, or damaged ones: the other ways take the file.
    if (t->pts.empty() || static_cast<std::int64_t>(t->pts.size()) != count - t->past_end) return false;
    SetEnd(t, st->duration, AV_NOPTS_VALUE, st->time_base);
    return true;
}

// The stream's packets in file order with the time each gives (its presentation time, else its
// decode time), until `take` refuses one; the packet data is read but never decoded. Packets
// without any time are counted in *untimed.
void ReadPackets(AVFormatContext* fmt, int vs, AVPacket* pkt, std::int64_t* untimed,
                 const std::function<bool(const AVPacket&, std::int64_t)>& take)
{
    while (av_read_frame(fmt, pkt) >= 0) {
        bool more = true;
        if (pkt->stream_index == vs && !(pkt->flags & AV_PKT_FLAG_DISCARD)) {
            const std::int64_t p = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
            if (p != AV_NOPTS_VALUE) more = take(*pkt, p);
            else ++*untimed;
        }
        av_packet_unref(pkt);
        if (!more) return;
    }
}

// The entries of a table read from the packets are bounded by the file's size (every packet
// takes several bytes in the file) and by a count far beyond any real video (twenty million
// frames: nine days at 25 per second).
std::int64_t EntryLimit(std::int64_t file_size) { return std::min<std::int64_t>(file_size / 8 + 16, 20'000'000); }

// The end of the frame that starts at p.
std::int64_t FrameEnd(std::int64_t p, std::int64_t duration)
{
    std::int64_t end = p;
    if (duration > 0 && !CheckedAdd(p, duration, &end)) end = p;
    return end;
}

DeviceError TableFromScan(AVFormatContext* fmt, int vs, AVPacket* pkt, std::int64_t file_size, FrameTable* t)
{
    t->scanned = true;
    const std::int64_t limit = EntryLimit(file_size);
    std::int64_t end = AV_NOPTS_VALUE;
    bool no_memory = false;
    ReadPackets(fmt, vs, pkt, &t->left_out, [&](const AVPacket& packet, std::int64_t p) {
        if (static_cast<std::int64_t>(t->pts.size()) >= limit) return false;
        try {
            t->pts.push_back(p);
            if (packet.flags & AV_PKT_FLAG_KEY) t->keys.push_back(Key{p, packet.dts});
        } catch (const std::bad_alloc&) {
            no_memory = true;
            return false;
        }
        const std::int64_t e = FrameEnd(p, packet.duration);
        if (SaneTime(e, fmt->streams[vs]->time_base) && (end == AV_NOPTS_VALUE || e > end)) end = e;
        return true;
    });
    if (no_memory) return DeviceError::OutOfMemory;
    Finish(t, fmt->streams[vs]->time_base);
    // The packets give the frames' ends, not the stream's duration.
    SetEnd(t, AV_NOPTS_VALUE, end, fmt->streams[vs]->time_base);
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
                const std::int64_t e = FrameEnd(pkt->pts, pkt->duration);
                if (SaneTime(e, st->time_base) && (end == AV_NOPTS_VALUE || e > end)) end = e;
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
        if (!Held(e, file_size)) {
            ++t->past_end;
            continue;
        }
        listed.push_back(e->timestamp);
        if (e->flags & AVINDEX_KEYFRAME) key_dts.push_back(e->timestamp);
    }
    std::sort(listed.begin(), listed.end());
    // A frame cut short by the file's end may still have come as a packet.
    std::erase_if(by_dts, [&](const auto& f) { return !std::binary_search(listed.begin(), listed.end(), f.first); });
    if (by_dts.empty()) return false;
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
    Finish(t, st->time_base);
    if (t->pts.size() != by_dts.size()) return false;   // two frames at one time, or damaged ones
    SetEnd(t, st->duration, end, st->time_base);
    return true;
}

} // namespace

bool SaneTime(std::int64_t t, AVRational time_base)
{
    constexpr std::int64_t kLimit = std::int64_t{1} << 62;
    if (t <= -kLimit || t >= kLimit) return false;
    if (time_base.num <= 0 || time_base.den <= 0) return false;
    // In milliseconds, with the same margin: av_rescale_q gives INT64_MIN where it cannot.
    const std::int64_t ms = av_rescale_q(t, time_base, AVRational{1, 1000});
    return ms > -kLimit && ms < kLimit;
}

// Before the first packet of the stream, as far as the demuxer can tell.
bool SeekStart(AVFormatContext* fmt, int vs, const FrameTable& t)
{
    // A damaged frame's time, which the table left out, would take the seek to that frame.
    AVStream* st = fmt->streams[vs];
    const auto sane = [st](std::int64_t ts) { return ts != AV_NOPTS_VALUE && SaneTime(ts, st->time_base); };
    std::int64_t lowest = t.pts.empty() ? 0 : t.pts.front();
    if (!t.keys.empty() && sane(t.keys.front().dts)) lowest = std::min(lowest, t.keys.front().dts);
    const int listed = avformat_index_get_entries_count(st);
    for (int i = 0; i < listed; ++i) {
        const AVIndexEntry* e = avformat_index_get_entry(st, i);
        if (e != nullptr && sane(e->timestamp)) {
            lowest = std::min(lowest, e->timestamp);
            break;
        }
    }
    return av_seek_frame(fmt, vs, lowest, AVSEEK_FLAG_BACKWARD) >= 0;
}

DeviceError BuildTable(AVFormatContext* fmt, int vs, const std::string& path, std::int64_t file_size, FrameTable* t)
{
    AVPacket* pkt = av_packet_alloc();
    if (!pkt) return DeviceError::OutOfMemory;
    DeviceError e = DeviceError::None;
    // Each way leaves the table empty where it gives up.
    const auto fresh = [t] {
        *t = FrameTable{};
        return false;
    };
    if (!TableFromIndex(fmt, vs, file_size, pkt, t) && !fresh() && !TableFromOffsets(fmt, vs, path, file_size, pkt, t) && !fresh() &&
        !TableFromSampleTimes(fmt, vs, path, file_size, t) && !fresh()) {
        // The ways before may have read on; a scan from anywhere but the start would miss frames.
        e = SeekStart(fmt, vs, *t) ? TableFromScan(fmt, vs, pkt, file_size, t) : DeviceError::Damaged;
    }
    av_packet_free(&pkt);
    return e;
}

void Spacing::Take(const std::vector<std::int64_t>& pts)
{
    // Ascending times: the steps are differences of unsigned values, which cannot overflow.
    for (std::size_t i = std::max<std::size_t>(counted, 1); i < pts.size(); ++i) {
        const std::uint64_t d = static_cast<std::uint64_t>(pts[i]) - static_cast<std::uint64_t>(pts[i - 1]);
        lo = std::min(lo, d);
        hi = std::max(hi, d);
    }
    counted = pts.size();
}

bool EvenlySpaced(const FrameTable& t)
{
    Spacing s;
    s.Take(t.pts);
    return s.Even();
}

// The mean frame rate: the container's, else frames over the presented time.
AVRational MeanRate(const AVStream* st, const FrameTable& t)
{
    AVRational r = st->avg_frame_rate;
    if (r.num > 0 && r.den > 0) return r;
    if (t.pts.size() >= 2) {
        std::int64_t span = 0, ticks = 0, seconds = 0;
        const std::int64_t frames = static_cast<std::int64_t>(t.pts.size()) - (t.end != AV_NOPTS_VALUE ? 0 : 1);
        if (CheckedSub(t.end != AV_NOPTS_VALUE ? t.end : t.pts.back(), t.pts.front(), &span) && span > 0 &&
            st->time_base.num > 0 && CheckedMul(frames, st->time_base.den, &ticks) &&
            CheckedMul(span, st->time_base.num, &seconds)) {
            av_reduce(&r.num, &r.den, ticks, seconds, INT_MAX);
            if (r.num > 0 && r.den > 0) return r;
        }
    }
    r.num = st->r_frame_rate.num;
    r.den = st->r_frame_rate.den;
    if (r.num > 0 && r.den > 0) return r;
    return AVRational{25, 1};
}

std::int64_t SpanOf(const FrameTable& t, AVRational rate, AVRational time_base)
{
    if (t.pts.empty()) return 0;
    std::int64_t span = -1;
    if (t.end != AV_NOPTS_VALUE) return CheckedSub(t.end, t.pts.front(), &span) ? span : -1;
    return av_rescale_q(static_cast<std::int64_t>(t.pts.size()), AVRational{rate.den, rate.num}, time_base);
}

bool TableWalks(const AVFormatContext* fmt) { return std::strstr(fmt->iformat->name, "matroska") != nullptr; }

// Frames come in decode order; a frame is handed over once its time lies below every time among
// the last kMargin frames walked, which no reordering codec's pictures pass. A frame that still
// comes later with an earlier time than one handed over (or the same) is left out: the frame
// numbers handed out never change.
struct TableWalk::Settler {
    static constexpr std::size_t kMargin = 16;
    // Frames handed over one by one at first (the open waits for them), then in batches.
    static constexpr std::int64_t kEarly = 64;
    static constexpr std::size_t kBatch = 256;

    TableWalk* owner;
    std::int64_t limit;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> waiting;
    std::deque<std::int64_t> recent;
    std::int64_t last = INT64_MIN;
    bool any = false;
    std::int64_t walked = 0, handed = 0;
    std::int64_t untimed = 0;   // packets of the stream without a time, in the pass by packets
    std::int64_t end = AV_NOPTS_VALUE;
    std::vector<Entry> batch;

    AVRational time_base;

    Settler(TableWalk* o, const Source& s) : owner(o), limit(EntryLimit(s.file_size)), time_base(s.time_base) {}

    // False where the walk is to end: the entries are at their bound, or the walk is stopped.
    bool Take(const Entry& e, std::int64_t duration)
    {
        if (walked >= limit) return false;
        owner->HoldHere(walked, this);
        if (owner->stop_.load(std::memory_order_relaxed)) return false;
        ++walked;
        // Walked, never handed over: counted as left out.
        if (!SaneTime(e.pts, time_base)) return true;
        waiting.push(e);
        recent.push_back(e.pts);
        if (recent.size() > kMargin) recent.pop_front();
        const std::int64_t below = *std::min_element(recent.begin(), recent.end());
        while (!waiting.empty() && waiting.top().pts < below) {
            Hand(waiting.top());
            waiting.pop();
        }
        const std::int64_t f = FrameEnd(e.pts, duration);
        if (SaneTime(f, time_base) && (end == AV_NOPTS_VALUE || f > end)) end = f;
        if (handed < kEarly || batch.size() >= kBatch || owner->waiters_.load(std::memory_order_relaxed) > 0) Flush();
        return true;
    }

    void Hand(const Entry& e)
    {
        if (any && e.pts <= last) return;
        any = true;
        last = e.pts;
        batch.push_back(e);
        ++handed;
    }

    void Flush()
    {
        if (!batch.empty()) owner->Hand(&batch, false, AV_NOPTS_VALUE);
    }

    // The frames walked but not handed over come again from the start.
    void Restart()
    {
        waiting = {};
        recent.clear();
        walked = 0;
        untimed = 0;
        end = AV_NOPTS_VALUE;
    }

    void Finish()
    {
        while (!waiting.empty()) {
            Hand(waiting.top());
            waiting.pop();
        }
    }
};

TableWalk::~TableWalk()
{
    Stop();
    avcodec_parameters_free(&par_);
}

void TableWalk::Start(const Source& s, std::function<void()> done)
{
    Stop();
    {
        std::lock_guard<std::mutex> l(m_);
        fresh_.clear();
        handed_ = 0;
        final_ = false;
        by_packets_ = false;
        left_out_ = 0;
        end_ = AV_NOPTS_VALUE;
    }
    stop_ = false;
    done_ = std::move(done);
    avcodec_parameters_free(&par_);
    par_ = avcodec_parameters_alloc();
    if (par_ && s.codecpar && avcodec_parameters_copy(par_, s.codecpar) < 0) avcodec_parameters_free(&par_);
    try {
        thread_ = std::thread(&TableWalk::Run, this, s);
    } catch (const std::system_error&) {
        // No thread to be had: the table is read here, before the open returns.
        done_ = nullptr;
        Run(s);
    }
}

void TableWalk::Stop()
{
    {
        std::lock_guard<std::mutex> g(done_m_);
        stop_ = true;
    }
    {
        // A walk held, or about to wait, sees the flag under its lock.
        std::lock_guard<std::mutex> l(m_);
    }
    cv_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void TableWalk::Run(Source s)
{
    Settler settler(this, s);
    try {
        if (!Walk(s, &settler) && !stop_) {
            {
                std::lock_guard<std::mutex> l(m_);
                by_packets_ = true;
            }
            settler.Restart();
            Scan(s, &settler);
        }
        settler.Finish();
    } catch (const std::bad_alloc&) {
        // What was handed over stands.
    }
    Hand(&settler.batch, true, settler.end, std::max<std::int64_t>(0, settler.walked - settler.handed) + settler.untimed);
    std::lock_guard<std::mutex> g(done_m_);
    if (!stop_ && done_) done_();
}

bool TableWalk::Walk(const Source& s, Settler* settler)
{
    const int fd = ::open(s.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    MatroskaWalk walk(fd, s.file_size);
    bool ok = s.track >= 0 && walk.ReadHeader(static_cast<std::uint64_t>(s.track));
    if (ok) {
        // The demuxer's time base is the segment's time unit.
        AVRational unit{0, 1};
        const std::uint64_t scale = walk.TimestampScale();
        ok = scale <= INT64_MAX && av_reduce(&unit.num, &unit.den, static_cast<std::int64_t>(scale), 1000000000, INT_MAX) &&
             av_cmp_q(unit, s.time_base) == 0;
    }
    while (ok) {
        WalkedFrame f;
        const MatroskaWalk::Step step = walk.Next(&f);
        // Past damage the demuxer finds the next cluster, which the walk does not look for.
        if (step == MatroskaWalk::Step::Refused || step == MatroskaWalk::Step::Damaged) ok = false;
        if (step != MatroskaWalk::Step::Frame) break;
        if (!settler->Take(Entry{f.pts, AV_NOPTS_VALUE, f.key}, f.duration)) break;
    }
    ::close(fd);
    return ok;
}

void TableWalk::Scan(const Source& s, Settler* settler)
{
    // The same header the device's own demuxer took.
    AVFormatContext* fmt = nullptr;
    if (OpenInput(&fmt, s.path, s.format) < 0) return;
    fmt->flags |= AVFMT_FLAG_DISCARD_CORRUPT;
    AVPacket* pkt = av_packet_alloc();
    if (pkt && s.stream >= 0 && static_cast<unsigned>(s.stream) < fmt->nb_streams) {
        DiscardOtherStreams(fmt, s.stream);
        // The stream's reordering, as the device's demuxer found it, for the times it fills in.
        if (par_) avcodec_parameters_copy(fmt->streams[s.stream]->codecpar, par_);
        ReadPackets(fmt, s.stream, pkt, &settler->untimed, [&](const AVPacket& packet, std::int64_t p) {
            return !stop_ && settler->Take(Entry{p, packet.dts, (packet.flags & AV_PKT_FLAG_KEY) != 0}, packet.duration);
        });
    }
    av_packet_free(&pkt);
    avformat_close_input(&fmt);
}

void TableWalk::HoldHere(std::int64_t walked, Settler* settler)
{
    if (hold_at_.load() != walked) return;
    settler->Flush();
    std::unique_lock<std::mutex> l(m_);
    cv_.wait(l, [&] { return hold_at_.load() != walked || stop_; });
}

void TableWalk::Hand(std::vector<Entry>* batch, bool final, std::int64_t end, std::int64_t left_out)
{
    {
        std::lock_guard<std::mutex> l(m_);
        handed_ += static_cast<std::int64_t>(batch->size());
        if (fresh_.empty()) fresh_.swap(*batch);
        else fresh_.insert(fresh_.end(), batch->begin(), batch->end());
        if (final) {
            final_ = true;
            end_ = end;
            left_out_ = left_out;
        }
    }
    batch->clear();
    cv_.notify_all();
}

bool TableWalk::Pull(FrameTable* t)
{
    std::vector<Entry> got;
    bool final = false;
    std::int64_t end = AV_NOPTS_VALUE;
    {
        std::lock_guard<std::mutex> l(m_);
        got.swap(fresh_);
        final = final_;
        end = end_;
    }
    t->pts.reserve(t->pts.size() + got.size());
    for (const Entry& e : got) {
        t->pts.push_back(e.pts);
        if (e.key) t->keys.push_back(Key{e.pts, e.dts});
    }
    if (final && end != AV_NOPTS_VALUE && !t->pts.empty() && end > t->pts.back()) t->end = end;
    if (final) t->left_out = LeftOut();
    return final;
}

bool TableWalk::WaitFor(std::int64_t frames, int timeout_ms)
{
    std::unique_lock<std::mutex> l(m_);
    ++waiters_;
    const auto ready = [&] { return handed_ >= frames || final_; };
    if (timeout_ms < 0) cv_.wait(l, ready);
    else cv_.wait_for(l, std::chrono::milliseconds(timeout_ms), ready);
    --waiters_;
    return handed_ >= frames;
}

bool TableWalk::ByPackets()
{
    std::lock_guard<std::mutex> l(m_);
    return by_packets_;
}

std::int64_t TableWalk::LeftOut()
{
    std::lock_guard<std::mutex> l(m_);
    return left_out_;
}

void TableWalk::HoldAt(std::int64_t frames) { hold_at_ = frames; }

void TableWalk::Resume()
{
    {
        std::lock_guard<std::mutex> l(m_);
        hold_at_ = -1;
    }
    cv_.notify_all();
}

} // namespace mci
