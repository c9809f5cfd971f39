// The Matroska block-header walk: the frames it finds are the packets FFmpeg's demuxer gives
// (times, key flags, durations, in file order), in files FFmpeg wrote and in small ones written
// here by hand for what its muxer never writes (clusters of unknown size, block groups, laced
// blocks); and it stops cleanly where a file is cut or damaged.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "mci/matroska_walk.h"
#include "tests/mci/matroska_fixtures.h"
#include "tests/mci/mci_fixtures.h"
#include "tests/support/avi_writer.h"
#include "tests/support/media_writer.h"

extern "C" {
#include <libavformat/avformat.h>
}

using mci::MatroskaWalk;
using mci::WalkedFrame;

namespace {

struct Walked {
    std::vector<WalkedFrame> frames;
    MatroskaWalk::Step end = MatroskaWalk::Step::End;
    bool header = false;
    std::uint64_t scale = 0;
};

Walked Walk(const std::string& path, std::uint64_t track)
{
    Walked w;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return w;
    MatroskaWalk walk(fd, static_cast<std::int64_t>(std::ifstream(path, std::ios::binary | std::ios::ate).tellg()));
    w.header = walk.ReadHeader(track);
    w.scale = walk.TimestampScale();
    if (w.header) {
        for (;;) {
            WalkedFrame f;
            w.end = walk.Next(&f);
            if (w.end != MatroskaWalk::Step::Frame) break;
            w.frames.push_back(f);
        }
    }
    ::close(fd);
    return w;
}

void ExpectSameFrames(const Walked& w, const mkvtest::Packets& p, std::size_t count)
{
    ASSERT_GE(w.frames.size(), count);
    ASSERT_GE(p.frames.size(), count);
    for (std::size_t i = 0; i < count; ++i) {
        EXPECT_EQ(w.frames[i].pts, p.frames[i].pts) << "frame " << i;
        EXPECT_EQ(w.frames[i].key, p.frames[i].key) << "frame " << i;
        EXPECT_EQ(w.frames[i].duration, p.frames[i].duration) << "frame " << i;
    }
}

struct Case {
    std::string name;
    avitest::MediaOptions options;
};

avitest::MediaOptions Options(const std::string& format, const std::string& encoder, int frames, int b_frames = 0)
{
    avitest::MediaOptions o;
    o.format = format;
    o.encoder = encoder;
    o.frames = frames;
    o.max_b_frames = b_frames;
    return o;
}

std::vector<Case> Cases()
{
    std::vector<Case> c;
    c.push_back({"h264_bframes.mkv", Options("matroska", "libx264", 60, 3)});
    auto open_gop = Options("matroska", "libx264", 40, 2);
    open_gop.open_gop = true;
    c.push_back({"h264_open_gop.mkv", open_gop});
    auto vfr = Options("matroska", "libx264", 8);
    vfr.times_ms = {0, 40, 120, 130, 300, 340, 345, 500};
    c.push_back({"h264_variable_rate.mkv", vfr});
    c.push_back({"vp8.webm", Options("webm", "libvpx", 30)});
    c.push_back({"vp9.webm", Options("webm", "libvpx-vp9", 30)});
    auto live = Options("webm", "libvpx", 30);
    live.cues = false;
    c.push_back({"vp8_live.webm", live});
    auto ntsc = Options("matroska", "mjpeg", 30);
    ntsc.rate_num = 30000;
    ntsc.rate_den = 1001;
    c.push_back({"mjpeg_ntsc.mkv", ntsc});
    auto many = Options("matroska", "mjpeg", 3000);
    many.width = 16;
    many.height = 16;
    c.push_back({"mjpeg_3000.mkv", many});
    return c;
}

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class WalkOfFfmpegFiles : public ::testing::TestWithParam<Case> {
protected:
    std::string Make()
    {
        if (!avitest::HasMediaEncoder(GetParam().options.encoder)) return {};
        const std::string path = dir_.File(GetParam().name);
        EXPECT_EQ(avitest::WriteMediaFile(path, GetParam().options), "");
        return path;
    }
    mcitest::TempDir dir_;
};

TEST_P(WalkOfFfmpegFiles, FindsThePacketsTheDemuxerGives)
{
    const std::string path = Make();
    if (path.empty()) GTEST_SKIP() << "no " << GetParam().options.encoder << " encoder";
    const mkvtest::Packets p = mkvtest::ReadPackets(path);
    ASSERT_TRUE(p.ok);
    ASSERT_EQ(p.frames.size(), static_cast<std::size_t>(GetParam().options.frames));
    const Walked w = Walk(path, 0);
    ASSERT_TRUE(w.header);
    EXPECT_EQ(w.end, MatroskaWalk::Step::End);
    // The demuxer's time base is the segment's time unit.
    AVRational unit{0, 1};
    av_reduce(&unit.num, &unit.den, static_cast<std::int64_t>(w.scale), 1000000000, INT32_MAX);
    EXPECT_EQ(av_cmp_q(unit, p.time_base), 0) << p.time_base.num << "/" << p.time_base.den;
    EXPECT_EQ(w.frames.size(), p.frames.size());
    ExpectSameFrames(w, p, std::min(w.frames.size(), p.frames.size()));
}

// A file cut anywhere gives the frames whose blocks lie wholly before the cut; damage in a
// block's header gives those before the block.
TEST_P(WalkOfFfmpegFiles, StopsCleanlyWhereTheFileIsCutOrDamaged)
{
    const std::string path = Make();
    if (path.empty()) GTEST_SKIP() << "no " << GetParam().options.encoder << " encoder";
    const mkvtest::Packets p = mkvtest::ReadPackets(path);
    const Walked whole = Walk(path, 0);
    ASSERT_GE(whole.frames.size(), 8u);
    const std::vector<std::uint8_t> bytes = mkvtest::ReadAll(path);
    const std::string damaged = dir_.File("damaged.mkv");

    const std::size_t first = static_cast<std::size_t>(whole.frames.front().pos);
    for (std::size_t cut : {std::size_t{0}, std::size_t{20}, first / 2, first, first + 5, bytes.size() / 3, bytes.size() / 2 + 7,
                            bytes.size() - 1}) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        avitest::WriteBytes(damaged, std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut)));
        const Walked w = Walk(damaged, 0);
        std::size_t before = 0;
        while (before < whole.frames.size() && static_cast<std::size_t>(whole.frames[before].end) <= cut) ++before;
        EXPECT_EQ(w.frames.size(), before);
        ExpectSameFrames(w, p, std::min(before, w.frames.size()));
    }

    // Damage in the header of a block in the middle; a size too large for what follows it in
    // the file in a block near the end (a size field holds at most its length's largest value).
    const std::size_t k = whole.frames.size() / 2;
    const std::size_t at = static_cast<std::size_t>(whole.frames[k].pos);
    std::size_t far = k;
    while (far < whole.frames.size() &&
           bytes.size() - static_cast<std::size_t>(whole.frames[far].pos) >= mkvtest::LargestSize(bytes[whole.frames[far].pos + 1]))
        ++far;
    struct Damage {
        const char* what;
        std::size_t offset;
        std::vector<std::uint8_t> put;
        std::size_t frames;   // frames that still stand
    };
    // A block's id is one byte (a SimpleBlock or a BlockGroup); its size field follows.
    std::vector<Damage> damage = {
        {"no element id", at, {0x00}, k},
        {"no size", at + 1, {0x00}, k},
    };
    // (Where a file's index follows its last blocks at length, no size field reaches past it.)
    if (far < whole.frames.size()) {
        const std::size_t far_at = static_cast<std::size_t>(whole.frames[far].pos);
        damage.push_back({"a block's size past the end", far_at + 1, mkvtest::HugeSize(mkvtest::VintLength(bytes[far_at + 1])), far});
    }
    for (const Damage& d : damage) {
        SCOPED_TRACE(d.what);
        std::vector<std::uint8_t> b = bytes;
        std::copy(d.put.begin(), d.put.end(), b.begin() + static_cast<std::ptrdiff_t>(d.offset));
        avitest::WriteBytes(damaged, b);
        const Walked w = Walk(damaged, 0);
        EXPECT_EQ(w.end, MatroskaWalk::Step::Damaged);
        EXPECT_EQ(w.frames.size(), d.frames);
        ExpectSameFrames(w, p, std::min(d.frames, w.frames.size()));
    }
}

