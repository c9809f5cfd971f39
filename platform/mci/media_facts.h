// What the program may learn of a video file without a player on it: the facts of a file in a
// container other than AVI, as FFmpeg reads the container (the counterpart of the AVIFile
// interface's AVIFILEINFO for those files), and whether a frame size read from any file can be a
// picture. The public face over the devices' own reading.
#pragma once

#include <cstdint>
#include <string>

struct VIDEOFILEINFO {
    std::uint32_t dwMaxBytesPerSec;   // the video's peak bit rate / 8 where stored, else the file's / 8
    std::uint32_t dwStreams;
    std::uint32_t dwWidth;            // pixel size (the sample aspect is not applied)
    std::uint32_t dwHeight;
    std::uint32_t dwLength;           // frames presented
    std::uint32_t dwRate;             // average frame rate dwRate / dwScale; both 0 when unknown
    std::uint32_t dwScale;
    double dSeconds;                  // the video's presented duration; < 0 when unknown
    // The container has no per-frame index: the frame count and the duration come only with the
    // player's walk of the file (dwLength 0 and dSeconds < 0 here).
    bool bCounting;
};

namespace mci {

enum class FactsError {
    None,
    FileNotFound,
    NotReadable,
    NotAVideo,   // FFmpeg reads no container in it
    Damaged,     // a container FFmpeg knows, too damaged to read
    OutOfMemory,
};

// A file with sound and no video gives its facts with width, height and frames 0.
FactsError ReadVideoFileInfo(const std::string& path, VIDEOFILEINFO* info);

// The short names of a file's container ("avi", "mp4", "mov", "matroska", "webm", ...) and of
// the codecs of its video and its sound ("" where it has none), for any container FFmpeg reads.
struct MediaNames {
    std::string container, video_codec, audio_codec;
};
FactsError ReadMediaNames(const std::string& path, MediaNames* names);

// True when a frame size as a file gives it (unsigned 32-bit) is one a picture can have; a size
// this refuses is taken as no size.
bool FrameSizeUsable(std::uint32_t width, std::uint32_t height);

} // namespace mci
