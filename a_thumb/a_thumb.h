// The thumbnail mode: `framorix --thumbnail [-s N | --size N] IN OUT` writes a PNG picture of
// a key frame that stands for the video IN, at most N x N pixels, to OUT, as a file manager's
// thumbnailer. It opens no window, needs no display and reads no settings.
#pragma once

#include <iosfwd>
#include <string>

// Whether the command line asks for a thumbnail (--thumbnail among the options).
bool IsThumbnailCall(int argc, char* argv[]);

struct TThumbnailCall {
    std::string input, output;
    int side = 256;
    std::string problem;   // "" for a call that can run
};
TThumbnailCall ParseThumbnailCall(int argc, char* argv[]);

// 0 with the picture written; 1 where the video gives no picture or OUT cannot be written (no
// file is left at OUT then); 2 for a wrong call. What went wrong goes to err.
int RunThumbnail(int argc, char* argv[], std::ostream& err);
