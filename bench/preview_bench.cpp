// Cost of the preview at every zoom through the real window (a 350 x 350 frame, or a video of the
// size given shown in its video pixels; a scroll box of about 440 x 400): one full repaint, one
// scroll step and one zoom step, each beside a plain
// widget of the viewport's size that draws the same visible part (nearest-neighbour scaling of
// the frame's visible part, the grid lines and the outline). Rounds interleave the two; each
// figure is the median over the rounds, each ratio the median of the per-round ratios. Run by hand:
//   cmake --build build --target preview_bench
//   QT_QPA_PLATFORM=offscreen taskset -c 2 build/bench/preview_bench [rounds [width height]]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QWidget>

#include <filesystem>

#include "bench/bench_stats.h"
#include "a_about/a_about.h"
#include "a_prev/a_prev.h"
#include "main_window/main_window.h"
#include "tests/app/app_test_support.h"
#include "tests/support/avi_writer.h"
#include "vcl/canvas_backend.h"
#include "vcl/forms.h"
#include "mci/media_device.h"

namespace {

using bench::Clock;
using bench::Ms;
using bench::Median;

constexpr int kFrame = 350;

// What a plain widget needs to draw the preview's visible part itself.
class PlainView : public QWidget {
public:
    QImage frame;
    int zoom = 1;
    QPoint image_at;   // the magnified image's top-left in the widget
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        ++paints;
        QPainter p(this);
        p.fillRect(rect(), palette().color(QPalette::Window));
        const int w = frame.width() * zoom, h = frame.height() * zoom;
        const QRect image(image_at, QSize(w, h));
        const QRect vis = image & rect();
        if (vis.isEmpty())
            return;
        // Frame pixels that reach the visible part, drawn magnified.
        const int fx0 = (vis.left() - image_at.x()) / zoom, fy0 = (vis.top() - image_at.y()) / zoom;
        const int fx1 = (vis.right() - image_at.x()) / zoom, fy1 = (vis.bottom() - image_at.y()) / zoom;
        const QRect src(fx0, fy0, fx1 - fx0 + 1, fy1 - fy0 + 1);
        const QRect dst(image_at.x() + fx0 * zoom, image_at.y() + fy0 * zoom, src.width() * zoom, src.height() * zoom);
        p.setClipRect(vis);
        p.drawImage(dst, frame, src);
        if (zoom >= 3) {
            const QColor grid = palette().color(QPalette::Dark);
            for (int fx = std::max(1, fx0); fx <= fx1; ++fx)
                p.fillRect(image_at.x() + fx * zoom, vis.top(), 1, vis.height(), grid);
            for (int fy = std::max(1, fy0); fy <= fy1; ++fy)
                p.fillRect(vis.left(), image_at.y() + fy * zoom, vis.width(), 1, grid);
            p.setPen(Qt::black);
            p.drawRect(image.adjusted(0, 0, -1, -1));
        }
    }
};

// Counts the paints of a widget, so that every timed step is known to have painted.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

long RssKiB()
{
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

// Mean time of `reps` runs of `step`, each followed by the events it posted (its paint).
double TimeSteps(int reps, const std::function<void(int)>& step)
{
    const auto t0 = Clock::now();
    for (int i = 0; i < reps; ++i) {
        step(i);
        QApplication::processEvents();
    }
    return Ms(Clock::now() - t0) / reps;
}

void SetZoom(int z)
{
    while (zoom < z)
        frm_prev->btn_plusClick(frm_prev->btn_plus);
    while (zoom > z)
        frm_prev->btn_plusClick(frm_prev->btn_minus);
    QApplication::processEvents();
}

} // namespace

