// Fixture videos in the containers beside AVI (MP4, MOV, MKV, WebM), encoded and muxed with
// FFmpeg's own encoders and muxers. Frame n shows the AVI writer's picture of frame n
// (avitest::RenderFrame), so a decoded picture tells its frame number by its colours.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace avitest {

struct MediaOptions {
    std::string format = "mp4";       // a muxer name: mp4, mov, matroska, webm
    std::string encoder = "libx264";  // libx264, mpeg4, mjpeg, libvpx, libvpx-vp9
    int width = 64;
    int height = 48;
    int frames = 30;                   // frames encoded
    int rate_num = 25, rate_den = 1;   // frame rate of a constant-rate file
    int max_b_frames = 0;
    int gop = 12;
    bool open_gop = false;             // libx264: I frames that later pictures' leading B frames pass
    // MP4/MOV: the first frames get times before 0, so the edit list hides them; the file
    // presents frames - hidden_leading frames, the first being the picture of frame hidden_leading.
    int hidden_leading = 0;
    // A variable rate: each frame's presentation time in milliseconds (size == frames).
    std::vector<std::int64_t> times_ms;
    bool cues = true;                  // Matroska/WebM: write the index of key frames
    bool faststart = false;            // MP4/MOV: the sample index before the frames
    // Frames the encoder must make key frames (as at a scene cut), besides its own.
    std::vector<int> forced_keys;
    // The picture of frame n (RGB24, width x height), in place of RenderFrame's.
    std::function<std::vector<std::uint8_t>(int n, int width, int height)> render;
    bool fragmented = false;           // MP4/MOV: the frames in fragments (moof, traf, tfhd, trun)
};

// True when this FFmpeg has the encoder.
bool HasMediaEncoder(const std::string& name);
// Writes the file; an empty string on success, else what failed.
std::string WriteMediaFile(const std::string& path, const MediaOptions& o);

} // namespace avitest
