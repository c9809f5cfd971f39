// The measuring half of bench/run_bench.sh: Framorix's real paths (the main window offscreen, the
// open dialog answered as a user does) and the in-process libav anchor, one run per call, so the
// script can pin and interleave them. Each mode prints one line of key=value figures.
//   framorix_bench capture FILE N [DUMP]   btn_frameClick at rate N; DUMP gets the pictures (RGB24)
//   framorix_bench open FILE [cold]        dialog accepted -> frame 0 painted
//   framorix_bench libav-open FILE [cold] [info]  avformat open (+ find_stream_info) + first
//                                          picture scaled, the anchor
//   framorix_bench play FILE FRAMES        real-time play of the first FRAMES frames
//   framorix_bench compare A B W H         worst-channel mean abs difference of each picture
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include "a_about/a_about.h"
#include "a_prev/a_prev.h"
#include "main_window/main_window.h"
#include "mci/mplayer.h"
#include "tests/app/app_test_support.h"
#include "vcl/canvas_backend.h"
#include "vcl/forms.h"
#include "mci/media_device.h"

namespace {

using Clock = std::chrono::steady_clock;
// Takes the earlier point first; swapped arguments give a negative time.
double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

// Scans /proc/self/status for the resident set line. atol skips the blanks after the six-character
// prefix and stops at the unit, so "VmRSS:   51200 kB" gives 51200. Returns -1 when the file or
// the line is not there.
long RssKb()
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

// Makes the next read of the file come from the disk. Dirty pages survive POSIX_FADV_DONTNEED,
// hence the fdatasync first; offset 0 with length 0 covers the whole file. A file that cannot be
// opened is passed over silently.
void DropCache(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return;
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

// Set by the timer callback in AnswerAndNote while btn_openClick is still running, and read by
// OpenThroughDialog once it has returned.
Clock::time_point accepted_at;

// Like the tests' answer, and notes the moment the dialog is accepted.
void AnswerAndNote(const std::string& path)
{
    // Must be armed before the button is clicked: the click handler does not return until the
    // dialog is answered, so the polling has to run from the event loop inside it.
    auto* timer = new QTimer();
    timer->setInterval(5);
    // The path is captured by value because the callback runs after this function has returned.
    QObject::connect(timer, &QTimer::timeout, timer, [timer, path]() {
        QFileDialog* dialog = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QFileDialog*>(w); d != nullptr && d->isVisible()) dialog = d;
        // The dialog is not up yet; look again at the next tick, 5 ms later.
        if (dialog == nullptr) return;
        // Stopped before the dialog is accepted, so that events handled during accept cannot
        // answer a second time. deleteLater is needed because the timer is still emitting the
        // signal that runs this code.
        timer->stop();
        timer->deleteLater();
        if (auto* name = dialog->findChild<QLineEdit*>("fileNameEdit")) name->setText(QString::fromStdString(path));
        else dialog->selectFile(QString::fromStdString(path));
        // Stamped after the name is filled in, so that finding and filling the dialog stays out of
        // the figure. The direct connection then runs accept at once, inside this call.
        accepted_at = Clock::now();
        QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
    });
    timer->start();
}

struct Windows {
    // The host is built in the initialiser list, before the forms that need Application. Each mode
    // that shows windows keeps one of these on its stack until it returns.
    Windows(int argc, char** argv) : host(argc, argv)
    {
        Application->CreateForm(frm_main);
        Application->CreateForm(frm_about);
        Application->CreateForm(frm_prev);
        frm_main->Show();
        PumpEvents(50);
    }
    TApplicationHost host;
};

// Opens through the dialog; returns ms from accepted to frame 0 painted.
double OpenThroughDialog(const std::string& given)
{
    // Resolves links and relative parts. realpath returns null on failure, in which case the path
    // is used as given and free(nullptr) does nothing.
    char* real = ::realpath(given.c_str(), nullptr);
    const std::string path = real ? real : given;
    std::free(real);
    AnswerAndNote(path);
    frm_main->btn_openClick(frm_main->btn_open);
    const auto returned = Clock::now();
    // The handler may return with the player still in mpPlaying, so events are pumped until that
    // mode ends.
    TMediaPlayer* mp = frm_main->mp1;
    while (mp->Mode() == mpPlaying) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    // repaint() paints before it returns, where update() would only queue the event, so the
    // closing time stamp includes the painting.
    if (QWidget* s = mp->VideoSurface()) s->repaint();
    if (std::getenv("FRAMORIX_BENCH_DETAIL"))
        std::fprintf(stderr, "open handler returned after %.2f ms\n", Ms(accepted_at, returned));
    return Ms(accepted_at, Clock::now());
}

int Capture(int argc, char** argv)
{
    if (argc < 4) return 2;
    const std::string path = argv[2];
    const int rate = std::atoi(argv[3]);
    Windows win(argc, argv);
    OpenThroughDialog(path);
    PumpEvents(100);
    // Read after the file is open and events have settled, so that the difference from the later
    // reading belongs to the capture.
    const long idle = RssKb();
    frm_main->se1->SetValue(rate);
    const auto t0 = Clock::now();
    frm_main->btn_frameClick(frm_main->btn_frame);
    const double ms = Ms(t0, Clock::now());
    const long after = RssKb();
    // Counts three bytes a pixel however the bitmaps are stored: 201 pictures of 320x240 give
    // 46310400 bytes, printed as 45225 kB. w and h keep the size of the last picture.
    long long pic_bytes = 0;
    int w = 0, h = 0;
    for (int i = 0; i < frame_count; ++i) {
        w = frames[i]->Width();
        h = frames[i]->Height();
        pic_bytes += static_cast<long long>(w) * h * 3;
    }
    // The dump comes after the time and memory readings, so its RGB copies affect neither.
    if (argc > 4) {
        std::FILE* f = std::fopen(argv[4], "wb");
        for (int i = 0; f && i < frame_count; ++i) {
            const QImage& img = BitmapImage(static_cast<const TBitmap*>(frames[i]));
            const QImage rgb = img.convertToFormat(QImage::Format_RGB888);
            // Written row by row because QImage pads rows to four bytes: 350 pixels take 1050
            // bytes in a row of 1052. Compare expects pictures without padding.
            for (int y = 0; y < rgb.height(); ++y) std::fwrite(rgb.constScanLine(y), 3, static_cast<std::size_t>(rgb.width()), f);
        }
        if (f) std::fclose(f);
    }
    std::printf("capture_ms=%.1f pictures=%d size=%dx%d rss_idle_kb=%ld rss_after_kb=%ld pictures_kb=%lld\n", ms,
                frame_count, w, h, idle, after, pic_bytes / 1024);
    return 0;
}

int Open(int argc, char** argv)
{
    if (argc < 3) return 2;
    const std::string path = argv[2];
    Windows win(argc, argv);
    // The presence of the argument is tested, not its text. The drop comes after the windows are
    // up and right before the timed open.
    if (argc > 3) DropCache(path);
    const double ms = OpenThroughDialog(path);
    std::printf("open_ms=%.2f frames=%d\n", ms, frm_main->mp1->Length());
    return 0;
}

int LibavOpen(int argc, char** argv)
{
    if (argc < 3) return 2;
    const std::string path = argv[2];
    bool cold = false, info = false;
    for (int i = 3; i < argc; ++i) {
        cold = cold || !std::strcmp(argv[i], "cold");
        info = info || !std::strcmp(argv[i], "info");
    }
    if (cold) DropCache(path);
    av_log_set_level(AV_LOG_QUIET);
    // Starts after the cache drop, so the sync is not timed.
    const auto t0 = Clock::now();
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) return 1;
    // What a player does before it trusts the streams' parameters (it reads a few packets).
    if (info && avformat_find_stream_info(fmt, nullptr) < 0) return 1;
    const AVCodec* codec = nullptr;
    const int vs = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (vs < 0) return 1;
    AVCodecContext* dec = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(dec, fmt->streams[vs]->codecpar);
    dec->thread_count = 1;
    avcodec_open2(dec, codec, nullptr);
    AVPacket* pkt = av_packet_alloc();
    AVFrame* fr = av_frame_alloc();
    bool got = false;
    while (!got && av_read_frame(fmt, pkt) >= 0) {
        if (pkt->stream_index == vs) {
            avcodec_send_packet(dec, pkt);
            // A decoder may want several packets before it gives a picture; until then receive
            // fails and the loop reads on.
            got = avcodec_receive_frame(dec, fr) >= 0;
        }
        av_packet_unref(pkt);
    }
    // The input ended with no picture out yet. A null packet drains the decoder, which releases a
    // picture it was holding back.
    if (!got) {
        avcodec_send_packet(dec, nullptr);
        got = avcodec_receive_frame(dec, fr) >= 0;
    }
    // Width 350 with the height in proportion, rounded down: 640x480 becomes 350x262. The max
    // avoids a division by zero when nothing was decoded and the frame's size is still 0.
    int ow = 350, oh = fr->height * 350 / std::max(1, fr->width);
    std::vector<uint8_t> out(static_cast<std::size_t>(ow) * oh * 3);
    if (got) {
        SwsContext* s = sws_getContext(fr->width, fr->height, static_cast<AVPixelFormat>(fr->format), ow, oh,
                                       AV_PIX_FMT_RGB24, SWS_BICUBIC, nullptr, nullptr, nullptr);
        uint8_t* d[4] = {out.data()};
        int ls[4] = {ow * 3};
        sws_scale(s, fr->data, fr->linesize, 0, fr->height, d, ls);
        sws_freeContext(s);
    }
    const double ms = Ms(t0, Clock::now());
    std::printf("libav_open_ms=%.2f got=%d\n", ms, got ? 1 : 0);
    av_frame_free(&fr);
    av_packet_free(&pkt);
    avcodec_free_context(&dec);
    avformat_close_input(&fmt);
    return 0;
}

