// The AVIFile interface: reads the facts of an AVI file's header (read only).
// Our own RIFF reader; depends on nothing but the C++ standard library.
#pragma once

#include <cstdint>

using DWORD = std::uint32_t;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using HRESULT = std::int32_t;

struct AVIFILE_HANDLE;
using PAVIFILE = AVIFILE_HANDLE*;

struct AVIFILEINFO {
    DWORD dwMaxBytesPerSec;
    DWORD dwFlags;
    DWORD dwCaps;
    DWORD dwStreams;
    DWORD dwSuggestedBufferSize;
    DWORD dwWidth;
    DWORD dwHeight;
    DWORD dwScale;
    DWORD dwRate;
    DWORD dwLength;
    DWORD dwEditCount;
    char szFileType[64];
};
using PAVIFILEINFO = AVIFILEINFO*;

// Open modes. Only reading is supported; the sharing flags are accepted and have no effect.
constexpr unsigned OF_READ = 0x0000;
constexpr unsigned OF_WRITE = 0x0001;
constexpr unsigned OF_READWRITE = 0x0002;
constexpr unsigned OF_SHARE_EXCLUSIVE = 0x0010;
constexpr unsigned OF_SHARE_DENY_WRITE = 0x0020;
constexpr unsigned OF_SHARE_DENY_READ = 0x0030;
constexpr unsigned OF_SHARE_DENY_NONE = 0x0040;
constexpr unsigned OF_CREATE = 0x1000;

// dwFlags (copied from the main header)
constexpr DWORD AVIFILEINFO_HASINDEX = 0x00000010;
constexpr DWORD AVIFILEINFO_MUSTUSEINDEX = 0x00000020;
constexpr DWORD AVIFILEINFO_ISINTERLEAVED = 0x00000100;
constexpr DWORD AVIFILEINFO_WASCAPTUREFILE = 0x00010000;
constexpr DWORD AVIFILEINFO_COPYRIGHTED = 0x00020000;
// dwCaps
constexpr DWORD AVIFILECAPS_CANREAD = 0x00000001;
constexpr DWORD AVIFILECAPS_CANWRITE = 0x00000002;

// Results. All failures are negative, so both "!= AVIERR_OK" and "< 0" tests work.
constexpr HRESULT AVIERR_OK = 0;
constexpr HRESULT AVIERR_FILENOTFOUND = static_cast<HRESULT>(0xA71F0001u);  // no such file
constexpr HRESULT AVIERR_FILEREAD = static_cast<HRESULT>(0xA71F0002u);      // exists, cannot be read
constexpr HRESULT AVIERR_NOTAFILE = static_cast<HRESULT>(0xA71F0003u);      // a folder, device, pipe …
constexpr HRESULT AVIERR_NOTAVI = static_cast<HRESULT>(0xA71F0004u);        // not a RIFF AVI file
constexpr HRESULT AVIERR_BADHEADER = static_cast<HRESULT>(0xA71F0005u);     // header damaged or truncated
constexpr HRESULT AVIERR_BADPARAM = static_cast<HRESULT>(0xA71F0006u);      // null handle, path or record
constexpr HRESULT AVIERR_BUFFERTOOSMALL = static_cast<HRESULT>(0xA71F0007u);// record size too small
constexpr HRESULT AVIERR_READONLY = static_cast<HRESULT>(0xA71F0008u);      // write or create mode asked
constexpr HRESULT AVIERR_MEMORY = static_cast<HRESULT>(0xA71F0009u);        // out of memory

void AVIFileInit();
void AVIFileExit();
// mode: OF_READ (sharing flags allowed). handler: ignored, the AVI reader is the only handler.
// On failure *ppfile is set to nullptr.
HRESULT AVIFileOpenA(PAVIFILE* ppfile, const char* path, unsigned mode, void* handler);
// size: the record's size in bytes; at least sizeof(AVIFILEINFO).
HRESULT AVIFileInfo(PAVIFILE pfile, AVIFILEINFO* pfi, LONG size);
// Both return the new reference count; the handle is freed when it reaches 0.
ULONG AVIFileAddRef(PAVIFILE pfile);
ULONG AVIFileRelease(PAVIFILE pfile);

// A short English reason for a result, e.g. "the file does not exist"; never null.
const char* AVIFileErrorText(HRESULT result);
