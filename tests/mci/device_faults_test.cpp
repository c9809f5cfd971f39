// Faults of the devices themselves: restarts that fail, a file changed under an open device, the
// library's return codes, the categories of errors, what an open leaves of the libraries'
// settings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include "mci/container_device.h"
#include "mci/device_core.h"
#include "mci/picture_scaler.h"
#include "mci/video_device.h"
#include "tests/mci/mci_fixtures.h"
#include "tests/support/avi_writer.h"
#include "tests/support/media_writer.h"

using mci::DeviceError;

namespace {

constexpr int kFrames = 24;

// A video the tests can tell the frames of, in one of the shapes the devices treat apart.
struct Source {
    std::string name;
    std::string file;   // its name, with the extension its kind has
    std::string needs;  // the encoder it needs, "" for none
    std::function<std::string(const std::string&)> make;
};

std::string RawAvi(const std::string& path, int frames, int w, int h)
{
    avitest::AviOptions o;
    o.width = static_cast<std::uint32_t>(w);
    o.height = static_cast<std::uint32_t>(h);
    o.frames = frames;
    avitest::WriteAviFile(path, o);
    return "";
}

std::function<std::string(const std::string&)> EncodedAvi(const std::string& encoder, int b_frames)
{
    return [=](const std::string& path) {
        mcitest::EncodeOptions o;
        o.encoder = encoder;
        o.frames = kFrames;
        o.gop = 6;
        o.max_b_frames = b_frames;
        return mcitest::EncodeAvi(path, o);
    };
}

std::function<std::string(const std::string&)> Media(const std::string& format, const std::string& encoder)
{
    return [=](const std::string& path) {
        avitest::MediaOptions o;
        o.format = format;
        o.encoder = encoder;
        o.frames = kFrames;
        o.gop = 6;
        return avitest::WriteMediaFile(path, o);
    };
}

std::vector<Source> Sources()
{
    return {
        {"avi_raw", "clip.avi", "", [](const std::string& p) { return RawAvi(p, kFrames, 40, 40); }},
        {"avi_mjpeg", "clip.avi", "mjpeg", EncodedAvi("mjpeg", 0)},
        {"avi_mpeg4", "clip.avi", "mpeg4", EncodedAvi("mpeg4", 0)},
        {"avi_mpeg4_b_frames", "clip.avi", "mpeg4", EncodedAvi("mpeg4", 2)},
        {"mp4_h264", "clip.mp4", "libx264", Media("mp4", "libx264")},
        {"mkv_mpeg4", "clip.mkv", "mpeg4", Media("matroska", "mpeg4")},
    };
}

bool Available(const std::string& encoder) { return encoder.empty() || mcitest::HasEncoder(encoder); }

std::unique_ptr<mci::MediaDevice> DeviceFor(const std::string& path)
{
    if (path.ends_with(".avi")) return std::make_unique<mci::VideoDevice>();
    return std::make_unique<mci::ContainerDevice>();
}

std::vector<std::uint8_t> Bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// How the file changes while it is open.
struct Change {
    std::string name;
    std::function<void(const std::string& path, const std::string& other)> apply;
};

std::vector<Change> Changes()
{
    return {
        {"truncated", [](const std::string& path, const std::string&) {
             std::filesystem::resize_file(path, std::filesystem::file_size(path) * 3 / 5);
         }},
        {"rewritten_with_another", [](const std::string& path, const std::string& other) {
             avitest::WriteBytes(path, Bytes(other));   // in place: the open file's own bytes change
         }},
        {"replaced_by_another", [](const std::string& path, const std::string& other) {
             const std::string moved = path + ".new";
             std::filesystem::copy_file(other, moved);
             std::filesystem::rename(moved, path);
         }},
        {"emptied", [](const std::string& path, const std::string&) { std::filesystem::resize_file(path, 0); }},
    };
}

struct ChangeCase {
    Source source;
    Change change;
};

std::vector<ChangeCase> ChangeCases()
{
    std::vector<ChangeCase> out;
    for (const Source& s : Sources())
        for (const Change& c : Changes()) out.push_back({s, c});
    return out;
}

class ChangedFileTest : public ::testing::TestWithParam<ChangeCase> {};

// Stepping, sampling and going back over a file that changed under the device: every request
// is answered (shown or not decoded) with a picture at the display size, and the device closes
// and opens the next file as before.
TEST_P(ChangedFileTest, AnswersEveryRequestAndOpensTheNextFile)
{
    const ChangeCase& c = GetParam();
    if (!Available(c.source.needs)) GTEST_SKIP() << "no encoder " << c.source.needs;
    mcitest::TempDir dir;
    const std::string path = dir.File(c.source.file);
    const std::string good = dir.File("good_" + c.source.file);
    const std::string other = dir.File("other.avi");
    ASSERT_EQ(c.source.make(path), "");
    ASSERT_EQ(c.source.make(good), "");
    ASSERT_EQ(RawAvi(other, 8, 24, 16), "");

    auto dev = DeviceFor(path);
    ASSERT_EQ(mcitest::OpenWhole(*dev, path), DeviceError::None);
    ASSERT_EQ(dev->FrameCount(), kFrames);
    dev->SetDisplaySize(32, 24);
    ASSERT_EQ(dev->ShowFrame(5), DeviceError::None);
    c.change.apply(path, other);

    std::vector<int> requests = {6, 7, 8};                        // stepping on
    for (int n = 0; n < kFrames; n += 3) requests.push_back(n);   // a capture at n = 3
    for (int n : {0, kFrames - 1, 2, 13, 12}) requests.push_back(n);   // jumps and steps back
    for (int n : requests) {
        const DeviceError e = dev->ShowFrame(n);
        EXPECT_TRUE(e == DeviceError::None || e == DeviceError::DecodeFailed) << "frame " << n << ": " << static_cast<int>(e);
        EXPECT_EQ(dev->Picture().width(), 32) << "frame " << n;
        EXPECT_EQ(dev->Picture().height(), 24) << "frame " << n;
    }
    EXPECT_TRUE(dev->IsOpen());
    dev->Close();
    EXPECT_FALSE(dev->IsOpen());
    ASSERT_EQ(mcitest::OpenWhole(*dev, good), DeviceError::None);
    ASSERT_EQ(dev->ShowFrame(9), DeviceError::None);
    EXPECT_EQ(mcitest::NearestFrame(dev->Picture(), kFrames), 9);
}

INSTANTIATE_TEST_SUITE_P(DeviceFaults, ChangedFileTest, ::testing::ValuesIn(ChangeCases()),
                         [](const auto& info) { return info.param.source.name + "_" + info.param.change.name; });

// A new start of the decoding that cannot be made (the seek back and the header read fail, or
// no decoder is to be had) ends the request as not decoded, with the picture before it kept;
// once the steps work again the device shows every frame.
struct RestartCase {
    std::string name;
    Source source;
    mci::VideoDevice::RestartFaults faults;
    bool restarts;   // whether a new start still succeeds under the faults
};

std::vector<RestartCase> RestartCases()
{
    const std::vector<Source> s = Sources();
    const auto by = [&s](const std::string& name) {
        for (const Source& x : s)
            if (x.name == name) return x;
        return Source{};
    };
    using F = mci::VideoDevice::RestartFaults;
    return {
        {"raw_seek_and_header", by("avi_raw"), F{true, true, false}, false},
        {"raw_seek_only", by("avi_raw"), F{true, false, false}, true},    // the header read starts it again
        {"mjpeg_decoder", by("avi_mjpeg"), F{false, false, true}, true},  // a flushed decoder serves
        {"mpeg4_decoder", by("avi_mpeg4"), F{false, false, true}, false},
        {"mpeg4_b_frames_decoder", by("avi_mpeg4_b_frames"), F{false, false, true}, false},
        {"mpeg4_b_frames_all", by("avi_mpeg4_b_frames"), F{true, true, true}, false},
    };
}

class RestartFaultTest : public ::testing::TestWithParam<RestartCase> {};

TEST_P(RestartFaultTest, FailedStartLeavesADeviceThatRecovers)
{
    const RestartCase& c = GetParam();
    if (!Available(c.source.needs)) GTEST_SKIP() << "no encoder " << c.source.needs;
    mcitest::TempDir dir;
    const std::string path = dir.File(c.source.file);
    ASSERT_EQ(c.source.make(path), "");
    mci::VideoDevice dev;
    ASSERT_EQ(dev.Open(path), DeviceError::None);
    ASSERT_EQ(dev.ShowFrame(5), DeviceError::None);

    dev.SetRestartFaults(c.faults);
    // Back to an earlier frame, then on again: each needs a new start once one failed.
    for (int n : {2, 9, 0}) {
        const DeviceError e = dev.ShowFrame(n);
        if (c.restarts) {
            EXPECT_EQ(e, DeviceError::None) << "frame " << n;
            EXPECT_EQ(mcitest::NearestFrame(dev.Picture(), kFrames), n);
        } else {
            EXPECT_EQ(e, DeviceError::DecodeFailed) << "frame " << n;
            EXPECT_EQ(mcitest::NearestFrame(dev.Picture(), kFrames), 5) << "the picture before stays";
        }
        EXPECT_TRUE(dev.IsOpen());
    }

    dev.SetRestartFaults({});
    for (int n : {2, 9, 23, 0}) {
        EXPECT_EQ(dev.ShowFrame(n), DeviceError::None) << "frame " << n;
        EXPECT_EQ(mcitest::NearestFrame(dev.Picture(), kFrames), n);
    }
    dev.Close();
    ASSERT_EQ(dev.Open(path), DeviceError::None);
    EXPECT_EQ(dev.ShowFrame(3), DeviceError::None);
}

INSTANTIATE_TEST_SUITE_P(DeviceFaults, RestartFaultTest, ::testing::ValuesIn(RestartCases()),
                         [](const auto& info) { return info.param.name; });

// A decoder that cannot be opened for want of memory is no codec problem.
TEST(DeviceFaults, DecoderWithoutMemoryRefusesTheOpenAsOutOfMemory)
{
    for (const char* name : {"avi_mjpeg", "avi_mpeg4_b_frames"}) {
        for (const Source& s : Sources()) {
            if (s.name != name) continue;
            if (!Available(s.needs)) continue;
            mcitest::TempDir dir;
            const std::string path = dir.File(s.file);
            ASSERT_EQ(s.make(path), "");
            mci::VideoDevice dev;
            dev.SetRestartFaults({false, false, true});
            EXPECT_EQ(dev.Open(path), DeviceError::OutOfMemory) << name;
            EXPECT_FALSE(dev.IsOpen()) << name;
            dev.SetRestartFaults({});
            EXPECT_EQ(dev.Open(path), DeviceError::None) << name;
        }
    }
}

// An MP4 whose sample entry and pictures claim a side beyond the limits has a damaged header: the
// facts and the device say so, not that the codec is unknown.
TEST(DeviceFaults, PictureSideBeyondTheLimitsIsADamagedHeader)
{
    if (!mcitest::HasEncoder("mjpeg")) GTEST_SKIP() << "no mjpeg encoder";
    mcitest::TempDir dir;
    const std::string path = dir.File("wide.mp4");
    avitest::MediaOptions o;
    o.encoder = "mjpeg";
    o.frames = 3;
    ASSERT_EQ(avitest::WriteMediaFile(path, o), "");
    std::vector<std::uint8_t> bytes = Bytes(path);
    // Each picture's start of frame: marker, length 17, precision 8, height, width.
    const std::vector<std::uint8_t> sof = {0xFF, 0xC0, 0x00, 0x11, 0x08};
    int patched = 0;
    for (auto at = bytes.begin(); (at = std::search(at, bytes.end(), sof.begin(), sof.end())) != bytes.end(); ++at) {
        const std::size_t width = static_cast<std::size_t>(at - bytes.begin()) + sof.size() + 2;
        ASSERT_EQ(bytes.at(width) * 256 + bytes.at(width + 1), o.width);
        bytes[width] = 20000 >> 8;
        bytes[width + 1] = 20000 & 0xFF;
        ++patched;
    }
    ASSERT_EQ(patched, o.frames);
    // The visual sample entry: its width sits 24 bytes after its type.
    const std::string entry = "mp4v";
    const auto type = std::search(bytes.begin(), bytes.end(), entry.begin(), entry.end());
    ASSERT_NE(type, bytes.end());
    const std::size_t declared = static_cast<std::size_t>(type - bytes.begin()) + entry.size() + 24;
    ASSERT_EQ(bytes.at(declared) * 256 + bytes.at(declared + 1), o.width);
    bytes[declared] = 0xFF;   // 65,344
    avitest::WriteBytes(path, bytes);

    mci::ContainerFacts facts;
    EXPECT_EQ(mci::ReadContainerFacts(path, &facts), DeviceError::DecodeFailed);
    mci::ContainerDevice dev;
    EXPECT_EQ(dev.Open(path), DeviceError::Damaged);
    EXPECT_FALSE(dev.IsOpen());
    EXPECT_EQ(mci::DeviceErrorText(DeviceError::Damaged), "The video file is damaged.");
}

// A decoder that wants its pictures taken before it takes another packet gets them taken and
// the packet again.
TEST(DeviceFaults, PacketRefusedUntilThePicturesAreTakenGoesAgain)
{
    if (!mcitest::HasEncoder("mjpeg")) GTEST_SKIP() << "no mjpeg encoder";
    mcitest::TempDir dir;
    const std::string path = dir.File("clip.avi");
    mcitest::EncodeOptions eo;
    eo.encoder = "mjpeg";
    eo.frames = 6;
    ASSERT_EQ(mcitest::EncodeAvi(path, eo), "");
    AVFormatContext* fmt = nullptr;
    ASSERT_GE(avformat_open_input(&fmt, path.c_str(), nullptr, nullptr), 0);
    ASSERT_GE(avformat_find_stream_info(fmt, nullptr), 0);
    const AVCodec* codec = avcodec_find_decoder(fmt->streams[0]->codecpar->codec_id);
    ASSERT_NE(codec, nullptr);
    DeviceError why = DeviceError::None;
    AVCodecContext* dec = mci::OpenVideoDecoder(codec, fmt->streams[0], mci::DecoderPolicy{}, &why);
    ASSERT_NE(dec, nullptr);
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    // Packets handed over without a picture taken: the decoder soon refuses one.
    int sent = 0, refused = 0;
    while (sent < eo.frames && av_read_frame(fmt, pkt) >= 0) {
        refused = avcodec_send_packet(dec, pkt);
        if (refused == AVERROR(EAGAIN)) break;
        ASSERT_GE(refused, 0);
        ++sent;
        av_packet_unref(pkt);
    }
    ASSERT_EQ(refused, AVERROR(EAGAIN)) << "the decoder took " << sent << " packets without a picture taken";
    int taken = 0;
    EXPECT_EQ(mci::SendPacket(dec, pkt, [&] {
                  while (avcodec_receive_frame(dec, frame) >= 0) ++taken;
              }),
              0);
    EXPECT_EQ(taken, sent) << "the pictures of the packets taken before";
    EXPECT_EQ(avcodec_receive_frame(dec, frame), 0) << "the refused packet's picture, once it went again";
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&dec);
    avformat_close_input(&fmt);
}

