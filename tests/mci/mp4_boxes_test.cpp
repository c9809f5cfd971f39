// The composition offsets read from an MP4's own boxes, against the times FFmpeg's reader hands
// out packet by packet, and the boxes' damage that must make the reading give up.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "mci/mp4_boxes.h"
#include "tests/mci/mci_fixtures.h"
#include "tests/support/media_writer.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

struct Packet {
    std::int64_t pts, dts;
};

// The video packets in file order as the library reads them, and the stream's track ID.
std::vector<Packet> LibraryPackets(const std::string& path, int* track_id)
{
    // An unopened file or one without video gives an empty list and leaves *track_id as the caller
    // set it.
    std::vector<Packet> out;
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) return out;
    const int vs = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (vs >= 0) {
        *track_id = fmt->streams[vs]->id;
        AVPacket* pkt = av_packet_alloc();
        while (av_read_frame(fmt, pkt) >= 0) {
            if (pkt->stream_index == vs) out.push_back(Packet{pkt->pts, pkt->dts});
            av_packet_unref(pkt);
        }
        av_packet_free(&pkt);
    }
    avformat_close_input(&fmt);
    return out;
}

std::vector<char> Bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces any file already there. The temporary stream closes at the end of the statement, so the
// bytes can be read back as soon as this returns.
void Write(const std::string& path, const std::vector<char>& bytes)
{
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Searches for the four letters as bytes and takes the first match, without walking the boxes. The
// result is where the size field starts, with the type 4 bytes further on; starting at 4 keeps
// that from going below zero.
std::size_t Find(const std::vector<char>& bytes, const char* type)
{
    for (std::size_t i = 4; i + 4 <= bytes.size(); ++i)
        if (std::memcmp(&bytes[i], type, 4) == 0) return i - 4;   // the box's start, before its size
    return std::string::npos;
}

// Writes big-endian, as MP4 fields are, over four existing bytes: 1000 becomes 00 00 03 E8. The
// vector does not grow, so at + 4 must lie within it.
void Put32(std::vector<char>* bytes, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) (*bytes)[at + static_cast<std::size_t>(i)] = static_cast<char>(v >> (24 - 8 * i));
}

// Writes the same 40 pictures twice, with the index after the media data and before it, so reading
// is tried with both layouts. A skip or a failed assertion in SetUp keeps the test body from
// running.
class Mp4Offsets : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!avitest::HasMediaEncoder("libx264")) GTEST_SKIP() << "no libx264 encoder";
        avitest::MediaOptions o;
        o.frames = 40;
        o.max_b_frames = 3;
        for (bool faststart : {false, true}) {
            o.faststart = faststart;
            const std::string p = dir_.File(faststart ? "front.mp4" : "back.mp4");
            ASSERT_EQ(avitest::WriteMediaFile(p, o), "");
            paths_.push_back(p);
        }
    }

    mcitest::TempDir dir_;
    // The file without faststart comes first; the damage test uses that one.
    std::vector<std::string> paths_;
};

// Compares pts - dts of each packet with the offset read from the boxes. The difference found at
// sample 0 must hold for the other 39, so the constant itself need not be known.
TEST_F(Mp4Offsets, EverySampleGetsTheOffsetTheLibraryApplies)
{
    for (const std::string& path : paths_) {
        SCOPED_TRACE(path);
        int track = -1;
        const std::vector<Packet> packets = LibraryPackets(path, &track);
        ASSERT_EQ(packets.size(), 40u);
        mci::CompositionOffsets c;
        ASSERT_TRUE(mci::ReadCompositionOffsets(path, static_cast<std::int64_t>(Bytes(path).size()), track, 40, &c));
        EXPECT_EQ(c.sample_count, 40);
        ASSERT_EQ(c.offsets.size(), 40u);
        // The reader shifts every time by one constant (the edit list's start); the rest is the
        // box's own offsets, which reorder the pictures.
        const std::int64_t shift = packets[0].pts - packets[0].dts - c.offsets[0];
        // Guards the fixture: without a picture shown before its predecessor in the file, the
        // offsets could all be equal and the comparison would prove little.
        bool reordered = false;
        for (std::size_t i = 0; i < packets.size(); ++i) {
            EXPECT_EQ(packets[i].pts - packets[i].dts - c.offsets[i], shift) << "sample " << i;
            reordered = reordered || (i > 0 && packets[i].pts < packets[i - 1].pts);
        }
        EXPECT_TRUE(reordered) << "the fixture has B-frames";
    }
}

