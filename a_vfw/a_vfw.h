// The AVIFile interface as the program uses it, the same facts for the other containers, and the
// one face the open routine reads a file's facts through, whatever the file holds.
#pragma once

#include <cstdint>
#include <string>

#include "avifile/avifile.h"
// VIDEOFILEINFO: the same facts for the other containers.
#include "mci/media_facts.h"

// Results beside the AVIERR_ ones.
constexpr HRESULT VIDEOERR_NOTVIDEO = static_cast<HRESULT>(0xA71F0101u);   // no container the library reads
constexpr HRESULT VIDEOERR_BADFILE = static_cast<HRESULT>(0xA71F0102u);    // a container, but damaged
constexpr HRESULT VIDEOERR_EMPTY = static_cast<HRESULT>(0xA71F0103u);      // a file of no bytes

// AVIERR_OK, AVIERR_FILENOTFOUND, AVIERR_FILEREAD, AVIERR_BADPARAM, AVIERR_MEMORY or one of the
// above. A file with sound and no video gives its facts with width, height and frames 0.
HRESULT VideoFileInfo(const char* path, VIDEOFILEINFO* info);

// Who read a file's facts.
enum class TFactsReader {
    None,    // nobody took the file (missing, empty, unknown to both)
    Avi,     // the AVIFile interface: a RIFF AVI, its header read or found damaged
    Other,   // the player library: a container it knows, read or found damaged
};

// A file's facts as its content gives them: an AVI's header through the AVIFile interface
// (AVIFileInit, AVIFileOpenA, AVIFileInfo, AVIFileRelease, AVIFileExit), any other file's through
// the player library.
struct TVideoFacts {
    TFactsReader reader = TFactsReader::None;
    HRESULT result = AVIERR_OK;   // AVIERR_OK once read; else why not
    AVIFILEINFO avi{};            // reader Avi
    VIDEOFILEINFO video{};        // reader Other
    std::uint32_t Width() const { return reader == TFactsReader::Avi ? avi.dwWidth : video.dwWidth; }
    std::uint32_t Height() const { return reader == TFactsReader::Avi ? avi.dwHeight : video.dwHeight; }
};

TVideoFacts ReadVideoFacts(const std::string& path);

// Whether a frame size from a file can be a picture; a size this refuses is taken as none.
bool FrameSizeUsable(std::uint32_t width, std::uint32_t height);
