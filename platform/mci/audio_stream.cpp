/*
 * Turns a file's compressed sound into 16-bit samples on demand through the FFmpeg libraries:
 * packets are demuxed, decoded, resampled, set at their own time and copied out. Read pulls the
 * chain: it hands out pending silence and converted samples first and decodes another frame only
 * when both are used up. A running position counted in output sample frames ties reading to
 * seeking, because each decoded frame is compared with it to add silence or drop samples. Open
 * must succeed before Read or Seek does anything, and a failed Open leaves the object closed.
 */
#include "mci/audio_stream.h"
#include "mci/device_core.h"

#include <algorithm>
#include <cstring>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
#include <libswresample/swresample.h>
}

namespace mci {

namespace {

// Packets in a row that may fail to decode before the stream counts as damaged.
constexpr int kMaxBadRun = 16;
// Sound up to this rate keeps its own rate; faster sound, accepted up to four times this, is
// resampled to 48000.
constexpr int kMaxOutputRate = 192000;

} // namespace

// A null fmt means closed, and Read and Seek test it first. The decoder, packet and frame are all
// set once Open has succeeded, so the reading code uses them without checks.
struct AudioStream::Impl {
    std::string path;
    AVFormatContext* fmt = nullptr;
    AVCodecContext* dec = nullptr;
    const AVCodec* codec = nullptr;
    SwrContext* swr = nullptr;
    AVPacket* pkt = nullptr;
    AVFrame* frame = nullptr;
    int as = -1;
    AudioFormat out;
    // Taken from header durations only; Read finds the real end by draining the decoder.
    std::int64_t end_frame = 0;

    // What the converter was set up for.
    int swr_rate = 0;
    int swr_fmt = -1;
    AVChannelLayout swr_layout{};

    // Reading.
    std::int64_t next = 0;          // sample frame the next Read gives
    // Stays false while whole frames are being dropped on the way to a seek target, which keeps
    // the comparison in Place exact.
    bool placed = false;            // the first frame after a seek has been placed
    std::vector<std::int16_t> buf;  // converted samples not read yet
    std::size_t buf_pos = 0;        // in samples
    std::int64_t silence = 0;       // frames of silence due before buf
    // Set in this order: the demuxer has no more packets, the decoder has been told so, and the
    // decoder has given its last frame.
    bool eof = false, flushed = false, drained = false;
    int errors = 0, bad_run = 0;
    int decoded_since_seek = 0, errors_since_seek = 0;

    ~Impl() { Close(); }

    // Works from any half-opened state, since each pointer is tested and the free calls set it
    // back to null. Open relies on this to start afresh and Fail to clean up.
    void Close()
    {
        if (swr) swr_free(&swr);
        av_channel_layout_uninit(&swr_layout);
        swr_rate = 0;
        swr_fmt = -1;
        if (frame) av_frame_free(&frame);
        if (pkt) av_packet_free(&pkt);
        if (dec) avcodec_free_context(&dec);
        if (fmt) avformat_close_input(&fmt);
        codec = nullptr;
        as = -1;
        out = AudioFormat{};
        end_frame = 0;
        ResetReading(0);
        errors = bad_run = 0;
    }

    // Forgets everything read ahead and makes `at` the position of the next sample frame. The
    // errors total is left alone, as it counts since Open.
    void ResetReading(std::int64_t at)
    {
        next = at;
        placed = false;
        buf.clear();
        buf_pos = 0;
        silence = 0;
        eof = flushed = drained = false;
        decoded_since_seek = errors_since_seek = 0;
    }

    // The library's error, 0 once open.
    int OpenFormat()
    {
        // Needs fmt to be null on entry. Seek calls this again to reopen the file, when `as`
        // already names the chosen stream.
        const int err = OpenInput(&fmt, path, nullptr);
        if (err < 0) return err;
        DiscardOtherStreams(fmt, as);
        return 0;
    }

    // Our words for a file that does not open.
    static std::string OpenFailure(DeviceError e)
    {
        return e == DeviceError::OutOfMemory ? "out of memory" : "the file cannot be read";
    }

    OpenResult Fail(std::string* reason, const std::string& why)
    {
        Close();
        if (reason) *reason = why;
        return OpenResult::Failed;
    }

