#include "mci/video_device.h"
#include "mci/device_core.h"
#include "mci/feed_thread.h"
#include "mci/picture_order.h"
#include "mci/picture_size.h"
#include "mci/riff_extent.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <cmath>
#include <deque>
#include <unordered_map>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/cpu.h>
#include <libavutil/imgutils.h>
}


namespace mci {

std::string DeviceErrorText(DeviceError e)
{
    switch (e) {
    case DeviceError::None: return "The command completed without error.";
    case DeviceError::FileNotFound: return "The file was not found. Check the file name and folder.";
    case DeviceError::NotReadable: return "The file cannot be read. Check that you may open it.";
    case DeviceError::NotAVideo:
        return "The file is not an AVI video, or its header is damaged.";
    case DeviceError::NoVideoStream: return "The file holds no video stream.";
    case DeviceError::UnsupportedCodec:
        return "The video is compressed in a format that cannot be decoded.";
    case DeviceError::DecodeFailed: return "The frame could not be decoded; the file may be damaged.";
    case DeviceError::OutOfRange: return "The frame number is outside the video.";
    case DeviceError::NotOpen: return "No video file is open.";
    case DeviceError::OutOfMemory: return "There is not enough memory to show the video.";
    case DeviceError::Damaged: return "The video file is damaged.";
    }
    return "The video device failed.";
}

namespace {

// Pictures of a reordering codec can come out this many packets after the one that coded them.
constexpr int kReorderMargin = 16;
// An intra-only run reads on over chunks that together are at most this size instead of seeking.
constexpr std::int64_t kReadAheadBytes = 512 * 1024;
// A stretch between IDR pictures longer than this is not ordered ahead; its stream decodes every
// picture.
constexpr int kMaxOrderRange = 4096;

struct PacketEntry {
    std::int64_t pos = -1;
    std::int64_t dts = AV_NOPTS_VALUE;
    int slot = 0;
    int size = 0;
    bool key = false;
};

struct Output {
    int p = 0;   // packet index whose slot the picture is shown from
    FramePtr frame;
};

} // namespace

struct VideoDevice::Impl {
    std::string path;
    std::int64_t file_size = 0;
    std::int64_t extent = 0;   // the bytes the demuxer may read: the RIFF chunks
    int fd = -1;
    // The demuxer's input; its address is the input's, so a new header read gets a new one.
    std::unique_ptr<BoundedIo> io = std::make_unique<BoundedIo>();
    AVFormatContext* fmt = nullptr;
    AVCodecContext* dec = nullptr;
    const AVCodec* decoder = nullptr;
    // Palettes the demuxer handed out with packets (it does so once), to give them again after
    // a new start: packet index and the 1 KiB palette.
    std::vector<std::pair<int, std::vector<std::uint8_t>>> palettes;
    bool palette_due = false;
    AVPacket* pkt = nullptr;
    AVFrame* scratch = nullptr;
    Display display;
    int vs = -1;
    bool intra_only = false;
    int width = 0, height = 0;
    std::int64_t slot_num = 1, slot_den = 25;
    bool reorder = false;
    int thread_delay = 0;   // packets a picture may come out late on frame threads
    int frame_threads = 0;  // for a reordering codec; 0: the library's own choice
    int max_threads = 0;    // the device's cap on any decoder's threads (0: none)
    bool decode_all_on_threads = false;   // skipping pictures costs time on these threads
    bool decoder_fresh = false;   // opened and not fed since
    DeviceError decoder_error = DeviceError::None;   // why the last opening failed
    RestartFaults faults;

    // One entry per non-empty chunk of the video stream, in file (decode) order.
    std::vector<PacketEntry> packets;
    // A packet's entry by its file position: a binary search while the entries are in file
    // order (as the demuxer lists and reads them in any file that is not damaged); a map otherwise.
    bool pos_sorted = true;
    std::unordered_map<std::int64_t, int> by_pos;
    int slot_count = 0;
    bool from_index = false;   // the slot table came from the file's index

    // The key packets' frames, in display order: listed when first asked for (a reordering
    // MPEG-4 file's need reads of the file), never by decoding.
    mutable KeyFrameList keys;
    mutable bool keys_listed = false;

    // For reordering codecs: the display rank learnt for each packet's picture (-1 unknown), and
    // how far a decode from the first packet has gone without a gap.
    std::vector<int> rank;
    int learned_upto = 0;

    // Where the packets tell their display order without decoding (MPEG-4 Visual, H.264), the
    // ranks come from there, range by range ahead of the decoding, and pictures that no sample
    // shows and nothing references are skipped. Whatever cannot be told for certain, or a decoder
    // whose pictures come out otherwise, turns this off for the stream: it then decodes every
    // picture and counts them as they come.
    std::unique_ptr<PictureOrder> order;
    bool by_order = false;
    int ordered_upto = 0;               // packets before this have their rank from the order
    std::vector<std::uint8_t> order_flags;   // bit 0: not a reference; bits 1..7: reorder depth
    PictureFacts next_facts;
    int next_facts_at = -1;
    std::vector<std::uint8_t> read_buf;
    bool fallback_due = false;
    bool request_skipped = false;
    int run_last_rank = INT_MIN;
    RequestStride stride;
    std::vector<int> held;    // packets of this run not handed to the decoder, in order

