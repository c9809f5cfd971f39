// The AVI video device behind the media player: opens a file, knows its frame slots, decodes
// any frame exactly and keeps the frame on display, scaled to the display size, as a picture.
// No window is involved; the player shows Picture() wherever it wants.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <QImage>

#include "mci/media_device.h"

namespace mci {

enum class DeviceError {
    None = 0,
    FileNotFound,
    NotReadable,
    NotAVideo,          // not an AVI file, or one too damaged to read
    NoVideoStream,
    UnsupportedCodec,
    DecodeFailed,       // no picture could be decoded for the frame
    OutOfRange,         // frame number outside 0 .. FrameCount() - 1
    NotOpen,
    OutOfMemory,
    Damaged,            // a video file FFmpeg reads whose header is damaged
};

// Our words for a device error; never empty.
std::string DeviceErrorText(DeviceError e);

// Counters that tell how a frame was reached (for tests and benchmarks).
struct DeviceStats {
    std::int64_t packets_decoded = 0;
    std::int64_t packets_skipped = 0;   // shown by no sample and not decoded (skipped by the decoder or held back)
    std::int64_t seeks = 0;
    std::int64_t restarts = 0;   // decodes started again from the first frame
    std::int64_t bytes_read = 0; // bytes of the file the demuxer has read since Open
    std::int64_t fed_ahead = 0;  // packets fed towards the next sample while the caller had the picture
};

class VideoDevice : public MediaDevice {
public:
    VideoDevice();
    ~VideoDevice() override;
    VideoDevice(const VideoDevice&) = delete;
    VideoDevice& operator=(const VideoDevice&) = delete;

    // Opens an AVI file; on failure nothing stays open.
    DeviceError Open(const std::string& path) override;
    void Close() override;
    bool IsOpen() const override;

    // The frame size the file gives (the default display size).
    int Width() const override;
    int Height() const override;
    // Number of frame slots of the video stream, empty slots included.
    int FrameCount() const override;
    // Duration of one frame slot, as a fraction of a second (num / den, both > 0).
    std::int64_t SlotNum() const override;
    std::int64_t SlotDen() const override;

    // The size Picture() is scaled to; 0 x 0 means the default size.
    void SetDisplaySize(int width, int height) override;
    int DisplayWidth() const override;
    int DisplayHeight() const override;

    // Decodes frame n and makes it the picture on display. A frame whose packets fail to decode
    // leaves the previous picture and reports DecodeFailed; the device stays usable.
    DeviceError ShowFrame(int n) override;
    // The frame on display, or -1 before the first one.
    int CurrentFrame() const override;
    int PictureFrame() const override;
    // The frame on display scaled to the display size (its layout as MediaDevice says); black
    // before any frame.
    const QImage& Picture() const override;
    void SetWidePicture(bool wide) override;

    const DeviceStats& Stats() const override;

    // Key frames from the index's key flags, where the device starts decodes there; in the
    // display order of a reordering codec.
    bool IsKeyFrame(int n) const override;
    int NextKeyFrame(int n) const override;
    int PreviousKeyFrame(int n) const override;
    void SetSketchSize(int width, int height) override;
    const QImage& Sketch() const override;

    // For tests: while set, the steps a new start of the decoding takes fail, as on a file that
    // changed under the device or for want of memory.
    struct RestartFaults {
        bool seek = false;      // seeking the demuxer back
        bool header = false;    // reading the header again
        bool decoder = false;   // opening a fresh decoder (the library runs out of memory)
    };
    void SetRestartFaults(const RestartFaults& faults);

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

} // namespace mci
