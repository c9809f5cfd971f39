// Header reading speed: AVIFileOpenA + AVIFileInfo + AVIFileRelease on files given on the command
// line, and on a large fixture whose frame data must not be read.
// Build: g++ -O2 -std=c++20 -I platform -I . bench/avifile_bench.cpp platform/avifile/*.cpp \
//          tests/support/avi_writer.cpp -o /tmp/avifile_bench
// Run:   /tmp/avifile_bench [file.avi ...]
#include "avifile/avifile.h"
#include "tests/support/avi_writer.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

double MicrosPerOpen(const std::string& path, int rounds)
{
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) {
        PAVIFILE f = nullptr;
        if (AVIFileOpenA(&f, path.c_str(), OF_READ, nullptr) != AVIERR_OK)
            return -1;
        AVIFILEINFO info;
        AVIFileInfo(f, &info, sizeof info);
        AVIFileRelease(f);
    }
    const std::chrono::duration<double, std::micro> d = std::chrono::steady_clock::now() - t0;
    return d.count() / rounds;
}

} // namespace

int main(int argc, char** argv)
{
    AVIFileInit();
    std::vector<std::string> files(argv + 1, argv + argc);
    const std::string big = (std::filesystem::temp_directory_path() / "framorix_bench_big.avi").string();
    avitest::AviOptions o;
    o.width = 640;
    o.height = 480;
    o.frames = 300; // about 276 MB of frame data
    o.audio = true;
    o.opendml = true;
    avitest::WriteAviFile(big, o);
    files.push_back(big);
    for (const std::string& f : files) {
        const double us = MicrosPerOpen(f, 2000);
        std::printf("%10.2f us/open  %12ju bytes  %s\n", us,
                    static_cast<std::uintmax_t>(std::filesystem::file_size(f)), f.c_str());
    }
    std::filesystem::remove(big);
    AVIFileExit();
    return 0;
}
