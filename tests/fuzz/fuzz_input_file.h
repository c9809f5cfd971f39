// The device fuzz targets' input file: the devices open files by name, so each input is written
// to one temporary file of the process, removed at exit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace fuzzinput {

inline std::string& Path()
{
    static std::string path;
    return path;
}

// Makes the file, its name ending in `suffix` (".avi" or ""); aborts where it cannot.
inline void Make(const char* who, const char* stem, const char* suffix)
{
    const char* tmp = std::getenv("TMPDIR");
    std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + stem + "_XXXXXX" + suffix;
    const int fd = ::mkstemps(templ.data(), static_cast<int>(std::strlen(suffix)));
    if (fd < 0) {
        std::perror((std::string(who) + ": temporary file").c_str());
        std::abort();
    }
    ::close(fd);
    Path() = templ;
    std::atexit([] {
        if (!Path().empty()) ::unlink(Path().c_str());
    });
}

inline bool Write(const std::uint8_t* data, std::size_t size)
{
    const int fd = ::open(Path().c_str(), O_WRONLY | O_TRUNC);
    if (fd < 0) return false;
    std::size_t done = 0;
    while (done < size) {
        const ssize_t w = ::write(fd, data + done, size - done);
        if (w <= 0) break;
        done += static_cast<std::size_t>(w);
    }
    ::close(fd);
    return done == size;
}

} // namespace fuzzinput
