// What a PNG file costs a frame: the toolkit's writer (libpng over zlib) and ours over
// libdeflate at each of its levels, against FFmpeg's PNG encoder at its defaults (what `ffmpeg ... out_%06d.png` uses), on
// the same decoded frames, interleaved, one core.
//   cmake --build build --target png_bench
//   taskset -c 1 build/bench/png_bench VIDEO [frames] [rounds]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <QImage>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
}

#include "bench/bench_stats.h"
#include "mci/mplayer.h"
#include "vcl/canvas_backend.h"
#include "vcl/classes.h"
#include "vcl/graphics.h"
#include "vcl/pngimage.h"

namespace {

using bench::Median;

// Only differences between two calls mean anything.
double Now()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// One run's averages per frame; bytes holds the running total until the run ends.
struct Figure {
    double ms = 0;
    std::size_t bytes = 0;
};

Figure Ours(std::vector<std::unique_ptr<TBitmap>>& frames, int level)
{
    Figure f;
    const double t0 = Now();
    for (auto& b : frames) {
        // A new writer and stream for each frame, so their setup is part of the cost, and writing
        // to memory keeps the disk out of it.
        TPngImage png;
        png.SetCompressionLevel(level);
        png.Assign(b.get());
        TMemoryStream s;
        png.SaveToStream(&s);
        f.bytes += static_cast<std::size_t>(s.Size());
    }
    f.ms = (Now() - t0) / static_cast<double>(frames.size());
    // Whole-number division, so the average size is rounded down.
    f.bytes /= frames.size();
    return f;
}

Figure Ffmpeg(std::vector<std::unique_ptr<TBitmap>>& frames)
{
    Figure f;
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_PNG);
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    const double t0 = Now();
    for (auto& b : frames) {
        const QImage& img = BitmapImage(b.get());
        // A drained encoder takes no more frames, so each picture needs its own context. Opening
        // it is timed, as the writer's setup is in Ours.
        AVCodecContext* enc = avcodec_alloc_context3(codec);
        enc->width = img.width();
        enc->height = img.height();
        enc->pix_fmt = AV_PIX_FMT_RGB24;
        enc->time_base = AVRational{1, 25};
        enc->thread_count = 1;
        if (avcodec_open2(enc, codec, nullptr) < 0)
            std::abort();
        frame->format = AV_PIX_FMT_RGB24;
        frame->width = img.width();
        frame->height = img.height();
        // The frame only borrows the bitmap's pixels: no buffer is attached, so av_frame_free
        // leaves them alone. Nothing is converted, so the image must already hold packed RGB.
        frame->data[0] = const_cast<uint8_t*>(img.constBits());
        // The stride includes QImage's row padding, so it can exceed width * 3.
        frame->linesize[0] = static_cast<int>(img.bytesPerLine());
        avcodec_send_frame(enc, frame);
        // The null frame ends the stream, and the loop below then collects packets until the
        // encoder reports its end.
        avcodec_send_frame(enc, nullptr);
        while (avcodec_receive_packet(enc, pkt) == 0) {
            f.bytes += static_cast<std::size_t>(pkt->size);
            av_packet_unref(pkt);
        }
        avcodec_free_context(&enc);
    }
    f.ms = (Now() - t0) / static_cast<double>(frames.size());
    f.bytes /= frames.size();
    av_frame_free(&frame);
    av_packet_free(&pkt);
    return f;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: png_bench VIDEO [frames] [rounds]\n");
        return 2;
    }
    const int count = argc > 2 ? std::atoi(argv[2]) : 100;
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 5;
    TFrameGrabber video;
    video.Open(argv[1]);
    // The length may still be growing after Open; the sampling loop needs the final one.
    while (!video.WaitForLengthFinal(100)) {
    }
    std::vector<std::unique_ptr<TBitmap>> frames;
    // Takes every tenth frame, so 100 pictures span frames 0 to 990. Frames that fail to read are
    // skipped and do not count.
    for (int n = 0; n < video.Length() && static_cast<int>(frames.size()) < count; n += 10) {
        auto b = std::make_unique<TBitmap>();
        if (video.Read(n, b.get()))
            frames.push_back(std::move(b));
    }
    // -1 selects the toolkit's own writer, as the table's label shows; the rest are deflate
    // levels.
    const int levels[] = {-1, 1, 2, 3, 4, 5, 6, 8};
    std::vector<std::vector<double>> ratios(std::size(levels));
    std::vector<double> anchor_ms;
    std::vector<Figure> last(std::size(levels));
    Figure anchor;
    for (int r = 0; r < rounds; ++r) {
        for (std::size_t i = 0; i < std::size(levels); ++i) {
            // The anchor runs again before every level, so each ratio compares neighbouring runs
            // and a slow drift in machine speed largely cancels out. Five rounds give 5 ratios a
            // level and 40 anchor times.
            anchor = Ffmpeg(frames);
            last[i] = Ours(frames, levels[i]);
            ratios[i].push_back(last[i].ms / anchor.ms);
            anchor_ms.push_back(anchor.ms);
        }
    }
    std::printf("%zu frames of %dx%d, %d rounds; anchor: FFmpeg's PNG encoder %.3f ms a frame, %zu bytes\n",
                frames.size(), video.Width(), video.Height(), rounds, Median(anchor_ms), anchor.bytes);
    std::printf("| writer, deflate level | ms a frame | time ÷ FFmpeg's | bytes a frame | size ÷ FFmpeg's |\n|---|---|---|---|---|\n");
    // The time column is the median ratio times the median anchor time, not a median of raw times:
    // a ratio of 0.5 with an anchor of 12 ms prints 6 ms. Sizes come from the last round.
    for (std::size_t i = 0; i < std::size(levels); ++i)
        std::printf("| %s | %.3f | %.3f | %zu | %.3f |\n", levels[i] < 0 ? "Qt's writer (libpng, zlib 6)" : std::to_string(levels[i]).c_str(),
                    Median(ratios[i]) * Median(anchor_ms), Median(ratios[i]), last[i].bytes,
                    static_cast<double>(last[i].bytes) / static_cast<double>(anchor.bytes));
    return 0;
}
