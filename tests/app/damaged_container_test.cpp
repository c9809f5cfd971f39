// Damaged MP4 and Matroska files through the real main window: what is refused says the file is
// damaged, an MP4 cut short shows its header's facts and its capture says once where the file
// ends, and frames left out for damaged times are told.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <QLocale>

#include "main_window/main_window.h"
#include "tests/app/app_test_support.h"
#include "tests/app/frames_out_support.h"
#include "tests/support/avi_writer.h"
#include "tests/support/container_edit.h"
#include "tests/support/media_writer.h"

namespace {

cedit::Bytes ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return cedit::Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// An MJPEG clip, every frame a key frame, its index before the frames.
cedit::Bytes Clip(const std::string& path, const std::string& format, int frames, int rate)
{
    avitest::MediaOptions o;
    o.format = format;
    o.encoder = "mjpeg";
    o.frames = frames;
    o.rate_num = rate;
    o.faststart = true;
    EXPECT_EQ(avitest::WriteMediaFile(path, o), "");
    return ReadBytes(path);
}

// The entry count of the first box of this type made `count`.
cedit::Bytes WithCount(cedit::Bytes b, const char* type, std::size_t count_at, std::uint32_t count)
{
    for (const cedit::Box& x : cedit::Boxes(b))
        if (x.type == type) {
            cedit::PutBE(b, x.Payload() + count_at, 4, count);
            return b;
        }
    ADD_FAILURE() << "no " << type << " box";
    return b;
}

int CaptureAtRateOne()
{
    frm_main->se1->SetValue(1);
    UserClick(frm_main->btn_frame);
    PumpEvents(50);
    return frame_count;
}

} // namespace

// A Matroska or WebM file cut within its first bytes, and an MP4 whose table counts more entries
// than any file can hold, are damaged videos: not unknown files, not a want of memory.
TEST(DamagedContainers, HeadersThatBreakOffOrAskTooMuchAreDamaged)
{
    if (!avitest::HasMediaEncoder("mjpeg")) GTEST_SKIP() << "no mjpeg encoder";
    const std::string dir = TestDir("damaged_headers");
    const cedit::Bytes mkv = Clip(dir + "/whole.mkv", "matroska", 10, 25);
    const cedit::Bytes webm_start(mkv.begin(), mkv.begin() + 20);
    const cedit::Bytes mp4 = Clip(dir + "/whole.mp4", "mp4", 10, 25);
    struct Case {
        const char* name;
        cedit::Bytes bytes;
    };
    const Case cases[] = {
        {"cut12.mkv", cedit::Bytes(mkv.begin(), mkv.begin() + 12)},
        {"cut31.mkv", cedit::Bytes(mkv.begin(), mkv.begin() + 31)},
        {"cut20.webm", webm_start},
        {"stco.mp4", WithCount(mp4, "stco", 4, 0xFFFFFFFFu)},
        {"stts.mp4", WithCount(mp4, "stts", 4, 0xFFFFFFFFu)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir + "/" + c.name;
        avitest::WriteBytes(path, c.bytes);
        OpenThroughDialog(path);
        EXPECT_EQ(TakeErrors(), (std::vector<std::string>{"Cannot open \"" + std::string(c.name) + "\": the video file is damaged."}));
        EXPECT_EQ(InfoLines(), (std::vector<std::string>{"Video file info:", "Not readable: the video file is damaged"}));
    }
}

// An MP4 cut in half behind its index: the lines give the header's frames and running time, as
// an AVI's header does; the player's length, the frames the file holds; a capture takes those and
// says once where the file ends.
TEST(DamagedContainers, AnMp4CutInHalfShowsItsHeaderAndSaysWhereItEnds)
{
    if (!avitest::HasMediaEncoder("mjpeg")) GTEST_SKIP() << "no mjpeg encoder";
    QLocale::setDefault(QLocale::c());
    const std::string dir = TestDir("cut_in_half");
    cedit::Bytes b = Clip(dir + "/whole.mp4", "mp4", 60, 30);
    b.resize(b.size() / 2);
    const std::string path = dir + "/cut.mp4";
    avitest::WriteBytes(path, b);
    OpenThroughDialog(path);
    ASSERT_TRUE(TakeErrors().empty());
    const auto lines = InfoLines();
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[2], "Frames Count: 60");
    EXPECT_EQ(lines[3], "Samples Per Second: 30");
    EXPECT_EQ(lines[4], "Time Length (seconds): 2");
    const std::int64_t held = frm_main->mp1->Length();
    EXPECT_GT(held, 20);
    EXPECT_LT(held, 45);

    EXPECT_EQ(CaptureAtRateOne(), held);
    EXPECT_EQ(TakeNotice(), "Frames of \"cut.mp4\":\nThe file ends early, at frame " + std::to_string(held) + " of 60.");
    EXPECT_TRUE(TakeErrors().empty());
    // The last picture taken is the last frame the file holds.
    TBitmap* last = frames[frame_count - 1];
    const TColor c = ColorToRGB(last->Canvas()->Pixel(disp_width / 2, disp_height / 2));
    const avitest::Rgb rgb{static_cast<std::uint8_t>(c & 0xFF), static_cast<std::uint8_t>((c >> 8) & 0xFF),
                           static_cast<std::uint8_t>((c >> 16) & 0xFF)};
    EXPECT_EQ(avitest::FrameNumberFromColour(rgb), held - 1);
}

// A frame whose time repeats another's is left out of a Matroska file's frames, and the capture
// says so.
TEST(DamagedContainers, AFrameLeftOutForItsTimeIsTold)
{
    if (!avitest::HasMediaEncoder("mjpeg")) GTEST_SKIP() << "no mjpeg encoder";
    const std::string dir = TestDir("repeated_time");
    cedit::Bytes b = Clip(dir + "/whole.mkv", "matroska", 10, 25);
    const std::vector<cedit::Element> all = cedit::Elements(b);
    const auto time_at = [&](std::size_t nth) {
        return cedit::BlockTimeAt(b, all.at(cedit::FindElement(all, cedit::mkv::kSimpleBlock, nth)));
    };
    cedit::PutBE(b, time_at(4), 2, cedit::GetBE(b, time_at(3), 2));
    const std::string path = dir + "/repeated.mkv";
    avitest::WriteBytes(path, b);
    OpenThroughDialog(path);
    ASSERT_TRUE(TakeErrors().empty());
    EXPECT_EQ(CaptureAtRateOne(), 9);
    EXPECT_EQ(TakeNotice(), "Frames of \"repeated.mkv\":\n1 frame of the file could not be read: its time is damaged.");
}
