// The container device's Matroska and WebM table, read in the background: once whole it holds
// the frames the demuxer's packets give; while it is read the device shows the frames known so
// far exactly, a wait for a later frame returns once it is known, and closing, opening another
// file or destroying the device stops the walk at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "mci/container_device.h"
#include "tests/mci/matroska_fixtures.h"
#include "tests/mci/mci_fixtures.h"
#include "tests/support/avi_writer.h"
#include "tests/support/media_writer.h"

extern "C" {
#include <libavutil/mathematics.h>
}

using mci::ContainerDevice;
using mci::DeviceError;

namespace {

// With b_frames above 0 an encoder may store packets in decoding order, so their presentation
// times need not rise through the file. Fields not set here keep the defaults of MediaOptions.
avitest::MediaOptions Options(const std::string& format, const std::string& encoder, int frames, int b_frames = 0)
{
    avitest::MediaOptions o;
    o.format = format;
    o.encoder = encoder;
    o.frames = frames;
    o.max_b_frames = b_frames;
    return o;
}

struct Case {
    std::string name;
    avitest::MediaOptions options;   // an encoder "" : the hand-written file
    // Used only when options.encoder is empty; Make ignores it for encoded files.
    mkvtest::HandOptions hand;
    // The value TableFromBlockHeaders must give for this file.
    bool from_block_headers;
};

std::vector<Case> Cases()
{
    std::vector<Case> c;
    c.push_back({"h264_bframes.mkv", Options("matroska", "libx264", 90, 3), {}, true});
    auto vfr = Options("matroska", "libx264", 8, 2);
    // One time for each of the eight frames. The gaps run from 5 to 170 ms, so this case must come
    // out as not evenly spaced.
    vfr.times_ms = {0, 40, 120, 130, 300, 340, 345, 500};
    c.push_back({"h264_variable_rate.mkv", vfr, {}, true});
    c.push_back({"vp8.webm", Options("webm", "libvpx", 30), {}, true});
    c.push_back({"vp9.webm", Options("webm", "libvpx-vp9", 30), {}, true});
    avitest::MediaOptions hand;
    hand.encoder = "";
    c.push_back({"hand.mkv", hand, {}, true});
    mkvtest::HandOptions laced;
    // Of all the cases, only the one with a laced block expects a table that was not built from
    // block headers.
    laced.laced_block = 4;
    c.push_back({"hand_laced.mkv", hand, laced, false});
    return c;
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Case.
// Failure output then shows the file name instead of the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class WalkedTable : public ::testing::TestWithParam<Case> {
protected:
    // Returns an empty path when the encoder is missing, which the test turns into a skip. A
    // failed write is reported with EXPECT because ASSERT cannot be used in a function that
    // returns a value.
    std::string Make()
    {
        const Case& c = GetParam();
        const std::string path = dir_.File(c.name);
        if (c.options.encoder.empty()) {
            avitest::WriteBytes(path, mkvtest::HandWrittenMkv(c.hand));
            return path;
        }
        if (!avitest::HasMediaEncoder(c.options.encoder)) return {};
        EXPECT_EQ(avitest::WriteMediaFile(path, c.options), "");
        return path;
    }
    mcitest::TempDir dir_;
};

// Frame n is the n-th presentation time among the packets; the running time ends where the
// last frame ends.
TEST_P(WalkedTable, HoldsTheFramesOfThePackets)
{
    const std::string path = Make();
    if (path.empty()) GTEST_SKIP() << "no " << GetParam().options.encoder << " encoder";
    const mkvtest::Packets p = mkvtest::ReadPackets(path);
    ASSERT_TRUE(p.ok);
    std::vector<std::int64_t> pts;
    std::int64_t end = INT64_MIN;
    for (const auto& f : p.frames) {
        pts.push_back(f.pts);
        // The maximum is needed because the last packet in the file need not be the last one
        // shown. If that frame carries no duration, end equals its own time and the test takes the
        // mean-frame branch below.
        end = std::max(end, f.pts + f.duration);
    }
    std::sort(pts.begin(), pts.end());
    // Packets that share a presentation time count as one frame.
    pts.erase(std::unique(pts.begin(), pts.end()), pts.end());
    // Eight is the length of the variable-rate case. The check also keeps front(), back() and the
    // minimum and maximum of the steps valid further down.
    ASSERT_GE(pts.size(), 8u);

    ContainerDevice dev;
    ASSERT_EQ(mcitest::OpenWhole(dev, path), DeviceError::None);
    EXPECT_TRUE(dev.FrameCountFinal());
    EXPECT_TRUE(dev.TableFromScan());
    EXPECT_EQ(dev.TableFromBlockHeaders(), GetParam().from_block_headers);
    ASSERT_EQ(dev.FrameCount(), static_cast<int>(pts.size()));
    // Times count from the first frame, so frame 0 is at 0 ms even if the file starts later. The
    // difference is rescaled in one go, so it is rounded once.
    const auto ms = [&](std::int64_t t) { return av_rescale_q(t - pts.front(), p.time_base, AVRational{1, 1000}); };
    for (std::size_t n = 0; n < pts.size(); ++n) EXPECT_EQ(dev.FrameTimeMs(static_cast<int>(n)), ms(pts[n])) << n;
    if (end > pts.back()) {
        EXPECT_EQ(dev.DurationMs(), ms(end));
    } else {
        // Without a duration for the last frame, the frames last one mean frame each.
        const AVRational slot{static_cast<int>(dev.SlotNum()), static_cast<int>(dev.SlotDen())};
        // With a slot of 1/25 s, 30 frames would give 1200 ms; the tolerance of 1 covers rounding.
        EXPECT_NEAR(dev.DurationMs(), av_rescale_q(static_cast<std::int64_t>(pts.size()), slot, AVRational{1, 1000}), 1);
    }
    const auto steps = [&] {
        std::vector<std::int64_t> d;
        for (std::size_t n = 1; n < pts.size(); ++n) d.push_back(pts[n] - pts[n - 1]);
        return d;
    }();
    const auto [lo, hi] = std::minmax_element(steps.begin(), steps.end());
    // One tick of difference still counts as even, since times are rounded to the time base: 30
    // frames a second in 1 ms ticks gives steps of 33 and 34.
    EXPECT_EQ(dev.FramesEvenlySpaced(), *hi - *lo <= 1);
}

INSTANTIATE_TEST_SUITE_P(Matroska, WalkedTable, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& i) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, so vp8.webm becomes vp8_webm.
                             std::string n = i.param.name;
                             std::replace(n.begin(), n.end(), '.', '_');
                             return n;
                         });

