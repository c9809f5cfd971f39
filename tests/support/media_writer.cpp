/*
 * Turns rendered RGB pictures into a video file through FFmpeg and returns an empty string on
 * success, or a text naming the step that failed. WriteMediaFile opens the encoder, then the
 * output and its header, and then converts, stamps and encodes one picture at a time. Writer owns
 * the FFmpeg objects, so an early return at any step releases what exists by then. Its Drain moves
 * finished packets from the encoder to the muxer after each frame and once more to flush, which
 * has to happen before the trailer is written.
 */
#include "media_writer.h"

#include <algorithm>
#include <map>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include "avi_writer.h"

namespace avitest {

bool HasMediaEncoder(const std::string& name) { return avcodec_find_encoder_by_name(name.c_str()) != nullptr; }

namespace {

// The pointers start null so that the destructor can run after a setup that stopped halfway.
struct Writer {
    AVFormatContext* oc = nullptr;
    AVCodecContext* enc = nullptr;
    AVStream* st = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* pkt = nullptr;
    SwsContext* sws = nullptr;
    bool header = false;
    // Looked up by time and not taken in turn, because with B frames packets leave the encoder in
    // decoding order.
    std::map<std::int64_t, std::int64_t> durations;   // by presentation time, in the encoder's units

    // The output is closed before its context is freed, since the context holds the handle. The
    // stream needs no call of its own: it belongs to the context.
    ~Writer()
    {
        if (sws) sws_freeContext(sws);
        av_frame_free(&frame);
        av_packet_free(&pkt);
        avcodec_free_context(&enc);
        if (oc) {
            if (oc->pb) avio_closep(&oc->pb);
            avformat_free_context(oc);
        }
    }

