// One file of the mutation sweep through the real main window, offscreen, the way a user takes
// it: open it through the dialog, sample it at rates 1 and 7, preview the first picture. Prints
// one line of what happened; a crash, a sanitizer report or a hang is seen by the caller.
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
#include "tests/support/process_memory.h"
#include "vcl/forms.h"

void RecordError(const std::string& message);

using avitest::StatusKiB;

namespace {

std::string OneLine(std::string s)
{
    for (char& c : s)
        if (c == '\n' || c == '\t')
            c = ' ';
    return s;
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

    int pictures[2] = {-1, -1};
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
    std::printf("RESULT\theader=%s\topen_error=%d\tn1=%d\tn7=%d\tpreviews=%d\tdisp=%dx%d\terrors=%zu\thwm_kib=%ld\tfirst_error=%s\n",
                header ? "read" : "refused", open_error ? 1 : 0, pictures[0], pictures[1], previews, disp_width,
                disp_height, errors.size(), StatusKiB("VmHWM"), errors.empty() ? "" : OneLine(errors.front()).c_str());
    std::fflush(stdout);
    frm_main->Close();
    Application->ProcessMessages();
    return 0;
}
