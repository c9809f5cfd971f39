#include "avifile/avifile_parse.h"

#include <algorithm>
#include <cstring>

namespace avifile_detail {

namespace {

using u32 = std::uint32_t;
using u64 = std::uint64_t;

constexpr u32 FourCC(const char (&s)[5])
{
    return static_cast<u32>(static_cast<unsigned char>(s[0])) |
           static_cast<u32>(static_cast<unsigned char>(s[1])) << 8 |
           static_cast<u32>(static_cast<unsigned char>(s[2])) << 16 |
           static_cast<u32>(static_cast<unsigned char>(s[3])) << 24;
}

u32 LE32(const unsigned char* p)
{
    return static_cast<u32>(p[0]) | static_cast<u32>(p[1]) << 8 | static_cast<u32>(p[2]) << 16 |
           static_cast<u32>(p[3]) << 24;
}

// The fixed parts of the chunks we read; longer chunks are read only this far.
constexpr std::size_t kAvihBytes = 40;  // through dwHeight
constexpr std::size_t kStrhBytes = 48;  // through dwSampleSize
constexpr std::size_t kDmlhBytes = 4;   // dwTotalFrames

struct Chunk {
    u32 id = 0;
    u32 size = 0;
    u64 offset = 0;     // of the 8-byte header
    u64 data() const { return offset + 8; }
    u64 end() const { return offset + 8 + size; }          // without the pad byte
    u64 next() const { return end() + (size & 1); }
};

struct Facts {
    bool have_avih = false;
    u32 usec_per_frame = 0, max_bytes_per_sec = 0, flags = 0, total_frames = 0, streams = 0,
        suggested_buffer = 0, width = 0, height = 0;
    bool have_video = false;
    u32 video_scale = 0, video_rate = 0, video_length = 0;
    bool have_dmlh = false;
    u32 dmlh_frames = 0;
};

class Reader {
public:
    explicit Reader(ByteSource& s) : src_(s), file_size_(s.Size()) {}

    HRESULT Run(Facts& f);

private:
    ByteSource& src_;
    u64 file_size_;
    HRESULT err_ = AVIERR_OK;

    bool Fetch(u64 offset, void* buf, std::size_t n)
    {
        if (offset > file_size_ || n > file_size_ - offset) {
            err_ = AVIERR_BADHEADER;
            return false;
        }
        if (!src_.Read(offset, buf, n)) {
            err_ = AVIERR_FILEREAD;
            return false;
        }
        return true;
    }

    // Reads the chunk header at offset inside [.., limit). Returns false (err_ set) when the header
    // or its contents would pass limit.
    bool ChunkAt(u64 offset, u64 limit, Chunk& c)
    {
        unsigned char h[8];
        if (limit - offset < 8 || !Fetch(offset, h, 8)) {
            err_ = err_ == AVIERR_FILEREAD ? err_ : AVIERR_BADHEADER;
            return false;
        }
        c.id = LE32(h);
        c.size = LE32(h + 4);
        c.offset = offset;
        if (c.end() > limit) {
            err_ = AVIERR_BADHEADER;
            return false;
        }
        return true;
    }

    bool ListType(const Chunk& c, u32& type)
    {
        unsigned char t[4];
        if (c.size < 4 || !Fetch(c.data(), t, 4)) {
            err_ = err_ == AVIERR_FILEREAD ? err_ : AVIERR_BADHEADER;
            return false;
        }
        type = LE32(t);
        return true;
    }

