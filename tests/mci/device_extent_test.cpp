// The device opens from the file's own index, reads no further than the RIFF chunks, and stays
// frame-exact when sampling every n-th frame from a fresh start.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <QCryptographicHash>

#include <fcntl.h>
#include <unistd.h>

#include "mci/riff_extent.h"
#include "mci/video_device.h"
#include "tests/mci/mci_fixtures.h"
#include "tests/support/avi_writer.h"

using mci::DeviceError;
using mci::VideoDevice;

namespace {

std::string CorpusFile(const std::string& name) { return std::string(FRAMORIX_CORPUS_DIR) + "/" + name; }

QByteArray Digest(const QImage& img)
{
    return QCryptographicHash::hash(QByteArrayView(reinterpret_cast<const char*>(img.constBits()), img.sizeInBytes()),
                                    QCryptographicHash::Sha1);
}

avitest::AviOptions Raw(int frames, int w = 40, int h = 40)
{
    avitest::AviOptions o;
    o.width = static_cast<std::uint32_t>(w);
    o.height = static_cast<std::uint32_t>(h);
    o.frames = static_cast<std::uint32_t>(frames);
    return o;
}

void ExpectExactFrame(const VideoDevice& dev, int want, int w, int h, const std::string& what)
{
    const QImage& img = dev.Picture();
    ASSERT_EQ(img.width(), w) << what;
    const auto rgb = avitest::RenderFrame(static_cast<std::uint32_t>(want), static_cast<std::uint32_t>(w),
                                          static_cast<std::uint32_t>(h));
    for (int y = 0; y < h; ++y)
        ASSERT_EQ(0, memcmp(img.constScanLine(y), rgb.data() + static_cast<std::size_t>(y) * w * 3,
                            static_cast<std::size_t>(w) * 3))
            << what << ": frame " << want << " row " << y;
}

std::int64_t FileSize(const std::string& p) { return static_cast<std::int64_t>(std::filesystem::file_size(p)); }

void PutLe32(const std::string& path, std::int64_t at, std::uint32_t v)
{
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(at);
    const char b[4] = {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char((v >> 24) & 0xFF)};
    f.write(b, 4);
}

// Sampling at step n from a fresh open (as a capture does) shows the same pictures as playing
// through, on the real files.
TEST(SampledCorpus, EveryNthFrameMatchesPlayingThrough)
{
    const std::vector<std::string> files = {
        "uncompressed_dib_bgr24_40x40.avi", "cinepak_100x75_pcm.avi",   "msvideo1_cram8_160x120.avi",
        "msrle_nullhandler_80x48.avi",      "mjpeg_32x24_pcm.avi",      "mpeg4asp_fmp4_320x180_mp3.avi",
        "xvid_packed_bframes_544x352.avi",  "xvid_320x240_mp3_virtualdub_odml.avi", "h264_320x240_3frames.avi",
        "cinepak_400x187_pcm_truncated.avi", "msvideo1_200x100_pcm_truncated.avi", "msrle_mrle_272x60.avi",
    };
    int tried = 0;
    for (const std::string& name : files) {
        const std::string path = CorpusFile(name);
        if (!std::filesystem::exists(path)) continue;
        ++tried;
        VideoDevice seq;
        ASSERT_EQ(seq.Open(path), DeviceError::None) << name;
        std::vector<QByteArray> want;
        for (int i = 0; i < seq.FrameCount(); ++i) {
            ASSERT_EQ(seq.ShowFrame(i), DeviceError::None) << name << " " << i;
            want.push_back(Digest(seq.Picture()));
        }
        for (int step : {1, 3, 7, 10}) {
            VideoDevice dev;
            ASSERT_EQ(dev.Open(path), DeviceError::None);
            for (int i = 0; i < dev.FrameCount(); i += step) {
                ASSERT_EQ(dev.ShowFrame(i), DeviceError::None) << name << " step " << step << " frame " << i;
                ASSERT_EQ(Digest(dev.Picture()), want[static_cast<std::size_t>(i)])
                    << name << " step " << step << " frame " << i;
            }
        }
    }
    if (tried == 0) GTEST_SKIP() << "no corpus files in " << FRAMORIX_CORPUS_DIR;
}

// Encoded fixtures whose pictures tell their frame number: reordering and intra-only codecs.
TEST(SampledFixtures, EveryNthFrameIsTheNthInPresentationOrder)
{
    mcitest::TempDir dir;
    std::vector<std::pair<std::string, int>> codecs = {{"mpeg4", 2}, {"mjpeg", 0}};
    if (mcitest::HasEncoder("libx264")) codecs.emplace_back("libx264", 3);
    for (const auto& [codec, b] : codecs) {
        mcitest::EncodeOptions o;
        o.encoder = codec;
        o.frames = 45;
        o.max_b_frames = b;
        const std::string path = dir.File(codec + ".avi");
        ASSERT_EQ(mcitest::EncodeAvi(path, o), "") << codec;
        for (int step : {1, 3, 7, 10}) {
            VideoDevice dev;
            ASSERT_EQ(dev.Open(path), DeviceError::None);
            ASSERT_EQ(dev.FrameCount(), o.frames);
            for (int i = 0; i < dev.FrameCount(); i += step) {
                ASSERT_EQ(dev.ShowFrame(i), DeviceError::None) << codec << " step " << step << " frame " << i;
                double err = 0;
                EXPECT_EQ(mcitest::NearestFrame(dev.Picture(), o.frames, &err), i) << codec << " step " << step;
                EXPECT_LT(err, 1.5) << codec << " step " << step << " frame " << i;
            }
        }
    }
}

// Opening takes the slots from the index: a few kilobytes read, whatever the file's size, and
// the same table as a scan of a file without an index gives.
TEST(DeviceOpen, ReadsTheIndexNotThePackets)
{
    mcitest::TempDir dir;
    struct Case {
        std::string name;
        bool idx1, opendml;
        std::vector<std::uint32_t> empty;
    };
    const std::vector<Case> cases = {
        {"idx1", true, false, {}},
        {"idx1_empty", true, false, {0, 5, 6, 50, 51}},
        {"opendml", true, true, {3, 60}},
        {"no_index", false, false, {5, 60}},
    };
    for (const Case& c : cases) {
        auto o = Raw(100, 160, 120);
        o.idx1 = c.idx1;
        o.opendml = c.opendml;
        o.empty_frames = c.empty;
        const std::string path = dir.File(c.name + ".avi");
        avitest::WriteAviFile(path, o);
        VideoDevice dev;
        ASSERT_EQ(dev.Open(path), DeviceError::None) << c.name;
        EXPECT_EQ(dev.FrameCount(), 100) << c.name;
        const std::int64_t read = dev.Stats().bytes_read;
        if (c.idx1 || c.opendml)
            EXPECT_LT(read, FileSize(path) / 10) << c.name << ": the open read the packets";
        else
            EXPECT_GT(read, FileSize(path) / 2) << c.name << ": without an index the chunks are walked";
        for (int n : {0, 1, 5, 6, 7, 50, 96, 97, 99}) {
            int want = n;
            while (want > 0 && std::find(c.empty.begin(), c.empty.end(), static_cast<std::uint32_t>(want)) != c.empty.end())
                --want;
            ASSERT_EQ(dev.ShowFrame(n), DeviceError::None) << c.name << " " << n;
            if (want == 0 && !c.empty.empty() && c.empty.front() == 0) continue;   // black before the first
            ExpectExactFrame(dev, want, 160, 120, c.name);
        }
    }
}

// A 3-frame AVI followed by 4 GiB of zeros (a recovered disk image) opens at once: the demuxer
// never reads past the RIFF chunks, whether their size is right or was left at 0.
TEST(DeviceOpen, FileMuchLargerThanItsRiffIsReadOnlyToItsEnd)
{
    mcitest::TempDir dir;
    for (const bool bad_size : {false, true}) {
        const std::string path = dir.File(bad_size ? "zero_size.avi" : "trailing.avi");
        avitest::WriteAviFile(path, Raw(3));
        const std::int64_t avi_bytes = FileSize(path);
        if (bad_size) PutLe32(path, 4, 0);
        const std::int64_t big = avi_bytes + (std::int64_t{4} << 30);
        ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(big)), 0) << "cannot make a sparse file here";