// A frame the scaler cannot take gives an error and a black picture, never what the picture's
// memory held.
TEST(DeviceFaults, FrameTheScalerRefusesLeavesABlackPictureAndAnError)
{
    AVFrame* f = av_frame_alloc();
    ASSERT_NE(f, nullptr);
    f->width = 64;
    f->height = 48;
    f->format = AV_PIX_FMT_YUV420P;
    ASSERT_GE(av_frame_get_buffer(f, 0), 0);
    av_frame_unref(f);   // its planes gone, the sizes kept as a decoder's bad frame might
    f->width = 64;
    f->height = 48;
    f->format = AV_PIX_FMT_YUV420P;
    for (const bool wide : {false, true}) {
        for (const auto& [w, h] : std::vector<std::pair<int, int>>{{32, 24}, {128, 96}}) {   // shrinking and enlarging
            mci::PictureScaler scaler;
            scaler.SetWide(wide);
            QImage picture(w, h, wide ? QImage::Format_RGB32 : QImage::Format_RGB888);
            picture.fill(Qt::white);   // what an earlier picture left
            EXPECT_NE(scaler.Present(f, w, h, picture), DeviceError::None) << w << " x " << h;
            ASSERT_EQ(picture.size(), QSize(w, h));
            int lit = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) lit += picture.pixel(x, y) != qRgb(0, 0, 0);
            EXPECT_EQ(lit, 0) << w << " x " << h << (wide ? " wide" : "");
        }
    }
    av_frame_free(&f);
}

