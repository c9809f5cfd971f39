// The structure of MP4 / QuickTime and Matroska files as the damage makers see it: the boxes and
// the EBML elements with their places in the file, and edits that keep the rest of the file
// readable (a number widened in place, its parents' sizes following). Used by the mutation
// sweep's file maker and the container fuzzer's seeds; header-only, no library.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace cedit {

using Bytes = std::vector<std::uint8_t>;

enum class Kind { Avi, Mp4, Matroska, Other };

inline Kind KindOf(const Bytes& b)
{
    if (b.size() >= 12 && std::equal(b.begin(), b.begin() + 4, "RIFF") && std::equal(b.begin() + 8, b.begin() + 12, "AVI "))
        return Kind::Avi;
    if (b.size() >= 4 && b[0] == 0x1A && b[1] == 0x45 && b[2] == 0xDF && b[3] == 0xA3) return Kind::Matroska;
    if (b.size() >= 8) {
        const std::string t(b.begin() + 4, b.begin() + 8);
        if (t == "ftyp" || t == "moov" || t == "mdat" || t == "free" || t == "wide" || t == "styp") return Kind::Mp4;
    }
    return Kind::Other;
}

inline std::uint64_t GetBE(const Bytes& b, std::size_t at, int n)
{
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i) v = v << 8 | (at + i < b.size() ? b[at + i] : 0);
    return v;
}

inline void PutBE(Bytes& b, std::size_t at, int n, std::uint64_t v)
{
    if (at + static_cast<std::size_t>(n) > b.size()) return;
    for (int i = n - 1; i >= 0; --i, v >>= 8) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v);
}

// ---- MP4 / QuickTime -------------------------------------------------------------------------

struct Box {
    std::size_t offset = 0;   // of its size field
    std::size_t header = 8;   // 16 with a 64-bit size
    std::size_t size = 0;     // the whole box as its header says, bounded by its parent
    std::string type;
    std::string parent;
    int depth = 0;
    std::size_t Payload() const { return offset + header; }
    std::size_t End() const { return offset + size; }
};

inline bool Mp4Container(const std::string& t)
{
    static const char* const kContainers[] = {"moov", "trak", "mdia", "minf", "stbl", "edts", "dinf",
                                              "mvex", "moof", "traf", "mfra", "udta"};
    return std::find_if(std::begin(kContainers), std::end(kContainers), [&](const char* c) { return t == c; }) !=
           std::end(kContainers);
}

inline void WalkBoxes(const Bytes& b, std::size_t at, std::size_t end, int depth, const std::string& parent, std::vector<Box>& out)
{
    while (at + 8 <= end && depth < 8 && out.size() < 4096) {
        Box x;
        x.offset = at;
        x.type.assign(b.begin() + static_cast<std::ptrdiff_t>(at) + 4, b.begin() + static_cast<std::ptrdiff_t>(at) + 8);
        x.parent = parent;
        x.depth = depth;
        std::uint64_t size = GetBE(b, at, 4);
        if (size == 1 && at + 16 <= end) {
            size = GetBE(b, at + 8, 8);
            x.header = 16;
        } else if (size == 0) {
            size = end - at;
        }
        if (size < x.header) return;
        x.size = static_cast<std::size_t>(std::min<std::uint64_t>(size, end - at));
        out.push_back(x);
        if (Mp4Container(x.type)) WalkBoxes(b, x.Payload(), x.End(), depth + 1, x.type, out);
        at = x.End();
    }
}

inline std::vector<Box> Boxes(const Bytes& b)
{
    std::vector<Box> out;
    WalkBoxes(b, 0, b.size(), 0, "", out);
    return out;
}

// ---- Matroska / WebM -------------------------------------------------------------------------

namespace mkv {
constexpr std::uint32_t kEbml = 0x1A45DFA3, kSegment = 0x18538067, kSeekHead = 0x114D9B74, kSeek = 0x4DBB,
                        kInfo = 0x1549A966, kTracks = 0x1654AE6B, kTrackEntry = 0xAE, kVideo = 0xE0, kAudio = 0xE1,
                        kCluster = 0x1F43B675, kBlockGroup = 0xA0, kCues = 0x1C53BB6B, kCuePoint = 0xBB,
                        kCueTrackPositions = 0xB7, kTags = 0x1254C367, kTag = 0x7373, kContentEncodings = 0x6D80,
                        kContentEncoding = 0x6240, kClusterTimestamp = 0xE7, kSimpleBlock = 0xA3, kBlock = 0xA1,
                        kBlockDuration = 0x9B, kReferenceBlock = 0xFB, kCueTime = 0xB3, kCueTrack = 0xF7,
                        kCueClusterPosition = 0xF1, kCueRelativePosition = 0xF0, kTimestampScale = 0x2AD7B1,
                        kDuration = 0x4489, kPixelWidth = 0xB0, kPixelHeight = 0xBA, kDefaultDuration = 0x23E383,
                        kTrackNumber = 0xD7, kTrackType = 0x83, kCodecId = 0x86, kCodecPrivate = 0x63A2,
                        kCodecDelay = 0x56AA, kSeekPosition = 0x53AC, kVoid = 0xEC;
}

