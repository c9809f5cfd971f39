// The video device on real files made by other programs (skipped when the corpus is absent).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <QCryptographicHash>

#include "mci/video_device.h"

using mci::DeviceError;
using mci::VideoDevice;

namespace {

std::string CorpusFile(const std::string& name) { return std::string(FRAMORIX_CORPUS_DIR) + "/" + name; }

struct CorpusCase {
    std::string file;
    int frames;            // frame slots the file really holds
    bool damaged = false;  // some packets decode to nothing
};

// Counts from the files' chunks; the truncated ones hold fewer slots than their headers claim.
const std::vector<CorpusCase> kDecodable = {
    {"uncompressed_dib_bgr24_40x40.avi", 40},  {"cinepak_100x75_pcm.avi", 152},
    {"cinepak_400x187_pcm_truncated.avi", 79}, {"msvideo1_cram16_148x148.avi", 30},
    {"msvideo1_cram8_160x120.avi", 225},       {"msvideo1_200x100_pcm_truncated.avi", 116},
    {"msrle_rle_260x40.avi", 17},              {"msrle_mrle_272x60.avi", 34},
    {"msrle_nullhandler_80x48.avi", 71},       {"mjpeg_32x24_pcm.avi", 20},
    {"mjpeg_ijpg_5x3_mencoder.avi", 3},        {"mpeg4asp_fmp4_320x180_mp3.avi", 30},
    {"xvid_packed_bframes_544x352.avi", 15},   {"xvid_320x240_mp3_virtualdub_odml.avi", 164},
    {"h264_320x240_3frames.avi", 3},           {"h264_smv2_320x240_mp3_virtualdub_odml.avi", 30, true},
};

QByteArray Digest(const QImage& img)
{
    return QCryptographicHash::hash(QByteArrayView(reinterpret_cast<const char*>(img.constBits()), img.sizeInBytes()),
                                    QCryptographicHash::Sha1);
}

class CorpusDeviceTest : public ::testing::TestWithParam<CorpusCase> {
protected:
    void SetUp() override
    {
        if (!std::filesystem::exists(CorpusFile(GetParam().file)))
            GTEST_SKIP() << "corpus file " << GetParam().file << " not found in " << FRAMORIX_CORPUS_DIR;
    }
};

TEST_P(CorpusDeviceTest, OpensAndCountsItsFrames)
{
    VideoDevice dev;
    ASSERT_EQ(dev.Open(CorpusFile(GetParam().file)), DeviceError::None);
    EXPECT_EQ(dev.FrameCount(), GetParam().frames);
    EXPECT_GT(dev.Width(), 0);
    EXPECT_GT(dev.Height(), 0);
}

// Any frame reached by a jump shows the same picture as when it is reached by playing through.
TEST_P(CorpusDeviceTest, RandomAccessMatchesSequentialDecoding)
{
    VideoDevice dev;
    ASSERT_EQ(dev.Open(CorpusFile(GetParam().file)), DeviceError::None);
    const int n = dev.FrameCount();
    std::vector<QByteArray> seq(static_cast<std::size_t>(n));
    std::vector<bool> ok(static_cast<std::size_t>(n));
    int good = 0;
    for (int i = 0; i < n; ++i) {
        ok[static_cast<std::size_t>(i)] = dev.ShowFrame(i) == DeviceError::None;
        good += ok[static_cast<std::size_t>(i)] ? 1 : 0;
        seq[static_cast<std::size_t>(i)] = Digest(dev.Picture());
    }
    EXPECT_GT(good, 0);
    std::vector<int> order = {n - 1, 0, n / 2, n - 2, 1, n / 3, 2 * n / 3, n / 2 + 1, n - 1, n / 4};
    for (int i : order) {
        if (i < 0 || i >= n || !ok[static_cast<std::size_t>(i)]) continue;
        const DeviceError e = dev.ShowFrame(i);
        if (GetParam().damaged) {
            // Pictures of a reordering codec are ranked by counting; packets that give none
            // make the count after them approximate. The device must stay usable.
            EXPECT_TRUE(e == DeviceError::None || e == DeviceError::DecodeFailed);
            EXPECT_FALSE(dev.Picture().isNull());
            continue;
        }
        ASSERT_EQ(e, DeviceError::None) << i;
        EXPECT_EQ(Digest(dev.Picture()), seq[static_cast<std::size_t>(i)]) << GetParam().file << " frame " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusDeviceTest, ::testing::ValuesIn(kDecodable), [](const auto& info) {
    std::string s = info.param.file.substr(0, info.param.file.size() - 4);
    for (char& c : s)
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
    return s;
});

TEST(CorpusDevice, BadFilesGiveClearErrors)
{
    struct Bad {
        std::string file;
        DeviceError error;
    };
    const std::vector<Bad> bad = {{"not_avi_zip_mislabelled.avi", DeviceError::NotAVideo},
                                  {"truncated_inside_hdrl_8k.avi", DeviceError::NotAVideo},
                                  {"audio_only_pcm_s16le.avi", DeviceError::NoVideoStream}};
    for (const Bad& b : bad) {
        if (!std::filesystem::exists(CorpusFile(b.file))) GTEST_SKIP() << "corpus file " << b.file << " not found";
        VideoDevice dev;
        EXPECT_EQ(dev.Open(CorpusFile(b.file)), b.error) << b.file;
        EXPECT_FALSE(dev.IsOpen());
    }
}

} // namespace
