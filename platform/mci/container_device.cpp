#include "mci/container_device.h"
#include "mci/checked_time.h"
#include "mci/device_core.h"
#include "mci/frame_table.h"
#include "mci/picture_size.h"
#include "mci/picture_skipper.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <vector>


extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace mci {

namespace {

// Pictures kept past the last request; a damaged stream cannot pile up more.
constexpr int kMaxPending = 32;
// Frames between the run and a key frame wanted past them beyond which a seek is cheaper.
constexpr int kKeySeekGap = 8;

DeviceError OpenFormat(const std::string& path, FormatPtr* out)
{
    AVFormatContext* raw = nullptr;
    int err = OpenInput(&raw, path, nullptr);
    if (err >= 0 && raw->probe_score < kMinProbeScore) {
        avformat_close_input(&raw);
        err = AVERROR_INVALIDDATA;
    }
    if (err >= 0) err = avformat_find_stream_info(raw, nullptr);
    if (err < 0) {
        if (raw) avformat_close_input(&raw);
        return MapOpenError(err);
    }
    // A packet cut short by the file's end decodes to half a picture over a stale buffer.
    raw->flags |= AVFMT_FLAG_DISCARD_CORRUPT;
    out->reset(raw);
    return DeviceError::None;
}

// Whether the file's first bytes name a container the library knows, though it fails to read it:
// the library's own probe, or the start of a Matroska or QuickTime file too short for the probe.
bool LooksLikeContainer(const std::string& path)
{
    std::vector<unsigned char> head(4096 + AVPROBE_PADDING_SIZE, 0);
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    const std::size_t got = std::fread(head.data(), 1, 4096, f);
    std::fclose(f);
    static const unsigned char kEbml[] = {0x1A, 0x45, 0xDF, 0xA3};
    if (got >= 4 && std::memcmp(head.data(), kEbml, 4) == 0) return true;
    for (const char* box : {"ftyp", "moov", "mdat", "wide", "free"})
        if (got >= 8 && std::memcmp(head.data() + 4, box, 4) == 0) return true;
    AVProbeData pd{};
    pd.filename = "";
    pd.buf = head.data();
    pd.buf_size = static_cast<int>(got);
    int score = 0;
    return got > 0 && av_probe_input_format3(&pd, 1, &score) != nullptr && score >= kMinProbeScore;
}

} // namespace

struct ContainerDevice::Impl {
    FormatPtr fmt;
    std::string path;
    std::int64_t file_size = 0;
    FileStamp stamp;   // the file as it was opened
    AVCodecContext* dec = nullptr;
    const AVCodec* decoder = nullptr;
    AVPacket* pkt = nullptr;
    AVFrame* scratch = nullptr;
    Display display;
    int max_threads = 0;   // the device's cap on the decoder's threads (0: none)
    int vs = -1;
    AVRational tb{1, 1};
    int width = 0, height = 0;
    AVRational rate{25, 1};
    FrameTable table;
    KeyFrameList key_frames;       // the table's keys as frame numbers
    std::size_t keys_listed = 0;   // of table.keys
    bool even = true;   // every frame one slot after the one before
    // A Matroska or WebM table read in the background: the frames known so far are pulled in
    // from the walk by the calls that read the table, on the device's own thread.
    TableWalk walk;
    bool walking = false;
    Spacing spacing;
    std::function<void()> on_final;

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
    int last_request = -1;          // the frame asked for last, and whether it is a key frame
    bool last_request_key = false;

    FramePtr shown;
    int shown_n = -1;
    int current_frame = -1;
    DeviceStats stats;

    ~Impl() { Close(); }

    void Close()
    {
        walk.Stop();
        walking = false;
        spacing = Spacing{};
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
        key_frames.Clear();
        keys_listed = 0;
        even = true;
        run_valid = drained = have_lookahead = false;
        skipper.Close();
        shown_n = current_frame = -1;
        last_request = -1;
        last_request_key = false;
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
        stamp = StampOf(path);
        e = OpenFormat(path, &fmt);
        if (e != DeviceError::None) return Fail(e);
        const AVCodec* codec = nullptr;
        const int found = FindVideoStream(fmt.get(), &codec);
        if (found == -2) return Fail(DeviceError::UnsupportedCodec);
        if (found < 0) return Fail(DeviceError::NoVideoStream);
        vs = found;
        AVStream* st = fmt->streams[vs];
        const AVCodecParameters* par = st->codecpar;
        // A side beyond the limits is damage; a stream without a size, one nothing here decodes.
        if (!DeclaredSizeUsable(par->width, par->height, true)) return Fail(DeviceError::Damaged);
        if (!DeclaredSizeUsable(par->width, par->height, false)) return Fail(DeviceError::UnsupportedCodec);
        if (st->time_base.num <= 0 || st->time_base.den <= 0) return Fail(DeviceError::NotAVideo);
        width = par->width;
        height = par->height;
        tb = st->time_base;
        decoder = codec;
        DiscardOtherStreams(fmt.get(), vs);

        if (TableWalks(fmt.get())) {
            StartWalk(st);
        } else {
            e = BuildTable(fmt.get(), vs, path, file_size, &table);
            if (e != DeviceError::None) return Fail(e);
            even = EvenlySpaced(table);
            ListKeys();
        }
        // A video whose every frame lies past the end of a file cut short is damaged.
        if (table.pts.empty()) return Fail(table.past_end > 0 ? DeviceError::DecodeFailed : DeviceError::NoVideoStream);
        rate = MeanRate(st, table);

        pkt = av_packet_alloc();
        scratch = av_frame_alloc();
        if (!pkt || !scratch) return Fail(DeviceError::OutOfMemory);
        DeviceError why = DeviceError::None;
        if (!OpenDecoder(&why)) return Fail(why);
        skipper.Open(par->codec_id, par->extradata, par->extradata_size);
        display.SetFrameSize(width, height);
        return DeviceError::None;
    }

    // Returns once frame 0 is known, or the walk is over.
    void StartWalk(const AVStream* st)
    {
        table.scanned = true;
        TableWalk::Source s;
        s.path = path;
        s.file_size = file_size;
        s.format = fmt->iformat;
        s.codecpar = st->codecpar;
        s.stream = vs;
        // The demuxer does not tell which track a stream is; the file's only video track is.
        int videos = 0;
        for (unsigned i = 0; i < fmt->nb_streams; ++i)
            if (fmt->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(fmt->streams[i]->disposition & AV_DISPOSITION_ATTACHED_PIC)) ++videos;
        s.track = videos == 1 ? 0 : -1;
        s.time_base = st->time_base;
        walking = true;
        walk.Start(s, on_final);
        walk.WaitFor(1, -1);
        Pull();
    }

    void Pull()
    {
        if (!walking) return;
        const bool final = walk.Pull(&table);
        ListKeys();
        spacing.Take(table.pts);
        even = spacing.Even();
        if (final) {
            walking = false;
            // The mean rate over the frames, where the container gives none, needs them all.
            rate = MeanRate(fmt->streams[vs], table);
        }
    }

    // The keys new in the table; a key the table has no frame for is none.
    void ListKeys()
    {
        for (; keys_listed < table.keys.size(); ++keys_listed) key_frames.Add(FrameOf(table.keys[keys_listed].pts));
    }

    bool WaitForFrame(int n, int timeout_ms)
    {
        Pull();
        if (n < 0 || n < static_cast<int>(table.pts.size())) return true;
        if (!walking) return false;
        walk.WaitFor(static_cast<std::int64_t>(n) + 1, timeout_ms);
        Pull();
        return n < static_cast<int>(table.pts.size());
    }

    bool OpenDecoder(DeviceError* why)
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
        policy.max_threads = max_threads;
        dec = OpenVideoDecoder(decoder, fmt->streams[vs], policy, why);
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
            if (first != AV_NOPTS_VALUE && SaneTime(first, tb) && first <= table.pts.front()) {
                have_lookahead = true;
                run_valid = true;
                return true;
            }
            av_packet_unref(pkt);
        }
        // A file changed or put in place of the one opened is not read as if it were that one.
        FormatPtr again;
        if (!(StampOf(path) == stamp) || OpenFormat(path, &again) != DeviceError::None ||
            static_cast<int>(again->nb_streams) <= vs || again->streams[vs]->codecpar->codec_id != decoder->id)
            return false;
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
    // With `key_alone` (frame n a key frame the run starts at), the decoder is drained once
    // its packet is in: the picture comes out without the packets after it. The run then ends.
    int Decode(int n, std::int64_t t, FramePtr* out, bool key_alone = false)
    {
        for (;;) {
            const int r = TakePending(t, out);
            if (r >= 0) return r;
            if (!NextPacket()) {
                SendPacket(dec, nullptr, [this] { Receive(); });
                Receive();
                drained = true;
                continue;
            }
            // A frame the table left out (its time damaged, or guessed by the demuxer where the
            // file gives none) is decoded for the frames that refer to it, but its picture,
            // without a time, can pass for no other frame.
            const int frame = FrameOf(PacketTime(pkt));
            if (frame < 0) pkt->pts = pkt->dts = AV_NOPTS_VALUE;
            if ((pkt->flags & AV_PKT_FLAG_KEY) && PacketTime(pkt) != AV_NOPTS_VALUE)
                fed_key = std::max(fed_key, PacketTime(pkt));
            // (Without a presentation time the skipper decodes the packet, whatever the frame.)
            const PictureSkipper::Feed feed = skipper.Next(pkt, frame, t, n, dec);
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
            const bool wanted_key = key_alone && (pkt->flags & AV_PKT_FLAG_KEY) && PacketTime(pkt) == t;
            SendPacket(dec, pkt, [this] { Receive(); });
            av_packet_unref(pkt);
            Receive();
            if (wanted_key) {
                SendPacket(dec, nullptr, [this] { Receive(); });
                Receive();
                drained = true;
            }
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
        Pull();
        if (n < 0 || n >= static_cast<int>(table.pts.size())) return DeviceError::OutOfRange;
        current_frame = n;
        if (shown && shown_n == n) return Present();
        const std::int64_t t = table.pts[static_cast<std::size_t>(n)];
        const int k = table.keys.empty() ? -1 : KeyFor(t);
        skipper.NoteRequest(n);
        // Decoding on serves a later frame unless its key frame lies beyond the next one the
        // run will meet: starting there is cheaper. A frame passed over ahead needs a new run.
        const bool on = run_valid && !skipper.SkippedAhead(n);
        // A key frame of a later group, more than a few frames past the run, is reached by a
        // seek, decoding it alone.
        const bool key_ahead = k > KeyFor(fed_key) && k >= 0 && table.keys[static_cast<std::size_t>(k)].pts == t &&
                               n - FrameOf(run_front) > kKeySeekGap;
        const bool forward = on && t > run_front && k <= KeyFor(fed_key) + 1 && !key_ahead && (!drained || !pending.empty());
        const bool in_pending = on && !pending.empty() && t >= pending.front().first && t <= pending.back().first;
        FramePtr best;
        int r = 0;
        request_skipped = false;
        if (forward || in_pending) r = Decode(n, t, &best);
        // Key frames asked for one after another (a key-frame sampling) each decode alone; a
        // run that starts at a key frame and goes on from it keeps its packets.
        const bool key = key_frames.Contains(n);
        const bool key_alone = key && last_request_key && n > last_request + 1;
        last_request = n;
        last_request_key = key;
        if (r != 1 && (k > 0 ? SeekKey(k) : Rewind())) r = Decode(n, t, &best, key_alone);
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
        // Times of a damaged file too far apart for their difference, or for milliseconds, stay
        // in order at the limit.
        std::int64_t d = 0;
        if (!CheckedSub(table.pts[static_cast<std::size_t>(n)], table.pts.front(), &d)) return INT64_MAX;
        const std::int64_t ms = av_rescale_q(d, tb, AVRational{1, 1000});
        return ms == INT64_MIN ? INT64_MAX : ms;
    }
};

ContainerDevice::ContainerDevice() : d_(std::make_unique<Impl>()) {}
ContainerDevice::~ContainerDevice() = default;

DeviceError ContainerDevice::Open(const std::string& path)
{
    d_->max_threads = DecoderThreads();
    return d_->Open(path);
}
void ContainerDevice::Close() { d_->Close(); }
bool ContainerDevice::IsOpen() const { return d_->fmt != nullptr; }
int ContainerDevice::Width() const { return d_->width; }
int ContainerDevice::Height() const { return d_->height; }
int ContainerDevice::FrameCount() const
{
    d_->Pull();
    return static_cast<int>(d_->table.pts.size());
}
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
int ContainerDevice::PictureFrame() const { return d_->shown ? d_->shown_n : -1; }
const QImage& ContainerDevice::Picture() const { return d_->display.Picture(); }
void ContainerDevice::SetWidePicture(bool wide) { d_->display.SetWide(wide); }
const DeviceStats& ContainerDevice::Stats() const { return d_->stats; }
std::int64_t ContainerDevice::FrameTimeMs(int n) const
{
    d_->Pull();
    return d_->TimeMs(n);
}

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

bool ContainerDevice::FramesEvenlySpaced() const
{
    d_->Pull();
    return d_->even;
}

bool ContainerDevice::FrameCountFinal() const
{
    d_->Pull();
    return !d_->walking;
}

bool ContainerDevice::WaitForFrame(int n, int timeout_ms) { return d_->WaitForFrame(n, timeout_ms); }

void ContainerDevice::SetOnCountFinal(std::function<void()> done) { d_->on_final = std::move(done); }

std::int64_t ContainerDevice::DurationMs() const
{
    d_->Pull();
    if (!d_->fmt || d_->walking || d_->table.pts.empty()) return -1;
    const std::int64_t span = SpanOf(d_->table, d_->rate, d_->tb);
    return span < 0 ? -1 : av_rescale_q(span, d_->tb, AVRational{1, 1000});
}

std::int64_t ContainerDevice::FramesPastEnd() const { return d_->table.past_end; }

std::int64_t ContainerDevice::FramesLeftOut() const
{
    d_->Pull();
    return d_->table.left_out;
}

bool ContainerDevice::IsKeyFrame(int n) const
{
    d_->Pull();
    return d_->key_frames.Contains(n);
}

int ContainerDevice::NextKeyFrame(int n) const
{
    d_->Pull();
    return d_->key_frames.After(n);
}

int ContainerDevice::PreviousKeyFrame(int n) const
{
    d_->Pull();
    return d_->key_frames.Before(n);
}

void ContainerDevice::SetSketchSize(int width, int height)
{
    if (d_->display.SetSketchSize(width, height) && d_->fmt && d_->shown) d_->Present();
}

const QImage& ContainerDevice::Sketch() const { return d_->display.Sketch(); }

bool ContainerDevice::TableFromScan() const { return d_->table.scanned; }

bool ContainerDevice::TableFromBlockHeaders() const { return d_->fmt && TableWalks(d_->fmt.get()) && !d_->walk.ByPackets(); }

void ContainerDevice::HoldWalkAt(int frames) { d_->walk.HoldAt(frames); }

void ContainerDevice::ResumeWalk() { d_->walk.Resume(); }

void ContainerDevice::SetFrameSkipping(bool on) { d_->skipper.Allow(on); }

namespace {

// The file checked and opened for its facts: a container the library knows by its first bytes
// but cannot read is DecodeFailed (damaged), not NotAVideo.
DeviceError OpenForFacts(const std::string& path, std::int64_t* size, FormatPtr* fmt)
{
    DeviceError e = CheckFile(path, size);
    if (e != DeviceError::None) return e;
    e = OpenFormat(path, fmt);
    if (e == DeviceError::NotAVideo && LooksLikeContainer(path)) return DeviceError::DecodeFailed;
    // The library's largest allocation (set at start-up) lies far above anything a header needs:
    // one beyond it is a count or size the file gives that it cannot hold.
    if (e == DeviceError::OutOfMemory) return DeviceError::DecodeFailed;
    return e;
}

} // namespace

DeviceError ReadContainerFacts(const std::string& path, ContainerFacts* facts)
{
    *facts = ContainerFacts{};
    std::int64_t size = 0;
    FormatPtr fmt;
    DeviceError e = OpenForFacts(path, &size, &fmt);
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
    if (!DeclaredSizeUsable(st->codecpar->width, st->codecpar->height, true)) return DeviceError::DecodeFailed;
    facts->has_video = true;
    facts->width = std::clamp(st->codecpar->width, 0, kMaxPictureSide);
    facts->height = std::clamp(st->codecpar->height, 0, kMaxPictureSide);
    std::size_t cpb_size = 0;
    const auto* cpb = reinterpret_cast<const AVCPBProperties*>(av_stream_get_side_data(st, AV_PKT_DATA_CPB_PROPERTIES, &cpb_size));
    if (cpb && cpb_size >= sizeof(AVCPBProperties) && cpb->max_bitrate > 0) facts->max_bytes_per_sec = cpb->max_bitrate / 8;
    if (st->time_base.num <= 0 || st->time_base.den <= 0) return DeviceError::None;
    DiscardOtherStreams(fmt.get(), vs);
    FrameTable table;
    if (TableWalks(fmt.get())) {
        // Counting these frames means reading the whole file: the device does it in the
        // background, and the count comes from there.
        facts->frames_counted_later = true;
        facts->frames = -1;
        const AVRational rate = MeanRate(st, table);
        facts->rate_num = rate.num;
        facts->rate_den = rate.den;
        return DeviceError::None;
    }
    e = BuildTable(fmt.get(), vs, path, size, &table);
    if (e != DeviceError::None) return e;
    // A file cut short still has the header's count, as an AVI's header gives it.
    facts->frames = static_cast<std::int64_t>(table.pts.size()) + table.past_end;
    const AVRational rate = MeanRate(st, table);
    if (!table.pts.empty()) {
        facts->rate_num = rate.num;
        facts->rate_den = rate.den;
        const std::int64_t span = SpanOf(table, rate, st->time_base);
        if (span >= 0) facts->seconds = static_cast<double>(span) * st->time_base.num / st->time_base.den;
        // Without a running time in its header the container gives no overall rate; its bytes
        // over the time the scan found are that rate.
        if (facts->max_bytes_per_sec <= 0 && facts->seconds > 0)
            facts->max_bytes_per_sec = static_cast<std::int64_t>(static_cast<double>(size) / facts->seconds);
    }
    return DeviceError::None;
}

} // namespace mci

