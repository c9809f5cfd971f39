#include "a_batch/frame_selection.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "mci/mplayer.h"

namespace {

std::int32_t Frames(const TFrameGrabber& video)
{
    return static_cast<std::int32_t>(std::min<std::int64_t>(video.Length(), INT32_MAX));
}

std::vector<std::int32_t> EveryNth(std::int64_t n, std::int32_t frames)
{
    std::vector<std::int32_t> out;
    for (std::int64_t f = 0; f < frames; f += n)
        out.push_back(static_cast<std::int32_t>(f));
    return out;
}

std::vector<std::int32_t> Spread(std::int64_t k, std::int32_t frames)
{
    std::vector<std::int32_t> out;
    for (std::int64_t i = 0; i < k && frames > 0; ++i) {
        const auto f = static_cast<std::int32_t>(i * frames / k);
        if (out.empty() || out.back() != f)
            out.push_back(f);
    }
    return out;
}

// The frame shown at 0, s, 2s, ...: by presentation time, so frames of their own times are
// right. Each step jumps to the first time at or after the next frame's, so a short interval
// costs a step a frame, not a step an interval.
std::vector<std::int32_t> AtTimes(double seconds, const TFrameGrabber& video)
{
    std::vector<std::int32_t> out;
    const std::int32_t frames = Frames(video);
    if (frames <= 0)
        return out;
    std::int64_t end = video.DurationMs();
    if (end < 0)
        end = video.FrameTimeMs(frames - 1) + 1;
    const long double step = static_cast<long double>(seconds) * 1000.0L;
    for (std::int64_t k = 0;;) {
        const long double t = static_cast<long double>(k) * step;
        if (t >= static_cast<long double>(end))
            break;
        const auto f = static_cast<std::int32_t>(video.FrameAtMs(static_cast<std::int64_t>(std::floor(t + 1e-6L))));
        if (out.empty() || f > out.back())
            out.push_back(f);
        if (f + 1 >= frames)
            break;
        const long double next = std::ceil(static_cast<long double>(video.FrameTimeMs(f + 1)) / step - 1e-9L);
        k = std::max<std::int64_t>(k + 1, static_cast<std::int64_t>(next));
    }
    return out;
}

std::vector<std::int32_t> KeyFrames(const TFrameGrabber& video)
{
    std::vector<std::int32_t> out;
    for (const std::int64_t k : ListedKeyFrames(video))
        out.push_back(static_cast<std::int32_t>(k));
    return out;
}

// As the window's Get Scene Changes finds them: every frame's sketch, in order, through the
// same detector; a frame that does not decode is no change.
std::vector<std::int32_t> SceneStarts(TFrameGrabber& video, TSceneSensitivity sensitivity, const std::function<bool()>& stop)
{
    int sw = 0, sh = 0;
    SketchSizeFor(video.Width(), video.Height(), sw, sh);
    struct SketchOff {
        TFrameGrabber& video;
        ~SketchOff() { video.SetSketchSize(0, 0); }
    } sketch_off{video};
    video.SetSketchSize(sw, sh);
    TSceneDetector detector(sensitivity);
    const std::vector<std::uint8_t> none;
    std::vector<std::uint8_t> luma;
    std::vector<std::int32_t> out;
    const std::int32_t frames = Frames(video);
    for (std::int32_t n = 0; n < frames; ++n) {
        if (stop && stop())
            return {};
        int w = 0, h = 0;
        const bool seen = video.ReadSketch(n, luma, w, h);
        if (detector.Take(seen ? luma : none, w, h))
            out.push_back(n);
    }
    return out;
}

} // namespace

std::vector<std::int32_t> SelectFrames(const TFrameSelection& selection, TFrameGrabber& video, const std::function<bool()>& stop)
{
    switch (selection.kind) {
    case TFrameSelection::Every: return EveryNth(selection.every, Frames(video));
    case TFrameSelection::Interval: return AtTimes(selection.seconds, video);
    case TFrameSelection::Count: return Spread(selection.count, Frames(video));
    case TFrameSelection::KeyFrames: return KeyFrames(video);
    case TFrameSelection::Scenes: return SceneStarts(video, selection.sensitivity, stop);
    }
    return {};
}