    // Decoding run.
    bool run_valid = false;   // the decoder is positioned somewhere we know
    bool run_learning = false;
    bool drained = false;
    int next_feed = 0;        // index of the next packet the run feeds
    int last_p = -1;          // P of the last picture received in this run
    bool just_seeked = false;
    bool seek_failed = false;
    std::deque<Output> pending;   // pictures received past the last request

    // The picture on display.
    FramePtr shown;
    int shown_p = -2;         // -2: nothing, -1: before the first packet (black)
    int current_frame = -1;

    DeviceStats stats;

    // Feeding ahead, once the requests keep one stride (see FeedThread).
    FeedThread feeder;

    ~Impl()
    {
        feeder.End();
        Close();
    }

    void FeedAhead(int t, int upto)
    {
        feeder.Start(upto, [this, t, upto](const std::atomic<bool>& stop) {
            try {
                DecodeForward(t, upto, &stop);
            } catch (...) {
                av_packet_unref(pkt);
                run_valid = false;   // out of memory: the next request starts afresh
            }
        });
    }

    void Quiesce(int awaited = -1) { feeder.Quiesce(awaited); }

    void Close()
    {
        Quiesce();
        pending.clear();
        shown.reset();
        intra_only = false;
        if (scratch) av_frame_free(&scratch);
        if (pkt) av_packet_free(&pkt);
        if (dec) avcodec_free_context(&dec);
        if (fmt) avformat_close_input(&fmt);
        CloseBoundedIo(*io);
        *io = BoundedIo{};
        if (fd >= 0) ::close(fd);
        fd = -1;
        extent = 0;
        ClearEntries();
        keys.Clear();
        keys_listed = false;
        from_index = false;
        palettes.clear();
        palette_due = false;
        decoder = nullptr;
        rank.clear();
        order.reset();
        by_order = false;
        ordered_upto = 0;
        order_flags.clear();
        next_facts_at = -1;
        read_buf.clear();
        fallback_due = request_skipped = false;
        run_last_rank = INT_MIN;
        stride.Reset();
        vs = -1;
        width = height = 0;
        slot_count = 0;
        learned_upto = 0;
        run_valid = run_learning = drained = false;
        next_feed = 0;
        held.clear();
        last_p = -1;
        shown_p = -2;
        current_frame = -1;
        display.Reset();
        stats = DeviceStats{};
    }

    // The demuxer over `in`, into *out; on failure neither is left open.
    DeviceError OpenFormat(BoundedIo& in, AVFormatContext** out)
    {
        if (faults.header) return DeviceError::OutOfMemory;
        const AVInputFormat* avi = av_find_input_format("avi");
        if (avi == nullptr) return DeviceError::NotAVideo;
        // The demuxer sees the file only up to the end of its RIFF chunks.
        if (!OpenBoundedIo(in, fd, extent)) return DeviceError::OutOfMemory;
        AVFormatContext* f = avformat_alloc_context();
        int err = AVERROR(ENOMEM);
        if (f != nullptr) {
            f->pb = in.avio;
            f->flags |= AVFMT_FLAG_CUSTOM_IO;
            err = OpenInput(&f, path, avi);
        }
        if (err < 0) {
            CloseBoundedIo(in);
            return MapOpenError(err);
        }
        *out = f;
        return DeviceError::None;
    }

    DeviceError Open(const std::string& p)
    {
        Close();
        path = p;
        DeviceError e = CheckFile(path, &file_size);
        if (e != DeviceError::None) return e;
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return Fail(errno == ENOENT ? DeviceError::FileNotFound : DeviceError::NotReadable);
        AskForIndexChunks(fd, file_size);
        extent = RiffExtent(fd, file_size);

        e = OpenFormat(*io, &fmt);
        if (e != DeviceError::None) return Fail(e);

        const AVCodec* codec = nullptr;
        const int best = FindVideoStream(fmt, &codec);
        if (best == -2) return Fail(DeviceError::UnsupportedCodec);   // only nothing decodes it
        if (best < 0) return Fail(DeviceError::NoVideoStream);
        vs = best;
        AVStream* stream = fmt->streams[vs];
        const AVCodecParameters* par = stream->codecpar;
        // A header without a size leaves it to the first picture; one beyond the limits is damaged.
        if (!DeclaredSizeUsable(par->width, par->height, true)) return Fail(DeviceError::NotAVideo);
        width = par->width;
        height = par->height;
        if (stream->time_base.num > 0 && stream->time_base.den > 0) {
            slot_num = stream->time_base.num;
            slot_den = stream->time_base.den;
        }

        decoder = codec;
        pkt = av_packet_alloc();
        scratch = av_frame_alloc();
        if (!pkt || !scratch) return Fail(DeviceError::OutOfMemory);
        reorder = CodecReorders(par->codec_id);  // before the slot table
        intra_only = CodecIntraOnly(par->codec_id);
        // A reordering codec's decoder opens below, on the threads its stream's order asks for.
        if (!reorder && !OpenDecoder()) return Fail(decoder_error);

        DiscardOtherStreams(fmt, vs);

        e = BuildSlotTable(file_size, intra_only);
        if (e != DeviceError::None) return Fail(e);
        if (reorder) {
            rank.assign(packets.size(), -1);
            order = std::make_unique<PictureOrder>(par->codec_id, par->extradata, par->extradata_size);
            by_order = order->Usable() && !packets.empty();
            if (by_order) order_flags.assign(packets.size(), 0);
            frame_threads = FrameThreads();
            if (!OpenDecoder()) return Fail(decoder_error);
        }
        display.SetFrameSize(width, height);
        if (!Rewind()) return Fail(DeviceError::NotAVideo);
        if ((width <= 0 || height <= 0) && !packets.empty()) {
            // The header gives no size: the first picture tells it.
            if (ShowFrame(packets.front().slot) == DeviceError::None && shown) {
                width = std::min(shown->width, kMaxPictureSide);
                height = std::min(shown->height, kMaxPictureSide);
                display.SetFrameSize(width, height);
                Present();
            }
        }
        return DeviceError::None;
    }