int main(int argc, char* argv[])
{
    mci::SetUpMediaLibraries();
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    const bool videoPixels = argc > 3;
    const int frameW = videoPixels ? std::atoi(argv[2]) : kFrame;
    const int frameH = videoPixels ? std::atoi(argv[3]) : kFrame;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    TApplicationHost host(argc, argv);
    Application->CreateForm(frm_main);
    Application->CreateForm(frm_about);
    Application->CreateForm(frm_prev);
    frm_main->Show();

    // One frame whose every pixel differs from its neighbours: in the list, or as a video of its
    // own whose sample is shown in its video pixels.
    auto paint = [](int x, int y) { return qRgb((x * 7) & 0xFF, (y * 5) & 0xFF, (x * y) & 0xFF); };
    auto frame = std::make_unique<TBitmap>();
    std::string video;
    if (videoPixels) {
        video = (std::filesystem::temp_directory_path() / "framorix_preview_bench.avi").string();
        avitest::AviOptions o;
        o.width = static_cast<std::uint32_t>(frameW);
        o.height = static_cast<std::uint32_t>(frameH);
        o.frames = 2;
        o.painter = [&](std::uint32_t, std::uint32_t w, std::uint32_t h, std::uint8_t* rgb) {
            for (std::uint32_t y = 0; y < h; ++y)
                for (std::uint32_t x = 0; x < w; ++x) {
                    const QRgb c = paint(static_cast<int>(x), static_cast<int>(y));
                    std::uint8_t* p = rgb + (static_cast<std::size_t>(y) * w + x) * 3;
                    p[0] = static_cast<std::uint8_t>(qRed(c));
                    p[1] = static_cast<std::uint8_t>(qGreen(c));
                    p[2] = static_cast<std::uint8_t>(qBlue(c));
                }
        };
        avitest::WriteAviFile(video, o);
        AnswerOpenDialog(video);
        UserClick(frm_main->btn_open);
        PumpEvents(100);
        UserClick(frm_main->btn_frame);
        PumpEvents(50);
        frm_main->lbAVI->SetItemIndex(0);
    } else {
        frame->SetPixelFormat(pf24bit);
        frame->SetSize(kFrame, kFrame);
        QImage& img = BitmapImage(frame.get());
        for (int y = 0; y < kFrame; ++y)
            for (int x = 0; x < kFrame; ++x)
                img.setPixel(x, y, paint(x, y));
        BitmapChanged(frame.get());
        frm_main->lbAVI->Items()->AddObject("Frame 0", frame.get());
        frm_main->lbAVI->SetItemIndex(0);
    }

    frm_prev->Show();
    PumpEvents(50);
    if (videoPixels) {
        frm_prev->mi_videoPixelsClick(nullptr);
        for (int i = 0; i < 2000 && frm_prev->FullFrameWaiting(); ++i)
            PumpEvents(5);
        if (!frm_prev->VideoPixels() || frm_prev->Image1->Width() != frameW) {
            std::fprintf(stderr, "the video pixels of %s did not show\n", video.c_str());
            return 1;
        }
    }
    // A scroll box of about 440 x 400 with both scroll bars shown.
    SetZoom(2);
    TScrollBox* box = frm_prev->sb_prev;
    for (int i = 0; i < 3; ++i) {
        frm_prev->SetBounds(frm_prev->Left(), frm_prev->Top(), frm_prev->Width() + 440 - box->ClientWidth(),
                            frm_prev->Height() + 400 - box->ClientHeight());
        PumpEvents(20);
    }
    QWidget* viewport = box->ClientWidget();
    PaintCounter counter;
    viewport->installEventFilter(&counter);

    PlainView plain;
    plain.frame = BitmapImage(dynamic_cast<TBitmap*>(frm_prev->Image1->Picture()->Graphic())).copy();
    plain.resize(viewport->size());
    plain.show();
    PumpEvents(20);
    std::printf("frame %d x %d%s, scroll box viewport %d x %d, %d rounds\n", frameW, frameH,
                videoPixels ? " in its video pixels" : "", viewport->width(),
                viewport->height(), rounds);

    const long rssStart = RssKiB();
    long rssMax = rssStart;
    constexpr int kZooms = 32;
    constexpr int kReps = 10;
    // [kind][zoom] per round: preview time, plain time.
    enum { Repaint, Scroll, ZoomStep, Kinds };
    std::vector<double> ours[Kinds][kZooms + 1], ratio[Kinds][kZooms + 1];
    int missingPaints = 0;
    int paintsOf[Kinds] = {}, stepsOf[Kinds] = {};
    for (int r = 0; r < rounds; ++r) {
        for (int z = 1; z <= kZooms; ++z) {
            SetZoom(z);
            // The middle of the image, scrolled as far as it goes.
            box->HorzScrollBar()->SetPosition(frameW * z / 2 - viewport->width() / 2);
            box->VertScrollBar()->SetPosition(frameH * z / 2 - viewport->height() / 2);
            QApplication::processEvents();
            auto syncPlain = [&] {
                plain.zoom = z;
                plain.image_at = QPoint(frm_prev->Image1->Left(), frm_prev->Image1->Top());
            };
            syncPlain();
            const int inc = box->VertScrollBar()->Increment();
            double a = 0, b = 0;

            // One full repaint.
            int before = counter.paints;
            a = TimeSteps(kReps, [&](int) { viewport->repaint(); });
            missingPaints += std::max(0, kReps - (counter.paints - before));
            paintsOf[Repaint] += counter.paints - before;
            stepsOf[Repaint] += kReps;
            b = TimeSteps(kReps, [&](int) { plain.repaint(); });
            ours[Repaint][z].push_back(a);
            ratio[Repaint][z].push_back(a / b);

            // One scroll step down and back up, as a scroll bar's arrow does.
            const int pos = box->VertScrollBar()->Position();
            before = counter.paints;
            a = TimeSteps(kReps, [&](int i) { box->VertScrollBar()->SetPosition(i % 2 ? pos : pos + inc); });
            if (z > 1) {
                missingPaints += std::max(0, kReps - (counter.paints - before));
                paintsOf[Scroll] += counter.paints - before;
                stepsOf[Scroll] += kReps;
            }
            b = TimeSteps(kReps, [&](int i) {
                plain.image_at.ry() = frm_prev->Image1->Top() + (i % 2 ? 0 : -inc);
                plain.repaint();
            });
            box->VertScrollBar()->SetPosition(pos);
            ours[Scroll][z].push_back(a);
            ratio[Scroll][z].push_back(a / b);

            // One zoom step from z - 1 to z (z 1: from 2 down to 1), as the buttons do.
            const int from = z == 1 ? 2 : z - 1;
            double sumA = 0, sumB = 0;
            for (int i = 0; i < kReps / 2; ++i) {
                SetZoom(from);
                before = counter.paints;
                sumA += TimeSteps(1, [&](int) {
                    frm_prev->btn_plusClick(z > from ? frm_prev->btn_plus : frm_prev->btn_minus);
                });
                if (counter.paints == before)
                    ++missingPaints;
                paintsOf[ZoomStep] += counter.paints - before;
                ++stepsOf[ZoomStep];
                syncPlain();
                sumB += TimeSteps(1, [&](int) { plain.repaint(); });
            }
            ours[ZoomStep][z].push_back(sumA / (kReps / 2));
            ratio[ZoomStep][z].push_back(sumA / sumB);
            rssMax = std::max(rssMax, RssKiB());
        }
    }

    std::printf("\n| zoom | repaint ms | ÷ plain | scroll step ms | ÷ plain | zoom step ms | ÷ plain |\n");
    std::printf("|---|---|---|---|---|---|---|\n");
    double worst = 0;
    for (int z = 1; z <= kZooms; ++z) {
        std::printf("| %d |", z);
        for (int k = 0; k < Kinds; ++k) {
            const double m = Median(ours[k][z]);
            worst = std::max(worst, m);
            std::printf(" %.3f | %.2f |", m, Median(ratio[k][z]));
        }
        std::printf("\n");
    }
    std::printf("\nslowest step at any zoom: %.3f ms\n", worst);
    for (int k = 0; k < Kinds; ++k) {
        static const char* names[] = {"repaint", "scroll step", "zoom step"};
        std::printf("%s, zoom 32 over zoom 3: %.2f\n", names[k], Median(ours[k][32]) / Median(ours[k][3]));
    }
    std::printf("resident memory: %ld KiB at the start, at most %ld KiB over all zooms (+%ld KiB)\n", rssStart,
                rssMax, rssMax - rssStart);
    std::printf("viewport paints a step: repaint %.2f, scroll step %.2f, zoom step %.2f\n",
                double(paintsOf[Repaint]) / stepsOf[Repaint], double(paintsOf[Scroll]) / stepsOf[Scroll],
                double(paintsOf[ZoomStep]) / stepsOf[ZoomStep]);
    if (missingPaints > 0)
        std::printf("WARNING: %d timed steps did not paint the viewport\n", missingPaints);
    frm_prev->Close();
    frm_main->lbAVI->Clear();
    if (!video.empty())
        std::filesystem::remove(video);
    return 0;
}
