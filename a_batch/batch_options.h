// The command line of the modes without a window: frames, facts and contact sheets over many
// files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "a_export/frame_files.h"
#include "a_find/a_find.h"

// Which frames of a file a mode takes.
struct TFrameSelection {
    enum TKind {
        Every,      // frames 0, n, 2n, ...
        Interval,   // the frame shown at 0, s, 2s, ... seconds
        Count,      // k frames spread evenly: frame floor(i * frames / k)
        KeyFrames,  // every key frame the file's index lists
        Scenes,     // the first frame of every scene
    } kind = Every;
    std::int64_t every = 1;
    double seconds = 0;
    std::int64_t count = 16;
    TSceneSensitivity sensitivity = TSceneSensitivity::Normal;
};

struct TBatchOptions {
    enum TMode { Frames, Info, Sheet } mode = Frames;
    TFrameSelection selection;
    std::string out = ".";
    TFrameWriting writing;
    int jobs = 0;   // 0: the cores the process may use
    bool force = false;
    bool quiet = false;
    bool json = false;
    int columns = 4;
    int width = 1600;
    std::vector<std::string> files;
    bool help = false;
    std::string problem;   // a usage error: what was wrong ("" for none)
};

// Whether `arg` is an option only these modes take (it hands the command line to them).
bool IsBatchOption(const std::string& arg);
// The options after the program's name.
TBatchOptions ParseBatchOptions(const std::vector<std::string>& args);
