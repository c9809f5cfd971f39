// The picture that stands for a whole video, as a file manager shows it: a key frame near the
// start, decoded alone, with no player, window or display.
#pragma once

#include <string>

#include <QImage>

#include "mci/video_device.h"

class TBitmap;

namespace mci {

// A key frame's luma deviation (of 255) below this counts as a nearly uniform picture: a black
// or faded lead-in, a title card in one colour.
inline constexpr double kUniformDeviation = 8.0;

struct KeyFramePicture {
    QImage picture;        // Format_RGB888, at most side x side, the frame's aspect kept
    double seconds = 0;    // the frame's time from the start of the video
    double deviation = 0;  // its luma standard deviation, of 255
};

// The key frame nearest a tenth of the container's declared running time; where that one is
// nearly uniform, the next key frame that is not, within the first half of the video (the first
// one where none is). The picture is never enlarged.
DeviceError RepresentativeKeyFrame(const std::string& path, int side, KeyFramePicture* out);

// As above into a 24-bit bitmap; raises EMCIDeviceError with the reason where the file gives
// no picture.
void LoadRepresentativeFrame(const std::string& path, int side, TBitmap* bitmap);

} // namespace mci
