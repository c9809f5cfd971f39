/*
 * Reads a video one frame at a time through a MediaDevice and hands each out as a bitmap. Open
 * tries a device and keeps it only on success; while none is held, the queries answer with fixed
 * values such as 0 or -1. SetSize goes straight to the held device and is not remembered, so it
 * has to follow each Open and come before Read.
 */
#include "mci/video_frames.h"

#include <QImage>

#include "mci/media_device.h"
#include "mci/mplayer.h"
#include "vcl/canvas_backend.h"
#include "vcl/graphics.h"

namespace {

constexpr int kCountWaitMs = 50;

} // namespace

TVideoFrames::TVideoFrames() = default;
TVideoFrames::~TVideoFrames() = default;

void TVideoFrames::Open(const std::string& path)
{
    // The old device goes first, so a failed Open leaves nothing open, not the previous file.
    device_.reset();
    std::unique_ptr<mci::MediaDevice> dev = mci::CreateMediaDevice(path);
    dev->SetDecoderThreads(threads_);
    const int code = OpenErrorCode(dev->Open(path), path, true);
    if (code != mciErrNone)
        throw EMCIDeviceError(MCIErrorText(code));
    device_ = std::move(dev);
}

bool TVideoFrames::IsOpen() const { return device_ != nullptr; }

bool TVideoFrames::AwaitCount(const std::function<bool()>& stop)
{
    // The device's walk of its frame table always ends.
    while (device_ && !device_->FrameCountFinal()) {
        if (stop && stop())
            return false;
        device_->WaitForFrame(INT32_MAX - 1, kCountWaitMs);
    }
    // Reached with no device too: true, with FrameCount() at 0.
    return true;
}

bool TVideoFrames::CountFinal() const { return !device_ || device_->FrameCountFinal(); }
int TVideoFrames::FrameCount() const { return device_ ? device_->FrameCount() : 0; }
std::int64_t TVideoFrames::FrameTimeMs(int n) const { return device_ ? device_->FrameTimeMs(n) : -1; }
int TVideoFrames::FrameAtMs(std::int64_t ms) const { return device_ ? device_->FrameAtMs(ms) : 0; }
std::int64_t TVideoFrames::DurationMs() const { return device_ ? device_->DurationMs() : -1; }
int TVideoFrames::Width() const { return device_ ? device_->Width() : 0; }
int TVideoFrames::Height() const { return device_ ? device_->Height() : 0; }

void TVideoFrames::SetSize(int width, int height)
{
    if (device_)
        device_->SetDisplaySize(width, height);
}

bool TVideoFrames::Read(int n, TBitmap* out)
{
    if (!device_ || out == nullptr)
        return false;
    // Success alone is not enough: a device left on another frame would pass off its picture as
    // frame n.
    if (device_->ShowFrame(n) != mci::DeviceError::None || device_->CurrentFrame() != n)
        return false;
    const QImage& picture = device_->Picture();
    out->SetPixelFormat(pf24bit);
    // Sets the bitmap's own width and height, which the image assigned below must match.
    out->SetSize(picture.width(), picture.height());
    // Shared with the device's picture until either side changes.
    BitmapImage(out) = picture.format() == QImage::Format_RGB888 ? picture : picture.convertToFormat(QImage::Format_RGB888);
    BitmapChanged(out);
    return true;
}