// Notes when each frame reaches the screen.
class PaintWatch : public QObject {
public:
    PaintWatch(TMediaPlayer* mp) : mp_(mp) {}
    // Records the first paint of each new frame number. Repaints of the same frame are ignored, as
    // is any paint before the clock is started. Returning false lets the surface handle the event
    // as usual.
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint && clock.isValid()) {
            const long f = static_cast<long>(mp_->Position());
            if (f > last) {
                last = f;
                shown.emplace_back(f, clock.nsecsElapsed() / 1e6);
            }
        }
        return false;
    }
    QElapsedTimer clock;
    long last = -1;
    std::vector<std::pair<long, double>> shown;

private:
    TMediaPlayer* mp_;
};

// User plus system time of all the process's threads, in ms: 1 s and 500000 us make 1500.
double CpuMs()
{
    rusage u {};
    getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

int Play(int argc, char** argv)
{
    if (argc < 4) return 2;
    const std::string path = argv[2];
    const int n = std::atoi(argv[3]);
    Windows win(argc, argv);
    OpenThroughDialog(path);
    PumpEvents(100);
    TMediaPlayer* mp = frm_main->mp1;
    PaintWatch watch(mp);
    mp->VideoSurface()->installEventFilter(&watch);
    mp->SetStartPos(0);
    // Positions count from 0, so n frames end at n - 1.
    mp->SetEndPos(n - 1);
    const double cpu0 = CpuMs();
    watch.clock.start();
    // The loop below blocks until an event arrives instead of spinning, so waiting adds next to
    // nothing to the CPU figure.
    mp->Play();
    while (mp->Mode() == mpPlaying) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double cpu = CpuMs() - cpu0;
    const double frame_ms = 40.0;   // the script's inputs are 25 fps
    int on_time = 0;
    double latest = 0;
    for (const auto& [f, t] : watch.shown) {
        // Frame f is due f * 40 ms after the start. Frame 10 painted at 415 ms is 15 ms late and
        // on time; at 425 ms it is not. Early frames come out negative and count as on time.
        const double late = t - f * frame_ms;
        latest = std::max(latest, late);
        if (late <= 20.0) ++on_time;
    }
    std::printf("play_cpu_ms=%.1f shown=%zu on_time=%d latest_ms=%.1f\n", cpu, watch.shown.size(), on_time, latest);
    return 0;
}

int Compare(int argc, char** argv)
{
    if (argc < 6) return 2;
    const int w = std::atoi(argv[4]), h = std::atoi(argv[5]);
    std::ifstream a(argv[2], std::ios::binary), b(argv[3], std::ios::binary);
    const std::size_t n = static_cast<std::size_t>(w) * h * 3;
    std::vector<unsigned char> pa(n), pb(n);
    double worst = 0, sum = 0;
    int count = 0;
    // Stops at the first picture that either file cannot supply in full, so a longer file's extra
    // pictures are not compared.
    while (a.read(reinterpret_cast<char*>(pa.data()), static_cast<std::streamsize>(n)) &&
           b.read(reinterpret_cast<char*>(pb.data()), static_cast<std::streamsize>(n))) {
        double ch[3] = {0, 0, 0};
        for (std::size_t i = 0; i < n; ++i) ch[i % 3] += std::abs(int(pa[i]) - int(pb[i]));
        // Each channel's differences are averaged over the pixels and the largest average counts:
        // in a 2x1 picture, red differences of 4 and 2 give 3, even if green and blue match.
        const double m = *std::max_element(ch, ch + 3) / (static_cast<double>(w) * h);
        worst = std::max(worst, m);
        sum += m;
        ++count;
    }
    std::printf("pictures=%d mad_mean=%.2f mad_worst=%.2f\n", count, count ? sum / count : 0.0, worst);
    // Fails when not one whole picture could be compared, since the zeros printed then would look
    // like a perfect match.
    return count > 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    mci::SetUpMediaLibraries();
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "capture") return Capture(argc, argv);
    if (mode == "open") return Open(argc, argv);
    if (mode == "libav-open") return LibavOpen(argc, argv);
    if (mode == "play") return Play(argc, argv);
    if (mode == "compare") return Compare(argc, argv);
    std::fprintf(stderr, "usage: framorix_bench capture|open|libav-open|play|compare ...\n");
    return 2;
}
