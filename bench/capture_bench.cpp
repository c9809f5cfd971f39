// Cost of a whole "Get Frames" run through the real main window: open a fixture through the
// dialog, then sample it at rate 1 (201 pictures) and at rate 5. Run by hand:
//   cmake --build build --target capture_bench && QT_QPA_PLATFORM=offscreen build/bench/capture_bench [w h]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "a_about/a_about.h"
#include "a_prev/a_prev.h"
#include "main_window/main_window.h"
#include "tests/app/app_test_support.h"
#include "tests/support/avi_writer.h"
#include "vcl/forms.h"
#include "mci/media_device.h"


int main(int argc, char* argv[])
{
    mci::SetUpMediaLibraries();
    const std::uint32_t w = argc > 2 ? static_cast<std::uint32_t>(std::atoi(argv[1])) : 320;
    const std::uint32_t h = argc > 2 ? static_cast<std::uint32_t>(std::atoi(argv[2])) : 240;
    TApplicationHost host(argc, argv);
    Application->CreateForm(frm_main);
    Application->CreateForm(frm_about);
    Application->CreateForm(frm_prev);
    frm_main->Show();

    avitest::AviOptions o;
    o.width = w;
    o.height = h;
    o.frames = 1000;
    const std::string path = TestDir("bench") + "/capture.avi";
    avitest::WriteAviFile(path, o);
    AnswerOpenDialog(path);
    frm_main->btn_openClick(frm_main->btn_open);
    PumpEvents(200);

    using clock = std::chrono::steady_clock;
    for (int rate : {1, 5}) {
        frm_main->se1->SetValue(rate);
        const auto t0 = clock::now();
        frm_main->btn_frameClick(frm_main->btn_frame);
        const double ms = std::chrono::duration<double, std::milli>(clock::now() - t0).count();
        std::printf("%ux%u, 1000 frames, rate %d: %d pictures in %.1f ms (%.2f ms each)\n", w, h, rate, frame_count,
                    ms, ms / frame_count);
    }
    return 0;
}
