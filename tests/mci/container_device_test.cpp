// The device for MP4, MOV, MKV and WebM: frame tables, frame-exact jumps, variable rates, facts
// and the factory that picks a device by the file's content.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "mci/container_device.h"
#include "mci/media_device.h"
#include "tests/mci/mci_fixtures.h"
#include "tests/support/avi_writer.h"
#include "tests/support/media_writer.h"

extern "C" {
#include <libavutil/cpu.h>
}

using mci::ContainerDevice;
using mci::DeviceError;

namespace {

// One parameter of the suite: how to write a file and what the device must report for it. With
// hidden leading pictures the two numberings differ: 30 pictures written and 3 hidden give frames
// = 27 and first_picture = 3, so frame 0 shows picture 3 and frame 26 shows picture 29.
struct Clip {
    std::string name;
    avitest::MediaOptions options;
    int frames;          // frames presented
    int first_picture;   // the writer's frame number that frame 0 shows
    bool scanned;        // no per-frame index: the table comes from reading every packet
};

// Options not set here keep the writer's defaults, and the tests count on some of them: 25 frames
// per second and a picture of 64 x 48.
avitest::MediaOptions Options(const std::string& format, const std::string& encoder, int frames)
{
    avitest::MediaOptions o;
    o.format = format;
    o.encoder = encoder;
    o.frames = frames;
    return o;
}

// gtest calls this while it sets up the suite, before any test body runs, so it just describes
// files. Make() writes each one later, inside the test that needs it. Every clip needs at least 15
// frames, because the jump tests use fixed frame numbers and offsets from the middle.
std::vector<Clip> Clips()
{
    std::vector<Clip> c;
    auto h264 = Options("mp4", "libx264", 40);
    h264.max_b_frames = 3;
    h264.open_gop = true;
    c.push_back({"h264_bframes_open_gop.mp4", h264, 40, 0, false});
    auto edit = Options("mp4", "libx264", 30);
    edit.max_b_frames = 2;
    // The first three pictures are encoded but hidden, so 30 written become 27 presented.
    edit.hidden_leading = 3;
    c.push_back({"h264_edit_list.mp4", edit, 27, 3, false});
    auto vp9 = Options("matroska", "libvpx-vp9", 30);
    // Without cues the file has no index at all, and the device must build its table by reading
    // packets.
    vp9.cues = false;
    c.push_back({"vp9_no_cues.mkv", vp9, 30, 0, true});
    c.push_back({"mjpeg.mov", Options("mov", "mjpeg", 20), 20, 0, false});
    c.push_back({"vp8.webm", Options("webm", "libvpx", 30), 30, 0, true});
    return c;
}

// gtest finds this by argument lookup, so it must stay in the namespace of Clip. Failure messages
// then show the clip's name instead of its raw bytes.
void PrintTo(const Clip& c, std::ostream* os) { *os << c.name; }

bool Encodable(const avitest::MediaOptions& o) { return avitest::HasMediaEncoder(o.encoder); }

// Reads back the frame number that the writer put into the picture's colour. The centre is sampled
// because the corners carry marker blocks of other colours.
int CentreFrame(const QImage& img)
{
    const QColor c = img.pixelColor(img.width() / 2, img.height() / 2);
    return avitest::FrameNumberFromColour(
        avitest::Rgb{static_cast<std::uint8_t>(c.red()), static_cast<std::uint8_t>(c.green()), static_cast<std::uint8_t>(c.blue())});
}

// Lossy codecs may miss a flat colour by a few levels.
bool Near(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) <= 12 && std::abs(a.green() - b.green()) <= 12 && std::abs(a.blue() - b.blue()) <= 12;
}

