// Sampling a reordering codec leaves pictures that no sample shows and nothing references
// undecoded, and still shows exactly the frames that playing through shows.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <QImage>

#include "mci/video_device.h"
#include "tests/mci/mci_fixtures.h"

extern "C" {
#include <libavutil/cpu.h>
}

using mci::DeviceError;
using mci::VideoDevice;

namespace {

std::vector<QImage> PlayThrough(const std::string& path)
{
    std::vector<QImage> frames;
    VideoDevice dev;
    if (dev.Open(path) != DeviceError::None) return frames;
    for (int i = 0; i < dev.FrameCount(); ++i) {
        if (dev.ShowFrame(i) != DeviceError::None) return {};
        frames.push_back(dev.Picture().copy());
    }
    return frames;
}

// Samples every step-th frame from a fresh open; each must equal the played-through frame pixel
// for pixel. Returns the packets skipped.
std::int64_t SampleAndCompare(const std::string& path, const std::vector<QImage>& want, int step,
                              const std::string& what)
{
    VideoDevice dev;
    EXPECT_EQ(dev.Open(path), DeviceError::None) << what;
    EXPECT_EQ(dev.FrameCount(), static_cast<int>(want.size())) << what;
    for (int i = 0; i < dev.FrameCount(); i += step) {
        EXPECT_EQ(dev.ShowFrame(i), DeviceError::None) << what << " step " << step << " frame " << i;
        EXPECT_TRUE(dev.Picture() == want[static_cast<std::size_t>(i)]) << what << " step " << step << " frame " << i;
    }
    EXPECT_EQ(dev.Stats().restarts, 1) << what << " step " << step << ": sampling started over";
    return dev.Stats().packets_skipped;
}

struct Shown {
    DeviceError error;
    QImage picture;
};

std::vector<Shown> PlayThroughAll(const std::string& path)
{
    std::vector<Shown> frames;
    VideoDevice dev;
    if (dev.Open(path) != DeviceError::None) return frames;
    for (int i = 0; i < dev.FrameCount(); ++i) {
        const DeviceError e = dev.ShowFrame(i);
        frames.push_back({e, dev.Picture().copy()});
    }
    return frames;
}

struct Case {
    std::string encoder;
    int b_frames;
};

// The case's stream of `frames` frames, with packet 50 replaced by garbage where damaged.
mcitest::EncodeOptions Stream(const Case& c, int frames, bool damaged = false)
{
    mcitest::EncodeOptions o;
    o.encoder = c.encoder;
    o.frames = frames;
    o.max_b_frames = c.b_frames;
    if (damaged) o.garbage_frames = {50};
    return o;
}

const auto kCases = ::testing::Values(Case{"mpeg4", 2}, Case{"mpeg4", 1}, Case{"libx264", 3}, Case{"libx264", 1});
std::string CaseName(const ::testing::TestParamInfo<Case>& i) { return i.param.encoder + "_b" + std::to_string(i.param.b_frames); }

// What the decoder may skip, and how, depends on the threads it runs on: these tests decode on
// one, as on a machine of one core, whatever this machine has.
class SkipFrameTest : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override { av_cpu_force_count(1); }
    void TearDown() override { av_cpu_force_count(0); }
};

TEST_P(SkipFrameTest, SamplesSkipUnreferencedPicturesAndShowTheSameFrames)
{
    const Case& c = GetParam();
    if (!mcitest::HasEncoder(c.encoder)) GTEST_SKIP() << "this FFmpeg has no " << c.encoder << " encoder";
    mcitest::TempDir dir;
    const mcitest::EncodeOptions o = Stream(c, 90);
    const std::string path = dir.File(c.encoder + ".avi");
    ASSERT_EQ(mcitest::EncodeAvi(path, o), "");
    const std::vector<QImage> want = PlayThrough(path);
    ASSERT_EQ(static_cast<int>(want.size()), o.frames);
    for (int i = 0; i < o.frames; i += 7) EXPECT_EQ(mcitest::NearestFrame(want[static_cast<std::size_t>(i)], o.frames), i);

    // Playing through shows every picture: nothing may be skipped.
    {
        VideoDevice dev;
        ASSERT_EQ(dev.Open(path), DeviceError::None);
        for (int i = 0; i < dev.FrameCount(); ++i) ASSERT_EQ(dev.ShowFrame(i), DeviceError::None);
        EXPECT_EQ(dev.Stats().packets_skipped, 0);
    }
    for (int step : {1, 2, 3, 7, 10}) {
        const std::int64_t skipped = SampleAndCompare(path, want, step, c.encoder);
        if (HasFailure()) return;
        if (step == 1) {
            EXPECT_EQ(skipped, 0);
        }
        // Between samples at least one B picture that no sample shows is skipped.
        if (step >= 3) {
            EXPECT_GE(skipped, o.frames / (step * 3)) << c.encoder << " step " << step;
        }
    }

    // Jumping back and forth after a sampling run still gives the played-through frames.
    VideoDevice dev;
    ASSERT_EQ(dev.Open(path), DeviceError::None);
    for (int n : {40, 10, 85, 11, 3, 62, 63, 0, 89}) {
        ASSERT_EQ(dev.ShowFrame(n), DeviceError::None) << n;
        EXPECT_TRUE(dev.Picture() == want[static_cast<std::size_t>(n)]) << c.encoder << " jump to " << n;
    }
}

