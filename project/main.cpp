/*
 * Hands the command line to RunFramorix and returns its exit code.
 */
#include "project/framorix.h"

int main(int argc, char* argv[])
{
    return RunFramorix(argc, argv);
}
