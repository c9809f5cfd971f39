// The preview's video pixels against libav: switching the mode on at a sample and stepping to the
// next sample in it (key press to the full frame painted, through the real windows), beside one
// seek + decode of the same source frame by libav from a file it holds open (one thread, as
// ours pinned to one core), and that decode with its conversion to RGB24. Rounds interleave ours
// and the anchor; ratios are medians of the per-measure ratios. Run by hand:
//   cmake --build build --target video_pixels_bench
//   QT_QPA_PLATFORM=offscreen taskset -c 1 build/bench/video_pixels_bench [--rounds N] FILE RATE
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include "bench/bench_stats.h"
#include "a_about/a_about.h"
#include "a_prev/a_prev.h"
#include "main_window/main_window.h"
#include "mci/media_device.h"
#include "tests/app/app_test_support.h"
#include "vcl/forms.h"

namespace {

using bench::Clock;
using bench::Ms;
using bench::Median;

// libav holding the file open: one seek to the key frame before frame n, decoding up to it.
class Anchor {
public:
    explicit Anchor(const std::string& path)
    {
        if (avformat_open_input(&fmt_, path.c_str(), nullptr, nullptr) < 0 || avformat_find_stream_info(fmt_, nullptr) < 0)
            return;
        const AVCodec* codec = nullptr;
        vs_ = av_find_best_stream(fmt_, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
        if (vs_ < 0)
            return;
        dec_ = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(dec_, fmt_->streams[vs_]->codecpar);
        dec_->thread_count = 1;
        if (avcodec_open2(dec_, codec, nullptr) < 0)
            return;
        pkt_ = av_packet_alloc();
        frame_ = av_frame_alloc();
        ok_ = true;
    }
    ~Anchor()
    {
        sws_freeContext(sws_);
        av_frame_free(&frame_);
        av_packet_free(&pkt_);
        avcodec_free_context(&dec_);
        avformat_close_input(&fmt_);
    }
    bool Ok() const { return ok_; }

    // Frame n decoded (ms), then converted to RGB24 at its size (ms); false when it does not come.
    bool Decode(int n, double* decodeMs, double* rgbMs)
    {
        AVStream* st = fmt_->streams[vs_];
        const AVRational rate = st->avg_frame_rate.num > 0 ? st->avg_frame_rate : st->r_frame_rate;
        const std::int64_t start = st->start_time == AV_NOPTS_VALUE ? 0 : st->start_time;
        const std::int64_t target = start + av_rescale_q(n, av_inv_q(rate), st->time_base);
        const auto t0 = Clock::now();
        if (av_seek_frame(fmt_, vs_, target, AVSEEK_FLAG_BACKWARD) < 0)
            return false;
        avcodec_flush_buffers(dec_);
        bool got = false;
        auto take = [&] {
            while (!got && avcodec_receive_frame(dec_, frame_) >= 0) {
                if (frame_->best_effort_timestamp >= target)
                    got = true;
                else
                    av_frame_unref(frame_);
            }
        };
        while (!got && av_read_frame(fmt_, pkt_) >= 0) {
            if (pkt_->stream_index == vs_) {
                avcodec_send_packet(dec_, pkt_);
                take();
            }
            av_packet_unref(pkt_);
        }
        if (!got) {
            avcodec_send_packet(dec_, nullptr);
            take();
        }
        if (!got)
            return false;
        const auto t1 = Clock::now();
        sws_ = sws_getCachedContext(sws_, frame_->width, frame_->height, static_cast<AVPixelFormat>(frame_->format),
                                    frame_->width, frame_->height, AV_PIX_FMT_RGB24, SWS_POINT, nullptr, nullptr, nullptr);
        rgb_.resize(static_cast<std::size_t>(frame_->width) * frame_->height * 3);
        uint8_t* dst[4] = {rgb_.data(), nullptr, nullptr, nullptr};
        int stride[4] = {frame_->width * 3, 0, 0, 0};
        sws_scale(sws_, frame_->data, frame_->linesize, 0, frame_->height, dst, stride);
        av_frame_unref(frame_);
        *decodeMs = Ms(t1 - t0);
        *rgbMs = Ms(Clock::now() - t0);
        return true;
    }

private:
    AVFormatContext* fmt_ = nullptr;
    AVCodecContext* dec_ = nullptr;
    AVPacket* pkt_ = nullptr;
    AVFrame* frame_ = nullptr;
    SwsContext* sws_ = nullptr;
    std::vector<std::uint8_t> rgb_;
    int vs_ = -1;
    bool ok_ = false;
};

// Runs `act` and handles events, sleeping between them, until the full frame is painted.
double TimeUntilFullFrame(const std::function<void()>& act)
{
    const auto t0 = Clock::now();
    act();
    while (frm_prev->FullFrameWaiting())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return Ms(Clock::now() - t0);
}

} // namespace

int main(int argc, char* argv[])
{
    mci::SetUpMediaLibraries();
    int rounds = 5;
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--rounds") && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else
            args.push_back(argv[i]);
    }
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: %s [--rounds N] FILE RATE\n", argv[0]);
        return 2;
    }
    const std::string path = std::filesystem::absolute(args[0]).string();
    const int rate = std::atoi(args[1].c_str());
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    TApplicationHost host(argc, argv);
    Application->CreateForm(frm_main);
    Application->CreateForm(frm_about);
    Application->CreateForm(frm_prev);
    frm_main->Show();
    AnswerOpenDialog(path);
    UserClick(frm_main->btn_open);
    PumpEvents(100);
    frm_main->se1->SetValue(rate);
    UserClick(frm_main->btn_frame);
    PumpEvents(50);
    if (frame_count < 3) {
        std::fprintf(stderr, "%s: %d pictures taken, 3 needed\n", path.c_str(), frame_count);
        return 1;
    }
    Anchor anchor(path);
    if (!anchor.Ok()) {
        std::fprintf(stderr, "%s: libav cannot decode it\n", path.c_str());
        return 1;
    }

    // Switch on at item i, step to i + 1, switch off; items from the last but one down to 1.
    const int pairs = std::min(frame_count - 2, 8);
    std::vector<double> switchMs, stepMs, anchorMs, anchorRgbMs, switchRatio, stepRatio, switchRgbRatio, stepRgbRatio;
    std::vector<double> grabberMs, deviceMs;
    auto device = mci::CreateMediaDevice(path);
    device->Open(path);
    TFrameGrabber grabber;
    grabber.Open(path);
    int failures = 0;
    frm_main->lbAVI->SetItemIndex(1);
    QTimer::singleShot(0, [&] {
        PumpEvents(200);   // the reader opens
        for (int r = 0; r < rounds; ++r)
            // Downwards, so that each switch lies behind the frame the reader last decoded and
            // costs a seek, as the first switch of a show does; the step then decodes on.
            for (int i = pairs; i >= 1; --i) {
                while (cur_index > i)
                    frm_prev->btn_prevClick(frm_prev->btn_prev);
                while (cur_index < i)
                    frm_prev->btn_nextClick(frm_prev->btn_next);
                PumpEvents(5);
                const double on = TimeUntilFullFrame([] { frm_prev->mi_videoPixelsClick(nullptr); });
                const bool full = frm_prev->VideoPixels() && frm_prev->Image1->Width() == avi_width * zoom;
                const double step = TimeUntilFullFrame([] { frm_prev->btn_nextClick(frm_prev->btn_next); });
                const bool fullStep = frm_prev->VideoPixels() && frm_prev->Image1->Width() == avi_width * zoom;
                frm_prev->mi_videoPixelsClick(nullptr);
                // The reader alone (decode, conversion, copy into a bitmap), from behind as the switch.
                TBitmap bmp;
                grabber.Read(frame_source[i + 1], &bmp);
                const auto g0 = Clock::now();
                grabber.Read(frame_source[i], &bmp);
                grabberMs.push_back(Ms(Clock::now() - g0));
                device->ShowFrame(frame_source[i + 1]);
                const auto d0 = Clock::now();
                device->ShowFrame(frame_source[i]);
                deviceMs.push_back(Ms(Clock::now() - d0));
                double a = 0, argb = 0, b = 0, brgb = 0;
                const bool decoded = anchor.Decode(frame_source[i], &a, &argb) && anchor.Decode(frame_source[i + 1], &b, &brgb);
                if (!full || !fullStep || !decoded) {
                    ++failures;
                    continue;
                }
                switchMs.push_back(on);
                stepMs.push_back(step);
                anchorMs.push_back(a);
                anchorMs.push_back(b);
                anchorRgbMs.push_back(argb);
                anchorRgbMs.push_back(brgb);
                switchRatio.push_back(on / a);
                stepRatio.push_back(step / b);
                switchRgbRatio.push_back(on / argb);
                stepRgbRatio.push_back(step / brgb);
            }
        frm_prev->Close();
    });
    frm_prev->ShowModal();

    std::printf("%s: %d x %d, %d pictures at rate %d, %d rounds of %d switches and steps%s\n", path.c_str(), avi_width,
                avi_height, frame_count, rate, rounds, pairs, failures ? " (some failed)" : "");
    std::printf("| measure | ours ms | libav seek+decode ms | ratio | libav with RGB ms | ratio |\n|---|---|---|---|---|---|\n");
    std::printf("| switch on | %.2f | %.2f | %.3f | %.2f | %.3f |\n", Median(switchMs), Median(anchorMs), Median(switchRatio),
                Median(anchorRgbMs), Median(switchRgbRatio));
    std::printf("| step | %.2f | %.2f | %.3f | %.2f | %.3f |\n", Median(stepMs), Median(anchorMs), Median(stepRatio),
                Median(anchorRgbMs), Median(stepRgbRatio));
    std::printf("the reader alone at the switch's frame (decode, conversion to RGB, copy into the bitmap): %.2f ms\n",
                Median(grabberMs));
    std::printf("the device alone (decode and conversion to its RGB picture): %.2f ms\n", Median(deviceMs));
    if (failures)
        std::printf("WARNING: %d measures did not show the full frame or did not decode\n", failures);
    frm_main->lbAVI->Clear();
    return failures ? 1 : 0;
}
