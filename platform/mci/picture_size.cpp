#include "mci/picture_size.h"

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

} // namespace mci
