/*
 * Walks a Matroska file's nested elements to hand out the time, length, key flag and byte range of
 * one track's frames. ReadHeader must succeed first: it picks the track, fixes the time unit and
 * segment end, and leaves pos_ on the first cluster. Each call of Next then moves pos_ on through
 * clusters, passing blocks to Block directly or through Group. Every byte comes through Peek,
 * which keeps one chunk of the file in buf_, so a pointer it returns holds only until the next
 * Peek. Element sizes come from the file and are checked against the enclosing element before pos_
 * moves by them.
 */
#include "mci/matroska_walk.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace mci {

namespace {

// Big enough that the kernel reads ahead in long runs; a frame larger than this is stepped over
// without reading it.
constexpr std::size_t kChunk = 512 * 1024;

// IDs are written with their length marker kept, as ReadElement assembles them: 0x1A has its first
// set bit in fourth place, so that ID is four bytes long.
constexpr std::uint32_t kEbml = 0x1A45DFA3;
constexpr std::uint32_t kSegment = 0x18538067;
constexpr std::uint32_t kSeekHead = 0x114D9B74;
constexpr std::uint32_t kInfo = 0x1549A966;
constexpr std::uint32_t kTimestampScale = 0x2AD7B1;
constexpr std::uint32_t kTracks = 0x1654AE6B;
constexpr std::uint32_t kTrackEntry = 0xAE;
constexpr std::uint32_t kTrackNumber = 0xD7;
constexpr std::uint32_t kTrackType = 0x83;
constexpr std::uint32_t kCodecId = 0x86;
constexpr std::uint32_t kDefaultDuration = 0x23E383;
constexpr std::uint32_t kTrackTimestampScale = 0x23314F;
constexpr std::uint32_t kContentEncodings = 0x6D80;
constexpr std::uint32_t kCodecDelay = 0x56AA;
constexpr std::uint32_t kCluster = 0x1F43B675;
constexpr std::uint32_t kClusterTimestamp = 0xE7;
constexpr std::uint32_t kSimpleBlock = 0xA3;
constexpr std::uint32_t kBlockGroup = 0xA0;
constexpr std::uint32_t kBlock = 0xA1;
constexpr std::uint32_t kBlockDuration = 0x9B;
constexpr std::uint32_t kReferenceBlock = 0xFB;
constexpr std::uint32_t kCues = 0x1C53BB6B;
constexpr std::uint32_t kTags = 0x1254C367;
constexpr std::uint32_t kChapters = 0x1043A770;
constexpr std::uint32_t kAttachments = 0x1941A469;

constexpr std::uint64_t kVideoTrack = 1;

// The elements that may follow a cluster in a segment: one of them ends a cluster of unknown size.
bool EndsCluster(std::uint32_t id)
{
    // A cluster of unknown size has no end to compare with, so Next relies on meeting one of these
    // IDs. An ID missing here would be stepped over as if it were inside the cluster.
    switch (id) {
    case kCluster: case kSeekHead: case kInfo: case kTracks: case kCues: case kTags: case kChapters:
    case kAttachments: case kEbml: case kSegment:
        return true;
    default:
        return false;
    }
}

// An EBML variable-size integer's length from its first byte; 0 when it is none.
int VintLength(std::uint8_t first, int max)
{
    // The position of the first set bit is the length: 0x81 gives 1, 0x40 gives 2. With max 4, a
    // first byte of 0x08 gives 0, since its bit is in fifth place.
    for (int n = 1; n <= max; ++n)
        if (first & (0x80u >> (n - 1))) return n;
    return 0;
}

// The length of a vint at p, its value without the length marker, and whether all its value
// bits are set (an unknown size). 0 when it is no vint or longer than `have`.
int ReadVint(const std::uint8_t* p, std::size_t have, std::uint64_t* v, bool* all_ones)
{
    if (have == 0) return 0;
    const int n = VintLength(p[0], 8);
    if (n == 0 || static_cast<std::size_t>(n) > have) return 0;
    // The mask drops the marker bit and what precedes it: 0x40 0x02 has n = 2, keeps 0x00 of the
    // first byte and yields 2. A lone 0xFF yields 127, which is all ones for seven bits and so
    // means unknown.
    std::uint64_t value = p[0] & (0xFFu >> n);
    for (int i = 1; i < n; ++i) value = (value << 8) | p[i];
    *v = value;
    *all_ones = value == (std::uint64_t{1} << (7 * n)) - 1;
    return n;
}

// Matches by prefix, so "V_REAL/" refuses every codec ID that begins with it. The ID is not
// zero-terminated, hence the length test before memcmp; an empty ID is refused too.
bool CodecKeepsPresentationTimes(const char* id, std::size_t n)
{
    // These keep decode times, or are repacked by the demuxer in ways a block does not show.
    static const char* const kRefused[] = {"V_MS/VFW/FOURCC", "V_REAL/", "V_QUICKTIME"};
    for (const char* r : kRefused) {
        const std::size_t len = std::strlen(r);
        if (n >= len && std::memcmp(id, r, len) == 0) return false;
    }
    return n > 0;
}

} // namespace

