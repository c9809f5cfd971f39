// The end-to-end sound test's helper.
//   tone_tool write <out.avi> <frames> <fps> [audio-only]
//     a 1 kHz sine at 48 kHz, mono, one audio chunk per frame slot, with or without pictures;
//   tone_tool measure <recording.raw> <rate>
//     for a recording of mono signed 16-bit samples: "<span ms> <loud ms> <frequency Hz> <quiet
//     ms>": from the first to the last sample louder than a tenth of full scale, the time in 10 ms
//     steps that holds such samples, the tone's frequency by its zero crossings there, and the
//     time from the last such sample to the recording's end.
#include "tests/support/avi_writer.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

int Write(int argc, char** argv)
{
    avitest::AviOptions o;
    o.width = 64;
    o.height = 48;
    o.frames = static_cast<std::uint32_t>(std::atoi(argv[3]));
    o.rate = static_cast<std::uint32_t>(std::atoi(argv[4]));
    o.video = !(argc > 5 && std::strcmp(argv[5], "audio-only") == 0);
    o.audio = true;
    o.audio_sample_rate = 48000;
    o.audio_tone_hz = 1000;
    try {
        avitest::WriteAviFile(argv[2], o);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tone_tool: %s\n", e.what());
        return 1;
    }
    return 0;
}

int Measure(char** argv)
{
    std::ifstream in(argv[2], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "tone_tool: cannot read %s\n", argv[2]);
        return 1;
    }
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const double rate = std::atof(argv[3]);
    std::vector<std::int16_t> s(bytes.size() / 2);
    std::memcpy(s.data(), bytes.data(), s.size() * 2);
    std::size_t first = s.size(), last = 0;
    for (std::size_t i = 0; i < s.size(); ++i)
        if (std::abs(s[i]) > 3276) {
            if (first == s.size()) first = i;
            last = i;
        }
    if (first >= last || rate <= 0) {
        std::printf("0 0 0 0\n");
        return 0;
    }
    // In 10 ms steps: a step of the tone is loud a good part of its time; the frequency is
    // counted in those steps only, so gaps in the tone do not bend it.
    const std::size_t step = static_cast<std::size_t>(rate / 100);
    int loud_steps = 0, ups = 0;
    for (std::size_t w = 0; step > 0 && w + step <= s.size(); w += step) {
        int loud = 0, up = 0;
        for (std::size_t i = w; i < w + step; ++i) {
            loud += std::abs(s[i]) > 3276;
            up += i > 0 && s[i - 1] < 0 && s[i] >= 0;
        }
        if (loud * 4 > static_cast<int>(step)) {
            ++loud_steps;
            ups += up;
        }
    }
    const double hz = loud_steps > 0 ? ups / (loud_steps * 0.01) : 0;
    std::printf("%.0f %d %.1f %.0f\n", static_cast<double>(last - first) * 1000 / rate, loud_steps * 10, hz,
                static_cast<double>(s.size() - 1 - last) * 1000 / rate);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 5 && std::strcmp(argv[1], "write") == 0) return Write(argc, argv);
    if (argc == 4 && std::strcmp(argv[1], "measure") == 0) return Measure(argv);
    std::fprintf(stderr, "usage: tone_tool write <out.avi> <frames> <fps> [audio-only]\n"
                         "       tone_tool measure <recording.raw> <rate>\n");
    return 2;
}
