// One file of the mutation sweep through the real main window, offscreen, the way a user takes
// it: open it through the dialog, sample it at rates 1 and 7, preview the first picture. Prints
// one line of what happened (with the messages that did not name the file, and whether each
// capture said something); a crash, a sanitizer report or a hang is seen by the caller.
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "a_about/a_about.h"
#include "a_prev/a_prev.h"
#include "main_window/main_window.h"
#include "mci/media_device.h"
#include "tests/app/app_test_support.h"
#include "tests/app/frames_out_support.h"
#include "tests/support/process_memory.h"
#include "vcl/forms.h"

// Drives the application's forms in one process and reduces the run to a single tab-separated
// RESULT line. What the exception hook passes to RecordError is kept apart from the results:
// TakeErrors is called after each step, and its messages are appended to one vector in the order
// of the steps. Sampling runs only if the open left btn_frame enabled, and previewing only if
// sampling gave pictures. A run that gets to the end returns 0 even when errors were collected, so
// the printed line has to be read.
void RecordError(const std::string& message);

using avitest::StatusKiB;

namespace {

// Tabs separate the fields of the result line and a line break ends it, so neither may come
// through from an error text.
std::string OneLine(std::string s)
{
    for (char& c : s)
        if (c == '\n' || c == '\t')
            c = ' ';
    return s;
}

// The number a line of the information list ends in ("Frames Count: 600"), else what it says.
std::string LineValue(int line)
{
    if (frm_main->lbInfo->Items()->Count() <= line)
        return "-";
    const std::string s = frm_main->lbInfo->Items()->Strings(line);
    const std::size_t colon = s.rfind(": ");
    return OneLine(colon == std::string::npos ? s : s.substr(colon + 2));
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <file.avi>\n", argv[0]);
        return 2;
    }
    const std::string path = std::filesystem::absolute(argv[1]).string();
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    mci::SetUpMediaLibraries();
    TApplicationHost host(argc, argv);
    Application->SetOnException([](TObject*, const std::exception& e) { RecordError(e.what()); });
    Application->CreateForm(frm_main);
    Application->CreateForm(frm_about);
    Application->CreateForm(frm_prev);
    frm_main->Show();
    Application->ProcessMessages();

    AnswerOpenDialog(path);
    UserClick(frm_main->btn_open);
    PumpEvents(30);
    const bool header = frm_main->lbInfo->Items()->Count() == 8;
    std::vector<std::string> errors = TakeErrors();
    const bool open_error = !errors.empty();
    const std::size_t open_errors = errors.size();

    const std::string declared = LineValue(2);
    int pictures[2] = {-1, -1};
    bool notices[2] = {false, false};
    std::string notice_text;
    int previews = 0;
    if (frm_main->btn_frame->Enabled()) {
        const int rates[2] = {1, 7};
        for (int k = 0; k < 2; ++k) {
            frm_main->se1->SetValue(rates[k]);
            UserClick(frm_main->btn_frame);
            PumpEvents(10);
            pictures[k] = frame_count;
            for (const std::string& e : TakeErrors())
                errors.push_back(e);
            const std::string notice = TakeNotice();
            notices[k] = !notice.empty();
            if (notice_text.empty())
                notice_text = OneLine(notice);
            if (frame_count > 0) {
                frm_main->lbAVI->SetItemIndex(0);
                QTimer::singleShot(10, [] {
                    PumpEvents(10);
                    if (frm_prev->Visible())
                        UserClick(frm_prev->btn_exit);
                });
                UserClick(frm_main->btn_prev);
                ++previews;
                for (const std::string& e : TakeErrors())
                    errors.push_back(e);
            }
        }
    }
    // A refusal must name the file it is about. (A capture after a refused open meets the
    // player's own "No MCI device open".)
    const std::string quoted = "\"" + std::filesystem::path(path).filename().string() + "\"";
    int unnamed = 0;
    std::string unnamed_text;
    for (std::size_t i = 0; i < std::min(errors.size(), open_errors); ++i)
        if (errors[i].find(quoted) == std::string::npos && unnamed++ == 0)
            unnamed_text = OneLine(errors[i]);
    long length = -1;
    try {
        if (frm_main->btn_frame->Enabled())
            length = static_cast<long>(frm_main->mp1->Length());
    } catch (const std::exception&) {
    }
    std::printf("RESULT\theader=%s\topen_error=%d\tn1=%d\tn7=%d\tnotice1=%d\tnotice7=%d\tdeclared=%s\tlength=%ld\tpreviews=%d\t"
                "disp=%dx%d\terrors=%zu\tunnamed=%d\thwm_kib=%ld\tfirst_error=%s\tunnamed_error=%s\tnotice=%s\n",
                header ? "read" : "refused", open_error ? 1 : 0, pictures[0], pictures[1], notices[0] ? 1 : 0,
                notices[1] ? 1 : 0, declared.c_str(), length, previews, disp_width, disp_height, errors.size(), unnamed,
                StatusKiB("VmHWM"), errors.empty() ? "" : OneLine(errors.front()).c_str(), unnamed_text.c_str(),
                notice_text.substr(0, 200).c_str());
    std::fflush(stdout);
    frm_main->Close();
    Application->ProcessMessages();
    return 0;
}