// Each test gets a fixture object of its own, so it writes its clip anew. Devices are locals of
// the test body and are destroyed before dir_.
class ContainerClips : public ::testing::TestWithParam<Clip> {
protected:
    // An empty result means either that the encoder is missing or that writing failed. The callers
    // skip in both cases, but a failed write has already been recorded by the EXPECT below, so
    // such a test still counts as failed. ASSERT can't be used here, since it needs a function
    // returning void.
    std::string Make()
    {
        const Clip& c = GetParam();
        if (!Encodable(c.options)) return {};
        const std::string path = dir_.File(c.name);
        const std::string e = avitest::WriteMediaFile(path, c.options);
        EXPECT_EQ(e, "") << c.name;
        return e.empty() ? path : std::string();
    }
    mcitest::TempDir dir_;
};

TEST_P(ContainerClips, PlayingThroughShowsEveryFrameInPresentationOrder)
{
    const Clip& c = GetParam();
    const std::string path = Make();
    if (path.empty()) GTEST_SKIP() << "this FFmpeg has no " << c.options.encoder << " encoder";
    // The fixture is what its name says: no index in a Matroska file without cues, an edit
    // list where frames are hidden.
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses around the first iterator keep this a variable; without them the line
    // could be read as a function declaration.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!c.options.cues) {
        EXPECT_EQ(bytes.find("\x1C\x53\xBB\x6B"), std::string::npos) << "a Cues element";
    }
    if (c.options.hidden_leading > 0) {
        EXPECT_NE(bytes.find("elst"), std::string::npos) << "no edit list";
    }
    ContainerDevice dev;
    ASSERT_EQ(mcitest::OpenWhole(dev, path), DeviceError::None);
    EXPECT_EQ(dev.FrameCount(), c.frames);
    EXPECT_EQ(dev.Width(), c.options.width);
    EXPECT_EQ(dev.Height(), c.options.height);
    EXPECT_EQ(dev.TableFromScan(), c.scanned);
    // This must be checked before the first ShowFrame, which makes the count grow.
    EXPECT_EQ(dev.Stats().packets_decoded, 0) << "nothing is decoded at open";
    for (int n = 0; n < c.frames; ++n) {
        ASSERT_EQ(dev.ShowFrame(n), DeviceError::None) << n;
        // In the edit list clip frame 0 must show picture 3; a device that ignored the edit list
        // would show picture 0.
        EXPECT_EQ(CentreFrame(dev.Picture()), n + c.first_picture) << "frame " << n;
        // The corner blocks tell a flipped or mirrored picture.
        EXPECT_TRUE(Near(dev.Picture().pixelColor(1, 1), QColor(255, 255, 255))) << n;
        EXPECT_TRUE(Near(dev.Picture().pixelColor(dev.Width() - 2, 1), QColor(255, 0, 0))) << n;
    }
    // Valid frames run from 0 to frames - 1, so the count itself is the first number out of range.
    EXPECT_EQ(dev.ShowFrame(c.frames), DeviceError::OutOfRange);
    EXPECT_EQ(dev.ShowFrame(-1), DeviceError::OutOfRange);
}

TEST_P(ContainerClips, JumpingEqualsPlayingThrough)
{
    const Clip& c = GetParam();
    const std::string path = Make();
    if (path.empty()) GTEST_SKIP() << "this FFmpeg has no " << c.options.encoder << " encoder";
    ContainerDevice through;
    ASSERT_EQ(mcitest::OpenWhole(through, path), DeviceError::None);
    std::vector<QImage> played;
    for (int n = 0; n < c.frames; ++n) {
        ASSERT_EQ(through.ShowFrame(n), DeviceError::None);
        // copy() makes a deep copy, so the stored picture can't change when the device goes on to
        // the next frame.
        played.push_back(through.Picture().copy());
    }
    // With 20 frames, the shortest clip, mid is 10 and last is 19, so the jumps below go 10, 19,
    // 0, 5, 18, 1, 17, 13, 12, 19, 2. The furthest offset, mid + 7, stays in range from 15 frames
    // up.
    const int last = c.frames - 1, mid = c.frames / 2;
    // Forward and backward jumps, into and out of groups of pictures, both ends.
    const std::vector<int> order = {mid, last, 0, mid - 5, last - 1, 1, mid + 7, 13, 12, last, 2};
    ContainerDevice jump;
    ASSERT_EQ(mcitest::OpenWhole(jump, path), DeviceError::None);
    for (int n : order) {
        ASSERT_EQ(jump.ShowFrame(n), DeviceError::None) << n;
        EXPECT_EQ(jump.CurrentFrame(), n);
        // The whole picture is compared exactly, not within the tolerance of Near: both devices
        // decode the same file, so even a lossy codec must give equal pixels. The colour check
        // below also catches both devices being wrong in the same way.
        EXPECT_TRUE(jump.Picture() == played[static_cast<std::size_t>(n)]) << "frame " << n;
        EXPECT_EQ(CentreFrame(jump.Picture()), n + c.first_picture) << n;
    }
    // A jump near the end starts from a key frame, not from the first frame.
    ContainerDevice fresh;
    // A new device is needed because the counters of the one above already hold the packets of
    // eleven jumps.
    ASSERT_EQ(mcitest::OpenWhole(fresh, path), DeviceError::None);
    ASSERT_EQ(fresh.ShowFrame(last), DeviceError::None);
    EXPECT_LT(fresh.Stats().packets_decoded, c.frames) << "the jump decoded from the start";
}

