/*
 * Makes the clips that the frame-finding tests search and works out the answers they are checked
 * against. One half writes small files with varied containers and encoders, and reads their key
 * frames back by decoding, independent of any index. The other draws a video pixel by pixel from
 * fixed formulas, so its cuts are known beforehand, and compares a list of found frames with them.
 * The drawing is deterministic, so each run encodes the same pictures.
 */
#include "tests/app/find_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "tests/app/app_test_support.h"
#include "tests/support/media_writer.h"

// The key pictures of a file as its decoder marks them, in presentation order: what the index
// must say without any decoding.
std::vector<int> DecodedKeyFrames(const std::string& path)
{
    std::vector<int> keys;
    AVFormatContext* fmt = nullptr;
    // A file that cannot be opened gives an empty list, the same result as one without key frames.
    if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0)
        return keys;
    avformat_find_stream_info(fmt, nullptr);
    const int vs = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const AVCodec* codec = avcodec_find_decoder(fmt->streams[vs]->codecpar->codec_id);
    AVCodecContext* dec = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(dec, fmt->streams[vs]->codecpar);
    dec->thread_count = 1;
    avcodec_open2(dec, codec, nullptr);
    AVPacket* pkt = av_packet_alloc();
    AVFrame* f = av_frame_alloc();
    int n = 0;
    // Takes out all the pictures the decoder has ready, so it can accept the next packet. Pictures
    // come out in presentation order even with B-frames, so n is a frame number and not a packet
    // number.
    auto receive = [&] {
        while (avcodec_receive_frame(dec, f) >= 0) {
            if (f->key_frame || f->pict_type == AV_PICTURE_TYPE_I)
                keys.push_back(n);
            ++n;
            av_frame_unref(f);
        }
    };
    while (av_read_frame(fmt, pkt) >= 0) {
        if (pkt->stream_index == vs) {
            avcodec_send_packet(dec, pkt);
            receive();
        }
        av_packet_unref(pkt);
    }
    // A null packet starts draining: the pictures still held back for reordering come out only
    // now, and without this the last frames would be missing.
    avcodec_send_packet(dec, nullptr);
    receive();
    av_frame_free(&f);
    av_packet_free(&pkt);
    avcodec_free_context(&dec);
    avformat_close_input(&fmt);
    return keys;
}

// The forced keys 17, 30 and 20 are not multiples of the GOP length 12, so the key frames cannot
// be told from even spacing alone.
const std::vector<KeyClip> kKeyClips = {
    {"x264_gop.mp4", "mp4", "libx264", 2, 12, true, {17, 30}},
    {"mpeg4_b.avi", "avi", "mpeg4", 2, 10, true, {}},
    {"mjpeg.mov", "mov", "mjpeg", 0, 1, true, {}},
    {"nocues.mkv", "matroska", "libx264", 2, 12, false, {20}},
};

std::string MakeKeyClip(const KeyClip& c, int frames)
{
    avitest::MediaOptions o;
    o.format = c.format;
    o.encoder = c.encoder;
    o.frames = frames;
    o.width = 64;
    o.height = 48;
    o.max_b_frames = c.b_frames;
    o.gop = c.gop;
    o.cues = c.cues;
    o.forced_keys = c.forced;
    const std::string path = TestDir("keyframes") + "/" + c.name;
    EXPECT_EQ(avitest::WriteMediaFile(path, o), "") << c.name;
    return path;
}

// Frame 0 counts as a cut; 160 is absent because part 4 fades in there.
const std::vector<int> kCuts = {0, 40, 80, 120, 220};

