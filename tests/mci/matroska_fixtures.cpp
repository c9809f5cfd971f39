/*
 * Reads files back through libavformat as expected values, and builds Matroska files byte by byte.
 * The writers nest plain byte vectors: an id and a size go before each body, inner elements are
 * finished first, and a parent's size is taken from its finished body. Only elements given the
 * unknown size skip that step, so their end is told by what follows them. The helpers share no
 * mutable state, and failures while reading show as an empty result or an unset ok flag.
 */
#include "tests/mci/matroska_fixtures.h"

#include <fstream>
#include <iterator>

extern "C" {
#include <libavformat/avformat.h>
}

namespace mkvtest {

// Leaves ok false when the file does not open, its streams cannot be probed, or it has no video
// stream. A video stream without packets still gives ok with an empty list, so callers check both.
Packets ReadPackets(const std::string& path)
{
    Packets p;
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) return p;
    if (avformat_find_stream_info(fmt, nullptr) >= 0) {
        const int vs = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        AVPacket* pkt = av_packet_alloc();
        if (vs >= 0 && pkt) {
            p.ok = true;
            p.time_base = fmt->streams[vs]->time_base;
            while (av_read_frame(fmt, pkt) >= 0) {
                // A packet without a presentation time falls back to its decoding time; one with
                // neither is dropped below.
                const std::int64_t t = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
                if (pkt->stream_index == vs && !(pkt->flags & AV_PKT_FLAG_DISCARD) && t != AV_NOPTS_VALUE)
                    p.frames.push_back(Packet{t, pkt->duration, (pkt->flags & AV_PKT_FLAG_KEY) != 0});
                av_packet_unref(pkt);
            }
        }
        // Outside the inner test, so the packet is also freed when no video stream was found;
        // av_packet_free accepts null.
        av_packet_free(&pkt);
    }
    avformat_close_input(&fmt);
    return p;
}

std::vector<std::uint8_t> ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Counts the zero bits before the first set bit, plus one: 0x80 gives 1, 0x40 gives 2, 0x01 gives
// 8. Only 0x00 has no marker bit and gives 0.
int VintLength(std::uint8_t first)
{
    for (int n = 1; n <= 8; ++n)
        if (first & (0x80u >> (n - 1))) return n;
    return 0;
}

std::vector<std::vector<std::uint8_t>> PacketData(const std::string& path)
{
    std::vector<std::vector<std::uint8_t>> out;
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) return out;
    AVPacket* pkt = av_packet_alloc();
    while (pkt && av_read_frame(fmt, pkt) >= 0) {
        if (pkt->stream_index == 0) out.emplace_back(pkt->data, pkt->data + pkt->size);
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    avformat_close_input(&fmt);
    return out;
}

// Takes a length from 1 to 8. For 2 the first byte is 0x40 | 0x3F = 0x7F and the last 0xFE, so the
// field holds 16382, the number LargestSize gives for the same length. For 1, both edits meet in
// the same byte and leave 0xFE, which is 126.
std::vector<std::uint8_t> HugeSize(int length)
{
    std::vector<std::uint8_t> v(static_cast<std::size_t>(length), 0xFF);
    v[0] = static_cast<std::uint8_t>((0x80u >> (length - 1)) | (0xFFu >> length));
    v.back() = static_cast<std::uint8_t>(v.back() & 0xFE);   // all ones would be an unknown size
    return v;
}

std::size_t LargestSize(std::uint8_t first)
{
    const int n = VintLength(first);
    return n == 0 ? 0 : static_cast<std::size_t>((std::uint64_t{1} << (7 * n)) - 2);
}

