// Damaged MP4 and Matroska files at the container device: times at the limits of 64 bits, a walk
// over the blocks that meets damage in the middle of the file, an MP4 cut short behind its index,
// and frames whose times repeat. Fixtures are written by FFmpeg's muxers here and damaged where
// their structure says.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "mci/container_device.h"
#include "tests/mci/matroska_fixtures.h"
#include "tests/mci/mci_fixtures.h"
#include "tests/support/avi_writer.h"
#include "tests/support/container_edit.h"
#include "tests/support/media_writer.h"

using mci::DeviceError;

namespace {

// Small clips every frame of which is a key frame, so any frame decodes on its own.
std::vector<std::uint8_t> Clip(const mcitest::TempDir& dir, const std::string& name, const std::string& format, int frames)
{
    avitest::MediaOptions o;
    o.format = format;
    o.encoder = "mjpeg";
    o.frames = frames;
    o.width = 32;
    o.height = 24;
    o.faststart = true;
    const std::string path = dir.File(name);
    EXPECT_EQ(avitest::WriteMediaFile(path, o), "");
    return mkvtest::ReadAll(path);
}

// Every frame answered, in time order, with a duration that is a number or unknown.
void ExpectUsable(mci::ContainerDevice& dev)
{
    const int n = dev.FrameCount();
    ASSERT_GT(n, 0);
    for (int i = 1; i < n; ++i) EXPECT_LE(dev.FrameTimeMs(i - 1), dev.FrameTimeMs(i)) << i;
    EXPECT_GE(dev.DurationMs(), -1);
    for (const int f : {0, n - 1, n / 2}) {
        const DeviceError e = dev.ShowFrame(f);
        EXPECT_TRUE(e == DeviceError::None || e == DeviceError::DecodeFailed) << f;
    }
}

} // namespace

// A cluster's time near or past 2^63 (as the file's unsigned number, the demuxer's signed one)
// lies so far from the others that their differences do not fit 64 bits: the file opens or is
// refused, and no time, duration or rate is computed from an overflowed difference.
TEST(DamagedContainers, ClusterTimesAtTheLimitsOfSixtyFourBits)
{
    if (!avitest::HasMediaEncoder("mjpeg")) GTEST_SKIP() << "no mjpeg encoder";
    mcitest::TempDir dir;
    const std::vector<std::uint8_t> whole = Clip(dir, "whole.mkv", "matroska", 12);
    constexpr std::uint64_t top = std::uint64_t{1} << 63;
    for (const std::uint64_t v : {top - 1, top, top + 1, top - 40, UINT64_MAX}) {
        SCOPED_TRACE(v);
        std::vector<std::uint8_t> b = whole;
        const std::size_t at = cedit::FindElement(cedit::Elements(b), cedit::mkv::kClusterTimestamp);
        ASSERT_NE(at, SIZE_MAX);
        cedit::SetUint64(b, at, v);
        const std::string path = dir.File("far.mkv");
        avitest::WriteBytes(path, b);
        mci::ContainerFacts facts;
        mci::ReadContainerFacts(path, &facts);
        mci::ContainerDevice dev;
        if (mcitest::OpenWhole(dev, path) == DeviceError::None) ExpectUsable(dev);
    }
}