namespace mci {

namespace {

std::string CodecName(int id)
{
    const AVCodecDescriptor* d = avcodec_descriptor_get(static_cast<AVCodecID>(id));
    return d != nullptr ? d->name : "unknown";
}

// The EBML header names its document type near the file's start.
bool WebmDocType(const std::string& path)
{
    char head[64] = {};
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    const std::size_t got = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    static const char kDocType[] = {'\x42', '\x82'};
    for (std::size_t i = 0; i + 7 <= got; ++i)
        if (std::memcmp(head + i, kDocType, 2) == 0 && std::memcmp(head + i + 3, "webm", 4) == 0) return true;
    return false;
}

} // namespace

DeviceError ReadStreamNames(const std::string& path, StreamNames* names)
{
    *names = StreamNames{};
    std::int64_t size = 0;
    FormatPtr fmt;
    const DeviceError e = OpenForFacts(path, &size, &fmt);
    if (e != DeviceError::None) return e;
    const std::string demuxer = fmt->iformat->name;
    names->container = demuxer.substr(0, demuxer.find(','));
    if (demuxer.find("mp4") != std::string::npos) {
        const AVDictionaryEntry* brand = av_dict_get(fmt->metadata, "major_brand", nullptr, 0);
        names->container = brand != nullptr && std::strncmp(brand->value, "qt", 2) == 0 ? "mov" : "mp4";
    } else if (demuxer.find("matroska") != std::string::npos) {
        names->container = WebmDocType(path) ? "webm" : "matroska";
    }
    const AVCodec* codec = nullptr;
    const int vs = FindVideoStream(fmt.get(), &codec);
    for (unsigned i = 0; i < fmt->nb_streams; ++i) {
        const AVCodecParameters* par = fmt->streams[i]->codecpar;
        const bool video = par->codec_type == AVMEDIA_TYPE_VIDEO && (vs < 0 || static_cast<int>(i) == vs);
        if (video && names->video_codec.empty()) names->video_codec = CodecName(par->codec_id);
        if (par->codec_type == AVMEDIA_TYPE_AUDIO && names->audio_codec.empty()) names->audio_codec = CodecName(par->codec_id);
    }
    return DeviceError::None;
}

} // namespace mci
