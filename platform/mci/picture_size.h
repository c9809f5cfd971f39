// Whether a frame size read from a file can be a picture at all.
#pragma once

#include <cstdint>

namespace mci {

// Frames beyond this side are taken as damaged.
inline constexpr int kMaxPictureSide = 16384;

// True when a picture of width x height (as the file gives them, unsigned 32-bit) is one the
// decoder would make: both sides positive as signed 32-bit numbers and the whole picture within
// its size limits. A size this refuses is treated as no size.
bool PictureSizeUsable(std::uint32_t width, std::uint32_t height);

// The most pixels a decoded frame of a stream the file declares at width x height may have:
// sixteen times the declared picture, and never less than 3840 x 2160 (a stream may change its
// size). A frame header claiming more is damage, and would have the decoder allocate what it
// claims (a 2 KB file had it take 1.6 GB).
std::int64_t DecoderPixelLimit(int width, int height);

} // namespace mci