// A negative file size becomes 0, which makes Peek refuse every position. The read-ahead advice is
// only a hint, so its result is not looked at.
MatroskaWalk::MatroskaWalk(int fd, std::int64_t file_size) : fd_(fd), file_size_(std::max<std::int64_t>(0, file_size))
{
    ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
}

// Returns the bytes at pos, with *got below n where the file ends or a read fails, so callers must
// compare *got with what they need. Callers ask for at most 64 bytes, far less than a chunk.
const std::uint8_t* MatroskaWalk::Peek(std::int64_t pos, std::size_t n, std::size_t* got)
{
    *got = 0;
    if (pos < 0 || pos >= file_size_) return nullptr;
    n = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(n), file_size_ - pos));
    // Served from the buffer only when the whole range is in it; a range that straddles its end
    // causes a refill starting at pos.
    if (pos >= buf_pos_ && pos - buf_pos_ + static_cast<std::int64_t>(n) <= static_cast<std::int64_t>(buf_len_)) {
        *got = n;
        return buf_.data() + (pos - buf_pos_);
    }
    if (buf_.empty()) buf_.resize(kChunk);
    const std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(kChunk), file_size_ - pos));
    std::size_t have = 0;
    // pread may return less than asked or be interrupted by a signal, so it is repeated until the
    // chunk is full. End of file or an error stops it, and what was read so far still counts.
    while (have < want) {
        const ssize_t r = ::pread(fd_, buf_.data() + have, want - have, pos + static_cast<std::int64_t>(have));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        have += static_cast<std::size_t>(r);
    }
    buf_pos_ = pos;
    buf_len_ = have;
    *got = std::min(n, have);
    return buf_.data();
}

bool MatroskaWalk::ReadElement(std::int64_t pos, std::int64_t limit, Element* e)
{
    std::size_t have = 0;
    // The header may not reach past limit, the end of the enclosing element. Twelve bytes cover
    // the longest one taken: four of ID and eight of size.
    const std::int64_t room = std::min(limit, file_size_) - pos;
    if (room <= 0) return false;
    const std::uint8_t* p = Peek(pos, static_cast<std::size_t>(std::min<std::int64_t>(12, room)), &have);
    if (!p || have == 0) return false;
    const int id_len = VintLength(p[0], 4);
    // At least one size byte must follow the ID, so an ID that uses up all the bytes at hand is
    // refused.
    if (id_len == 0 || static_cast<std::size_t>(id_len) >= have) return false;
    std::uint32_t id = 0;
    for (int i = 0; i < id_len; ++i) id = (id << 8) | p[i];
    std::uint64_t size = 0;
    bool unknown = false;
    const int size_len = ReadVint(p + id_len, have - static_cast<std::size_t>(id_len), &size, &unknown);
    if (size_len == 0) return false;
    e->id = id;
    e->body = pos + id_len + size_len;
    // A size beyond anything a file holds is treated as unknown only where the element may
    // have an unknown size; the callers check every known size against their bounds.
    e->size = unknown ? -1 : size > static_cast<std::uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<std::int64_t>(size);
    return true;
}

