// Writes a small sample video for trying the program: 160x120, 25 fps, 4 seconds, with a
// soft colour wash, a bouncing square and a frame counter bar.
#include "tests/support/avi_writer.h"

#include <cmath>
#include <cstdio>
#include <exception>

namespace {

void Paint(std::uint32_t n, std::uint32_t w, std::uint32_t h, std::uint8_t* rgb)
{
    const double t = n / 25.0;
    // The square bounces between the walls.
    const int size = 24;
    const int span_x = static_cast<int>(w) - size, span_y = static_cast<int>(h) - size - 10;
    auto bounce = [](int pos, int span) { const int p = pos % (2 * span); return p < span ? p : 2 * span - p; };
    const int sx = bounce(static_cast<int>(n) * 3, span_x);
    const int sy = bounce(static_cast<int>(n) * 2, span_y);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            std::uint8_t* p = rgb + (static_cast<std::size_t>(y) * w + x) * 3;
            const double u = static_cast<double>(x) / w, v = static_cast<double>(y) / h;
            p[0] = static_cast<std::uint8_t>(128 + 100 * std::sin(6.2832 * (u + t * 0.25)));
            p[1] = static_cast<std::uint8_t>(128 + 100 * std::sin(6.2832 * (v + t * 0.15) + 2.0));
            p[2] = static_cast<std::uint8_t>(128 + 100 * std::sin(6.2832 * (u + v - t * 0.2) + 4.0));
            const int ix = static_cast<int>(x), iy = static_cast<int>(y);
            if (ix >= sx && ix < sx + size && iy >= sy && iy < sy + size) {
                p[0] = 250; p[1] = 250; p[2] = 240;
            }
            // Progress bar along the bottom: one pixel column per frame slot, scaled to the width.
            if (y >= h - 6 && x * 100 < (n + 1) * w) {
                p[0] = 30; p[1] = 30; p[2] = 40;
            }
        }
}

} // namespace

int main(int argc, char** argv)
{
    // "--help" and the like are options, never the name to write.
    if (argc != 2 || argv[1][0] == '-') {
        std::fprintf(stderr, "usage: %s <out.avi>\n", argc > 0 ? argv[0] : "make_sample_avi");
        return 2;
    }
    avitest::AviOptions o;
    o.width = 160;
    o.height = 120;
    o.rate = 25;
    o.scale = 1;
    o.frames = 100;
    o.painter = Paint;
    try {
        avitest::WriteAviFile(argv[1], o);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_sample_avi: %s\n", e.what());
        return 1;
    }
    return 0;
}
