// What `framorix --help` prints and the usage lines a wrong command line gets, in one place.
#pragma once

#include <string>

// The usage lines, each beginning "Usage: framorix" or its indent.
std::string UsageText();
// The whole help: usage, what each mode does, every option, the exit codes.
std::string HelpText();
