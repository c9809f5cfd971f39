// The modes without a window: frames, facts and contact sheets of many files, spread over the
// cores. No display, no settings: the outputs depend only on the files and the options.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "a_batch/batch_options.h"

// The whole command line; the exit code: 0 every file done, 1 any failed, 2 a wrong command
// line, 130 stopped by Ctrl+C.
int RunBatch(int argc, char* argv[]);
// The options parsed, with `out` for the facts and `err` for failures and progress.
// `err_is_terminal` shows the progress line.
int RunBatch(const TBatchOptions& options, std::ostream& out, std::ostream& err, bool err_is_terminal);
