// The windowless frame grabber: the player's open and its texts, frames at the video's own size,
// and reading on a thread that is not the GUI thread.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <QImage>

#include "mci/mplayer.h"
#include "tests/mci/mci_fixtures.h"
#include "tests/support/avi_writer.h"
#include "vcl/canvas_backend.h"

namespace {

std::string WriteClip(const mcitest::TempDir& dir, const std::string& name, int frames, int w, int h)
{
    avitest::AviOptions o;
    o.width = static_cast<std::uint32_t>(w);
    o.height = static_cast<std::uint32_t>(h);
    o.frames = static_cast<std::uint32_t>(frames);
    const std::string path = dir.File(name);
    avitest::WriteAviFile(path, o);
    return path;
}

// The bitmap holds frame n of the writer, 24-bit at w x h, byte for byte.
bool HoldsFrame(TBitmap& b, int n, int w, int h)
{
    if (b.Width() != w || b.Height() != h || b.PixelFormat() != pf24bit)
        return false;
    const QImage& img = BitmapImage(&b);
    const auto rgb = avitest::RenderFrame(static_cast<std::uint32_t>(n), static_cast<std::uint32_t>(w),
                                          static_cast<std::uint32_t>(h));
    for (int y = 0; y < h; ++y)
        if (std::memcmp(img.constScanLine(y), rgb.data() + static_cast<std::size_t>(y) * w * 3,
                        static_cast<std::size_t>(w) * 3) != 0)
            return false;
    return true;
}

std::string RaisedBy(const std::function<void()>& f)
{
    try {
        f();
    } catch (const EMCIDeviceError& e) {
        return e.what();
    }
    return "(nothing raised)";
}

TEST(FrameGrabber, OpenFailsAsThePlayerDoes)
{
    mcitest::TempDir dir;
    const std::string zip = dir.File("zip.avi");
    avitest::WriteBytes(zip, {'P', 'K', 3, 4, 20, 0, 0, 0, 8, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    const std::string notes = dir.File("clip.txt");
    avitest::WriteBytes(notes, {'s', 'o', 'm', 'e', ' ', 'n', 'o', 't', 'e', 's', ' ', 'a', 'b', 'o', 'u', 't', ' ', 'i', 't', '\n'});
    const std::string empty = dir.File("empty.avi");
    avitest::WriteBytes(empty, {});
    TMediaPlayer player(nullptr);
    for (const std::string& file : {dir.File("missing.avi"), zip, notes, empty, std::string()}) {
        player.SetFileName(file);
        const std::string byPlayer = RaisedBy([&] { player.Open(); });
        ASSERT_NE(byPlayer, "(nothing raised)") << file;
        TFrameGrabber grabber;
        EXPECT_EQ(RaisedBy([&] { grabber.Open(file); }), byPlayer) << file;
        EXPECT_FALSE(grabber.IsOpen()) << file;
        EXPECT_EQ(grabber.Length(), 0) << file;
        TBitmap out;
        EXPECT_FALSE(grabber.Read(0, &out)) << file;
    }
}

TEST(FrameGrabber, ReadsEachFrameAtItsOwnSizeOnAnyThread)
{
    mcitest::TempDir dir;
    // Larger than the 350 x 350 the window's samples fit into.
    const std::string path = WriteClip(dir, "clip.avi", 12, 420, 380);
    TFrameGrabber grabber;
    grabber.Open(path);
    ASSERT_TRUE(grabber.LengthFinal());
    ASSERT_EQ(grabber.Length(), 12);
    TBitmap out;
    // Backwards, forwards, the same again, the last.
    for (int n : {7, 2, 3, 3, 11, 0}) {
        ASSERT_TRUE(grabber.Read(n, &out)) << n;
        EXPECT_TRUE(HoldsFrame(out, n, 420, 380)) << n;
    }
    EXPECT_FALSE(grabber.Read(12, &out));
    EXPECT_FALSE(grabber.Read(-1, &out));
    EXPECT_TRUE(HoldsFrame(out, 0, 420, 380)) << "a failed read leaves the bitmap as it was";

    // A grabber opened and read on a thread of its own gives the same pictures.
    std::vector<bool> held;
    std::thread worker([&] {
        TFrameGrabber other;
        other.Open(path);
        for (int n : {5, 9, 1}) {
            TBitmap b;
            held.push_back(other.Read(n, &b) && HoldsFrame(b, n, 420, 380));
        }
    });
    worker.join();
    EXPECT_EQ(held, std::vector<bool>({true, true, true}));
    grabber.Close();
    EXPECT_FALSE(grabber.IsOpen());
    EXPECT_FALSE(grabber.Read(0, &out));
}

} // namespace
