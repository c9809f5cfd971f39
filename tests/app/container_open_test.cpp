// MP4, MOV, MKV and WebM files through the real main window: the eight lines, frame 0 on display
// and sampling, with fixtures whose colours tell the frame number.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QClipboard>
#include <QLocale>

#include "a_export/a_export.h"
#include "a_progress/a_progress.h"
#include "main_window/main_window.h"
#include "mci/container_device.h"
#include "tests/app/app_test_support.h"
#include "tests/app/counting_device.h"
#include "tests/app/frames_out_support.h"
#include "tests/mci/matroska_fixtures.h"
#include "tests/support/avi_writer.h"
#include "tests/support/media_writer.h"
#include "vcl/sysutils.h"

namespace {

// TColor keeps red in its lowest byte and blue in its third, so the bytes are peeled off from the
// bottom: 0x00332211 gives red 0x11, green 0x22, blue 0x33. ColorToRGB comes first because a
// TColor may also name a system colour, whose bits are not a colour until resolved.
avitest::Rgb ColourOf(TColor c)
{
    c = ColorToRGB(c);
    return avitest::Rgb{static_cast<std::uint8_t>(c & 0xFF), static_cast<std::uint8_t>((c >> 8) & 0xFF),
                        static_cast<std::uint8_t>((c >> 16) & 0xFF)};
}

// Reads the frame number from the screen, not from the player: it grabs the display area of the
// main window and decodes the colour of its centre pixel. disp_width and disp_height must belong
// to the video now open, so call it only after a successful open. The unique_ptr frees the grabbed
// bitmap.
int ShownFrame()
{
    std::unique_ptr<TBitmap> shot(GrabMainWindow(Bounds(frm_main->DP->Left(), frm_main->DP->Top(), disp_width, disp_height)));
    return avitest::FrameNumberFromColour(ColourOf(shot->Canvas()->Pixel(disp_width / 2, disp_height / 2)));
}

struct Clip {
    const char* name;
    const char* format;
    const char* encoder;
    // Handed to the writer as max_b_frames. With B-frames the file stores frames in decoding
    // order, not in showing order, so a reader that numbers frames as they are stored would show
    // wrong colours.
    int b_frames;
    // Whether a Matroska file gets its seek index. Without one, positions and the frame count have
    // to come from reading through the file.
    bool cues;
};

// Each row pairs a container with a different encoder. The tests that loop over this table pass
// over a row whose encoder this build of FFmpeg lacks, so a run may cover fewer than four.
const Clip kClips[] = {
    {"clip.mp4", "mp4", "libx264", 3, true},
    {"clip.mkv", "matroska", "libvpx-vp9", 0, false},
    {"clip.mov", "mov", "mjpeg", 0, true},
    {"clip.webm", "webm", "libvpx", 0, true},
};

// The path depends only on the clip's name, so a second call for the same clip replaces the
// earlier file, whatever its frame count or size.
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
    // An empty text means the file was written. EXPECT is used since ASSERT returns without a
    // value and so cannot stand in a function that returns a string; the path is returned even
    // after a failure.
    EXPECT_EQ(e, "") << c.name;
    return path;
}

