// A video's frames one by one, as bitmaps at a size of the caller's: what a player shows, read
// with no window and no display, on any thread (one object a thread).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class TBitmap;

namespace mci {
class MediaDevice;
}

class TVideoFrames {
public:
    TVideoFrames();
    ~TVideoFrames();
    TVideoFrames(const TVideoFrames&) = delete;
    TVideoFrames& operator=(const TVideoFrames&) = delete;

    // At most n decoder threads (0: as a player decodes). Applies to the next Open.
    void SetDecoderThreads(int n) { threads_ = n; }

    // Opens the file with the device a player would choose. Raises EMCIDeviceError with the
    // player's words; a file without pictures fails too.
    void Open(const std::string& path);
    bool IsOpen() const;

    // Waits until the frame count is final; false when `stop` said so first (it is asked every
    // few milliseconds).
    bool AwaitCount(const std::function<bool()>& stop);
    // False while the device still walks the file for its frame table.
    bool CountFinal() const;
    int FrameCount() const;
    // When frame n is shown, in milliseconds after the first frame; the frame shown at a time.
    std::int64_t FrameTimeMs(int n) const;
    int FrameAtMs(std::int64_t ms) const;
    std::int64_t DurationMs() const;

    // The frame size the file gives.
    int Width() const;
    int Height() const;
    // The size frames are read at (scaled by the device); 0 x 0 is the frame size.
    void SetSize(int width, int height);

    // Frame n into `out` (pf24bit, at the size); false when it does not decode.
    bool Read(int n, TBitmap* out);

private:
    std::unique_ptr<mci::MediaDevice> device_;
    int threads_ = 0;
};