    DeviceError Fail(DeviceError e)
    {
        Close();
        return e;
    }

    // The slot table: each non-empty chunk of the video stream is one entry; its slot follows
    // the count of chunks, which steps over the empty ones. Read from the file's own index
    // (idx1, OpenDML indx/ix##, as the demuxer loaded it) where it has one; else one pass over
    // the chunks.
    struct SlotCounter {
        std::int64_t empty_budget = 0;
        int prev_slot = -1;
        std::int64_t prev_dts = AV_NOPTS_VALUE;
        bool full = false;

        // The slot of a chunk with this dts; advances the count.
        int Next(std::int64_t dts)
        {
            int slot = prev_slot + 1;
            if (dts != AV_NOPTS_VALUE && dts >= 0) {
                const std::int64_t base = prev_dts == AV_NOPTS_VALUE ? 0 : prev_dts + 1;
                const std::int64_t gap = dts - base;
                if (dts >= base && gap <= empty_budget && prev_slot + 1 + gap < INT_MAX - 2) {
                    slot = static_cast<int>(prev_slot + 1 + gap);
                    empty_budget -= gap;
                }
            }
            prev_slot = slot;
            if (dts != AV_NOPTS_VALUE) prev_dts = std::max(dts, prev_dts == AV_NOPTS_VALUE ? dts : prev_dts);
            full = prev_slot >= INT_MAX - 2;
            return slot;
        }
    };

    void AddEntry(int slot, std::int64_t pos, std::int64_t dts, bool key, int size)
    {
        PacketEntry en;
        en.pos = pos;
        en.size = size;
        en.dts = dts;
        en.slot = slot;
        en.key = key;
        if (pos_sorted && (en.pos < 0 || (!packets.empty() && en.pos <= packets.back().pos))) {
            pos_sorted = false;
            for (std::size_t i = 0; i < packets.size(); ++i)
                if (packets[i].pos >= 0) by_pos.emplace(packets[i].pos, static_cast<int>(i));
        }
        if (!pos_sorted && en.pos >= 0) by_pos.emplace(en.pos, static_cast<int>(packets.size()));
        packets.push_back(en);
    }

    void ClearEntries()
    {
        packets.clear();
        by_pos.clear();
        pos_sorted = true;
    }

    // The entry of the packet at a file position, or -1.
    int EntryAt(std::int64_t pos) const
    {
        if (pos < 0) return -1;
        if (!pos_sorted) {
            const auto it = by_pos.find(pos);
            return it != by_pos.end() ? it->second : -1;
        }
        const auto it = std::lower_bound(packets.begin(), packets.end(), pos,
                                         [](const PacketEntry& e, std::int64_t p) { return e.pos < p; });
        return it != packets.end() && it->pos == pos ? static_cast<int>(it - packets.begin()) : -1;
    }

    void NotePalette(int idx)
    {
        std::size_t pal_size = 0;
        const uint8_t* pal = av_packet_get_side_data(pkt, AV_PKT_DATA_PALETTE, &pal_size);
        if (!pal || pal_size != AVPALETTE_SIZE || palettes.size() >= 4096) return;
        for (const auto& [at, p] : palettes)
            if (at == idx) return;
        auto it = std::find_if(palettes.begin(), palettes.end(), [idx](const auto& e) { return e.first > idx; });
        palettes.emplace(it, idx, std::vector<std::uint8_t>(pal, pal + pal_size));
    }

    // Reads chunks of the video stream from where the demuxer stands to the end; with `after`
    // (a position) only those that lie past it enter the table.
    void ScanChunks(SlotCounter& c, std::int64_t after)
    {
        for (;;) {
            const int r = av_read_frame(fmt, pkt);
            if (r < 0) break;
            if (pkt->stream_index != vs || (after >= 0 && pkt->pos <= after)) {
                av_packet_unref(pkt);
                continue;
            }
            if (c.full) {
                av_packet_unref(pkt);
                break;
            }
            const int slot = c.Next(pkt->dts);
            if (after < 0) NotePalette(static_cast<int>(packets.size()));
            if (pkt->size > 0) AddEntry(slot, pkt->pos, pkt->dts, (pkt->flags & AV_PKT_FLAG_KEY) != 0, pkt->size);
            av_packet_unref(pkt);
        }
    }