TEST(OpenContainer, EightLinesAndFrameZero)
{
    // The lines are compared as text and one is parsed with std::stod, so numbers must be written
    // with a decimal point and no regional format. The default holds for the whole process and is
    // not put back here.
    QLocale::setDefault(QLocale::c());
    for (const Clip& c : kClips) {
        SCOPED_TRACE(c.name);
        if (!avitest::HasMediaEncoder(c.encoder)) {
            std::printf("skipping %s: no %s encoder\n", c.name, c.encoder);
            // GTEST_SKIP would leave the whole test at the first encoder not found; continue still
            // checks the other clips.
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
        // rfind with position 0 asks whether the line starts with the prefix. It is an ASSERT
        // because the next line cuts the prefix off and parses the rest, which would throw on a
        // line of another shape.
        ASSERT_EQ(lines[1].rfind(prefix, 0), 0u) << lines[1];
        const double rate = std::stod(lines[1].substr(prefix.size()));
        const double expected = static_cast<double>(std::filesystem::file_size(path)) / 2.0;
        // The slack is 2 percent plus 2 bytes. For a file of 100000 bytes the expected rate is
        // 50000, and anything within 1002 of it passes.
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
        for (int rate : {1, 7}) {
            // The click samples at the rate held in se1 at that moment, so the value is set first.
            frm_main->se1->SetValue(rate);
            UserClick(frm_main->btn_frame);
            EXPECT_TRUE(TakeErrors().empty());
            // Rounds up, because frame 0 is taken even when the last step is not a full one. At
            // rate 7, (30 + 6) / 7 = 5 pictures: frames 0, 7, 14, 21 and 28. At rate 1 it is all
            // 30.
            const int pictures = (30 + rate - 1) / rate;
            ASSERT_EQ(frame_count, pictures) << rate;
            for (int i = 0; i < frame_count; ++i) {
                TBitmap* p = frames[i];
                // frame_source only tells which frame the picture is said to come from; the colour
                // check below proves that the pixels really are that frame's.
                EXPECT_EQ(frame_source[i], i * rate);
                EXPECT_TRUE(frame_decoded[i]);
                EXPECT_EQ(avitest::FrameNumberFromColour(ColourOf(p->Canvas()->Pixel(p->Width() / 2, p->Height() / 2))), i * rate)
                    << "rate " << rate << ", picture " << i;
            }
        }
    }
}

TEST(OpenContainer, MislabelledFilesOpenAsWhatTheyAre)
{
    const std::string dir = TestDir("mislabelled");
    // An MP4 named .avi is read as an MP4 under the heading of its name; an AVI named .mp4 keeps
    // the AVI's own facts.
    if (avitest::HasMediaEncoder("mjpeg")) {
        avitest::MediaOptions o;
        o.encoder = "mjpeg";
        o.frames = 9;
        const std::string mp4 = dir + "/really_mp4.avi";
        ASSERT_EQ(avitest::WriteMediaFile(mp4, o), "");
        OpenThroughDialog(mp4);
        EXPECT_TRUE(TakeErrors().empty());
        ASSERT_EQ(InfoLines().size(), 8u);
        EXPECT_EQ(InfoLines()[0], "AVI file info:");
        EXPECT_EQ(InfoLines()[2], "Frames Count: 9");
        EXPECT_EQ(frm_main->mp1->Length(), 9);
    }
    // This half needs no FFmpeg encoder, which is why the first half sits in an if and does not
    // skip the test.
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
    // RIFF numbers are little-endian, so the lowest byte goes first: 1636, which is 0x664, becomes
    // 64 06 00 00. The loop and the shifts give the same bytes on any machine.
    auto u32 = [&](std::uint32_t v) { for (int i = 0; i < 4; ++i) w.push_back(static_cast<char>((v >> (8 * i)) & 0xFF)); };
    auto u16 = [&](std::uint16_t v) { w.push_back(static_cast<char>(v & 0xFF)); w.push_back(static_cast<char>(v >> 8)); };
    // The RIFF size counts what follows its own field: 4 bytes of "WAVE", 24 of the fmt chunk, 8
    // of the data chunk's head and 1600 of samples.
    u32(36 + 1600);
    w += "WAVEfmt ";
    // The fmt chunk: 16 bytes long, PCM, one channel, 8000 samples a second, 16000 bytes a second,
    // 2 bytes per sample, 16 bits. These must agree with each other: 8000 samples of 2 bytes make
    // the 16000.
    u32(16); u16(1); u16(1); u32(8000); u32(16000); u16(2); u16(16);
    w += "data";
    u32(1600);
    // Zero samples are silence; 1600 bytes at 16000 a second last a tenth of a second.
    w.append(1600, '\0');
    const std::string path = TestDir("sound") + "/sound.wav";
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the file is opened by the window.
    std::ofstream(path, std::ios::binary) << w;
    // Sound without picture opens as an AVI of that kind does: the player holds no frame.
    OpenThroughDialog(path);
    EXPECT_TRUE(TakeErrors().empty());
    const auto lines = InfoLines();
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[0], "Video file info:");
    EXPECT_EQ(lines[2], "Frames Count: 0");
    // The sound track counts as a stream although there is no frame to count.
    EXPECT_EQ(lines[5], "Number Of Streams: 1");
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
    // The whole file is opened first so that a video is on show when the damaged one is tried;
    // otherwise the last check could not tell a closed player from one that never opened anything.
    OpenThroughDialog(whole);
    ASSERT_TRUE(TakeErrors().empty());
    // Its sample index sits at the end: cut in half, nothing of it is left.
    std::ifstream in(whole, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string cut = dir + "/cut.mp4";
    std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    OpenThroughDialog(cut);
    const auto errors = TakeErrors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "Cannot open \"cut.mp4\": the video file is damaged.");
    EXPECT_EQ(InfoLines(), (std::vector<std::string>{"Video file info:", "Not readable: the video file is damaged"}));
    // Length throws when no device is open, so this shows that the earlier video was closed and
    // not left behind the failure lines.
    EXPECT_THROW(frm_main->mp1->Length(), EMCIDeviceError);
}