INSTANTIATE_TEST_SUITE_P(Matroska, WalkOfFfmpegFiles, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& i) {
                             std::string n = i.param.name;
                             std::replace(n.begin(), n.end(), '.', '_');
                             return n;
                         });

// Clusters of unknown size (a live stream's), each ended by the next level-1 element; block
// groups with and without a reference and a duration; another track's blocks; Void and CRC-32
// elements; a negative relative time.
TEST(MatroskaWalk, HandWrittenFileEqualsTheDemuxer)
{
    mcitest::TempDir dir;
    const std::string path = dir.File("hand.mkv");
    avitest::WriteBytes(path, mkvtest::HandWrittenMkv({}));
    const mkvtest::Packets p = mkvtest::ReadPackets(path);
    ASSERT_TRUE(p.ok);
    ASSERT_EQ(p.frames.size(), mkvtest::kHandWrittenFrames);
    const Walked w = Walk(path, 0);
    ASSERT_TRUE(w.header);
    EXPECT_EQ(w.end, MatroskaWalk::Step::End);
    EXPECT_EQ(w.frames.size(), p.frames.size());
    EXPECT_EQ(Walk(path, 1).frames.size(), w.frames.size());
    ExpectSameFrames(w, p, std::min(w.frames.size(), p.frames.size()));
    // The file has all it says it has.
    std::vector<bool> keys;
    for (const auto& f : w.frames) keys.push_back(f.key);
    EXPECT_EQ(keys, (std::vector<bool>{true, false, false, true, false, false, true, false}));
}

