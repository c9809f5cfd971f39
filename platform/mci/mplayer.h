// The media player: a bar of buttons over a media device, with positions, a time format and
// completion notices. An `.avi` file opens our video device, which shows its picture in the
// window of the display control. A play in real time also plays the file's sound through the
// desktop's sound server, and the picture then keeps to the sound's clock.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "vcl/controls.h"

class QImage;

namespace mci {
class MediaDevice;
}

enum TMPBtnType { btPlay, btPause, btStop, btNext, btPrev, btStep, btBack, btRecord, btEject };
using TButtonSet = TSet<TMPBtnType>;

enum TMPTimeFormats {
    tfMilliseconds, tfHMS, tfMSF, tfFrames, tfSMPTE24, tfSMPTE25, tfSMPTE30, tfSMPTE30Drop, tfBytes,
    tfSamples, tfTMSF
};
enum TMPModes { mpNotReady, mpStopped, mpPlaying, mpRecording, mpSeeking, mpPaused, mpOpen };
enum TMPNotifyValues { nvSuccessful, nvSuperseded, nvAborted, nvFailure };
enum TMPDeviceTypes { dtAutoSelect, dtAVIVideo };

// Error codes the player keeps in Error(); 0 is success.
constexpr int mciErrNone = 0;
constexpr int mciErrFileNotFound = 1;
constexpr int mciErrFileNotReadable = 2;
constexpr int mciErrNotAVideo = 3;
constexpr int mciErrNoVideoStream = 4;
constexpr int mciErrUnsupportedCodec = 5;
constexpr int mciErrDecodeFailed = 6;
constexpr int mciErrOutOfRange = 7;
constexpr int mciErrOutOfMemory = 8;
constexpr int mciErrNoDevice = 9;          // no device open
constexpr int mciErrNoDeviceForFile = 10;  // no device handles the file's extension
constexpr int mciErrNoFileName = 11;
constexpr int mciErrBadTimeFormat = 12;
constexpr int mciErrBadRange = 13;         // start after end
constexpr int mciErrDamaged = 14;          // a video file whose header is damaged

// The text for an error code; "Unknown error code" for any other number.
std::string MCIErrorText(int code);

class EMCIDeviceError : public Exception {
public:
    using Exception::Exception;
};

class TMediaPlayer : public TWinControl {
public:
    explicit TMediaPlayer(TComponent* AOwner);
    ~TMediaPlayer() override;

    const std::string& FileName() const;
    void SetFileName(const std::string& name);
    TMPDeviceTypes DeviceType() const;
    void SetDeviceType(TMPDeviceTypes t);

    // Closes an open device, then opens FileName. Raises EMCIDeviceError on failure, leaving no
    // device open.
    void Open();
    void Close();
    bool IsOpen() const;

    // The control whose window shows the video; nullptr for none.
    TWinControl* Display() const;
    void SetDisplay(TWinControl* c);
    // Where the video is shown in the display control's client area, scaled to fill it. Right
    // and bottom both 0 stand for the default size. Nothing happens when no device is open.
    TRect DisplayRect() const;
    void SetDisplayRect(const TRect& r);

    TMPTimeFormats TimeFormat() const;
    void SetTimeFormat(TMPTimeFormats f);
    // Start and end of the next Play only (in the time format).
    std::int64_t StartPos() const;
    void SetStartPos(std::int64_t p);
    std::int64_t EndPos() const;
    void SetEndPos(std::int64_t p);

    // Starts playing and returns (with Wait: once the play has ended). Raises "No MCI device
    // open" without a device; other failures are kept in Error.
    void Play();
    // Pauses a play, or goes on with a paused one.
    void Pause();
    void Resume();
    void Stop();
    void Next();       // to the end
    void Previous();   // to the start
    void Step();       // one frame on
    void Back();       // one frame back

    // The position on display, in the time format (0 without a device).
    std::int64_t Position() const;
    void SetPosition(std::int64_t p);
    // Length of the media in the time format; raises "No MCI device open" without a device.
    std::int64_t Length() const;
    TMPModes Mode() const;
    // False while the device still counts the file's frames in the background; Length() is then
    // the frames known so far, and grows.
    bool LengthFinal() const;
    // Waits up to timeout_ms until position p (in the time format) lies within the known length
    // or the length is final; true when p is below Length().
    bool WaitForPosition(std::int64_t p, int timeout_ms);
    // Called on the GUI thread once the length of the open file becomes final; not for a file
    // closed meanwhile.
    void SetOnLengthFinal(TNotifyEvent f);
    // When frame n is shown, in milliseconds after the first frame: its presentation time less
    // the first frame's. -1 without a device.
    std::int64_t FrameTimeMs(std::int64_t frame) const;
    // The video's presented running time in milliseconds; -1 while unknown or without a device.
    std::int64_t DurationMs() const;
    // The frame whose picture the display shows: the position's unless that frame could not be
    // decoded, when the picture is of an earlier one. -1 for none (black) or without a device.
    std::int64_t PictureFrame() const;
    // Frames the file's index lists past the end of a file cut short, and frames left out for
    // damage: neither is in Length(). 0 without a device.
    std::int64_t FramesPastEnd() const;
    std::int64_t FramesLeftOut() const;

