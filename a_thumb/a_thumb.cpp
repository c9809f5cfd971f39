/*
 * The command line is scanned for the thumbnail option, parsed into a call, and run: one frame is
 * loaded and saved as PNG. Parsing stops at the first fault and puts its text in the call's
 * problem, which RunThumbnail checks before it touches a file. Faults in the call and failures of
 * the work end in different exit codes.
 */
#include "a_thumb/a_thumb.h"

#include <charconv>
#include <ostream>

#include "mci/key_frame.h"
#include "project/help_text.h"
#include "mci/picture_size.h"
#include "vcl/bitmap.h"
#include "vcl/pngimage.h"

namespace {

// The whole text must be the number: "128" gives 128, while "128px" stops at the p and is refused,
// as are "+5", "0" and an empty text. On refusal *side keeps its value.
bool ParseSide(const std::string& text, int* side)
{
    int v = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, v);
    if (text.empty() || ec != std::errc() || ptr != end || v < 1 || v > mci::kMaxPictureSide)
        return false;
    *side = v;
    return true;
}

} // namespace

bool IsThumbnailCall(int argc, char* argv[])
{
    for (int i = 1; i < argc && argv[i] != nullptr; ++i) {
        const std::string arg = argv[i];
        // What follows "--" is a file name, even if it reads --thumbnail.
        if (arg == "--") return false;
        if (arg == "--thumbnail") return true;
    }
    return false;
}

TThumbnailCall ParseThumbnailCall(int argc, char* argv[])
{
    TThumbnailCall call;
    int names = 0;
    bool options = true;
    for (int i = 1; i < argc && argv[i] != nullptr; ++i) {
        const std::string arg = argv[i];
        std::string size;
        bool sized = false;
        if (options && arg == "--") {
            options = false;
            continue;
        } else if (options && arg == "--thumbnail") {
            continue;
        } else if (options && (arg == "-s" || arg == "--size")) {
            if (i + 1 >= argc || argv[i + 1] == nullptr) {
                call.problem = "option " + arg + " needs a number";
                return call;
            }
            // Stepping i past the value keeps it from being read again as a file name.
            size = argv[++i];
            sized = true;
        } else if (options && arg.rfind("--size=", 0) == 0) {
            size = arg.substr(7);
            sized = true;
        } else if (options && arg.size() > 2 && arg.rfind("-s", 0) == 0 && arg[2] != '-') {
            // The joined form: "-s128" gives "128". "-s-5" is kept out and ends as an unknown
            // option.
            size = arg.substr(2);
            sized = true;
        } else if (options && arg.size() > 1 && arg[0] == '-') {
            call.problem = "unknown option " + arg;
            return call;
        } else {
            (names == 0 ? call.input : call.output) = arg;
            // Counted after storing: the third name overwrites output, but the problem set here
            // keeps the call from running.
            if (++names > 2) {
                call.problem = "a thumbnail takes one video and one picture file";
                return call;
            }
        }
        // sized, not the text, tells that a size was given, so the empty one from "--size=" is
        // refused instead of leaving the default.
        if (sized && !ParseSide(size, &call.side)) {
            call.problem = "the size must be a whole number from 1 to " + std::to_string(mci::kMaxPictureSide) +
                           ", not \"" + size + "\"";
            return call;
        }
    }
    if (names < 2) call.problem = "a thumbnail takes one video and one picture file";
    return call;
}

int RunThumbnail(int argc, char* argv[], std::ostream& err)
{
    const TThumbnailCall call = ParseThumbnailCall(argc, argv);
    if (!call.problem.empty()) {
        // The synopsis line --help and the manual page give.
        err << "framorix: " << call.problem << "\nUsage: " << HelpSynopsis()[1] << "\n";
        return 2;
    }
    TBitmap frame;
    try {
        // Loaded before the output is opened, so a video that gives no picture leaves OUT
        // untouched.
        mci::LoadRepresentativeFrame(call.input, call.side, &frame);
    } catch (const Exception& e) {
        err << "framorix: \"" << call.input << "\": " << e.what() << "\n";
        return 1;
    }
    try {
        // Written under a passing name and renamed when whole: a file manager never reads half
        // a picture, and a failed write leaves nothing.
        TPngImage png;
        png.Assign(&frame);
        png.SaveToFile(call.output);
    } catch (const Exception& e) {
        err << "framorix: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
