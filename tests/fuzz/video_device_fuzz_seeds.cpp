// Writes small fixture videos into a folder, as seeds for the video device fuzzer: uncompressed
// ones in the writer's variants and, where libavcodec has the encoders, compressed ones.
#include "tests/mci/mci_fixtures.h"
#include "tests/support/avi_writer.h"

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

// Builds each seed by filling an options struct and handing it to a fixture writer, with the
// folder given as the only argument. The uncompressed files come first and throw on failure, which
// ends the program with 1. The encoded ones follow from a table, where a failure is only printed
// and the next entry is tried, so the exit code is still 0.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    av_log_set_level(AV_LOG_ERROR);   // the encoders' statistics are of no use here
    try {
        avitest::AviOptions o;
        o.width = 8;
        o.height = 6;
        o.frames = 4;
        avitest::WriteAviFile(dir + "/plain.avi", o);
        // Each variant starts as a copy of the plain options, so the files differ only in what is
        // set afterwards.
        avitest::AviOptions e = o;
        e.empty_frames = {1, 2};
        avitest::WriteAviFile(dir + "/empty_chunks.avi", e);
        // The options are reused, so this file lacks the index and also keeps the empty frames 1
        // and 2.
        e.idx1 = false;
        avitest::WriteAviFile(dir + "/empty_no_index.avi", e);
        avitest::AviOptions a = o;
        a.audio = true;
        avitest::WriteAviFile(dir + "/audio.avi", a);
        avitest::AviOptions d = o;
        d.opendml = true;
        d.frames = 5;
        avitest::WriteAviFile(dir + "/opendml.avi", d);
        // Again built on the previous variant: still OpenDML with 5 frames, now with frame 3 empty
        // and sound added.
        d.empty_frames = {3};
        d.audio = true;
        avitest::WriteAviFile(dir + "/opendml_audio_empty.avi", d);
    } catch (const std::exception& ex) {
        std::fprintf(stderr, "video_device_fuzz_seeds: %s\n", ex.what());
        return 1;
    }
    struct Encoded {
        const char* name;
        const char* encoder;
        int frames, b_frames, gop;
        std::vector<int> garbage;
    };
    const Encoded encoded[] = {
        {"mjpeg.avi", "mjpeg", 4, 0, 12, {}},
        {"mjpeg_damaged.avi", "mjpeg", 4, 0, 12, {2}},
        {"mpeg4.avi", "mpeg4", 6, 0, 3, {}},
        {"mpeg4_bframes.avi", "mpeg4", 8, 2, 4, {}},
        {"h264_bframes.avi", "libx264", 8, 2, 12, {}},
    };
    for (const Encoded& c : encoded) {
        // A missing encoder leaves its seed out without a message.
        if (!mcitest::HasEncoder(c.encoder)) continue;
        mcitest::EncodeOptions eo;
        eo.encoder = c.encoder;
        eo.width = 16;
        eo.height = 16;
        eo.frames = c.frames;
        eo.max_b_frames = c.b_frames;
        eo.gop = c.gop;
        eo.garbage_frames = c.garbage;
        const std::string err = mcitest::EncodeAvi(dir + "/" + c.name, eo);
        if (!err.empty()) std::fprintf(stderr, "video_device_fuzz_seeds: %s: %s\n", c.name, err.c_str());
    }
    return 0;
}
