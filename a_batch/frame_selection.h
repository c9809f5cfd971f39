// Which frames of a video a selection takes.
#pragma once

#include <cstdint>
#include <vector>

#include "a_batch/batch_options.h"

class TVideoFrames;

// The frames in order, each once; the video's frame count must be final.
std::vector<std::int32_t> SelectFrames(const TFrameSelection& selection, const TVideoFrames& video);