// Big-endian, up to eight bytes. An element of size 0 is valid and reads as 0, without needing any
// byte from Peek.
bool MatroskaWalk::ReadUint(const Element& e, std::uint64_t* v)
{
    if (e.size < 0 || e.size > 8) return false;
    std::size_t have = 0;
    const std::uint8_t* p = Peek(e.body, static_cast<std::size_t>(e.size), &have);
    if (e.size > 0 && (!p || have != static_cast<std::size_t>(e.size))) return false;
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < have; ++i) value = (value << 8) | p[i];
    *v = value;
    return true;
}

bool MatroskaWalk::ReadFloat(const Element& e, double* v)
{
    std::uint64_t bits = 0;
    // ReadUint has already put the big-endian bytes into a host integer, so copying its bits gives
    // the number: 0x3F800000 becomes 1.0.
    if ((e.size != 4 && e.size != 8) || !ReadUint(e, &bits)) return false;
    if (e.size == 4) {
        const auto b = static_cast<std::uint32_t>(bits);
        float f = 0;
        std::memcpy(&f, &b, sizeof f);
        *v = f;
    } else {
        std::memcpy(v, &bits, sizeof *v);
    }
    return true;
}

// False gives up the whole header; true with *mine false only means that this entry is another
// track. The children may come in any order, so the values are gathered first and judged after the
// loop.
bool MatroskaWalk::ReadTrackEntry(const Element& entry, std::uint64_t track, bool* mine)
{
    *mine = false;
    const std::int64_t end = entry.body + entry.size;
    std::uint64_t number = 0, type = 0, default_duration = 0, codec_delay = 0;
    double scale = 1.0;
    bool encoded = false, codec_ok = false;
    for (std::int64_t pos = entry.body; pos < end;) {
        Element e;
        // The size is compared with the room left rather than added to body, because ReadElement
        // can return INT64_MAX and the sum would overflow.
        if (!ReadElement(pos, end, &e) || e.size < 0 || e.size > end - e.body) return false;
        switch (e.id) {
        case kTrackNumber: if (!ReadUint(e, &number)) return false; break;
        case kTrackType: if (!ReadUint(e, &type)) return false; break;
        case kDefaultDuration: if (!ReadUint(e, &default_duration)) return false; break;
        case kCodecDelay: if (!ReadUint(e, &codec_delay)) return false; break;
        case kTrackTimestampScale: if (!ReadFloat(e, &scale)) return false; break;
        case kContentEncodings: encoded = true; break;
        case kCodecId: {
            std::size_t have = 0;
            const std::uint8_t* p = e.size <= 64 ? Peek(e.body, static_cast<std::size_t>(e.size), &have) : nullptr;
            if (!p || have != static_cast<std::size_t>(e.size)) return false;
            std::size_t n = have;
            while (n > 0 && p[n - 1] == 0) --n;
            codec_ok = CodecKeepsPresentationTimes(reinterpret_cast<const char*>(p), n);
            break;
        }
        default: break;
        }
        pos = e.body + e.size;
    }
    // With a track number given, only the number selects the entry and the type is checked below;
    // with 0, the type selects it.
    if (track != 0 ? number != track : type != kVideoTrack) return true;
    *mine = true;
    track_ = number;
    default_duration_ns_ = default_duration;
    // Block takes the cluster time plus the relative time as the presentation time. A codec delay
    // or a track scale other than 1 would make that sum wrong, so such a track is refused.
    return type == kVideoTrack && codec_ok && !encoded && codec_delay == 0 && scale == 1.0;
}

bool MatroskaWalk::ReadTracks(const Element& tracks, std::uint64_t track)
{
    const std::int64_t end = tracks.body + tracks.size;
    bool found = false;
    for (std::int64_t pos = tracks.body; pos < end;) {
        Element e;
        if (!ReadElement(pos, end, &e) || e.size < 0 || e.size > end - e.body) return false;
        if (e.id == kTrackEntry) {
            bool mine = false;
            if (!ReadTrackEntry(e, track, &mine)) return false;
            // With track 0 this also catches a second video track, as both entries then come back
            // as mine.
            if (mine && found) return false;   // two tracks of one number
            found = found || mine;
        }
        pos = e.body + e.size;
    }
    return found;
}

