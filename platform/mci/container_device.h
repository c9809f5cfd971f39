// The device for the containers FFmpeg reads beside AVI (MP4, MOV, MKV, WebM, ...). Frame n is
// the n-th frame in presentation order, whichever way it is reached. The frame table comes from
// the container's own index where that lists every frame (MP4, MOV: the sample table, its
// presentation times read without the frame data); otherwise (Matroska, WebM) from a walk over
// the blocks' headers in the background, or a pass over the packets where the walk cannot
// take the file.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "mci/media_device.h"

namespace mci {

class ContainerDevice : public MediaDevice {
public:
    ContainerDevice();
    ~ContainerDevice() override;
    ContainerDevice(const ContainerDevice&) = delete;
    ContainerDevice& operator=(const ContainerDevice&) = delete;

    DeviceError Open(const std::string& path) override;
    void Close() override;
    bool IsOpen() const override;
    int Width() const override;
    int Height() const override;
    int FrameCount() const override;
    std::int64_t SlotNum() const override;
    std::int64_t SlotDen() const override;
    void SetDisplaySize(int width, int height) override;
    int DisplayWidth() const override;
    int DisplayHeight() const override;
    DeviceError ShowFrame(int n) override;
    int CurrentFrame() const override;
    int PictureFrame() const override;
    const QImage& Picture() const override;
    void SetWidePicture(bool wide) override;
    const DeviceStats& Stats() const override;
    std::int64_t FrameTimeMs(int n) const override;
    int FrameAtMs(std::int64_t ms) const override;
    bool FramesEvenlySpaced() const override;
    // Matroska and WebM: the frame table is read on a thread of the device while it is in use
    // (see FrameCountFinal); Open returns once frame 0 is known.
    bool FrameCountFinal() const override;
    bool WaitForFrame(int n, int timeout_ms) override;
    void SetOnCountFinal(std::function<void()> done) override;
    std::int64_t DurationMs() const override;
    // The frame table's key frames: the sample table's sync samples, Matroska's key blocks
    // (as far as walked).
    bool IsKeyFrame(int n) const override;
    int NextKeyFrame(int n) const override;
    int PreviousKeyFrame(int n) const override;
    void SetSketchSize(int width, int height) override;
    const QImage& Sketch() const override;
    std::int64_t FramesPastEnd() const override;
    std::int64_t FramesLeftOut() const override;

    // True when the frame table had to be built by reading the file's blocks or packets (no
    // per-frame index).
    bool TableFromScan() const;
    // Whether pictures no request shows and nothing references may be left undecoded (the
    // default); off, every packet is decoded, as tests and benchmarks compare against.
    void SetFrameSkipping(bool on);
    // True when a Matroska or WebM table came from the blocks' headers alone (false where the
    // walk had to read the packets instead).
    bool TableFromBlockHeaders() const;

    // For tests: the next walks hold before their frame `frames` (in file order) until
    // ResumeWalk() or Close().
    void HoldWalkAt(int frames);
    void ResumeWalk();

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

// The facts of a container file as FFmpeg reads it.
struct ContainerFacts {
    std::int64_t max_bytes_per_sec = 0;   // peak video bit rate / 8, else overall bit rate / 8
    std::int64_t frames = 0;              // frames presented, as the index lists them (-1: counted later)
    std::int64_t rate_num = 0, rate_den = 0;  // average frame rate (0/0: unknown)
    double seconds = -1;                  // presented duration of the video (< 0: unknown)
    // Matroska and WebM list no frames: counting them reads the whole file, which the device
    // does in the background (MediaDevice::FrameCountFinal, DurationMs). Their facts come
    // without the count and the running time (frames and seconds -1), which the device gives;
    // max_bytes_per_sec is then 0 where the header names no running time (a live stream's):
    // the file's size over the device's running time.
    bool frames_counted_later = false;
    int streams = 0;
    int width = 0, height = 0;
    bool has_video = false;
};

// FileNotFound, NotReadable, NotAVideo (FFmpeg cannot read it), DecodeFailed (a container FFmpeg
// knows by its first bytes, too damaged to read, whose header asks for more memory than a file of
// its size can need, or a video whose picture side is beyond the limits), OutOfMemory; a file
// without a video stream still gives its facts.
DeviceError ReadContainerFacts(const std::string& path, ContainerFacts* facts);

// The short names of a file's container ("avi", "mp4", "mov", "matroska", "webm", else the
// library's) and of the codecs of its first video and sound streams ("" for none).
struct StreamNames {
    std::string container, video_codec, audio_codec;
};
// The errors as ReadContainerFacts; any file FFmpeg reads, AVI included.
DeviceError ReadStreamNames(const std::string& path, StreamNames* names);

} // namespace mci
