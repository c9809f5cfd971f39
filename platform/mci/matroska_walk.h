// The frames of one track of a Matroska or WebM file, read from its block headers alone: the
// walk goes through the clusters element by element and steps over every frame's data by its
// size, so a file costs its headers to read, not its frames. Anything it cannot take for
// certain (laced or encoded frames, a track that keeps decode times) it refuses, and the caller
// reads the packets instead.
#pragma once

#include <cstdint>
#include <vector>

namespace mci {

struct WalkedFrame {
    std::int64_t pts = 0;        // cluster timestamp + the block's relative time, in TimestampScale units
    std::int64_t duration = 0;   // BlockDuration, else the track's DefaultDuration; 0 when neither
    bool key = false;
    std::int64_t pos = 0, end = 0;   // where the block element starts and ends in the file
};

class MatroskaWalk {
public:
    enum class Step {
        Frame,     // the next frame of the track, in file order
        End,       // the segment is over
        Damaged,   // the file breaks off or is damaged here; the frames before stand
        Refused,   // a block the walk cannot take for certain
    };

    // Reads the file through fd (which stays the caller's) in chunks.
    MatroskaWalk(int fd, std::int64_t file_size);

    // The EBML header, the segment and its elements up to the first cluster. False when the
    // walk cannot take the track numbered `track` for certain; track 0 is the file's only video
    // track (false where it has several).
    bool ReadHeader(std::uint64_t track);
    // The segment's time unit in nanoseconds.
    std::uint64_t TimestampScale() const { return timestamp_scale_; }

    Step Next(WalkedFrame* f);

private:
    struct Element {
        std::uint32_t id = 0;
        std::int64_t body = 0;   // where its data starts
        std::int64_t size = 0;   // -1: unknown
    };

    const std::uint8_t* Peek(std::int64_t pos, std::size_t n, std::size_t* got);
    bool ReadElement(std::int64_t pos, std::int64_t limit, Element* e);
    bool ReadUint(const Element& e, std::uint64_t* v);
    bool ReadFloat(const Element& e, double* v);
    bool ReadTrackEntry(const Element& entry, std::uint64_t track, bool* mine);
    bool ReadTracks(const Element& tracks, std::uint64_t track);
    Step Block(std::int64_t body, std::int64_t size, int key, std::uint64_t duration, std::int64_t pos, WalkedFrame* f, bool* mine);
    Step Group(const Element& group, std::int64_t pos, WalkedFrame* f, bool* mine);

    int fd_;
    std::int64_t file_size_;
    std::vector<std::uint8_t> buf_;
    std::int64_t buf_pos_ = 0;
    std::size_t buf_len_ = 0;

    std::uint64_t track_ = 0;
    std::uint64_t timestamp_scale_ = 1000000;
    std::uint64_t default_duration_ns_ = 0;
    std::int64_t segment_end_ = 0;
    std::int64_t pos_ = 0;
    bool in_cluster_ = false;
    std::int64_t cluster_end_ = 0;
    bool cluster_time_known_ = false;
    std::uint64_t cluster_time_ = 0;
};

} // namespace mci
