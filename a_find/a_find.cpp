/*
 * Tells scene starts from grey sketches, thins lists of frames, and turns typed positions into
 * numbers and times into text. The scene detector measures each picture against the one before it
 * and holds that step against the median step of the current scene. A cut clears this history, so
 * each scene is judged by its own motion, and pictures have to come in frame order. ParsePosition
 * checks the form of the text, not whether the video has such a frame or time; that is left to its
 * caller.
 */
#include "a_find/a_find.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "mci/mplayer.h"

namespace {

// Pictures compared for a gradual change: this many frames apart.
constexpr std::size_t drift_span = 10;
// The scene's own motion: the median of its latest steps.
constexpr std::size_t motion_window = 24;
constexpr int histogram_bins = 32;

// The limit for a cut grows with the scene's motion: at Normal, a usual step of 2 asks for more
// than 3 * 2 + 9 = 15 grey levels.
struct Tuning {
    double ratio;        // a cut steps this many times the scene's usual step ...
    double margin;       // ... plus this much (mean grey levels of 255)
    double drift;        // a gradual change moves the mean grey level this far over drift_span frames
    double hist_margin;  // a cut's spread of grey levels moves this much (of 1) beyond its usual step
};

Tuning TuningFor(TSceneSensitivity s)
{
    switch (s) {
    case TSceneSensitivity::Low: return {4.0, 14.0, 32.0, 0.2};
    case TSceneSensitivity::High: return {2.2, 6.0, 14.0, 0.08};
    case TSceneSensitivity::Normal: break;
    }
    return {3.0, 9.0, 22.0, 0.12};
}

// Takes a copy because nth_element reorders it. An even count gives the upper of the two middle
// values: 3 for {1, 2, 3, 4}.
double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    const auto mid = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
    std::nth_element(v.begin(), mid, v.end());
    return *mid;
}

double MeanOf(const std::vector<std::uint8_t>& luma)
{
    if (luma.empty())
        return 0;
    std::uint64_t sum = 0;
    for (std::uint8_t v : luma)
        sum += v;
    return static_cast<double>(sum) / static_cast<double>(luma.size());
}

// Digits only, at most 15 of them; false otherwise.
bool Whole(const std::string& s, std::int64_t* out)
{
    // Fifteen digits cannot overflow `v`. An empty text is refused here, and `out` is written only
    // on success.
    if (s.empty() || s.size() > 15)
        return false;
    std::int64_t v = 0;
    for (char c : s) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
        v = v * 10 + (c - '0');
    }
    *out = v;
    return true;
}

// "62", "62.5", ".5" as milliseconds, to the nearest one.
bool Seconds(const std::string& s, std::int64_t* ms)
{
    const std::size_t dot = s.find('.');
    // Without a dot, `dot` is npos and substr takes the whole text.
    const std::string whole = s.substr(0, dot);
    const std::string frac = dot == std::string::npos ? "" : s.substr(dot + 1);
    if (whole.empty() && frac.empty())
        return false;
    std::int64_t w = 0;
    if (!whole.empty() && !Whole(whole, &w))
        return false;
    std::int64_t f = 0;
    if (dot != std::string::npos) {
        // A dot needs digits after it, so "62." is refused while "62" and ".5" pass.
        if (frac.empty() || frac.size() > 9)
            return false;
        std::int64_t digits = 0;
        if (!Whole(frac, &digits))
            return false;
        // Padding makes "5" into 500 ms; "0625" is cut to 062, and its fourth digit then rounds it
        // up to 63.
        const std::string three = (frac + "000").substr(0, 3);
        Whole(three, &f);
        // This may make `f` 1000, as for "1.9996"; the sum below carries it into the seconds and
        // gives 2000.
        if (frac.size() > 3 && frac[3] >= '5')
            ++f;
    }
    *ms = w * 1000 + f;
    return true;
}

} // namespace

std::string SensitivityName(TSceneSensitivity s)
{
    switch (s) {
    case TSceneSensitivity::Low: return "low";
    case TSceneSensitivity::High: return "high";
    case TSceneSensitivity::Normal: break;
    }
    return "normal";
}

bool SensitivityFromName(const std::string& name, TSceneSensitivity* out)
{
    for (TSceneSensitivity s : {TSceneSensitivity::Low, TSceneSensitivity::Normal, TSceneSensitivity::High})
        if (name == SensitivityName(s)) {
            *out = s;
            return true;
        }
    return false;
}

std::vector<std::int64_t> PlayerKeyFrames(const TMediaPlayer* player) { return ListedKeyFrames(*player); }

