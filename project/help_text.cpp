#include "project/help_text.h"

#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>

const std::vector<const char*>& HelpSynopsis()
{
    static const std::vector<const char*> lines = {
        "framorix [--help] [--version] [FILE.avi]",
        "framorix --thumbnail [-s N] IN OUT",
    };
    return lines;
}

const std::vector<THelpOption>& HelpOptions()
{
    static const std::vector<THelpOption> options = {
        {"--help", "show this help and exit"},
        {"--version", "show the program's version and exit"},
        {"--thumbnail IN OUT", "write a PNG picture of a key frame of the video IN to OUT, no window"},
        {"-s, --size N", "with --thumbnail: at most N x N pixels (default 256)"},
    };
    return options;
}

void WriteHelp(std::ostream& out)
{
    const auto& synopsis = HelpSynopsis();
    for (std::size_t i = 0; i < synopsis.size(); ++i)
        out << (i == 0 ? "Usage: " : "       ") << synopsis[i] << "\n";
    out << "\n"
        << "Reads the frames of an AVI video: header facts, a player, every n-th frame as a picture.\n"
        << "FILE opens at start-up as the open dialog would; with several names, the first.\n\n";
    std::size_t column = 0;
    for (const THelpOption& o : HelpOptions())
        column = std::max(column, std::strlen(o.names));
    for (const THelpOption& o : HelpOptions())
        out << "  " << o.names << std::string(column + 2 - std::strlen(o.names), ' ') << o.text << "\n";
}
