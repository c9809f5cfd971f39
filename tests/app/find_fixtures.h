// Videos whose key frames and scenes are known, for the tests of finding frames through the
// window and through the command line.
#pragma once

#include <string>
#include <vector>

// The key pictures of a file as its decoder marks them, in presentation order: what the index
// must say without any decoding.
std::vector<int> DecodedKeyFrames(const std::string& path);

struct KeyClip {
    const char* name;
    const char* format;
    const char* encoder;
    int b_frames;
    int gop;
    bool cues;
    std::vector<int> forced;   // key frames as at scene cuts
};

// Clips of each kind of index: x264 with a fixed GOP and forced keys, MPEG-4 ASP in AVI, MJPEG
// (every frame a key), a Matroska file without Cues.
extern const std::vector<KeyClip> kKeyClips;
// The clip with `frames` frames, 64 x 48, in the test folder "keyframes".
std::string MakeKeyClip(const KeyClip& c, int frames);

// A video whose scenes are known: strong motion inside each part, cuts at kCuts and one
// cross-fade over [kFadeFrom, kFadeTo).
constexpr int kW = 160, kH = 120, kFrames = 260;
constexpr int kFadeFrom = 160, kFadeTo = 185;
extern const std::vector<int> kCuts;
// Made with libx264 in the test folder "scenes".
std::string MakeSceneVideo();
// Every cut found and nothing else, but for one frame at most inside the fade.
void ExpectScenes(const std::vector<int>& found);