// A frame whose time the file gives beyond what can be held is damage: the capture takes the
// other frames and its message says that one could not be read.
TEST(OpenContainer, AFrameWithADamagedTimeIsLeftOutAndTheCaptureSaysSo)
{
    if (!avitest::HasMediaEncoder("mjpeg"))
        GTEST_SKIP() << "no mjpeg encoder";
    avitest::MediaOptions o;
    o.format = "matroska";
    o.encoder = "mjpeg";
    o.width = o.height = 16;
    o.frames = 6;
    const std::string source = TestDir("containers") + "/jpeg_frames.mkv";
    ASSERT_EQ(avitest::WriteMediaFile(source, o), "");
    // The JPEG data of a sound file is taken out and laid into a hand-made file, so the times are
    // the only thing wrong with it.
    const auto payloads = mkvtest::PacketData(source);
    ASSERT_EQ(payloads.size(), 6u);
    // Each cluster has a start time and the offsets of its frames, in milliseconds. The frames
    // stand at 0, 40, 80, then 2^63, which is one more than a signed 64-bit number holds, then 120
    // and 160. That uses the six payloads and leaves five readable frames.
    const std::vector<mkvtest::Cluster> clusters = {{0, {0, 40, 80}}, {std::uint64_t{1} << 63, {0}}, {120, {0, 40}}};
    const std::string path = TestDir("containers") + "/damaged_time.mkv";
    avitest::WriteBytes(path, mkvtest::MkvOfClusters("V_MJPEG", 16, 16, clusters, payloads));

    OpenThroughDialog(path);
    ASSERT_TRUE(TakeErrors().empty());
    frm_main->se1->SetValue(1);
    UserClick(frm_main->btn_frame);
    PumpEvents(50);
    // The loss is told in a notice, checked at the end of the test, and must not also come up as
    // an error.
    EXPECT_TRUE(TakeErrors().empty());
    ASSERT_EQ(frame_count, 5);
    EXPECT_EQ(frm_main->mp1->FramesLeftOut(), 1);
    for (int i = 0; i < frame_count; ++i)
        EXPECT_TRUE(frame_decoded[i]) << i;
    // The frame left out takes no number: the picture at 160 ms is the sixth in the file but
    // source frame 4.
    EXPECT_EQ(FrameSourceText(4), "source frame 4, 00:00:00.160");
    EXPECT_EQ(TakeNotice(), "Frames of \"damaged_time.mkv\":\n1 frame of the file could not be read: its time is damaged.");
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
    // 1798 * 1001 / 30000 is about 59.993 seconds, which the line shows rounded as 60. The rate,
    // 30000 / 1001, keeps its decimals.
    info.dSeconds = 1798 * 1001 / 30000.0;
    const std::vector<std::string> expected = {
        "Video file info:", "Max Bytes Per Second: 123456", "Frames Count: 1798",
        "Samples Per Second: 29.97002997003", "Time Length (seconds): 60", "Number Of Streams: 2",
        "Single Frame Width: 1920", "Single Frame Height: 1080",
    };
    EXPECT_EQ(VideoInfoLines(info), expected);
    // A scale of 0 would mean dividing by zero, and a negative length is no time; both lines must
    // say "unknown" instead of printing a number.
    info.dwRate = info.dwScale = 0;
    info.dSeconds = -1;
    EXPECT_EQ(VideoInfoLines(info)[3], "Samples Per Second: unknown");
    EXPECT_EQ(VideoInfoLines(info)[4], "Time Length (seconds): unknown");
    EXPECT_EQ(VideoInfoFailureLines("why"), (std::vector<std::string>{"Video file info:", "Not readable: why"}));
}


