// Matroska fixtures and the demuxer's view of them, for the block-header walk's tests: the
// packets FFmpeg gives for a file's video stream, and a small file written byte by byte with
// what FFmpeg's muxer never writes (clusters of unknown size, block groups, laced blocks).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/rational.h>
}

namespace mkvtest {

struct Packet {
    std::int64_t pts = 0;
    std::int64_t duration = 0;
    bool key = false;
};

// The video stream's packets in file order, as the device's scan takes them.
struct Packets {
    bool ok = false;
    AVRational time_base{0, 1};
    std::vector<Packet> frames;
};
Packets ReadPackets(const std::string& path);

std::vector<std::uint8_t> ReadAll(const std::string& path);
// The data of the packets of the file's first stream, in file order.
std::vector<std::vector<std::uint8_t>> PacketData(const std::string& path);

// The largest known size a size field of this many bytes holds, as the field and as a number
// (for the field whose first byte is given).
std::vector<std::uint8_t> HugeSize(int length);
std::size_t LargestSize(std::uint8_t first);
// The length of the EBML number whose first byte this is (0: none).
int VintLength(std::uint8_t first);

struct HandOptions {
    int laced_block = -1;            // the frame whose block is laced (two frames in one)
    bool content_encoding = false;   // the track's frames compressed
    std::string codec_id = "V_VP8";
    bool second_video_track = false;   // track 2 a video track too
};
inline constexpr std::size_t kHandWrittenFrames = 8;
std::vector<std::uint8_t> HandWrittenMkv(const HandOptions& o);

// A file of one video track whose clusters start at the times given (in milliseconds, any 64-bit
// pattern), each holding key frames at its times relative to the cluster; the frames' data are
// `payloads`, one each, in file order.
struct Cluster {
    std::uint64_t time = 0;
    std::vector<int> frames;   // relative times
};
std::vector<std::uint8_t> MkvOfClusters(const std::string& codec_id, int width, int height, const std::vector<Cluster>& clusters,
                                        const std::vector<std::vector<std::uint8_t>>& payloads);

} // namespace mkvtest
