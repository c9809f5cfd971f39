/*
 * Gives devices their default answers, worked out from the frame count and the mean slot duration
 * alone, and picks the device for a file. A device with a frame table of its own overrides them;
 * KeyFrameList does its key frame searches.
 */
#include "mci/media_device.h"

#include <algorithm>
#include <cstring>
#include <fstream>

#include <QImage>

#include "mci/container_device.h"

namespace mci {

std::int64_t MediaDevice::FrameTimeMs(int n) const
{
    const long double ms = static_cast<long double>(std::max(0, n)) * 1000.0L * SlotNum() / std::max<std::int64_t>(1, SlotDen());
    // Whole milliseconds begun, as a time code reads (frame 2 at 30000/1001 is at .066); the
    // margin keeps an exact product from falling one below.
    return ms >= 9.2e18L ? INT64_MAX : static_cast<std::int64_t>(ms + 1e-6L);
}

int MediaDevice::FrameAtMs(std::int64_t ms) const
{
    const long double per = 1000.0L * SlotNum() / std::max<std::int64_t>(1, SlotDen());
    // Times at or before 0 give frame 0, and those past the last slot give the last frame, or 0
    // when there are no frames.
    if (ms <= 0 || per <= 0) return 0;
    const long double n = static_cast<long double>(ms) / per;
    return n >= static_cast<long double>(FrameCount()) ? std::max(0, FrameCount() - 1) : static_cast<int>(n);
}

bool MediaDevice::WaitForFrame(int n, int)
{
    // Nothing is read in the background here, so there is nothing to wait for.
    return n < FrameCount();
}

std::int64_t MediaDevice::DurationMs() const
{
    if (!FrameCountFinal() || FrameCount() <= 0) return -1;
    // Even slots: 50 frames at 25 a second last 2000 ms. Otherwise the last frame's own time
    // counts, plus one mean slot for how long it stays; the qualified call gets that slot even
    // where FrameTimeMs is overridden.
    return FramesEvenlySpaced() ? MediaDevice::FrameTimeMs(FrameCount()) : FrameTimeMs(FrameCount() - 1) + MediaDevice::FrameTimeMs(1);
}

const QImage& MediaDevice::Sketch() const
{
    static const QImage none;
    return none;
}

bool MediaDevice::IsKeyFrame(int n) const
{
    return n == 0 && FrameCount() > 0;
}

int MediaDevice::NextKeyFrame(int n) const
{
    return n < 0 && FrameCount() > 0 ? 0 : -1;
}

int MediaDevice::PreviousKeyFrame(int n) const
{
    return n > 0 && FrameCount() > 0 ? 0 : -1;
}

bool KeyFrameList::Contains(int n) const
{
    return std::binary_search(frames_.begin(), frames_.end(), n);
}

int KeyFrameList::After(int n) const
{
    // Add keeps the list ascending, which these searches need. With 0, 12, 24, After(12) is 24 and
    // Before(12) is 0.
    const auto it = std::upper_bound(frames_.begin(), frames_.end(), n);
    return it == frames_.end() ? -1 : *it;
}

int KeyFrameList::Before(int n) const
{
    const auto it = std::lower_bound(frames_.begin(), frames_.end(), n);
    return it == frames_.begin() ? -1 : *(it - 1);
}

MediaKind ProbeMediaKind(const std::string& path)
{
    char head[12] = {};
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened also goes to the AVI device.
    if (!in) return MediaKind::Avi;
    in.read(head, sizeof head);
    const std::streamsize got = in.gcount();
    if (got < static_cast<std::streamsize>(sizeof head)) return MediaKind::Avi;
    // Only the AVI form of RIFF is ours; a WAV or anything else goes to FFmpeg.
    if (std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "AVI ", 4) == 0) return MediaKind::Avi;
    return MediaKind::Container;
}

std::unique_ptr<MediaDevice> CreateMediaDevice(const std::string& path)
{
    if (ProbeMediaKind(path) == MediaKind::Avi) return std::make_unique<VideoDevice>();
    return std::make_unique<ContainerDevice>();
}

} // namespace mci