// ---- one open routine: the reasons, the heading, the folder ---------------------------------

std::string ReadBytes(const std::string& path)
{
    // Binary mode keeps the bytes as they are on every platform. A file that cannot be opened
    // reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Every `from` in the file becomes `to` (of the same length); false when there was none.
bool Patch(const std::string& path, const std::string& from, const std::string& to)
{
    std::string bytes = ReadBytes(path);
    bool found = false;
    // The search goes on behind the replaced text, so the loop ends even if the new text contains
    // the old. Equal lengths matter because containers store sizes and offsets, which a shift of
    // the bytes would make wrong.
    for (std::size_t at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at + to.size())) {
        bytes.replace(at, from.size(), to);
        found = true;
    }
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    return found;
}

// A video stream whose codec no decoder reads: the codec's name in the container made unknown.
TEST(OpenContainer, AVideoNoDecoderReadsIsRefusedWithTheFileName)
{
    struct Case {
        Clip clip;
        const char* codec;      // how the container names the codec
        const char* unknown;    // a name no decoder goes by
    };
    const Case cases[] = {
        {{"clip.mp4", "mp4", "libx264", 0, true}, "avc1", "zzz1"},
        {{"clip.mkv", "matroska", "libvpx-vp9", 0, true}, "V_VP9", "V_ZZ9"},
        {{"clip.webm", "webm", "libvpx", 0, true}, "V_VP8", "V_ZZ8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clip.name);
        if (!avitest::HasMediaEncoder(c.clip.encoder))
            continue;
        const std::string path = Make(c.clip, 10, 40, 30);
        // If the codec's name were not found, the file would stay playable and the checks below
        // would fail for a reason that has nothing to do with the refusal.
        ASSERT_TRUE(Patch(path, c.codec, c.unknown));
        OpenThroughDialog(path);
        const auto errors = TakeErrors();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0], "Cannot play \"" + std::string(c.clip.name) +
                                 "\": the video is compressed in a format that cannot be decoded.");
        // As for an AVI: the facts stay listed and nothing is left on show.
        ASSERT_EQ(InfoLines().size(), 8u);
        EXPECT_EQ(InfoLines()[0], "Video file info:");
        // The width comes from the container's own header, so it is known although no decoder
        // could be found.
        EXPECT_EQ(InfoLines()[6], "Single Frame Width: 40");
        EXPECT_THROW(frm_main->mp1->Length(), EMCIDeviceError);
    }
}

TEST(OpenContainer, TheOpenDialogStartsWhereTheLastVideoWas)
{
    for (const Clip& c : kClips) {
        SCOPED_TRACE(c.name);
        if (!avitest::HasMediaEncoder(c.encoder))
            continue;
        // Each format gets a folder of its own, so the remembered folder has to change on every
        // pass; with one shared folder an old value would also match.
        const std::string dir = TestDir(std::string("folder_") + c.format);
        const std::string path = dir + "/" + c.name;
        avitest::MediaOptions o;
        o.format = c.format;
        o.encoder = c.encoder;
        o.frames = 3;
        ASSERT_EQ(avitest::WriteMediaFile(path, o), "");
        OpenThroughDialog(path);
        ASSERT_TRUE(TakeErrors().empty());
        EXPECT_EQ(frm_main->od1->InitialDir(), dir + "/");
        // The argument is a folder that no test file lies in, so getting it back would show that
        // the last folder was not remembered.
        EXPECT_EQ(LastOpenFolder("/elsewhere/"), dir + "/");
    }
}

