/*
 * Judges picture sizes a file claims and turns a declared size into the pixel limit for its
 * decoded frames.
 */
#include "mci/picture_size.h"

#include <algorithm>
#include <limits>

extern "C" {
#include <libavutil/imgutils.h>
}

namespace mci {

bool PictureSizeUsable(std::uint32_t width, std::uint32_t height)
{
    constexpr auto int_max = static_cast<std::uint32_t>(std::numeric_limits<int>::max());
    if (width == 0 || height == 0 || width > int_max || height > int_max)
        return false;
    return av_image_check_size(width, height, 0, nullptr) == 0;
}

std::int64_t DecoderPixelLimit(int width, int height)
{
    constexpr std::int64_t floor = 3840 * 2160, most = std::int64_t{kMaxPictureSide} * kMaxPictureSide;
    const std::int64_t declared = static_cast<std::int64_t>(std::max(width, 0)) * std::max(height, 0);
    // 1920 x 1080 gives 33,177,600 pixels; 640 x 480 comes to only 4,915,200 and is raised to
    // 8,294,400.
    return std::clamp<std::int64_t>(declared * 16, floor, most);
}

} // namespace mci