    bool ParseHdrl(const Chunk& hdrl, Facts& f);
    bool ParseStrl(const Chunk& strl, Facts& f);
    bool ParseOdml(const Chunk& odml, Facts& f);
};

bool Reader::ParseHdrl(const Chunk& hdrl, Facts& f)
{
    const u64 end = hdrl.end();
    u64 at = hdrl.data() + 4;
    while (end > at && end - at >= 8) {
        Chunk c;
        if (!ChunkAt(at, end, c))
            return false;
        if (c.id == FourCC("avih") && !f.have_avih) {
            if (c.size < kAvihBytes) {
                err_ = AVIERR_BADHEADER;
                return false;
            }
            unsigned char b[kAvihBytes];
            if (!Fetch(c.data(), b, sizeof b))
                return false;
            f.have_avih = true;
            f.usec_per_frame = LE32(b + 0);
            f.max_bytes_per_sec = LE32(b + 4);
            f.flags = LE32(b + 12);
            f.total_frames = LE32(b + 16);
            f.streams = LE32(b + 24);
            f.suggested_buffer = LE32(b + 28);
            f.width = LE32(b + 32);
            f.height = LE32(b + 36);
        } else if (c.id == FourCC("LIST")) {
            u32 type = 0;
            if (!ListType(c, type))
                return false;
            if (type == FourCC("strl") && !ParseStrl(c, f))
                return false;
            if (type == FourCC("odml") && !ParseOdml(c, f))
                return false;
        }
        at = c.next();
    }
    if (!f.have_avih) {
        err_ = AVIERR_BADHEADER;
        return false;
    }
    return true;
}

bool Reader::ParseStrl(const Chunk& strl, Facts& f)
{
    const u64 end = strl.end();
    u64 at = strl.data() + 4;
    bool have_strh = false;
    while (end > at && end - at >= 8) {
        Chunk c;
        if (!ChunkAt(at, end, c))
            return false;
        if (c.id == FourCC("strh") && !have_strh) {
            if (c.size < kStrhBytes) {
                err_ = AVIERR_BADHEADER;
                return false;
            }
            unsigned char b[kStrhBytes];
            if (!Fetch(c.data(), b, sizeof b))
                return false;
            have_strh = true;
            if (LE32(b) == FourCC("vids") && !f.have_video) {
                f.have_video = true;
                f.video_scale = LE32(b + 20);
                f.video_rate = LE32(b + 24);
                f.video_length = LE32(b + 32);
            }
        }
        at = c.next();
    }
    if (!have_strh) {
        err_ = AVIERR_BADHEADER;
        return false;
    }
    return true;
}

bool Reader::ParseOdml(const Chunk& odml, Facts& f)
{
    const u64 end = odml.end();
    u64 at = odml.data() + 4;
    while (end > at && end - at >= 8) {
        Chunk c;
        if (!ChunkAt(at, end, c))
            return false;
        if (c.id == FourCC("dmlh") && !f.have_dmlh) {
            if (c.size < kDmlhBytes) {
                err_ = AVIERR_BADHEADER;
                return false;
            }
            unsigned char b[kDmlhBytes];
            if (!Fetch(c.data(), b, sizeof b))
                return false;
            f.have_dmlh = true;
            f.dmlh_frames = LE32(b);
        }
        at = c.next();
    }
    return true;
}

HRESULT Reader::Run(Facts& f)
{
    unsigned char h[12];
    const std::size_t head = static_cast<std::size_t>(std::min<u64>(file_size_, 12));
    if (head > 0 && !src_.Read(0, h, head))
        return AVIERR_FILEREAD;
    // Not starting with RIFF at all, or a RIFF of another form: not an AVI file. A RIFF
    // header cut short is a damaged AVI only if what is there says "RIFF".
    if (head < 4 || std::memcmp(h, "RIFF", 4) != 0)
        return AVIERR_NOTAVI;
    if (head < 12)
        return AVIERR_BADHEADER;
    if (std::memcmp(h + 8, "AVI ", 4) != 0)
        return AVIERR_NOTAVI;
    const u32 riff_size = LE32(h + 4);
    if (riff_size < 4)
        return AVIERR_BADHEADER;
    // The RIFF may claim more than the file holds (a file cut short in its frame data); its
    // header list must still be whole, inside both the RIFF and the file.
    const u64 riff_end = u64{8} + riff_size;
    const u64 limit = std::min(riff_end, file_size_);

    u64 at = 12;
    while (limit > at && limit - at >= 8) {
        Chunk c;
        unsigned char ch[8];
        if (!Fetch(at, ch, 8))
            return err_;
        c.id = LE32(ch);
        c.size = LE32(ch + 4);
        c.offset = at;
        // Before the header list nothing may pass the end of the RIFF or the file: a list that
        // does is a header cut short or lying about its size (the frame data comes after it).
        if (c.end() > limit)
            return AVIERR_BADHEADER;
        if (c.id == FourCC("LIST")) {
            u32 type = 0;
            if (!ListType(c, type))
                return err_;
            if (type == FourCC("hdrl"))
                return ParseHdrl(c, f) ? AVIERR_OK : err_;
            if (type == FourCC("movi"))
                break;
        }
        at = c.next();
    }
    // No header list before the frame data or the end.
    return AVIERR_BADHEADER;
}

class MemorySource : public ByteSource {
public:
    MemorySource(const std::uint8_t* d, std::size_t n) : data_(d), size_(n) {}
    std::uint64_t Size() const override { return size_; }
    bool Read(std::uint64_t offset, void* buffer, std::size_t n) override
    {
        if (offset > size_ || n > size_ - offset)
            return false;
        if (n)
            std::memcpy(buffer, data_ + offset, n);
        return true;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
};

void CopyName(AVIFILEINFO& info, const char* name)
{
    std::size_t n = std::min(std::strlen(name), sizeof info.szFileType - 1);
    std::memcpy(info.szFileType, name, n);
    info.szFileType[n] = '\0';
}

} // namespace

HRESULT ParseAviHeader(ByteSource& source, AVIFILEINFO& info)
{
    std::memset(&info, 0, sizeof info);
    Facts f;
    Reader r(source);
    const HRESULT res = r.Run(f);
    if (res != AVIERR_OK)
        return res;

    info.dwMaxBytesPerSec = f.max_bytes_per_sec;
    info.dwFlags = f.flags & (AVIFILEINFO_HASINDEX | AVIFILEINFO_MUSTUSEINDEX | AVIFILEINFO_ISINTERLEAVED |
                              AVIFILEINFO_WASCAPTUREFILE | AVIFILEINFO_COPYRIGHTED);
    info.dwCaps = AVIFILECAPS_CANREAD;
    info.dwStreams = f.streams;
    info.dwSuggestedBufferSize = f.suggested_buffer;
    info.dwWidth = f.width;
    info.dwHeight = f.height;
    if (f.have_video) {
        info.dwRate = f.video_rate;
        info.dwScale = f.video_scale;
    } else {
        // Without video the file's time unit is the main header's frame period.
        info.dwRate = 1000000;
        info.dwScale = f.usec_per_frame;
    }
    // The main header counts only the first RIFF segment of an OpenDML file, and some writers
    // leave the stream length short; the user expects every frame.
    info.dwLength = std::max({f.have_video ? f.video_length : 0u, f.total_frames,
                              f.have_dmlh ? f.dmlh_frames : 0u});
    info.dwEditCount = 0;
    CopyName(info, f.have_dmlh ? "AVI (OpenDML)" : "AVI");
    return AVIERR_OK;
}

HRESULT avifile_parse_buffer(const std::uint8_t* data, std::size_t size, AVIFILEINFO* info)
{
    if (!info || (!data && size))
        return AVIERR_BADPARAM;
    MemorySource m(data, size);
    return ParseAviHeader(m, *info);
}

} // namespace avifile_detail