namespace {

// Values are grey levels; each part of the scene video is drawn by its own rule.
double Hash(int x, int y, int seed)
{
    // Unsigned arithmetic wraps, so large products and negative coordinates are well defined. The
    // result lies in 0 to 1, both included.
    std::uint32_t h = static_cast<std::uint32_t>(x) * 73856093u ^ static_cast<std::uint32_t>(y) * 19349663u ^
                      static_cast<std::uint32_t>(seed) * 83492791u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return (h & 0xFFFF) / 65535.0;
}

// Grey level of part p at pixel (x, y) in its frame t (frames since the part began).
double PartGrey(int p, int x, int y, int t)
{
    const double cx = kW / 2.0, cy = kH / 2.0;
    switch (p) {
    case 0: {   // zooming rings, faster and faster
        const double scale = 1.0 + 0.04 * t + 0.002 * t * t;
        const double r = std::hypot(x - cx, y - cy) * scale;
        return 60 + 50 * (std::sin(r / 3.0) > 0 ? 1 : 0);
    }
    case 1:   // a pan over a large texture, 7 pixels a frame
        return 150 + 80 * Hash((x + 7 * t) / 6, y / 6, 11) - 40;
    case 2:   // grain: every frame new coarse noise
        return 30 + 60 * Hash(x / 4, y / 4, 1000 + t);
    case 3: {   // a bright field with a square flying over it
        // Part 3 runs on through the fade, up to t = 64, where sx = 138 and the square is partly
        // past the right edge.
        const int sx = 10 + t * 2, sy = 40 + t / 2;
        return (x >= sx && x < sx + 30 && y >= sy && y < sy + 30) ? 40 : 200 + 20 * Hash(x / 8, y / 8, 5);
    }
    case 4:   // a dark scene panning upward
        return 20 + 40 * Hash(x / 5, (y + 4 * t) / 5, 21);
    default: {   // zooming out of a grey checkerboard
        const double scale = 1.0 + 0.03 * t;
        // Adding 100 keeps both terms positive, so the cast rounds one way on both sides of the
        // centre; otherwise the cells there would be double width and q % 2 could be negative.
        const int q = static_cast<int>((x - cx) / (8 * scale) + 100) + static_cast<int>((y - cy) / (8 * scale) + 100);
        return q % 2 ? 100 : 160;
    }
    }
}

std::vector<std::uint8_t> SceneFrame(int n, int w, int h)
{
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3);
    // Parts: 0 [0,40) 1 [40,80) 2 [80,120) 3 [120,160) fade to 4 over [160,185), 4 to 220, 5 after.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double g = 0;
            if (n < 40) g = PartGrey(0, x, y, n);
            else if (n < 80) g = PartGrey(1, x, y, n - 40);
            else if (n < 120) g = PartGrey(2, x, y, n - 80);
            else if (n < kFadeFrom) g = PartGrey(3, x, y, n - 120);
            else if (n < kFadeTo) {
                // The weight runs from 1/26 at frame 160 to 25/26 at 184, so 185 is the first
                // frame of part 4 alone. Part 4 counts its time from kFadeFrom on both sides of
                // that border, so its motion does not jump.
                const double a = (n - kFadeFrom + 1) / static_cast<double>(kFadeTo - kFadeFrom + 1);
                g = (1 - a) * PartGrey(3, x, y, n - 120) + a * PartGrey(4, x, y, n - kFadeFrom);
            } else if (n < 220) g = PartGrey(4, x, y, n - kFadeFrom);
            else g = PartGrey(5, x, y, n - 220);
            const auto v = static_cast<std::uint8_t>(std::clamp(g, 0.0, 255.0));
            std::uint8_t* px = &rgb[(static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)) * 3];
            px[0] = v;
            px[1] = static_cast<std::uint8_t>(std::clamp(g * 0.9, 0.0, 255.0));
            px[2] = static_cast<std::uint8_t>(std::clamp(g * 1.1, 0.0, 255.0));
        }
    return rgb;
}

} // namespace

std::string MakeSceneVideo()
{
    avitest::MediaOptions o;
    o.format = "mp4";
    o.encoder = "libx264";
    o.width = kW;
    o.height = kH;
    o.frames = kFrames;
    o.gop = 50;
    o.max_b_frames = 2;
    o.render = SceneFrame;
    const std::string path = TestDir("scenes") + "/scenes.mp4";
    EXPECT_EQ(avitest::WriteMediaFile(path, o), "");
    return path;
}

void ExpectScenes(const std::vector<int>& found)
{
    std::string all;
    for (int f : found)
        all += std::to_string(f) + " ";
    SCOPED_TRACE("found: " + all);
    std::vector<int> outside;
    int in_fade = 0;
    for (int f : found) {
        // The window is one frame wider at the start and includes kFadeTo: 159 to 185. A list of 0
        // 40 80 120 170 220 passes; adding 171 fails.
        if (f >= kFadeFrom - 1 && f <= kFadeTo)
            ++in_fade;
        else
            outside.push_back(f);
    }
    EXPECT_EQ(outside, kCuts);
    EXPECT_LE(in_fade, 1);
}