    // The reason is written only on failure; NoAudio leaves it untouched.
    OpenResult Open(const std::string& p, std::string* reason)
    {
        Close();
        path = p;
        std::int64_t file_size = 0;
        const DeviceError checked = CheckFile(path, &file_size);
        if (checked != DeviceError::None) return Fail(reason, OpenFailure(checked));
        if (const int err = OpenFormat(); err < 0) return Fail(reason, OpenFailure(MapOpenError(err)));
        for (unsigned i = 0; i < fmt->nb_streams; ++i) {
            if (fmt->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
                as = static_cast<int>(i);
                break;
            }
        }
        if (as < 0) {
            Close();
            return OpenResult::NoAudio;
        }
        // OpenFormat made this call while the stream was still unknown (-1), so it is repeated now
        // that the choice is made.
        DiscardOtherStreams(fmt, as);
        const AVStream* s = fmt->streams[as];
        const AVCodecParameters* par = s->codecpar;
        const std::string codec_name = avcodec_get_name(par->codec_id);
        codec = avcodec_find_decoder(par->codec_id);
        if (!codec) return Fail(reason, "its sound is coded as " + codec_name + ", which this program cannot decode");
        const int channels = par->ch_layout.nb_channels;
        // Rates from 1000 to 768000 and 1 to 64 channels pass, which keeps the later buffer sizes
        // and rescaling within reason.
        if (par->sample_rate < 1000 || par->sample_rate > 4 * kMaxOutputRate || channels <= 0 || channels > 64)
            return Fail(reason, "the sound's header is damaged");
        dec = avcodec_alloc_context3(codec);
        pkt = av_packet_alloc();
        frame = av_frame_alloc();
        if (!dec || !pkt || !frame) return Fail(reason, "out of memory");
        if (avcodec_parameters_to_context(dec, par) < 0 || avcodec_open2(dec, codec, nullptr) < 0)
            return Fail(reason, "its sound (" + codec_name + ") cannot be decoded");
        // A 44100 Hz file stays at 44100, while a 384000 Hz one plays at 48000. Mono stays mono
        // and anything wider is mixed down to two channels.
        out.sample_rate = par->sample_rate <= kMaxOutputRate ? par->sample_rate : 48000;
        out.channels = std::min(2, channels);
        // The end is start plus duration: in a 1/1000 time base, start 500 and duration 2000 give
        // 2500 ms, or 120000 frames at 48000 Hz. Without a stream duration the container's is
        // used, and without either the value stays 0.
        if (s->duration > 0 && s->time_base.num > 0 && s->time_base.den > 0) {
            const std::int64_t start = s->start_time != AV_NOPTS_VALUE ? s->start_time : 0;
            end_frame = av_rescale_q(start + s->duration, s->time_base, AVRational{1, out.sample_rate});
        } else if (fmt->duration > 0) {
            end_frame = av_rescale_q(fmt->duration, AVRational{1, AV_TIME_BASE}, AVRational{1, out.sample_rate});
        }
        ResetReading(0);
        return OpenResult::Ok;
    }

    // Keeps the converter while frames look alike and rebuilds it when rate, format or layout
    // changes mid-stream. After a failure swr is null, so the next frame tries again.
    bool SetUpConverter(const AVFrame* f)
    {
        if (swr && swr_rate == f->sample_rate && swr_fmt == f->format &&
            av_channel_layout_compare(&swr_layout, &f->ch_layout) == 0)
            return true;
        if (swr) swr_free(&swr);
        av_channel_layout_uninit(&swr_layout);
        AVChannelLayout out_layout{}, in_layout{};
        av_channel_layout_default(&out_layout, out.channels);
        // Channels without a named order are taken in the usual order for their count.
        if (f->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) av_channel_layout_default(&in_layout, f->ch_layout.nb_channels);
        else av_channel_layout_copy(&in_layout, &f->ch_layout);
        const int err = swr_alloc_set_opts2(&swr, &out_layout, AV_SAMPLE_FMT_S16, out.sample_rate, &in_layout,
                                            static_cast<AVSampleFormat>(f->format), f->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&out_layout);
        av_channel_layout_uninit(&in_layout);
        if (err < 0 || !swr || swr_init(swr) < 0) {
            if (swr) swr_free(&swr);
            return false;
        }
        swr_rate = f->sample_rate;
        swr_fmt = f->format;
        // The frame's own layout is remembered, not the substituted one; otherwise a layout
        // without a named order would never compare equal and the converter would be rebuilt for
        // every frame.
        av_channel_layout_copy(&swr_layout, &f->ch_layout);
        return true;
    }

