// Writes a test video whose frame colours tell the frame number: make_test_avi PATH FRAMES W H.
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "tests/support/avi_writer.h"

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: make_test_avi PATH FRAMES WIDTH HEIGHT\n");
        return 2;
    }
    avitest::AviOptions o;
    o.frames = static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10));
    o.width = static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 10));
    o.height = static_cast<std::uint32_t>(std::strtoul(argv[4], nullptr, 10));
    try {
        avitest::WriteAviFile(argv[1], o);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_test_avi: %s\n", e.what());
        return 1;
    }
    return 0;
}
