// Whether a frame size read from a file can be a picture at all.
#pragma once

#include <cstdint>

namespace mci {

// True when a picture of width x height (as the file gives them, unsigned 32-bit) is one the
// decoder would make: both sides positive as signed 32-bit numbers and the whole picture within
// its size limits. A size this refuses is treated as no size.
bool PictureSizeUsable(std::uint32_t width, std::uint32_t height);

} // namespace mci
