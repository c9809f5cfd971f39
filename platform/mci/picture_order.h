// The display order of a reordering codec's pictures, read from the packets without decoding
// them: MPEG-4 Visual from the VOP coding types, H.264 from the picture order counts. The video
// device labels pictures with it, so that pictures nothing shows or references can be skipped.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace mci {

// What one packet's picture is, as far as the display order goes.
struct PictureFacts {
    bool reference = true;   // other pictures may be predicted from it
    bool start = false;      // a display order can be counted from here (IDR, or an anchor VOP)
    int order = 0;           // H.264: picture order count; MPEG-4: 0 anchor, 1 B-VOP
};

// Whether one packet's picture is a reference (other pictures may be predicted from it), read
// from its headers alone: 1 yes, 0 no, -1 where that cannot be told. H.264 comes with start
// codes, or with each unit behind a length of nal_length_size bytes (1, 2 or 4; as MP4 and
// Matroska keep it); MPEG-4 Visual as one VOP.
int PacketReference(int codec_id, const std::uint8_t* data, int size, int nal_length_size);
// The length size of H.264 units the stream's codec header gives: 0 for start codes, -1 for a
// header that cannot be read.
int NalLengthSize(const std::uint8_t* extradata, int extradata_size);

class PictureOrder {
public:
    // codec_id is FFmpeg's AVCodecID; extradata the stream's codec header, if any.
    PictureOrder(int codec_id, const std::uint8_t* extradata, int extradata_size);
    ~PictureOrder();
    PictureOrder(const PictureOrder&) = delete;
    PictureOrder& operator=(const PictureOrder&) = delete;

    // False for codecs this reader does not know.
    bool Usable() const;
    // Reads one packet of the stream; packets must come in decode order from a start. False
    // where the packet is not exactly one picture this reader understands.
    bool Inspect(const std::uint8_t* data, int size, PictureFacts& out);
    // True once a range from a start holds enough packets to be ranked alone.
    bool RangeEndsBefore(const PictureFacts& next, int range_size) const;
    // The display ranks of a range of packets beginning at a start (first_index is the first
    // packet's decode index), and how many packets a picture may come out after its own at most.
    // False where the order cannot be told for certain.
    bool Rank(const std::vector<PictureFacts>& range, int first_index, bool stream_start,
              std::vector<int>& ranks, int& depth) const;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

} // namespace mci
