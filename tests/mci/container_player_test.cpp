// The media player over the container device: length, positions and plays of an MP4.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>

#include "mci/mplayer.h"
#include "tests/mci/manual_clock.h"
#include "tests/mci/mci_fixtures.h"
#include "tests/support/avi_writer.h"
#include "tests/support/media_writer.h"
#include "vcl/forms.h"

namespace {

int CentreFrame(const QImage& img)
{
    const QColor c = img.pixelColor(img.width() / 2, img.height() / 2);
    return avitest::FrameNumberFromColour(
        avitest::Rgb{static_cast<std::uint8_t>(c.red()), static_cast<std::uint8_t>(c.green()), static_cast<std::uint8_t>(c.blue())});
}

// A player over a display control, with the file open.
struct OpenPlayer {
    explicit OpenPlayer(const std::string& path)
    {
        display.SetBounds(0, 0, 312, 280);
        player.SetDisplay(&display);
        player.SetFileName(path);
        player.Open();
    }
    TWinControl display{nullptr};
    TMediaPlayer player{nullptr};
};

TEST(ContainerPlayer, AnMp4PlaysLikeAnAvi)
{
    if (!avitest::HasMediaEncoder("libx264")) GTEST_SKIP() << "no libx264 encoder";
    mcitest::TempDir dir;
    avitest::MediaOptions o;
    o.frames = 30;
    o.max_b_frames = 3;
    const std::string path = dir.File("clip.mp4");
    ASSERT_EQ(avitest::WriteMediaFile(path, o), "");

    OpenPlayer open(path);
    TMediaPlayer& player = open.player;
    ASSERT_TRUE(player.IsOpen());
    EXPECT_EQ(player.Length(), 1200);   // 30 frames at 25 per second, in milliseconds
    player.SetTimeFormat(tfFrames);
    EXPECT_EQ(player.Length(), 30);
    player.SetDisplayRect(Rect(0, 0, 128, 96));
    player.SetWait(true);
    for (int n : {0, 17, 29, 3, 16}) {
        player.SetStartPos(n);
        player.SetEndPos(n);
        player.Play();
        EXPECT_EQ(player.Error(), mciErrNone) << n;
        EXPECT_EQ(player.Position(), n);
        ASSERT_EQ(player.DisplayedPicture().size(), QSize(128, 96));
        EXPECT_EQ(CentreFrame(player.DisplayedPicture()), n);
    }
    // Played through from 20 to the end in real time, it stops at the last frame.
    player.SetWait(false);
    player.SetStartPos(20);
    player.SetEndPos(29);
    player.Play();
    QElapsedTimer t;
    t.start();
    while (player.Mode() == mpPlaying && t.elapsed() < 3000) QApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(player.Mode(), mpStopped);
    EXPECT_EQ(player.Position(), 29);
    EXPECT_EQ(CentreFrame(player.DisplayedPicture()), 29);
}

// A variable rate: each frame comes at its own time, never before it, and the play lasts until
// the last frame's time. Paced by the mean slot, the frames came early and the play ended
// after 0.6 s. The play runs on a clock the test moves in steps of 10 ms, looking 3 ms or more
// away from any frame's time.
TEST(ContainerPlayer, AVariableRatePlaysEachFrameAtItsOwnTime)
{
    if (!avitest::HasMediaEncoder("libx264")) GTEST_SKIP() << "no libx264 encoder";
    mcitest::TempDir dir;
    avitest::MediaOptions o;
    o.frames = 10;
    o.max_b_frames = 2;
    o.times_ms = {0, 40, 80, 200, 210, 220, 500, 540, 1000, 1033};
    const std::string path = dir.File("vfr.mp4");
    ASSERT_EQ(avitest::WriteMediaFile(path, o), "");

    OpenPlayer open(path);
    TMediaPlayer& player = open.player;
    ASSERT_TRUE(player.IsOpen());
    player.SetTimeFormat(tfFrames);
    ASSERT_EQ(player.Length(), 10);
    auto due_at = [&](std::int64_t ms) {
        int n = 0;
        while (n + 1 < 10 && o.times_ms[static_cast<std::size_t>(n + 1)] <= ms) ++n;
        return n;
    };
    mcitest::ManualClock clock;
    player.SetWait(false);
    player.SetStartPos(0);
    player.SetEndPos(9);
    player.Play();
    std::vector<int> seen;
    std::int64_t t = 0;   // on the play's clock since Play
    auto step = [&](std::int64_t to) {
        clock.AdvanceMs(to - t);
        t = to;
    };
    step(6);
    for (; t <= 1106; step(t + 10)) {
        SCOPED_TRACE("at " + std::to_string(t) + " ms");
        // The frame due now comes while the clock stands, and no later one with it.
        int shown = -1;
        bool ahead = false;
        const bool came = mcitest::Settle([&] {
            shown = static_cast<int>(player.Position());
            ahead = ahead || shown > due_at(t);
            return shown == due_at(t) && (t < 1033 || player.Mode() == mpStopped);
        });
        ASSERT_FALSE(ahead) << "a frame came before its time";
        ASSERT_TRUE(came) << "showing " << shown << " instead of " << due_at(t);
        if (t < 1033) {
            ASSERT_EQ(player.Mode(), mpPlaying) << "the play ended before the last frame's time";
        }
        if (seen.empty() || seen.back() != shown) seen.push_back(shown);
    }
    EXPECT_EQ(player.Mode(), mpStopped);
    EXPECT_EQ(player.Position(), 9);
    EXPECT_EQ(CentreFrame(player.DisplayedPicture()), 9);
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

} // namespace
