// Damaged, truncated and foreign files: each gives its own result, never a crash.
#include "test_util.h"

#include <gtest/gtest.h>

#include <functional>

using namespace avifile_test;
using avitest::AviChunk;
using avitest::AviImage;
using avitest::AviOptions;

namespace {

// Feeds damaged AVI files to the parser and checks the result code and, where a file can still be
// read, the facts. Base builds the sound image they start from: 12 by 10 pixels, 4 frames, with
// sound, OpenDML lists and 3 bytes of junk in the header list. The image also lists its chunks, so
// tests find offsets by name and do not fix them in numbers. Cut tests shorten the bytes, the
// Mutated suite applies one table entry to a copy and compares with the undamaged parse, and the
// last tests write small or very long files by hand.
AviImage Base()
{
    AviOptions o;
    o.width = 12;
    o.height = 10;
    o.frames = 4;
    o.audio = true;
    o.opendml = true;
    o.hdrl_junk_bytes = 3;
    return avitest::BuildAvi(o);
}

// For tests that need the result code alone; the parsed record is dropped.
HRESULT Parse(const std::vector<std::uint8_t>& b)
{
    HRESULT r = 0;
    ParseBytes(b, &r);
    return r;
}

// A cut before the end of the video stream's header is a damaged header; one inside the first
// bytes is not an AVI; after it, the lists cut short are read as far as the file goes.
TEST(Truncated, EveryCutBeforeTheEndOfTheHeaderList)
{
    const AviImage img = Base();
    const AviChunk* hdrl = img.Find("LIST:hdrl");
    const AviChunk* strh = img.Find("strh");
    ASSERT_NE(hdrl, nullptr);
    ASSERT_NE(strh, nullptr);
    // Tries every length from 0 to one byte short of the header list's end; the full list is
    // checked after the loop.
    for (std::size_t cut = 0; cut < hdrl->end(); ++cut) {
        const std::vector<std::uint8_t> part(img.bytes.begin(), img.bytes.begin() + static_cast<std::ptrdiff_t>(cut));
        // Fewer than 4 bytes cannot hold the RIFF mark, so the file is foreign. From 4 bytes on it
        // counts as a damaged AVI, even at 4 to 11 where the form type is still incomplete. Once
        // the video's strh is whole, the rest of the list may be missing.
        const HRESULT want = cut < 4 ? AVIERR_NOTAVI : cut < strh->end() ? AVIERR_BADHEADER : AVIERR_OK;
        HRESULT r = 0;
        const AVIFILEINFO info = ParseBytes(part, &r);
        ASSERT_EQ(r, want) << "cut at " << cut;
        if (r == AVIERR_OK) {
            // Width and length must already be right here, so they may not depend on chunks that
            // follow the video's strh.
            ASSERT_EQ(info.dwWidth, 12u) << "cut at " << cut;
            ASSERT_EQ(info.dwLength, 4u) << "cut at " << cut;
        }
    }
    const std::vector<std::uint8_t> whole_header(img.bytes.begin(), img.bytes.begin() + static_cast<std::ptrdiff_t>(hdrl->end()));
    EXPECT_EQ(Parse(whole_header), AVIERR_OK);
}

// The same at each chunk boundary, through real files.
TEST(Truncated, AtEachChunkBoundaryOnDisk)
{
    const AviImage img = Base();
    const AviChunk* hdrl = img.Find("LIST:hdrl");
    ASSERT_NE(hdrl, nullptr);
    TempDir dir;
    int checked = 0;
    for (const AviChunk& c : img.chunks) {
        // Three cuts for each chunk: before it, after its 8 bytes of id and size, and behind its
        // data.
        for (std::size_t cut : {c.offset, c.offset + 8, c.end()}) {
            if (cut > img.bytes.size())
                continue;
            const std::string path = dir.File("cut" + std::to_string(cut) + ".avi");
            avitest::WriteBytes(path, std::vector<std::uint8_t>(img.bytes.begin(), img.bytes.begin() + static_cast<std::ptrdiff_t>(cut)));
            AVIFILEINFO info;
            const HRESULT r = OpenAndInfo(path, info);
            // Comparing with 0 is enough here, where the test above needs 4: the first boundary
            // after 0 is at 8, behind the RIFF id and size.
            const HRESULT want = cut == 0 ? AVIERR_NOTAVI : cut < img.Find("strh")->end() ? AVIERR_BADHEADER : AVIERR_OK;
            EXPECT_EQ(r, want) << c.id << " cut at " << cut;
            if (r != AVIERR_OK) {
                // After a failure the whole record must be zero, so a caller never sees facts from
                // a half-read file.
                const AVIFILEINFO zero{};
                EXPECT_EQ(std::memcmp(&info, &zero, sizeof info), 0) << "record not left zero";
            }
            ++checked;
        }
    }
    // Keeps the test from passing on an image with hardly any chunks: at three cuts a chunk, more
    // than 20 needs at least seven chunks.
    EXPECT_GT(checked, 20);
}

// One kind of damage and what it must lead to. The function gets the sound image for finding
// offsets and a separate copy of its bytes to change. The name becomes part of the test's name, so
// it must be unique and hold just letters, digits and underscores; a name beginning with "zero_"
// also loosens the comparison of rate and scale.
struct Mutation {
    std::string name;
    std::function<void(const AviImage&, std::vector<std::uint8_t>&)> apply;
    HRESULT expect;
    const char* file_type = "AVI (OpenDML)";   // on success; every other fact is the whole file's
};

// Offset of a chunk's id in the sound image. nth counts from 0, so 1 picks the second chunk of
// that name, which for strl and strh is the audio stream's.
std::size_t At(const AviImage& img, const char* id, int nth = 0)
{
    const AviChunk* c = img.Find(id, nth);
    // Throwing fails the case that asked. Returning 0 instead would quietly damage the RIFF
    // header, which is at that offset.
    if (!c)
        throw std::runtime_error(std::string("fixture lacks ") + id);
    return c->offset;
}

// Overwrites the 32-bit little-endian size behind the id. No bytes are added or removed, so the
// size now disagrees with the data and later offsets stay valid.
void SetSize(std::vector<std::uint8_t>& b, std::size_t chunk, std::uint32_t size) { avitest::PutLE32(b, chunk + 4, size); }
// Copies four characters without the terminating zero. The place may be a chunk's id or, 8 bytes
// further, a list's type.
void SetId(std::vector<std::uint8_t>& b, std::size_t at, const char* id) { std::memcpy(b.data() + at, id, 4); }

std::vector<Mutation> Mutations()
{
    using B = std::vector<std::uint8_t>;
    using I = AviImage;
    // In these entries + 8 steps over a chunk's id and size to its data. The two "too_short"
    // entries refill the space they free: avih shrunk to 8 bytes ends at + 16, where a JUNK header
    // with size 56 - 16 = 40 reaches + 64, the old end. The next chunk therefore stays in place,
    // and the short header is the sole damage.
    std::vector<Mutation> out = {
        {"riff_larger_than_file", [](const I&, B& b) { SetSize(b, 0, 0xFFFFFFF0u); }, AVIERR_OK},
        {"riff_ends_inside_hdrl", [](const I& i, B& b) { SetSize(b, 0, static_cast<std::uint32_t>(At(i, "avih") + 20 - 8)); }, AVIERR_OK},
        {"riff_size_below_form_type", [](const I&, B& b) { SetSize(b, 0, 3); }, AVIERR_OK},
        {"riff_form_wave", [](const I&, B& b) { SetId(b, 8, "WAVE"); }, AVIERR_NOTAVI},
        {"rifx_big_endian", [](const I&, B& b) { SetId(b, 0, "RIFX"); }, AVIERR_NOTAVI},
        {"hdrl_past_end_of_file", [](const I& i, B& b) { SetSize(b, At(i, "LIST:hdrl"), static_cast<std::uint32_t>(b.size())); }, AVIERR_OK},
        {"hdrl_size_max", [](const I& i, B& b) { SetSize(b, At(i, "LIST:hdrl"), 0xFFFFFFFFu); }, AVIERR_OK},
        {"hdrl_size_below_list_type", [](const I& i, B& b) { SetSize(b, At(i, "LIST:hdrl"), 2); }, AVIERR_OK},
        {"hdrl_renamed_so_no_header", [](const I& i, B& b) { SetId(b, At(i, "LIST:hdrl") + 8, "hdrx"); }, AVIERR_BADHEADER},
        {"hdrl_lies_short_cuts_strl", [](const I& i, B& b) {
             // Makes the list end at strh + 10, which is 2 bytes into that chunk's data: the start
             // h, plus 8, plus the size set here. The video header must be read all the same.
             const std::size_t h = At(i, "LIST:hdrl");
             SetSize(b, h, static_cast<std::uint32_t>(At(i, "strh") + 10 - h - 8)); }, AVIERR_OK},
        {"strl_lies_long_past_hdrl", [](const I& i, B& b) {
             // Index 1 is the audio stream's list; its claimed end moves 400 bytes beyond the real
             // one.
             const std::size_t s = At(i, "LIST:strl", 1);
             SetSize(b, s, avitest::GetLE32(b, s + 4) + 400); }, AVIERR_OK},
        {"avih_size_past_end", [](const I& i, B& b) { SetSize(b, At(i, "avih"), 0xFFFFFFF7u); }, AVIERR_BADHEADER},
        {"avih_too_short", [](const I& i, B& b) { SetSize(b, At(i, "avih"), 8); SetId(b, At(i, "avih") + 16, "JUNK"); SetSize(b, At(i, "avih") + 16, 56 - 16); }, AVIERR_BADHEADER},
        {"avih_missing", [](const I& i, B& b) { SetId(b, At(i, "avih"), "xvih"); }, AVIERR_BADHEADER},
        {"strh_missing", [](const I& i, B& b) { SetId(b, At(i, "strh"), "xtrh"); }, AVIERR_BADHEADER},
        {"strh_too_short", [](const I& i, B& b) { SetSize(b, At(i, "strh"), 20); SetId(b, At(i, "strh") + 28, "JUNK"); SetSize(b, At(i, "strh") + 28, 56 - 28); }, AVIERR_BADHEADER},
        {"strf_size_past_strl", [](const I& i, B& b) { SetSize(b, At(i, "strf"), 0x7FFFFFFFu); }, AVIERR_OK},
        {"junk_in_hdrl_past_end", [](const I& i, B& b) { SetSize(b, At(i, "JUNK"), 100000); }, AVIERR_BADHEADER},
        {"dmlh_too_short", [](const I& i, B& b) { SetSize(b, At(i, "dmlh"), 2); }, AVIERR_OK, "AVI"},
        {"odml_size_past_hdrl", [](const I& i, B& b) { SetSize(b, At(i, "LIST:odml"), 0xFFFFFFFEu); }, AVIERR_OK},
        {"movi_size_past_end", [](const I& i, B& b) { SetSize(b, At(i, "LIST:movi"), 0xFFFFFFF0u); }, AVIERR_OK},
        {"idx1_garbage", [](const I& i, B& b) { SetSize(b, At(i, "idx1"), 0xFFFFFFFFu); }, AVIERR_OK},
        {"zero_rate_in_video_strh", [](const I& i, B& b) { avitest::PutLE32(b, At(i, "strh") + 8 + 24, 0); }, AVIERR_OK},
        {"zero_scale_in_video_strh", [](const I& i, B& b) { avitest::PutLE32(b, At(i, "strh") + 8 + 20, 0); }, AVIERR_OK},
        // What a capture cut short or a writer's bug leaves: read what can be read.
        {"riff_size_zero", [](const I&, B& b) { SetSize(b, 0, 0); }, AVIERR_OK},
        {"riff_size_header_only", [](const I& i, B& b) { SetSize(b, 0, static_cast<std::uint32_t>(i.Find("LIST:hdrl")->end() - 8)); }, AVIERR_OK},
        {"hdrl_lies_short_ends_in_avih", [](const I& i, B& b) { SetSize(b, At(i, "LIST:hdrl"), 4 + 8 + 20); }, AVIERR_OK},
        {"hdrl_ends_at_movi_read_by_children", [](const I& i, B& b) { SetSize(b, At(i, "LIST:hdrl"), static_cast<std::uint32_t>(At(i, "LIST:movi") - At(i, "LIST:hdrl"))); }, AVIERR_OK},
        {"strh_video_size_past_end", [](const I& i, B& b) { SetSize(b, At(i, "strh"), 0x7FFFFFFFu); }, AVIERR_BADHEADER},
        {"strh_audio_size_past_end", [](const I& i, B& b) { SetSize(b, At(i, "strh", 1), 0xFFFFFFFFu); }, AVIERR_OK},
        {"strh_audio_size_zero", [](const I& i, B& b) { SetSize(b, At(i, "strh", 1), 0); }, AVIERR_OK},
        {"strn_in_video_strl_size_max", [](const I& i, B& b) { SetId(b, At(i, "indx"), "strn"); SetSize(b, At(i, "indx"), 0xFFFFFFFFu); }, AVIERR_OK},
        {"vprp_in_audio_strl_size_past_end", [](const I& i, B& b) { SetId(b, At(i, "indx", 1), "vprp"); SetSize(b, At(i, "indx", 1), 0x7FFFFFFFu); }, AVIERR_OK},
        {"junk_in_strl_twice_the_file", [](const I& i, B& b) { SetId(b, At(i, "indx"), "JUNK"); SetSize(b, At(i, "indx"), static_cast<std::uint32_t>(2 * b.size())); }, AVIERR_OK},
        {"unknown_in_strl_size_max", [](const I& i, B& b) { SetId(b, At(i, "indx"), "zzzz"); SetSize(b, At(i, "indx"), 0xFFFFFFFFu); }, AVIERR_OK},
        {"odml_size_zero", [](const I& i, B& b) { SetSize(b, At(i, "LIST:odml"), 0); }, AVIERR_OK},
        {"dmlh_size_max", [](const I& i, B& b) { SetSize(b, At(i, "dmlh"), 0xFFFFFFFFu); }, AVIERR_OK, "AVI"},
        {"audio_strh_renamed", [](const I& i, B& b) { SetId(b, At(i, "strh", 1), "sbrh"); }, AVIERR_OK},
        {"hdrl_and_both_strl_size_zero", [](const I& i, B& b) { SetSize(b, At(i, "LIST:hdrl"), 0); SetSize(b, At(i, "LIST:strl"), 0); SetSize(b, At(i, "LIST:strl", 1), 0); }, AVIERR_OK},
    };
    // The sizes a damaged list is seen with, for each of the header's lists.
    for (const char* list : {"LIST:hdrl", "LIST:strl", "LIST:strl#1", "LIST:odml"}) {
        // Four lists with six sizes give 24 cases, all of which must still read as the whole file
        // does. size_names and the sizes in the lambda are matched by k, so their order must
        // agree.
        for (int k = 0; k < 6; ++k) {
            static const char* const size_names[] = {"0", "1", "7fffffff", "ffffffff", "twice_the_file", "4_its_type_only"};
            std::string id = list;
            // A trailing "#1" asks for the second chunk of that name and is cut off again before
            // the search, as the image does not know it.
            const int nth = id.ends_with("#1") ? 1 : 0;
            if (nth)
                id.resize(id.size() - 2);
            // Skips the five characters of "LIST:" and replaces the # that test names may not
            // hold: "LIST:strl#1" with k = 0 becomes "strl_1_size_0".
            std::string name = std::string(list + 5) + "_size_" + size_names[k];
            for (char& ch : name)
                if (ch == '#')
                    ch = '_';
            // The lambda runs long after this loop, so it captures copies. The sizes are worked
            // out inside it because one depends on the length of the bytes under test.
            out.push_back({name, [id, nth, k](const I& i, B& b) {
                               const std::uint32_t sizes[] = {0, 1, 0x7FFFFFFFu, 0xFFFFFFFFu,
                                                              static_cast<std::uint32_t>(2 * b.size()), 4};
                               SetSize(b, At(i, id.c_str(), nth), sizes[k]);
                           }, AVIERR_OK});
        }
    }
    // The same sizes on the optional chunks of a stream list.
    for (const char* chunk : {"strf", "strf#1", "indx", "indx#1"}) {
        // Starts at 2, so sizes 0 and 1 are passed over and just the overlong ones are tried: 12
        // cases. The tables keep the first two entries so that k still fits both.
        for (int k = 2; k < 5; ++k) {
            static const char* const size_names[] = {"0", "1", "7fffffff", "ffffffff", "twice_the_file"};
            std::string id = chunk;
            const int nth = id.ends_with("#1") ? 1 : 0;
            if (nth)
                id.resize(id.size() - 2);
            std::string name = std::string(chunk) + "_size_" + size_names[k];
            for (char& ch : name)
                if (ch == '#')
                    ch = '_';
            out.push_back({name, [id, nth, k](const I& i, B& b) {
                               const std::uint32_t sizes[] = {0, 1, 0x7FFFFFFFu, 0xFFFFFFFFu,
                                                              static_cast<std::uint32_t>(2 * b.size())};
                               SetSize(b, At(i, id.c_str(), nth), sizes[k]);
                           }, AVIERR_OK});
        }
    }
    return out;
}

// googletest finds this by argument type and prints the name where it would otherwise dump the
// bytes of the struct.
void PrintTo(const Mutation& c, std::ostream* os) { *os << c.name; }

// Holds no state of its own; each case builds a fresh image in the test body.
class Mutated : public ::testing::TestWithParam<Mutation> {};

TEST_P(Mutated, GivesItsResult)
{
    const AviImage img = Base();
    // The image itself stays whole, because entries with several changes go on looking up offsets
    // in it after the first change.
    std::vector<std::uint8_t> b = img.bytes;
    GetParam().apply(img, b);
    HRESULT r = 0;
    const AVIFILEINFO info = ParseBytes(b, &r);
    EXPECT_EQ(r, GetParam().expect) << AVIFileErrorText(r);
    if (r == AVIERR_OK) {
        EXPECT_EQ(info.dwWidth, 12u);
        EXPECT_EQ(info.dwLength, 4u);
        // Every fact as the whole file gives it, but for the kind of file named.
        HRESULT whole_r = 0;
        // The undamaged bytes go through the same parser, so the expected facts need not be
        // written out by hand.
        AVIFILEINFO whole = ParseBytes(img.bytes, &whole_r);
        ASSERT_EQ(whole_r, AVIERR_OK);
        // The file type is checked by itself first, since losing dmlh turns "AVI (OpenDML)" into
        // "AVI". It is then copied across so that the comparison of the whole record below judges
        // the other facts.
        EXPECT_STREQ(info.szFileType, GetParam().file_type);
        std::memcpy(whole.szFileType, info.szFileType, sizeof whole.szFileType);
        // These entries change rate or scale on purpose, so both are taken from the damaged result
        // and left out of the comparison.
        if (GetParam().name.starts_with("zero_")) {
            whole.dwRate = info.dwRate;
            whole.dwScale = info.dwScale;
        }
        EXPECT_EQ(std::memcmp(&info, &whole, sizeof info), 0)
            << "max bytes " << info.dwMaxBytesPerSec << " flags " << info.dwFlags << " streams " << info.dwStreams
            << " buffer " << info.dwSuggestedBufferSize << " " << info.dwWidth << "x" << info.dwHeight << " rate "
            << info.dwRate << "/" << info.dwScale << " length " << info.dwLength;
    }
}

// The last argument names each case after its entry instead of a number, as in
// Header/Mutated.GivesItsResult/rifx_big_endian, so one kind of damage can be run by filter.
INSTANTIATE_TEST_SUITE_P(Header, Mutated, ::testing::ValuesIn(Mutations()),
                         [](const auto& info) { return info.param.name; });

// Checks the values that the table's zero cases leave out, with both fields zero at once: a zero
// must neither be replaced by a default nor upset the length.
TEST(Broken, ZeroRateAndScaleAreReportedAsRead)
{
    const AviImage img = Base();
    std::vector<std::uint8_t> b = img.bytes;
    const std::size_t strh = At(img, "strh");
    avitest::PutLE32(b, strh + 8 + 20, 0);
    avitest::PutLE32(b, strh + 8 + 24, 0);
    HRESULT r = 0;
    const AVIFILEINFO info = ParseBytes(b, &r);
    ASSERT_EQ(r, AVIERR_OK);
    EXPECT_EQ(info.dwScale, 0u);
    EXPECT_EQ(info.dwRate, 0u);
    EXPECT_EQ(info.dwLength, 4u);
}

TEST(Broken, ForeignAndTinyFiles)
{
    // Four bytes "RIFF" are taken for a damaged AVI, three are not, as with the cuts above. A
    // complete form type other than "AVI " makes the file foreign again. In the last entry the
    // size 16 is 4 for the form type, 8 for the list's id and size, and 4 for "movi".
    const std::vector<std::pair<std::vector<std::uint8_t>, HRESULT>> cases = {
        {{}, AVIERR_NOTAVI},
        {{'P', 'K', 3, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, AVIERR_NOTAVI},
        {{'R', 'I', 'F'}, AVIERR_NOTAVI},
        {{'R', 'I', 'F', 'F'}, AVIERR_BADHEADER},
        {{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'V', 'I', ' '}, AVIERR_BADHEADER},
        {{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'}, AVIERR_NOTAVI},
        // A RIFF with only the frame list and no header list.
        {{'R', 'I', 'F', 'F', 16, 0, 0, 0, 'A', 'V', 'I', ' ', 'L', 'I', 'S', 'T', 4, 0, 0, 0, 'm', 'o', 'v', 'i'}, AVIERR_BADHEADER},
    };
    for (const auto& [bytes, want] : cases)
        EXPECT_EQ(Parse(bytes), want) << "file of " << bytes.size() << " bytes";
}

// A header list read by its children over a long run of empty chunks: walked one by one within
// the file, no allocation, ends; without a main header it is still damaged.
TEST(Broken, HeaderListOfSizeZeroOverALongRunOfEmptyChunks)
{
    // Both the RIFF and the header list claim size 0, so neither gives the walk an end; the file's
    // own length has to.
    std::vector<std::uint8_t> b = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'A', 'V', 'I', ' ', 'L', 'I', 'S', 'T', 0, 0, 0, 0, 'h', 'd', 'r', 'l'};
    // Each chunk is 8 bytes of id and size with no data, 800,000 bytes in all. The walk must step
    // over the 8 bytes even when the size is 0, or it would never end.
    for (int i = 0; i < 100000; ++i)
        b.insert(b.end(), {'J', 'U', 'N', 'K', 0, 0, 0, 0});
    EXPECT_EQ(Parse(b), AVIERR_BADHEADER);
    // The same run inside a stream list of size 0 after a whole main header.
    const AviImage img = Base();
    const AviChunk* strl = img.Find("LIST:strl");
    ASSERT_NE(strl, nullptr);
    // Keeps everything before the first stream list, including the sound main header, so the
    // result comes from the stream list alone.
    std::vector<std::uint8_t> s(img.bytes.begin(), img.bytes.begin() + static_cast<std::ptrdiff_t>(strl->offset));
    s.insert(s.end(), {'L', 'I', 'S', 'T', 0, 0, 0, 0, 's', 't', 'r', 'l'});
    for (int i = 0; i < 100000; ++i)
        s.insert(s.end(), {'J', 'U', 'N', 'K', 0, 0, 0, 0});
    EXPECT_EQ(Parse(s), AVIERR_BADHEADER);   // no stream header: the video's cannot be done without
}

// Many tiny chunks before the header list: walked one by one, no allocation, ends.
TEST(Broken, LongRunOfEmptyChunksBeforeTheHeader)
{
    std::vector<std::uint8_t> b = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'A', 'V', 'I', ' '};
    for (int i = 0; i < 100000; ++i)
        b.insert(b.end(), {'J', 'U', 'N', 'K', 0, 0, 0, 0});
    // Here the RIFF size is honest, unlike in the test before: 12 + 800,000 bytes less the 8 of id
    // and size makes 800,004. The walk reaches the end without meeting a header list.
    avitest::PutLE32(b, 4, static_cast<std::uint32_t>(b.size() - 8));
    EXPECT_EQ(Parse(b), AVIERR_BADHEADER);
}

} // namespace
