/*
 * Opens an AVI file by path, parses its header once and hands out a reference-counted handle that
 * holds the resulting record. AVIFileOpenA does all the file work: it checks the arguments and the
 * path, then passes the open file through FileSource to ParseAviHeader. AVIFileInfo later only
 * copies the stored record, so it needs no file access. A handle lives until AVIFileRelease has
 * dropped its last reference.
 */
#include "avifile/avifile.h"
#include "avifile/avifile_parse.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <system_error>

struct AVIFILE_HANDLE {
    // Starts at 1 for the caller that opened the file, so one release without any AddRef frees the
    // handle.
    std::atomic<ULONG> refs{1};
    AVIFILEINFO info{};
};

namespace {

std::atomic<int> g_init_count{0};

// Borrows the FILE and never closes it; AVIFileOpenA does that after parsing.
class FileSource : public avifile_detail::ByteSource {
public:
    FileSource(std::FILE* f, std::uint64_t size) : f_(f), size_(size) {}
    std::uint64_t Size() const override { return size_; }
    bool Read(std::uint64_t offset, void* buffer, std::size_t n) override
    {
        if (offset > static_cast<std::uint64_t>(INT64_MAX))
            return false;
        if (std::fseek(f_, static_cast<long>(offset), SEEK_SET) != 0)
            return false;
        // A short read counts as failure, which the parser reports as AVIERR_FILEREAD.
        return std::fread(buffer, 1, n, f_) == n;
    }

private:
    std::FILE* f_;
    std::uint64_t size_;
};

} // namespace

void AVIFileInit()
{
    ++g_init_count;
}

void AVIFileExit()
{
    int n = g_init_count.load();
    // A failed exchange reloads n, so the test against 0 is repeated and the count cannot go below
    // zero.
    while (n > 0 && !g_init_count.compare_exchange_weak(n, n - 1)) {
    }
}

HRESULT AVIFileOpenA(PAVIFILE* ppfile, const char* path, unsigned mode, void* /*handler*/)
{
    if (!ppfile)
        return AVIERR_BADPARAM;
    *ppfile = nullptr;
    if (!path || !*path)
        return AVIERR_BADPARAM;
    // The mask is 0x1003, so OF_SHARE_DENY_WRITE (0x0020) passes while OF_READWRITE (0x0002) is
    // refused.
    if (mode & (OF_WRITE | OF_READWRITE | OF_CREATE))
        return AVIERR_READONLY;

    // Look before opening: opening a pipe or a device could block or read forever.
    std::error_code ec;
    // status follows symbolic links, so a link to a regular file is accepted.
    const std::filesystem::file_status st = std::filesystem::status(path, ec);
    if (ec) {
        if (ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory)
            return AVIERR_FILENOTFOUND;
        if (ec == std::errc::permission_denied)
            return AVIERR_FILEREAD;
        if (st.type() == std::filesystem::file_type::not_found)
            return AVIERR_FILENOTFOUND;
        return AVIERR_FILEREAD;
    }
    if (st.type() == std::filesystem::file_type::not_found)
        return AVIERR_FILENOTFOUND;
    if (st.type() != std::filesystem::file_type::regular)
        return AVIERR_NOTAFILE;

    std::FILE* f = std::fopen(path, "rb");
    if (!f)
        return errno == ENOENT ? AVIERR_FILENOTFOUND : AVIERR_FILEREAD;
    HRESULT res = AVIERR_OK;
    AVIFILEINFO info;
    std::memset(&info, 0, sizeof info);
    if (std::fseek(f, 0, SEEK_END) != 0) {
        res = AVIERR_FILEREAD;
    } else {
        // The end position is the size; an empty file gives 0 and the parser answers
        // AVIERR_NOTAVI.
        const long end = std::ftell(f);
        if (end < 0) {
            res = AVIERR_FILEREAD;
        } else {
            FileSource src(f, static_cast<std::uint64_t>(end));
            res = avifile_detail::ParseAviHeader(src, info);
        }
    }
    std::fclose(f);
    if (res != AVIERR_OK)
        return res;

    AVIFILE_HANDLE* h = new (std::nothrow) AVIFILE_HANDLE;
    if (!h)
        return AVIERR_MEMORY;
    h->info = info;
    *ppfile = h;
    return AVIERR_OK;
}

HRESULT AVIFileInfo(PAVIFILE pfile, AVIFILEINFO* pfi, LONG size)
{
    if (!pfile || !pfi)
        return AVIERR_BADPARAM;
    // The sign is tested first because -1 cast to unsigned would pass as a huge size.
    if (size < 0 || static_cast<unsigned long>(size) < sizeof(AVIFILEINFO))
        return AVIERR_BUFFERTOOSMALL;
    std::memcpy(pfi, &pfile->info, sizeof(AVIFILEINFO));
    return AVIERR_OK;
}

ULONG AVIFileAddRef(PAVIFILE pfile)
{
    if (!pfile)
        return 0;
    return ++pfile->refs;
}

ULONG AVIFileRelease(PAVIFILE pfile)
{
    if (!pfile)
        return 0;
    // The count is kept in a local because pfile may be gone by the return.
    const ULONG left = --pfile->refs;
    if (left == 0)
        delete pfile;
    return left;
}

const char* AVIFileErrorText(HRESULT result)
{
    switch (result) {
    case AVIERR_OK: return "no error";
    case AVIERR_FILENOTFOUND: return "the file does not exist";
    case AVIERR_FILEREAD: return "the file cannot be read";
    case AVIERR_NOTAFILE: return "the path is not a regular file";
    case AVIERR_NOTAVI: return "the file is not an AVI video";
    case AVIERR_BADHEADER: return "the AVI header is damaged or truncated";
    case AVIERR_BADPARAM: return "an invalid argument was passed";
    case AVIERR_BUFFERTOOSMALL: return "the information record is too small";
    case AVIERR_READONLY: return "AVI files can only be opened for reading";
    case AVIERR_MEMORY: return "there is not enough memory";
    default: return "unknown error";
    }
}
