#include "mci/riff_extent.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>

#include <unistd.h>

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

namespace mci {

namespace {

// Small: the demuxer seeks between an OpenDML file's far-apart index chunks, each read cold, and
// a frame's data larger than this bypasses the buffer anyway.
constexpr int kIoBuffer = 16 * 1024;
// A walk of more chunks than this gives up and bounds nothing (a file of tiny chunks).
constexpr int kMaxWalk = 100000;
// What the kernel is asked for ahead: the header list read for it, the index chunks named, and
// the bytes of each (an index of 130,000 frames).
constexpr std::int64_t kMaxHeaderList = 1 << 20;
constexpr std::size_t kMaxAdvised = 256;
constexpr std::int64_t kMaxAdvice = 1 << 20;

bool ReadAt(int fd, std::int64_t pos, unsigned char* buf, std::size_t n)
{
    std::size_t got = 0;
    while (got < n) {
        const ssize_t r = ::pread(fd, buf + got, n - got, static_cast<off_t>(pos + static_cast<std::int64_t>(got)));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        got += static_cast<std::size_t>(r);
    }
    return true;
}

std::uint32_t Le32(const unsigned char* p)
{
    return p[0] | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

bool ValidId(const unsigned char* id)
{
    for (int i = 0; i < 4; ++i)
        if (id[i] < 0x20 || id[i] > 0x7E) return false;
    return id[0] != ' ';
}

struct Chunk {
    unsigned char id[4];
    unsigned char type[4];   // list type, for RIFF and LIST
    std::int64_t end = 0;    // with its pad byte
};

// The chunk header at pos; false where none fits in the file or its id is not a valid one.
bool ChunkAt(int fd, std::int64_t pos, std::int64_t file_size, Chunk& c)
{
    unsigned char h[12] = {};
    if (pos + 8 > file_size || !ReadAt(fd, pos, h, 8) || !ValidId(h)) return false;
    std::memcpy(c.id, h, 4);
    const std::int64_t size = Le32(h + 4);
    c.end = pos + 8 + size + (size & 1);
    std::memset(c.type, 0, 4);
    const bool list = std::memcmp(h, "RIFF", 4) == 0 || std::memcmp(h, "LIST", 4) == 0;
    if (list && pos + 12 <= file_size && ReadAt(fd, pos + 8, h + 8, 4)) std::memcpy(c.type, h + 8, 4);
    return true;
}

int ReadPacket(void* opaque, std::uint8_t* buf, int size)
{
    auto* io = static_cast<BoundedIo*>(opaque);
    if (io->pos >= io->limit) return AVERROR_EOF;
    const std::int64_t want = std::min<std::int64_t>(size, io->limit - io->pos);
    for (;;) {
        const ssize_t r = ::pread(io->fd, buf, static_cast<std::size_t>(want), static_cast<off_t>(io->pos));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return AVERROR(errno);
        if (r == 0) return AVERROR_EOF;
        io->pos += r;
        io->bytes_read += r;
        return static_cast<int>(r);
    }
}

std::int64_t Seek(void* opaque, std::int64_t offset, int whence)
{
    auto* io = static_cast<BoundedIo*>(opaque);
    whence &= ~AVSEEK_FORCE;
    if (whence == AVSEEK_SIZE) return io->limit;
    std::int64_t to = 0;
    switch (whence) {
    case SEEK_SET: to = offset; break;
    case SEEK_CUR: to = io->pos + offset; break;
    case SEEK_END: to = io->limit + offset; break;
    default: return AVERROR(EINVAL);
    }
    if (to < 0) return AVERROR(EINVAL);
    io->pos = to;
    return to;
}

std::uint64_t Le64(const unsigned char* p) { return Le32(p) | (std::uint64_t(Le32(p + 4)) << 32); }

// The entries of an OpenDML super index (an 'indx' chunk's data of n bytes): where each
// standard index chunk lies.
void SuperIndexRanges(const unsigned char* d, std::int64_t n, std::int64_t file_size, std::vector<ByteRange>& out)
{
    constexpr int kHead = 24, kEntry = 16;
    // Four longs an entry; index type 0: an index of indexes.
    if (n < kHead || (d[0] | (d[1] << 8)) != 4 || d[3] != 0) return;
    const std::int64_t count = std::min<std::int64_t>(Le32(d + 4), (n - kHead) / kEntry);
    for (std::int64_t i = 0; i < count && out.size() < kMaxAdvised; ++i) {
        const unsigned char* e = d + kHead + i * kEntry;
        const std::uint64_t off = Le64(e);
        if (off == 0 || off >= static_cast<std::uint64_t>(file_size)) continue;   // 0: a slot unused
        const auto pos = static_cast<std::int64_t>(off);
        // With what follows it: the next RIFF's header, which the walk reads, and the rest of
        // the window the demuxer reads the chunk through.
        const std::int64_t size = std::min<std::int64_t>(Le32(e + 8), kMaxAdvice) + 8 + kIoBuffer;
        out.push_back({pos, std::min(size, file_size - pos)});
    }
}

} // namespace

std::vector<ByteRange> IndexChunkRanges(int fd, std::int64_t file_size)
{
    std::vector<ByteRange> out;
    Chunk riff, hdrl;
    if (!ChunkAt(fd, 0, file_size, riff) || std::memcmp(riff.id, "RIFF", 4) != 0) return out;
    // Where the first RIFF chunk ends: an OpenDML continuation, or the end of the file.
    if (riff.end < file_size) out.push_back({riff.end, std::min<std::int64_t>(12, file_size - riff.end)});
    if (!ChunkAt(fd, 12, file_size, hdrl) || std::memcmp(hdrl.id, "LIST", 4) != 0 || std::memcmp(hdrl.type, "hdrl", 4) != 0)
        return out;
    const std::int64_t len = std::min(hdrl.end, file_size) - 24;
    if (len <= 0 || len > kMaxHeaderList) return out;
    std::vector<unsigned char> h(static_cast<std::size_t>(len));
    if (!ReadAt(fd, 24, h.data(), h.size())) return out;
    // The super index of every stream: LIST strl > indx.
    auto children = [&](std::int64_t from, std::int64_t to, auto&& each) {
        for (std::int64_t pos = from; pos + 8 <= to;) {
            const std::int64_t size = Le32(h.data() + pos + 4);
            if (size > to - pos - 8) return;
            each(pos, size);
            pos += 8 + size + (size & 1);
        }
    };
    children(0, len, [&](std::int64_t at, std::int64_t size) {
        const unsigned char* c = h.data() + at;
        if (std::memcmp(c, "LIST", 4) != 0 || size < 4 || std::memcmp(c + 8, "strl", 4) != 0) return;
        children(at + 12, at + 8 + size, [&](std::int64_t s, std::int64_t n) {
            if (std::memcmp(h.data() + s, "indx", 4) == 0) SuperIndexRanges(h.data() + s + 8, n, file_size, out);
        });
    });
    return out;
}

void AskForIndexChunks(int fd, std::int64_t file_size)
{
    for (const ByteRange& r : IndexChunkRanges(fd, file_size))
        ::posix_fadvise(fd, static_cast<off_t>(r.pos), static_cast<off_t>(r.size), POSIX_FADV_WILLNEED);
}

std::int64_t RiffExtent(int fd, std::int64_t file_size)
{
    Chunk riff;
    if (!ChunkAt(fd, 0, file_size, riff) || std::memcmp(riff.id, "RIFF", 4) != 0) return file_size;

    // Does the RIFF's own size hold its header list and its frames?
    bool hdrl = false, movi = false, bad = false;
    std::int64_t pos = 12;
    const std::int64_t inside = std::min(riff.end, file_size);
    for (int n = 0; pos + 8 <= inside && n < kMaxWalk; ++n) {
        Chunk c;
        if (!ChunkAt(fd, pos, file_size, c) || c.end > riff.end) {
            bad = true;
            break;
        }
        if (std::memcmp(c.id, "LIST", 4) == 0 && std::memcmp(c.type, "hdrl", 4) == 0) hdrl = true;
        if (std::memcmp(c.id, "LIST", 4) == 0 && std::memcmp(c.type, "movi", 4) == 0) movi = true;
        pos = c.end;
    }
    std::int64_t end = 0;
    // A chunk the walk cannot pass between the header list and the frames (a renamed one, a
    // lying size) is no sign that the RIFF's own size is wrong: the demuxer reads past it, to
    // the RIFF's end or the file's, whichever comes first.
    const bool damaged_inside = bad && hdrl && !movi && pos < riff.end;
    if (hdrl && movi && !bad && riff.end <= file_size) {
        end = riff.end;
    } else {
        // The size is no guide: every valid chunk from the first list on is part of it.
        pos = 12;
        end = 12;
        for (int n = 0; n < kMaxWalk; ++n) {
            Chunk c;
            if (!ChunkAt(fd, pos, file_size, c)) break;
            if (c.end <= pos) break;
            end = std::min(c.end, file_size);
            if (c.end >= file_size) break;
            pos = c.end;
            if (n + 1 == kMaxWalk) return file_size;
        }
        if (damaged_inside) end = std::max(end, std::min(riff.end, file_size));
    }
    // The OpenDML continuation chunks.
    for (int n = 0; end < file_size && n < kMaxWalk; ++n) {
        Chunk c;
        if (!ChunkAt(fd, end, file_size, c) || std::memcmp(c.id, "RIFF", 4) != 0 || std::memcmp(c.type, "AVIX", 4) != 0)
            break;
        end = std::min(c.end, file_size);
    }
    return std::min(end, file_size);
}

int DataChunksAfter(int fd, std::int64_t from, std::int64_t limit, int stream)
{
    if (stream < 0 || stream > 99) return -1;
    const unsigned char d0 = static_cast<unsigned char>('0' + stream / 10), d1 = static_cast<unsigned char>('0' + stream % 10);
    std::int64_t pos = from;
    for (int n = 0; n < 4096; ++n) {
        unsigned char h[8];
        if (pos + 8 > limit || !ReadAt(fd, pos, h, 8)) return 0;
        if (!ValidId(h)) return 0;   // the end of the list, or damage the demuxer stops at too
        if (std::memcmp(h, "idx1", 4) == 0 || std::memcmp(h, "RIFF", 4) == 0 || std::memcmp(h, "ix", 2) == 0) return 0;
        if (std::memcmp(h, "LIST", 4) == 0) return -1;
        const std::int64_t size = Le32(h + 4);
        if (h[0] == d0 && h[1] == d1 && std::memcmp(h + 2, "pc", 2) != 0 && size > 0) return 1;
        pos += 8 + size + (size & 1);
    }
    return -1;
}

bool OpenBoundedIo(BoundedIo& io, int fd, std::int64_t limit)
{
    CloseBoundedIo(io);
    io.fd = fd;
    io.limit = limit;
    io.pos = 0;
    auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBuffer));
    if (buffer == nullptr) return false;
    io.avio = avio_alloc_context(buffer, kIoBuffer, 0, &io, &ReadPacket, nullptr, &Seek);
    if (io.avio == nullptr) {
        av_free(buffer);
        return false;
    }
    return true;
}

void CloseBoundedIo(BoundedIo& io)
{
    if (io.avio != nullptr) {
        av_freep(&io.avio->buffer);
        avio_context_free(&io.avio);
    }
    io.avio = nullptr;
}

} // namespace mci
