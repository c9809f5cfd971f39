#include "mci/picture_skipper.h"
#include "mci/picture_order.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace mci {

namespace {

// Pictures a reordering stream shows out of order lie within this many packets of each other.
constexpr std::size_t kOrderWindow = 64;

} // namespace

void PictureSkipper::Open(int codec_id, const std::uint8_t* extradata, int extradata_size)
{
    Close();
    if (codec_id == AV_CODEC_ID_MPEG4) {
        codec_ = codec_id;
        nal_length_size_ = 0;
    } else if (codec_id == AV_CODEC_ID_H264) {
        nal_length_size_ = NalLengthSize(extradata, extradata_size);
        if (nal_length_size_ >= 0) codec_ = codec_id;
    }
}

void PictureSkipper::Close()
{
    codec_ = 0;
    nal_length_size_ = -1;
    enabled_ = true;
    stride_.Reset();
    run_times_.clear();
    depth_ = 0;
    reference_b_ = false;
}

void PictureSkipper::StartRun()
{
    stride_.ForgetSkipped();
    run_times_.clear();
}

PictureSkipper::Feed PictureSkipper::Next(const AVPacket* pkt, int r, std::int64_t t, int n, const AVCodecContext* dec)
{
    if (codec_ == 0) return Feed::Decode;
    const std::int64_t p = pkt->pts;
    const int ref = PacketReference(codec_, pkt->data, pkt->size, nal_length_size_);
    if (p != AV_NOPTS_VALUE) {
        int later = 0;
        for (const std::int64_t q : run_times_) later += q > p ? 1 : 0;
        if (later > 0 && ref == 1) reference_b_ = true;
        depth_ = std::max(depth_, later);
        if (run_times_.size() >= kOrderWindow) run_times_.erase(run_times_.begin());
        run_times_.push_back(p);
    }
    if (!Enabled() || ref != 0 || p == AV_NOPTS_VALUE || p == t) return Feed::Decode;
    // With reference B-pictures on frame threads, skipping the others makes a capture slower
    // than decoding them all, as in the AVI device.
    if (reference_b_ && FrameThreadDelay(dec) > 1) return Feed::Decode;
    // The decoder must hold back enough pictures to give them in order; until it knows that
    // from the stream's header it decodes all.
    if (codec_ == AV_CODEC_ID_H264 && dec->has_b_frames < depth_) return Feed::Decode;
    if (p > t && (r < 0 || !stride_.SkipAhead(r, n))) return Feed::Decode;
    // A B-VOP holds no frame thread when it is not handed over; until the decoder has met one
    // it is, since its header is what corrects a stream marked as having none.
    return codec_ == AV_CODEC_ID_MPEG4 && dec->has_b_frames > 0 ? Feed::Hold : Feed::Discard;
}

} // namespace mci
