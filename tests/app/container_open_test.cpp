// MP4, MOV, MKV and WebM files through the real main window: the eight lines, frame 0 on display
// and sampling, with fixtures whose colours tell the frame number.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <QLocale>

#include "main_window/main_window.h"
#include "tests/app/app_test_support.h"
#include "tests/support/avi_writer.h"
#include "tests/support/media_writer.h"
#include "vcl/sysutils.h"

namespace {

// The dialog's answer is set up first and the click then consumes it. The events handled
// afterwards let the window settle before its lines and picture are read.
void OpenThroughDialog(const std::string& path)
{
    AnswerOpenDialog(path);
    UserClick(frm_main->btn_open);
    PumpEvents(150);
}

std::vector<std::string> InfoLines()
{
    std::vector<std::string> out;
    for (int i = 0; i < frm_main->lbInfo->Items()->Count(); ++i)
        out.push_back(frm_main->lbInfo->Items()->Strings(i));
    return out;
}

avitest::Rgb ColourOf(TColor c)
{
    c = ColorToRGB(c);
    return avitest::Rgb{static_cast<std::uint8_t>(c & 0xFF), static_cast<std::uint8_t>((c >> 8) & 0xFF),
                        static_cast<std::uint8_t>((c >> 16) & 0xFF)};
}

// Copies the display area out of the window and reads its centre. The size comes from disp_width
// and disp_height, so a video must have been opened before. The unique_ptr takes over the bitmap
// and frees it.
int ShownFrame()
{
    std::unique_ptr<TBitmap> shot(GrabMainWindow(Bounds(frm_main->DP->Left(), frm_main->DP->Top(), disp_width, disp_height)));
    return avitest::FrameNumberFromColour(ColourOf(shot->Canvas()->Pixel(disp_width / 2, disp_height / 2)));
}

// One container and encoder pair. An encoder may be absent from the FFmpeg build, so tests ask
// HasMediaEncoder before they use an entry.
struct Clip {
    const char* name;
    const char* format;
    const char* encoder;
    int b_frames;
    bool cues;
};

// The MP4 has B-frames, which are stored in another order than they are shown, so a reader that
// counted stored frames would give wrong numbers. The MKV is written without cues, the index
// Matroska uses for seeking.
const Clip kClips[] = {
    {"clip.mp4", "mp4", "libx264", 3, true},
    {"clip.mkv", "matroska", "libvpx-vp9", 0, false},
    {"clip.mov", "mov", "mjpeg", 0, true},
    {"clip.webm", "webm", "libvpx", 0, true},
};

std::string Make(const Clip& c, int frames, int width, int height)
{
    avitest::MediaOptions o;
    o.format = c.format;
    o.encoder = c.encoder;
    o.frames = frames;
    o.width = width;
    o.height = height;
    o.max_b_frames = c.b_frames;
    o.cues = c.cues;
    const std::string path = TestDir("containers") + "/" + c.name;
    const std::string e = avitest::WriteMediaFile(path, o);
    // An ASSERT cannot be used in a function that returns a value. A failed write is recorded
    // here, the path is returned all the same, and the opening then fails too.
    EXPECT_EQ(e, "") << c.name;
    return path;
}

TEST(OpenContainer, EightLinesAndFrameZero)
{
    // The expected texts are written with a decimal point and no grouping, so the locale of the
    // machine must not shape the numbers.
    QLocale::setDefault(QLocale::c());
    for (const Clip& c : kClips) {
        SCOPED_TRACE(c.name);
        // Leaves out this one clip; GTEST_SKIP would end the test for the remaining clips as well.
        if (!avitest::HasMediaEncoder(c.encoder)) {
            std::printf("skipping %s: no %s encoder\n", c.name, c.encoder);
            continue;
        }
        const std::string path = Make(c, 50, 80, 60);
        OpenThroughDialog(path);
        const auto errors = TakeErrors();
        ASSERT_TRUE(errors.empty()) << errors.front();
        const auto lines = InfoLines();
        ASSERT_EQ(lines.size(), 8u);
        EXPECT_EQ(lines[0], "Video file info:");
        // The overall rate: the file's bytes over its two seconds.
        const std::string prefix = "Max Bytes Per Second: ";
        ASSERT_EQ(lines[1].rfind(prefix, 0), 0u) << lines[1];
        // The rate is compared as a number because the file size depends on the encoder. Fifty
        // frames at 25 per second last two seconds, so half the file size is expected, give or
        // take 2 percent and two bytes.
        const double rate = std::stod(lines[1].substr(prefix.size()));
        const double expected = static_cast<double>(std::filesystem::file_size(path)) / 2.0;
        EXPECT_NEAR(rate, expected, expected * 0.02 + 2) << lines[1];
        EXPECT_EQ(lines[2], "Frames Count: 50");
        EXPECT_EQ(lines[3], "Samples Per Second: 25");
        EXPECT_EQ(lines[4], "Time Length (seconds): 2");
        EXPECT_EQ(lines[5], "Number Of Streams: 1");
        EXPECT_EQ(lines[6], "Single Frame Width: 80");
        EXPECT_EQ(lines[7], "Single Frame Height: 60");
        EXPECT_EQ(avi_width, 80);
        EXPECT_EQ(avi_height, 60);
        EXPECT_TRUE(frm_main->btn_frame->Enabled());
        EXPECT_EQ(frm_main->mp1->Length(), 50);
        // Nothing has been played or sampled yet, so the picture on show must come from the
        // opening itself.
        EXPECT_EQ(ShownFrame(), 0);
    }
}

TEST(OpenContainer, SamplingAtOneAndSevenGivesThoseFrames)
{
    for (const Clip& c : kClips) {
        SCOPED_TRACE(c.name);
        if (!avitest::HasMediaEncoder(c.encoder))
            continue;
        OpenThroughDialog(Make(c, 30, 48, 32));
        ASSERT_TRUE(TakeErrors().empty());
        // The second rate runs on the video already open, after the first capture has moved the
        // player to the last frame.
        for (int rate : {1, 7}) {
            frm_main->se1->SetValue(rate);
            UserClick(frm_main->btn_frame);
            EXPECT_TRUE(TakeErrors().empty());
            // Division rounded up: 30 frames at rate 7 give 36 / 7 = 5 pictures, from frames 0, 7,
            // 14, 21 and 28.
            const int pictures = (30 + rate - 1) / rate;
            ASSERT_EQ(frame_count, pictures) << rate;
            for (int i = 0; i < frame_count; ++i) {
                TBitmap* p = frames[i];
                // frame_source and frame_decoded run parallel to `frames`. The recorded number is
                // checked here, and the colour below shows that the picture really is that frame.
                EXPECT_EQ(frame_source[i], i * rate);
                EXPECT_TRUE(frame_decoded[i]);
                EXPECT_EQ(avitest::FrameNumberFromColour(ColourOf(p->Canvas()->Pixel(p->Width() / 2, p->Height() / 2))), i * rate)
                    << "rate " << rate << ", picture " << i;
            }
        }
    }
}

// The first line tells which way a file was read: "Video file info:" for the container, "AVI file
// info:" for the AVI, whatever the name ends in.
TEST(OpenContainer, MislabelledFilesOpenAsWhatTheyAre)
{
    const std::string dir = TestDir("mislabelled");
    // An MP4 named .avi is an MP4; an AVI named .mp4 keeps the AVI's own facts.
    if (avitest::HasMediaEncoder("mjpeg")) {
        avitest::MediaOptions o;
        o.encoder = "mjpeg";
        o.frames = 9;
        const std::string mp4 = dir + "/really_mp4.avi";
        ASSERT_EQ(avitest::WriteMediaFile(mp4, o), "");
        OpenThroughDialog(mp4);
        EXPECT_TRUE(TakeErrors().empty());
        ASSERT_EQ(InfoLines().size(), 8u);
        EXPECT_EQ(InfoLines()[0], "Video file info:");
        EXPECT_EQ(InfoLines()[2], "Frames Count: 9");
        EXPECT_EQ(frm_main->mp1->Length(), 9);
    }
    // Stands outside the condition because the AVI writer needs no encoder, so this half runs
    // everywhere.
    avitest::AviOptions a;
    a.frames = 4;
    const std::string avi = dir + "/really_avi.mp4";
    avitest::WriteAviFile(avi, a);
    OpenThroughDialog(avi);
    EXPECT_TRUE(TakeErrors().empty());
    ASSERT_EQ(InfoLines().size(), 8u);
    EXPECT_EQ(InfoLines()[0], "AVI file info:");
    EXPECT_EQ(frm_main->mp1->Length(), 4);
}

TEST(OpenContainer, SoundWithoutVideoOpensWithItsFacts)
{
    // A WAV file: FFmpeg reads it, it holds no picture.
    std::string w = "RIFF";
    // RIFF numbers are stored low byte first: 1600, which is 0x640, becomes the bytes 40 06 00 00.
    auto u32 = [&](std::uint32_t v) { for (int i = 0; i < 4; ++i) w.push_back(static_cast<char>((v >> (8 * i)) & 0xFF)); };
    auto u16 = [&](std::uint16_t v) { w.push_back(static_cast<char>(v & 0xFF)); w.push_back(static_cast<char>(v >> 8)); };
    // The RIFF size counts what follows it: 36 bytes of headers and the 1600 bytes of sound.
    u32(36 + 1600);
    w += "WAVEfmt ";
    // A 16-byte format chunk: PCM, one channel, 8000 samples per second, 16000 bytes per second, 2
    // bytes per sample, 16 bits. The 1600 bytes below are thus a tenth of a second of silence.
    u32(16); u16(1); u16(1); u32(8000); u32(16000); u16(2); u16(16);
    w += "data";
    u32(1600);
    w.append(1600, '\0');
    const std::string path = TestDir("sound") + "/sound.wav";
    std::ofstream(path, std::ios::binary) << w;
    // Sound without picture opens as an AVI of that kind does: the player holds no frame.
    OpenThroughDialog(path);
    EXPECT_TRUE(TakeErrors().empty());
    const auto lines = InfoLines();
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[0], "Video file info:");
    EXPECT_EQ(lines[2], "Frames Count: 0");
    EXPECT_EQ(lines[5], "Number Of Streams: 1");
    // An open player of length 0 is a different state from no player, where Length throws as in
    // the damaged file test.
    EXPECT_TRUE(frm_main->mp1->IsOpen());
    EXPECT_EQ(frm_main->mp1->Length(), 0);
}

