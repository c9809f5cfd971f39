// Key-frame and scene sampling through the device against ffmpeg's own select filter on the
// same file, one core each, and how well both find the cuts of videos whose cuts are known.
//
//   find_bench make <out.mp4>                  writes the 2000-frame cut video, its cuts on stdout
//   find_bench keys <file>                     our key-frame sampling, prints ms
//   find_bench scenes <file> [low|normal|high] our scene sampling, prints ms and the frames found
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <QImage>

#include "bench/bench_stats.h"
#include "a_find/a_find.h"
#include "mci/media_device.h"
#include "tests/support/media_writer.h"

namespace {

constexpr int kW = 640, kH = 360, kFrames = 2000;

double Hash(int x, int y, int seed)
{
    std::uint32_t h = static_cast<std::uint32_t>(x) * 73856093u ^ static_cast<std::uint32_t>(y) * 19349663u ^
                      static_cast<std::uint32_t>(seed) * 83492791u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return (h & 0xFFFF) / 65535.0;
}

// Scenes of 40 to 150 frames, each a zoom, a pan or grain over its own texture and brightness.
std::vector<int> Cuts()
{
    std::vector<int> cuts;
    for (int n = 0, s = 0; n < kFrames; ++s) {
        cuts.push_back(n);
        n += 40 + static_cast<int>(110 * Hash(s, 3, 77));
    }
    return cuts;
}

std::vector<std::uint8_t> Render(int n, int w, int h)
{
    static const std::vector<int> cuts = Cuts();
    int s = 0;
    while (s + 1 < static_cast<int>(cuts.size()) && cuts[static_cast<std::size_t>(s) + 1] <= n)
        ++s;
    const int t = n - cuts[static_cast<std::size_t>(s)];
    const int kind = s % 3;
    const double base = 40 + 170 * Hash(s, 1, 5), span = 30 + 60 * Hash(s, 2, 5);
    const int grain = 4 + static_cast<int>(12 * Hash(s, 4, 5));
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double v = 0;
            if (kind == 0) {
                const double z = 1.0 + 0.01 * t;
                v = base + span * (Hash(static_cast<int>((x - w / 2) / (grain * z) + 1000),
                                        static_cast<int>((y - h / 2) / (grain * z) + 1000), s) - 0.5);
            } else if (kind == 1) {
                v = base + span * (Hash((x + 9 * t) / grain, (y + 2 * t) / grain, s) - 0.5);
            } else {
                v = base + span * (Hash(x / grain, y / grain, s * 1000 + t) - 0.5);
            }
            const auto g = static_cast<std::uint8_t>(std::fmax(0, std::fmin(255, v)));
            std::uint8_t* px = &rgb[(static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)) * 3];
            px[0] = g;
            px[1] = static_cast<std::uint8_t>(std::fmin(255, g * (0.8 + 0.4 * Hash(s, 6, 5))));
            px[2] = static_cast<std::uint8_t>(std::fmin(255, g * (0.8 + 0.4 * Hash(s, 7, 5))));
        }
    return rgb;
}

// Keeps a copy of the picture on display, as the window's capture does.
void Keep(const mci::MediaDevice& dev, std::vector<QImage>& kept)
{
    kept.push_back(dev.Picture().copy());
}

} // namespace

int main(int argc, char** argv)
{
    mci::SetUpMediaLibraries();
    if (argc < 3)
        return 2;
    const std::string what = argv[1], path = argv[2];
    if (what == "make") {
        avitest::MediaOptions o;
        o.format = "mp4";
        o.encoder = "libx264";
        o.width = kW;
        o.height = kH;
        o.frames = kFrames;
        o.gop = 250;
        o.max_b_frames = 3;
        o.render = Render;
        o.forced_keys = Cuts();   // as x264's own scene-cut keys would
        const std::string e = avitest::WriteMediaFile(path, o);
        if (!e.empty()) {
            std::fprintf(stderr, "%s\n", e.c_str());
            return 1;
        }
        for (int c : Cuts())
            std::printf("%d\n", c);
        return 0;
    }
    auto dev = mci::CreateMediaDevice(path);
    const auto start = std::chrono::steady_clock::now();
    if (dev->Open(path) != mci::DeviceError::None)
        return 1;
    while (!dev->FrameCountFinal())
        dev->WaitForFrame(dev->FrameCount(), 1000);
    dev->SetDisplaySize(350, 262);
    std::vector<QImage> kept;
    if (what == "keys") {
        for (int k = dev->NextKeyFrame(-1); k >= 0; k = dev->NextKeyFrame(k)) {
            dev->ShowFrame(k);
            Keep(*dev, kept);
        }
        std::printf("%.1f ms %zu pictures\n", bench::Ms(bench::Clock::now() - start), kept.size());
        return 0;
    }
    TSceneSensitivity s = TSceneSensitivity::Normal;
    if (argc > 3)
        SensitivityFromName(argv[3], &s);
    TSceneDetector detector(s);
    int sw = 0, sh = 0;
    SketchSizeFor(dev->Width(), dev->Height(), sw, sh);
    dev->SetSketchSize(sw, sh);
    std::vector<int> found;
    std::vector<std::uint8_t> luma;
    for (int n = 0; n < dev->FrameCount(); ++n) {
        dev->ShowFrame(n);
        const QImage& sk = dev->Sketch();
        luma.resize(static_cast<std::size_t>(sk.width()) * static_cast<std::size_t>(sk.height()));
        for (int y = 0; y < sk.height(); ++y)
            std::memcpy(luma.data() + static_cast<std::ptrdiff_t>(y) * sk.width(), sk.constScanLine(y), static_cast<std::size_t>(sk.width()));
        if (detector.Take(luma, sk.width(), sk.height())) {
            dev->SetSketchSize(0, 0);
            Keep(*dev, kept);
            dev->SetSketchSize(sw, sh);
            found.push_back(n);
        }
    }
    std::printf("%.1f ms %zu pictures\n", bench::Ms(bench::Clock::now() - start), kept.size());
    for (int f : found)
        std::printf("cut %d\n", f);
    return 0;
}
