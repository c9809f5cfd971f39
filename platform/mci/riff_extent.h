// How much of a file is the AVI: the demuxer reads through a window that ends where the RIFF
// chunks end, so whatever follows them (a recovered disk image's zeros) is never walked.
#pragma once

#include <cstdint>
#include <vector>

extern "C" {
struct AVIOContext;
}

namespace mci {

// The end of the AVI data in the open file fd of file_size bytes: the end of the first RIFF
// chunk and the OpenDML 'RIFF AVIX' chunks that follow it, where its size covers its 'hdrl' and
// 'movi' lists; otherwise the end of the last valid chunk met walking the chunks within the
// file. Never past file_size; file_size itself where the file does not start as a RIFF.
std::int64_t RiffExtent(int fd, std::int64_t file_size);

// The parts of the file an open reads far apart: what follows the first RIFF chunk, and the
// OpenDML index chunks every stream's super index names (with the read window after each).
// At most a few hundred, each inside the file.
struct ByteRange {
    std::int64_t pos = 0, size = 0;
};
std::vector<ByteRange> IndexChunkRanges(int fd, std::int64_t file_size);
// Asks the kernel for them without waiting: read one after another, each would wait for the
// disk; asked together, their reads overlap.
void AskForIndexChunks(int fd, std::int64_t file_size);

// What follows the chunk that ends at `from` inside the 'movi' list, up to limit: 0 when no
// non-empty data chunk of stream number `stream` (its id's two digits) comes before the list's
// end, 1 when one does, -1 when the walk cannot tell (a 'rec ' list, damage, too many chunks).
int DataChunksAfter(int fd, std::int64_t from, std::int64_t limit, int stream);

// A read-only, seekable context over bytes [0, limit) of fd that counts what it reads. The
// descriptor stays the caller's; free with CloseBoundedIo.
struct BoundedIo {
    int fd = -1;
    std::int64_t limit = 0;
    std::int64_t pos = 0;
    std::int64_t bytes_read = 0;
    AVIOContext* avio = nullptr;
};
bool OpenBoundedIo(BoundedIo& io, int fd, std::int64_t limit);
void CloseBoundedIo(BoundedIo& io);

} // namespace mci
