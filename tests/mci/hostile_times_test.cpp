// Frames whose times a file gives beyond what the frame table can hold: they are damage. The
// file opens with the others, in order and at their own times, and the device says how many it
// left out.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "mci/container_device.h"
#include "mci/key_frame.h"
#include "tests/mci/matroska_fixtures.h"
#include "tests/mci/mci_fixtures.h"
#include "tests/support/avi_writer.h"
#include "tests/support/media_writer.h"

using mci::DeviceError;

namespace {

constexpr int kSide = 16;

// The writer's pictures of frames 0 .. count-1 as JPEG frames.
std::vector<std::vector<std::uint8_t>> JpegFrames(const mcitest::TempDir& dir, int count)
{
    const std::string path = dir.File("frames.mkv");
    avitest::MediaOptions o;
    o.format = "matroska";
    o.encoder = "mjpeg";
    o.width = o.height = kSide;
    o.frames = count;
    if (avitest::WriteMediaFile(path, o) != "") return {};
    return mkvtest::PacketData(path);
}

struct Hostile {
    std::string name;
    std::uint64_t time;   // the third cluster's, in milliseconds
    int rel;              // its frame's time relative to it
};

class HostileTimeTest : public ::testing::TestWithParam<Hostile> {};

TEST_P(HostileTimeTest, OpensWithTheFramesWhoseTimesAreSane)
{
    if (!mcitest::HasEncoder("mjpeg")) GTEST_SKIP() << "no mjpeg encoder";
    mcitest::TempDir dir;
    const auto frames = JpegFrames(dir, 8);
    ASSERT_EQ(frames.size(), 8u);
    // Frames 0-4 and 6-7 at 40 ms steps; frame 5 alone in a cluster at the hostile time.
    const std::vector<mkvtest::Cluster> clusters = {{0, {0, 40, 80}}, {120, {0, 40}}, {GetParam().time, {GetParam().rel}}, {200, {0, 40}}};
    const std::string path = dir.File(GetParam().name + ".mkv");
    avitest::WriteBytes(path, mkvtest::MkvOfClusters("V_MJPEG", kSide, kSide, clusters, frames));

    mci::ContainerDevice dev;
    ASSERT_EQ(mcitest::OpenWhole(dev, path), DeviceError::None);
    ASSERT_EQ(dev.FrameCount(), 7);
    EXPECT_EQ(dev.FramesLeftOut(), 1);
    const std::vector<int> shows = {0, 1, 2, 3, 4, 6, 7};
    for (int n = 0; n < 7; ++n) {
        EXPECT_EQ(dev.FrameTimeMs(n), 40 * shows[static_cast<std::size_t>(n)] - (n >= 5 ? 40 : 0)) << n;
        EXPECT_EQ(dev.FrameAtMs(dev.FrameTimeMs(n)), n);
        ASSERT_EQ(dev.ShowFrame(n), DeviceError::None) << n;
        EXPECT_EQ(mcitest::NearestFrame(dev.Picture(), 8), shows[static_cast<std::size_t>(n)]) << n;
    }
    EXPECT_GE(dev.DurationMs(), 240);
    EXPECT_LE(dev.DurationMs(), 280);

    mci::ContainerFacts facts;
    ASSERT_EQ(mci::ReadContainerFacts(path, &facts), DeviceError::None);
    EXPECT_TRUE(facts.frames_counted_later);

    // The thumbnail's search among the key frames meets the same times (UBSan stops any
    // overflow there); every frame of this file is a key frame, so it finds one.
    mci::KeyFramePicture thumb;
    ASSERT_EQ(mci::RepresentativeKeyFrame(path, kSide, &thumb), DeviceError::None);
    EXPECT_FALSE(thumb.picture.isNull());
}

INSTANTIATE_TEST_SUITE_P(HostileTimes, HostileTimeTest,
                         ::testing::Values(Hostile{"beyond_the_table", (std::uint64_t{1} << 62) + 7, 10},
                                           Hostile{"next_to_the_lowest", std::uint64_t{1} << 63, 10}),
                         [](const auto& info) { return info.param.name; });

} // namespace
