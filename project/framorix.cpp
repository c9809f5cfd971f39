/*
 * Turns the command line into a printed answer, a run without a window, or the full program with
 * its forms and event loop. RunFramorix drives it: ParseCommandLine picks the action, and
 * AnswerCommandLine turns help, version and usage errors into text and an exit code. The order
 * matters, because the thumbnail, batch and text answers all return before the application host is
 * constructed. The window path works through the global form pointers and returns only after the
 * event loop has ended.
 */
#include "project/framorix.h"

#include <exception>
#include <iostream>
#include <ostream>

#include "a_about/a_about.h"
#include "a_batch/a_batch.h"
#include "a_thumb/a_thumb.h"
#include "a_prev/a_prev.h"
#include "a_start/a_start.h"
#include "main_window/main_window.h"
#include "mci/media_device.h"
#include "project/help_text.h"
#include "vcl/forms.h"
#include "winapi/windows.h"

#ifndef FRAMORIX_VERSION
#define FRAMORIX_VERSION "0"
#endif

// Scans from left to right. The first of help and version wins, but the scan goes on: `--help
// --version` stays Help, while an unknown option later in the line still turns it into Usage.
TCommandLine ParseCommandLine(int argc, char* argv[])
{
    TCommandLine line;
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i] != nullptr ? argv[i] : "";
        if (options && arg == "--") {
            options = false;
        } else if (options && (arg == "--help" || arg == "-h")) {
            if (line.action == TCommandLine::Run)
                line.action = TCommandLine::Help;
        } else if (options && arg == "--version") {
            if (line.action == TCommandLine::Run)
                line.action = TCommandLine::Version;
        } else if (options && IsBatchOption(arg)) {
            // The modes without a window read the whole line themselves.
            line.action = TCommandLine::Batch;
            return line;
        } else if (options && arg.size() > 1 && arg[0] == '-') {
            // A lone "-" has size 1 and misses this branch, so it counts as a file name. So does
            // "-x.avi" after "--".
            line.action = TCommandLine::Usage;
            line.problem = "unknown option " + arg;
            return line;
        } else if (line.file.empty()) {
            // Several names open the first.
            line.file = arg;
        }
    }
    return line;
}

int AnswerCommandLine(const TCommandLine& line, std::ostream& out, std::ostream& err)
{
    switch (line.action) {
    case TCommandLine::Help:
        WriteHelp(out);
        return 0;
    case TCommandLine::Version:
        out << "Framorix " << FRAMORIX_VERSION << "\n";
        return 0;
    case TCommandLine::Usage:
        err << "framorix: " << line.problem << "\nUsage: " << HelpSynopsis().front() << "\n";
        return 2;
    case TCommandLine::Run:
    case TCommandLine::Batch:
        break;
    }
    // Run and Batch have nothing to print here; -1 keeps them apart from the exit codes 0 and 2.
    return -1;
}

int RunFramorix(int argc, char* argv[])
{
    mci::SetUpMediaLibraries();
    // Before anything of the toolkit starts: the mode needs no display.
    if (IsThumbnailCall(argc, argv))
        return RunThumbnail(argc, argv, std::cerr);
    const TCommandLine line = ParseCommandLine(argc, argv);
    if (line.action == TCommandLine::Batch)
        return RunBatch(argc, argv);
    if (line.action != TCommandLine::Run)
        return AnswerCommandLine(line, std::cout, std::cerr);

    TApplicationHost host(argc, argv);
    Application->Initialize();

    // An exception thrown while the windows are made is held here until the event loop has ended.
    // Only then is it shown, and the exit code becomes 1.
    std::exception_ptr failure;
    try {
        frm_start = NewForm<Tfrm_start>(Application);
        frm_start->Show();
        frm_start->Refresh();
        Application->ProcessMessages();
        Application->CreateForm(frm_main);
        Application->CreateForm(frm_about);
        Application->CreateForm(frm_prev);
    } catch (...) {
        failure = std::current_exception();
    }
    // The splash goes and the loop runs even when a window could not be made.
    Sleep(1000);
    Application->ProcessMessages();
    if (frm_start != nullptr) {
        frm_start->Close();
        frm_start->Release();
    }
    Application->ProcessMessages();
    frm_start = nullptr;
    // Any failure above skips the file, even one from frm_about or frm_prev, when frm_main already
    // exists.
    if (!line.file.empty() && !failure && frm_main != nullptr) {
        // The file opens in the window the user sees, with the messages the dialog's open gives.
        frm_main->Show();
        Application->ProcessMessages();
        SafeCall([&line] { frm_main->OpenFile(line.file); }, frm_main);
    }
    Application->Run();

    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            Application->ShowException(e);
        }
        return 1;
    }
    return 0;
}
