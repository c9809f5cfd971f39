/*
 * Produces AVI files with known pictures for the tests, and tells which of those pictures an image
 * shows. Both encoding functions draw picture n with avitest::RenderFrame, convert it from RGB24
 * to YUV, encode it with pts n and mux the packets; MeanError draws the same picture again to
 * compare. The order of libav calls matters: open the encoder, copy its parameters to the stream,
 * open the file, write the header, send frames, flush with a null frame, write the trailer.
 * Failures come back as a short text, and a local struct frees the libav objects on every return
 * path.
 */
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
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace mcitest {

TempDir::TempDir()
{
    std::string templ = (std::filesystem::temp_directory_path() / "framorix_mci_XXXXXX").string();
    // mkdtemp writes the chosen name over the X's, so it needs a buffer it may change. When it
    // fails the constructor throws, the destructor does not run and nothing is removed.
    if (mkdtemp(templ.data()) == nullptr) throw std::runtime_error("cannot make a temporary folder");
    path_ = templ;
}

TempDir::~TempDir()
{
    // The error_code overload reports a failed removal without throwing; an exception leaving a
    // destructor would end the test program.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

bool HasEncoder(const std::string& name) { return avcodec_find_encoder_by_name(name.c_str()) != nullptr; }

namespace {

// Owns the libav objects of one encoding. The members start as null and the free functions accept
// null, so EncodeAvi may return at any step. The stream is not freed here because it belongs to
// oc.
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
            // avformat_free_context does not close a file opened with avio_open, so this has to
            // happen while oc still exists.
            if (oc->pb) avio_closep(&oc->pb);
            avformat_free_context(oc);
        }
    }
};

// Sends one frame, or null to flush, and writes every packet the encoder has ready. One frame may
// give no packet or several, hence the loop; EAGAIN (wants more input) and EOF (flush finished)
// are its normal ends. For a frame listed in garbage_frames only the packet's bytes change, not
// its size or timing, so the container around it stays intact.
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
        // Until here pts counts in units of 1/fps and equals the frame number, which the garbage
        // lookup above relies on.
        av_packet_rescale_ts(e.pkt, e.enc->time_base, e.st->time_base);
        e.pkt->stream_index = e.st->index;
        // This call takes over the packet's data and leaves pkt blank, ready for the next receive
        // without an unref.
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
    // MJPEG gets the full-range variant of 4:2:0, the other encoders the usual one.
    e.enc->pix_fmt = jpeg ? AV_PIX_FMT_YUVJ420P : AV_PIX_FMT_YUV420P;
    e.enc->gop_size = o.gop;
    e.enc->max_b_frames = o.max_b_frames;
    // One thread keeps the encoded result independent of the machine's number of cores.
    e.enc->thread_count = 1;
    if (o.encoder == "libx264") {
        av_opt_set(e.enc->priv_data, "preset", "fast", 0);
        av_opt_set(e.enc->priv_data, "crf", "8", 0);
        // With scene cuts off, key frames fall on a fixed grid: frames 0, 12 and 24 of the default
        // 30.
        av_opt_set(e.enc->priv_data, "x264-params", "keyint=12:min-keyint=12:scenecut=0", 0);
        e.enc->max_b_frames = o.max_b_frames;
    } else {
        e.enc->flags |= AV_CODEC_FLAG_QSCALE;
        // The quality is given in lambda units: 2 * 118 = 236 stands for a fixed quantiser of 2,
        // which keeps the pictures close to the drawn ones.
        e.enc->global_quality = FF_QP2LAMBDA * 2;
    }
    // Has to be set before avcodec_open2, which is when the encoder prepares its headers.
    if (e.oc->oformat->flags & AVFMT_GLOBALHEADER) e.enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(e.enc, codec, nullptr) < 0) return "cannot open encoder " + o.encoder;
    if (avcodec_parameters_from_context(e.st->codecpar, e.enc) < 0) return "parameters";
    // Only a wish: avformat_write_header may choose another time base, so Drain rescales to
    // whatever the stream holds by then.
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
        // The encoder may still hold a reference to the previous picture's buffer. This gives the
        // frame a new buffer in that case, so sws_scale does not draw over a queued picture.
        if (av_frame_make_writable(e.frame) < 0) return "writable";
        const uint8_t* src[1] = {rgb.data()};
        const int src_stride[1] = {o.width * 3};
        sws_scale(e.sws, src, src_stride, 0, o.height, e.frame->data, e.frame->linesize);
        e.frame->pts = n;
        const std::string err = Drain(e, o, e.frame, out_index);
        if (!err.empty()) return err;
    }
    // The null frame makes the encoder give out the pictures it held back, for example for
    // B-frames; without it the end of the clip would be missing.
    const std::string err = Drain(e, o, nullptr, out_index);
    if (!err.empty()) return err;
    if (av_write_trailer(e.oc) < 0) return "write_trailer failed";
    return "";
}