// What nobody reads, whatever its name, and what the name makes of the words.
TEST(OpenVideo, EmptyFilesAndNonVideosSayWhatIsWrong)
{
    const std::string dir = TestDir("reasons");
    // The space after \x04 ends the escape. A hexadecimal digit directly behind it would be read
    // as part of the same number.
    const std::string zip = "PK\x03\x04 this is a zip archive, not a video";
    struct Case {
        const char* name;
        std::string bytes;
        const char* message;
        const char* heading;
    };
    // The three "notes" rows hold the same bytes, so only the name changes the wording, and
    // "notes.AVI" shows that the ending counts in capitals too.
    const Case cases[] = {
        {"empty.mp4", "", "Cannot open \"empty.mp4\": the file is empty.", "Video file info:"},
        {"empty.avi", "", "Cannot open \"empty.avi\": the file is empty.", "AVI file info:"},
        {"notes.mp4", zip, "Cannot open \"notes.mp4\": the file is not a video file Framorix can read.", "Video file info:"},
        {"notes.avi", zip, "Cannot open \"notes.avi\": the file is not an AVI video.", "AVI file info:"},
        {"notes.AVI", zip, "Cannot open \"notes.AVI\": the file is not an AVI video.", "AVI file info:"},
        {"missing.mkv", "", "Cannot open \"missing.mkv\": the file does not exist.", "Video file info:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir + "/" + c.name;
        // The "missing" row is the one file not written, so its open has to fail on the absent
        // file and not on its content.
        if (std::string(c.name).rfind("missing", 0) != 0)
            std::ofstream(path, std::ios::binary) << c.bytes;
        OpenThroughDialog(path);
        const auto errors = TakeErrors();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0], c.message);
        // Takes the reason out of the message: what follows the first ": ", later without its full
        // stop. "Cannot open \"empty.mp4\": the file is empty." gives "the file is empty". No file
        // name in the table may therefore contain a colon and a space.
        const std::string reason = std::string(c.message).substr(std::string(c.message).find(": ") + 2);
        EXPECT_EQ(InfoLines(), (std::vector<std::string>{c.heading, "Not readable: " + reason.substr(0, reason.size() - 1)}));
    }
}

// "AVI file info:" for what the RIFF reader read or a file named .avi, "Video file info:" otherwise.
TEST(OpenVideo, TheHeadingFollowsTheReaderOrTheAviName)
{
    if (!avitest::HasMediaEncoder("mjpeg"))
        GTEST_SKIP() << "no mjpeg encoder";
    const std::string dir = TestDir("headings");
    avitest::MediaOptions o;
    o.encoder = "mjpeg";
    o.frames = 10;
    const std::string whole = dir + "/whole.mp4";
    ASSERT_EQ(avitest::WriteMediaFile(whole, o), "");
    const std::string bytes = ReadBytes(whole);
    // An MP4 cut before its sample index, named as an AVI: FFmpeg knows it, and finds it damaged.
    const std::string cut = dir + "/cut.avi";
    std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    OpenThroughDialog(cut);
    EXPECT_EQ(TakeErrors(), (std::vector<std::string>{"Cannot open \"cut.avi\": the video file is damaged."}));
    EXPECT_EQ(InfoLines(), (std::vector<std::string>{"AVI file info:", "Not readable: the video file is damaged"}));
    // An AVI whose header is cut short, named as an MP4: the RIFF reader's words and heading.
    avitest::AviOptions a;
    a.frames = 4;
    auto img = avitest::BuildAvi(a);
    // Keeps the file's start and only 20 bytes from the stream list on, so the RIFF signature is
    // still recognised but the stream's header is not complete.
    img.bytes.resize(img.Find("LIST:strl")->offset + 20);
    const std::string avi = dir + "/short.mp4";
    avitest::WriteBytes(avi, img.bytes);
    OpenThroughDialog(avi);
    EXPECT_EQ(TakeErrors(), (std::vector<std::string>{"Cannot open \"short.mp4\": the AVI header is damaged or truncated."}));
    EXPECT_EQ(InfoLines(), (std::vector<std::string>{"AVI file info:", "Not readable: the AVI header is damaged or truncated"}));
}

