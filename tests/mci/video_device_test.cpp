// The video device alone: frame slots, frame-exact decoding, scaling and errors.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "mci/video_device.h"
#include "tests/mci/mci_fixtures.h"
#include "tests/support/avi_writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

using mci::DeviceError;
using mci::VideoDevice;

namespace {

// One row of the table that the parameterised tests run over: how to write a video file and what
// the device must then report and show. SetUp calls make for each test, so a test works on a file
// written for it alone.
struct Fixture {
    std::string name;
    int frames = 0;                       // frame slots
    double tolerance = 0;                 // mean error allowed (0: exact pixels)
    std::function<std::string(const std::string&)> make;   // writes the file, returns an error text
    // Expected reads the empty slots from here and not from the file, so this list must equal the
    // empty_frames that make passes to the writer.
    std::vector<int> empty;               // slots written as empty chunks
    // The size the device must report. The defaults equal those of RawOptions, so only rows with
    // another size need to name it.
    int width = 40, height = 40;
};

// Fits WriteAviFile to the signature of make. The writer throws when it fails, so a return from
// here means success, told by the empty text that SetUp expects.
std::string Raw(const std::string& path, avitest::AviOptions o)
{
    avitest::WriteAviFile(path, o);
    return "";
}

avitest::AviOptions RawOptions(int frames, int w = 40, int h = 40)
{
    avitest::AviOptions o;
    o.width = static_cast<std::uint32_t>(w);
    o.height = static_cast<std::uint32_t>(h);
    o.frames = static_cast<std::uint32_t>(frames);
    return o;
}

// Builds the table before the tests run, so the presence of an encoder is settled by then. The
// frames field of a row must repeat the count given to its maker, and the name serves both as the
// test's suffix and as the file's name.
std::vector<Fixture> Fixtures()
{
    std::vector<Fixture> f;
    f.push_back({"raw", 30, 0, [](const std::string& p) { return Raw(p, RawOptions(30)); }, {}});
    // The empty slots sit where ShowsTheRequestedFrameInAnyOrder jumps: with 30 frames mid is 15
    // and last - 1 is 28. A jump to 15 or 16 must go back to frame 14 for its picture, and one to
    // 28 must show 27.
    f.push_back({"raw_empty_chunks", 30, 0,
                 [](const std::string& p) {
                     auto o = RawOptions(30);
                     o.empty_frames = {1, 2, 7, 15, 16, 17, 28};
                     return Raw(p, o);
                 },
                 {1, 2, 7, 15, 16, 17, 28}});
    // An audio chunk follows each frame, so the slots must be counted from the video stream's
    // chunks alone.
    f.push_back({"raw_audio", 24, 0,
                 [](const std::string& p) {
                     auto o = RawOptions(24);
                     o.audio = true;
                     return Raw(p, o);
                 },
                 {}});
    // The frames are split evenly over two segments, 13 and 13, and the main header counts only
    // the first. A reader that trusts that header would report 13 instead of 26.
    f.push_back({"raw_opendml", 26, 0,
                 [](const std::string& p) {
                     auto o = RawOptions(26);
                     o.opendml = true;
                     return Raw(p, o);
                 },
                 {}});
    // Neither the legacy index nor an OpenDML one is written, so the slots have to be found
    // without an index.
    f.push_back({"raw_no_index", 20, 0,
                 [](const std::string& p) {
                     auto o = RawOptions(20);
                     o.idx1 = false;
                     return Raw(p, o);
                 },
                 {}});
    // The returned maker captures by value because it is stored in the table and runs long after
    // this call has ended.
    auto enc = [](std::string codec, int b, int frames) {
        return [codec, b, frames](const std::string& p) {
            mcitest::EncodeOptions o;
            o.encoder = codec;
            o.frames = frames;
            o.max_b_frames = b;
            return mcitest::EncodeAvi(p, o);
        };
    };
    // These codecs lose detail, so the pictures are matched to the nearest frame within a mean
    // error of 1.5 instead of byte by byte.
    f.push_back({"mjpeg", 30, 1.5, enc("mjpeg", 0, 30), {}, 64, 48});
    f.push_back({"mpeg4_bframes", 40, 1.5, enc("mpeg4", 2, 40), {}, 64, 48});
    f.push_back({"mpeg4_no_bframes", 30, 1.5, enc("mpeg4", 0, 30), {}, 64, 48});
    if (mcitest::HasEncoder("libx264"))
        f.push_back({"h264_bframes", 40, 1.5, enc("libx264", 2, 40), {}, 64, 48});
    return f;
}

// The frame a slot shows: an empty slot repeats the one before.
int Expected(const Fixture& f, int n)
{
    auto is_empty = [&](int s) { return std::find(f.empty.begin(), f.empty.end(), s) != f.empty.end(); };
    while (n > 0 && is_empty(n)) --n;
    // For raw_empty_chunks, slot 2 steps back over 1 to 0, and slot 17 steps over 16 and 15 to 14.
    // Slot 0 ends the walk even if it is listed as empty, as nothing comes before it.
    return n;
}

// Checks the device's current picture against slot n. The picture must be at the file's own size,
// so a changed display size has to be reset first. A failed ASSERT leaves only this function,
// which is why callers in a loop test HasFatalFailure afterwards.
void ExpectShows(const VideoDevice& dev, const Fixture& f, int n)
{
    const int want = Expected(f, n);
    const QImage& img = dev.Picture();
    ASSERT_EQ(img.width(), f.width);
    ASSERT_EQ(img.height(), f.height);
    if (f.tolerance == 0) {
        const auto rgb = avitest::RenderFrame(static_cast<std::uint32_t>(want), static_cast<std::uint32_t>(f.width),
                                              static_cast<std::uint32_t>(f.height));
        // Rows are compared one at a time because a QImage may pad its scan lines to 4 bytes,
        // while the rendered frame has none. The bytes match only while the picture is in RGB888.
        for (int y = 0; y < f.height; ++y)
            ASSERT_EQ(0, memcmp(img.constScanLine(y), rgb.data() + static_cast<std::size_t>(y) * f.width * 3,
                                static_cast<std::size_t>(f.width) * 3))
                << f.name << ": frame " << n << " row " << y;
    } else {
        double err = 0;
        const int got = mcitest::NearestFrame(img, f.frames, &err);
        // Number and error are checked separately: the best match can be the right frame and still
        // be too far from it.
        EXPECT_EQ(got, want) << f.name << ": request " << n;
        EXPECT_LT(err, f.tolerance) << f.name << ": request " << n;
    }
}

// GoogleTest makes a new object for each test, so directory, file and device are not shared and no
// test depends on the state another left.
class DeviceFixtureTest : public ::testing::TestWithParam<Fixture> {
protected:
    void SetUp() override
    {
        path_ = dir_.File(GetParam().name + ".avi");
        const std::string err = GetParam().make(path_);
        // A fatal failure in SetUp keeps the test body from running, so the tests can take an open
        // device for granted.
        ASSERT_EQ(err, "") << "making " << GetParam().name;
        ASSERT_EQ(dev_.Open(path_), DeviceError::None);
    }
    // Members are destroyed in reverse order, so the device goes before the directory that holds
    // its file.
    mcitest::TempDir dir_;
    std::string path_;
    VideoDevice dev_;
};

TEST_P(DeviceFixtureTest, CountsEveryFrameSlot)
{
    EXPECT_EQ(dev_.FrameCount(), GetParam().frames);
    EXPECT_EQ(dev_.Width(), GetParam().width);
    EXPECT_EQ(dev_.Height(), GetParam().height);
}

TEST_P(DeviceFixtureTest, ShowsTheRequestedFrameInAnyOrder)
{
    const Fixture& f = GetParam();
    const int last = f.frames - 1, mid = f.frames / 2;
    // Mixes neighbours, repeats, long jumps and steps back. For 30 frames it runs 0, 1, 2, 15, 16,
    // 29, 28, 14, 3 and so on. The largest offset, mid + 7, stays inside the video only from 15
    // frames up, so a shorter fixture would fail here.
    const std::vector<int> order = {0, 1, 2, mid, mid + 1, last, last - 1, mid - 1, 3, 0, last, 5, mid + 7, 4,
                                    mid + 3, 1, last - 3, last - 2, 2};
    for (int n : order) {
        ASSERT_EQ(dev_.ShowFrame(n), DeviceError::None) << f.name << " frame " << n;
        // The current frame is the slot asked for, not the one whose picture is shown: slot 16 of
        // raw_empty_chunks reports 16 while showing 14.
        EXPECT_EQ(dev_.CurrentFrame(), n);
        ExpectShows(dev_, f, n);
        if (HasFatalFailure()) return;
    }
}

TEST_P(DeviceFixtureTest, SequentialSamplingDecodesEachPacketAboutOnce)
{
    const Fixture& f = GetParam();
    for (int step : {1, 3}) {
        ASSERT_EQ(dev_.ShowFrame(0), DeviceError::None);
        // The counters are read after the return to frame 0, so the rewind between the two steps
        // is not charged to the pass being measured.
        const auto before = dev_.Stats();
        for (int n = 0; n < f.frames; n += step) {
            ASSERT_EQ(dev_.ShowFrame(n), DeviceError::None) << n;
            ExpectShows(dev_, f, n);
            if (HasFatalFailure()) return;
        }
        const auto after = dev_.Stats();
        // One pass over the stream at most, plus the reorder look-ahead of codecs with B-frames;
        // never a fresh start from the first frame (key frames ahead may be sought).
        EXPECT_LE(after.packets_decoded - before.packets_decoded, f.frames + 20) << "step " << step;
        EXPECT_EQ(after.restarts, before.restarts) << "step " << step;
    }
}

TEST_P(DeviceFixtureTest, ScalesIntoTheDisplaySize)
{
    const Fixture& f = GetParam();
    ASSERT_EQ(dev_.ShowFrame(3), DeviceError::None);
    // No ShowFrame follows, so the picture already shown has to be scaled anew by the size change
    // itself.
    dev_.SetDisplaySize(f.width * 2, f.height * 2);
    // Held as a QImage of its own and not by reference, since the next size change replaces the
    // device's picture.
    const QImage big = dev_.Picture();
    ASSERT_EQ(big.width(), f.width * 2);
    ASSERT_EQ(big.height(), f.height * 2);
    dev_.SetDisplaySize(0, 0);   // back to the default size
    const QImage normal = dev_.Picture();
    ASSERT_EQ(normal.width(), f.width);
    if (f.tolerance == 0) {
        // Every source pixel becomes a 2 x 2 block.
        for (int y = 0; y < big.height(); ++y)
            for (int x = 0; x < big.width(); ++x)
                ASSERT_EQ(big.pixel(x, y), normal.pixel(x / 2, y / 2)) << x << "," << y;
    } else {
        EXPECT_EQ(mcitest::NearestFrame(big, f.frames), Expected(f, 3));
    }
    // A new frame comes out at the display size too.
    dev_.SetDisplaySize(f.width / 2, f.height / 2);
    ASSERT_EQ(dev_.ShowFrame(4), DeviceError::None);
    EXPECT_EQ(dev_.Picture().width(), f.width / 2);
    EXPECT_EQ(mcitest::NearestFrame(dev_.Picture(), f.frames), Expected(f, 4));
}

// A play's pictures are kept in the screen's layout; they must be the same pixels. The sizes
// take every path: as made, shrunk (widths that leave a part row after the 16-pixel blocks), and
// enlarged.
TEST_P(DeviceFixtureTest, WidePicturesHoldTheSamePixels)
{
    const Fixture& f = GetParam();
    // For a 40 x 40 file the widths are 40, 37, 21, 81 and 17. After whole blocks of 16 pixels, 37
    // and 21 leave 5 over, and 17 leaves a single one.
    const std::vector<std::pair<int, int>> sizes = {
        {0, 0}, {f.width - 3, f.height - 5}, {f.width / 2 + 1, f.height / 2}, {f.width * 2 + 1, f.height * 2}, {17, 9}};
    for (const auto& [w, h] : sizes) {
        dev_.SetDisplaySize(w, h);
        for (int n : {3, 4}) {
            dev_.SetWidePicture(false);
            ASSERT_EQ(dev_.ShowFrame(n), DeviceError::None);
            const QImage narrow = dev_.Picture();
            dev_.SetWidePicture(true);
            // The same frame is requested again after the switch, so both pictures show one slot
            // and differ only in layout.
            ASSERT_EQ(dev_.ShowFrame(n), DeviceError::None);
            const QImage wide = dev_.Picture();
            ASSERT_EQ(narrow.format(), QImage::Format_RGB888);
            ASSERT_EQ(wide.format(), QImage::Format_RGB32);
            ASSERT_EQ(wide.size(), narrow.size());
            // pixel() returns the colour whatever the format, so 3-byte and 4-byte layouts can be
            // compared directly.
            for (int y = 0; y < wide.height(); ++y)
                for (int x = 0; x < wide.width(); ++x)
                    ASSERT_EQ(wide.pixel(x, y), narrow.pixel(x, y))
                        << f.name << " " << wide.width() << "x" << wide.height() << " frame " << n << " at " << x << "," << y;
        }
    }
    dev_.SetWidePicture(false);
}

// Frames count from 0, so the frame count itself is the first number past the end. A refused
// request must leave both the current number and the picture as they were.
TEST_P(DeviceFixtureTest, RefusesFramesOutsideTheVideo)
{
    ASSERT_EQ(dev_.ShowFrame(2), DeviceError::None);
    EXPECT_EQ(dev_.ShowFrame(-1), DeviceError::OutOfRange);
    EXPECT_EQ(dev_.ShowFrame(GetParam().frames), DeviceError::OutOfRange);
    EXPECT_EQ(dev_.CurrentFrame(), 2);
    ExpectShows(dev_, GetParam(), 2);
}

// GoogleTest accepts only letters, digits and underscores in these names, and each must be unique,
// which binds the name field of the table.
INSTANTIATE_TEST_SUITE_P(Fixtures, DeviceFixtureTest, ::testing::ValuesIn(Fixtures()),
                         [](const auto& info) { return info.param.name; });

// The H.264 fixture of the table above is what its tests take it for: H.264 in the AVI, with
// B-pictures, whose order of display differs from the stored one. Without libx264 the table
// leaves it out, and this says so.
TEST(VideoDevice, H264EncoderAvailability)
{
    if (!mcitest::HasEncoder("libx264")) GTEST_SKIP() << "libavcodec has no libx264 encoder: no H.264 fixture";
    mcitest::TempDir dir;
    const std::string path = dir.File("h264_bframes.avi");
    mcitest::EncodeOptions o;
    o.encoder = "libx264";
    o.frames = 40;
    o.max_b_frames = 2;
    ASSERT_EQ(mcitest::EncodeAvi(path, o), "");

    AVFormatContext* fmt = nullptr;
    ASSERT_GE(avformat_open_input(&fmt, path.c_str(), nullptr, nullptr), 0);
    // avformat_close_input takes the address of the pointer, so the owner holds &fmt and not fmt.
    // It closes the file when an ASSERT returns early; dec_owner below works alike.
    std::unique_ptr<AVFormatContext*, void (*)(AVFormatContext**)> fmt_owner(&fmt, avformat_close_input);
    ASSERT_GE(avformat_find_stream_info(fmt, nullptr), 0);
    const AVCodec* codec = nullptr;
    const int vs = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    ASSERT_GE(vs, 0);
    EXPECT_EQ(fmt->streams[vs]->codecpar->codec_id, AV_CODEC_ID_H264);
    AVCodecContext* dec = avcodec_alloc_context3(codec);
    ASSERT_NE(dec, nullptr);
    std::unique_ptr<AVCodecContext*, void (*)(AVCodecContext**)> dec_owner(&dec, avcodec_free_context);
    // The codec's setup data comes from the container, so it must be copied before the decoder is
    // opened.
    ASSERT_GE(avcodec_parameters_to_context(dec, fmt->streams[vs]->codecpar), 0);
    ASSERT_GE(avcodec_open2(dec, codec, nullptr), 0);
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    ASSERT_TRUE(pkt && frame);
    int pictures = 0, b_pictures = 0;
    // With B-pictures a packet may yield no picture or several, so this reads until the decoder
    // has no more to give.
    auto drain = [&] {
        while (avcodec_receive_frame(dec, frame) >= 0) {
            ++pictures;
            if (frame->pict_type == AV_PICTURE_TYPE_B) ++b_pictures;
            av_frame_unref(frame);
        }
    };
    while (av_read_frame(fmt, pkt) >= 0) {
        if (pkt->stream_index == vs && avcodec_send_packet(dec, pkt) >= 0) drain();
        av_packet_unref(pkt);
    }
    // A null packet tells the decoder that the stream has ended. Without it the pictures still
    // held back for reordering would be missing from the count of 40.
    avcodec_send_packet(dec, nullptr);
    drain();
    av_frame_free(&frame);
    av_packet_free(&pkt);
    EXPECT_EQ(pictures, 40);
    EXPECT_GT(b_pictures, 0);
}

TEST(VideoDevice, DamagedFrameLeavesThePreviousPicture)
{
    mcitest::TempDir dir;
    const std::string path = dir.File("damaged.avi");
    mcitest::EncodeOptions o;
    o.encoder = "mjpeg";
    o.frames = 12;
    // Each MJPEG picture is coded by itself, so garbage in frame 5 costs only that frame: 4 must
    // stay on show after the failure, and 6 must decode.
    o.garbage_frames = {5};
    ASSERT_EQ(mcitest::EncodeAvi(path, o), "");
    VideoDevice dev;
    ASSERT_EQ(dev.Open(path), DeviceError::None);
    ASSERT_EQ(dev.ShowFrame(4), DeviceError::None);
    EXPECT_EQ(dev.ShowFrame(5), DeviceError::DecodeFailed);
    EXPECT_EQ(mcitest::NearestFrame(dev.Picture(), 12), 4);
    ASSERT_EQ(dev.ShowFrame(6), DeviceError::None);
    EXPECT_EQ(mcitest::NearestFrame(dev.Picture(), 12), 6);
    ASSERT_EQ(dev.ShowFrame(2), DeviceError::None);
    EXPECT_EQ(mcitest::NearestFrame(dev.Picture(), 12), 2);
}

// One device is used throughout, so each failed Open must also leave it fit for the next.
TEST(VideoDevice, OpenErrors)
{
    mcitest::TempDir dir;
    VideoDevice dev;
    EXPECT_EQ(dev.Open(dir.File("missing.avi")), DeviceError::FileNotFound);
    EXPECT_FALSE(dev.IsOpen());
    EXPECT_EQ(dev.Open(dir.Path()), DeviceError::NotReadable);

    const std::string text = dir.File("text.avi");
    avitest::WriteBytes(text, std::vector<std::uint8_t>(300, 'x'));
    EXPECT_EQ(dev.Open(text), DeviceError::NotAVideo);
    EXPECT_FALSE(dev.IsOpen());

    avitest::AviOptions audio;
    audio.video = false;
    audio.audio = true;
    const std::string a = dir.File("audio.avi");
    avitest::WriteAviFile(a, audio);
    EXPECT_EQ(dev.Open(a), DeviceError::NoVideoStream);
    EXPECT_FALSE(dev.IsOpen());

    // A good file after failures opens normally.
    const std::string good = dir.File("good.avi");
    avitest::WriteAviFile(good, RawOptions(5));
    EXPECT_EQ(dev.Open(good), DeviceError::None);
    EXPECT_EQ(dev.FrameCount(), 5);

    // Root can read a file whatever its mode bits, so the check would fail when run as root.
    if (geteuid() != 0) {
        const std::string locked = dir.File("locked.avi");
        avitest::WriteAviFile(locked, RawOptions(5));
        chmod(locked.c_str(), 0);
        EXPECT_EQ(dev.Open(locked), DeviceError::NotReadable);
        // The device still had good.avi open before this call, so a failed Open must also give up
        // the earlier file.
        EXPECT_FALSE(dev.IsOpen());
    }
    // Each error has words of its own: none falls back on the text for a value that names no
    // error (15 lies inside the type's range, past the named values), and no two read alike.
    const std::string fallback = mci::DeviceErrorText(static_cast<DeviceError>(15));
    std::set<std::string> texts;
    for (DeviceError e : {DeviceError::None, DeviceError::FileNotFound, DeviceError::NotReadable, DeviceError::NotAVideo,
                          DeviceError::NoVideoStream, DeviceError::UnsupportedCodec, DeviceError::DecodeFailed,
                          DeviceError::OutOfRange, DeviceError::NotOpen, DeviceError::OutOfMemory}) {
        const std::string text = mci::DeviceErrorText(e);
        EXPECT_NE(text, fallback) << static_cast<int>(e);
        EXPECT_TRUE(texts.insert(text).second) << "told alike: " << text;
    }
}

TEST(VideoDevice, TruncatedFileCountsTheSlotsItHolds)
{
    mcitest::TempDir dir;
    avitest::AviOptions o = RawOptions(20);
    // Without an index, nothing at the end of the file could list slots that the cut removes.
    o.idx1 = false;
    avitest::AviImage img = avitest::BuildAvi(o);
    // Cut inside the chunk of frame 12: frames 0 .. 11 remain whole.
    const avitest::AviChunk* c = img.Find("00db", 12);
    ASSERT_NE(c, nullptr);
    // The cut keeps the 8-byte chunk header and 12 bytes of picture data, 4 pixels out of a frame
    // of 4800 bytes. Whether this stump counts as a slot is left open, hence 12 or 13 below.
    img.bytes.resize(c->offset + 20);
    const std::string path = dir.File("cut.avi");
    avitest::WriteBytes(path, img.bytes);
    VideoDevice dev;
    ASSERT_EQ(dev.Open(path), DeviceError::None);
    EXPECT_GE(dev.FrameCount(), 12);
    EXPECT_LE(dev.FrameCount(), 13);
    ASSERT_EQ(dev.ShowFrame(11), DeviceError::None);
    EXPECT_EQ(mcitest::NearestFrame(dev.Picture(), 20), 11);
    ASSERT_EQ(dev.ShowFrame(3), DeviceError::None);
    EXPECT_EQ(mcitest::NearestFrame(dev.Picture(), 20), 3);
}

// A device that has opened nothing must answer with an error, a zero count and a null picture.
TEST(VideoDevice, NotOpen)
{
    VideoDevice dev;
    EXPECT_EQ(dev.ShowFrame(0), DeviceError::NotOpen);
    EXPECT_EQ(dev.FrameCount(), 0);
    EXPECT_TRUE(dev.Picture().isNull());
}

} // namespace
