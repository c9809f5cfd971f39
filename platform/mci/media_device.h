// What the media player needs of a device: open a file, know its frame slots, show any frame
// exactly as a picture at the display size. One kind per family of files; the factory picks it
// by what the file holds, not by its name.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QImage;

namespace mci {

enum class DeviceError;   // defined in video_device.h, included at the end
struct DeviceStats;

class MediaDevice {
public:
    virtual ~MediaDevice() = default;

    // On failure nothing stays open.
    virtual DeviceError Open(const std::string& path) = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;

    // The frame size the file gives (the default display size).
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    // Number of frame slots, in presentation order.
    virtual int FrameCount() const = 0;
    // The mean duration of one frame slot, as a fraction of a second (num / den, both > 0).
    virtual std::int64_t SlotNum() const = 0;
    virtual std::int64_t SlotDen() const = 0;

    // The size Picture() is scaled to; 0 x 0 means the default size.
    virtual void SetDisplaySize(int width, int height) = 0;
    virtual int DisplayWidth() const = 0;
    virtual int DisplayHeight() const = 0;

    // Decodes frame n and makes it the picture on display; a frame that fails to decode leaves
    // the previous picture and reports DecodeFailed.
    virtual DeviceError ShowFrame(int n) = 0;
    // The frame on display, or -1 before the first one.
    virtual int CurrentFrame() const = 0;
    // The frame whose picture is on display, or -1 for none (black): CurrentFrame() unless that
    // frame could not be decoded, when the picture is of an earlier frame.
    virtual int PictureFrame() const = 0;
    // The frame on display scaled to the display size: Format_RGB888, or Format_RGB32 (the same
    // pixels) when made while wide pictures were asked for.
    virtual const QImage& Picture() const = 0;
    // Pictures a play shows are painted at once and never kept: the layout a screen paints
    // without converting suits them. Applies from the next picture made.
    virtual void SetWidePicture(bool wide) = 0;
    virtual const DeviceStats& Stats() const = 0;
    // At most n decoder threads (0: the device's own choice), for callers that run several
    // devices side by side. Applies from the next decoder opened; set it before Open.
    void SetDecoderThreads(int n) { decoder_threads_ = n < 0 ? 0 : n; }
    int DecoderThreads() const { return decoder_threads_; }

    // When frame n is due, in milliseconds after frame 0 (frames of a variable rate keep their
    // own times); and the frame due at a time. Both follow the slot duration unless the device
    // knows better.
    virtual std::int64_t FrameTimeMs(int n) const;
    virtual int FrameAtMs(std::int64_t ms) const;
    // False when the frames keep times of their own (a variable rate): a player then takes
    // FrameTimeMs and FrameAtMs rather than the slot duration.
    virtual bool FramesEvenlySpaced() const { return true; }

    // False while the device still reads its frame table in the background (a container without
    // a per-frame index): FrameCount() then counts the frames known so far, and only grows.
    virtual bool FrameCountFinal() const { return true; }
    // Waits until frame n is known, the count is final or timeout_ms has passed; true when
    // FrameCount() > n.
    virtual bool WaitForFrame(int n, int timeout_ms);
    // Called once the count becomes final after an Open, on a thread of the device's own; never
    // during or after Close. Set it before Open.
    virtual void SetOnCountFinal(std::function<void()> done) { (void)done; }
    // The presented running time of the video in milliseconds, or -1 while unknown; final with
    // the frame count.
    virtual std::int64_t DurationMs() const;

    // The key frames, as the container's index gives them (never found by decoding): the
    // frames a decode can start from, in presentation order, among the frames known so far.
    // Where the index tells nothing, frame 0 alone.
    virtual bool IsKeyFrame(int n) const;
    // The first key frame after n (n may be -1), or -1 where none is known (yet).
    virtual int NextKeyFrame(int n) const;
    // The last key frame before n, or -1.
    virtual int PreviousKeyFrame(int n) const;

    // A small grey picture of each frame shown, for comparing frames quickly: while a size is
    // set, ShowFrame makes only Sketch() (Format_Grayscale8 of that size) and Picture() keeps
    // the last picture made; 0 x 0 ends it and brings the frame on display into Picture().
    // A device without sketches leaves Sketch() a null image.
    virtual void SetSketchSize(int width, int height) { (void)width, (void)height; }
    virtual const QImage& Sketch() const;

    // Frames the file's index lists whose data lie past the end of a file cut short, which
    // FrameCount() leaves out; and frames left out for damage (their times repeat or precede an
    // earlier frame's). Final with the frame count.
    virtual std::int64_t FramesPastEnd() const { return 0; }
    virtual std::int64_t FramesLeftOut() const { return 0; }

private:
    int decoder_threads_ = 0;
};

// Key frames as frame numbers in ascending order, for the devices' answers.
class KeyFrameList {
public:
    void Clear() { frames_.clear(); }
    // Frames must come in ascending order; others are dropped.
    void Add(int n)
    {
        if (n >= 0 && (frames_.empty() || n > frames_.back())) frames_.push_back(n);
    }
    bool Contains(int n) const;
    int After(int n) const;
    int Before(int n) const;

private:
    std::vector<int> frames_;
};

enum class MediaKind {
    Avi,        // a RIFF AVI file: our own AVI device
    Container,  // anything else FFmpeg reads (MP4, MKV, MOV, WebM, ...)
};

// The media libraries' settings for the whole process (their messages off, the largest single
// allocation they may make, the heap's): made once at start-up, before any device opens, by
// the program, the tests and the fuzzers alike. Later calls change nothing.
void SetUpMediaLibraries();

// What the file's first bytes say it is; a file too short to tell is taken for an AVI, whose
// device names the fault.
MediaKind ProbeMediaKind(const std::string& path);
// A closed device of the kind for the file.
std::unique_ptr<MediaDevice> CreateMediaDevice(const std::string& path);

} // namespace mci

#include "mci/video_device.h"