// ---- the samples' times ----------------------------------------------------------------------

TEST(SampleTimes, AToolTipNamesItsOwnFramesTime)
{
    struct Case {
        const char* name;
        const char* format;
        const char* encoder;
        std::vector<std::int64_t> times_ms;
        std::vector<const char*> tips;   // of the samples at rate 1, frame 0 on
    };
    const Case cases[] = {
        // A variable rate: frame 5 is at 0.280 s, not at 5 / rate.
        {"vfr.mp4", "mp4", "mjpeg", {0, 40, 80, 160, 200, 280, 320},
         {"source frame 0, 00:00:00.000", "source frame 1, 00:00:00.040", "source frame 2, 00:00:00.080",
          "source frame 3, 00:00:00.160", "source frame 4, 00:00:00.200", "source frame 5, 00:00:00.280",
          "source frame 6, 00:00:00.320"}},
        // A video that starts at 0.08 s begins at 00:00:00.000.
        {"late.mkv", "matroska", "mjpeg", {80, 120, 200, 240},
         {"source frame 0, 00:00:00.000", "source frame 1, 00:00:00.040", "source frame 2, 00:00:00.120",
          "source frame 3, 00:00:00.160"}},
        {"late.mp4", "mp4", "mjpeg", {80, 120, 200, 240},
         {"source frame 0, 00:00:00.000", "source frame 1, 00:00:00.040", "source frame 2, 00:00:00.120",
          "source frame 3, 00:00:00.160"}},
    };
    if (!avitest::HasMediaEncoder("mjpeg"))
        GTEST_SKIP() << "no mjpeg encoder";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        avitest::MediaOptions o;
        o.format = c.format;
        o.encoder = c.encoder;
        // The writer gets one time per frame, so the frame count is taken from the list of times.
        o.frames = static_cast<int>(c.times_ms.size());
        o.times_ms = c.times_ms;
        const std::string path = TestDir("times") + "/" + c.name;
        ASSERT_EQ(avitest::WriteMediaFile(path, o), "");
        OpenThroughDialog(path);
        ASSERT_TRUE(TakeErrors().empty());
        frm_main->se1->SetValue(1);
        UserClick(frm_main->btn_frame);
        // Must stop the test on a mismatch, since the loop below uses the picture's number as an
        // index into tips.
        ASSERT_EQ(frame_count, static_cast<int>(c.tips.size()));
        for (int i = 0; i < frame_count; ++i)
            EXPECT_EQ(FrameSourceText(i), c.tips[static_cast<std::size_t>(i)]);
    }
}

// ---- a frame count still being walked --------------------------------------------------------

std::string Video(const std::string& name, std::uint32_t frames)
{
    avitest::AviOptions o;
    o.frames = frames;
    o.width = 40;
    o.height = 30;
    const std::string path = TestDir("counting") + "/" + name;
    avitest::WriteAviFile(path, o);
    return path;
}