std::vector<std::int64_t> SpreadFrames(const std::vector<std::int64_t>& frames, std::size_t limit)
{
    if (frames.size() <= limit)
        return frames;
    std::vector<std::int64_t> out;
    if (limit == 0)
        return out;
    // Handled apart because the formula below divides by limit - 1.
    if (limit == 1)
        return {frames.front()};
    // Eleven frames with a limit of 4 give the places 0, 3, 7 and 10, so both ends of the list are
    // kept.
    const std::size_t last = frames.size() - 1;
    for (std::size_t j = 0; j < limit; ++j) {
        // Rounded to the nearest; the steps are more than one apart, so none repeats.
        const std::size_t i = (j * last * 2 + (limit - 1)) / ((limit - 1) * 2);
        out.push_back(frames[i]);
    }
    return out;
}

void SketchSizeFor(int width, int height, int& outWidth, int& outHeight)
{
    // A side of 1920 gives 192, 100 gives 16, 12 stays 12, and zero or less gives 0.
    auto side = [](int v) { return v <= 0 ? 0 : std::min(v, std::max(16, v / 10)); };
    outWidth = side(width);
    outHeight = side(height);
}

TSceneDetector::TSceneDetector(TSceneSensitivity s)
{
    const Tuning t = TuningFor(s);
    ratio_ = t.ratio;
    margin_ = t.margin;
    drift_ = t.drift;
    hist_margin_ = t.hist_margin;
}

// The mean of the absolute differences, so that one part growing lighter does not cancel another
// growing darker.
double TSceneDetector::Difference(const Picture& a, const Picture& b)
{
    const std::size_t n = std::min(a.luma.size(), b.luma.size());
    if (n == 0)
        return 0;
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < n; ++i)
        sum += static_cast<std::uint64_t>(std::abs(static_cast<int>(a.luma[i]) - static_cast<int>(b.luma[i])));
    return static_cast<double>(sum) / static_cast<double>(n);
}

double TSceneDetector::HistogramDistance(const Picture& a, const Picture& b)
{
    double d = 0;
    for (std::size_t i = 0; i < a.histogram.size() && i < b.histogram.size(); ++i)
        d += std::fabs(a.histogram[i] - b.histogram[i]);
    // Each histogram adds up to 1, so half the sum runs from 0 for equal spreads to 1 where no bin
    // is shared.
    return d / 2;
}

// Leaves `recent_` empty; Take must add the new scene's first picture right after, as the next
// call compares with it.
void TSceneDetector::StartScene()
{
    recent_.clear();
    steps_.clear();
    hist_steps_.clear();
    in_transition_ = false;
}

// A step well beyond the scene's usual one, in the grey levels or in how they are spread (a
// cut between two busy scenes can change little per pixel but much in brightness).
bool TSceneDetector::IsCut(double step, double hist_step) const
{
    if (steps_.empty())
        return false;   // the scene's own motion is not known yet
    // The median keeps one odd step from shifting what counts as usual, which a mean would let it
    // do.
    const double usual = Median(steps_);
    if (step > ratio_ * usual + margin_)
        return true;
    const double usual_hist = Median(hist_steps_);
    // The spread alone is not enough: the step must still pass the margin. At Normal, with a usual
    // spread step of 0.01, this asks for a step over 9 and a spread step over 0.15.
    return step > margin_ && hist_step > ratio_ * usual_hist + hist_margin_;
}

bool TSceneDetector::IsGradual(const Picture& now) const
{
    if (recent_.size() < drift_span)
        return false;
    // `now` is not in `recent_` yet, so this entry is the picture exactly drift_span places before
    // it.
    const double then = MeanOf(recent_[recent_.size() - drift_span].luma);
    return std::fabs(MeanOf(now.luma) - then) > drift_;
}

