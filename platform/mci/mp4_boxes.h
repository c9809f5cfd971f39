// What the container device reads of an MP4 / QuickTime file's boxes itself: the composition
// offsets of one track, which FFmpeg's reader keeps to itself and hands out only packet by packet.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mci {

struct CompositionOffsets {
    std::vector<std::int32_t> offsets;   // one per sample, in decode order
    std::int64_t sample_count = -1;      // what the track's sample size box lists
};

// Reads the `ctts` box of the track whose `tkhd` names `track_id`, expanded to one offset a
// sample. False where the file gives none that can be taken for certain: no such track or box,
// a box that overruns its parent, more than `max_samples` samples, or offsets the library itself
// would refuse.
bool ReadCompositionOffsets(const std::string& path, std::int64_t file_size, int track_id, std::int64_t max_samples,
                            CompositionOffsets* out);

} // namespace mci