bool MatroskaWalk::ReadHeader(std::uint64_t track)
{
    Element ebml;
    // The header must start at byte 0 and have a known size, since the segment is looked for right
    // behind it.
    if (!ReadElement(0, file_size_, &ebml) || ebml.id != kEbml || ebml.size < 0 || ebml.size > file_size_ - ebml.body) return false;
    Element seg;
    if (!ReadElement(ebml.body + ebml.size, file_size_, &seg) || seg.id != kSegment) return false;
    // A segment cut short, or of unknown size (a live stream), ends with the file.
    segment_end_ = seg.size < 0 || seg.size > file_size_ - seg.body ? file_size_ : seg.body + seg.size;
    bool have_tracks = false;
    for (std::int64_t pos = seg.body; pos < segment_end_;) {
        Element e;
        if (!ReadElement(pos, segment_end_, &e)) return false;
        if (e.id == kCluster) {
            // pos_ stays on the cluster's own header, which Next reads again. Tracks that come
            // only after the first cluster are not looked for.
            pos_ = pos;
            return have_tracks;
        }
        if (e.size < 0 || e.size > segment_end_ - e.body) return false;
        if (e.id == kInfo) {
            const std::int64_t end = e.body + e.size;
            for (std::int64_t at = e.body; at < end;) {
                Element c;
                if (!ReadElement(at, end, &c) || c.size < 0 || c.size > end - c.body) return false;
                // A scale of 0 is refused because Block divides by it.
                if (c.id == kTimestampScale && (!ReadUint(c, &timestamp_scale_) || timestamp_scale_ == 0)) return false;
                at = c.body + c.size;
            }
        } else if (e.id == kTracks) {
            if (have_tracks || !ReadTracks(e, track)) return false;
            have_tracks = true;
        }
        pos = e.body + e.size;
    }
    // No cluster at all: no frames.
    pos_ = segment_end_;
    return have_tracks;
}

// Frame with *mine false means that the block is passed over. key is -1 where the block's own
// flags decide, otherwise 0 or 1 as Group found it.
MatroskaWalk::Step MatroskaWalk::Block(std::int64_t body, std::int64_t size, int key, std::uint64_t duration, std::int64_t pos,
                                       WalkedFrame* f, bool* mine)
{
    *mine = false;
    std::size_t have = 0;
    // Eleven bytes hold the longest block header read here: a track number of up to eight, two of
    // relative time and one of flags.
    const std::uint8_t* p = Peek(body, static_cast<std::size_t>(std::min<std::int64_t>(size, 11)), &have);
    if (!p) return Step::Damaged;
    std::uint64_t number = 0;
    bool ones = false;
    const int n = ReadVint(p, have, &number, &ones);
    if (n == 0) return Step::Damaged;
    if (number != track_) return Step::Frame;
    // The demuxer gives no packet for a block without data.
    if (size - n <= 3) return Step::Frame;
    if (have < static_cast<std::size_t>(n) + 3) return Step::Damaged;
    // The relative time is signed: bytes FF F6 are -10, so in a cluster at 1000 the frame is at
    // 990.
    const auto rel = static_cast<std::int16_t>((p[n] << 8) | p[n + 1]);
    const std::uint8_t flags = p[n + 2];
    if (flags & 0x06) return Step::Refused;   // laced frames
    // A block ahead of its cluster's timestamp has no time to build on. The upper bound keeps the
    // sum below within 64 bits, and the next test refuses a negative one.
    if (!cluster_time_known_ || cluster_time_ > static_cast<std::uint64_t>(INT64_MAX - 32768)) return Step::Refused;
    if (rel < 0 && cluster_time_ < static_cast<std::uint64_t>(-static_cast<std::int64_t>(rel))) return Step::Refused;
    f->pts = static_cast<std::int64_t>(cluster_time_) + rel;
    f->key = key < 0 ? (flags & 0x80) != 0 : key != 0;
    // The default is in nanoseconds and is cut to whole units: 33366666 at a scale of 1000000
    // gives 33. A stated duration of 0 falls back to it as well.
    if (duration == 0) duration = default_duration_ns_ / timestamp_scale_;
    f->duration = duration > static_cast<std::uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<std::int64_t>(duration);
    f->pos = pos;
    f->end = body + size;
    *mine = true;
    return Step::Frame;
}