// Codecs that predict pictures from others decode on frame threads, as many as the cores: on a
// machine of many cores, playing through and jumping give what one thread gives, pixel for pixel.
TEST_P(ContainerClips, ManyCoresShowWhatOneThreadShows)
{
    const Clip& c = GetParam();
    const std::string path = Make();
    if (path.empty()) GTEST_SKIP() << "this FFmpeg has no " << c.options.encoder << " encoder";
    // The forced count holds for the whole process. Resetting it in a destructor, where 0 restores
    // detection, also covers the early return of a failed ASSERT; otherwise later tests would run
    // with this test's count.
    struct CoresBack {
        ~CoresBack() { av_cpu_force_count(0); }
    } back;
    // The count is set before the device is opened, so that its decoder starts out with one
    // thread.
    av_cpu_force_count(1);
    std::vector<QImage> one;
    {
        // The inner scope closes the one-thread device before the count changes.
        ContainerDevice dev;
        ASSERT_EQ(mcitest::OpenWhole(dev, path), DeviceError::None);
        for (int n = 0; n < c.frames; ++n) {
            ASSERT_EQ(dev.ShowFrame(n), DeviceError::None) << n;
            one.push_back(dev.Picture().copy());
        }
    }
    av_cpu_force_count(15);
    ContainerDevice dev;
    ASSERT_EQ(mcitest::OpenWhole(dev, path), DeviceError::None);
    std::vector<int> order;
    for (int n = 0; n < c.frames; ++n) order.push_back(n);
    // First every frame in turn, then jumps both ways, then a pass over every third frame. Having
    // played through first, the device starts these jumps with its decoder already busy at the end
    // of the clip.
    for (int n : {c.frames / 2, c.frames - 1, 0, c.frames / 2 - 5, 13, 12, 2}) order.push_back(n);
    for (int n = 0; n < c.frames; n += 3) order.push_back(n);
    for (int n : order) {
        ASSERT_EQ(dev.ShowFrame(n), DeviceError::None) << n;
        EXPECT_TRUE(dev.Picture() == one[static_cast<std::size_t>(n)]) << c.name << " frame " << n;
    }
}

