// The real files of the corpus, checked against their ffprobe facts.
#include "test_util.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>

using namespace avifile_test;

namespace {

// Checks what the AVI reader reports for real files against two sources. The table gives each file
// its expected result and the numbers read by hand; Probe finds the rest by text search in the
// ffprobe JSON file of the same stem. OpenAndInfo fills an AVIFILEINFO, and a hand-read width,
// height or length takes the place of ffprobe's number where the table sets one. Two further tests
// pin fixed numbers for single files. A test whose AVI file is absent is skipped, not failed.
const std::filesystem::path kCorpus = FRAMORIX_CORPUS_DIR;

// A file that cannot be opened gives an empty string, from which Probe makes facts with no video
// and zero streams.
std::string ReadText(const std::filesystem::path& p)
{
    std::ifstream f(p);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// The value of "key" (string or number) after position from in ffprobe's JSON, before stop.
std::optional<std::string> JsonValue(const std::string& json, const std::string& key, std::size_t from,
                                     std::size_t stop = std::string::npos)
{
    // The opening quote is part of the pattern, so a search for width does not stop at
    // "coded_width". The colon and single space follow ffprobe's own layout.
    const std::size_t k = json.find("\"" + key + "\": ", from);
    if (k == std::string::npos || k >= stop)
        return std::nullopt;
    // Steps over the two quotes, the colon and the space as well as the key: for width the value
    // starts 9 characters after k.
    std::size_t v = k + key.size() + 4;
    if (json[v] == '"') {
        const std::size_t e = json.find('"', v + 1);
        return json.substr(v + 1, e - v - 1);
    }
    // A bare number ends at the comma, or at the newline or brace when it is the last member of
    // its object.
    const std::size_t e = json.find_first_of(",\n}", v);
    return json.substr(v, e - v);
}

struct ProbeFacts {
    std::uint64_t width = 0, height = 0, frames = 0, tb_num = 0, tb_den = 0, streams = 0;
    bool has_video = false;
};

ProbeFacts Probe(const std::string& name)
{
    const std::string json = ReadText(kCorpus / "ffprobe" / (std::filesystem::path(name).stem().string() + ".json"));
    ProbeFacts f;
    // The stream count is looked up from the format section on; without that section the search
    // starts at the beginning.
    const std::size_t fmt = json.find("\"format\": {");
    if (auto n = JsonValue(json, "nb_streams", fmt == std::string::npos ? 0 : fmt))
        f.streams = std::stoull(*n);
    // Only the first video stream is used. Without one ahead of the format section has_video stays
    // false, and the test takes its branch for files without video.
    const std::size_t v = json.find("\"codec_type\": \"video\"");
    if (v == std::string::npos || v > fmt)
        return f;
    f.has_video = true;
    // The next stream's index bounds the search, so a field this stream lacks is not taken from
    // the one after it. For the last stream stop is npos and sets no bound.
    const std::size_t stop = json.find("\"index\": ", v);
    f.width = std::stoull(JsonValue(json, "width", v, stop).value_or("0"));
    f.height = std::stoull(JsonValue(json, "height", v, stop).value_or("0"));
    f.frames = std::stoull(JsonValue(json, "nb_frames", v, stop).value_or("0"));
    // The time base is a fraction in text: "1001/30000" gives tb_num 1001 and tb_den 30000.
    const std::string tb = JsonValue(json, "time_base", v, stop).value_or("0/0");
    f.tb_num = std::stoull(tb.substr(0, tb.find('/')));
    f.tb_den = std::stoull(tb.substr(tb.find('/') + 1));
    return f;
}

struct CorpusCase {
    const char* file;
    HRESULT result;
    // Facts that ffprobe does not report, or reports from elsewhere than the main header; read
    // from the headers by hand.
    DWORD max_bytes_per_sec;
    // Empty means that ffprobe's number is expected. A set 0 is different: it demands a zero in
    // the record, as for the file whose avih has no size.
    std::optional<DWORD> width, height; // when the main header differs from the stream format
    std::optional<DWORD> length;        // when the main header counts more than the stream
};

// The columns follow CorpusCase: file, result, bytes per second, width, height, length. Where the
// result is an error, the columns after it are not compared.
const CorpusCase kCases[] = {
    {"uncompressed_dib_bgr24_40x40.avi", AVIERR_OK, 72000, {}, {}, {}},
    {"msrle_rle_260x40.avi", AVIERR_OK, 0, {}, {}, {}},
    {"msrle_nullhandler_80x48.avi", AVIERR_OK, 5988, {}, {}, {}},
    {"msrle_mrle_272x60.avi", AVIERR_OK, 9220, {}, {}, {}},
    {"msvideo1_cram16_148x148.avi", AVIERR_OK, 0, {}, {}, {}},
    {"msvideo1_cram8_160x120.avi", AVIERR_OK, 575488, {}, {}, {}},
    {"msvideo1_200x100_pcm_truncated.avi", AVIERR_OK, 153600, {}, {}, {}},
    {"cinepak_100x75_pcm.avi", AVIERR_OK, 17955, {}, {}, {}},
    {"cinepak_400x187_pcm_truncated.avi", AVIERR_OK, 161220, {}, {}, {}},
    {"indeo4_iv41_160x120.avi", AVIERR_OK, 0, {}, {}, {}},
    {"msmpeg4v1_352x240_virtualdub_odml.avi", AVIERR_OK, 0, {}, {}, {}},
    {"h264_smv2_320x240_mp3_virtualdub_odml.avi", AVIERR_OK, 98363, {}, {}, {}},
    {"h264_320x240_3frames.avi", AVIERR_OK, 0, {}, {}, {}},
    {"xvid_320x240_mp3_virtualdub_odml.avi", AVIERR_OK, 44903, {}, {}, {}},
    {"xvid_packed_bframes_544x352.avi", AVIERR_OK, 125041, {}, {}, {}},
    {"mpeg4asp_fmp4_320x180_mp3.avi", AVIERR_OK, 26000, {}, {}, {}},
    {"mpeg2_vcr2_176x144_pcm.avi", AVIERR_OK, 125872, {}, {}, 158u},   // avih 158, strh 157
    {"tscc_548x400_mulaw.avi", AVIERR_OK, 66979, {}, {}, {}},
    {"mjpeg_32x24_pcm.avi", AVIERR_OK, 57000, {}, {}, {}},
    {"mjpeg_ijpg_5x3_mencoder.avi", AVIERR_OK, 0, 0u, 0u, {}},          // avih leaves the size 0
    {"mjpeg_pentax_kx_pcm_headeronly_odml_indx.avi", AVIERR_OK, 0, {}, {}, {}},
    {"mjpeg_canon_pcm_headeronly.avi", AVIERR_OK, 206024, {}, {}, {}},
    {"audio_only_pcm_s16le.avi", AVIERR_OK, 88200, {}, {}, {}},
    {"not_avi_zip_mislabelled.avi", AVIERR_NOTAVI, 0, {}, {}, {}},
};

// GoogleTest finds this by argument lookup and names the file in its messages instead of dumping
// the bytes of the struct.
void PrintTo(const CorpusCase& c, std::ostream* os) { *os << c.file; }

class Corpus : public ::testing::TestWithParam<CorpusCase> {};

TEST_P(Corpus, HeaderFactsMatchFfprobe)
{
    const CorpusCase& c = GetParam();
    const std::filesystem::path file = kCorpus / c.file;
    if (!std::filesystem::exists(file))
        GTEST_SKIP() << "AVI corpus not found at " << kCorpus << " (set FRAMORIX_CORPUS_DIR)";
    AVIFILEINFO info;
    const HRESULT r = OpenAndInfo(file.string(), info);
    ASSERT_EQ(r, c.result) << AVIFileErrorText(r);
    // A file that is rightly refused has no header facts, so its JSON is not read either.
    if (r != AVIERR_OK)
        return;
    const ProbeFacts p = Probe(c.file);
    EXPECT_EQ(info.dwMaxBytesPerSec, c.max_bytes_per_sec);
    EXPECT_EQ(info.dwStreams, p.streams);
    if (p.has_video) {
        EXPECT_EQ(info.dwWidth, c.width.value_or(static_cast<DWORD>(p.width)));
        EXPECT_EQ(info.dwHeight, c.height.value_or(static_cast<DWORD>(p.height)));
        EXPECT_EQ(info.dwLength, c.length.value_or(static_cast<DWORD>(p.frames)));
        // ffprobe gives the time base reduced: scale / rate = tb_num / tb_den.
        ASSERT_NE(info.dwRate, 0u);
        // Multiplying crosswise compares the fractions without division: 2/50 matches 1/25 because
        // 2 * 25 = 50 * 1. The 64-bit operands keep the product of two 32-bit fields from
        // wrapping.
        EXPECT_EQ(std::uint64_t{info.dwScale} * p.tb_den, std::uint64_t{info.dwRate} * p.tb_num)
            << info.dwScale << "/" << info.dwRate << " vs " << p.tb_num << "/" << p.tb_den;
    } else {
        // No video: the main header's frame period, which this file leaves 0.
        EXPECT_EQ(info.dwRate, 1000000u);
        EXPECT_EQ(info.dwScale, 0u);
        EXPECT_EQ(info.dwWidth, 0u);
        EXPECT_EQ(info.dwHeight, 0u);
        EXPECT_EQ(info.dwLength, 0u);
    }
}

// GoogleTest takes only letters, digits and underscores in these names, so other characters become
// underscores. Two files whose stems become equal this way would clash. The cast is needed because
// isalnum is undefined for negative char values.
INSTANTIATE_TEST_SUITE_P(Files, Corpus, ::testing::ValuesIn(kCases), [](const auto& info) {
    std::string n = std::filesystem::path(info.param.file).stem().string();
    for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return n;
});

// The crosswise check above would also accept 2002/60000 or any other multiple, so the exact pair
// is pinned here.
TEST(CorpusSpecific, NtscStreamKeepsItsRateAndScale)
{
    const std::filesystem::path file = kCorpus / "mpeg4asp_fmp4_320x180_mp3.avi";
    if (!std::filesystem::exists(file))
        GTEST_SKIP() << "AVI corpus not found at " << kCorpus;
    AVIFILEINFO info;
    ASSERT_EQ(OpenAndInfo(file.string(), info), AVIERR_OK);
    EXPECT_EQ(info.dwRate, 30000u);
    EXPECT_EQ(info.dwScale, 1001u);
}

// The first 8 KiB of a file, cut inside the audio stream's list: ffprobe gives up on it, but the
// main header and the whole video stream list are there, and are read as far as the file goes.
TEST(CorpusSpecific, HeaderListCutShortIsReadAsFarAsItGoes)
{
    const std::filesystem::path file = kCorpus / "truncated_inside_hdrl_8k.avi";
    if (!std::filesystem::exists(file))
        GTEST_SKIP() << "AVI corpus not found at " << kCorpus;
    AVIFILEINFO info;
    ASSERT_EQ(OpenAndInfo(file.string(), info), AVIERR_OK);
    EXPECT_EQ(info.dwMaxBytesPerSec, 25000u);
    EXPECT_EQ(info.dwStreams, 2u);
    EXPECT_EQ(info.dwWidth, 96u);
    EXPECT_EQ(info.dwHeight, 54u);
    EXPECT_EQ(info.dwRate, 15u);
    EXPECT_EQ(info.dwScale, 1u);
    EXPECT_EQ(info.dwLength, 51u);
    EXPECT_STREQ(info.szFileType, "AVI");
}

} // namespace