struct Element {
    std::size_t offset = 0;     // of its id
    std::size_t id_len = 0, size_len = 0;
    std::uint64_t size = 0;     // as its size field says (unknown: to the parent's end)
    bool unknown = false;
    std::uint32_t id = 0;
    std::uint32_t parent = 0;
    std::size_t Data() const { return offset + id_len + size_len; }
};

inline bool MkvMaster(std::uint32_t id)
{
    using namespace mkv;
    switch (id) {
    case kEbml: case kSegment: case kSeekHead: case kSeek: case kInfo: case kTracks: case kTrackEntry: case kVideo:
    case kAudio: case kCluster: case kBlockGroup: case kCues: case kCuePoint: case kCueTrackPositions: case kTags:
    case kTag: case kContentEncodings: case kContentEncoding:
        return true;
    default:
        return false;
    }
}

inline int VintLength(std::uint8_t first)
{
    for (int n = 1; n <= 8; ++n)
        if (first & (0x80u >> (n - 1))) return n;
    return 0;
}

inline void WalkElements(const Bytes& b, std::size_t at, std::size_t end, std::uint32_t parent, int depth, std::vector<Element>& out)
{
    while (at + 2 <= end && depth < 8 && out.size() < 8192) {
        Element e;
        e.offset = at;
        e.parent = parent;
        e.id_len = static_cast<std::size_t>(VintLength(b[at]));
        if (e.id_len == 0 || e.id_len > 4 || at + e.id_len >= end) return;
        e.id = static_cast<std::uint32_t>(GetBE(b, at, static_cast<int>(e.id_len)));
        e.size_len = static_cast<std::size_t>(VintLength(b[at + e.id_len]));
        if (e.size_len == 0 || at + e.id_len + e.size_len > end) return;
        std::uint64_t v = GetBE(b, at + e.id_len, static_cast<int>(e.size_len)) & ((std::uint64_t{1} << (7 * e.size_len)) - 1);
        e.unknown = v == (std::uint64_t{1} << (7 * e.size_len)) - 1;
        const std::size_t left = end - e.Data();
        e.size = e.unknown ? left : std::min<std::uint64_t>(v, left);
        out.push_back(e);
        if (MkvMaster(e.id)) WalkElements(b, e.Data(), e.Data() + static_cast<std::size_t>(e.size), e.id, depth + 1, out);
        at = e.Data() + static_cast<std::size_t>(e.size);
    }
}

inline std::vector<Element> Elements(const Bytes& b)
{
    std::vector<Element> out;
    WalkElements(b, 0, b.size(), 0, 0, out);
    return out;
}

// Writes `v` as the size field of `length` bytes at `at`; false where it does not fit.
inline bool PutSize(Bytes& b, std::size_t at, std::size_t length, std::uint64_t v)
{
    if (length == 0 || length > 8 || v >= (std::uint64_t{1} << (7 * length)) - 1) return false;
    PutBE(b, at, static_cast<int>(length), v | std::uint64_t{1} << (7 * length));
    return true;
}

// Inserts `n` bytes at `at`: every element that holds the place gets its size grown, or made
// unknown where its size field cannot hold the new one.
inline void GrowAt(Bytes& b, const std::vector<Element>& all, std::size_t at, std::size_t n)
{
    for (const Element& e : all) {
        if (e.unknown || !(e.Data() <= at && at <= e.Data() + e.size)) continue;
        if (!PutSize(b, e.offset + e.id_len, e.size_len, e.size + n))
            PutBE(b, e.offset + e.id_len, static_cast<int>(e.size_len), (std::uint64_t{1} << (7 * e.size_len + 1)) - 1);
    }
    b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), n, 0);
}

// Makes the unsigned element at `index` hold `v` in eight bytes, growing the file as needed.
inline void SetUint64(Bytes& b, std::size_t index, std::uint64_t v)
{
    const std::vector<Element> all = Elements(b);
    if (index >= all.size()) return;
    const Element e = all[index];
    if (e.size < 8) {
        const std::size_t grow = 8 - static_cast<std::size_t>(e.size);
        GrowAt(b, all, e.Data() + static_cast<std::size_t>(e.size), grow);
        PutSize(b, e.offset + e.id_len, e.size_len, 8);
    }
    PutBE(b, e.Data(), 8, v);
}

// Where a SimpleBlock's or Block's 16-bit time (relative to its cluster's) sits: after its
// track number.
inline std::size_t BlockTimeAt(const Bytes& b, const Element& block)
{
    return block.Data() + static_cast<std::size_t>(VintLength(b[block.Data()]));
}

// The index of the n-th element with this id (SIZE_MAX: none).
inline std::size_t FindElement(const std::vector<Element>& all, std::uint32_t id, std::size_t nth = 0)
{
    for (std::size_t i = 0; i < all.size(); ++i)
        if (all[i].id == id && nth-- == 0) return i;
    return SIZE_MAX;
}

} // namespace cedit