namespace {

// Like Encoder, but with a picture and a sound encoder that take turns with one frame and one
// packet. That works because Send empties the packet queue before it returns and the frame is
// unreferenced before each refill.
struct ToneEncoder {
    AVFormatContext* oc = nullptr;
    AVCodecContext* venc = nullptr;
    AVCodecContext* aenc = nullptr;
    AVStream* vst = nullptr;
    AVStream* ast = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* pkt = nullptr;
    SwsContext* sws = nullptr;
    ~ToneEncoder()
    {
        sws_freeContext(sws);
        av_packet_free(&pkt);
        av_frame_free(&frame);
        avcodec_free_context(&venc);
        avcodec_free_context(&aenc);
        if (oc) {
            if (oc->pb) avio_closep(&oc->pb);
            avformat_free_context(oc);
        }
    }
    std::string Send(AVCodecContext* enc, AVStream* st, AVFrame* f)
    {
        if (avcodec_send_frame(enc, f) < 0) return "send_frame failed";
        for (;;) {
            const int r = avcodec_receive_packet(enc, pkt);
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return "";
            if (r < 0) return "receive_packet failed";
            av_packet_rescale_ts(pkt, enc->time_base, st->time_base);
            pkt->stream_index = st->index;
            if (av_interleaved_write_frame(oc, pkt) < 0) return "write_frame failed";
        }
    }
};

} // namespace

