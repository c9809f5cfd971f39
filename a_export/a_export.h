// Frames out of the program: the sampled frames at the video's own size, saved as PNG files or
// put on the clipboard. The frames are decoded again from the file by a player of their own, so
// the window's player keeps its picture, position and play.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "mci/mplayer.h"
#include "vcl/graphics.h"

// What a capture recorded about its file, for decoding its frames again later.
struct TCaptureSource {
    std::string file;            // "" before the first capture
    std::int64_t length = 0;     // frames, as the player gave them; -1 when the count was not whole
    std::int64_t file_size = -1;
    std::int64_t file_time = 0;  // last change, in the file system's ticks
};
extern TCaptureSource capture_source;

// A reader of our own on a captured file, at the video's own frame size: what Save Frame As, Copy
// Frame and the preview's video pixels decode with. Usable beside the GUI thread.
class TFrameReader {
public:
    // "" when the file can be read as it was at the capture, otherwise why not. `stopped` is
    // asked while a count still being read is awaited.
    std::string Open(const TCaptureSource& source, const std::function<bool()>& stopped = {});
    // Frame n at the video's own size into `out`; false when it does not decode now.
    bool Read(std::int32_t n, TBitmap* out);
    // "" while the file is as it was at the capture, otherwise why not.
    static std::string FileChange(const TCaptureSource& source);

private:
    TFrameGrabber grabber_;
};

// Records the file the frame store is being filled from.
void RecordCaptureSource(const std::string& file, std::int64_t length);

// "source frame 30, 00:00:01.200" for the picture at store index i (the time the source frame is
// shown, after the video's first frame); for a frame that did not decode, which frame the
// picture shows instead.
std::string FrameSourceText(int index);
// "<video name without extension>_<source frame, 6 digits>.png"
std::string FrameFileName(int index);

// The commands of the frame list's and the preview's menus, for the store index given.
void CopyFrame(int index);
void SaveFrameAs(int index);
void SaveAllFrames();
// The samples on one contact sheet, under the facts given (the information list's lines).
void SaveContactSheet(const std::vector<std::string>& facts);

// The folder the open dialog starts in: the folder of the last file opened (remembered between
// runs), else `fallback`.
std::string LastOpenFolder(const std::string& fallback);
// Remembers the folder of a file opened; returns that folder with a trailing '/' ("" when the
// path has none).
std::string RememberOpenedFile(const std::string& path);