    // Sends the current frame, or null to end the stream, then takes packets until the encoder
    // wants more input or has none left. One call may yield no packet or several.
    std::string Drain(bool flush)
    {
        if (avcodec_send_frame(enc, flush ? nullptr : frame) < 0) return "the encoder refused a frame";
        for (;;) {
            const int r = avcodec_receive_packet(enc, pkt);
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return {};
            if (r < 0) return "the encoder failed";
            // Without its duration the muxer ends the edit list at the last frame's start.
            auto d = durations.find(pkt->pts);
            if (d != durations.end()) pkt->duration = d->second;
            // The duration is set before this call so that it is converted too. With 1/25 in the
            // encoder and 1/12800 in the stream, time 3 becomes 1536 and duration 1 becomes 512.
            av_packet_rescale_ts(pkt, enc->time_base, st->time_base);
            pkt->stream_index = st->index;
            if (av_interleaved_write_frame(oc, pkt) < 0) return "the muxer failed";
        }
    }
};

} // namespace

std::string WriteMediaFile(const std::string& path, const MediaOptions& o)
{
    av_log_set_level(AV_LOG_ERROR);
    const bool vfr = !o.times_ms.empty();
    if (vfr && static_cast<int>(o.times_ms.size()) != o.frames) return "times_ms must give one time per frame";
    const AVCodec* codec = avcodec_find_encoder_by_name(o.encoder.c_str());
    if (!codec) return "no encoder " + o.encoder;
    Writer w;
    if (avformat_alloc_output_context2(&w.oc, nullptr, o.format.c_str(), path.c_str()) < 0 || !w.oc)
        return "no muxer " + o.format;
    w.enc = avcodec_alloc_context3(codec);
    w.st = avformat_new_stream(w.oc, nullptr);
    w.frame = av_frame_alloc();
    w.pkt = av_packet_alloc();
    if (!w.enc || !w.st || !w.frame || !w.pkt) return "out of memory";

    AVCodecContext* c = w.enc;
    c->width = o.width;
    c->height = o.height;
    // With given times a tick is a millisecond; otherwise it is one frame, so the frame number
    // serves as the time.
    c->time_base = vfr ? AVRational{1, 1000} : AVRational{o.rate_den, o.rate_num};
    c->framerate = AVRational{o.rate_num, o.rate_den};
    c->gop_size = o.gop;
    c->max_b_frames = o.max_b_frames;
    c->pix_fmt = o.encoder == "mjpeg" ? AV_PIX_FMT_YUVJ420P : AV_PIX_FMT_YUV420P;
    if (w.oc->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* opts = nullptr;
    if (o.encoder == "libx264") {
        av_dict_set(&opts, "preset", "fast", 0);
        av_dict_set(&opts, "crf", "8", 0);
        // Equal limits with scene cuts off put key frames at a fixed distance: a gop of 12 gives
        // 0, 12, 24, besides the forced ones.
        std::string params = "scenecut=0:keyint=" + std::to_string(o.gop) + ":min-keyint=" + std::to_string(o.gop);
        if (o.open_gop) params += ":open-gop=1";
        av_dict_set(&opts, "x264-params", params.c_str(), 0);
    } else if (o.encoder == "libvpx" || o.encoder == "libvpx-vp9") {
        av_dict_set(&opts, "deadline", "realtime", 0);
        av_dict_set(&opts, "cpu-used", "8", 0);
        av_dict_set(&opts, "crf", "4", 0);
        av_dict_set(&opts, "auto-alt-ref", "0", 0);
        c->bit_rate = 4000000;
    } else {
        c->flags |= AV_CODEC_FLAG_QSCALE;
        c->global_quality = FF_QP2LAMBDA * 2;
    }
    const int opened = avcodec_open2(c, codec, &opts);
    av_dict_free(&opts);
    if (opened < 0) return "cannot open encoder " + o.encoder;
    if (avcodec_parameters_from_context(w.st->codecpar, c) < 0) return "codec parameters";
    // Only a wish: writing the header may change the stream's time base, hence the rescaling in
    // Drain.
    w.st->time_base = c->time_base;
    if (!vfr) w.st->avg_frame_rate = c->framerate;

    if (avio_open(&w.oc->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) return "cannot create " + path;
    AVDictionary* mux = nullptr;
    if (!o.cues) av_dict_set(&mux, "live", "1", 0);
    if (o.faststart) av_dict_set(&mux, "movflags", "+faststart", 0);
    // Appending keeps an earlier faststart, giving
    // "+faststart+frag_keyframe+empty_moov+default_base_moof".
    if (o.fragmented) av_dict_set(&mux, "movflags", "+frag_keyframe+empty_moov+default_base_moof", AV_DICT_APPEND);
    const int head = avformat_write_header(w.oc, &mux);
    av_dict_free(&mux);
    if (head < 0) return "cannot write the header";
    w.header = true;

    w.frame->format = c->pix_fmt;
    w.frame->width = o.width;
    w.frame->height = o.height;
    if (av_frame_get_buffer(w.frame, 0) < 0) return "out of memory";
    w.sws = sws_getContext(o.width, o.height, AV_PIX_FMT_RGB24, o.width, o.height, c->pix_fmt,
                           SWS_POINT | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr);
    if (!w.sws) return "no colour conversion";
    for (int n = 0; n < o.frames; ++n) {
        // The encoder may still hold a reference to the last picture's buffer, so painting needs
        // one of its own.
        if (av_frame_make_writable(w.frame) < 0) return "out of memory";
        const std::vector<std::uint8_t> rgb = o.render ? o.render(n, o.width, o.height)
                                                       : RenderFrame(static_cast<std::uint32_t>(n), o.width, o.height);
        // The conversion reads height rows of width * 3 bytes, so a shorter buffer would be
        // overrun; 64x48 needs 9216.
        if (rgb.size() != static_cast<std::size_t>(o.width) * static_cast<std::size_t>(o.height) * 3)
            return "a rendered picture has the wrong size";
        const bool forced = std::find(o.forced_keys.begin(), o.forced_keys.end(), n) != o.forced_keys.end();
        // The frame is reused, so the type is reset each time, or one forced key frame would force
        // all later ones.
        w.frame->pict_type = forced ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
        const std::uint8_t* src[1] = {rgb.data()};
        const int stride[1] = {o.width * 3};
        sws_scale(w.sws, src, stride, 0, o.height, w.frame->data, w.frame->linesize);
        // With hidden_leading 2 the times run -2, -1, 0, and frame 2 is the first one shown.
        w.frame->pts = vfr ? o.times_ms[static_cast<std::size_t>(n)] : n - o.hidden_leading;
        std::int64_t duration = 1;
        if (vfr) {
            const auto i = static_cast<std::size_t>(n);
            // Each frame lasts until the next; the last repeats the gap before it. Times 0, 40,
            // 100 give 40, 60, 60, and a lone frame gets 40.
            duration = i + 1 < o.times_ms.size() ? o.times_ms[i + 1] - o.times_ms[i] : i > 0 ? o.times_ms[i] - o.times_ms[i - 1] : 40;
        }
        // Stored before Drain, which may already receive this frame's packet.
        w.durations[w.frame->pts] = duration;
        const std::string e = w.Drain(false);
        if (!e.empty()) return e;
    }
    std::string e = w.Drain(true);
    if (!e.empty()) return e;
    if (av_write_trailer(w.oc) < 0) return "cannot finish the file";
    return {};
}

} // namespace avitest