TEST_P(ContainerClips, FactsMatchTheFile)
{
    const Clip& c = GetParam();
    const std::string path = Make();
    if (path.empty()) GTEST_SKIP() << "this FFmpeg has no " << c.options.encoder << " encoder";
    mci::ContainerFacts f;
    ASSERT_EQ(mci::ReadContainerFacts(path, &f), DeviceError::None);
    EXPECT_TRUE(f.has_video);
    EXPECT_EQ(f.rate_num, 25);
    EXPECT_EQ(f.rate_den, 1);
    EXPECT_EQ(f.streams, 1);
    EXPECT_EQ(f.width, c.options.width);
    EXPECT_EQ(f.height, c.options.height);
    // A file without a per-frame index is not read through for its facts: its frames are
    // counted by the device, in the background, and so is its running time.
    EXPECT_EQ(f.frames_counted_later, c.scanned);
    // For an indexed file the facts give the running time. For a scanned one it is taken from the
    // device below, so that both kinds meet the same check.
    double seconds = f.seconds;
    if (c.scanned) {
        // -1 means not known yet, as opposed to 0, which a file without pictures reports.
        EXPECT_EQ(f.frames, -1);
        EXPECT_EQ(f.seconds, -1);
        ContainerDevice dev;
        ASSERT_EQ(mcitest::OpenWhole(dev, path), DeviceError::None);
        EXPECT_EQ(dev.FrameCount(), c.frames);
        seconds = dev.DurationMs() / 1000.0;
    } else {
        EXPECT_EQ(f.frames, c.frames);
    }
    // Hidden pictures don't count: the edit list clip lasts 27 / 25 = 1.08 s, not 1.2 s.
    EXPECT_NEAR(seconds, c.frames / 25.0, 1e-9);
    // The overall rate: the file's bytes over its running time, where the header tells it.
    const double size = static_cast<double>(std::filesystem::file_size(path));
    // A scanned file may leave the rate unset, as its running time is unknown to the facts; if it
    // does give one, it must be right too. The margin is 2 percent plus 2 bytes per second.
    if (!c.scanned || f.max_bytes_per_sec > 0) {
        EXPECT_NEAR(static_cast<double>(f.max_bytes_per_sec), size / seconds, size / seconds * 0.02 + 2);
    }
}

// A constant rate keeps the player on its slot arithmetic, as for an AVI.
TEST_P(ContainerClips, AConstantRateIsEvenlySpaced)
{
    const Clip& c = GetParam();
    const std::string path = Make();
    if (path.empty()) GTEST_SKIP() << "this FFmpeg has no " << c.options.encoder << " encoder";
    ContainerDevice dev;
    ASSERT_EQ(mcitest::OpenWhole(dev, path), DeviceError::None);
    EXPECT_TRUE(dev.FramesEvenlySpaced());
}

INSTANTIATE_TEST_SUITE_P(Containers, ContainerClips, ::testing::ValuesIn(Clips()),
                         [](const ::testing::TestParamInfo<Clip>& i) {
                             std::string n = i.param.name;
                             // gtest allows only letters, digits and underscores in these names,
                             // so mjpeg.mov becomes mjpeg_mov. The names must also stay unique
                             // after the replacement.
                             std::replace(n.begin(), n.end(), '.', '_');
                             return n;
                         });

TEST(ContainerDevice, VariableRateFramesKeepTheirOrderAndTimes)
{
    if (!avitest::HasMediaEncoder("libx264")) GTEST_SKIP() << "no libx264 encoder";
    mcitest::TempDir dir;
    avitest::MediaOptions o = Options("mp4", "libx264", 10);
    o.max_b_frames = 2;
    // One time per frame, in presentation order. The gaps run from 10 to 460 ms, so no single slot
    // length could reproduce them.
    o.times_ms = {0, 40, 80, 200, 210, 220, 500, 540, 1000, 1033};
    const std::string path = dir.File("vfr.mp4");
    ASSERT_EQ(avitest::WriteMediaFile(path, o), "");
    ContainerDevice dev;
    ASSERT_EQ(mcitest::OpenWhole(dev, path), DeviceError::None);
    EXPECT_FALSE(dev.TableFromScan());
    ASSERT_EQ(dev.FrameCount(), 10);
    for (int n = 0; n < 10; ++n) EXPECT_EQ(dev.FrameTimeMs(n), o.times_ms[static_cast<std::size_t>(n)]) << n;
    EXPECT_FALSE(dev.FramesEvenlySpaced());
    EXPECT_EQ(dev.FrameAtMs(0), 0);
    // A time between two frames belongs to the earlier one: 205 lies between frame 3 at 200 and
    // frame 4 at 210. Likewise 499 is still frame 5, as frame 6 starts at 500, and any time past
    // the end gives the last frame.
    EXPECT_EQ(dev.FrameAtMs(205), 3);
    EXPECT_EQ(dev.FrameAtMs(499), 5);
    EXPECT_EQ(dev.FrameAtMs(5000), 9);
    for (int n : {9, 0, 4, 3, 8, 5}) {
        ASSERT_EQ(dev.ShowFrame(n), DeviceError::None);
        EXPECT_EQ(CentreFrame(dev.Picture()), n);
    }
    mci::ContainerFacts f;
    ASSERT_EQ(mci::ReadContainerFacts(path, &f), DeviceError::None);
    EXPECT_EQ(f.frames, 10);
}