    // The entries of the demuxer's index, when they describe the chunks exactly: increasing
    // timestamps, chunks in file order that do not overlap, inside the file. Empty chunks are not
    // listed (their count shows as a gap in the timestamps) and so are found as by the scan.
    // An index entry gives the chunk's header; the demuxer's packets give its data, 8 bytes on.
    bool IndexEntries(SlotCounter& c, std::int64_t& last_end)
    {
        AVStream* st = fmt->streams[vs];
        const int n = avformat_index_get_entries_count(st);
        if (n <= 0) return false;
        packets.reserve(static_cast<std::size_t>(n));
        std::int64_t prev_ts = -1, prev_end = 0;
        int kept = 0;
        for (int i = 0; i < n; ++i) {
            const AVIndexEntry* e = avformat_index_get_entry(st, i);
            if (e == nullptr || e->timestamp <= prev_ts || e->pos < prev_end || e->size <= 0) {
                ClearEntries();
                return false;
            }
            // A chunk the file no longer holds (a cut-off copy) ends the table, as at its end.
            if (e->pos + 8 >= extent) break;
            if (c.full) break;
            prev_ts = e->timestamp;
            prev_end = e->pos + 8 + e->size;
            AddEntry(c.Next(e->timestamp), e->pos + 8, e->timestamp, (e->flags & AVINDEX_KEYFRAME) != 0, e->size);
            ++kept;
        }
        last_end = prev_end + (prev_end & 1);
        return kept > 0;
    }

    DeviceError BuildSlotTable(std::int64_t file_size, bool intra_only)
    {
        // Every slot needs at least an 8-byte chunk header in the file, so this bounds the gaps
        // a damaged count could open.
        SlotCounter c;
        c.empty_budget = file_size / 8 + 1;
        bool any_non_key = false;
        std::int64_t last_end = 0;
        from_index = IndexEntries(c, last_end);
        // Frames the index does not list (a file that grew after it was written) are found by
        // a scan, as in a file without one; the chunk headers after the last listed one tell.
        if (from_index && DataChunksAfter(fd, last_end, extent, fmt->streams[vs]->id) != 0) {
            from_index = false;
            ClearEntries();
            c = SlotCounter{};
            c.empty_budget = file_size / 8 + 1;
        }
        if (!from_index) ScanChunks(c, -1);
        for (const PacketEntry& e : packets) any_non_key = any_non_key || !e.key;
        slot_count = c.prev_slot + 1;
        if (!packets.empty()) {
            packets.front().key = true;
            // Without an index every chunk is called a key frame. And the old codecs that
            // neither reorder nor code every frame alone (Cinepak, for one) flag frames as keys
            // that still draw on the ones before. A start there is not frame-exact, so those
            // decode from the first frame; only intra-only and reordering codecs seek.
            const bool trust_keys = intra_only || (reorder && any_non_key);
            if (!trust_keys)
                for (std::size_t i = 1; i < packets.size(); ++i) packets[i].key = false;
        }
        return DeviceError::None;
    }

    // Whether the picture of packet i is a B-picture that shows before the anchor decoded
    // before it, read from the start of its chunk.
    bool ShowsEarlier(int codec_id, int i) const
    {
        const PacketEntry& e = packets[static_cast<std::size_t>(i)];
        const int want = std::min(e.size, 512);
        if (e.pos < 0 || want <= 0 || e.pos + want > file_size) return false;
        std::uint8_t head[512 + AV_INPUT_BUFFER_PADDING_SIZE] = {};
        if (::pread(fd, head, static_cast<std::size_t>(want), static_cast<off_t>(e.pos)) != want) return false;
        return PacketReference(codec_id, head, want, 0) == 0;
    }

    // The frames of the key packets. A key picture of MPEG-4 Visual shows after the B-VOPs that
    // follow it in the file; an H.264 key picture (an IDR picture) after none.
    const KeyFrameList& KeyFrames() const
    {
        if (keys_listed || !fmt) return keys;
        keys_listed = true;
        const int codec_id = fmt->streams[vs]->codecpar->codec_id;
        std::vector<int> found;
        const int n = static_cast<int>(packets.size());
        for (int k = 0; k < n; ++k) {
            if (!packets[static_cast<std::size_t>(k)].key) continue;
            int r = k;
            if (reorder && codec_id == AV_CODEC_ID_MPEG4)
                while (r + 1 < n && r - k < kReorderMargin && ShowsEarlier(codec_id, r + 1)) ++r;
            found.push_back(packets[static_cast<std::size_t>(r)].slot);
        }
        std::sort(found.begin(), found.end());
        for (int f : found) keys.Add(f);
        return keys;
    }

    // A fresh decoder for every start: old-style codecs keep drawing over their last picture, so
    // flushing alone would make a frame depend on what was decoded before it.
    bool OpenDecoder()
    {
        if (dec) avcodec_free_context(&dec);
        // Reordering codecs also decode on frame threads, with as many cores as the process may
        // use: pictures keep their packet's label and their order, they only come out later,
        // and runs start at key frames, rarely. Others, which start often, keep slice threads.
        DecoderPolicy policy;
        policy.frame_threads = reorder;
        policy.thread_count = reorder ? frame_threads : 0;
        policy.max_threads = max_threads;
        if (faults.decoder) policy.fail_with = AVERROR(ENOMEM);
        dec = OpenVideoDecoder(decoder, fmt->streams[vs], policy, &decoder_error);
        if (!dec) return false;
        decoder_fresh = true;
        thread_delay = FrameThreadDelay(dec);
        return true;
    }