class WalkInProgress : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip or a failed ASSERT in SetUp keeps the test body from running, so the tests can
        // rely on path_.
        if (!avitest::HasMediaEncoder("libx264")) GTEST_SKIP() << "no libx264 encoder";
        path_ = dir_.File("long.mkv");
        ASSERT_EQ(avitest::WriteMediaFile(path_, Options("matroska", "libx264", 400, 3)), "");
    }
    mcitest::TempDir dir_;
    std::string path_;
};

TEST_F(WalkInProgress, ShowsTheKnownFramesExactlyAndGrows)
{
    ContainerDevice whole;
    ASSERT_EQ(mcitest::OpenWhole(whole, path_), DeviceError::None);
    const int total = whole.FrameCount();
    ASSERT_EQ(total, 400);

    std::atomic<int> finals{0};
    ContainerDevice dev;
    dev.SetOnCountFinal([&] { ++finals; });
    // Set before Open, so that the walk cannot run past the limit first.
    dev.HoldWalkAt(200);
    ASSERT_EQ(dev.Open(path_), DeviceError::None);
    const int first = dev.FrameCount();
    EXPECT_GT(first, 0);
    EXPECT_FALSE(dev.FrameCountFinal());
    EXPECT_EQ(dev.DurationMs(), -1);
    // Frame numbers start at 0, so knowing frame 150 means a count of at least 151.
    EXPECT_TRUE(dev.WaitForFrame(150, 60000));
    const int known = dev.FrameCount();
    EXPECT_GE(known, 151);
    EXPECT_GE(known, first);
    EXPECT_LT(known, 200);
    // The walk holds: nothing beyond comes.
    EXPECT_FALSE(dev.WaitForFrame(known, 20));
    EXPECT_FALSE(dev.FrameCountFinal());
    EXPECT_EQ(dev.ShowFrame(known), DeviceError::OutOfRange);
    // The order jumps between both ends and the middle, so pictures cannot come right just by
    // decoding forward. With 160 frames known it is 0, 159, 80, 3, 158, 1.
    for (int n : {0, known - 1, known / 2, 3, known - 2, 1}) {
        ASSERT_EQ(dev.ShowFrame(n), DeviceError::None) << n;
        ASSERT_EQ(whole.ShowFrame(n), DeviceError::None) << n;
        EXPECT_TRUE(dev.Picture() == whole.Picture()) << "frame " << n;
        EXPECT_EQ(dev.FrameTimeMs(n), whole.FrameTimeMs(n)) << n;
    }
    EXPECT_EQ(finals, 0);

    dev.ResumeWalk();
    // Knowing the last frame does not yet make the count final. The loop therefore waits for the
    // frame just past the count until the walk has ended.
    EXPECT_TRUE(dev.WaitForFrame(total - 1, 60000));
    while (!dev.FrameCountFinal()) dev.WaitForFrame(dev.FrameCount(), 60000);
    EXPECT_EQ(dev.FrameCount(), total);
    EXPECT_FALSE(dev.WaitForFrame(total, 0));
    EXPECT_EQ(dev.DurationMs(), whole.DurationMs());
    // 400 frames of 40 ms each.
    EXPECT_EQ(dev.DurationMs(), 16000);
    EXPECT_EQ(dev.SlotNum(), whole.SlotNum());
    EXPECT_EQ(dev.SlotDen(), whole.SlotDen());
    // The last frame, then two at the edge where the held table had ended.
    for (int n : {total - 1, known + 3, known}) {
        ASSERT_EQ(dev.ShowFrame(n), DeviceError::None) << n;
        ASSERT_EQ(whole.ShowFrame(n), DeviceError::None) << n;
        EXPECT_TRUE(dev.Picture() == whole.Picture()) << "frame " << n;
    }
    dev.Close();
    EXPECT_EQ(finals, 1);
}

