// The program's start-up sequence, callable from tests as well as from main().
#pragma once

#include <iosfwd>
#include <string>

// What the command line asks for. `framorix [FILE...]`: the first FILE opens after start-up;
// an option of the modes without a window hands the whole line to them (Batch).
struct TCommandLine {
    enum TAction { Run, Help, Version, Usage, Batch } action = Run;
    std::string file;       // "" for none
    std::string problem;    // for Usage: what was wrong
};
TCommandLine ParseCommandLine(int argc, char* argv[]);
// Prints what --help, --version or a usage error gives and returns the exit code (0, 0, 2).
int AnswerCommandLine(const TCommandLine& line, std::ostream& out, std::ostream& err);

// Runs the whole program: splash, the three windows, the event loop. Returns the exit code.
int RunFramorix(int argc, char* argv[]);