namespace {

using Bytes = std::vector<std::uint8_t>;

// An id already carries its length marker, so it is written as it stands, without leading zero
// bytes: 0xA3 takes one byte, 0x4286 takes two. Zero bytes after the first written one are kept.
Bytes Id(std::uint32_t id)
{
    Bytes b;
    for (int shift = 24; shift >= 0; shift -= 8)
        if (id >> shift || !b.empty()) b.push_back(static_cast<std::uint8_t>(id >> shift));
    return b;
}

// Uses the eight-byte form whatever the value, a marker byte and seven value bytes, so n must stay
// below 2^56 - 1, whose bits would read as the unknown size.
Bytes Size(std::uint64_t n)
{
    Bytes b{0x01};
    for (int shift = 48; shift >= 0; shift -= 8) b.push_back(static_cast<std::uint8_t>(n >> shift));
    return b;
}

const Bytes kUnknownSize = {0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

Bytes El(std::uint32_t id, const Bytes& body) { return Cat({Id(id), Size(body.size()), body}); }

// The value takes eight bytes even when small, so a cluster time can be any 64-bit pattern.
Bytes Uint(std::uint32_t id, std::uint64_t v)
{
    Bytes b;
    for (int shift = 56; shift >= 0; shift -= 8) b.push_back(static_cast<std::uint8_t>(v >> shift));
    return El(id, b);
}

Bytes Str(std::uint32_t id, const std::string& s) { return El(id, Bytes(s.begin(), s.end())); }

// The block's body: track 1 or 2, the time relative to the cluster, the flags, a payload.
Bytes BlockBody(int track, int rel, std::uint8_t flags, bool laced, bool key)
{
    // The track number fits a one-byte EBML number, and the relative time is a signed 16-bit
    // big-endian value: -60 becomes FF C4. In a laced block the second frame gets the 7 payload
    // bytes left after the first one's 5.
    Bytes b{static_cast<std::uint8_t>(0x80 | track), static_cast<std::uint8_t>((rel >> 8) & 0xFF), static_cast<std::uint8_t>(rel & 0xFF),
            static_cast<std::uint8_t>(flags | (laced ? 0x02 : 0))};
    // Xiph lacing: two frames, the first 5 bytes long.
    if (laced) b.insert(b.end(), {0x01, 0x05});

    // The demuxer's parser takes a VP8 frame's kind from its first byte: even for a key frame.
    for (int i = 0; i < 12; ++i) b.push_back(static_cast<std::uint8_t>((key ? 0x10 : 0x11) + 2 * i));
    return b;
}

} // namespace

std::vector<std::uint8_t> HandWrittenMkv(const HandOptions& o)
{
    // Counts track 1's blocks in file order to find the one to lace. This relies on braced lists
    // being evaluated left to right and on the clusters being built in order; the block of track 2
    // is not counted. With laced_block 4, the lace falls on simple(80) of the second cluster.
    int frame = 0;
    const auto simple = [&](int rel, bool key) {
        const bool laced = frame++ == o.laced_block;
        return El(0xA3, BlockBody(1, rel, key ? 0x80 : 0, laced, key));
    };
    // A block in a group has no key flag of its own: the reference element marks it as dependent,
    // and its absence makes it a key frame. A duration of 0 leaves that element out.
    const auto group = [&](int rel, bool referenced, int duration) {
        const bool laced = frame++ == o.laced_block;
        Bytes g = El(0xA1, BlockBody(1, rel, 0, laced, !referenced));
        if (referenced) g = Cat({g, El(0xFB, {0xD8})});   // -40
        if (duration > 0) g = Cat({g, Uint(0x9B, static_cast<std::uint64_t>(duration))});
        return El(0xA0, g);
    };
    const Bytes ebml = El(0x1A45DFA3, Cat({Uint(0x4286, 1), Uint(0x42F7, 1), Uint(0x42F2, 4), Uint(0x42F3, 8), Str(0x4282, "matroska"),
                                           Uint(0x4287, 4), Uint(0x4285, 2)}));
    const Bytes info = El(0x1549A966, Cat({Uint(0x2AD7B1, 1000000), Str(0x4D80, "hand")}));
    Bytes video_entry = Cat({Uint(0xD7, 1), Uint(0x73C5, 1), Uint(0x83, 1), Str(0x86, o.codec_id), Uint(0x23E383, 40000000),
                             El(0xE0, Cat({Uint(0xB0, 64), Uint(0xBA, 48)}))});
    // Only the track entry announces the encoding; the block payloads stay unchanged.
    if (o.content_encoding)
        video_entry = Cat({video_entry, El(0x6D80, El(0x6240, El(0x5034, Cat({Uint(0x4254, 3), El(0x4255, {0x00, 0x00})}))))});
    // Track 2 is declared in either case, as video or as subtitles, so its block in the first
    // cluster belongs to a known track.
    const Bytes tracks = El(0x1654AE6B, Cat({El(0xAE, video_entry),
                                             El(0xAE, o.second_video_track ? Cat({Uint(0xD7, 2), Uint(0x73C5, 2), Uint(0x83, 1), Str(0x86, "V_VP8"), El(0xE0, Cat({Uint(0xB0, 64), Uint(0xBA, 48)}))})
                                                                          : Cat({Uint(0xD7, 2), Uint(0x73C5, 2), Uint(0x83, 0x11), Str(0x86, "S_TEXT/UTF8")}))}));
    // A cluster of unknown size, ended by the tags after it.
    const Bytes a = Cat({Id(0x1F43B675), kUnknownSize, El(0xBF, {1, 2, 3, 4}), Uint(0xE7, 1000), simple(0, true),
                         El(0xA3, BlockBody(2, 0, 0x80, false, true)), simple(80, false), El(0xEC, {0, 0, 0}), group(40, true, 40)});
    const Bytes tags = El(0x1254C367, {});
    // One ended by the next cluster.
    const Bytes b = Cat({Id(0x1F43B675), kUnknownSize, Uint(0xE7, 1120), group(0, false, 40), simple(80, false), simple(40, false)});
    // This cluster has a known size. Its negative relative time puts the first frame at 1300 - 60
    // = 1240.
    const Bytes c = El(0x1F43B675, Cat({Uint(0xE7, 1300), simple(-60, true), simple(20, false)}));
    return Cat({ebml, Id(0x18538067), kUnknownSize, info, tracks, a, tags, b, c});
}

// Payloads are taken in order across cluster borders: after a first cluster of three frames, the
// second starts with payload 3. Too few payloads make at() throw; surplus ones are ignored.
std::vector<std::uint8_t> MkvOfClusters(const std::string& codec_id, int width, int height, const std::vector<Cluster>& clusters,
                                        const std::vector<std::vector<std::uint8_t>>& payloads)
{
    const Bytes ebml = El(0x1A45DFA3, Cat({Uint(0x4286, 1), Uint(0x42F7, 1), Uint(0x42F2, 4), Uint(0x42F3, 8), Str(0x4282, "matroska"),
                                           Uint(0x4287, 4), Uint(0x4285, 2)}));
    const Bytes info = El(0x1549A966, Cat({Uint(0x2AD7B1, 1000000), Str(0x4D80, "hand")}));
    const Bytes tracks = El(0x1654AE6B, El(0xAE, Cat({Uint(0xD7, 1), Uint(0x73C5, 1), Uint(0x83, 1), Str(0x86, codec_id),
                                                      El(0xE0, Cat({Uint(0xB0, static_cast<std::uint64_t>(width)),
                                                                    Uint(0xBA, static_cast<std::uint64_t>(height))}))})));
    Bytes body = Cat({info, tracks});
    std::size_t next = 0;
    for (const Cluster& c : clusters) {
        Bytes cluster = Uint(0xE7, c.time);
        for (int rel : c.frames) {
            const Bytes& data = payloads.at(next++);
            // Only the low 16 bits of the relative time are kept, so it must lie in -32768 ..
            // 32767. Each block is marked as a key frame of track 1.
            Bytes block{0x81, static_cast<std::uint8_t>((rel >> 8) & 0xFF), static_cast<std::uint8_t>(rel & 0xFF), 0x80};
            block.insert(block.end(), data.begin(), data.end());
            cluster = Cat({cluster, El(0xA3, block)});
        }
        body = Cat({body, El(0x1F43B675, cluster)});
    }
    return Cat({ebml, El(0x18538067, body)});
}

} // namespace mkvtest
