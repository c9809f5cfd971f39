#include "main_window/open_messages.h"

#include <cctype>

#include "vcl/sysutils.h"

namespace {

bool AviName(const std::string& path)
{
    const std::string name = ExtractFileName(path);
    if (name.size() < 4)
        return false;
    std::string ext = name.substr(name.size() - 4);
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".avi";
}

struct Reason {
    HRESULT result;
    const char* text;
    const char* avi_text;   // for a file named .avi, where it says something else
};

// Every reason of the open routine; a result not listed gets the AVIFile interface's own words.
const Reason kReasons[] = {
    {VIDEOERR_EMPTY, "the file is empty", nullptr},
    {VIDEOERR_NOTVIDEO, "the file is not a video file Framorix can read", "the file is not an AVI video"},
    {VIDEOERR_BADFILE, "the video file is damaged", nullptr},
};

} // namespace

std::string Quoted(const std::string& path) { return "\"" + ExtractFileName(path) + "\""; }

std::string FactsHeading(const TVideoFacts& facts, const std::string& path)
{
    // A file named .avi keeps the heading it always had, whichever reader took it.
    const bool avi = facts.reader == TFactsReader::Avi || AviName(path);
    return avi ? "AVI file info:" : "Video file info:";
}

std::string OpenFailureReason(HRESULT result, const std::string& path)
{
    for (const Reason& r : kReasons)
        if (r.result == result)
            return r.avi_text != nullptr && AviName(path) ? r.avi_text : r.text;
    return AVIFileErrorText(result);
}

std::string OpenFailureText(HRESULT result, const std::string& path)
{
    return "Cannot open " + Quoted(path) + ": " + OpenFailureReason(result, path) + ".";
}

std::string SentenceTail(const std::string& sentence)
{
    std::string reason = sentence;
    if (reason.size() > 1 && std::isupper(static_cast<unsigned char>(reason[0])) &&
        std::islower(static_cast<unsigned char>(reason[1])))
        reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
    if (!reason.empty() && reason.back() == '.')
        reason.pop_back();
    return reason;
}

std::string PlayFailureText(const std::string& deviceReason, const std::string& path)
{
    // The device's reason reads as the second half of a sentence that names the file.
    return "Cannot play " + Quoted(path) + ": " + SentenceTail(deviceReason) + ".";
}
