// A small AVI writer for test fixtures.
//
// Video frames are uncompressed BI_RGB, 24 bits per pixel, bottom-up rows padded to 4 bytes,
// chunk id "00db". The picture of frame n (RenderFrame) is:
//   - the whole frame filled with FrameColour(n), which encodes n;
//   - four corner blocks of size max(1, W/4) x max(1, H/4), drawn in this order:
//     top-left white (255,255,255), top-right red (255,0,0), bottom-left blue (0,0,255),
//     bottom-right black (0,0,0).
// So a decoded frame tells its number by the colour of its centre, and a flipped, mirrored or
// wrongly scaled picture shows in the corners.
//
// FrameColour(n): take m = n mod 4096; R = (m & 15) * 16 + 8, G = ((m >> 4) & 15) * 16 + 8,
// B = ((m >> 8) & 15) * 16 + 8. Neighbouring frames differ by 16 in red, so a decoder that is off
// by a few levels still names the right frame (FrameNumberFromColour allows +-7 per channel).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace avitest {

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

Rgb FrameColour(std::uint32_t n);
// n mod 4096 for a colour within +-7 per channel of FrameColour(n); -1 when it is none.
int FrameNumberFromColour(Rgb c);

// The expected pixel (x, y from the top-left) of frame n at width x height.
Rgb FramePixel(std::uint32_t n, std::uint32_t x, std::uint32_t y, std::uint32_t width,
               std::uint32_t height);
// The expected picture of frame n: top-down rows, 3 bytes per pixel in the order R, G, B.
std::vector<std::uint8_t> RenderFrame(std::uint32_t n, std::uint32_t width, std::uint32_t height);

// Paints frame n into rgb (top-down, width*height*3 bytes R,G,B). Default: RenderFrame.
using FramePainter =
    std::function<void(std::uint32_t n, std::uint32_t width, std::uint32_t height, std::uint8_t* rgb)>;

struct AviOptions {
    std::uint32_t width = 32;
    std::uint32_t height = 24;
    std::uint32_t rate = 25;   // frames per second = rate / scale
    std::uint32_t scale = 1;
    std::uint32_t frames = 10; // frame slots (also the number of audio chunks of an audio-only file)

    bool video = true;         // false: an audio-only file (audio is then forced on)
    bool audio = false;        // PCM stream, one chunk per frame slot, interleaved after the frame
    std::uint32_t audio_sample_rate = 8000;
    std::uint16_t audio_channels = 1;
    std::uint16_t audio_bits = 16;
    double audio_tone_hz = 0;          // a sine of this frequency at half of full scale; 0: silence
    std::uint32_t audio_start = 0;     // the audio stream's dwStart, in samples
    // Audio chunks written this many frame slots ahead of the picture (the first ones before
    // frame 0, the initial frames); not with opendml.
    std::uint32_t audio_lead_chunks = 0;

    // OpenDML: the frames are split over a 'RIFF AVI ' and a 'RIFF AVIX' segment; hdrl gets
    // LIST odml/dmlh (total frames over both segments), each stream an 'indx' super index, each
    // movi an 'ix##' standard index. avih's total frames then counts the first segment only.
    bool opendml = false;
    std::uint32_t first_segment_frames = 0; // 0: half of the frames (at least 1 when frames > 0)

    bool idx1 = true;          // legacy index after the (first) movi

    std::vector<std::uint32_t> empty_frames; // frame slots written as zero-size chunks

    // JUNK chunks of this many bytes (0: none): before the header list, and inside it after
    // avih. Odd sizes exercise the pad byte.
    std::uint32_t leading_junk_bytes = 0;
    std::uint32_t hdrl_junk_bytes = 0;

    // Header values written as given instead of the computed ones (for tests of the reader).
    std::optional<std::uint32_t> max_bytes_per_sec;
    std::optional<std::uint32_t> usec_per_frame;
    std::optional<std::uint32_t> avih_total_frames;
    std::optional<std::uint32_t> avih_streams;
    std::optional<std::uint32_t> strh_length;       // video stream header length
    std::optional<std::uint32_t> dmlh_total_frames; // only with opendml

    FramePainter painter; // empty: RenderFrame
};

// One chunk or list as written. id is the fourcc, or "RIFF:AVI ", "LIST:hdrl", "LIST:movi" ...
struct AviChunk {
    std::string id;
    std::size_t offset = 0;   // offset of the 8-byte chunk header in the file
    std::uint32_t size = 0;   // the size field as written (payload; for RIFF/LIST includes the type)
    std::size_t end() const { return offset + 8 + size + (size & 1); }
};

struct AviImage {
    std::vector<std::uint8_t> bytes;
    std::vector<AviChunk> chunks; // in file order, enclosing lists before their contents
    // The nth chunk with this id, or nullptr.
    const AviChunk* Find(std::string_view id, int nth = 0) const;
};

AviImage BuildAvi(const AviOptions& options);
// Writes BuildAvi(options) to path; throws std::runtime_error on failure.
void WriteAviFile(const std::string& path, const AviOptions& options);
void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);

// Little-endian access for tests that corrupt an image in place (offset must be in range).
void PutLE32(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t value);
std::uint32_t GetLE32(const std::vector<std::uint8_t>& bytes, std::size_t offset);

} // namespace avitest
