// Opening and sampling files through the media devices against plain libav on the same file:
// container_bench [--rounds N] [--scan-only] FILE...
// For each file: open (our device: frame table ready) against avformat_open_input +
// avformat_find_stream_info; sampling every n-th frame (n = 1 and 5, up to 201 pictures as
// "Get Frames" takes) into RGB pictures against libav decoding the same frames in order and
// converting the sampled ones. Rounds alternate ours and the anchor; each figure is the median of
// the per-round ratios. Pin it to one core: taskset -c 1 container_bench ...
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include "bench/bench_stats.h"
#include "mci/container_device.h"
#include "mci/media_device.h"

namespace {

using bench::Clock;
using bench::Ms;
using bench::Median;

// The anchor's open: what any libav program does before it can read a frame.
double AnchorOpen(const std::string& path)
{
    const auto t0 = Clock::now();
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) return -1;
    avformat_find_stream_info(fmt, nullptr);
    const double t = Ms(Clock::now() - t0);
    avformat_close_input(&fmt);
    return t;
}

// The anchor's sampling: decode every frame in order up to the last one wanted (single thread,
// as ours), convert each n-th to RGB24 at the frame's size. Returns the pictures converted.
int AnchorSample(const std::string& path, int step, int limit, double* ms)
{
    const auto t0 = Clock::now();
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) return -1;
    avformat_find_stream_info(fmt, nullptr);
    const AVCodec* codec = nullptr;
    const int vs = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    AVCodecContext* dec = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(dec, fmt->streams[vs]->codecpar);
    dec->thread_type = FF_THREAD_SLICE;
    dec->thread_count = 0;
    avcodec_open2(dec, codec, nullptr);
    AVPacket* pkt = av_packet_alloc();
    AVFrame* f = av_frame_alloc();
    SwsContext* sws = nullptr;
    std::vector<std::uint8_t> rgb;
    int index = 0, converted = 0;
    auto take = [&] {
        while (avcodec_receive_frame(dec, f) >= 0) {
            if (index % step == 0 && converted < limit) {
                sws = sws_getCachedContext(sws, f->width, f->height, static_cast<AVPixelFormat>(f->format), f->width,
                                           f->height, AV_PIX_FMT_RGB24, SWS_POINT | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT | SWS_FULL_CHR_H_INP,
                                           nullptr, nullptr, nullptr);
                rgb.resize(static_cast<std::size_t>(f->width) * f->height * 3);
                uint8_t* dst[4] = {rgb.data(), nullptr, nullptr, nullptr};
                int stride[4] = {f->width * 3, 0, 0, 0};
                sws_scale(sws, f->data, f->linesize, 0, f->height, dst, stride);
                ++converted;
            }
            ++index;
            av_frame_unref(f);
        }
    };
    while (converted < limit && av_read_frame(fmt, pkt) >= 0) {
        if (pkt->stream_index == vs) {
            avcodec_send_packet(dec, pkt);
            take();
        }
        av_packet_unref(pkt);
    }
    if (converted < limit) {
        avcodec_send_packet(dec, nullptr);
        take();
    }
    *ms = Ms(Clock::now() - t0);
    sws_freeContext(sws);
    av_frame_free(&f);
    av_packet_free(&pkt);
    avcodec_free_context(&dec);
    avformat_close_input(&fmt);
    return converted;
}

// Ours: the device the player would choose, opened, then n-th frames as "Get Frames" asks.
int OursSample(const std::string& path, int step, int limit, double* ms)
{
    const auto t0 = Clock::now();
    auto dev = mci::CreateMediaDevice(path);
    if (dev->Open(path) != mci::DeviceError::None) return -1;
    int shown = 0;
    for (int n = 0; n < dev->FrameCount() && shown < limit; n += step, ++shown) dev->ShowFrame(n);
    *ms = Ms(Clock::now() - t0);
    return shown;
}

double OursOpen(const std::string& path, int* frames, std::string* kind)
{
    const auto t0 = Clock::now();
    auto dev = mci::CreateMediaDevice(path);
    if (dev->Open(path) != mci::DeviceError::None) return -1;
    const double t = Ms(Clock::now() - t0);
    *frames = dev->FrameCount();
    auto* c = dynamic_cast<mci::ContainerDevice*>(dev.get());
    *kind = c == nullptr ? "AVI device" : c->TableFromScan() ? "packet scan" : "index";
    return t;
}

} // namespace

int main(int argc, char** argv)
{
    mci::SetUpMediaLibraries();
    int rounds = 5;
    bool scan_only = false;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--rounds") && i + 1 < argc) rounds = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--scan-only")) scan_only = true;
        else files.push_back(argv[i]);
    }
    if (files.empty()) {
        std::fprintf(stderr, "usage: %s [--rounds N] [--scan-only] FILE...\n", argv[0]);
        return 2;
    }
    std::printf("| file | frames | table | open ours ms | open libav ms | open ratio | step 1 ratio | step 5 ratio |\n");
    std::printf("|---|---|---|---|---|---|---|---|\n");
    for (const std::string& path : files) {
        std::vector<double> open_ours, open_anchor, open_ratio, ratio1, ratio5;
        int frames = 0;
        std::string table_kind;
        for (int r = 0; r < rounds; ++r) {
            const double a = OursOpen(path, &frames, &table_kind);
            const double b = AnchorOpen(path);
            if (a < 0 || b < 0) {
                std::fprintf(stderr, "%s: cannot open\n", path.c_str());
                return 1;
            }
            open_ours.push_back(a);
            open_anchor.push_back(b);
            open_ratio.push_back(a / b);
            if (scan_only) continue;
            for (int step : {1, 5}) {
                double ours = 0, anchor = 0;
                const int x = OursSample(path, step, 201, &ours);
                const int y = AnchorSample(path, step, 201, &anchor);
                if (x != y) std::fprintf(stderr, "%s: %d pictures against %d\n", path.c_str(), x, y);
                if (getenv("BENCH_VERBOSE")) std::fprintf(stderr, "%s step %d: ours %.1f ms, libav %.1f ms\n", path.c_str(), step, ours, anchor);
                (step == 1 ? ratio1 : ratio5).push_back(ours / anchor);
            }
        }
        const char* name = std::strrchr(path.c_str(), '/');
        std::printf("| %s | %d | %s | %.2f | %.2f | %.2f | %s | %s |\n", name ? name + 1 : path.c_str(), frames,
                    table_kind.c_str(), Median(open_ours), Median(open_anchor), Median(open_ratio),
                    scan_only ? "-" : std::to_string(Median(ratio1)).substr(0, 4).c_str(),
                    scan_only ? "-" : std::to_string(Median(ratio5)).substr(0, 4).c_str());
    }
    return 0;
}
