// Writes a fixture video in another container: make_sample_media FILE FORMAT ENCODER
// [FRAMES [WIDTH HEIGHT [B_FRAMES]]], e.g. "clip.mp4 mp4 libx264 30 64 48 2".
#include <cstdio>
#include <cstdlib>
#include <string>

#include "media_writer.h"

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s FILE FORMAT ENCODER [FRAMES [WIDTH HEIGHT [B_FRAMES]]]\n", argv[0]);
        return 2;
    }
    avitest::MediaOptions o;
    o.format = argv[2];
    o.encoder = argv[3];
    if (argc > 4) o.frames = std::atoi(argv[4]);
    if (argc > 6) {
        o.width = std::atoi(argv[5]);
        o.height = std::atoi(argv[6]);
    }
    if (argc > 7) o.max_b_frames = std::atoi(argv[7]);
    const std::string e = avitest::WriteMediaFile(argv[1], o);
    if (!e.empty()) {
        std::fprintf(stderr, "%s: %s\n", argv[1], e.c_str());
        return 1;
    }
    return 0;
}