    // Converts the decoded frame into buf and places it at its own time: a frame later than the
    // stream so far is preceded by silence, one earlier loses what lies before the position.
    void Place()
    {
        // Overwrites buf, so it may run only when Read has used up both silence and buf.
        if (frame->nb_samples <= 0 || frame->sample_rate <= 0 || !SetUpConverter(frame)) {
            ++errors;
            return;
        }
        // An upper bound that includes samples the resampler still holds; buf is cut to the real
        // count after converting.
        const int room = swr_get_out_samples(swr, frame->nb_samples);
        if (room <= 0) return;
        buf.assign(static_cast<std::size_t>(room) * static_cast<std::size_t>(out.channels), 0);
        buf_pos = 0;
        std::uint8_t* dst = reinterpret_cast<std::uint8_t*>(buf.data());
        const int got = swr_convert(swr, &dst, room, const_cast<const std::uint8_t**>(frame->extended_data), frame->nb_samples);
        if (got <= 0) {
            buf.clear();
            return;
        }
        buf.resize(static_cast<std::size_t>(got) * static_cast<std::size_t>(out.channels));

        const AVStream* s = fmt->streams[as];
        const std::int64_t ts = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
        // Without a usable time the frame is taken to follow directly on the last one.
        if (ts == AV_NOPTS_VALUE || s->time_base.num <= 0 || s->time_base.den <= 0) {
            placed = true;
            return;
        }
        const std::int64_t start = av_rescale_q(ts, s->time_base, AVRational{1, out.sample_rate});
        // Small jitter in a stream's timestamps is no gap; the first frame after a seek is exact.
        // Until a frame has given samples after a seek, placing is exact.
        const std::int64_t tolerance = placed ? out.sample_rate / 25 : 0;
        // At 48000 Hz the tolerance is 1920 frames, or 40 ms. After a seek to 48000, a 1024-frame
        // block starting at 47000 gives -1000: 1000 frames are dropped and 24 remain. One starting
        // at 40000 is dropped whole, and placed stays false.
        const std::int64_t diff = start - next;
        if (diff > tolerance) {
            silence = diff;
        } else if (diff < -tolerance) {
            const std::int64_t drop = std::min<std::int64_t>(-diff, got);
            buf_pos = static_cast<std::size_t>(drop) * static_cast<std::size_t>(out.channels);
        }
        if (buf_pos < buf.size()) placed = true;
    }

    // Decodes on until a frame has been placed or the stream has ended. False when it is damaged.
    bool DecodeSome(std::string* reason)
    {
        for (;;) {
            const int r = avcodec_receive_frame(dec, frame);
            if (r == 0) {
                bad_run = 0;
                ++decoded_since_seek;
                Place();
                av_frame_unref(frame);
                return true;
            }
            if (r == AVERROR_EOF) return End(reason);
            if (r != AVERROR(EAGAIN)) {
                if (!Bad(reason)) return false;
                // Once flushed, no packet can follow to recover with, so the error ends the
                // stream.
                if (flushed) return End(reason);
                continue;
            }
            if (eof) {
                if (flushed) return End(reason);
                // An empty packet starts draining: the decoder then gives the frames it held back,
                // and after them AVERROR_EOF.
                avcodec_send_packet(dec, nullptr);
                flushed = true;
                continue;
            }
            const int rr = av_read_frame(fmt, pkt);
            // A read error is handled like the end of the file, so frames still inside the decoder
            // are played out.
            if (rr < 0) {
                eof = true;
                continue;
            }
            if (pkt->stream_index != as) {
                av_packet_unref(pkt);
                continue;
            }
            const int sr = avcodec_send_packet(dec, pkt);
            av_packet_unref(pkt);
            if (sr < 0 && sr != AVERROR(EAGAIN) && !Bad(reason)) return false;
        }
    }

