#include "mci/media_facts.h"

#include "mci/container_device.h"
#include "mci/picture_size.h"

namespace mci {

FactsError ReadMediaFacts(const std::string& path, MediaFacts* facts)
{
    *facts = MediaFacts{};
    ContainerFacts f;
    switch (ReadContainerFacts(path, &f)) {
    case DeviceError::None: break;
    case DeviceError::FileNotFound: return FactsError::FileNotFound;
    case DeviceError::NotReadable: return FactsError::NotReadable;
    case DeviceError::OutOfMemory: return FactsError::OutOfMemory;
    case DeviceError::NotAVideo: return FactsError::NotAVideo;
    default: return FactsError::Damaged;
    }
    facts->max_bytes_per_sec = f.max_bytes_per_sec;
    facts->rate_num = f.rate_num;
    facts->rate_den = f.rate_den;
    facts->streams = f.streams;
    facts->width = f.width;
    facts->height = f.height;
    facts->has_video = f.has_video;
    // A count still to be walked is given as -1.
    facts->counting = f.has_video && f.frames < 0;
    facts->frames = f.frames < 0 ? 0 : f.frames;
    facts->seconds = facts->counting ? -1 : f.seconds;
    return FactsError::None;
}

bool FrameSizeUsable(std::uint32_t width, std::uint32_t height) { return PictureSizeUsable(width, height); }

} // namespace mci
