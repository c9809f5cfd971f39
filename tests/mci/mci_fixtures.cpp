#include "tests/mci/mci_fixtures.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <stdexcept>

#include "tests/support/avi_writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace mcitest {

TempDir::TempDir()
{
    std::string templ = (std::filesystem::temp_directory_path() / "framorix_mci_XXXXXX").string();
    if (mkdtemp(templ.data()) == nullptr) throw std::runtime_error("cannot make a temporary folder");
    path_ = templ;
}

TempDir::~TempDir()
{
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

bool HasEncoder(const std::string& name) { return avcodec_find_encoder_by_name(name.c_str()) != nullptr; }

namespace {

struct Encoder {
    AVFormatContext* oc = nullptr;
    AVCodecContext* enc = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* pkt = nullptr;
    SwsContext* sws = nullptr;
    AVStream* st = nullptr;
    ~Encoder()
    {
        sws_freeContext(sws);
        av_packet_free(&pkt);
        av_frame_free(&frame);
        avcodec_free_context(&enc);
        if (oc) {
            if (oc->pb) avio_closep(&oc->pb);
            avformat_free_context(oc);
        }
    }
};

std::string Drain(Encoder& e, const EncodeOptions& o, AVFrame* f, int& out_index)
{
    if (avcodec_send_frame(e.enc, f) < 0) return "send_frame failed";
    for (;;) {
        const int r = avcodec_receive_packet(e.enc, e.pkt);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return "";
        if (r < 0) return "receive_packet failed";
        // Packets come out in decode order; the frame they carry is their pts.
        for (int g : o.garbage_frames)
            if (e.pkt->pts == g)
                for (int i = 0; i < e.pkt->size; ++i) e.pkt->data[i] = static_cast<uint8_t>(0x5A ^ i);
        ++out_index;
        av_packet_rescale_ts(e.pkt, e.enc->time_base, e.st->time_base);
        e.pkt->stream_index = e.st->index;
        if (av_interleaved_write_frame(e.oc, e.pkt) < 0) return "write_frame failed";
    }
}

} // namespace

std::string EncodeAvi(const std::string& path, const EncodeOptions& o)
{
    Encoder e;
    const AVCodec* codec = avcodec_find_encoder_by_name(o.encoder.c_str());
    if (!codec) return "no encoder " + o.encoder;
    if (avformat_alloc_output_context2(&e.oc, nullptr, "avi", path.c_str()) < 0 || !e.oc) return "no avi muxer";
    e.st = avformat_new_stream(e.oc, nullptr);
    e.enc = avcodec_alloc_context3(codec);
    e.frame = av_frame_alloc();
    e.pkt = av_packet_alloc();
    if (!e.st || !e.enc || !e.frame || !e.pkt) return "out of memory";
    const bool jpeg = o.encoder == "mjpeg";
    e.enc->width = o.width;
    e.enc->height = o.height;
    e.enc->time_base = AVRational{1, o.fps};
    e.enc->framerate = AVRational{o.fps, 1};
    e.enc->pix_fmt = jpeg ? AV_PIX_FMT_YUVJ420P : AV_PIX_FMT_YUV420P;
    e.enc->gop_size = o.gop;
    e.enc->max_b_frames = o.max_b_frames;
    e.enc->thread_count = 1;
    if (o.encoder == "libx264") {
        av_opt_set(e.enc->priv_data, "preset", "fast", 0);
        av_opt_set(e.enc->priv_data, "crf", "8", 0);
        av_opt_set(e.enc->priv_data, "x264-params", "keyint=12:min-keyint=12:scenecut=0", 0);
        e.enc->max_b_frames = o.max_b_frames;
    } else {
        e.enc->flags |= AV_CODEC_FLAG_QSCALE;
        e.enc->global_quality = FF_QP2LAMBDA * 2;
    }
    if (e.oc->oformat->flags & AVFMT_GLOBALHEADER) e.enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(e.enc, codec, nullptr) < 0) return "cannot open encoder " + o.encoder;
    if (avcodec_parameters_from_context(e.st->codecpar, e.enc) < 0) return "parameters";
    e.st->time_base = e.enc->time_base;
    if (avio_open(&e.oc->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) return "cannot write " + path;
    if (avformat_write_header(e.oc, nullptr) < 0) return "write_header failed";

    e.frame->format = e.enc->pix_fmt;
    e.frame->width = o.width;
    e.frame->height = o.height;
    if (av_frame_get_buffer(e.frame, 0) < 0) return "frame buffer";
    e.sws = sws_getContext(o.width, o.height, AV_PIX_FMT_RGB24, o.width, o.height, e.enc->pix_fmt,
                           SWS_POINT | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
    if (!e.sws) return "sws";
    int out_index = 0;
    for (int n = 0; n < o.frames; ++n) {
        const std::vector<std::uint8_t> rgb = avitest::RenderFrame(static_cast<std::uint32_t>(n),
                                                                   static_cast<std::uint32_t>(o.width),
                                                                   static_cast<std::uint32_t>(o.height));
        if (av_frame_make_writable(e.frame) < 0) return "writable";
        const uint8_t* src[1] = {rgb.data()};
        const int src_stride[1] = {o.width * 3};
        sws_scale(e.sws, src, src_stride, 0, o.height, e.frame->data, e.frame->linesize);
        e.frame->pts = n;
        const std::string err = Drain(e, o, e.frame, out_index);
        if (!err.empty()) return err;
    }
    const std::string err = Drain(e, o, nullptr, out_index);
    if (!err.empty()) return err;
    if (av_write_trailer(e.oc) < 0) return "write_trailer failed";
    return "";
}

double MeanError(const QImage& img, int n)
{
    const QImage im = img.convertToFormat(QImage::Format_RGB888);
    const int w = im.width(), h = im.height();
    if (w <= 0 || h <= 0) return std::numeric_limits<double>::infinity();
    const std::vector<std::uint8_t> expect =
        avitest::RenderFrame(static_cast<std::uint32_t>(n), static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h));
    double sum = 0;
    for (int y = 0; y < h; ++y) {
        const uchar* line = im.constScanLine(y);
        const std::uint8_t* ex = expect.data() + static_cast<std::size_t>(y) * w * 3;
        for (int i = 0; i < w * 3; ++i) sum += std::abs(static_cast<int>(line[i]) - static_cast<int>(ex[i]));
    }
    return sum / (static_cast<double>(w) * h * 3);
}

int NearestFrame(const QImage& img, int count, double* error)
{
    int best = -1;
    double best_err = std::numeric_limits<double>::infinity();
    for (int n = 0; n < count; ++n) {
        const double e = MeanError(img, n);
        if (e < best_err) {
            best_err = e;
            best = n;
        }
    }
    if (error) *error = best_err;
    return best;
}

} // namespace mcitest