// Closing, another open and the device's end stop a walk that is still going: no news of it
// comes, then or later.
TEST_F(WalkInProgress, StopsAtOnceOnCloseReopenAndDestruction)
{
    // Declared outside the device's scope, because the callback refers to it until the device is
    // gone.
    std::atomic<int> finals{0};
    {
        ContainerDevice dev;
        dev.SetOnCountFinal([&] { ++finals; });
        // Holding at 100 of 400 frames keeps the walk unfinished, so a notice for this file would
        // be wrong.
        dev.HoldWalkAt(100);
        ASSERT_EQ(dev.Open(path_), DeviceError::None);
        EXPECT_FALSE(dev.FrameCountFinal());
        dev.Close();
        EXPECT_FALSE(dev.IsOpen());
        EXPECT_EQ(dev.FrameCount(), 0);
        EXPECT_EQ(dev.ShowFrame(0), DeviceError::NotOpen);

        ASSERT_EQ(dev.Open(path_), DeviceError::None);
        EXPECT_FALSE(dev.FrameCountFinal());
        // The open knows frame 0; the walk's thread may not have handed more over yet.
        ASSERT_TRUE(dev.WaitForFrame(5, 60000));
        ASSERT_EQ(dev.ShowFrame(5), DeviceError::None);
        const std::string mp4 = dir_.File("other.mp4");
        ASSERT_EQ(avitest::WriteMediaFile(mp4, Options("mp4", "libx264", 12)), "");
        // Opened over a file that is still open, without Close. The MP4 count is final as soon as
        // Open returns, and it must not raise a notice either.
        ASSERT_EQ(dev.Open(mp4), DeviceError::None);
        EXPECT_TRUE(dev.FrameCountFinal());
        EXPECT_EQ(dev.FrameCount(), 12);

        // Left open on purpose: the end of the scope has to stop this walk.
        ASSERT_EQ(dev.Open(path_), DeviceError::None);
        ASSERT_TRUE(dev.WaitForFrame(2, 60000));
        ASSERT_EQ(dev.ShowFrame(2), DeviceError::None);
    }
    EXPECT_EQ(finals, 0);
    // A walk left to run and ended by Close at whatever point it has reached.
    for (int round = 0; round < 3; ++round) {
        ContainerDevice dev;
        dev.SetOnCountFinal([&] { ++finals; });
        ASSERT_EQ(dev.Open(path_), DeviceError::None);
        ASSERT_EQ(dev.ShowFrame(0), DeviceError::None);
    }
    // Without a hold, each round may or may not finish its walk, so 0 to 3 notices are right, at
    // most one a round.
    EXPECT_LE(finals, 3);
}

} // namespace