// Damage in the middle of a Matroska file: the demuxer finds the next cluster and reads on, and
// so does the device's frame table, where the block-header walk alone would stop at the damage.
TEST(DamagedContainers, TheTableReadsOnPastDamageInTheMiddleOfAMatroskaFile)
{
    if (!avitest::HasMediaEncoder("mjpeg")) GTEST_SKIP() << "no mjpeg encoder";
    mcitest::TempDir dir;
    std::vector<std::uint8_t> b = Clip(dir, "whole.mkv", "matroska", 40);
    const std::vector<cedit::Element> all = cedit::Elements(b);
    // A block of the second cluster claims more than its cluster holds.
    const std::size_t second = cedit::FindElement(all, cedit::mkv::kCluster, 1);
    ASSERT_NE(second, SIZE_MAX) << "the fixture has one cluster";
    std::size_t block = SIZE_MAX;
    for (std::size_t i = second; i < all.size() && block == SIZE_MAX; ++i)
        if (all[i].id == cedit::mkv::kSimpleBlock) block = i;
    ASSERT_NE(block, SIZE_MAX);
    const auto before = std::count_if(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(block),
                                      [](const cedit::Element& x) { return x.id == cedit::mkv::kSimpleBlock; });
    const cedit::Element& e = all[block];
    ASSERT_TRUE(cedit::PutSize(b, e.offset + e.id_len, e.size_len, std::min<std::uint64_t>(e.size * 50, (std::uint64_t{1} << (7 * e.size_len)) - 2)));
    const std::string path = dir.File("damaged.mkv");
    avitest::WriteBytes(path, b);

    const mkvtest::Packets packets = mkvtest::ReadPackets(path);
    ASSERT_TRUE(packets.ok);
    std::set<std::int64_t> times;
    for (const mkvtest::Packet& p : packets.frames) times.insert(p.pts);
    mci::ContainerDevice dev;
    ASSERT_EQ(mcitest::OpenWhole(dev, path), DeviceError::None);
    EXPECT_EQ(dev.FrameCount(), static_cast<int>(times.size()));
    // The frames of the clusters past the damage are there, and the last one shows.
    EXPECT_GT(dev.FrameCount(), before + 1);
    EXPECT_EQ(dev.ShowFrame(dev.FrameCount() - 1), DeviceError::None);
    EXPECT_EQ(mcitest::NearestFrame(dev.Picture(), 40), 39);
}

// An MP4 cut short behind its index: the index lists every frame, the file holds the first ones.
// The count is of the frames held, as for an AVI cut short; those past the end are counted apart,
// and the facts keep the header's count.
TEST(DamagedContainers, AnMp4CutShortCountsTheFramesItHolds)
{
    if (!avitest::HasMediaEncoder("mjpeg")) GTEST_SKIP() << "no mjpeg encoder";
    mcitest::TempDir dir;
    std::vector<std::uint8_t> b = Clip(dir, "whole.mp4", "mp4", 40);
    b.resize(b.size() / 2);
    const std::string path = dir.File("cut.mp4");
    avitest::WriteBytes(path, b);
    mci::ContainerFacts facts;
    ASSERT_EQ(mci::ReadContainerFacts(path, &facts), DeviceError::None);
    EXPECT_EQ(facts.frames, 40);
    mci::ContainerDevice dev;
    ASSERT_EQ(dev.Open(path), DeviceError::None);
    const int held = dev.FrameCount();
    EXPECT_GT(held, 10);
    EXPECT_LT(held, 30);
    EXPECT_EQ(dev.FramesPastEnd(), 40 - held);
    EXPECT_EQ(dev.FramesLeftOut(), 0);
    ASSERT_EQ(dev.ShowFrame(held - 1), DeviceError::None);
    EXPECT_EQ(mcitest::NearestFrame(dev.Picture(), 40), held - 1);
    EXPECT_EQ(dev.ShowFrame(held), DeviceError::OutOfRange);
}

// Frames whose times repeat an earlier frame's are left out of the table, and counted.
TEST(DamagedContainers, FramesWhoseTimesRepeatAreLeftOutAndCounted)
{
    if (!avitest::HasMediaEncoder("mjpeg")) GTEST_SKIP() << "no mjpeg encoder";
    mcitest::TempDir dir;
    std::vector<std::uint8_t> b = Clip(dir, "whole.mkv", "matroska", 10);
    const std::vector<cedit::Element> all = cedit::Elements(b);
    const std::size_t first = cedit::FindElement(all, cedit::mkv::kSimpleBlock, 0);
    const std::size_t third = cedit::FindElement(all, cedit::mkv::kSimpleBlock, 2);
    ASSERT_NE(third, SIZE_MAX);
    // The third block's time made the first one's (both relative to the first cluster).
    cedit::PutBE(b, cedit::BlockTimeAt(b, all[third]), 2, cedit::GetBE(b, cedit::BlockTimeAt(b, all[first]), 2));
    const std::string path = dir.File("repeated.mkv");
    avitest::WriteBytes(path, b);
    mci::ContainerDevice dev;
    ASSERT_EQ(mcitest::OpenWhole(dev, path), DeviceError::None);
    EXPECT_EQ(dev.FrameCount(), 9);
    EXPECT_EQ(dev.FramesLeftOut(), 1);
    EXPECT_EQ(dev.FramesPastEnd(), 0);
}
