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

    enum class Kind { Hdrl, Strl, Odml, Other };

    // The chunks a list of this kind is known to hold: a list whose size cannot be trusted is
    // read as far as these go.
    static bool KnownChild(Kind kind, u32 id)
    {
        if (id == FourCC("JUNK"))
            return true;
        switch (kind) {
        case Kind::Hdrl: return id == FourCC("avih") || id == FourCC("LIST");
        case Kind::Strl:
            return id == FourCC("strh") || id == FourCC("strf") || id == FourCC("strd") ||
                   id == FourCC("strn") || id == FourCC("vprp") || id == FourCC("indx");
        case Kind::Odml: return id == FourCC("dmlh");
        case Kind::Other: return false;
        }
        return false;
    }

    // Reads the children of a list from body on. A list whose size is sound (sound) ends at
    // declared_end; one whose size is not is read by its known children, as far as outer. A
    // child that passes the end of a sound list makes it one read by its children when the child
    // is a known list or a required chunk that fits in outer (the list's size was too small);
    // any other child with a bad size ends the list there; a sound list that ends before the child
    // it needs (its size no more than its type) is read on by its children. resume is where the
    // parent goes on.
    bool WalkList(Kind kind, u64 body, u64 declared_end, u64 declared_next, bool sound, u64 outer,
                  Facts& f, u64& resume);

    bool recovered_ = false;   // some size in the header list could not be trusted
};

bool Reader::WalkList(Kind kind, u64 body, u64 declared_end, u64 declared_next, bool sound, u64 outer,
                      Facts& f, u64& resume)
{
    u64 end = sound ? declared_end : outer;
    bool by_children = !sound;
    if (!sound)
        recovered_ = true;
    bool have_strh = false;
    bool cut = false;       // a bad child ended this list
    bool retried = false;   // read on by its children past its declared end
    u64 at = body;
    auto too_small = [&] {
        by_children = true;
        end = outer;
        recovered_ = true;
    };
    for (bool again = true; again;) {
        again = false;
        while (end > at && end - at >= 8) {
            unsigned char h[8];
            if (!Fetch(at, h, 8))
                return false;
            Chunk c;
            c.id = LE32(h);
            c.size = LE32(h + 4);
            c.offset = at;
            if (by_children && !KnownChild(kind, c.id))
                break;
            if (retried)
                recovered_ = true;
            if (c.id == FourCC("LIST")) {
                if (end - at < 12) {
                    recovered_ = cut = true;
                    break;
                }
                unsigned char t[4];
                if (!Fetch(at + 8, t, 4))
                    return false;
                const u32 type = LE32(t);
                if (type == FourCC("movi"))   // the frame data: no header list reaches past it
                    break;
                const Kind sub = kind != Kind::Hdrl          ? Kind::Other
                                 : type == FourCC("strl")    ? Kind::Strl
                                 : type == FourCC("odml")    ? Kind::Odml
                                                             : Kind::Other;
                const bool sub_sound = c.size >= 4 && c.end() <= end;
                if (sub == Kind::Other) {
                    if (!sub_sound) {
                        recovered_ = cut = true;
                        break;
                    }
                    at = c.next();
                    continue;
                }
                u64 sub_resume = 0;
                if (!WalkList(sub, at + 12, c.end(), c.next(), sub_sound, outer, f, sub_resume))
                    return false;
                if (sub_resume > end)
                    too_small();
                at = sub_resume;
                continue;
            }
            const bool avih = kind == Kind::Hdrl && c.id == FourCC("avih") && !f.have_avih;
            const bool strh = kind == Kind::Strl && c.id == FourCC("strh") && !have_strh;
            const bool dmlh = kind == Kind::Odml && c.id == FourCC("dmlh") && !f.have_dmlh;
            // The main header and the first video stream's header cannot be done without; a damaged
            // header of any other stream ends its list.
            bool required = avih;
            if (strh && (c.end() > end || c.size < kStrhBytes)) {
                unsigned char t[4];
                required = !f.have_video && c.data() + 4 <= outer && Fetch(c.data(), t, 4) &&
                           LE32(t) == FourCC("vids");
                if (!required) {
                    recovered_ = cut = true;
                    break;
                }
            }
            if (c.end() > end) {
                if (!required) {
                    recovered_ = cut = true;
                    break;
                }
                if (c.end() > outer) {
                    err_ = AVIERR_BADHEADER;
                    return false;
                }
                too_small();
            }
            if (avih) {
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
            } else if (strh) {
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
            } else if (dmlh) {
                if (c.size < kDmlhBytes) {   // optional: too short to hold its count ends the list
                    recovered_ = cut = true;
                    break;
                }
                unsigned char b[kDmlhBytes];
                if (!Fetch(c.data(), b, sizeof b))
                    return false;
                f.have_dmlh = true;
                f.dmlh_frames = LE32(b);
            }
            at = c.next();
        }
        // A list whose size ends it before its required child (a size of just its type, say) is too
        // small: its children may follow.
        const bool lacking = (kind == Kind::Hdrl && !f.have_avih) || (kind == Kind::Strl && !have_strh) ||
                             (kind == Kind::Odml && !f.have_dmlh);
        if (lacking && !by_children && !cut) {
            at = std::max(at, declared_next);
            by_children = true;
            end = outer;
            retried = again = true;
        }
    }
    // A stream list without its header is damaged where it may be the video's, unless a recovery
    // cut it off before it.
    if (kind == Kind::Strl && !have_strh && !recovered_ && !f.have_video) {
        err_ = AVIERR_BADHEADER;
        return false;
    }
    resume = by_children ? at : declared_next;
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
    // The RIFF size does not bound the header: a file cut short claims more than it holds, and a
    // capture cut short often leaves 0 or the size of the header alone. The file bounds it.
    const u64 limit = file_size_;

    u64 at = 12;
    while (limit > at && limit - at >= 8) {
        Chunk c;
        unsigned char ch[8];
        if (!Fetch(at, ch, 8))
            return err_;
        c.id = LE32(ch);
        c.size = LE32(ch + 4);
        c.offset = at;
        if (c.id == FourCC("LIST")) {
            unsigned char t[4];
            if (limit - at < 12 || !Fetch(at + 8, t, 4))
                return err_ == AVIERR_FILEREAD ? err_ : AVIERR_BADHEADER;
            const u32 type = LE32(t);
            if (type == FourCC("hdrl")) {
                const bool sound = c.size >= 4 && c.end() <= limit;
                u64 resume = 0;
                if (!WalkList(Kind::Hdrl, at + 12, c.end(), c.next(), sound, limit, f, resume))
                    return err_;
                if (!f.have_avih)
                    return AVIERR_BADHEADER;
                // What a recovery gives must still hold the video stream's header.
                if (recovered_ && !f.have_video)
                    return AVIERR_BADHEADER;
                return AVIERR_OK;
            }
            if (type == FourCC("movi"))
                break;
        }
        // Before the header list nothing may pass the end of the file: a chunk that does leaves
        // no way to find the header list.
        if (c.end() > limit)
            return AVIERR_BADHEADER;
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