std::string EncodeToneAvi(const std::string& path, const ToneOptions& o)
{
    ToneEncoder e;
    const AVCodec* vc = avcodec_find_encoder_by_name("mjpeg");
    const AVCodec* ac = avcodec_find_encoder_by_name(o.audio_encoder.c_str());
    if (!vc || !ac) return "no encoder " + o.audio_encoder;
    if (avformat_alloc_output_context2(&e.oc, nullptr, "avi", path.c_str()) < 0 || !e.oc) return "no avi muxer";
    e.vst = avformat_new_stream(e.oc, nullptr);
    e.ast = avformat_new_stream(e.oc, nullptr);
    e.venc = avcodec_alloc_context3(vc);
    e.aenc = avcodec_alloc_context3(ac);
    e.frame = av_frame_alloc();
    e.pkt = av_packet_alloc();
    if (!e.vst || !e.ast || !e.venc || !e.aenc || !e.frame || !e.pkt) return "out of memory";
    e.venc->width = o.width;
    e.venc->height = o.height;
    e.venc->time_base = AVRational{1, o.fps};
    e.venc->framerate = AVRational{o.fps, 1};
    e.venc->pix_fmt = AV_PIX_FMT_YUVJ420P;
    e.venc->flags |= AV_CODEC_FLAG_QSCALE;
    e.venc->global_quality = FF_QP2LAMBDA * 2;
    e.aenc->sample_rate = o.sample_rate;
    av_channel_layout_default(&e.aenc->ch_layout, o.channels);
    // The sample loop below writes 16-bit values, so the encoder's first format has to be S16 or
    // S16P.
    e.aenc->sample_fmt = ac->sample_fmts ? ac->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    e.aenc->time_base = AVRational{1, o.sample_rate};
    if (avcodec_open2(e.venc, vc, nullptr) < 0 || avcodec_open2(e.aenc, ac, nullptr) < 0) return "cannot open encoders";
    if (avcodec_parameters_from_context(e.vst->codecpar, e.venc) < 0 ||
        avcodec_parameters_from_context(e.ast->codecpar, e.aenc) < 0)
        return "parameters";
    e.vst->time_base = e.venc->time_base;
    e.ast->time_base = e.aenc->time_base;
    if (avio_open(&e.oc->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) return "cannot write " + path;
    if (avformat_write_header(e.oc, nullptr) < 0) return "write_header failed";

    e.sws = sws_getContext(o.width, o.height, AV_PIX_FMT_RGB24, o.width, o.height, AV_PIX_FMT_YUVJ420P,
                           SWS_POINT, nullptr, nullptr, nullptr);
    if (!e.sws) return "sws";
    // Length of the tone in samples, 25 * 8000 / 25 = 8000 by default. Widening first keeps the
    // product from overflowing an int.
    const std::int64_t total = static_cast<std::int64_t>(o.frames) * o.sample_rate / o.fps;
    // A frame_size of 0 means the encoder takes any number of samples, as PCM does; others demand
    // exactly their own block size.
    const int chunk = e.aenc->frame_size > 0 ? e.aenc->frame_size : 1024;
    std::int64_t samples = 0;
    for (int n = 0; n < o.frames; ++n) {
        // The frame last held sound, with another format and size, so it is described and
        // allocated anew.
        av_frame_unref(e.frame);
        e.frame->format = AV_PIX_FMT_YUVJ420P;
        e.frame->width = o.width;
        e.frame->height = o.height;
        if (av_frame_get_buffer(e.frame, 0) < 0) return "frame buffer";
        const std::vector<std::uint8_t> rgb = avitest::RenderFrame(static_cast<std::uint32_t>(n),
                                                                   static_cast<std::uint32_t>(o.width),
                                                                   static_cast<std::uint32_t>(o.height));
        const uint8_t* src[1] = {rgb.data()};
        const int stride[1] = {o.width * 3};
        sws_scale(e.sws, src, stride, 0, o.height, e.frame->data, e.frame->linesize);
        e.frame->pts = n;
        std::string err = e.Send(e.venc, e.vst, e.frame);
        if (!err.empty()) return err;
        // The tone up to the end of this frame, in whole encoder frames (the last one padded).
        const std::int64_t until = std::min(total, static_cast<std::int64_t>(n + 1) * o.sample_rate / o.fps);
        while (samples < until) {
            av_frame_unref(e.frame);
            e.frame->format = e.aenc->sample_fmt;
            e.frame->sample_rate = o.sample_rate;
            e.frame->nb_samples = chunk;
            av_channel_layout_copy(&e.frame->ch_layout, &e.aenc->ch_layout);
            if (av_frame_get_buffer(e.frame, 0) < 0) return "audio buffer";
            const bool planar = av_sample_fmt_is_planar(e.aenc->sample_fmt);
            for (int i = 0; i < chunk; ++i) {
                const double t = static_cast<double>(samples + i) / o.sample_rate;
                const auto v = static_cast<std::int16_t>(
                    samples + i < total ? std::lround(16383 * std::sin(2 * M_PI * o.tone_hz * t)) : 0);
                for (int c = 0; c < o.channels; ++c) {
                    // Planar formats have one buffer per channel, the others mix them: with two
                    // channels, sample 3 of channel 1 is at index 7.
                    if (planar) reinterpret_cast<std::int16_t*>(e.frame->data[c])[i] = v;
                    else reinterpret_cast<std::int16_t*>(e.frame->data[0])[i * o.channels + c] = v;
                }
            }
            // The audio time base is 1/sample_rate, so the pts is the index of the chunk's first
            // sample.
            e.frame->pts = samples;
            samples += chunk;
            err = e.Send(e.aenc, e.ast, e.frame);
            if (!err.empty()) return err;
        }
    }
    std::string err = e.Send(e.venc, e.vst, nullptr);
    if (err.empty()) err = e.Send(e.aenc, e.ast, nullptr);
    if (!err.empty()) return err;
    if (av_write_trailer(e.oc) < 0) return "write_trailer failed";
    return "";
}

// Draws the expected picture at the image's own size, so a scaled image is compared with a drawing
// of that size, not with a scaled one. The result runs from 0 (equal) to 255; an empty image gives
// infinity.
double MeanError(const QImage& img, int n)
{
    const QImage im = img.convertToFormat(QImage::Format_RGB888);
    const int w = im.width(), h = im.height();
    if (w <= 0 || h <= 0) return std::numeric_limits<double>::infinity();
    const std::vector<std::uint8_t> expect =
        avitest::RenderFrame(static_cast<std::uint32_t>(n), static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h));
    double sum = 0;
    for (int y = 0; y < h; ++y) {
        // QImage pads its rows to 4 bytes while the drawn picture is packed, so each row's start
        // is worked out separately.
        const uchar* line = im.constScanLine(y);
        const std::uint8_t* ex = expect.data() + static_cast<std::size_t>(y) * w * 3;
        for (int i = 0; i < w * 3; ++i) sum += std::abs(static_cast<int>(line[i]) - static_cast<int>(ex[i]));
    }
    return sum / (static_cast<double>(w) * h * 3);
}

// Compares img with every candidate. On a tie the lower number wins; an empty image or a count of
// 0 gives -1 and an infinite error.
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
