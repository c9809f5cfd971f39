// Finding the frames that matter, with no window: the key frames of a video spread over it, the
// first frames of its scenes, and the frame a typed number or time names. The windows and the
// command line share these.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TMediaPlayer;

// How readily a change of picture counts as a cut.
enum class TSceneSensitivity { Low, Normal, High };

// "low", "normal", "high".
std::string SensitivityName(TSceneSensitivity s);
// False for any other text.
bool SensitivityFromName(const std::string& name, TSceneSensitivity* out);

// Every key frame an open video lists (a player's or a grabber's, waiting for none), ascending.
template <class Video>
std::vector<std::int64_t> ListedKeyFrames(const Video& video)
{
    std::vector<std::int64_t> keys;
    for (std::int64_t k = video.NextKeyFrame(-1); k >= 0; k = video.NextKeyFrame(k))
        keys.push_back(k);
    return keys;
}
std::vector<std::int64_t> PlayerKeyFrames(const TMediaPlayer* player);
// At most `limit` of the frames, spread evenly over the list from its first to its last; all of
// them where they fit.
std::vector<std::int64_t> SpreadFrames(const std::vector<std::int64_t>& frames, std::size_t limit);

// The size of the grey pictures scenes are told apart by, for a video of the given size: a tenth
// of it, at least 16 pixels a side where the video has them.
void SketchSizeFor(int width, int height, int& outWidth, int& outHeight);

// Tells where scenes begin from small grey pictures of consecutive frames. A cut is a change
// between two frames well beyond the scene's own motion (so a pan, a zoom or grain is none); a
// gradual change (a fade or a dissolve) counts once, when the picture has drifted far in
// brightness from what it was a few frames before while no step was a cut.
class TSceneDetector {
public:
    explicit TSceneDetector(TSceneSensitivity s = TSceneSensitivity::Normal);

    // The next frame's picture (frames in order from the first); true when it begins a scene.
    // The first frame always does. Pictures of another size than the first are no change.
    bool Take(const std::vector<std::uint8_t>& luma, int width, int height);
    // Frames taken so far.

private:
    struct Picture {
        std::vector<std::uint8_t> luma;
        std::vector<double> histogram;
    };
    static double Difference(const Picture& a, const Picture& b);
    static double HistogramDistance(const Picture& a, const Picture& b);
    bool IsCut(double step, double hist_step) const;
    bool IsGradual(const Picture& now) const;
    void StartScene();

    double ratio_, margin_, drift_, hist_margin_;
    int width_ = 0, height_ = 0;
    std::int64_t frames_ = 0;
    std::vector<Picture> recent_;   // the last pictures of this scene, newest last
    std::vector<double> steps_;     // the differences between consecutive pictures of this scene
    std::vector<double> hist_steps_;
    bool in_transition_ = false;    // a gradual change was counted and has not settled yet
};

// A position the user typed: a bare number is a frame number (from 0); with a colon or an `s`
// it is a time ("1:02.5", "00:01:02.500", "62.5s").
struct TTypedPosition {
    enum Kind { Invalid, Frame, Time } kind = Invalid;
    bool negative = false;
    std::int64_t value = 0;   // the frame, or the time in milliseconds
};
TTypedPosition ParsePosition(const std::string& text);

// "00:01:02.500" for a time in milliseconds.
std::string TimeText(std::int64_t ms);
// "Frame 1234  00:01:02.500  key" (the last word only for a key frame).
std::string PositionText(std::int64_t frame, std::int64_t ms, bool key);
