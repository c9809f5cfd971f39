// What `framorix --help` says, in one table; the manual page is made from the same table.
#pragma once

#include <iosfwd>
#include <vector>

struct THelpOption {
    const char* names;   // as the help shows them, with the option's argument: "-s, --size N"
    const char* text;    // what it does, one line
};

// The ways to call the program, one line each; the first is the usage line of a wrong call.
const std::vector<const char*>& HelpSynopsis();
const std::vector<THelpOption>& HelpOptions();
// Paragraphs after the options: what the modes without a window write and their exit codes.
const std::vector<const char*>& HelpNotes();
// "Usage: " and the synopsis, one line each.
void WriteUsage(std::ostream& out);
// The whole of --help.
void WriteHelp(std::ostream& out);
