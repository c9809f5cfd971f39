/*
 * Gives the tests two ways into the reader, bytes in memory straight to the parser or a path
 * through the public functions, and a temporary folder for files. OpenAndInfo pairs each
 * AVIFileInit with an AVIFileExit and releases the handle only after a successful open.
 */
#pragma once

#include "avifile/avifile.h"
#include "avifile/avifile_parse.h"
#include "tests/support/avi_writer.h"

#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace avifile_test {

inline AVIFILEINFO ParseBytes(const std::vector<std::uint8_t>& bytes, HRESULT* result)
{
    AVIFILEINFO info;
    // With this fill, a field the parser leaves unset shows up as 0xABABABAB instead of passing
    // for a zero.
    std::memset(&info, 0xAB, sizeof info);
    *result = avifile_detail::avifile_parse_buffer(bytes.data(), bytes.size(), &info);
    return info;
}

// Opens path through the public functions; info is left zeroed unless both calls succeed.
inline HRESULT OpenAndInfo(const std::string& path, AVIFILEINFO& info)
{
    std::memset(&info, 0, sizeof info);
    AVIFileInit();
    // Starts non-null so that the check below can tell a cleared handle from an untouched one.
    PAVIFILE f = reinterpret_cast<PAVIFILE>(0x1);
    HRESULT r = AVIFileOpenA(&f, path.c_str(), OF_READ, nullptr);
    if (r == AVIERR_OK) {
        r = AVIFileInfo(f, &info, sizeof info);
        AVIFileRelease(f);
    } else if (f != nullptr) {
        r = 12345; // a failed open must clear the handle
    }
    AVIFileExit();
    return r;
}

// A folder of its own for each test, removed afterwards.
class TempDir {
public:
    TempDir()
    {
        static std::atomic<int> counter{0};
        // The process id separates test programs running side by side, the counter the folders
        // within one.
        path_ = std::filesystem::temp_directory_path() /
                ("framorix_avifile_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
        std::filesystem::create_directories(path_);
    }
    ~TempDir()
    {
        std::error_code ec;
        // Permissions come back first, because remove_all cannot empty a folder its owner may not
        // write to.
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        for (auto& e : std::filesystem::directory_iterator(path_, ec))
            std::filesystem::permissions(e.path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(path_, ec);
    }
    std::string File(const std::string& name) const { return (path_ / name).string(); }
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

} // namespace avifile_test
