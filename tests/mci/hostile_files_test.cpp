// Hostile and damaged files on the whole open path: what the header reader lets through but the
// video device cannot play reaches the user as the device's own error, and damage the device
// accepts leaves it usable, with every frame answered and the picture at the display size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "avifile/avifile.h"
#include "mci/container_device.h"
#include "mci/mplayer.h"
#include "mci/video_device.h"
#include "tests/mci/damaged_vp8_avi.h"
#include "tests/mci/huge_frame_vp9_mkv.h"
#include "tests/mci/mci_fixtures.h"
#include "tests/support/avi_writer.h"
#include "tests/support/process_memory.h"

using mci::DeviceError;
using mci::VideoDevice;

using avitest::StatusKiB;
using avitest::ResetPeakMemory;

namespace {

avitest::AviImage SmallRaw()
{
    avitest::AviOptions o;
    o.width = 8;
    o.height = 6;
    o.frames = 4;
    return avitest::BuildAvi(o);
}

// Offset of a field inside the payload of the first chunk with this id.
std::size_t Field(const avitest::AviImage& img, const std::string& id, std::size_t at)
{
    const avitest::AviChunk* c = img.Find(id);
    if (c == nullptr) throw std::runtime_error("fixture has no " + id);
    return c->offset + 8 + at;
}

void PutFourcc(std::vector<std::uint8_t>& bytes, std::size_t at, const char* f)
{
    for (int i = 0; i < 4; ++i) bytes.at(at + static_cast<std::size_t>(i)) = static_cast<std::uint8_t>(f[i]);
}

// BITMAPINFOHEADER fields in the video stream's strf, and strh's handler.
constexpr std::size_t kBiWidth = 4, kBiBitCount = 14, kBiCompression = 16, kStrhHandler = 4;
constexpr std::size_t kAvihWidth = 32;

struct Refused {
    std::string name;
    std::function<std::vector<std::uint8_t>()> make;
    DeviceError error;
    int code;   // the player's error for it
};

std::vector<Refused> RefusedCases()
{
    return {
        {"unknown_codec",
         [] {
             auto img = SmallRaw();
             PutFourcc(img.bytes, Field(img, "strh", kStrhHandler), "ZZZZ");
             PutFourcc(img.bytes, Field(img, "strf", kBiCompression), "ZZZZ");
             return img.bytes;
         },
         DeviceError::UnsupportedCodec, mciErrUnsupportedCodec},
        {"odd_bit_depth",
         [] {
             auto img = SmallRaw();
             img.bytes.at(Field(img, "strf", kBiBitCount)) = 7;
             return img.bytes;
         },
         DeviceError::UnsupportedCodec, mciErrUnsupportedCodec},
        {"negative_frame_width",
         [] {
             auto img = SmallRaw();
             avitest::PutLE32(img.bytes, Field(img, "strf", kBiWidth), static_cast<std::uint32_t>(-8));
             return img.bytes;
         },
         DeviceError::NotAVideo, mciErrNotAVideo},   // a damaged header
        {"absurd_frame_width",
         [] {
             auto img = SmallRaw();
             avitest::PutLE32(img.bytes, Field(img, "strf", kBiWidth), 100000);
             avitest::PutLE32(img.bytes, Field(img, "avih", kAvihWidth), 100000);
             return img.bytes;
         },
         DeviceError::NotAVideo, mciErrNotAVideo},   // a damaged header
        {"header_without_data",
         [] {
             auto img = SmallRaw();
             const avitest::AviChunk* hdrl = img.Find("LIST:hdrl");
             if (hdrl == nullptr) throw std::runtime_error("fixture has no header list");
             img.bytes.resize(hdrl->end());
             return img.bytes;
         },
         DeviceError::NotAVideo, mciErrNotAVideo},
    };
}

class RefusedFileTest : public ::testing::TestWithParam<Refused> {
protected:
    void SetUp() override
    {
        path_ = dir_.File(GetParam().name + ".avi");
        avitest::WriteBytes(path_, GetParam().make());
    }
    mcitest::TempDir dir_;
    std::string path_;
};

TEST_P(RefusedFileTest, PassesTheHeaderReader)
{
    AVIFileInit();
    PAVIFILE f = nullptr;
    AVIFILEINFO info{};
    HRESULT r = AVIFileOpenA(&f, path_.c_str(), OF_READ, nullptr);
    if (r == AVIERR_OK) {
        r = AVIFileInfo(f, &info, sizeof info);
        AVIFileRelease(f);
    }
    AVIFileExit();
    EXPECT_EQ(r, AVIERR_OK) << AVIFileErrorText(r);
}

TEST_P(RefusedFileTest, DeviceRefusesAndKeepsNothingOpen)
{
    VideoDevice dev;
    EXPECT_EQ(dev.Open(path_), GetParam().error);
    EXPECT_FALSE(dev.IsOpen());
    EXPECT_EQ(dev.FrameCount(), 0);
    EXPECT_EQ(dev.ShowFrame(0), DeviceError::NotOpen);
}

TEST_P(RefusedFileTest, PlayerRaisesTheDeviceErrorAndOpensAGoodFileAfter)
{
    TMediaPlayer player(nullptr);
    player.SetFileName(path_);
    std::string raised = "(nothing raised)";
    try {
        player.Open();
    } catch (const EMCIDeviceError& e) {
        raised = e.what();
    }
    EXPECT_EQ(raised, MCIErrorText(GetParam().code));
    EXPECT_EQ(player.Error(), GetParam().code);
    EXPECT_FALSE(player.IsOpen());
    EXPECT_THROW((void)player.Length(), EMCIDeviceError);

    const std::string good = dir_.File("good.avi");
    avitest::WriteBytes(good, SmallRaw().bytes);
    player.SetFileName(good);
    player.Open();
    player.SetTimeFormat(tfFrames);
    EXPECT_EQ(player.Length(), 4);
}

INSTANTIATE_TEST_SUITE_P(Hostile, RefusedFileTest, ::testing::ValuesIn(RefusedCases()),
                         [](const auto& info) { return info.param.name; });

TEST(HostileFiles, LongDecodeHoldsOnlyThePicturesItNeeds)
{
    // A few bytes per frame that an RLE decoder paints into a 4096 x 4096 picture (16 MiB each):
    // decoding on to the last frame must not keep every picture it passes.
    constexpr int kFrames = 90, kSide = 4096;
    avitest::AviOptions o;
    o.width = 8;
    o.height = 6;
    o.frames = kFrames;
    auto img = avitest::BuildAvi(o);
    img.bytes.at(Field(img, "strf", kBiBitCount)) = 8;
    avitest::PutLE32(img.bytes, Field(img, "strf", kBiCompression), 1);   // BI_RLE8
    avitest::PutLE32(img.bytes, Field(img, "strf", kBiWidth), kSide);
    avitest::PutLE32(img.bytes, Field(img, "strf", kBiWidth + 4), kSide);
    avitest::PutLE32(img.bytes, Field(img, "avih", kAvihWidth), kSide);
    avitest::PutLE32(img.bytes, Field(img, "avih", kAvihWidth + 4), kSide);
    mcitest::TempDir dir;
    const std::string path = dir.File("rle_4096.avi");
    avitest::WriteBytes(path, img.bytes);

    VideoDevice dev;
    ASSERT_EQ(dev.Open(path), DeviceError::None);
    ASSERT_EQ(dev.FrameCount(), kFrames);
    ASSERT_EQ(dev.Width(), kSide);
    dev.SetDisplaySize(16, 16);
    if (!ResetPeakMemory()) GTEST_SKIP() << "the peak of resident memory cannot be reset here";
    const long before = StatusKiB("VmRSS");
    ASSERT_EQ(dev.ShowFrame(kFrames - 1), DeviceError::None);
    const long grown_mib = (StatusKiB("VmHWM") - before) / 1024;
    // Holding every picture would take about 1.4 GiB; the decoder's own few pictures, and what
    // the allocator keeps of the freed ones, stay far below that.
    EXPECT_LT(grown_mib, 600) << "peak growth in MiB while decoding " << kFrames << " frames";
    EXPECT_EQ(dev.Picture().width(), 16);
}

TEST(HostileFiles, HeaderTagClaimingGigabytesIsNotAllocated)
{
    // A text tag list inside the header whose sizes claim far more than the file holds: reading
    // the header must not reserve (and zero) what the sizes claim.
    avitest::AviOptions o;
    o.width = 8;
    o.height = 6;
    o.frames = 4;
    o.hdrl_junk_bytes = 16;
    auto img = avitest::BuildAvi(o);
    const avitest::AviChunk* junk = img.Find("JUNK");
    ASSERT_NE(junk, nullptr);
    const std::size_t at = junk->offset;
    PutFourcc(img.bytes, at, "LIST");
    avitest::PutLE32(img.bytes, at + 4, 0xFFFFFFF0u);
    PutFourcc(img.bytes, at + 8, "INFO");
    PutFourcc(img.bytes, at + 12, "ISFT");
    avitest::PutLE32(img.bytes, at + 16, 0x74000000u);   // about 1.9 GiB
    mcitest::TempDir dir;
    const std::string path = dir.File("huge_tag.avi");
    avitest::WriteBytes(path, img.bytes);

    if (!ResetPeakMemory()) GTEST_SKIP() << "the peak of resident memory cannot be reset here";
    const long before = StatusKiB("VmRSS");
    VideoDevice dev;
    const DeviceError e = dev.Open(path);
    const long grown_mib = (StatusKiB("VmHWM") - before) / 1024;
    EXPECT_LT(grown_mib, 200) << "peak growth in MiB while reading the header";
    // Whatever the demuxer makes of the rest, the answer is a usable device or a clear error.
    if (e == DeviceError::None) {
        EXPECT_GT(dev.FrameCount(), 0);
        for (int n = 0; n < dev.FrameCount(); ++n) EXPECT_NE(dev.ShowFrame(n), DeviceError::OutOfRange);
    } else {
        EXPECT_TRUE(e == DeviceError::NotAVideo || e == DeviceError::NoVideoStream) << static_cast<int>(e);
        EXPECT_FALSE(dev.IsOpen());
    }
}

// Damage the device accepts: it opens, every frame gets an answer, and the picture always has
// the display size.
struct Accepted {
    std::string name;
    std::function<std::string(const std::string& path)> make;   // returns what failed, or ""
    int frames;
    std::vector<int> undecodable;   // frames that report DecodeFailed
};

std::vector<Accepted> AcceptedCases()
{
    return {
        {"zero_rate_and_scale",
         [](const std::string& path) {
             auto img = SmallRaw();
             avitest::PutLE32(img.bytes, Field(img, "strh", 20), 0);   // scale
             avitest::PutLE32(img.bytes, Field(img, "strh", 24), 0);   // rate
             avitest::WriteBytes(path, img.bytes);
             return std::string();
         },
         4, {}},
        {"first_frame_undecodable",
         [](const std::string& path) {
             mcitest::EncodeOptions o;
             o.encoder = "mjpeg";
             o.width = 16;
             o.height = 16;
             o.frames = 3;
             o.garbage_frames = {0};
             return mcitest::EncodeAvi(path, o);
         },
         3, {0}},
    };
}

class AcceptedFileTest : public ::testing::TestWithParam<Accepted> {};

TEST_P(AcceptedFileTest, EveryFrameAnsweredAtTheDisplaySize)
{
    const Accepted& c = GetParam();
    mcitest::TempDir dir;
    const std::string path = dir.File(c.name + ".avi");
    ASSERT_EQ(c.make(path), "");
    VideoDevice dev;
    ASSERT_EQ(dev.Open(path), DeviceError::None);
    ASSERT_EQ(dev.FrameCount(), c.frames);
    auto check_size = [&](const char* when) {
        EXPECT_EQ(dev.Picture().width(), dev.DisplayWidth()) << when;
        EXPECT_EQ(dev.Picture().height(), dev.DisplayHeight()) << when;
    };
    for (int n : {0, c.frames - 1, c.frames / 2, 0}) {
        const bool bad = std::find(c.undecodable.begin(), c.undecodable.end(), n) != c.undecodable.end();
        EXPECT_EQ(dev.ShowFrame(n), bad ? DeviceError::DecodeFailed : DeviceError::None) << "frame " << n;
        check_size("after a frame");
        // The size follows a change also when no frame could be shown.
        dev.SetDisplaySize(dev.Width() + 3, dev.Height() + 1);
        check_size("after a size change");
        EXPECT_EQ(dev.Picture().width(), dev.Width() + 3);
        dev.SetDisplaySize(0, 0);
        check_size("back at the default size");
    }
}

INSTANTIATE_TEST_SUITE_P(Hostile, AcceptedFileTest, ::testing::ValuesIn(AcceptedCases()),
                         [](const auto& info) { return info.param.name; });

// The frames a user reaches first, as the device fuzzers show them: each is shown or damaged.
void ShowFirstReachedFrames(mci::MediaDevice& dev)
{
    const int n = dev.FrameCount();
    for (const int f : {0, n - 1, n / 2, n / 4}) {
        const mci::DeviceError e = dev.ShowFrame(f);
        EXPECT_TRUE(e == mci::DeviceError::None || e == mci::DeviceError::DecodeFailed) << f;
    }
}

} // namespace