    // Frame threads, on a machine of many cores: each takes every n-th packet, and where n is a
    // whole number of anchor periods (an anchor picture and the pictures shown before it), every
    // thread keeps to one place in the pattern. Otherwise a thread's next packet waits behind
    // the reference picture it decoded last, whatever that packet is, and this FFmpeg decodes at
    // half the pace (MPEG-4 with two B-frames, 720p, 15 cores: 1.0 s for 2000 frames on 13 or
    // 16 threads, 0.43 s on 15). On fewer cores its own choice (one more thread than cores) was
    // as fast or faster. With reference B-pictures (a B-pyramid) on such threads, skipping the
    // others made a capture slower (0.82 s against 0.73 s at every tenth frame), so there
    // every picture is decoded.
    int FrameThreads()
    {
        decode_all_on_threads = false;
        const int cores = std::min(av_cpu_count(), 16);
        if (cores < 12 || !by_order || (ordered_upto == 0 && !OrderRange(0))) return 0;
        int period = 1, top = INT_MIN, run = 0;
        bool reference_b = false;
        for (int i = 0; i < ordered_upto; ++i) {
            const int r = rank[static_cast<std::size_t>(i)];
            run = r < top ? run + 1 : 0;
            if (r < top && (order_flags[static_cast<std::size_t>(i)] & 1) == 0) reference_b = true;
            top = std::max(top, r);
            period = std::max(period, run + 1);
        }
        if (period < 2) return 0;
        decode_all_on_threads = reference_b;
        return cores / period * period;
    }

    // Positions the demuxer and decoder before packet 0; false where they cannot be (the file
    // changed under the device, or memory ran out), the run then being invalid.
    bool Rewind()
    {
        ++stats.restarts;
        if (!ResetRun()) return false;
        if (!packets.empty() && !Seek(packets.front().dts) && !ReadHeaderAgain()) return false;
        run_valid = true;
        run_learning = true;
        next_feed = 0;
        held.clear();
        last_p = -1;
        return true;
    }

    bool Seek(std::int64_t dts) { return !faults.seek && av_seek_frame(fmt, vs, dts, AVSEEK_FLAG_BACKWARD) >= 0; }

    // Reading the header again always starts at the first chunk. Where it fails, the demuxer
    // there was stays, for Close and the next try.
    bool ReadHeaderAgain()
    {
        auto in = std::make_unique<BoundedIo>();
        AVFormatContext* again = nullptr;
        if (OpenFormat(*in, &again) != DeviceError::None) return false;
        if (static_cast<int>(again->nb_streams) <= vs || again->streams[vs]->codecpar->codec_id != decoder->id) {
            avformat_close_input(&again);
            CloseBoundedIo(*in);
            return false;
        }
        in->bytes_read += io->bytes_read;
        avformat_close_input(&fmt);
        CloseBoundedIo(*io);
        fmt = again;
        io = std::move(in);
        DiscardOtherStreams(fmt, vs);
        return true;
    }

    // A new run, not yet positioned; false where no decoder can be had for it.
    bool ResetRun()
    {
        palette_due = true;
        pending.clear();
        run_valid = false;
        run_learning = false;
        drained = false;
        just_seeked = false;
        seek_failed = false;
        run_last_rank = INT_MIN;
        stride.ForgetSkipped();
        // A picture of an intra-only codec depends on its own packet alone: flushing is enough.
        // A decoder that has not been fed yet is as good as a new one.
        if (dec && decoder_fresh) return true;
        if (intra_only && dec) {
            avcodec_flush_buffers(dec);
            return true;
        }
        return OpenDecoder();
    }

    // Positions the run before key packet k; false when the demuxer cannot get there.
    bool SeekTo(int k)
    {
        if (k <= 0) return Rewind();
        ++stats.seeks;
        if (!ResetRun() || !Seek(packets[static_cast<std::size_t>(k)].dts)) return false;
        run_valid = true;
        run_learning = reorder && k + kReorderMargin < learned_upto;
        next_feed = k;
        held.clear();
        last_p = reorder ? rank[static_cast<std::size_t>(k)] - 1 : k - 1;
        just_seeked = true;
        return true;
    }

    // Reads the next chunk of the video stream: its packet index, or -1 at the end.
    int ReadPacket()
    {
        for (;;) {
            const int r = av_read_frame(fmt, pkt);
            if (r < 0) return -1;
            if (pkt->stream_index != vs || pkt->size <= 0) {
                av_packet_unref(pkt);
                continue;
            }
            const int at = EntryAt(pkt->pos);
            const int idx = at >= 0 ? at : next_feed;
            if (idx < 0 || idx >= static_cast<int>(packets.size())) {
                av_packet_unref(pkt);
                return -1;
            }
            // The demuxer hands the header's palette to the first chunk it reads, whichever
            // that is; it holds from the first frame.
            NotePalette(palettes.empty() ? 0 : idx);
            return idx;
        }
    }

    int PictureIndex(const AVFrame* f)
    {
        const std::int64_t label = f->pts;
        const bool labelled = label != AV_NOPTS_VALUE && label >= 0 && label < static_cast<std::int64_t>(packets.size());
        if (!reorder) return labelled ? static_cast<int>(label) : next_feed - 1;
        if (labelled && rank[static_cast<std::size_t>(label)] >= 0) return rank[static_cast<std::size_t>(label)];
        // A decoder that holds no picture back gives them in packet order: a picture's rank is
        // its packet's, also past a damaged packet that gave none.
        const int p = labelled && dec->has_b_frames == 0 ? static_cast<int>(label)
                                                          : std::min(last_p + 1, static_cast<int>(packets.size()) - 1);
        if (labelled && run_learning) rank[static_cast<std::size_t>(label)] = p;
        return p;
    }

