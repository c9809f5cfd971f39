// Writes the manual page from its template, with the synopsis and the options from the table
// that --help prints: make_manual TEMPLATE OUTPUT
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "project/help_text.h"

namespace {

// Text as roff reads it: a minus sign where the help has a dash, a backslash kept literal.
std::string Roff(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        if (c == '-') out += "\\-";
        else if (c == '\\') out += "\\e";
        else out += c;
    }
    return out;
}

// "-s, --size N" or "framorix [--help] FILE": the program and the options bold, their
// arguments italic, the brackets and commas plain.
std::string OptionHead(const std::string& names)
{
    std::istringstream words(names);
    std::string word, line;
    while (words >> word) {
        const std::size_t begin = word.find_first_not_of("[");
        const std::size_t end = word.find_last_not_of("],") + 1;
        const std::string core = word.substr(begin, end - begin);
        const bool bold = core[0] == '-' || core == "framorix";
        line += (line.empty() ? "" : " ") + word.substr(0, begin) + (bold ? "\\fB" : "\\fI") + Roff(core) + "\\fR" +
                word.substr(end);
    }
    return line;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 3) {
        std::cerr << "usage: make_manual TEMPLATE OUTPUT\n";
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::cerr << "make_manual: cannot read " << argv[1] << "\n";
        return 1;
    }
    std::ostringstream page;
    std::string line;
    while (std::getline(in, line)) {
        if (line == "%SYNOPSIS%") {
            bool first = true;
            for (const char* s : HelpSynopsis()) {
                if (!first) page << ".br\n";
                page << OptionHead(s) << "\n";
                first = false;
            }
        } else if (line == "%NOTES%") {
            for (const char* note : HelpNotes())
                page << ".PP\n" << Roff(note) << "\n";
        } else if (line == "%OPTIONS%") {
            for (const THelpOption& o : HelpOptions())
                page << ".TP\n" << OptionHead(o.names) << "\n" << Roff(o.text) << ".\n";
        } else {
            page << line << "\n";
        }
    }
    std::ofstream out(argv[2]);
    out << page.str();
    if (!out.flush()) {
        std::cerr << "make_manual: cannot write " << argv[2] << "\n";
        return 1;
    }
    return 0;
}