        const int fd = ::open(path.c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(mci::RiffExtent(fd, big), avi_bytes) << (bad_size ? "walked" : "declared");
        ::close(fd);

        VideoDevice dev;
        ASSERT_EQ(dev.Open(path), DeviceError::None) << path;
        EXPECT_EQ(dev.FrameCount(), 3);
        for (int n : {2, 0, 1}) {
            ASSERT_EQ(dev.ShowFrame(n), DeviceError::None);
            ExpectExactFrame(dev, n, 40, 40, path);
        }
        EXPECT_LE(dev.Stats().bytes_read, avi_bytes) << "read past the end of the RIFF chunks";
        EXPECT_GT(dev.Stats().bytes_read, 0);
    }
}

// A chunk the walk cannot pass between the header and the frames (an id renamed to zeros, as the
// mutation sweep makes them) leaves the RIFF's size in force: the demuxer reads past the chunk,
// so the device opens what the header reader reads. Where the RIFF claims more than the file
// (a copy cut short), the extent is the whole file.
TEST(RiffExtent, ADamagedChunkBeforeTheFramesKeepsTheRiffsSize)
{
    mcitest::TempDir dir;
    const std::string path = dir.File("renamed.avi");
    avitest::WriteAviFile(path, Raw(3));
    std::string bytes;
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const std::size_t movi = bytes.find("movi");
    ASSERT_NE(movi, std::string::npos);
    ASSERT_GE(movi, 8u);
    bytes.insert(movi - 8, std::string("\0\0\0\0\x08\0\0\0JUNKJUNK", 16));
    const std::uint32_t riff = static_cast<std::uint32_t>(bytes.size() - 8);
    for (int i = 0; i < 4; ++i) bytes[4 + static_cast<std::size_t>(i)] = static_cast<char>((riff >> (8 * i)) & 0xFF);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    const std::int64_t size = FileSize(path);

    int fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(mci::RiffExtent(fd, size), size);
    ::close(fd);
    VideoDevice dev;
    ASSERT_EQ(dev.Open(path), DeviceError::None);
    EXPECT_EQ(dev.FrameCount(), 3);
    for (int n : {2, 0, 1}) {
        ASSERT_EQ(dev.ShowFrame(n), DeviceError::None);
        ExpectExactFrame(dev, n, 40, 40, path);
    }
    dev.Close();

    // Cut inside the last frame: the RIFF now claims more than there is.
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(size - 2000)), 0);
    fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(mci::RiffExtent(fd, size - 2000), size - 2000);
    ::close(fd);
    ASSERT_EQ(dev.Open(path), DeviceError::None);
    ASSERT_EQ(dev.ShowFrame(0), DeviceError::None);
    ExpectExactFrame(dev, 0, 40, 40, path + " cut");
}

