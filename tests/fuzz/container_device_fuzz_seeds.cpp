// Seeds for the container device fuzzer: small MP4, MOV, MKV and WebM fixtures, and copies of
// them whose times lie at the limits: Matroska cluster times at ±2^63, block times at the ends of
// their 16 bits, MP4 decode-time steps and composition offsets of 2^31 and more, an edit list
// starting far out, a fragment whose base decode time is 2^62.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/container_edit.h"
#include "tests/support/media_writer.h"

namespace {

// Fills a folder with small video files and with altered copies of them as input for a fuzzer.
// First each base file is encoded; then main reads a base back, lets one edit change a time field
// in its bytes and writes the result under another name. The bases have to come first, because the
// copies are made from the files on disk. A base that is absent, for want of its encoder for
// example, only costs the copies made from it.
cedit::Bytes Read(const std::string& path)
{
    // A file that cannot be opened gives no bytes, which main takes as a base that was not made.
    std::ifstream in(path, std::ios::binary);
    return cedit::Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void Write(const std::string& path, const cedit::Bytes& b)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// The payload offset of the first box of this type (0: none).
std::size_t BoxPayload(const cedit::Bytes& b, const char* type)
{
    for (const cedit::Box& x : cedit::Boxes(b))
        if (x.type == type) return x.Payload();
    // A box's header comes before its payload, so no payload starts at 0 and the value is free to
    // mean none.
    return 0;
}

// One altered copy: the file to write, the base to read and the change to its bytes.
struct Variant {
    const char* name;
    const char* from;
    std::function<bool(cedit::Bytes&)> edit;   // false where the seed lacks what it changes
};

bool ClusterTime(cedit::Bytes& b, std::size_t nth, std::uint64_t v)
{
    const std::size_t i = cedit::FindElement(cedit::Elements(b), cedit::mkv::kClusterTimestamp, nth);
    if (i == SIZE_MAX) return false;
    // The value goes in as raw 64 bits, so the caller can set the top bit and reach what a signed
    // reader sees as negative.
    cedit::SetUint64(b, i, v);
    return true;
}

// Sets a block's time relative to its cluster, which Matroska reads as signed 16 bits: 0x8000 is
// -32768 and 0x7FFF is 32767.
bool BlockTime(cedit::Bytes& b, std::size_t nth, std::uint16_t v)
{
    const std::vector<cedit::Element> all = cedit::Elements(b);
    const std::size_t i = cedit::FindElement(all, cedit::mkv::kSimpleBlock, nth);
    // A simple block begins with at least one byte of track number, two of time and one of flags;
    // with less there is no time to overwrite.
    if (i == SIZE_MAX || all[i].size < 4) return false;
    cedit::PutBE(b, cedit::BlockTimeAt(b, all[i]), 2, v);
    return true;
}

// An entry field of a sample table: `at` bytes after its entry count.
bool TableField(cedit::Bytes& b, const char* type, std::size_t at, std::uint32_t v)
{
    const std::size_t p = BoxPayload(b, type);
    if (p == 0) return false;
    // The 8 skips version and flags and the entry count, four bytes each. With `at` 4 the first
    // field of the first entry is passed over too: in stts that leads to the time step, in ctts to
    // the offset, in a version 0 elst to the media time.
    cedit::PutBE(b, p + 8 + at, 4, v);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    // The variants lean on these settings: B-frames put the shown order out of the decoding order,
    // which gives the MP4 its ctts table, and the fragmented file is the one with a tfdt box.
    struct Seed {
        const char* name;
        const char* format;
        const char* encoder;
        int b_frames;
        bool cues;
        bool faststart;
        bool fragmented;
    } seeds[] = {
        {"h264_b.mp4", "mp4", "libx264", 2, true, true, false},
        {"h264_tail.mp4", "mp4", "libx264", 2, true, false, false},
        {"h264_frag.mp4", "mp4", "libx264", 2, true, false, true},
        {"mjpeg.mov", "mov", "mjpeg", 0, true, true, false},
        {"vp9.mkv", "matroska", "libvpx-vp9", 0, false, false, false},
        {"vp8.webm", "webm", "libvpx", 0, true, false, false},
    };
    for (const Seed& s : seeds) {
        avitest::MediaOptions o;
        o.format = s.format;
        o.encoder = s.encoder;
        o.frames = 8;
        o.width = 32;
        o.height = 24;
        o.gop = 4;
        o.max_b_frames = s.b_frames;
        o.cues = s.cues;
        o.faststart = s.faststart;
        o.fragmented = s.fragmented;
        // Not a failure: the remaining seeds are still made.
        if (!avitest::HasMediaEncoder(s.encoder)) continue;
        const std::string e = avitest::WriteMediaFile(dir + "/" + s.name, o);
        if (!e.empty()) std::fprintf(stderr, "%s: %s\n", s.name, e.c_str());
    }

    // 2^63, the first value too large for a signed 64-bit time: kTop - 1 is the largest such time,
    // kTop itself reads as the smallest, and UINT64_MAX as -1. From kTop - 40, a block more than
    // 39 units into its cluster passes the top.
    constexpr std::uint64_t kTop = std::uint64_t{1} << 63;
    const Variant variants[] = {
        {"vp9_time_max.mkv", "vp9.mkv", [=](cedit::Bytes& b) { return ClusterTime(b, 0, kTop - 1); }},
        {"vp9_time_sign.mkv", "vp9.mkv", [=](cedit::Bytes& b) { return ClusterTime(b, 0, kTop); }},
        {"vp9_time_all.mkv", "vp9.mkv", [=](cedit::Bytes& b) { return ClusterTime(b, 0, UINT64_MAX); }},
        {"vp8_time_late.webm", "vp8.webm", [=](cedit::Bytes& b) { return ClusterTime(b, 0, kTop - 40); }},
        {"vp8_block_first.webm", "vp8.webm", [](cedit::Bytes& b) { return BlockTime(b, 1, 0x8000); }},
        {"vp8_block_last.webm", "vp8.webm", [](cedit::Bytes& b) { return BlockTime(b, 1, 0x7FFF); }},
        {"h264_stts_step.mp4", "h264_b.mp4", [](cedit::Bytes& b) { return TableField(b, "stts", 4, 0x80000000u); }},
        {"h264_stts_all.mp4", "h264_b.mp4", [](cedit::Bytes& b) { return TableField(b, "stts", 4, 0xFFFFFFFFu); }},
        {"h264_ctts_low.mp4", "h264_b.mp4", [](cedit::Bytes& b) { return TableField(b, "ctts", 4, 0x80000000u); }},
        {"h264_ctts_high.mp4", "h264_b.mp4", [](cedit::Bytes& b) { return TableField(b, "ctts", 4, 0x7FFFFFFFu); }},
        {"h264_edit_far.mp4", "h264_b.mp4", [](cedit::Bytes& b) { return TableField(b, "elst", 4, 0x7FFFFFFFu); }},
        {"h264_frag_time.mp4", "h264_frag.mp4", [=](cedit::Bytes& b) {
             const std::size_t p = BoxPayload(b, "tfdt");
             // Only version 1 of this box holds a 64-bit time; in version 0 it has 32 bits, and
             // eight bytes would run over what follows. The time starts after the four bytes of
             // version and flags.
             if (p == 0 || b[p] != 1) return false;
             cedit::PutBE(b, p + 4, 8, kTop / 2);
             return true;
         }},
    };
    for (const Variant& v : variants) {
        cedit::Bytes b = Read(dir + "/" + v.from);
        if (b.empty()) continue;
        // An edit that finds nothing to change writes no file, so a plain copy of the base never
        // passes for a variant.
        if (v.edit(b)) Write(dir + "/" + v.name, b);
        else std::fprintf(stderr, "%s: %s has nothing to change\n", v.name, v.from);
    }
    return 0;
}
