// Seeds for the container device fuzzer: small MP4, MOV, MKV and WebM fixtures.
#include <cstdio>
#include <string>

#include "tests/support/media_writer.h"

// Writes one clip of eight 32x24 frames for each table row into the given folder, varying
// container, encoder, B-frames, cues and faststart. A failed write is reported and the remaining
// rows still run, so the exit code is 0 even then.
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
        // FFmpeg builds differ in their encoders, so a row without one is left out and the seed
        // set may be smaller.
        if (!avitest::HasMediaEncoder(s.encoder)) continue;
        const std::string e = avitest::WriteMediaFile(dir + "/" + s.name, o);
        // The returned text is the error; empty means the file was written.
        if (!e.empty()) std::fprintf(stderr, "%s: %s\n", s.name, e.c_str());
    }
    return 0;
}
