// What the capture's progress window costs: whole "Get Frames" runs through the real main window
// with the window shown from the first picture (its input every 50 ms) against the same runs
// without it, interleaved, on the same fixture. Run by hand, pinned to one core:
//   cmake --build build --target progress_bench
//   QT_QPA_PLATFORM=offscreen taskset -c 2 build/bench/progress_bench [rounds] [width height]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "a_about/a_about.h"
#include "a_prev/a_prev.h"
#include "a_progress/a_progress.h"
#include "main_window/main_window.h"
#include "tests/app/app_test_support.h"
#include "tests/support/avi_writer.h"
#include "vcl/dialogs.h"
#include "vcl/forms.h"
#include "mci/media_device.h"

namespace {

double CaptureMs(int rate)
{
    frm_main->se1->SetValue(rate);
    const auto t0 = std::chrono::steady_clock::now();
    frm_main->btn_frameClick(frm_main->btn_frame);
    const auto t1 = std::chrono::steady_clock::now();
    CloseNotice();
    return std::chrono::duration<double, std::milli>(t1 - t0).count();
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char* argv[])
{
    mci::SetUpMediaLibraries();
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    const std::uint32_t w = argc > 3 ? static_cast<std::uint32_t>(std::atoi(argv[2])) : 320;
    const std::uint32_t h = argc > 3 ? static_cast<std::uint32_t>(std::atoi(argv[3])) : 240;
    TApplicationHost host(argc, argv);
    Application->CreateForm(frm_main);
    Application->CreateForm(frm_about);
    Application->CreateForm(frm_prev);
    frm_main->Show();

    avitest::AviOptions o;
    o.width = w;
    o.height = h;
    o.frames = 1000;
    const std::string path = TestDir("progress_bench") + "/bench.avi";
    avitest::WriteAviFile(path, o);
    AnswerOpenDialog(path);
    frm_main->btn_openClick(frm_main->btn_open);
    PumpEvents(100);

    for (int rate : {1, 5}) {
        std::vector<double> ratios, with, without;
        CaptureMs(rate);   // warm-up
        for (int r = 0; r < rounds; ++r) {
            progress_delay = 1 << 30;
            const double a = CaptureMs(rate);
            progress_delay = 0;
            const double b = CaptureMs(rate);
            without.push_back(a);
            with.push_back(b);
            ratios.push_back(b / a);
        }
        std::printf("%ux%u rate %d: without the window %.1f ms, with it %.1f ms (medians); "
                    "median ratio with/without %.3f over %d rounds\n",
                    w, h, rate, Median(without), Median(with), Median(ratios), rounds);
    }
    return 0;
}