TEST(OpenContainer, DamagedFileNamesTheReasonAndLeavesNothingOnShow)
{
    if (!avitest::HasMediaEncoder("mjpeg"))
        GTEST_SKIP() << "no mjpeg encoder";
    const std::string dir = TestDir("damaged");
    avitest::MediaOptions o;
    o.encoder = "mjpeg";
    o.frames = 10;
    const std::string whole = dir + "/whole.mp4";
    ASSERT_EQ(avitest::WriteMediaFile(whole, o), "");
    // The whole file is opened first so that there are lines and a device which the failed opening
    // has to replace.
    OpenThroughDialog(whole);
    ASSERT_TRUE(TakeErrors().empty());
    // Its sample index sits at the end: cut in half, nothing of it is left.
    std::ifstream in(whole, std::ios::binary);
    // The extra parentheses around the first argument keep the line from being read as the
    // declaration of a function.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string cut = dir + "/cut.mp4";
    std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    OpenThroughDialog(cut);
    const auto errors = TakeErrors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "Cannot open \"cut.mp4\": the video file is damaged.");
    EXPECT_EQ(InfoLines(), (std::vector<std::string>{"Video file info:", "Not readable: the video file is damaged"}));
    // The device of the earlier, whole file must be closed too; otherwise Length would still
    // answer 10.
    EXPECT_THROW(frm_main->mp1->Length(), EMCIDeviceError);
}

