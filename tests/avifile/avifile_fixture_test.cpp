// Header facts of files made by the fixture writer, read through the public functions.
#include "test_util.h"

#include <gtest/gtest.h>

using namespace avifile_test;
using avitest::AviOptions;

namespace {

// Each case pairs options for the AVI writer with the seven numbers the reader must give back. The
// table runs twice, once as a file through the public functions and once as bytes in memory
// through the parser, and both runs end in ExpectFacts, so the two paths are held to the same
// numbers. The file run also checks capabilities, index flag and type text. A separate test cuts
// one image at many places behind its header list.
struct Expected {
    DWORD max_bytes_per_sec, streams, width, height, scale, rate, length;
};

struct FixtureCase {
    const char* name;
    AviOptions options;
    Expected expect;
};

// Takes rate before scale, while Expected lists scale before rate: 30000, 1001 here becomes 1001,
// 30000 there.
AviOptions Opt(std::uint32_t w, std::uint32_t h, std::uint32_t rate, std::uint32_t scale, std::uint32_t frames)
{
    AviOptions o;
    o.width = w;
    o.height = h;
    o.rate = rate;
    o.scale = scale;
    o.frames = frames;
    o.max_bytes_per_sec = 1000 + w; // a value of our choosing, so the field is told apart
    return o;
}

std::vector<FixtureCase> Cases()
{
    std::vector<FixtureCase> v;
    v.push_back({"plain_25fps", Opt(32, 24, 25, 1, 10), {1032, 1, 32, 24, 1, 25, 10}});
    v.push_back({"ntsc", Opt(64, 48, 30000, 1001, 7), {1064, 1, 64, 48, 1001, 30000, 7}});
    {
        AviOptions o = Opt(16, 8, 15, 2, 9);
        o.audio = true;
        v.push_back({"with_pcm_audio", o, {1016, 2, 16, 8, 2, 15, 9}});
    }
    {
        AviOptions o = Opt(8, 6, 25, 1, 12);
        o.opendml = true;
        o.first_segment_frames = 5; // avih says 5, strh and dmlh 12
        v.push_back({"opendml_two_segments", o, {1008, 1, 8, 6, 1, 25, 12}});
    }
    {
        AviOptions o = Opt(8, 6, 25, 1, 12);
        o.opendml = true;
        o.audio = true;
        o.first_segment_frames = 4;
        o.strh_length = 4; // a stream length that counts the first segment only
        // The stream length and the first segment both stand at 4, so the expected 12 has to come
        // from the dmlh total.
        v.push_back({"opendml_dmlh_counts_all", o, {1008, 2, 8, 6, 1, 25, 12}});
    }
    {
        AviOptions o = Opt(8, 6, 10, 1, 6);
        o.avih_total_frames = 40; // main header larger than the stream header
        v.push_back({"avih_total_largest", o, {1008, 1, 8, 6, 1, 10, 40}});
    }
    {
        AviOptions o = Opt(8, 6, 10, 1, 6);
        o.avih_total_frames = 2;
        o.strh_length = 33;
        // The largest count wins, whichever header holds it: 2 in avih against 33 in strh gives
        // 33, and 40 against 6 in the case before gives 40.
        v.push_back({"strh_length_largest", o, {1008, 1, 8, 6, 1, 10, 33}});
    }
    {
        AviOptions o = Opt(0, 0, 25, 1, 5);
        o.video = false;
        // Without video the rate and scale come from the frame period in microseconds: 40000 over
        // 1000000 is 0.04 s a frame, or 25 a second.
        o.usec_per_frame = 40000;
        o.max_bytes_per_sec = 16000;
        v.push_back({"audio_only", o, {16000, 1, 0, 0, 40000, 1000000, 5}});
    }
    {
        AviOptions o = Opt(5, 3, 25, 1, 4);
        o.empty_frames = {1, 2};
        o.idx1 = false;
        // Both junk sizes are odd, and RIFF pads an odd chunk to an even length, so the reader
        // must step over the pad byte to find the next chunk.
        o.leading_junk_bytes = 7;
        o.hdrl_junk_bytes = 13;
        v.push_back({"odd_junk_empty_frames_no_index", o, {1005, 1, 5, 3, 1, 25, 4}});
    }
    {
        AviOptions o = Opt(8, 8, 0, 1, 3);
        v.push_back({"zero_rate_read_as_is", o, {1008, 1, 8, 8, 1, 0, 3}});
    }
    {
        AviOptions o = Opt(8, 8, 25, 0, 3);
        v.push_back({"zero_scale_read_as_is", o, {1008, 1, 8, 8, 0, 25, 3}});
    }
    {
        AviOptions o = Opt(8, 8, 25, 1, 0);
        o.max_bytes_per_sec = 4294967295u;
        // The file has one stream but its main header claims 7, and 7 is expected: the count is
        // reported as declared, not counted from the stream lists.
        o.avih_streams = 7;
        v.push_back({"extreme_values_no_frames", o, {4294967295u, 7, 8, 8, 1, 25, 0}});
    }
    return v;
}

void PrintTo(const FixtureCase& c, std::ostream* os) { *os << c.name; }

class FixtureFacts : public ::testing::TestWithParam<FixtureCase> {};

void ExpectFacts(const AVIFILEINFO& info, const Expected& e)
{
    EXPECT_EQ(info.dwMaxBytesPerSec, e.max_bytes_per_sec);
    EXPECT_EQ(info.dwStreams, e.streams);
    EXPECT_EQ(info.dwWidth, e.width);
    EXPECT_EQ(info.dwHeight, e.height);
    EXPECT_EQ(info.dwScale, e.scale);
    EXPECT_EQ(info.dwRate, e.rate);
    EXPECT_EQ(info.dwLength, e.length);
}

TEST_P(FixtureFacts, FileGivesItsHeaderFacts)
{
    const FixtureCase& c = GetParam();
    TempDir dir;
    const std::string path = dir.File("f.avi");
    avitest::WriteAviFile(path, c.options);
    AVIFILEINFO info;
    ASSERT_EQ(OpenAndInfo(path, info), AVIERR_OK);
    ExpectFacts(info, c.expect);
    EXPECT_EQ(info.dwCaps & AVIFILECAPS_CANREAD, AVIFILECAPS_CANREAD);
    EXPECT_EQ(info.dwEditCount, 0u);
    // Checked both ways: a file written without idx1 must leave the flag clear.
    EXPECT_EQ(info.dwFlags & AVIFILEINFO_HASINDEX, c.options.idx1 ? AVIFILEINFO_HASINDEX : 0u);
    EXPECT_EQ(std::string(info.szFileType), c.options.opendml ? "AVI (OpenDML)" : "AVI");
}

TEST_P(FixtureFacts, MemoryBufferGivesTheSameFacts)
{
    const FixtureCase& c = GetParam();
    HRESULT r = 0;
    const AVIFILEINFO info = ParseBytes(avitest::BuildAvi(c.options).bytes, &r);
    ASSERT_EQ(r, AVIERR_OK);
    ExpectFacts(info, c.expect);
}

// The names go to GoogleTest unchanged, so a new case needs a unique one made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Writer, FixtureFacts, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// A file cut anywhere after its header list still has a readable header.
TEST(FixtureTruncation, CutInFrameDataStillReadsTheHeader)
{
    AviOptions o = Opt(16, 16, 25, 1, 6);
    o.audio = true;
    o.opendml = true;
    const avitest::AviImage img = avitest::BuildAvi(o);
    const avitest::AviChunk* hdrl = img.Find("LIST:hdrl");
    ASSERT_NE(hdrl, nullptr);
    // Starts right at the end of the header list, the shortest cut that keeps it whole. The odd
    // step of 97 makes the cuts fall on even and odd offsets in turn.
    for (std::size_t cut = hdrl->end(); cut <= img.bytes.size(); cut += 97) {
        std::vector<std::uint8_t> part(img.bytes.begin(), img.bytes.begin() + static_cast<std::ptrdiff_t>(cut));
        HRESULT r = 0;
        const AVIFILEINFO info = ParseBytes(part, &r);
        ASSERT_EQ(r, AVIERR_OK) << "cut at " << cut;
        // All six frames are expected even where the cut has removed their data, since the length
        // comes from the headers.
        EXPECT_EQ(info.dwLength, 6u);
        EXPECT_EQ(info.dwWidth, 16u);
    }
}

} // namespace
