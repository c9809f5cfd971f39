/*
 * Builds the names and texts that go with frames as files, writes one picture as PNG or JPEG, and
 * waits for a grabber's frame count. The functions share no state; each works from its arguments
 * alone.
 */
#include "a_export/frame_files.h"

#include <cstdio>

#include "a_find/a_find.h"
#include "mci/mplayer.h"
#include "vcl/graphics.h"
#include "vcl/jpeg.h"
#include "vcl/pngimage.h"
#include "vcl/sysutils.h"

std::string VideoStem(const std::string& video)
{
    const std::string name = ExtractFileName(video);
    const std::size_t dot = name.find_last_of('.');
    // The last dot cuts, so "a.b.mp4" gives "a.b"; a dot in first place is no extension, so
    // ".clip" stays whole.
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

std::string FrameFileNameFor(const std::string& video, std::int32_t frame, const std::string& extension)
{
    char number[16];
    std::snprintf(number, sizeof number, "%06d", static_cast<int>(frame));
    return VideoStem(video) + "_" + number + "." + extension;
}

std::string FrameTimeText(std::int64_t ms)
{
    return ms < 0 ? "time unknown" : TimeText(ms);
}

std::string FrameNumberList(const std::vector<std::int32_t>& numbers)
{
    std::string out;
    const std::size_t shown = numbers.size() > 10 ? 10 : numbers.size();
    for (std::size_t i = 0; i < shown; ++i) {
        // "and" joins the last number when all are shown; of twelve, ten come with commas and "
        // and 2 more" follows.
        if (i > 0)
            out += i + 1 == numbers.size() ? " and " : ", ";
        out += IntToStr(numbers[i]);
    }
    if (shown < numbers.size())
        out += " and " + IntToStr(static_cast<std::int64_t>(numbers.size() - shown)) + " more";
    return out;
}

void WriteFramePicture(TBitmap* picture, const std::string& path, const TFrameWriting& how)
{
    // The graphics' own file writing goes through a temporary name.
    TJPEGImage jpeg;
    TPngImage png;
    TGraphic* out = &png;
    if (how.jpeg) {
        jpeg.SetCompressionQuality(how.quality);
        out = &jpeg;
    } else {
        png.SetCompressionLevel(how.png_level);
    }
    out->Assign(picture);
    if (how.wait_for_disk)
        out->SaveToFile(path);
    else
        out->SaveToFileUnsynced(path);
}

// `stop` is asked after each wait that ended without the final count, so a count already final
// returns true without asking. An empty `stop` means waiting to the end.
bool AwaitLength(TFrameGrabber& video, const std::function<bool()>& stop)
{
    // The device's walk of its frame table always ends.
    while (!video.WaitForLengthFinal(50))
        if (stop && stop())
            return false;
    return true;
}