INSTANTIATE_TEST_SUITE_P(Codecs, SkipFrameTest, kCases, CaseName);

// On a machine of many cores the decoder runs on frame threads, and while the caller makes and
// keeps a picture the device feeds it on towards the next sample. Every sample, one off the
// stride, one back and the frames of a damaged stream are still what one thread shows; a
// B-pyramid is decoded whole there, other B-pictures are still skipped.
class ManyCoresTest : public ::testing::TestWithParam<Case> {
protected:
    void TearDown() override { av_cpu_force_count(0); }
};

TEST_P(ManyCoresTest, FeedingAheadOnFrameThreadsShowsWhatOneThreadShows)
{
    const Case& c = GetParam();
    if (!mcitest::HasEncoder(c.encoder)) GTEST_SKIP() << "this FFmpeg has no " << c.encoder << " encoder";
    mcitest::TempDir dir;
    for (const bool damaged : {false, true}) {
        const mcitest::EncodeOptions o = Stream(c, 120, damaged);
        const std::string path = dir.File(c.encoder + (damaged ? "_damaged.avi" : ".avi"));
        ASSERT_EQ(mcitest::EncodeAvi(path, o), "");
        av_cpu_force_count(1);
        const std::vector<Shown> want = PlayThroughAll(path);
        ASSERT_EQ(static_cast<int>(want.size()), o.frames);
        av_cpu_force_count(15);
        const std::string what = c.encoder + (damaged ? " damaged" : "");
        for (int step : {3, 7, 10}) {
            VideoDevice dev;
            ASSERT_EQ(dev.Open(path), DeviceError::None);
            std::vector<int> order;
            for (int i = 0; i < o.frames; i += step) order.push_back(i);
            // Off the stride and back, once the stride is set.
            order.insert(order.begin() + 5, {5 * step - 1, 2});
            for (int i = 5 * step; i < o.frames; i += step) order.push_back(i);
            for (int i : order) {
                // The caller's own work between samples, which the feeding fills.
                std::this_thread::sleep_for(std::chrono::milliseconds(i % step == 0 ? 1 : 20));
                const auto& w = want[static_cast<std::size_t>(i)];
                EXPECT_EQ(dev.ShowFrame(i), w.error) << what << " step " << step << " frame " << i;
                EXPECT_TRUE(dev.Picture() == w.picture) << what << " step " << step << " frame " << i;
            }
            if (!damaged) {
                EXPECT_GT(dev.Stats().fed_ahead, 0) << what << " step " << step;
                // After the run, a jump back into it starts at a key frame, not at the first.
                const int back = o.frames - 3 * step;
                const auto restarts = dev.Stats().restarts;
                EXPECT_EQ(dev.ShowFrame(back), want[static_cast<std::size_t>(back)].error) << what << " step " << step;
                EXPECT_TRUE(dev.Picture() == want[static_cast<std::size_t>(back)].picture) << what << " step " << step;
                EXPECT_EQ(dev.Stats().restarts, restarts) << what << " step " << step << ": the jump back started over";
            }
            if (!damaged && step >= 7) {
                if (c.encoder == "libx264" && c.b_frames >= 2) {
                    EXPECT_EQ(dev.Stats().packets_skipped, 0) << what << " step " << step;
                } else {
                    EXPECT_GT(dev.Stats().packets_skipped, 0) << what << " step " << step;
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Codecs, ManyCoresTest, kCases, CaseName);

// A stream whose packets do not pair off with its pictures (packed B-frames and their empty
// placeholders) decodes every picture, and stays exact.
TEST(SkipFrameCorpus, PackedBFramesDecodeEveryPicture)
{
    const std::string path = std::string(FRAMORIX_CORPUS_DIR) + "/xvid_packed_bframes_544x352.avi";
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "no " << path;
    const std::vector<QImage> want = PlayThrough(path);
    ASSERT_FALSE(want.empty());
    for (int step : {3, 10}) EXPECT_EQ(SampleAndCompare(path, want, step, "packed"), 0) << step;
}

// A damaged packet past the first stretch the order was read for: the device stops skipping
// there and must still show, and report, what playing through shows and reports.
TEST_P(SkipFrameTest, DamagedPacketLaterOnShowsWhatPlayingThroughShows)
{
    const Case& c = GetParam();
    if (!mcitest::HasEncoder(c.encoder)) GTEST_SKIP() << "this FFmpeg has no " << c.encoder << " encoder";
    mcitest::TempDir dir;
    const mcitest::EncodeOptions o = Stream(c, 90, true);
    const std::string path = dir.File(c.encoder + "_damaged.avi");
    ASSERT_EQ(mcitest::EncodeAvi(path, o), "");
    const std::vector<Shown> want = PlayThroughAll(path);
    ASSERT_EQ(static_cast<int>(want.size()), o.frames);
    for (int step : {3, 7, 10}) {
        VideoDevice dev;
        ASSERT_EQ(dev.Open(path), DeviceError::None);
        for (int i = 0; i < dev.FrameCount(); i += step) {
            const auto& w = want[static_cast<std::size_t>(i)];
            EXPECT_EQ(dev.ShowFrame(i), w.error) << c.encoder << " step " << step << " frame " << i;
            EXPECT_TRUE(dev.Picture() == w.picture) << c.encoder << " step " << step << " frame " << i;
        }
        EXPECT_GT(dev.Stats().packets_skipped, 0) << "the stretch before the damage skips";
    }
}

} // namespace