// The settings of the whole process are the program's, made once at start-up: opening a file
// leaves them as they were.
TEST(DeviceFaults, OpeningLeavesTheLibrarySettingsAlone)
{
    mcitest::TempDir dir;
    const std::string avi = dir.File("small.avi");
    ASSERT_EQ(RawAvi(avi, 3, 16, 16), "");
    avitest::MediaOptions mo;
    mo.encoder = "mjpeg";
    mo.frames = 3;
    const std::string mp4 = dir.File("small.mp4");
    ASSERT_EQ(avitest::WriteMediaFile(mp4, mo), "");

    const int level = av_log_get_level();
    av_log_set_level(AV_LOG_INFO);
    mci::VideoDevice picture;
    mci::ContainerDevice other;
    const DeviceError opened_avi = picture.Open(avi);
    const int after_avi = av_log_get_level();
    const DeviceError opened_mp4 = mcitest::OpenWhole(other, mp4);
    const int after_mp4 = av_log_get_level();
    av_log_set_level(level);
    ASSERT_EQ(opened_avi, DeviceError::None);
    ASSERT_EQ(opened_mp4, DeviceError::None);
    EXPECT_EQ(after_avi, AV_LOG_INFO);
    EXPECT_EQ(after_mp4, AV_LOG_INFO);
}

} // namespace

