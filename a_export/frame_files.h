// What the windows and the command line share about frames as files: their names, the time
// text beside them and how their pictures are written.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TBitmap;
class TFrameGrabber;

// The name of a video without folder and extension: "clip" for "a/clip.mp4".
std::string VideoStem(const std::string& video);
// "<video name without extension>_<frame, 6 digits>.<extension>"
std::string FrameFileNameFor(const std::string& video, std::int32_t frame, const std::string& extension);
// HH:MM:SS.mmm of a time in milliseconds; "time unknown" below 0.
std::string FrameTimeText(std::int64_t ms);

// "3, 4 and 5" for frame numbers: at most ten, then "and 7 more".
std::string FrameNumberList(const std::vector<std::int32_t>& numbers);

// How frame pictures are written: PNG at a zlib level (-1: the library's own), or JPEG at a
// quality of 1 to 100.
struct TFrameWriting {
    bool jpeg = false;
    int quality = 90;
    int png_level = -1;
    // Each file on the disk before the next (the windows' saves); a batch leaves that to the
    // system.
    bool wait_for_disk = true;
    const char* Extension() const { return jpeg ? "jpg" : "png"; }
};
// Writes the picture under a temporary name beside `path` and renames it when complete; raises
// an exception naming the file and the reason, leaving nothing behind.
void WriteFramePicture(TBitmap* picture, const std::string& path, const TFrameWriting& how);

// Waits until the grabber's frame count is final; false when `stop` said so first (it is asked
// every few milliseconds).
bool AwaitLength(TFrameGrabber& video, const std::function<bool()>& stop);
