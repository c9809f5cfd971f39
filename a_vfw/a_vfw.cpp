/*
 * A file's facts come from the AVIFile interface first, and from the player library only if that
 * finds no AVI. Both paths fill one record, whose reader field tells which set of facts applies.
 */
#include "a_vfw/a_vfw.h"

#include <cstring>
#include <filesystem>
#include <system_error>


namespace {

bool EmptyFile(const std::string& path)
{
    std::error_code ec;
    // With an error code these calls do not throw; a missing file is no regular file and so does
    // not count as empty.
    return std::filesystem::is_regular_file(path, ec) && std::filesystem::file_size(path, ec) == 0 && !ec;
}

} // namespace

HRESULT VideoFileInfo(const char* path, VIDEOFILEINFO* info)
{
    if (path == nullptr || info == nullptr) return AVIERR_BADPARAM;
    switch (mci::ReadVideoFileInfo(path, info)) {
    case mci::FactsError::None: return AVIERR_OK;
    case mci::FactsError::FileNotFound: return AVIERR_FILENOTFOUND;
    case mci::FactsError::NotReadable: return AVIERR_FILEREAD;
    case mci::FactsError::OutOfMemory: return AVIERR_MEMORY;
    case mci::FactsError::NotAVideo: return VIDEOERR_NOTVIDEO;
    case mci::FactsError::Damaged: return VIDEOERR_BADFILE;
    }
    return VIDEOERR_BADFILE;
}

TVideoFacts ReadVideoFacts(const std::string& path)
{
    TVideoFacts f;
    std::memset(&f.avi, 0, sizeof f.avi);
    AVIFileInit();
    PAVIFILE avi = nullptr;
    const HRESULT opened = AVIFileOpenA(&avi, path.c_str(), OF_READ, nullptr);
    f.result = opened;
    if (opened == AVIERR_OK) {
        f.result = AVIFileInfo(avi, &f.avi, sizeof f.avi);
        AVIFileRelease(avi);
    }
    // Balances AVIFileInit whether or not the open succeeded.
    AVIFileExit();
    // Tests the open, not f.result: if only AVIFileInfo fails, the file still counts as an AVI and
    // the result carries the failure.
    if (opened == AVIERR_OK || opened == AVIERR_BADHEADER)
        f.reader = TFactsReader::Avi;
    // The RIFF reader's verdict "not an AVI" hands the file to the player library.
    if (opened != AVIERR_NOTAVI)
        return f;
    // Asked before the player library, so an empty file gets its own result and reader stays None.
    if (EmptyFile(path)) {
        f.result = VIDEOERR_EMPTY;
        return f;
    }
    f.result = VideoFileInfo(path.c_str(), &f.video);
    if (f.result == AVIERR_OK || f.result == VIDEOERR_BADFILE || f.result == AVIERR_MEMORY)
        f.reader = TFactsReader::Other;
    return f;
}

bool FrameSizeUsable(std::uint32_t width, std::uint32_t height) { return mci::FrameSizeUsable(width, height); }
