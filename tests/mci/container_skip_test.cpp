// Sampling a reordering stream in MP4, MOV or Matroska leaves pictures that no sample shows and
// nothing references undecoded, and shows pixel for pixel what decoding every packet shows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QImage>

#include "mci/container_device.h"
#include "tests/mci/mci_fixtures.h"
#include "tests/support/media_writer.h"

extern "C" {
#include <libavutil/cpu.h>
}

using mci::ContainerDevice;
using mci::DeviceError;

namespace {

constexpr int kFrames = 60;

struct Case {
    std::string name;
    std::string format;
    std::string encoder;
    int b_frames;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

std::string CaseName(const ::testing::TestParamInfo<Case>& i)
{
    std::string s = i.param.name;
    for (char& ch : s)
        if (ch == '.') ch = '_';
    return s;
}

// Every frame, each packet decoded.
std::vector<QImage> DecodeAll(const std::string& path)
{
    std::vector<QImage> frames;
    ContainerDevice dev;
    dev.SetFrameSkipping(false);
    if (mcitest::OpenWhole(dev, path) != DeviceError::None) return frames;
    for (int i = 0; i < dev.FrameCount(); ++i) {
        if (dev.ShowFrame(i) != DeviceError::None) return {};
        frames.push_back(dev.Picture().copy());
    }
    EXPECT_EQ(dev.Stats().packets_skipped, 0);
    return frames;
}

class ContainerSkip : public ::testing::TestWithParam<Case> {
protected:
    // Decoding on one core, as under taskset; frame threads have a policy of their own.
    void SetUp() override
    {
        av_cpu_force_count(1);
        const Case& c = GetParam();
        if (!avitest::HasMediaEncoder(c.encoder)) GTEST_SKIP() << "this FFmpeg has no " << c.encoder << " encoder";
        avitest::MediaOptions o;
        o.format = c.format;
        o.encoder = c.encoder;
        o.frames = kFrames;
        o.max_b_frames = c.b_frames;
        path_ = dir_.File(c.name);
        ASSERT_EQ(avitest::WriteMediaFile(path_, o), "");
        want_ = DecodeAll(path_);
        ASSERT_EQ(static_cast<int>(want_.size()), kFrames);
        for (int i = 0; i < kFrames; i += 9) ASSERT_EQ(mcitest::NearestFrame(want_[static_cast<std::size_t>(i)], kFrames), i);
    }
    void TearDown() override { av_cpu_force_count(0); }

    // Shows the frames in turn; each must be the decode-everything picture.
    void Show(ContainerDevice& dev, const std::vector<int>& frames, const std::string& what)
    {
        for (int n : frames) {
            ASSERT_EQ(dev.ShowFrame(n), DeviceError::None) << what << " frame " << n;
            ASSERT_TRUE(dev.Picture() == want_[static_cast<std::size_t>(n)]) << what << " frame " << n;
        }
    }

    static std::vector<int> Every(int step)
    {
        std::vector<int> v;
        for (int n = 0; n < kFrames; n += step) v.push_back(n);
        return v;
    }

    mcitest::TempDir dir_;
    std::string path_;
    std::vector<QImage> want_;
};

TEST_P(ContainerSkip, SamplesSkipWhatNoSampleShowsAndShowTheSameFrames)
{
    for (int step : {1, 3, 10}) {
        ContainerDevice dev;
        ASSERT_EQ(mcitest::OpenWhole(dev, path_), DeviceError::None);
        ASSERT_EQ(dev.FrameCount(), kFrames);
        Show(dev, Every(step), "step " + std::to_string(step));
        const mci::DeviceStats& s = dev.Stats();
        if (step == 1) {
            EXPECT_EQ(s.packets_skipped, 0) << "playing through shows every picture";
            EXPECT_EQ(s.packets_decoded, kFrames);
        } else {
            EXPECT_GT(s.packets_skipped, 0) << "step " << step;
            EXPECT_LT(s.packets_decoded, kFrames) << "step " << step;
        }
        // The run went on from sample to sample: nothing started over.
        EXPECT_EQ(s.restarts, 1) << "step " << step;
        EXPECT_EQ(s.seeks, 0) << "step " << step;
    }
}

TEST_P(ContainerSkip, JumpsAfterASamplingRunAreExact)
{
    ContainerDevice dev;
    ASSERT_EQ(mcitest::OpenWhole(dev, path_), DeviceError::None);
    Show(dev, {0, 10, 20, 30}, "sampling");
    ASSERT_GT(dev.Stats().packets_skipped, 0);
    // Frames passed over ahead of a sample and behind one, forwards and back, both ends.
    Show(dev, {35, 31, 39, 40, 12, 59, 1, 58, 44, 43, 0, 21}, "jumps");
}

const auto kCases = ::testing::Values(Case{"h264_b3.mp4", "mp4", "libx264", 3}, Case{"h264_b3.mkv", "matroska", "libx264", 3},
                                      Case{"h264_b1.mov", "mov", "libx264", 1}, Case{"mpeg4_b2.mp4", "mp4", "mpeg4", 2},
                                      Case{"mpeg4_b1.mkv", "matroska", "mpeg4", 1});
INSTANTIATE_TEST_SUITE_P(Streams, ContainerSkip, kCases, CaseName);

// On frame threads a stream with reference B-pictures (x264's pyramid) decodes every picture,
// where skipping costs more than it saves; B-VOPs, never references, are still passed over.
TEST(ContainerSkipThreads, FrameThreadsKeepTheirPolicyAndTheFrames)
{
    struct Row {
        std::string name, format, encoder;
        int b_frames;
        bool skips;
    };
    for (const Row& r : {Row{"pyramid.mp4", "mp4", "libx264", 3, false}, Row{"bvops.mp4", "mp4", "mpeg4", 2, true}}) {
        if (!avitest::HasMediaEncoder(r.encoder)) continue;
        mcitest::TempDir dir;
        avitest::MediaOptions o;
        o.format = r.format;
        o.encoder = r.encoder;
        o.frames = kFrames;
        o.max_b_frames = r.b_frames;
        const std::string path = dir.File(r.name);
        ASSERT_EQ(avitest::WriteMediaFile(path, o), "");
        av_cpu_force_count(8);
        const std::vector<QImage> want = DecodeAll(path);
        ContainerDevice dev;
        ASSERT_EQ(mcitest::OpenWhole(dev, path), DeviceError::None);
        for (int n = 0; n < kFrames; n += 10) {
            ASSERT_EQ(dev.ShowFrame(n), DeviceError::None) << r.name << " " << n;
            EXPECT_TRUE(dev.Picture() == want[static_cast<std::size_t>(n)]) << r.name << " " << n;
        }
        av_cpu_force_count(0);
        ASSERT_EQ(static_cast<int>(want.size()), kFrames) << r.name;
        EXPECT_EQ(dev.Stats().packets_skipped > 0, r.skips) << r.name;
    }
}

} // namespace
