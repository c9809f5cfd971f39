// Which frames of a video a selection takes.
#pragma once

#include <cstdint>
#include <vector>

#include "a_batch/batch_options.h"

#include <functional>

#include "a_export/frame_files.h"

class TFrameGrabber;

// The frames in order, each once; the video's frame count must be final. Scenes are found by
// reading every frame; none when `stop` said so first (it is asked between frames).
std::vector<std::int32_t> SelectFrames(const TFrameSelection& selection, TFrameGrabber& video,
                                       const std::function<bool()>& stop = {});