// The frames a user reaches first, as the device fuzzer shows them, end on a damaged VP8 frame
// instead of waiting for ever (the test's time limit catches a hang).
TEST(HostileFiles, DamagedVp8FrameEndsItsDecode)
{
    mcitest::TempDir dir;
    const std::string path = dir.File("damaged_vp8.avi");
    avitest::WriteBytes(path, std::vector<std::uint8_t>(std::begin(kDamagedVp8Avi), std::end(kDamagedVp8Avi)));
    mci::VideoDevice dev;
    ASSERT_EQ(dev.Open(path), mci::DeviceError::None);
    const int n = dev.FrameCount();
    ASSERT_GT(n, 0);
    ShowFirstReachedFrames(dev);
    dev.SetDisplaySize(1 + kDamagedVp8Avi[sizeof kDamagedVp8Avi - 1] % 64, 1 + kDamagedVp8Avi[sizeof kDamagedVp8Avi - 2] % 64);
    const mci::DeviceError e = dev.ShowFrame(n / 2 + 1 < n ? n / 2 + 1 : n - 1);
    EXPECT_TRUE(e == mci::DeviceError::None || e == mci::DeviceError::DecodeFailed);
}

// Frame headers that claim far larger pictures than the stream declares are damage: the
// decoder must not allocate what they claim. The frames a user reaches first, as the fuzzer
// shows them.
TEST(HostileFiles, FrameHeaderClaimingAHugePictureIsNotAllocated)
{
    mcitest::TempDir dir;
    const std::string path = dir.File("huge_frame_vp9.mkv");
    avitest::WriteBytes(path, std::vector<std::uint8_t>(std::begin(kHugeFrameVp9Mkv), std::end(kHugeFrameVp9Mkv)));
    if (!ResetPeakMemory()) GTEST_SKIP() << "the peak of resident memory cannot be reset here";
    const long before = StatusKiB("VmRSS");
    mci::ContainerDevice dev;
    ASSERT_EQ(mcitest::OpenWhole(dev, path), mci::DeviceError::None);
    const int n = dev.FrameCount();
    ASSERT_GT(n, 0);
    ShowFirstReachedFrames(dev);
    const long grown_mib = (StatusKiB("VmHWM") - before) / 1024;
    // Each claimed picture alone is about 380 MB.
    EXPECT_LT(grown_mib, 150) << "peak growth in MiB";
}
