#include "mci/mp4_boxes.h"

#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace mci {

namespace {

// Offsets beyond this the library takes for damage and drops the whole box.
constexpr std::int64_t kMaxOffset = std::int64_t{1} << 28;

std::uint32_t Be32(const unsigned char* p)
{
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

std::uint64_t Be64(const unsigned char* p) { return (std::uint64_t{Be32(p)} << 32) | Be32(p + 4); }

struct Box {
    char type[5] = {};
    std::int64_t body = 0;   // where its content starts
    std::int64_t end = 0;    // one past its last byte
};

class Reader {
public:
    explicit Reader(int fd) : fd_(fd) {}

    bool Read(std::int64_t at, void* to, std::size_t n) const
    {
        auto* p = static_cast<unsigned char*>(to);
        while (n > 0) {
            const ssize_t r = ::pread(fd_, p, n, at);
            if (r <= 0) return false;
            p += r;
            at += r;
            n -= static_cast<std::size_t>(r);
        }
        return true;
    }

    // The box that starts at `at` within [at, end); false where it does not fit.
    bool BoxAt(std::int64_t at, std::int64_t end, Box* box) const
    {
        unsigned char h[16];
        if (end - at < 8 || !Read(at, h, 8)) return false;
        std::uint64_t size = Be32(h);
        std::int64_t header = 8;
        if (size == 1) {
            if (end - at < 16 || !Read(at + 8, h + 8, 8)) return false;
            size = Be64(h + 8);
            header = 16;
        } else if (size == 0) {
            size = static_cast<std::uint64_t>(end - at);
        }
        if (size < static_cast<std::uint64_t>(header) || size > static_cast<std::uint64_t>(end - at)) return false;
        std::memcpy(box->type, h + 4, 4);
        box->body = at + header;
        box->end = at + static_cast<std::int64_t>(size);
        return true;
    }

    // The first child of [from, end) of the given type. A damaged run of boxes ends the search.
    bool Find(std::int64_t from, std::int64_t end, const char* type, Box* found) const
    {
        Box b;
        for (std::int64_t at = from; at < end && BoxAt(at, end, &b); at = b.end) {
            if (std::memcmp(b.type, type, 4) == 0) {
                *found = b;
                return true;
            }
        }
        return false;
    }

private:
    int fd_;
};

// The track's ID from its header, or -1.
std::int64_t TrackId(const Reader& r, const Box& trak)
{
    Box tkhd;
    if (!r.Find(trak.body, trak.end, "tkhd", &tkhd)) return -1;
    unsigned char h[28];
    const std::int64_t len = tkhd.end - tkhd.body;
    if (len < 1 || !r.Read(tkhd.body, h, 1)) return -1;
    const std::size_t at = h[0] == 1 ? 20 : 12;   // after version, flags and the two times
    if (len < static_cast<std::int64_t>(at + 4) || !r.Read(tkhd.body, h, at + 4)) return -1;
    return Be32(h + at);
}

bool ReadOffsets(const Reader& r, const Box& stbl, std::int64_t max_samples, CompositionOffsets* out)
{
    Box ctts, stsz;
    if (!r.Find(stbl.body, stbl.end, "ctts", &ctts)) return false;
    unsigned char h[12];
    // The compact sample size box counts its samples in the same place.
    if (!r.Find(stbl.body, stbl.end, "stsz", &stsz) && !r.Find(stbl.body, stbl.end, "stz2", &stsz)) return false;
    if (stsz.end - stsz.body < 12 || !r.Read(stsz.body, h, 12)) return false;
    out->sample_count = Be32(h + 8);
    if (out->sample_count > max_samples) return false;

    if (ctts.end - ctts.body < 8 || !r.Read(ctts.body, h, 8)) return false;
    const std::uint32_t entries = Be32(h + 4);
    if (static_cast<std::int64_t>(entries) * 8 > ctts.end - ctts.body - 8) return false;
    std::vector<unsigned char> runs(static_cast<std::size_t>(entries) * 8);
    if (!runs.empty() && !r.Read(ctts.body + 8, runs.data(), runs.size())) return false;
    out->offsets.reserve(static_cast<std::size_t>(out->sample_count));
    for (std::uint32_t i = 0; i < entries; ++i) {
        const auto count = static_cast<std::int32_t>(Be32(&runs[std::size_t{i} * 8]));
        const auto offset = static_cast<std::int32_t>(Be32(&runs[std::size_t{i} * 8 + 4]));
        // As the library reads the box: a run of no samples is passed over, and an offset this
        // far off (but in the last two runs) makes it drop every offset.
        if (count <= 0) continue;
        if ((offset < -kMaxOffset || offset > kMaxOffset) && i + 2 < entries) return false;
        if (static_cast<std::int64_t>(out->offsets.size()) + count > max_samples) return false;
        out->offsets.insert(out->offsets.end(), static_cast<std::size_t>(count), offset);
    }
    return true;
}

} // namespace

bool ReadCompositionOffsets(const std::string& path, std::int64_t file_size, int track_id, std::int64_t max_samples,
                            CompositionOffsets* out)
{
    *out = CompositionOffsets{};
    if (track_id < 0 || max_samples <= 0) return false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const Reader r(fd);
    bool ok = false;
    Box moov;
    if (r.Find(0, file_size, "moov", &moov)) {
        // The track named, and no second one of that name.
        int matches = 0;
        Box trak, mine;
        for (std::int64_t at = moov.body; at < moov.end && r.BoxAt(at, moov.end, &trak); at = trak.end) {
            if (std::memcmp(trak.type, "trak", 4) == 0 && TrackId(r, trak) == track_id) {
                mine = trak;
                ++matches;
            }
        }
        Box mdia, minf, stbl;
        ok = matches == 1 && r.Find(mine.body, mine.end, "mdia", &mdia) && r.Find(mdia.body, mdia.end, "minf", &minf) &&
             r.Find(minf.body, minf.end, "stbl", &stbl) && ReadOffsets(r, stbl, max_samples, out);
    }
    ::close(fd);
    if (!ok) *out = CompositionOffsets{};
    return ok;
}

} // namespace mci