    void ReceiveAll()
    {
        for (;;) {
            const int r = avcodec_receive_frame(dec, scratch);
            if (r < 0) return;
            const int p = PictureIndex(scratch);
            if (by_order) {
                // Pictures must come out labelled, ranked and in their order.
                const std::int64_t label = scratch->pts;
                if (label < 0 || label >= ordered_upto || p <= run_last_rank) fallback_due = true;
                run_last_rank = p;
            }
            if (p > last_p) last_p = p;
            Output o;
            o.p = p;
            o.frame.reset(av_frame_alloc());
            if (o.frame) {
                av_frame_move_ref(o.frame.get(), scratch);
                pending.push_back(std::move(o));
            } else {
                av_frame_unref(scratch);
            }
        }
    }

    // Feeds packets until a picture for packet index t (or past it) has come out, or the
    // stream ends. Pictures stay in `pending`. Feeding ahead, `upto` is the packet whose picture
    // is awaited instead, while t stays the one a request showed, and `stop` ends it early.
    void DecodeForward(int t, int upto = -1, const std::atomic<bool>* stop = nullptr)
    {
        if (!run_valid || dec == nullptr) return;
        const int want = std::max(t, upto);
        auto reached = [&] {
            return !pending.empty() && pending.back().p >= want;
        };
        // Packets past `want` that were not handed over move no picture out.
        auto held_back = [&] {
            return static_cast<int>(held.end() - std::upper_bound(held.begin(), held.end(), want));
        };
        while (!reached() && !drained && !fallback_due) {
            if (stop != nullptr && stop->load(std::memory_order_relaxed)) break;
            if (!reorder && next_feed > want + thread_delay + held_back()) break;
            if (reorder && next_feed > want + kReorderMargin + thread_delay + held_back()) break;
            const int idx = ReadPacket();
            if (idx < 0) {
                decoder_fresh = false;
                SendPacket(dec, nullptr, [this] { ReceiveAll(); });
                ReceiveAll();
                DropSuperseded(t);
                drained = true;
                break;
            }
            if (idx < next_feed) {   // landed before the wanted packet after a seek
                av_packet_unref(pkt);
                continue;
            }
            if (intra_only && idx < t && !just_seeked) {
                // No sample shows it and no picture depends on it. A palette it brings is
                // handed to the next packet decoded.
                if (av_packet_get_side_data(pkt, AV_PKT_DATA_PALETTE, nullptr)) palette_due = true;
                av_packet_unref(pkt);
                next_feed = idx + 1;
                continue;
            }
            if (idx > next_feed && just_seeked) {
                // The demuxer landed past the key frame; the caller starts over.
                av_packet_unref(pkt);
                seek_failed = true;
                break;
            }
            just_seeked = false;
            bool skip = false;
            if (by_order) {
                if (idx >= ordered_upto && (idx != ordered_upto || !OrderRange(idx))) {
                    if (idx == 0 && decoder_fresh) {
                        // Known before anything was decoded: nothing to start over.
                        by_order = false;
                        order_flags.clear();
                    } else {
                        av_packet_unref(pkt);
                        fallback_due = true;
                        break;
                    }
                }
                skip = by_order && !decode_all_on_threads && Skippable(idx, t);
                dec->skip_frame = skip ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
            }
            // Nothing a later picture reads comes from a B-VOP: one that is skipped is not even
            // handed over, so it holds no frame thread from the pictures wanted (a fifth of a
            // 720p capture at n = 10 on 15 cores). Until the decoder has met a B-VOP it is handed
            // over, since its header is what corrects a stream marked as having none.
            const bool hold = skip && decoder->id == AV_CODEC_ID_MPEG4 && dec->has_b_frames > 0;
            if (hold) {
                std::erase_if(held, [t](int h) { return h < t; });
                held.push_back(idx);
            } else {
                pkt->pts = idx;
                pkt->dts = idx;
                if (palette_due) {
                    palette_due = false;
                    AttachPalette(idx);
                }
                decoder_fresh = false;
                // A packet that fails leaves no picture; the previous one stays.
                SendPacket(dec, pkt, [this, t] {
                    ReceiveAll();
                    DropSuperseded(t);
                });
                if (stop != nullptr) ++stats.fed_ahead;
            }
            av_packet_unref(pkt);
            if (skip) {
                ++stats.packets_skipped;
                request_skipped = true;
            } else {
                ++stats.packets_decoded;
            }
            if (run_learning && idx == learned_upto) learned_upto = idx + 1;
            next_feed = idx + 1;
            if (hold) continue;
            ReceiveAll();
            DropSuperseded(t);
        }
    }

    // A picture no sample before t+1 can show, that nothing references, decoded in this request
    // only to be superseded.
    bool Skippable(int idx, int t)
    {
        const std::uint8_t f = order_flags[static_cast<std::size_t>(idx)];
        const int r = rank[static_cast<std::size_t>(idx)];
        if ((f & 1) == 0 || r == t) return false;
        // The decoder must hold back enough pictures to give them in order; until it knows that
        // from the stream's header it decodes all.
        if (decoder->id == AV_CODEC_ID_H264 && dec->has_b_frames < (f >> 1)) return false;
        return r < t || stride.SkipAhead(r, t);
    }

