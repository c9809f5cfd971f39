// What every video device does with FFmpeg, whatever the container: the checks before an open,
// opening the demuxer on a file with its allocations capped, choosing the video stream, opening
// the decoder on its threads, and keeping the picture on display at its size. The sound stream
// opens its file the same way. A fix here reaches every device.
#pragma once

#include <functional>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <QImage>

#include "mci/picture_scaler.h"
#include "mci/video_device.h"

struct AVCodec;
struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVInputFormat;
struct AVPacket;
struct AVStream;

namespace mci {

struct FrameDeleter {
    void operator()(AVFrame* f) const;
};
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;

struct FormatCloser {
    void operator()(AVFormatContext* f) const;
};
using FormatPtr = std::unique_ptr<AVFormatContext, FormatCloser>;

// A demuxer that guesses a file this weakly (text read as a terminal animation, say) has not
// really recognised it.
extern const int kMinProbeScore;

// None with the file's size in *size; FileNotFound, or NotReadable for what is no regular file
// or may not be read.
DeviceError CheckFile(const std::string& path, std::int64_t* size);

// What tells a file apart from another put in its place: its device, inode, size and time.
struct FileStamp {
    std::uint64_t dev = 0, ino = 0;
    std::int64_t size = -1, mtime_ns = 0;
    bool operator==(const FileStamp&) const = default;
};
// The stamp of the file at `path` now; size -1 where it cannot be read.
FileStamp StampOf(const std::string& path);

// An error from opening an input, in our words: FileNotFound, NotReadable, OutOfMemory, else
// NotAVideo.
DeviceError MapOpenError(int err);

// The name FFmpeg opens `path` by as a file, whatever the name holds: a colon in a relative
// name would otherwise make what comes before it a protocol.
std::string FileUrl(const std::string& path);

// avformat_open_input for the file at `path` (through (*fmt)->pb where the caller set one, the
// path then naming it only). Returns the library's code; *fmt is null on failure.
int OpenInput(AVFormatContext** fmt, const std::string& path, const AVInputFormat* format);

// Only stream `keep` is read; the demuxer drops the others' packets.
void DiscardOtherStreams(AVFormatContext* fmt, int keep);

// The video stream to show, with its decoder in *codec: -1 none, -2 one that nothing decodes. A
// cover picture beside the sound is no video.
int FindVideoStream(AVFormatContext* fmt, const AVCodec** codec);

// Whether a stream's declared frame size can stand for the picture's (within kMaxPictureSide);
// 0 x 0 only where `unknown_ok` (the first picture then tells it).
bool DeclaredSizeUsable(int width, int height, bool unknown_ok);

// The codec's own traits, from its descriptor.
bool CodecReorders(int codec_id);   // pictures may come out in another order than their packets
bool CodecIntraOnly(int codec_id);  // every picture stands alone

// How a device runs its decoder.
struct DecoderPolicy {
    bool frame_threads = false;   // frame threads besides slice threads
    int thread_count = 0;         // 0: the library's own choice
    int max_threads = 0;          // a cap on the above, the library's choice included (0: none)
    // Pictures the decoder knows to be incomplete come out too (the device tells them apart).
    bool show_all = false;
    // For tests: the opening fails with this code of the library (0: it is tried).
    int fail_with = 0;
};
// A decoder for the stream, opened with the policy; null where it cannot be, with the reason in
// *why: OutOfMemory, else UnsupportedCodec. Its pictures are bounded by DecoderPixelLimit of the
// stream's declared size.
AVCodecContext* OpenVideoDecoder(const AVCodec* codec, const AVStream* stream, const DecoderPolicy& policy, DeviceError* why);
// Hands pkt (null: the stream's end) to the decoder. Where the decoder first wants its pictures
// taken, `receive` takes them and the packet goes again. The library's code.
int SendPacket(AVCodecContext* dec, const AVPacket* pkt, const std::function<void()>& receive);
// Packets a picture may come out late on the decoder's frame threads (0 without).
int FrameThreadDelay(const AVCodecContext* dec);

// The picture on display, made at the display size from the frame a device shows.
class Display {
public:
    // No picture; the display size follows the frame size again.
    void Reset();
    // The frame size the file gives, which the display size follows.
    void SetFrameSize(int width, int height);
    // A size outside the picture limits (or 0 x 0) means the frame size; false where the
    // display size stays as it was.
    bool Resize(int width, int height);
    int Width() const { return w_ > 0 ? w_ : frame_w_; }
    int Height() const { return h_ > 0 ? h_ : frame_h_; }
    // Brings frame f into the picture (black without one), or only into the sketch while one
    // is asked for.
    DeviceError Present(const AVFrame* f);
    const QImage& Picture() const { return picture_; }
    void SetWide(bool wide) { scaler_.SetWide(wide); }
    // A small grey picture instead of the picture (0 x 0: none); true when that ended a sketch.
    bool SetSketchSize(int width, int height);
    const QImage& Sketch() const { return sketch_; }

private:
    void MakeSketch(const AVFrame* f);
    PictureScaler scaler_;
    QImage picture_;
    QImage sketch_;
    QImage sketch_rgb_;
    int frame_w_ = 0, frame_h_ = 0, w_ = 0, h_ = 0;
    int sketch_w_ = 0, sketch_h_ = 0;
};

// Requests that keep one stride (a capture) let a decode towards one sample skip the pictures
// between it and the next sample too. Those skipped ahead are noted, and a request for one must
// start again from a key frame. Frames are counted in display order.
class RequestStride {
public:
    // Notes a request for frame t.
    void Note(int t);
    // True once the requests have kept one stride of two or more.
    bool Holding() const { return repeats_ >= 2 && stride_ >= 2; }
    int Stride() const { return stride_; }
    // Whether frame r, past the frame t requested, is one no sample to come shows; if so it is
    // noted as skipped ahead.
    bool SkipAhead(int r, int t);
    bool SkippedAhead(int t) const;
    // A new run skips nothing it has not met.
    void ForgetSkipped() { skipped_.clear(); }
    void Reset();

private:
    int last_ = -1, stride_ = 0, repeats_ = 0;
    std::vector<int> skipped_;
};

} // namespace mci