bool TSceneDetector::Take(const std::vector<std::uint8_t>& luma, int width, int height)
{
    // The count also grows for pictures that are turned away below, so only the very first call
    // can be the first frame.
    const bool first = frames_ == 0;
    ++frames_;
    if (first) {
        width_ = width;
        height_ = height;
    }
    if (width != width_ || height != height_ || luma.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
        return first;
    Picture now;
    now.luma = luma;
    now.histogram.assign(histogram_bins, 0.0);
    // Eight grey levels share a bin: 0 to 7 fall into bin 0, 248 to 255 into bin 31.
    for (std::uint8_t v : luma)
        now.histogram[v * histogram_bins / 256] += 1.0;
    for (double& h : now.histogram)
        h /= luma.empty() ? 1.0 : static_cast<double>(luma.size());
    if (first) {
        StartScene();
        recent_.push_back(std::move(now));
        return true;
    }
    // `prev` refers into `recent_`, which StartScene clears, so both differences are taken before
    // that.
    const Picture& prev = recent_.back();
    const double step = Difference(prev, now);
    const double hist_step = HistogramDistance(prev, now);
    if (IsCut(step, hist_step)) {
        StartScene();
        // A cut found early in a fade is that fade's one change: the next gradual change
        // counts only once the picture has settled.
        in_transition_ = true;
        recent_.push_back(std::move(now));
        return true;
    }
    bool begins = false;
    if (!in_transition_ && IsGradual(now)) {
        in_transition_ = true;
        begins = true;
    } else if (in_transition_ && recent_.size() >= drift_span &&
               std::fabs(MeanOf(now.luma) - MeanOf(recent_[recent_.size() - drift_span].luma)) < drift_ / 4) {
        in_transition_ = false;   // settled: the next gradual change counts again
    }
    // Recorded after the decision, so that a step is not measured against itself. Both lists are
    // trimmed together and cover the same pictures.
    steps_.push_back(step);
    hist_steps_.push_back(hist_step);
    if (steps_.size() > motion_window) {
        steps_.erase(steps_.begin());
        hist_steps_.erase(hist_steps_.begin());
    }
    recent_.push_back(std::move(now));
    if (recent_.size() > drift_span + 1)
        recent_.erase(recent_.begin());
    return begins;
}

// Each early return leaves `kind` at Invalid, though `negative` may already be set, as for a lone
// "-".
TTypedPosition ParsePosition(const std::string& raw)
{
    TTypedPosition p;
    std::size_t a = 0, b = raw.size();
    while (a < b && std::isspace(static_cast<unsigned char>(raw[a])))
        ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(raw[b - 1])))
        --b;
    std::string s = raw.substr(a, b - a);
    // The sign is kept apart and `value` holds the size: "-5" gives frame 5 with `negative` set,
    // so a caller has to look at both.
    if (!s.empty() && s[0] == '-') {
        p.negative = true;
        s.erase(0, 1);
    }
    if (s.empty())
        return p;
    std::int64_t v = 0;
    if (Whole(s, &v)) {
        p.kind = TTypedPosition::Frame;
        p.value = v;
        return p;
    }
    if (s.find(':') == std::string::npos) {
        // "62.5s" loses its last letter and gives 62500; "62.5" without a letter is refused, being
        // neither a frame number nor marked as a time.
        if (s.size() < 2 || (s.back() != 's' && s.back() != 'S') || !Seconds(s.substr(0, s.size() - 1), &v))
            return p;
        p.kind = TTypedPosition::Time;
        p.value = v;
        return p;
    }
    // [h:]m:s.fff; the fields after the first are below 60.
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (;;) {
        const std::size_t colon = s.find(':', from);
        parts.push_back(s.substr(from, colon == std::string::npos ? std::string::npos : colon - from));
        if (colon == std::string::npos)
            break;
        from = colon + 1;
    }
    if (parts.size() > 3)
        return p;
    std::int64_t ms = 0;
    // The limit is checked after rounding, so "1:59.9996" becomes 60000 ms here and is refused.
    if (!Seconds(parts.back(), &ms) || parts.back().empty() || parts.back()[0] == '.' || ms >= 60000)
        return p;
    std::int64_t scale = 60000;
    // Goes from the minutes back to the hours: "1:02:03.5" is 3500 + 2 * 60000 + 1 * 3600000 =
    // 3723500. The first field may pass 59, so "90:00" is ninety minutes.
    for (std::size_t i = parts.size() - 1; i-- > 0;) {
        std::int64_t field = 0;
        if (!Whole(parts[i], &field) || (i > 0 && field >= 60))
            return p;
        ms += field * scale;
        scale *= 60;
    }
    p.kind = TTypedPosition::Time;
    p.value = ms;
    return p;
}

std::string TimeText(std::int64_t total)
{
    char text[48];
    // Hours are not wrapped into days and may take more than two digits: 360000000 gives
    // "100:00:00.000".
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld.%03lld", static_cast<long long>(total / 3600000),
                  static_cast<long long>(total / 60000 % 60), static_cast<long long>(total / 1000 % 60),
                  static_cast<long long>(total % 1000));
    return text;
}

std::string PositionText(std::int64_t frame, std::int64_t ms, bool key)
{
    return "Frame " + std::to_string(frame) + "  " + TimeText(std::max<std::int64_t>(0, ms)) + (key ? "  key" : "");
}