    // Key frames of the open video, in frames, from the file's index (see mci::MediaDevice):
    // whether frame n is one, and the next after n or the last before n (-1 where none is
    // known; a file still being counted may know more later). False and -1 without a device.
    bool IsKeyFrame(std::int64_t frame) const;
    std::int64_t NextKeyFrame(std::int64_t frame) const;
    std::int64_t PreviousKeyFrame(std::int64_t frame) const;
    // The frame on display, in frames; -1 without a device or before the first picture.
    std::int64_t CurrentFrame() const;
    // Called whenever another frame is on display, and when a device opens or closes.
    void SetOnFrameShown(TNotifyEvent f);
    // While a size is set, the frames shown make only a small grey picture of that size
    // (Sketch), not the displayed picture; 0 x 0 brings the frame on display into the
    // displayed picture again.
    void SetSketchSize(int width, int height);
    // The grey picture of the frame on display, row by row; false without one.
    bool Sketch(std::vector<std::uint8_t>& luma, int& width, int& height) const;

    int Error() const;
    std::string ErrorMessage() const;

    // A waiting request returns only when the device has finished it.
    bool Wait() const;
    void SetWait(bool w);
    // Whether a finished request calls OnNotify.
    bool Notify() const;
    void SetNotify(bool n);
    TMPNotifyValues NotifyValue() const;
    void SetOnNotify(TNotifyEvent f);

    TButtonSet VisibleButtons() const;
    void SetVisibleButtons(TButtonSet s);
    TButtonSet EnabledButtons() const;
    void SetEnabledButtons(TButtonSet s);
    // Buttons follow the device's state instead of EnabledButtons.
    bool AutoEnable() const;
    void SetAutoEnable(bool a);
    bool AutoOpen() const;
    void SetAutoOpen(bool a);
    // The buttons that can be pressed now.
    TButtonSet ActiveButtons() const;
    // Does what pressing the button does (exceptions go to the caller).
    void ClickButton(TMPBtnType b);

    bool SetLayoutProperty(const std::string& name, const TLayoutValue& v, TLayoutContext& ctx) override;

    // The picture on display at the full display rectangle, whatever the display control clips
    // on screen: a canvas to copy from one to one (reading only; empty without a picture).
    TCanvas* DisplayCanvas();

    // Platform-internal: the picture on display, scaled to the display rectangle (null image
    // without one), and the widget that shows it (nullptr without one).
    const QImage& DisplayedPicture() const;
    QWidget* VideoSurface() const;

protected:
    void BoundsChanged() override;

private:
    void OpenIfAuto();
    void PlaySoundOnly();
    struct Impl;
    std::unique_ptr<Impl> d_;
};

using TMediaDeviceFactory = std::function<std::unique_ptr<mci::MediaDevice>(const std::string&)>;

// A video file's frames at their own size, without a window, a play or sound: for decoding frames
// again beside the GUI thread. The file opens as the player opens it (the same device, the same
// errors). Used by one thread at a time, which need not be the GUI thread (make it there where
// a test chooses the devices).
class TFrameGrabber {
public:
    TFrameGrabber();
    ~TFrameGrabber();
    TFrameGrabber(const TFrameGrabber&) = delete;
    TFrameGrabber& operator=(const TFrameGrabber&) = delete;

    // Raises EMCIDeviceError with the player's texts, leaving nothing open.
    void Open(const std::string& file);
    void Close();
    bool IsOpen() const;
    // Frames known so far; the count only grows until LengthFinal.
    std::int64_t Length() const;
    bool LengthFinal() const;
    // Waits up to timeout_ms for the count to become final; true when it is.
    bool WaitForLengthFinal(int timeout_ms);
    // Frame n at the video's own size into `out`, 24-bit; false when it does not decode.
    bool Read(std::int64_t n, TBitmap* out);

    // At most n decoder threads (0: as a player decodes), for several grabbers side by side.
    // Applies to the next Open.
    void SetDecoderThreads(int n) { threads_ = n; }
    // The frame size the file gives (0 x 0 without a file).
    int Width() const;
    int Height() const;
    // The size Read gives its frames at, scaled by the device; 0 x 0 is the frame size.
    void SetSize(int width, int height);
    // When frame n is shown, in milliseconds after the first frame (-1 without a file); the
    // frame shown at a time; the running time (-1 while unknown).
    std::int64_t FrameTimeMs(std::int64_t n) const;
    std::int64_t FrameAtMs(std::int64_t ms) const;
    std::int64_t DurationMs() const;
    // The first key frame after n (n may be -1) among the frames known, -1 where none is.
    std::int64_t NextKeyFrame(std::int64_t n) const;
    // While a size is set, ReadSketch gives small grey pictures and Read is refused; 0 x 0 ends it.
    void SetSketchSize(int width, int height);
    // Frame n as a small grey picture, row by row; false when it does not decode.
    bool ReadSketch(std::int64_t n, std::vector<std::uint8_t>& luma, int& width, int& height);

private:
    TMediaDeviceFactory make_;   // the tests' device choice, taken where the grabber is made
    std::unique_ptr<mci::MediaDevice> device_;
    int threads_ = 0;
    bool sketching_ = false;
};

// Tests only: the devices players open come from `make`, given the file's name (the device type
// dtAVIVideo aside); an empty function restores the choice by the file's content.
void SetMediaDeviceFactory(TMediaDeviceFactory make);