TEST(MatroskaWalk, RefusesWhatItCannotTakeForCertain)
{
    mcitest::TempDir dir;
    const std::string path = dir.File("refused.mkv");
    {
        mkvtest::HandOptions o;
        o.laced_block = 4;
        avitest::WriteBytes(path, mkvtest::HandWrittenMkv(o));
        const Walked w = Walk(path, 0);
        ASSERT_TRUE(w.header);
        EXPECT_EQ(w.end, MatroskaWalk::Step::Refused);
        EXPECT_EQ(w.frames.size(), 4u);
    }
    {
        mkvtest::HandOptions o;
        o.content_encoding = true;
        avitest::WriteBytes(path, mkvtest::HandWrittenMkv(o));
        EXPECT_FALSE(Walk(path, 0).header);
    }
    {
        mkvtest::HandOptions o;
        o.codec_id = "V_MS/VFW/FOURCC";
        avitest::WriteBytes(path, mkvtest::HandWrittenMkv(o));
        EXPECT_FALSE(Walk(path, 0).header);
    }
    {
        // Which of two video tracks is the demuxer's stream is not told by the file.
        mkvtest::HandOptions o;
        o.second_video_track = true;
        avitest::WriteBytes(path, mkvtest::HandWrittenMkv(o));
        EXPECT_FALSE(Walk(path, 0).header);
        EXPECT_TRUE(Walk(path, 1).header);
    }
    // No such track.
    avitest::WriteBytes(path, mkvtest::HandWrittenMkv({}));
    EXPECT_FALSE(Walk(path, 7).header);
    EXPECT_TRUE(Walk(path, 0).header);
}

} // namespace
