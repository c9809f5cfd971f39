// Which frames of a video a selection takes.
#pragma once

#include <cstdint>
#include <vector>

#include "a_batch/batch_options.h"

#include <functional>

class TFrameGrabber;

// Waits until the grabber's frame count is final; false when `stop` said so first (it is asked
// every few milliseconds).
bool AwaitLength(TFrameGrabber& video, const std::function<bool()>& stop);
// The frames in order, each once; the video's frame count must be final. Scenes are found by
// reading every frame; none when `stop` said so first (it is asked between frames).
std::vector<std::int32_t> SelectFrames(const TFrameSelection& selection, TFrameGrabber& video,
                                       const std::function<bool()>& stop = {});
