// Seeds for the container device fuzzer: small MP4, MOV, MKV and WebM fixtures, and Matroska
// files whose frames' times lie at the ends of the 64-bit range.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/mci/matroska_fixtures.h"
#include "tests/support/avi_writer.h"
#include "tests/support/media_writer.h"

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    struct Seed {
        const char* name;
        const char* format;
        const char* encoder;
        int b_frames;
        bool cues;
        bool faststart;
    } seeds[] = {
        {"h264_b.mp4", "mp4", "libx264", 2, true, true},
        {"h264_tail.mp4", "mp4", "libx264", 2, true, false},
        {"mjpeg.mov", "mov", "mjpeg", 0, true, true},
        {"vp9.mkv", "matroska", "libvpx-vp9", 0, false, false},
        {"vp8.webm", "webm", "libvpx", 0, true, false},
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
        if (!avitest::HasMediaEncoder(s.encoder)) continue;
        const std::string e = avitest::WriteMediaFile(dir + "/" + s.name, o);
        if (!e.empty()) std::fprintf(stderr, "%s: %s\n", s.name, e.c_str());
    }

    // Four JPEG frames in clusters at extreme times, taken from a small Matroska file.
    avitest::MediaOptions o;
    o.format = "matroska";
    o.encoder = "mjpeg";
    o.frames = 4;
    o.width = o.height = 8;
    const std::string source = dir + "/jpeg_source.mkv.tmp";
    if (!avitest::HasMediaEncoder("mjpeg") || !avitest::WriteMediaFile(source, o).empty()) return 0;
    const auto frames = mkvtest::PacketData(source);
    std::remove(source.c_str());
    if (frames.size() != 4) return 0;
    const std::uint64_t extremes[] = {std::uint64_t{1} << 62, (std::uint64_t{1} << 63) - 1, std::uint64_t{1} << 63,
                                      ~std::uint64_t{0}, ~std::uint64_t{0} - 32767};
    int n = 0;
    for (const std::uint64_t t : extremes) {
        const std::vector<mkvtest::Cluster> clusters = {{0, {0, 40}}, {t, {-32768, 32767}}};
        avitest::WriteBytes(dir + "/extreme_time_" + std::to_string(n++) + ".mkv",
                            mkvtest::MkvOfClusters("V_MJPEG", 8, 8, clusters, frames));
    }
    return 0;
}