    bool ReadChunk(int i)
    {
        const PacketEntry& e = packets[static_cast<std::size_t>(i)];
        // A picture's packet is far smaller; a larger one is not ordered ahead.
        if (e.pos < 0 || e.size <= 0 || e.size > (64 << 20) || e.pos + e.size > file_size) return false;
        read_buf.resize(static_cast<std::size_t>(e.size) + AV_INPUT_BUFFER_PADDING_SIZE);
        std::memset(read_buf.data() + e.size, 0, AV_INPUT_BUFFER_PADDING_SIZE);
        std::size_t done = 0;
        while (done < static_cast<std::size_t>(e.size)) {
            const ssize_t r = ::pread(fd, read_buf.data() + done, static_cast<std::size_t>(e.size) - done,
                                      static_cast<off_t>(e.pos + static_cast<std::int64_t>(done)));
            if (r <= 0) return false;
            done += static_cast<std::size_t>(r);
        }
        return true;
    }

    bool Facts(int i, PictureFacts& f)
    {
        if (i == next_facts_at) {
            f = next_facts;
            return true;
        }
        return ReadChunk(i) && order->Inspect(read_buf.data(), packets[static_cast<std::size_t>(i)].size, f);
    }

    // Ranks the packets from a (a start of the order) to the next start, reading them from the
    // file without decoding.
    bool OrderRange(int a)
    {
        const int n = static_cast<int>(packets.size());
        std::vector<PictureFacts> range;
        PictureFacts f;
        if (!Facts(a, f)) return false;
        range.push_back(f);
        next_facts_at = -1;
        int i = a + 1;
        for (; i < n; ++i) {
            if (static_cast<int>(range.size()) >= kMaxOrderRange) return false;
            if (!Facts(i, f)) return false;
            if (order->RangeEndsBefore(f, static_cast<int>(range.size()))) {
                next_facts = f;
                next_facts_at = i;
                break;
            }
            range.push_back(f);
        }
        std::vector<int> ranks;
        int depth = 0;
        if (!order->Rank(range, a, a == 0, ranks, depth)) return false;
        for (std::size_t j = 0; j < range.size(); ++j) {
            rank[a + j] = ranks[j];
            order_flags[a + j] = static_cast<std::uint8_t>((range[j].reference ? 0 : 1) | (std::min(depth, 127) << 1));
        }
        ordered_upto = a + static_cast<int>(range.size());
        return true;
    }

    // This stream's order cannot be told ahead: every picture is decoded and counted from the
    // first one, as for any other reordering codec.
    bool DecodeAllFromNowOn()
    {
        by_order = false;
        fallback_due = false;
        ordered_upto = 0;
        order_flags.clear();
        std::fill(rank.begin(), rank.end(), -1);
        learned_upto = 0;
        if (dec) dec->skip_frame = AVDISCARD_DEFAULT;
        return Rewind();
    }

    // Of the pictures at the front not past t, ShowFrame keeps only the latest; dropping the
    // others as they come keeps a long decode from holding every picture it passes.
    void DropSuperseded(int t)
    {
        while (pending.size() >= 2 && pending[0].p <= t && pending[1].p <= t) {
            if (pending[1].p >= pending[0].p) pending.pop_front();
            else pending.erase(pending.begin() + 1);
        }
    }

    void AttachPalette(int idx)
    {
        const std::vector<std::uint8_t>* last = nullptr;
        for (const auto& [at, pal] : palettes)
            if (at <= idx) last = &pal;
        if (!last || av_packet_get_side_data(pkt, AV_PKT_DATA_PALETTE, nullptr)) return;
        uint8_t* dst = av_packet_new_side_data(pkt, AV_PKT_DATA_PALETTE, AVPALETTE_SIZE);
        if (dst) std::copy(last->begin(), last->end(), dst);
    }

    // Packet index (in display-rank units) whose picture covers frame slot n; -1 before the first.
    int TargetIndex(int n) const
    {
        auto it = std::upper_bound(packets.begin(), packets.end(), n,
                                   [](int v, const PacketEntry& e) { return v < e.slot; });
        return static_cast<int>(it - packets.begin()) - 1;
    }

    // The key packet to start from for target t, or -1 when none is usable.
    int KeyFor(int t) const
    {
        for (int k = std::min(t, static_cast<int>(packets.size()) - 1); k > 0; --k) {
            const PacketEntry& e = packets[static_cast<std::size_t>(k)];
            if (!e.key) continue;
            if (!reorder) return k;
            const int r = rank[static_cast<std::size_t>(k)];
            if (r >= 0 && r <= t && k + kReorderMargin < learned_upto) return k;
        }
        return 0;
    }

