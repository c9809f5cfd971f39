// What the program may learn of a video file without a player on it: the facts of a file in a
// container other than AVI, as FFmpeg reads the container, and whether a frame size read from
// any file can be a picture. The public face over the devices' own reading.
#pragma once

#include <cstdint>
#include <string>

namespace mci {

struct MediaFacts {
    std::int64_t max_bytes_per_sec = 0;       // peak video bit rate / 8, else overall bit rate / 8
    std::int64_t frames = 0;                  // frames presented
    std::int64_t rate_num = 0, rate_den = 0;  // average frame rate (0/0: unknown)
    double seconds = -1;                      // presented duration of the video (< 0: unknown)
    int streams = 0;
    int width = 0, height = 0;
    bool has_video = false;
    // The container has no per-frame index: the frame count and the running time come only from
    // the player's walk of the file (frames and seconds are then unknown here).
    bool counting = false;
};

enum class FactsError {
    None,
    FileNotFound,
    NotReadable,
    NotAVideo,   // FFmpeg reads no container in it
    Damaged,     // a container FFmpeg knows, too damaged to read
    OutOfMemory,
};

// A file without a video stream still gives its facts (width, height and frames 0).
FactsError ReadMediaFacts(const std::string& path, MediaFacts* facts);

// True when a frame size as a file gives it (unsigned 32-bit) is one a picture can have; a size
// this refuses is taken as no size.
bool FrameSizeUsable(std::uint32_t width, std::uint32_t height);

} // namespace mci