// The extent of damaged and odd starts: never past the file, the whole file where it is no RIFF.
TEST(RiffExtent, OddFiles)
{
    mcitest::TempDir dir;
    struct Case {
        std::string name;
        std::string bytes;
        std::int64_t want;
    };
    const std::string riff_small = std::string("RIFF\x04\0\0\0AVI ", 12) + std::string(20, '\0');
    const std::string not_riff = "hello, this is not an AVI file at all";
    const std::string riff_huge = std::string("RIFF\xF0\xFF\xFF\x7F" "AVI " "LIST\x04\0\0\0hdrl", 24);
    const std::vector<Case> cases = {
        {"empty", "", 0},
        {"not_riff", not_riff, static_cast<std::int64_t>(not_riff.size())},
        {"riff_small", riff_small, 12},
        {"riff_huge", riff_huge, static_cast<std::int64_t>(riff_huge.size())},
    };
    for (const Case& c : cases) {
        const std::string path = dir.File(c.name);
        std::ofstream(path, std::ios::binary) << c.bytes;
        const int fd = ::open(path.c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(mci::RiffExtent(fd, static_cast<std::int64_t>(c.bytes.size())), c.want) << c.name;
        ::close(fd);
    }
}

// What the open asks the kernel for ahead: the continuation after the first RIFF and every
// stream's standard index chunks, as the super indexes name them; a lying super index names
// nothing outside the file and no more than its chunk holds.
TEST(RiffExtent, IndexChunkRangesAreTheOpenDmlIndexes)
{
    mcitest::TempDir dir;
    const std::string path = dir.File("odml.avi");
    auto o = Raw(20);
    o.opendml = true;
    o.audio = true;
    avitest::WriteAviFile(path, o);
    std::string bytes;
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    const auto size = static_cast<std::int64_t>(bytes.size());
    auto ranges_of = [&](const std::string& file) {
        const int fd = ::open(file.c_str(), O_RDONLY);
        EXPECT_GE(fd, 0);
        auto r = mci::IndexChunkRanges(fd, static_cast<std::int64_t>(std::filesystem::file_size(file)));
        ::close(fd);
        return r;
    };
    const auto ranges = ranges_of(path);
    // The AVIX header, then two streams' indexes in two segments.
    ASSERT_EQ(ranges.size(), 5u);
    const std::int64_t riff_end = 8 + static_cast<std::int64_t>(static_cast<unsigned char>(bytes[4]) |
                                                               (static_cast<unsigned char>(bytes[5]) << 8) |
                                                               (static_cast<unsigned char>(bytes[6]) << 16));
    EXPECT_EQ(ranges[0].pos, riff_end);
    EXPECT_EQ(bytes.substr(static_cast<std::size_t>(riff_end), 4), "RIFF");
    std::vector<std::string> ids;
    for (std::size_t i = 1; i < ranges.size(); ++i) {
        ASSERT_LE(ranges[i].pos + ranges[i].size, size);
        ids.push_back(bytes.substr(static_cast<std::size_t>(ranges[i].pos), 4));
    }
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<std::string>{"ix00", "ix00", "ix01", "ix01"}));

    // The first super index claims 2^32 - 1 entries, its first far past the end of the file.
    const std::size_t indx = bytes.find("indx");
    ASSERT_NE(indx, std::string::npos);
    PutLe32(path, static_cast<std::int64_t>(indx) + 12, 0xFFFFFFFFu);
    PutLe32(path, static_cast<std::int64_t>(indx) + 32 + 4, 0x7FFFFFFFu);
    const auto lying = ranges_of(path);
    EXPECT_EQ(lying.size(), ranges.size() - 1) << "a range for the entry past the end, or for slots unused";
    for (const auto& r : lying) {
        EXPECT_GE(r.pos, 0);
        EXPECT_LE(r.pos + r.size, size);
    }

    const std::string other = dir.File("not_avi");
    std::ofstream(other, std::ios::binary) << "hello, this is not an AVI file at all";
    EXPECT_TRUE(ranges_of(other).empty());
}

} // namespace

