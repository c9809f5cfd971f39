// Writes fixture files into a folder, as seeds for the fuzzer.
#include "tests/support/avi_writer.h"

#include <cstdio>
#include <exception>
#include <string>

// Writes five tiny AVI files into the given folder, each with different parts of the format in
// use. The first exception ends the run with exit code 1, leaving the files already written.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    try {
        avitest::AviOptions o;
        o.width = 8;
        o.height = 6;
        o.frames = 3;
        avitest::WriteAviFile(dir + "/plain.avi", o);
        // The same options carry on from file to file, so opendml.avi has sound too and
        // junk_empty.avi has both.
        o.audio = true;
        avitest::WriteAviFile(dir + "/audio.avi", o);
        o.opendml = true;
        avitest::WriteAviFile(dir + "/opendml.avi", o);
        o.hdrl_junk_bytes = 5;
        o.leading_junk_bytes = 3;
        o.empty_frames = {1};
        o.idx1 = false;
        avitest::WriteAviFile(dir + "/junk_empty.avi", o);
        // Fresh options, so none of the settings above reach the audio-only file.
        avitest::AviOptions a;
        a.video = false;
        a.frames = 2;
        avitest::WriteAviFile(dir + "/audio_only.avi", a);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_seeds: %s\n", e.what());
        return 1;
    }
    return 0;
}
