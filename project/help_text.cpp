/*
 * Holds the help texts as tables and prints them as the usage lines or the complete help. The
 * tables are function-local statics, built on the first call and handed out by const reference, so
 * callers share one copy and must not expect to change it. WriteHelp puts the pieces together:
 * WriteUsage for the synopsis, then the options in two aligned columns, then the notes, which pass
 * through WrapText. The manual page generator reads the same tables, so an edit here shows in both
 * places.
 */
#include "project/help_text.h"

#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>

namespace {

// The words of a paragraph in lines of at most `width` characters.
std::string WrapText(const std::string& text, std::size_t width)
{
    // `out` holds finished lines, `line` the one being filled and `word` the letters since the
    // last space. With width 10, "aaaa bbbb cccc" first fills "aaaa bbbb" (9 characters); adding
    // "cccc" would make 14, so it starts a new line.
    std::string out, line, word;
    // The loop runs one step past the end, and that step acts as a closing space; without it the
    // last word would be lost.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != ' ') {
            word += text[i];
            continue;
        }
        // The 1 is the space that would join the word to the line. The test for an empty line lets
        // a word longer than `width` stand uncut on a line of its own, with no blank line before
        // it.
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            out += line + "\n";
            line.clear();
        }
        // Runs of spaces give empty words, which are skipped, so they shrink to a single space.
        if (!word.empty())
            line += (line.empty() ? "" : " ") + word;
        word.clear();
    }
    return line.empty() ? out : out + line + "\n";
}

} // namespace

// Must never be empty: AnswerCommandLine takes front() for its usage message.
const std::vector<const char*>& HelpSynopsis()
{
    static const std::vector<const char*> lines = {
        "framorix [--help] [--version] [FILE.avi]",
        "framorix --thumbnail [-s N] IN OUT",
        "framorix (--every N | --interval SECONDS | --keyframes | --scenes [--sensitivity low|normal|high]) [--out DIR] [--format png|jpg] [--quality Q] [--jobs J] [--force] [--quiet] FILE...",
        "framorix --info [--json] [--jobs J] FILE...",
        "framorix --sheet [--count K | --every N | --keyframes | --scenes [--sensitivity low|normal|high]] [--columns C] [--width W] [--out DIR] [--force] [--jobs J] [--quiet] FILE...",
    };
    return lines;
}

const std::vector<THelpOption>& HelpOptions()
{
    // The texts end without a full stop because make_manual adds one. WriteHelp does not wrap
    // them, so a long text makes a long line.
    static const std::vector<THelpOption> options = {
        {"--help", "show this help and exit"},
        {"--version", "show the program's version and exit"},
        {"--thumbnail IN OUT", "write a PNG picture of a key frame of the video IN to OUT, no window"},
        {"-s, --size N", "with --thumbnail: at most N x N pixels (default 256)"},
        {"--every N", "frames 0, N, 2N, ... of each FILE, full size, as DIR/<video>_<frame>.png"},
        {"--interval SECONDS", "instead, the frame shown at 0, S, 2S, ... seconds (each frame once at most)"},
        {"--keyframes", "instead, every key frame of each FILE, as its index lists them (also with --sheet)"},
        {"--scenes", "instead, the first frame of every scene of each FILE (also with --sheet)"},
        {"--sensitivity S", "with --scenes: how readily a change is a cut, S low, normal (default) or high"},
        {"--out DIR", "the folder the files go to (default: the current one; made where missing)"},
        {"--format png|jpg", "PNG files (the default) or JPEG files ending in .jpg"},
        {"--quality Q", "JPEG quality from 1 to 100 (default 90)"},
        {"--jobs J", "files worked on at once (default: the cores the program may use)"},
        {"--force", "replace outputs that exist (else such a FILE fails, writing nothing)"},
        {"--quiet", "no progress line on the terminal"},
        {"--info", "the information list's eight lines for each FILE, a blank line between"},
        {"--json", "with --info: one JSON object a line instead"},
        {"--sheet", "a contact sheet for each FILE: DIR/<video>_sheet.png"},
        {"--count K", "with --sheet: K frames spread evenly (default 16, at most 1000)"},
        {"--columns C", "with --sheet: frames in a row (default 4)"},
        {"--width W", "with --sheet: the sheet's width in pixels (default 1600)"},
    };
    return options;
}

const std::vector<const char*>& HelpNotes()
{
    // Neighbouring literals join into one paragraph and only a comma starts the next. A piece that
    // breaks between words therefore needs its own space at the end.
    static const std::vector<const char*> notes = {
        "The modes without a window (--every, --interval, --keyframes, --scenes, --info, --sheet) need no display and read no "
        "settings. The JSON fields: file, container, max_bytes_per_second, frames, frame_rate "
        "(\"30000/1001\"), frames_per_second, seconds, streams, width, height, video_codec, audio_codec "
        "(null where there is none).",
        "A FILE that fails gets one line on stderr, \"framorix: FILE: reason\", and the others go on. "
        "Files are written under temporary names and renamed when complete; Ctrl+C stops at once. "
        "Exit codes: 0 every FILE done, 1 any failed, 2 a wrong command line, 130 after Ctrl+C.",
        "--keyframes takes the key frames from the file's index and decodes only them. --scenes reads every "
        "frame and finds the cuts as Get Scene Changes does, a pan, a zoom or a fade inside a scene being no cut. "
        "Neither stops at the frame list's 201 pictures.",
    };
    return notes;
}

void WriteUsage(std::ostream& out)
{
    // The padding is seven spaces, the length of "Usage: ", so all the calls line up.
    const auto& synopsis = HelpSynopsis();
    for (std::size_t i = 0; i < synopsis.size(); ++i)
        out << (i == 0 ? "Usage: " : "       ") << synopsis[i] << "\n";
}

void WriteHelp(std::ostream& out)
{
    WriteUsage(out);
    out << "\n"
        << "Reads the frames of an AVI video: header facts, a player, every n-th frame as a picture.\n"
        << "FILE opens at start-up as the open dialog would; with several names, the first.\n\n";
    // The widest `names` sets the column, so the padding below cannot go negative. The longest now
    // has 18 characters, so "--help" with 6 gets 18 + 2 - 6 = 14 spaces.
    std::size_t column = 0;
    for (const THelpOption& o : HelpOptions())
        column = std::max(column, std::strlen(o.names));
    for (const THelpOption& o : HelpOptions())
        out << "  " << o.names << std::string(column + 2 - std::strlen(o.names), ' ') << o.text << "\n";
    for (const char* note : HelpNotes())
        out << "\n" << WrapText(note, 78);
}
