// Fixture videos for the media player tests: uncompressed ones from the test AVI writer and
// compressed ones encoded here with libavcodec into an AVI container.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <QImage>

#include "mci/media_device.h"

namespace mcitest {

// A fresh folder under the system's temporary folder, removed with the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string File(const std::string& name) const { return path_ + "/" + name; }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

struct EncodeOptions {
    std::string encoder;       // "mjpeg", "mpeg4", "libx264"
    int width = 64;
    int height = 48;
    int frames = 30;
    int fps = 25;
    int max_b_frames = 0;
    int gop = 12;
    std::vector<int> garbage_frames;   // frames whose packet data is replaced by junk
};

// Opens the file and waits until the device knows all its frames (a Matroska file's are read in
// the background).
// (Inline: the fuzz seed tools use these fixtures without the device.)
inline mci::DeviceError OpenWhole(mci::MediaDevice& dev, const std::string& path)
{
    const mci::DeviceError e = dev.Open(path);
    while (e == mci::DeviceError::None && !dev.FrameCountFinal()) dev.WaitForFrame(dev.FrameCount(), 60000);
    return e;
}

// True when libavcodec has the encoder.
bool HasEncoder(const std::string& name);
// Encodes frames 0 .. frames-1 (the test writer's pictures) into an AVI file. Returns an empty
// string on success, else what failed.
std::string EncodeAvi(const std::string& path, const EncodeOptions& o);

struct ToneOptions {
    std::string audio_encoder = "pcm_s16le";   // "adpcm_ms", "adpcm_ima_wav", ...
    int sample_rate = 8000;
    int channels = 1;
    double tone_hz = 1000;
    int frames = 25;          // picture frames (mjpeg, the writer's pictures)
    int fps = 25;
    int width = 32;
    int height = 24;
};
// A file with a picture stream and a sine tone as long as the picture, written by libavformat's
// AVI muxer. Returns an empty string on success, else what failed.
std::string EncodeToneAvi(const std::string& path, const ToneOptions& o);

// Mean absolute difference per channel between img (RGB888, any format converted) and the
// writer's picture of frame n at the image's size.
double MeanError(const QImage& img, int n);
// The frame among 0 .. count-1 whose picture is nearest to img, and its error.
int NearestFrame(const QImage& img, int count, double* error = nullptr);

} // namespace mcitest