    DeviceError ShowFrame(int n)
    {
        if (!fmt) return DeviceError::NotOpen;
        if (n < 0 || n >= slot_count) return DeviceError::OutOfRange;
        const int t = TargetIndex(n);
        Quiesce(t);
        if (t < 0) {
            shown.reset();
            shown_p = -1;
            current_frame = n;
            return Present();
        }
        if (shown && shown_p == t) {
            current_frame = n;
            return Present();
        }
        // Decoding on serves any frame after the one on display, unless a key frame lies past
        // the packets still to be fed: starting there is cheaper.
        const int k = KeyFor(t);
        stride.Note(t);
        bool forward = run_valid && shown_p < t && k <= next_feed && !stride.SkippedAhead(t);
        // Pictures of an intra-only codec stand alone: reading past a few small chunks without
        // decoding them is cheaper than a seek.
        if (!forward && intra_only && run_valid && shown_p < t && next_feed <= t && !drained) {
            const std::int64_t gap = packets[static_cast<std::size_t>(t)].pos -
                                     packets[static_cast<std::size_t>(next_feed)].pos;
            forward = gap >= 0 && gap <= kReadAheadBytes;
        }
        request_skipped = false;
        // A run that cannot start (the file changed, memory ran out) decodes nothing: the frame
        // is not decoded and the previous picture stays.
        if (!forward) {
            if (SeekTo(k) || Rewind()) DecodeForward(t);
            if (seek_failed && !fallback_due && Rewind()) DecodeForward(t);
        } else {
            DecodeForward(t);
        }
        if (fallback_due && DecodeAllFromNowOn()) DecodeForward(t);

        FramePtr best;
        int best_p = -2;
        TakeBest(t, best, best_p);
        if (best_p != t && request_skipped && by_order) {
            // The frame did not come out (damage?): what it shows instead must not depend on
            // what was skipped.
            best.reset();
            if (DecodeAllFromNowOn()) DecodeForward(t);
            best_p = -2;
            TakeBest(t, best, best_p);
        }
        current_frame = n;
        if (!best) {
            if (!shown) Present();
            return DeviceError::DecodeFailed;
        }
        shown = std::move(best);
        shown_p = best_p;
        // The picture is made while the decoder goes on towards the next sample.
        if (thread_delay > 1 && stride.Holding() && best_p == t && !drained && !fallback_due)
            FeedAhead(t, t + stride.Stride());
        const DeviceError e = Present();
        if (e != DeviceError::None) return e;
        return best_p == t ? DeviceError::None : DeviceError::DecodeFailed;
    }

    // Best picture: the latest one not past t.
    void TakeBest(int t, FramePtr& best, int& best_p)
    {
        while (!pending.empty() && pending.front().p <= t) {
            if (pending.front().p >= best_p) {
                best_p = pending.front().p;
                best = std::move(pending.front().frame);
            }
            pending.pop_front();
        }
        // Pictures of a reordering codec may also come out of order after damage.
        for (auto it = pending.begin(); it != pending.end();) {
            if (it->p <= t) it = pending.erase(it);
            else ++it;
        }
    }

    DeviceError Present()
    {
        return display.Present(shown && shown_p >= 0 ? shown.get() : nullptr);
    }
};

VideoDevice::VideoDevice() : d_(std::make_unique<Impl>()) {}
VideoDevice::~VideoDevice() = default;

DeviceError VideoDevice::Open(const std::string& path)
{
    d_->max_threads = DecoderThreads();
    return d_->Open(path);
}
void VideoDevice::SetRestartFaults(const RestartFaults& faults)
{
    d_->Quiesce();
    d_->faults = faults;
}
void VideoDevice::Close() { d_->Close(); }
bool VideoDevice::IsOpen() const { return d_->fmt != nullptr; }
int VideoDevice::Width() const { return d_->width; }
int VideoDevice::Height() const { return d_->height; }
int VideoDevice::FrameCount() const { return d_->slot_count; }
std::int64_t VideoDevice::SlotNum() const { return d_->slot_num; }
std::int64_t VideoDevice::SlotDen() const { return d_->slot_den; }

void VideoDevice::SetDisplaySize(int width, int height)
{
    if (!d_->display.Resize(width, height)) return;
    d_->Quiesce();
    // Also the black picture a failed first frame left must follow the new size.
    if (d_->fmt && (d_->shown_p != -2 || !d_->display.Picture().isNull())) d_->Present();
}

int VideoDevice::DisplayWidth() const { return d_->display.Width(); }
int VideoDevice::DisplayHeight() const { return d_->display.Height(); }
DeviceError VideoDevice::ShowFrame(int n) { return d_->ShowFrame(n); }
int VideoDevice::CurrentFrame() const { return d_->current_frame; }
int VideoDevice::PictureFrame() const
{
    // A picture's index is its rank in display order, whose slots ascend as the packets' do.
    const int p = d_->shown ? d_->shown_p : -1;
    return p >= 0 && p < static_cast<int>(d_->packets.size()) ? d_->packets[static_cast<std::size_t>(p)].slot : -1;
}
const QImage& VideoDevice::Picture() const { return d_->display.Picture(); }
void VideoDevice::SetWidePicture(bool wide) { d_->display.SetWide(wide); }
bool VideoDevice::IsKeyFrame(int n) const { return d_->KeyFrames().Contains(n); }
int VideoDevice::NextKeyFrame(int n) const { return d_->KeyFrames().After(n); }
int VideoDevice::PreviousKeyFrame(int n) const { return d_->KeyFrames().Before(n); }

void VideoDevice::SetSketchSize(int width, int height)
{
    d_->Quiesce();
    if (d_->display.SetSketchSize(width, height) && d_->fmt && d_->shown_p != -2) d_->Present();
}

const QImage& VideoDevice::Sketch() const { return d_->display.Sketch(); }

const DeviceStats& VideoDevice::Stats() const
{
    d_->Quiesce();
    d_->stats.bytes_read = d_->io->bytes_read;
    return d_->stats;
}

} // namespace mci
