// Makes the picture on display from a decoded frame, at the display size, in the layout a 24-bit
// bitmap keeps (RGB888). Both video devices show their frames through it, so pictures of the
// same frame are alike whatever the container.
#pragma once

#include <memory>

#include <QImage>

#include "mci/video_device.h"

struct AVFrame;
struct SwsContext;

namespace mci {

// Frames beyond this side are taken as damaged.
inline constexpr int kMaxPictureSide = 16384;

class YuvShrinker;

class PictureScaler {
public:
    PictureScaler();
    ~PictureScaler();
    PictureScaler(const PictureScaler&) = delete;
    PictureScaler& operator=(const PictureScaler&) = delete;

    void Reset();
    // Brings frame f into picture at w x h (black without a frame; no picture for a size of 0).
    DeviceError Present(const AVFrame* f, int w, int h, QImage& picture);

private:
    std::unique_ptr<YuvShrinker> shrinker_;
    SwsContext* sws_ = nullptr;
};

} // namespace mci
