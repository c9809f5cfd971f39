/*
 * Turns what the container and stream readers find into the plain structures callers use, with
 * device errors narrowed to FactsError. Both readers reset their output first, so after a failure
 * it holds no facts of an earlier file.
 */
#include "mci/media_facts.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "mci/container_device.h"
#include "mci/picture_size.h"

namespace mci {

namespace {

std::uint32_t Clamp(std::int64_t v)
{
    // Negative values become 0 and those too large for 32 bits become 4294967295, instead of
    // wrapping round.
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(v, 0, std::numeric_limits<std::uint32_t>::max()));
}

FactsError FactsErrorOf(DeviceError e)
{
    switch (e) {
    case DeviceError::None: return FactsError::None;
    case DeviceError::FileNotFound: return FactsError::FileNotFound;
    case DeviceError::NotReadable: return FactsError::NotReadable;
    case DeviceError::OutOfMemory: return FactsError::OutOfMemory;
    case DeviceError::NotAVideo: return FactsError::NotAVideo;
    // Every other device error counts as damage, including kinds added later.
    default: return FactsError::Damaged;
    }
}

} // namespace

FactsError ReadVideoFileInfo(const std::string& path, VIDEOFILEINFO* info)
{
    std::memset(info, 0, sizeof *info);
    // Stays -1 on every early return, so an unknown running time differs from one of 0.
    info->dSeconds = -1;
    ContainerFacts f;
    const FactsError e = FactsErrorOf(ReadContainerFacts(path, &f));
    if (e != FactsError::None) return e;
    info->dwMaxBytesPerSec = Clamp(f.max_bytes_per_sec);
    info->dwStreams = Clamp(f.streams);
    info->dwWidth = Clamp(f.width);
    info->dwHeight = Clamp(f.height);
    // A count still to be walked is given as -1.
    info->bCounting = f.has_video && f.frames < 0;
    // A count of -1 is clamped to 0 here, so dwLength means something only while bCounting is
    // false.
    info->dwLength = Clamp(f.frames);
    // Rate and scale are set together or both left 0: clamping just one of them would change the
    // ratio.
    if (f.rate_num > 0 && f.rate_den > 0 && f.rate_num <= 0xFFFFFFFFLL && f.rate_den <= 0xFFFFFFFFLL) {
        info->dwRate = static_cast<std::uint32_t>(f.rate_num);
        info->dwScale = static_cast<std::uint32_t>(f.rate_den);
    }
    info->dSeconds = info->bCounting ? -1 : f.seconds;
    return FactsError::None;
}

FactsError ReadMediaNames(const std::string& path, MediaNames* names)
{
    *names = MediaNames{};
    StreamNames found;
    const FactsError e = FactsErrorOf(ReadStreamNames(path, &found));
    if (e != FactsError::None) return e;
    names->container = found.container;
    names->video_codec = found.video_codec;
    names->audio_codec = found.audio_codec;
    return FactsError::None;
}

bool FrameSizeUsable(std::uint32_t width, std::uint32_t height) { return PictureSizeUsable(width, height); }

} // namespace mci