TEST(VideoInfoLines, FormatsAsTheAviLines)
{
    QLocale::setDefault(QLocale::c());
    VIDEOFILEINFO info{};
    info.dwMaxBytesPerSec = 123456;
    info.dwStreams = 2;
    info.dwWidth = 1920;
    info.dwHeight = 1080;
    info.dwLength = 1798;
    info.dwRate = 30000;
    info.dwScale = 1001;
    // 1798 frames at 30000 / 1001 per second last about 59.993 seconds. The line shows 60, so the
    // time is rounded to whole seconds while the rate keeps its decimals.
    info.dSeconds = 1798 * 1001 / 30000.0;
    const std::vector<std::string> expected = {
        "Video file info:", "Max Bytes Per Second: 123456", "Frames Count: 1798",
        "Samples Per Second: 29.97002997003", "Time Length (seconds): 60", "Number Of Streams: 2",
        "Single Frame Width: 1920", "Single Frame Height: 1080",
    };
    EXPECT_EQ(VideoInfoLines(info), expected);
    // A rate of 0 / 0 and a negative length stand for facts the file does not give; they must show
    // as "unknown", not as the result of a division by zero.
    info.dwRate = info.dwScale = 0;
    info.dSeconds = -1;
    EXPECT_EQ(VideoInfoLines(info)[3], "Samples Per Second: unknown");
    EXPECT_EQ(VideoInfoLines(info)[4], "Time Length (seconds): unknown");
    EXPECT_EQ(VideoInfoFailureLines("why"), (std::vector<std::string>{"Video file info:", "Not readable: why"}));
}

} // namespace