TEST(ContainerDevice, NtscRateIsExact)
{
    if (!avitest::HasMediaEncoder("mjpeg")) GTEST_SKIP() << "no mjpeg encoder";
    mcitest::TempDir dir;
    avitest::MediaOptions o = Options("mp4", "mjpeg", 30);
    o.rate_num = 30000;
    o.rate_den = 1001;
    const std::string path = dir.File("ntsc.mp4");
    ASSERT_EQ(avitest::WriteMediaFile(path, o), "");
    mci::ContainerFacts f;
    ASSERT_EQ(mci::ReadContainerFacts(path, &f), DeviceError::None);
    EXPECT_EQ(f.rate_num, 30000);
    EXPECT_EQ(f.rate_den, 1001);
    EXPECT_EQ(f.frames, 30);
    // 30 frames of 1001/30000 s make 1.001 s; a rate rounded to 30 would give 1.000 and fail.
    EXPECT_NEAR(f.seconds, 30 * 1001 / 30000.0, 1e-9);
    ContainerDevice dev;
    ASSERT_EQ(mcitest::OpenWhole(dev, path), DeviceError::None);
    // The slot is the length of one frame in seconds, the inverse of the rate, so numerator and
    // denominator change places.
    EXPECT_EQ(dev.SlotNum(), 1001);
    EXPECT_EQ(dev.SlotDen(), 30000);
    // Each frame is due at its own time, and that time names it again.
    for (int n = 0; n < 30; ++n) {
        // Adding half the divisor rounds to the nearest millisecond. Frame 1 is due at 33.37 ms
        // and gives 33; frame 2 is due at 66.73 ms and gives 67.
        EXPECT_EQ(dev.FrameTimeMs(n), (n * 1001 * 1000 + 15000) / 30000) << n;
        // Rounding must not lose the frame: 33 ms is slightly before frame 1's exact time of 33.37
        // ms, yet it has to name frame 1, while 32 ms still names frame 0.
        EXPECT_EQ(dev.FrameAtMs(dev.FrameTimeMs(n)), n) << n;
        if (n > 0) {
            EXPECT_EQ(dev.FrameAtMs(dev.FrameTimeMs(n) - 1), n - 1) << n;
        }
    }
    EXPECT_FALSE(dev.TableFromScan());
    EXPECT_TRUE(dev.FramesEvenlySpaced());

    // In Matroska's milliseconds the same rate steps by 33 and 34: still one rate.
    avitest::MediaOptions m = Options("matroska", "mjpeg", 30);
    // Times in whole milliseconds run 0, 33, 67, 100, so neighbouring gaps differ by 1 ms. The
    // test for even spacing has to accept that difference.
    m.rate_num = 30000;
    m.rate_den = 1001;
    const std::string mkv = dir.File("ntsc.mkv");
    ASSERT_EQ(avitest::WriteMediaFile(mkv, m), "");
    ContainerDevice ms;
    ASSERT_EQ(mcitest::OpenWhole(ms, mkv), DeviceError::None);
    ASSERT_EQ(ms.FrameCount(), 30);
    EXPECT_EQ(ms.FrameTimeMs(1), 33);
    EXPECT_EQ(ms.FrameTimeMs(2), 67);
    EXPECT_TRUE(ms.FramesEvenlySpaced());
}

