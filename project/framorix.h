// The program's start-up sequence, callable from tests as well as from main().
#pragma once

// Runs the whole program: splash, the three windows, the event loop. Returns the exit code.
int RunFramorix(int argc, char* argv[]);
