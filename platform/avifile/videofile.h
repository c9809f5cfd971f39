// The facts of a video file in a container other than AVI (MP4, MOV, MKV, WebM, ...), as the
// decoding library reads the container; the counterpart of AVIFileInfo for those files.
#pragma once

#include "avifile/avifile.h"

struct VIDEOFILEINFO {
    DWORD dwMaxBytesPerSec;   // the video's peak bit rate / 8 where stored, else the file's / 8
    DWORD dwStreams;
    DWORD dwWidth;            // pixel size (the sample aspect is not applied)
    DWORD dwHeight;
    DWORD dwLength;           // frames presented
    DWORD dwRate;             // average frame rate dwRate / dwScale; both 0 when unknown
    DWORD dwScale;
    double dSeconds;          // the video's presented duration; < 0 when unknown
};

// Results beside the AVIERR_ ones.
constexpr HRESULT VIDEOERR_NOTVIDEO = static_cast<HRESULT>(0xA71F0101u);   // no container the library reads
constexpr HRESULT VIDEOERR_BADFILE = static_cast<HRESULT>(0xA71F0102u);    // a container, but damaged

// AVIERR_OK, AVIERR_FILENOTFOUND, AVIERR_FILEREAD, AVIERR_BADPARAM, AVIERR_MEMORY or one of the
// above. A file with sound and no video gives its facts with width, height and frames 0.
HRESULT VideoFileInfo(const char* path, VIDEOFILEINFO* info);
// A short English reason for a result, e.g. "the file is not a video"; never null.
const char* VideoFileErrorText(HRESULT result);