TEST(MediaDeviceFactory, ChoosesByContentNotName)
{
    mcitest::TempDir dir;
    // An AVI named .mp4 is an AVI; an MP4 named .avi is an MP4.
    avitest::AviOptions a;
    a.frames = 5;
    const std::string avi = dir.File("really_avi.mp4");
    avitest::WriteAviFile(avi, a);
    // The extension contradicts the content here, so a choice made by name would fail.
    EXPECT_EQ(mci::ProbeMediaKind(avi), mci::MediaKind::Avi);
    // The factory picks the class but doesn't open the file; Open is a separate call. The cast
    // checks which class was made.
    auto d1 = mci::CreateMediaDevice(avi);
    EXPECT_NE(dynamic_cast<mci::VideoDevice*>(d1.get()), nullptr);
    ASSERT_EQ(d1->Open(avi), DeviceError::None);
    EXPECT_EQ(d1->FrameCount(), 5);
    // A constant rate: frame n is due at n slot durations (25 per second here).
    EXPECT_EQ(d1->FrameTimeMs(3), 120);
    // One slot is 40 ms, so frame 3 starts at exactly 120 and 119 still belongs to frame 2. Times
    // beyond either end are clamped to the last or the first frame.
    EXPECT_EQ(d1->FrameAtMs(119), 2);
    EXPECT_EQ(d1->FrameAtMs(120), 3);
    EXPECT_EQ(d1->FrameAtMs(100000), 4);
    EXPECT_EQ(d1->FrameAtMs(-5), 0);
    EXPECT_TRUE(d1->FramesEvenlySpaced());

    // The AVI half above needs no FFmpeg encoder, so it has run by the time the test may be
    // skipped here.
    if (!avitest::HasMediaEncoder("mjpeg")) GTEST_SKIP() << "no mjpeg encoder";
    const std::string mp4 = dir.File("really_mp4.avi");
    ASSERT_EQ(avitest::WriteMediaFile(mp4, Options("mp4", "mjpeg", 6)), "");
    EXPECT_EQ(mci::ProbeMediaKind(mp4), mci::MediaKind::Container);
    auto d2 = mci::CreateMediaDevice(mp4);
    EXPECT_NE(dynamic_cast<ContainerDevice*>(d2.get()), nullptr);
    ASSERT_EQ(d2->Open(mp4), DeviceError::None);
    EXPECT_EQ(d2->FrameCount(), 6);
    ASSERT_EQ(d2->ShowFrame(4), DeviceError::None);
    EXPECT_EQ(CentreFrame(d2->Picture()), 4);
}

// Binary mode keeps zero bytes and line ends as given. The temporary stream is closed at the end
// of the statement, so the file can be opened as soon as this returns.
void WriteFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// A WAV file: sound and no picture.
std::string Wav()
{
    // 800 samples of two bytes are 1600 bytes, a tenth of a second at 8000 samples per second.
    const std::uint32_t samples = 800, data = samples * 2;
    std::string w = "RIFF";
    // WAV numbers are little-endian. Shifting the bytes out one by one gives that order on any
    // machine.
    auto u32 = [&](std::uint32_t v) { for (int i = 0; i < 4; ++i) w.push_back(static_cast<char>((v >> (8 * i)) & 0xFF)); };
    auto u16 = [&](std::uint16_t v) { w.push_back(static_cast<char>(v & 0xFF)); w.push_back(static_cast<char>(v >> 8)); };
    // The RIFF size counts what follows it: 4 bytes of WAVE, 24 of the format chunk and 8 of the
    // data chunk's header, then the samples. Here that is 1636 in a file of 1644 bytes.
    u32(36 + data);
    w += "WAVEfmt ";
    // The format chunk is 16 bytes long: PCM, one channel, 8000 samples per second, 16000 bytes
    // per second, 2 bytes per sample frame, 16 bits per sample. These fields depend on each other,
    // so a change to one needs the others recalculated.
    u32(16);
    u16(1);
    u16(1);
    u32(8000);
    u32(16000);
    u16(2);
    u16(16);
    w += "data";
    u32(data);
    w.append(data, '\0');
    return w;
}

