// Makes the picture on display from a decoded frame, at the display size, in the layout a 24-bit
// bitmap keeps (RGB888) or, for a play, the one a screen paints without converting (RGB32), with
// the same pixels. Both video devices show their frames through it, so pictures of the same
// frame are alike whatever the container.
#pragma once

#include <memory>

#include <QImage>

#include "mci/picture_size.h"
#include "mci/video_device.h"

struct AVFrame;
struct SwsContext;

namespace mci {

class YuvShrinker;

class PictureScaler {
public:
    PictureScaler();
    ~PictureScaler();
    PictureScaler(const PictureScaler&) = delete;
    PictureScaler& operator=(const PictureScaler&) = delete;

    void Reset();
    // Brings frame f into picture at w x h (black without a frame; no picture for a size of 0).
    // A frame that cannot be scaled leaves the picture black, with an error.
    DeviceError Present(const AVFrame* f, int w, int h, QImage& picture);
    // Pictures made from now on are Format_RGB32 where wide, else Format_RGB888.
    void SetWide(bool wide) { wide_ = wide; }

private:
    std::unique_ptr<YuvShrinker> shrinker_;
    SwsContext* sws_ = nullptr;
    bool wide_ = false;
};

} // namespace mci