TEST(CountingFrames, TheTwoLinesSayCountingUntilTheCountIsFinal)
{
    QLocale::setDefault(QLocale::c());
    const std::string path = Video("fifty.avi", 50);   // 2 s at 25 frames a second
    TCountingDevices counting(10, 0);
    OpenThroughDialog(path);
    ASSERT_TRUE(TakeErrors().empty());
    // Checked before it is used: last is the device made by the latest open, and it stays null if
    // the open did not go through the counting devices.
    ASSERT_NE(TCountingDevice::last, nullptr);
    auto lines = InfoLines();
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[2], "Frames Count: counting");
    EXPECT_EQ(lines[4], "Time Length (seconds): counting");
    // The rate is already known while the count is not, so this line never has to wait.
    EXPECT_EQ(lines[3], "Samples Per Second: 25");
    TCountingDevice::last->Release();
    // Release ends the count, but the window hears of it through its event loop, so the lines
    // change only after events have run.
    PumpEvents(50);
    lines = InfoLines();
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[2], "Frames Count: 50");
    EXPECT_EQ(lines[4], "Time Length (seconds): 2");
}

TEST(CountingFrames, NewsOfAFileNoLongerOpenChangesNothing)
{
    const std::string first = Video("first.avi", 50);
    const std::string second = Video("second.avi", 20);
    TCountingDevices counting(5, 0);
    OpenThroughDialog(first);
    ASSERT_TRUE(TakeErrors().empty());
    ASSERT_NE(TCountingDevice::last, nullptr);
    // The first file's count ends, and the next file opens before the news is handled.
    TCountingDevice::last->Release();
    // Opened directly and with no events pumped in between, so the first file's news is still
    // waiting when the second file takes over.
    frm_main->OpenFile(second);
    const auto before = InfoLines();
    ASSERT_EQ(before.size(), 8u);
    EXPECT_EQ(before[2], "Frames Count: counting");
    PumpEvents(50);
    // Had the old news been accepted, the lines would now give 50 frames for a video of 20.
    EXPECT_EQ(InfoLines(), before);
    TCountingDevice::last->Release();
    PumpEvents(50);
    EXPECT_EQ(InfoLines()[2], "Frames Count: 20");
}