namespace {

std::string DamagedAt9(const mcitest::TempDir& dir, const std::string& encoder)
{
    const std::string path = dir.File(encoder + "_damaged.avi");
    mcitest::EncodeOptions o;
    o.encoder = encoder;
    o.frames = kFrames;
    o.gop = 100;
    o.garbage_frames = {9};
    return mcitest::EncodeAvi(path, o).empty() ? path : std::string();
}

// Sampling every third frame of an inter codec over a frame that does not decode: the picture
// shown instead is of the latest frame that did decode before it, which the device names.
TEST(DeviceFaults, AFrameNotDecodedNamesTheFrameItsPictureShows)
{
    for (const std::string encoder : {"libvpx", "mpeg4"}) {
        if (!mcitest::HasEncoder(encoder)) continue;
        mcitest::TempDir dir;
        const std::string path = DamagedAt9(dir, encoder);
        ASSERT_NE(path, "") << encoder;
        mci::VideoDevice dev;
        ASSERT_EQ(dev.Open(path), DeviceError::None);
        EXPECT_EQ(dev.PictureFrame(), -1);
        for (int n = 0; n < 9; n += 3) {
            EXPECT_EQ(dev.ShowFrame(n), DeviceError::None) << encoder << " " << n;
            EXPECT_EQ(dev.PictureFrame(), n) << encoder;
        }
        EXPECT_EQ(dev.ShowFrame(9), DeviceError::DecodeFailed) << encoder;
        EXPECT_EQ(dev.CurrentFrame(), 9);
        EXPECT_EQ(dev.PictureFrame(), 8) << encoder;
        EXPECT_EQ(mcitest::NearestFrame(dev.Picture(), kFrames), 8) << encoder;
    }
}

// The frames after a packet that gives no picture keep their numbers: a decoder that holds no
// picture back (MPEG-4 without B-frames) gives each frame's picture for its own packet.
TEST(DeviceFaults, FramesAfterADamagedPacketKeepTheirNumbers)
{
    if (!mcitest::HasEncoder("mpeg4")) GTEST_SKIP() << "no mpeg4 encoder";
    mcitest::TempDir dir;
    const std::string path = DamagedAt9(dir, "mpeg4");
    ASSERT_NE(path, "");
    mci::VideoDevice dev;
    ASSERT_EQ(dev.Open(path), DeviceError::None);
    for (const int n : {8, 9, 10, 11, 15, 23, 12, 2, 13}) {
        EXPECT_EQ(dev.ShowFrame(n), n == 9 ? DeviceError::DecodeFailed : DeviceError::None) << n;
        EXPECT_EQ(mcitest::NearestFrame(dev.Picture(), kFrames), n == 9 ? 8 : n) << n;
    }
}

} // namespace
