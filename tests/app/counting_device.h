// A device that counts its frames the way a container without a per-frame index does: the frames
// become known a few at a time, each wait for a frame lets `per_wait` more be known, and the
// count is final once all are (or Release() is called). The frames themselves are a real
// device's, so the pictures are right.
#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

#include <QImage>

#include "mci/media_device.h"
#include "mci/mplayer.h"

class TCountingDevice : public mci::MediaDevice {
public:
    TCountingDevice(int known, int perWait) : inner_(nullptr), known_(known), per_wait_(perWait) {}
    ~TCountingDevice() override
    {
        if (last == this)
            last = nullptr;
    }

    // The last one a player opened (nullptr once it is gone).
    static TCountingDevice* last;

    // Every frame is known now, and the player hears so.
    void Release()
    {
        known_ = inner_ ? inner_->FrameCount() : 0;
        Finish();
    }
    int Waits() const { return waits_; }

    mci::DeviceError Open(const std::string& path) override
    {
        inner_ = mci::CreateMediaDevice(path);
        const mci::DeviceError e = inner_->Open(path);
        if (inner_->FrameCount() <= known_)
            Finish();
        return e;
    }
    void Close() override
    {
        if (inner_)
            inner_->Close();
    }
    bool IsOpen() const override { return inner_ && inner_->IsOpen(); }
    int Width() const override { return inner_->Width(); }
    int Height() const override { return inner_->Height(); }
    int FrameCount() const override { return std::min(known_, inner_->FrameCount()); }
    std::int64_t SlotNum() const override { return inner_->SlotNum(); }
    std::int64_t SlotDen() const override { return inner_->SlotDen(); }
    void SetDisplaySize(int width, int height) override { inner_->SetDisplaySize(width, height); }
    int DisplayWidth() const override { return inner_->DisplayWidth(); }
    int DisplayHeight() const override { return inner_->DisplayHeight(); }
    mci::DeviceError ShowFrame(int n) override
    {
        return n < FrameCount() ? inner_->ShowFrame(n) : mci::DeviceError::OutOfRange;
    }
    int CurrentFrame() const override { return inner_->CurrentFrame(); }
    int PictureFrame() const override { return inner_->PictureFrame(); }
    std::int64_t FramesLeftOut() const override { return inner_->FramesLeftOut(); }
    const QImage& Picture() const override { return inner_->Picture(); }
    void SetWidePicture(bool wide) override { inner_->SetWidePicture(wide); }
    bool IsKeyFrame(int n) const override { return n < FrameCount() && inner_->IsKeyFrame(n); }
    int NextKeyFrame(int n) const override
    {
        const int k = inner_->NextKeyFrame(n);
        return k < FrameCount() ? k : -1;
    }
    int PreviousKeyFrame(int n) const override { return inner_->PreviousKeyFrame(std::min(n, FrameCount())); }
    void SetSketchSize(int width, int height) override { inner_->SetSketchSize(width, height); }
    const QImage& Sketch() const override { return inner_->Sketch(); }
    const mci::DeviceStats& Stats() const override { return inner_->Stats(); }
    std::int64_t FrameTimeMs(int n) const override { return inner_->FrameTimeMs(n); }
    int FrameAtMs(std::int64_t ms) const override { return std::min(inner_->FrameAtMs(ms), std::max(0, FrameCount() - 1)); }
    bool FramesEvenlySpaced() const override { return inner_->FramesEvenlySpaced(); }
    bool FrameCountFinal() const override { return final_; }
    bool WaitForFrame(int n, int) override
    {
        ++waits_;
        if (!final_ && n >= FrameCount()) {
            known_ += per_wait_;
            if (known_ >= inner_->FrameCount())
                Finish();
        }
        return n < FrameCount();
    }
    void SetOnCountFinal(std::function<void()> done) override { done_ = std::move(done); }
    std::int64_t DurationMs() const override { return final_ ? inner_->DurationMs() : -1; }

private:
    void Finish()
    {
        if (final_)
            return;
        final_ = true;
        if (done_)
            done_();
    }

    std::unique_ptr<mci::MediaDevice> inner_;
    int known_;
    int per_wait_;
    int waits_ = 0;
    bool final_ = false;
    std::function<void()> done_;
};

inline TCountingDevice* TCountingDevice::last = nullptr;

// While it lives, the players open counting devices that know `known` frames at first.
struct TCountingDevices {
    TCountingDevices(int known, int perWait)
    {
        SetMediaDeviceFactory([known, perWait](const std::string&) {
            auto d = std::make_unique<TCountingDevice>(known, perWait);
            TCountingDevice::last = d.get();
            return d;
        });
    }
    ~TCountingDevices() { SetMediaDeviceFactory(nullptr); }
    TCountingDevices(const TCountingDevices&) = delete;
    TCountingDevices& operator=(const TCountingDevices&) = delete;
};