TEST(ContainerDevice, FilesItCannotShowNameTheReason)
{
    mcitest::TempDir dir;
    const std::string text = dir.File("notes.mp4");
    WriteFile(text, "these are some notes, not a video at all, however it is named\n");
    const std::string wav = dir.File("sound.wav");
    WriteFile(wav, Wav());
    const std::string cut = dir.File("cut.mp4");
    if (avitest::HasMediaEncoder("mjpeg")) {
        const std::string whole = dir.File("whole.mp4");
        ASSERT_EQ(avitest::WriteMediaFile(whole, Options("mp4", "mjpeg", 6)), "");
        std::ifstream in(whole, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // 40 bytes keep the start of the file, enough to recognise an MP4 but too little to hold a
        // frame table.
        WriteFile(cut, bytes.substr(0, 40));
    } else {
        // The length is given because the text starts with zero bytes, where a plain C string
        // would end. The literal is split after \x18 because the f of ftyp is a hex digit and
        // would be taken into the escape.
        WriteFile(cut, std::string("\0\0\0\x18" "ftypisom", 12));
    }
    struct Case {
        std::string path;
        DeviceError error;
    } cases[] = {
        {dir.File("missing.mp4"), DeviceError::FileNotFound},
        {dir.Path(), DeviceError::NotReadable},
        {text, DeviceError::NotAVideo},
        {wav, DeviceError::NoVideoStream},
        {cut, DeviceError::NotAVideo},
    };
    // A failed Open must leave the device closed, so ShowFrame answers NotOpen rather than
    // OutOfRange.
    for (const Case& c : cases) {
        ContainerDevice dev;
        EXPECT_EQ(dev.Open(c.path), c.error) << c.path;
        EXPECT_FALSE(dev.IsOpen());
        EXPECT_EQ(dev.ShowFrame(0), DeviceError::NotOpen);
    }
    // Sound without a picture still has its facts.
    mci::ContainerFacts f;
    // The device refuses this file with NoVideoStream, but reading its facts succeeds, so callers
    // must look at has_video and not just at the result.
    ASSERT_EQ(mci::ReadContainerFacts(wav, &f), DeviceError::None);
    EXPECT_FALSE(f.has_video);
    EXPECT_EQ(f.streams, 1);
    EXPECT_EQ(f.frames, 0);
    EXPECT_EQ(mci::ReadContainerFacts(text, &f), DeviceError::NotAVideo);
    // An MP4 cut inside its header is a damaged video, not an unknown file.
    EXPECT_EQ(mci::ReadContainerFacts(cut, &f), DeviceError::DecodeFailed);
}

// Cut short or overwritten in the middle: the device opens what is left or names the fault, and a
// frame it reports as shown is the right one.
TEST(ContainerDevice, DamagedFilesNeverShowAWrongFrame)
{
    mcitest::TempDir dir;
    std::vector<std::pair<std::string, avitest::MediaOptions>> sources;
    auto h264 = Options("mp4", "libx264", 36);
    h264.max_b_frames = 2;
    h264.faststart = true;   // what is left of a cut file still has its index
    sources.emplace_back("damaged.mp4", h264);
    auto vp9 = Options("matroska", "libvpx-vp9", 36);
    vp9.cues = false;
    sources.emplace_back("damaged.mkv", vp9);
    auto mjpeg = Options("mov", "mjpeg", 36);
    mjpeg.faststart = true;
    sources.emplace_back("damaged.mov", mjpeg);
    for (const auto& [name, options] : sources) {
        // A missing encoder leaves out one source and lets the others run, where a skip would end
        // the whole test.
        if (!Encodable(options)) continue;
        const std::string whole = dir.File("whole_" + name);
        ASSERT_EQ(avitest::WriteMediaFile(whole, options), "");
        std::ifstream in(whole, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<std::string> variants;
        // The order of the variants matters to the checks below, which go by index: 0 to 3 are cut
        // to 5, 30, 60 and 95 percent of the file, and 4 to 6 are whole files with a stretch
        // overwritten.
        for (int percent : {5, 30, 60, 95}) variants.push_back(bytes.substr(0, bytes.size() * percent / 100));
        for (int percent : {20, 50, 80}) {
            std::string v = bytes;
            const std::size_t at = v.size() * percent / 100;
            // The pattern depends on the position alone, so the damage is the same for the same
            // file bytes. As 37 is odd, the low byte takes all 256 values before it repeats.
            for (std::size_t i = at; i < std::min(v.size(), at + 400); ++i) v[i] = static_cast<char>(i * 37 + 11);
            variants.push_back(v);
        }
        for (std::size_t i = 0; i < variants.size(); ++i) {
            SCOPED_TRACE(name + " variant " + std::to_string(i));
            const std::string path = dir.File(std::to_string(i) + "_" + name);
            WriteFile(path, variants[i]);
            ContainerDevice dev;
            const DeviceError e = mcitest::OpenWhole(dev, path);
            // Just the cuts at 60 and 95 percent have to open. The other variants may fail, as
            // long as the device is then left closed.
            if (i == 2 || i == 3) {
                EXPECT_EQ(e, DeviceError::None) << "a file cut after its index opens";
            }
            if (e != DeviceError::None) {
                EXPECT_FALSE(dev.IsOpen());
                continue;
            }
            // Damage may lose frames but must not invent any: 36 were written.
            EXPECT_LE(dev.FrameCount(), 36);
            std::vector<int> order;
            for (int n = 0; n < dev.FrameCount(); ++n) order.push_back(n);
            // After the pass forwards, jumps back in steps of five, 35, 30 and so on down to 0 if
            // all frames remain. With no frames left, neither loop adds anything.
            for (int n = dev.FrameCount() - 1; n >= 0; n -= 5) order.push_back(n);
            for (int n : order) {
                const DeviceError r = dev.ShowFrame(n);
                ASSERT_TRUE(r == DeviceError::None || r == DeviceError::DecodeFailed) << n;
                // The position moves to the requested frame even when decoding it fails.
                EXPECT_EQ(dev.CurrentFrame(), n);
                // The picture is compared for the cut files, whose remaining bytes are unchanged.
                // For the overwritten ones the result and the position are checked.
                if (r == DeviceError::None && i < 4) {
                    EXPECT_EQ(CentreFrame(dev.Picture()), n) << n;
                }
            }
        }
    }
}

TEST(ContainerDevice, DisplaySizeScalesThePicture)
{
    if (!avitest::HasMediaEncoder("mjpeg")) GTEST_SKIP() << "no mjpeg encoder";
    mcitest::TempDir dir;
    const std::string path = dir.File("scale.mov");
    ASSERT_EQ(avitest::WriteMediaFile(path, Options("mov", "mjpeg", 4)), "");
    ContainerDevice dev;
    ASSERT_EQ(mcitest::OpenWhole(dev, path), DeviceError::None);
    ASSERT_EQ(dev.ShowFrame(2), DeviceError::None);
    // No ShowFrame follows, so setting the size must itself rescale the picture already shown,
    // here from 64 x 48 to twice that.
    dev.SetDisplaySize(128, 96);
    EXPECT_EQ(dev.Picture().size(), QSize(128, 96));
    EXPECT_EQ(CentreFrame(dev.Picture()), 2);
    EXPECT_TRUE(Near(dev.Picture().pixelColor(2, 2), QColor(255, 255, 255)));
    // The bottom right corner block is black. At double size this pixel comes from about (62, 46)
    // of the original.
    EXPECT_TRUE(Near(dev.Picture().pixelColor(125, 93), QColor(0, 0, 0)));
    // A size of 0 x 0 returns to the file's own picture size, again without showing the frame
    // anew.
    dev.SetDisplaySize(0, 0);
    EXPECT_EQ(dev.Picture().size(), QSize(64, 48));
}

} // namespace
