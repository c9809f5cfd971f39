// The frame table of the container device: every frame's presentation time and the key frames,
// from the container's own index where that lists every frame (MP4, MOV), from one pass over the
// packets otherwise; for Matroska and WebM read in the background while the device is in use.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "mci/media_device.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace mci {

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
    // Frames the index lists whose data lie past the end of a file cut short: not in the table.
    std::int64_t past_end = 0;
    // Frames of the file left out because their times repeat or precede a frame's before them.
    std::int64_t left_out = 0;
};

// Whether a frame's time (or the end of the last) is one the table holds: far enough from the
// ends of the 64-bit range that any two such times differ, and a time in milliseconds is, by
// what the range holds. Any other is damage.
bool SaneTime(std::int64_t t, AVRational time_base);

// The steps between consecutive frames, gathered as the table grows.
struct Spacing {
    std::uint64_t lo = UINT64_MAX, hi = 0;
    std::size_t counted = 0;   // frames taken in
    void Take(const std::vector<std::int64_t>& pts);
    // A constant rate whose times the time base cannot hold exactly (29.97 in milliseconds)
    // still steps by one tick at most.
    bool Even() const { return counted < 3 || hi - lo <= 1; }
};

// Before the first packet of the stream, as far as the demuxer can tell.
bool SeekStart(AVFormatContext* fmt, int vs, const FrameTable& t);
// The whole table, before the first frame is shown.
DeviceError BuildTable(AVFormatContext* fmt, int vs, const std::string& path, std::int64_t file_size, FrameTable* t);
bool EvenlySpaced(const FrameTable& t);
// The mean frame rate: the container's, else frames over the presented time.
AVRational MeanRate(const AVStream* st, const FrameTable& t);
// The presented time from the first frame to the end of the last, in the stream's time base; -1
// where the file's times lie too far apart to tell.
std::int64_t SpanOf(const FrameTable& t, AVRational rate, AVRational time_base);

// A file whose frames no index lists and which the walk can read in the background.
bool TableWalks(const AVFormatContext* fmt);

// The table of a Matroska or WebM file, read on a thread of its own: its block headers are
// walked (or, where the walk cannot take the file, its packets read by a demuxer of the
// thread's own). Frames are handed over in presentation order once no frame still to come can
// sort before them; the table itself is only ever touched by its owner, which pulls them in.
class TableWalk {
public:
    struct Source {
        std::string path;
        std::int64_t file_size = 0;
        const AVInputFormat* format = nullptr;
        const AVCodecParameters* codecpar = nullptr;   // the stream's, copied at Start
        int stream = -1;
        std::int64_t track = 0;   // its Matroska track number; 0 the only video track, -1 not known
        AVRational time_base{1, 1};
    };

    TableWalk() = default;
    ~TableWalk();
    TableWalk(const TableWalk&) = delete;
    TableWalk& operator=(const TableWalk&) = delete;

    // done is called on the walk's thread once the table is whole, unless Stop came first.
    void Start(const Source& s, std::function<void()> done);
    // Ends the walk at once and waits for its thread; no call of done starts after it.
    void Stop();
    bool Started() const { return thread_.joinable(); }

    // Appends the frames handed over since the last call; true once the table is whole (its
    // end is then set).
    bool Pull(FrameTable* t);
    // Until `frames` frames are handed over, the walk is over or timeout_ms (< 0: no limit) has
    // passed; true when they are.
    bool WaitFor(std::int64_t frames, int timeout_ms);
    // True once the walk gave up on the block headers and read the packets.
    bool ByPackets();
    // Frames walked that the table leaves out (their times repeat or precede a frame handed
    // over before them); final once Pull says the table is whole.
    std::int64_t LeftOut();

    // For tests: the next walk holds before its frame `frames` (in file order) until Resume or Stop.
    void HoldAt(std::int64_t frames);
    void Resume();

private:
    struct Entry {
        std::int64_t pts = 0;
        std::int64_t dts = AV_NOPTS_VALUE;
        bool key = false;
        bool operator>(const Entry& o) const { return pts > o.pts; }
    };
    struct Settler;
    void Run(Source s);
    bool Walk(const Source& s, Settler* settler);
    void Scan(const Source& s, Settler* settler);
    void HoldHere(std::int64_t walked, Settler* settler);
    void Hand(std::vector<Entry>* batch, bool final, std::int64_t end, std::int64_t left_out = 0);

    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<int> waiters_{0};
    AVCodecParameters* par_ = nullptr;

    std::mutex m_;
    std::condition_variable cv_;
    std::vector<Entry> fresh_;        // handed over, not yet pulled
    std::int64_t handed_ = 0;         // handed over in all
    bool final_ = false;
    bool by_packets_ = false;
    std::int64_t left_out_ = 0;
    std::int64_t end_ = AV_NOPTS_VALUE;
    std::atomic<std::int64_t> hold_at_{-1};

    std::mutex done_m_;   // held while done runs, so Stop cannot pass it
    std::function<void()> done_;
};

} // namespace mci
