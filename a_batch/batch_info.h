// The facts of a file for the command line: the information list's eight lines with the final
// frame count, and the same facts as one JSON object.
#pragma once

#include <atomic>
#include <string>
#include <vector>

struct TBatchFacts {
    std::string failure;               // why the facts could not be read ("" when they were)
    std::vector<std::string> lines;    // the information list's lines
    std::string json;                  // one line, no newline
};

// Waits for a count still being walked unless `stop` is set meanwhile.
TBatchFacts ReadBatchFacts(const std::string& path, const std::atomic<bool>& stop);

// A JSON string with its quotes.
std::string JsonString(const std::string& text);