namespace {

// Shrunk YUV pictures are converted in blocks of pixels and the rest one by one: the last
// columns come out as close to the picture as the rest (the worst column elsewhere is an edge of
// the test picture, softened by the scaler).
TEST(DeviceScaling, ShrunkPicturesAreRightToTheLastColumn)
{
    mcitest::TempDir dir;
    for (const std::string codec : {"mjpeg", "mpeg4"}) {
        mcitest::EncodeOptions o;
        o.encoder = codec;
        o.width = 96;
        o.height = 72;
        o.frames = 6;
        const std::string path = dir.File(codec + ".avi");
        ASSERT_EQ(mcitest::EncodeAvi(path, o), "");
        VideoDevice dev;
        ASSERT_EQ(dev.Open(path), DeviceError::None);
        for (const auto& [w, h] : {std::pair{37, 29}, std::pair{61, 45}, std::pair{80, 60}, std::pair{47, 35}}) {
            dev.SetDisplaySize(w, h);
            ASSERT_EQ(dev.ShowFrame(4), DeviceError::None);
            const QImage& img = dev.Picture();
            ASSERT_EQ(img.width(), w);
            ASSERT_EQ(img.format(), QImage::Format_RGB888);
            EXPECT_EQ(mcitest::NearestFrame(img, o.frames), 4) << codec << " " << w << "x" << h;
            const auto want = avitest::RenderFrame(4, static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h));
            // The middle rows of the last columns show the frame's own colour, channel by channel.
            for (int x = w - 9; x < w; ++x)
                for (int c = 0; c < 3; ++c) {
                    double sum = 0;
                    int rows = 0;
                    for (int y = h / 4 + 2; y < 3 * h / 4 - 2; ++y, ++rows)
                        sum += std::abs(int(img.constScanLine(y)[3 * x + c]) -
                                        int(want[(static_cast<std::size_t>(y) * w + x) * 3 + c]));
                    EXPECT_LT(sum / rows, 3.0) << codec << " " << w << "x" << h << ": column " << x << " channel " << c;
                }
        }
    }
}

} // namespace