// Each case starts from the same good file and changes one thing, either in the bytes or in the
// arguments, and the reading must then fail and leave a cleared result.
TEST_F(Mp4Offsets, DamagedOrMissingBoxesAreRefused)
{
    const std::string path = paths_[0];
    int track = -1;
    ASSERT_EQ(LibraryPackets(path, &track).size(), 40u);
    const std::vector<char> good = Bytes(path);
    // These are box starts. Within ctts, the run count lies at +12, after size, type and version
    // with flags; the first run's sample count is at +16 and its offset at +20. The cases below
    // write to these places.
    const std::size_t ctts = Find(good, "ctts"), stsz = Find(good, "stsz"), moov = Find(good, "moov");
    ASSERT_NE(ctts, std::string::npos);
    ASSERT_NE(stsz, std::string::npos);
    ASSERT_NE(moov, std::string::npos);

    // track_offset is added to the real track ID, so 7 asks for a track the file does not have.
    // max_samples defaults to exactly the file's 40, which makes 39 one too few.
    struct Case {
        const char* what;
        std::function<void(std::vector<char>*)> damage;
        int track_offset = 0;
        std::int64_t max_samples = 40;
    };
    // The lambdas hold the box positions by reference, which works because the table is used only
    // within this function. The first two entries leave the bytes alone and vary only the
    // arguments.
    const std::vector<Case> cases = {
        {"no such track", [](std::vector<char>*) {}, 7},
        {"more samples than the index holds", [](std::vector<char>*) {}, 0, 39},
        {"ctts lists more runs than it holds", [&](std::vector<char>* b) { Put32(b, ctts + 12, 0xFFFFFFFFu); }},
        {"ctts runs give more samples than there are", [&](std::vector<char>* b) { Put32(b, ctts + 16, 1000); }},
        {"an offset the library drops the box for", [&](std::vector<char>* b) { Put32(b, ctts + 20, 0x40000000u); }},
        {"ctts overruns its parent", [&](std::vector<char>* b) { Put32(b, ctts, 0x7FFFFFF0u); }},
        {"ctts renamed", [&](std::vector<char>* b) { (*b)[ctts + 4] = 'x'; }},
        {"stsz renamed", [&](std::vector<char>* b) { (*b)[stsz + 4] = 'x'; }},
        {"moov shorter than its header", [&](std::vector<char>* b) { Put32(b, moov, 4); }},
        {"the file cut inside moov", [&](std::vector<char>* b) { b->resize(moov + 40); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy for each case keeps one damage from carrying over into the next.
        std::vector<char> bytes = good;
        c.damage(&bytes);
        const std::string damaged = dir_.File("damaged.mp4");
        Write(damaged, bytes);
        mci::CompositionOffsets out;
        // Preset to a value other than -1, so the last check shows that a failed reading resets
        // the count itself.
        out.sample_count = 5;
        // The size passed is that of the damaged bytes, so the cut file is described by its real,
        // shorter length.
        EXPECT_FALSE(mci::ReadCompositionOffsets(damaged, static_cast<std::int64_t>(bytes.size()), track + c.track_offset,
                                                 c.max_samples, &out));
        EXPECT_TRUE(out.offsets.empty());
        EXPECT_EQ(out.sample_count, -1);
    }
}

} // namespace
