#include "project/help_text.h"

std::string UsageText()
{
    return "Usage: framorix [--help] [--version] [FILE.avi]\n"
           "       framorix (--every N | --interval SECONDS) [--out DIR] [--format png|jpg] [--quality Q]\n"
           "                [--jobs J] [--force] [--quiet] FILE...\n"
           "       framorix --info [--json] FILE...\n"
           "       framorix --sheet [--count K | --every N] [--columns C] [--width W] [--out DIR] [--force]\n"
           "                [--jobs J] [--quiet] FILE...\n";
}

std::string HelpText()
{
    return UsageText() +
           "\n"
           "Reads the frames of an AVI video: header facts, a player, every n-th frame as a picture.\n"
           "FILE opens at start-up as the open dialog would; with several names, the first.\n"
           "\n"
           "  --help     show this help and exit\n"
           "  --version  show the program's version and exit\n"
           "\n"
           "Without a window (no display is used, no settings are read; AVI, MP4, MOV, MKV, WebM):\n"
           "\n"
           "Frames: every n-th frame of each FILE at the video's full size, as DIR/<video>_<frame>.png\n"
           "(the frame number in 6 digits, the names Save All Frames uses).\n"
           "  --every N          frames 0, N, 2N, ... (N >= 1)\n"
           "  --interval SECONDS the frame shown at 0, S, 2S, ... seconds (presentation times); each\n"
           "                     frame once where S is shorter than a frame\n"
           "  --out DIR          the folder written to (default: the current one; made where missing)\n"
           "  --format png|jpg   PNG (default) or JPEG pictures (.jpg)\n"
           "  --quality Q        JPEG quality, 1 to 100 (default 90)\n"
           "  --jobs J           files worked on at once (default: the cores this process may use)\n"
           "  --force            replace output files that exist (otherwise such a file fails)\n"
           "  --quiet            no progress line\n"
           "\n"
           "Facts: the eight lines of the information list for each FILE, a blank line between files.\n"
           "  --info             the lines, in the window's words and the locale's numbers\n"
           "  --json             one JSON object a line instead: file, container, max_bytes_per_second,\n"
           "                     frames, frame_rate (\"30000/1001\"), frames_per_second, seconds, streams,\n"
           "                     width, height, video_codec, audio_codec (null where unknown or none)\n"
           "\n"
           "Contact sheets: one picture for each FILE, DIR/<video>_sheet.png: its name and facts over a\n"
           "grid of frames, each labelled with its number and time (HH:MM:SS.mmm).\n"
           "  --sheet            make contact sheets\n"
           "  --count K          K frames spread evenly (default 16), at most 1000\n"
           "  --every N          every n-th frame instead\n"
           "  --columns C        tiles in a row (default 4)\n"
           "  --width W          the sheet's width in pixels (default 1600)\n"
           "\n"
           "A failed file gets one line on stderr, \"framorix: FILE: reason\", and the others go on.\n"
           "Files are written under temporary names and renamed when complete; Ctrl+C stops at once.\n"
           "On a terminal, stderr shows one progress line.\n"
           "\n"
           "Exit codes: 0 every file done; 1 a file failed; 2 a wrong command line; 130 interrupted.\n";
}