    // The stream's end; one where every packet failed is a damaged stream, not a short one.
    bool End(std::string* reason)
    {
        drained = true;
        if (errors_since_seek == 0 || decoded_since_seek > 0) return true;
        if (reason) *reason = "its sound is damaged";
        return false;
    }

    // Tolerates 15 failures in a row and gives up at the 16th; one decoded frame starts the count
    // again.
    bool Bad(std::string* reason)
    {
        ++errors;
        ++errors_since_seek;
        if (++bad_run < kMaxBadRun) return true;
        if (reason) *reason = "its sound is damaged";
        return false;
    }

    std::int64_t Read(std::int16_t* dst, std::int64_t max_frames, std::string* reason)
    {
        if (!fmt || max_frames <= 0) return 0;
        const std::size_t ch = static_cast<std::size_t>(out.channels);
        std::int64_t total = 0;
        // Silence goes out before buf because it stands for the gap ahead of those samples. Both
        // advance next, so it matches what the caller has received.
        while (total < max_frames) {
            if (silence > 0) {
                const std::int64_t n = std::min(silence, max_frames - total);
                std::memset(dst + total * static_cast<std::int64_t>(ch), 0, static_cast<std::size_t>(n) * ch * sizeof(std::int16_t));
                silence -= n;
                total += n;
                next += n;
                continue;
            }
            if (buf_pos < buf.size()) {
                const std::int64_t avail = static_cast<std::int64_t>((buf.size() - buf_pos) / ch);
                const std::int64_t n = std::min(avail, max_frames - total);
                std::memcpy(dst + total * static_cast<std::int64_t>(ch), buf.data() + buf_pos, static_cast<std::size_t>(n) * ch * sizeof(std::int16_t));
                buf_pos += static_cast<std::size_t>(n) * ch;
                total += n;
                next += n;
                continue;
            }
            if (drained) break;
            // Frames already copied are returned before the failure is reported. If the next
            // packet fails too, the following call gives -1, because bad_run is still at its
            // limit.
            if (!DecodeSome(reason)) return total > 0 ? total : -1;
        }
        return total;
    }

    bool Seek(std::int64_t to, std::string* reason)
    {
        if (!fmt) return false;
        to = std::max<std::int64_t>(0, to);
        ResetReading(to);
        avcodec_flush_buffers(dec);
        // The resampler holds samples from the old position, which would otherwise sound at the
        // new one.
        if (swr) swr_free(&swr);
        swr_rate = 0;
        const AVStream* s = fmt->streams[as];
        const std::int64_t ts = av_rescale_q(to, AVRational{1, out.sample_rate}, s->time_base);
        // Lands at or before the target; Place then drops the surplus, so the first sample given
        // is the one asked for.
        if (av_seek_frame(fmt, as, ts, AVSEEK_FLAG_BACKWARD) >= 0) return true;
        // Without an index to seek by, read again from the start; the frames before the
        // position are dropped as they come.
        avformat_close_input(&fmt);
        // The decoder stays open across the reopening. If it fails, fmt is null and the stream
        // counts as closed.
        if (const int err = OpenFormat(); err < 0) {
            if (reason) *reason = OpenFailure(MapOpenError(err));
            return false;
        }
        return true;
    }
};

AudioStream::AudioStream() : d_(std::make_unique<Impl>()) {}
// Defined here because unique_ptr needs the complete Impl to delete it.
AudioStream::~AudioStream() = default;

AudioStream::OpenResult AudioStream::Open(const std::string& path, std::string* reason) { return d_->Open(path, reason); }
void AudioStream::Close() { d_->Close(); }
bool AudioStream::IsOpen() const { return d_->fmt != nullptr; }
// The reference points into the object, so Close and a new Open change what it shows.
const AudioFormat& AudioStream::Format() const { return d_->out; }
std::int64_t AudioStream::EndFrame() const { return d_->end_frame; }
bool AudioStream::Seek(std::int64_t frame, std::string* reason) { return d_->Seek(frame, reason); }
std::int64_t AudioStream::Read(std::int16_t* out, std::int64_t max_frames, std::string* reason)
{
    return d_->Read(out, max_frames, reason);
}
int AudioStream::DecodeErrors() const { return d_->errors; }

} // namespace mci
