// Cost of reading frames through the video device: sampling a long video in order versus
// jumping around in it. Run by hand: mci_bench [frames] [width] [height]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "mci/video_device.h"
#include "tests/support/avi_writer.h"

// Writes a fixture, opens it once and runs all the passes on that one device, so each pass begins
// with the decoder where the last one left it.
int main(int argc, char** argv)
{
    const int frames = argc > 1 ? std::atoi(argv[1]) : 2000;
    const int w = argc > 2 ? std::atoi(argv[2]) : 320;
    const int h = argc > 3 ? std::atoi(argv[3]) : 240;
    const std::string path = "/tmp/framorix_mci_bench.avi";
    avitest::AviOptions o;
    o.width = static_cast<std::uint32_t>(w);
    o.height = static_cast<std::uint32_t>(h);
    o.frames = static_cast<std::uint32_t>(frames);
    avitest::WriteAviFile(path, o);

    using clock = std::chrono::steady_clock;
    auto ms = [](clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    mci::VideoDevice dev;
    auto t0 = clock::now();
    if (dev.Open(path) != mci::DeviceError::None) return 1;
    const double open_ms = ms(clock::now() - t0);
    for (int step : {1, 5}) {
        // Going back to the start before the snapshot keeps the rewind out of this pass's time,
        // packet and seek figures.
        dev.ShowFrame(0);
        // The counters run on between passes, so each pass reports the difference from its own
        // snapshot.
        const auto before = dev.Stats();
        t0 = clock::now();
        int shown = 0;
        // With 2000 frames, step 5 shows 0, 5 and so on up to 1995, 400 in all. The time is
        // divided by frames shown, while the packet count tells how much was decoded to reach
        // them.
        for (int n = 0; n < frames; n += step, ++shown) dev.ShowFrame(n);
        const double t = ms(clock::now() - t0);
        std::printf("sequential step %d: %d frames in %.1f ms (%.3f ms/frame), %lld packets decoded, %lld seeks\n", step,
                    shown, t, t / shown, static_cast<long long>(dev.Stats().packets_decoded - before.packets_decoded),
                    static_cast<long long>(dev.Stats().seeks - before.seeks));
    }
    // The fixed seed repeats the same jumps from run to run, so that timings can be compared.
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> pick(0, frames - 1);
    const auto before = dev.Stats();
    t0 = clock::now();
    const int jumps = frames / 4;
    for (int i = 0; i < jumps; ++i) dev.ShowFrame(pick(rng));
    const double t = ms(clock::now() - t0);
    std::printf("random: %d frames in %.1f ms (%.3f ms/frame), %lld packets decoded, %lld seeks\n", jumps, t, t / jumps,
                static_cast<long long>(dev.Stats().packets_decoded - before.packets_decoded),
                static_cast<long long>(dev.Stats().seeks - before.seeks));
    std::printf("open (slot table over %d frames): %.1f ms\n", frames, open_ms);
    std::remove(path.c_str());
    return 0;
}