TEST(CountingFrames, CopyInformationWaitsForTheNumbers)
{
    QLocale::setDefault(QLocale::c());
    const std::string path = Video("copied.avi", 50);
    TCountingDevices counting(0, 3);
    OpenThroughDialog(path);
    ASSERT_TRUE(TakeErrors().empty());
    ASSERT_EQ(InfoLines()[2], "Frames Count: counting");
    // Emptied so that text left by an earlier copy cannot satisfy the searches below.
    QApplication::clipboard()->clear();
    frm_main->mi_copyInfoClick(nullptr);
    const std::string text = QApplication::clipboard()->text().toStdString();
    // The line breaks on both sides make the search match the whole line; without them "Frames
    // Count: 500" would pass as well.
    EXPECT_NE(text.find("\nFrames Count: 50\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nTime Length (seconds): 2\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("counting"), std::string::npos) << text;
    // Shows that the copy really waited, and did not merely find a count that had ended before.
    EXPECT_GT(TCountingDevice::last->Waits(), 0);
    EXPECT_EQ(InfoLines()[2], "Frames Count: 50");
}

TEST(CountingFrames, ACaptureBeyondTheFramesCountedWaitsForThem)
{
    const std::string path = Video("waited.avi", 50);
    // Three frames are counted at first, so at rate 7 frame 0 can be taken at once but the second
    // sample, frame 7, already has to wait.
    TCountingDevices counting(3, 4);
    OpenThroughDialog(path);
    ASSERT_TRUE(TakeErrors().empty());
    frm_main->se1->SetValue(7);
    UserClick(frm_main->btn_frame);
    EXPECT_TRUE(TakeErrors().empty());
    EXPECT_GT(TCountingDevice::last->Waits(), 0);
    ASSERT_EQ(frame_count, 8);   // 0, 7, ..., 49
    for (int i = 0; i < frame_count; ++i) {
        TBitmap* p = frames[i];
        EXPECT_EQ(frame_source[i], i * 7);
        EXPECT_EQ(avitest::FrameNumberFromColour(ColourOf(p->Canvas()->Pixel(p->Width() / 2, p->Height() / 2))), i * 7)
            << "picture " << i;
    }
    EXPECT_EQ(frm_main->lbAVI->Items()->Count(), 8);
    EXPECT_EQ(InfoLines()[2], "Frames Count: 50");
}

TEST(CountingFrames, CancelStopsACaptureWaitingForTheCount)
{
    const std::string path = Video("stuck.avi", 50);
    TCountingDevices counting(5, 0);   // no frame beyond the fifth is counted until released
    OpenThroughDialog(path);
    ASSERT_TRUE(TakeErrors().empty());
    // These settings are global, so they are saved and put back. The block between uses EXPECT
    // only: an ASSERT there would return and leave the zeros for the tests that follow.
    const int delay = progress_delay, interval = progress_input_interval;
    // With no delay the progress window appears during this short capture, which gives the script
    // a Cancel button to press.
    progress_delay = 0;
    progress_input_interval = 0;
    {
        DialogScript script({{DialogAnswer::ProgressCancel, "", 1}});
        frm_main->se1->SetValue(7);
        UserClick(frm_main->btn_frame);
        EXPECT_EQ(script.Used(), 1) << "the progress window did not show";
    }
    progress_delay = delay;
    progress_input_interval = interval;
    EXPECT_TRUE(TakeErrors().empty());
    // Frame 0 was taken before the wait for frame 7 began, and cancelling keeps it.
    EXPECT_EQ(frame_count, 1);
    EXPECT_EQ(frm_main->lbAVI->Items()->Count(), 1);
    EXPECT_EQ(TakeNotice(), "");
    EXPECT_EQ(InfoLines()[2], "Frames Count: counting");
    // Cancelling ended the capture, not the count: once released, it still finishes and reaches
    // the lines.
    TCountingDevice::last->Release();
    PumpEvents(50);
    EXPECT_EQ(InfoLines()[2], "Frames Count: 50");
}

TEST(CountingFrames, AMatroskaCaptureBeyondTheWalkWaitsForItAndIsRight)
{
    const Clip c{"walked.mkv", "matroska", "mjpeg", 0, false};
    if (!avitest::HasMediaEncoder(c.encoder))
        GTEST_SKIP() << "no mjpeg encoder";
    const std::string path = Make(c, 80, 48, 32);
    // The real walk, held before its fortieth frame (more than its reorder margin, so frame 0 is
    // known) until a while after the capture began.
    mci::ContainerDevice* held = nullptr;
    SetMediaDeviceFactory([&held](const std::string&) {
        auto d = std::make_unique<mci::ContainerDevice>();
        d->HoldWalkAt(40);
        held = d.get();
        return std::unique_ptr<mci::MediaDevice>(std::move(d));
    });
    OpenThroughDialog(path);
    ASSERT_TRUE(TakeErrors().empty());
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(InfoLines()[2], "Frames Count: counting");
    // The click below blocks this thread while the capture waits, so another one has to resume the
    // walk. No ASSERT may stand between here and join, because destroying a thread that is not
    // joined ends the program.
    std::thread resume([held] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        held->ResumeWalk();
    });
    frm_main->se1->SetValue(5);
    UserClick(frm_main->btn_frame);
    resume.join();
    EXPECT_TRUE(TakeErrors().empty());
    ASSERT_EQ(frame_count, 16);   // 0, 5, ..., 75
    for (int i = 0; i < frame_count; ++i) {
        TBitmap* p = frames[i];
        EXPECT_EQ(frame_source[i], i * 5);
        EXPECT_EQ(avitest::FrameNumberFromColour(ColourOf(p->Canvas()->Pixel(p->Width() / 2, p->Height() / 2))), i * 5)
            << "picture " << i;
    }
    PumpEvents(50);
    EXPECT_EQ(InfoLines()[2], "Frames Count: 80");
    // Closed first, then the factory is taken out, since it holds a reference to the local
    // variable held and must not outlive this test.
    frm_main->mp1->Close();
    SetMediaDeviceFactory(nullptr);
}

} // namespace