// A BlockDuration or ReferenceBlock may follow the Block, so the whole group is read before Block
// is called. A group without any reference is a key frame; one with two Blocks is refused.
MatroskaWalk::Step MatroskaWalk::Group(const Element& group, std::int64_t pos, WalkedFrame* f, bool* mine)
{
    *mine = false;
    const std::int64_t end = group.body + group.size;
    std::int64_t block_body = -1, block_size = 0;
    std::uint64_t duration = 0;
    bool referenced = false;
    for (std::int64_t at = group.body; at < end;) {
        Element e;
        if (!ReadElement(at, end, &e) || e.size < 0 || e.size > end - e.body) return Step::Damaged;
        if (e.id == kBlock) {
            if (block_body >= 0) return Step::Refused;
            block_body = e.body;
            block_size = e.size;
        } else if (e.id == kBlockDuration) {
            if (!ReadUint(e, &duration)) return Step::Damaged;
        } else if (e.id == kReferenceBlock) {
            referenced = true;
        }
        at = e.body + e.size;
    }
    if (block_body < 0) return Step::Frame;
    return Block(block_body, block_size, referenced ? 0 : 1, duration, pos, f, mine);
}

// Works on two levels: outside a cluster it steps over segment elements, inside one over blocks
// and timestamps. It returns only for a frame of the track or when the walk stops.
MatroskaWalk::Step MatroskaWalk::Next(WalkedFrame* f)
{
    for (;;) {
        if (!in_cluster_) {
            if (pos_ >= segment_end_) return Step::End;
            Element e;
            if (!ReadElement(pos_, segment_end_, &e)) return Step::Damaged;
            if (e.id == kEbml || e.id == kSegment) return Step::End;   // a second segment is not read
            if (e.id == kCluster) {
                in_cluster_ = true;
                // Each cluster must give its own timestamp; one left from the cluster before would
                // misplace its blocks.
                cluster_time_known_ = false;
                // A cluster cut short ends with the file: its whole blocks stand.
                cluster_end_ = e.size < 0 || e.size > segment_end_ - e.body ? segment_end_ : e.body + e.size;
                pos_ = e.body;
                continue;
            }
            if (e.size < 0 || e.size > segment_end_ - e.body) return Step::Damaged;
            pos_ = e.body + e.size;
            continue;
        }
        if (pos_ >= cluster_end_) {
            in_cluster_ = false;
            continue;
        }
        Element e;
        if (!ReadElement(pos_, cluster_end_, &e)) return Step::Damaged;
        if (EndsCluster(e.id)) {
            // pos_ is not moved, so the next turn reads this same element again at segment level.
            in_cluster_ = false;
            continue;
        }
        if (e.size < 0 || e.size > cluster_end_ - e.body) return Step::Damaged;
        const std::int64_t at = pos_;
        pos_ = e.body + e.size;
        bool mine = false;
        Step s = Step::Frame;
        if (e.id == kClusterTimestamp) {
            if (!ReadUint(e, &cluster_time_)) return Step::Damaged;
            cluster_time_known_ = true;
        } else if (e.id == kSimpleBlock) {
            s = Block(e.body, e.size, -1, 0, at, f, &mine);
        } else if (e.id == kBlockGroup) {
            s = Group(e, at, f, &mine);
        }
        if (s != Step::Frame) {
            // Back to the start of the block, so that another call meets the same block and gives
            // the same answer rather than skipping it.
            pos_ = at;
            return s;
        }
        if (mine) return Step::Frame;
    }
}

} // namespace mci
