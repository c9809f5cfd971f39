/*
 * Turns the facts mci::ReadContainerFacts gathers from a container into the DWORD fields of
 * VIDEOFILEINFO and maps its errors to HRESULT codes, with a text for each code.
 */
#include "avifile/videofile.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "mci/container_device.h"

namespace {

DWORD Clamp(std::int64_t v)
{
    // A plain cast would wrap: here -1 becomes 0 and 5000000000 becomes 4294967295.
    return static_cast<DWORD>(std::clamp<std::int64_t>(v, 0, std::numeric_limits<DWORD>::max()));
}

} // namespace

HRESULT VideoFileInfo(const char* path, VIDEOFILEINFO* info)
{
    if (path == nullptr || info == nullptr) return AVIERR_BADPARAM;
    std::memset(info, 0, sizeof *info);
    // Set before the file is touched, so a failed call leaves the duration unknown and not zero
    // seconds.
    info->dSeconds = -1;
    mci::ContainerFacts f;
    switch (mci::ReadContainerFacts(path, &f)) {
    case mci::DeviceError::None: break;
    case mci::DeviceError::FileNotFound: return AVIERR_FILENOTFOUND;
    case mci::DeviceError::NotReadable: return AVIERR_FILEREAD;
    case mci::DeviceError::OutOfMemory: return AVIERR_MEMORY;
    case mci::DeviceError::NotAVideo: return VIDEOERR_NOTVIDEO;
    default: return VIDEOERR_BADFILE;
    }
    info->dwMaxBytesPerSec = Clamp(f.max_bytes_per_sec);
    info->dwStreams = Clamp(f.streams);
    info->dwWidth = Clamp(f.width);
    info->dwHeight = Clamp(f.height);
    info->dwLength = Clamp(f.frames);
    // The two are stored together or not at all, since clamping one of them would change the
    // ratio.
    if (f.rate_num > 0 && f.rate_den > 0 && f.rate_num <= 0xFFFFFFFFLL && f.rate_den <= 0xFFFFFFFFLL) {
        info->dwRate = static_cast<DWORD>(f.rate_num);
        info->dwScale = static_cast<DWORD>(f.rate_den);
    }
    info->dSeconds = f.seconds;
    return AVIERR_OK;
}

const char* VideoFileErrorText(HRESULT result)
{
    switch (result) {
    case VIDEOERR_NOTVIDEO: return "the file is not a video file that can be read";
    case VIDEOERR_BADFILE: return "the video file is damaged";
    default: return AVIFileErrorText(result);
    }
}
