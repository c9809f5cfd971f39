// Which packets a decode towards one frame may leave undecoded, in a container that gives every
// packet its presentation time: the display order is told by those times, so a picture that is
// not the one requested, that no request to come shows and that nothing references is passed
// over, and what is shown cannot change. Only the pictures no reference depends on are left out
// (the decoder drops them, or a B-VOP is not handed over at all); wherever the order or a
// picture's kind cannot be told, the packet is decoded.
#pragma once

#include <cstdint>
#include <vector>

#include "mci/device_core.h"

struct AVCodecContext;
struct AVPacket;

namespace mci {

class PictureSkipper {
public:
    enum class Feed {
        Decode,    // decoded as usual
        Discard,   // handed over with the decoder told to drop it (skip_frame)
        Hold,      // not handed over: nothing the decoder gives depends on it
    };

    // For a stream of the codec (FFmpeg's AVCodecID; H.264 and MPEG-4 Visual skip, others
    // decode all) with its codec header.
    void Open(int codec_id, const std::uint8_t* extradata, int extradata_size);
    void Close();
    // Off: every packet of this stream is decoded (one where skipping kept a frame from
    // coming out). Open turns it on again.
    void SetEnabled(bool on) { enabled_ = on; }
    bool Enabled() const { return enabled_ && allowed_; }
    // Off: no stream skips, whatever is opened (for comparing against decoding all).
    void Allow(bool on) { allowed_ = on; }

    // A request for frame n, before its run is chosen.
    void NoteRequest(int n) { stride_.Note(n); }
    // True when frame n was passed over ahead of an earlier request: a run must start again
    // from a key frame to show it.
    bool SkippedAhead(int n) const { return stride_.SkippedAhead(n); }
    // A run starts again from a key frame.
    void StartRun();

    // The next packet fed towards frame n at presentation time t; r is the frame of the
    // packet's own presentation time (-1 where the table lists none). Learns the stream's order
    // from every packet fed.
    Feed Next(const AVPacket* pkt, int r, std::int64_t t, int n, const AVCodecContext* dec);

private:
    int codec_ = 0;
    int nal_length_size_ = -1;
    bool enabled_ = true, allowed_ = true;
    RequestStride stride_;
    std::vector<std::int64_t> run_times_;   // presentation times fed in this run, the last ones
    int depth_ = 0;                 // the most pictures fed before one that show after it
    bool reference_b_ = false;      // a picture shown before one fed earlier is a reference
};

} // namespace mci
