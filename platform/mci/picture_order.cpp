/*
 * Works out from compressed H.264 and MPEG-4 Visual packets whether a picture is a reference and
 * in what order pictures are shown, without decoding them. PacketReference and NalLengthSize keep
 * no state and look at one buffer. A PictureOrder is set up from the codec's extradata; Inspect
 * turns a packet into PictureFacts, RangeEndsBefore tells where a run of them may be cut, and Rank
 * gives the run its display positions. Packets must reach Inspect in decoding order, because
 * stream headers and the H.264 parser's state carry over from one to the next. Anything ambiguous
 * is refused rather than guessed.
 */
#include "mci/picture_order.h"

#include <algorithm>
#include <climits>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace mci {

namespace {

// MSB-first bit reader over a bounded buffer; reading past the end sets `over`.
struct Bits {
    // The buffer is borrowed and must outlive the reader. Bits are counted in 64 bits because a
    // size in bytes times 8 can exceed an int.
    const std::uint8_t* p;
    std::int64_t size_bits;
    std::int64_t pos = 0;
    bool over = false;
    Bits(const std::uint8_t* data, int size) : p(data), size_bits(static_cast<std::int64_t>(size) * 8) {}
    // Past the end the result is 0, discarding bits already gathered, so a caller can read a whole
    // header and test `over` once before using the values. With the bytes A0, Get(2) gives binary
    // 10 = 2 and the next Get(1) gives 1.
    unsigned Get(int n)
    {
        unsigned v = 0;
        for (int i = 0; i < n; ++i) {
            if (pos >= size_bits) {
                over = true;
                return 0;
            }
            v = (v << 1) | ((p[pos >> 3] >> (7 - (pos & 7))) & 1u);
            ++pos;
        }
        return v;
    }
};

// Offsets of the byte after each 00 00 01 start code prefix.
template <typename F>
void ForEachStartCode(const std::uint8_t* data, int size, F&& f)
{
    // Searches for the 01 byte and then looks two bytes back, so the search starts at index 2, and
    // a buffer under three bytes yields nothing. For 00 00 00 01 65 the hit is at 3 and f gets 4.
    // The offset equals `size` when the prefix ends the buffer, so callbacks test it before
    // reading. f returns false to stop the scan.
    int i = 2;
    while (i < size) {
        const void* hit = std::memchr(data + i, 1, static_cast<std::size_t>(size - i));
        if (hit == nullptr) return;
        i = static_cast<int>(static_cast<const std::uint8_t*>(hit) - data);
        if (data[i - 1] == 0 && data[i - 2] == 0) {
            if (!f(i + 1)) return;
        }
        ++i;
    }
}

bool StartsWithStartCode(const std::uint8_t* d, int size)
{
    return (size >= 3 && d[0] == 0 && d[1] == 0 && d[2] == 1) ||
           (size >= 4 && d[0] == 0 && d[1] == 0 && d[2] == 0 && d[3] == 1);
}

// The reference flag of a picture's slices (nal_ref_idc): 1 / 0 alike in every slice, else -1.
struct SliceRefs {
    // Slices seen, and how many of them are marked as reference; the picture's answer is clear
    // only when refs is 0 or equal to slices.
    int slices = 0, refs = 0;
    bool unknown = false;
    void Unit(std::uint8_t header)
    {
        // The low five bits are the unit type, the two above bit 4 the reference flag: 0x41 is a
        // type 1 slice with flag 2, a reference; 0x01 is one with flag 0. An IDR slice (type 5)
        // counts as a reference whatever its flag. Types not tested here, such as parameter sets,
        // leave the counts alone.
        const int type = header & 0x1F;
        if (type == 1 || type == 5) {
            ++slices;
            if (type == 5 || ((header >> 5) & 3) != 0) ++refs;
        } else if ((type >= 2 && type <= 4) || type == 14 || type == 15 || type == 20) {
            unknown = true;   // partitioned slices and layered streams
        }
    }
    int Result() const
    {
        if (unknown || slices == 0 || (refs != 0 && refs != slices)) return -1;
        return refs != 0 ? 1 : 0;
    }
};

// A nal_length_size of 0 means start codes; 1, 2 or 4 means each unit is preceded by its length in
// that many big-endian bytes. Any other value, including the -1 NalLengthSize gives for short
// extradata, yields -1.
int H264Reference(const std::uint8_t* d, int size, int nal_length_size)
{
    SliceRefs r;
    if (nal_length_size == 0) {
        if (!StartsWithStartCode(d, size)) return -1;
        ForEachStartCode(d, size, [&](int at) {
            if (at < size) r.Unit(d[at]);
            return true;
        });
        return r.Result();
    }
    if (nal_length_size != 1 && nal_length_size != 2 && nal_length_size != 4) return -1;
    std::int64_t at = 0;
    while (at < size) {
        // The lengths must cover the packet exactly: a cut-off length field, an empty unit or one
        // reaching past the end makes the packet unknown. It also guarantees that d[at] below lies
        // inside the buffer.
        if (size - at < nal_length_size) return -1;
        std::uint32_t len = 0;
        for (int i = 0; i < nal_length_size; ++i) len = (len << 8) | d[at + i];
        at += nal_length_size;
        if (len == 0 || len > static_cast<std::uint64_t>(size - at)) return -1;
        r.Unit(d[at]);
        at += len;
    }
    return r.Result();
}

int Mpeg4Reference(const std::uint8_t* d, int size)
{
    // The top two bits after the B6 code are the VOP's coding type. A byte 0x80 gives 2, a B-VOP
    // and no reference; 0x40 gives 1, a P-VOP and a reference. The scan stops at a second VOP,
    // since the answer is then -1 anyway.
    int vops = 0, type = -1;
    ForEachStartCode(d, size, [&](int at) {
        if (at >= size || d[at] != 0xB6) return true;
        ++vops;
        if (at + 1 < size) type = d[at + 1] >> 6;
        return vops < 2;
    });
    // Two VOPs in one packet (a packed pair) do not pair off with pictures.
    if (vops != 1 || type < 0) return -1;
    return type == 2 ? 0 : 1;
}

} // namespace

// Returns 1 for a reference picture, 0 for one no other picture depends on, and -1 when it can't
// tell, also for other codecs and empty packets.
int PacketReference(int codec_id, const std::uint8_t* data, int size, int nal_length_size)
{
    if (data == nullptr || size <= 0) return -1;
    if (codec_id == AV_CODEC_ID_H264) return H264Reference(data, size, nal_length_size);
    if (codec_id == AV_CODEC_ID_MPEG4) return Mpeg4Reference(data, size);
    return -1;
}

int NalLengthSize(const std::uint8_t* extradata, int extradata_size)
{
    // A first byte of 1 marks an avcC record, whose fifth byte holds the length size less one in
    // its low two bits: 0xFF gives 4. Anything else is taken as start codes, 0.
    if (extradata == nullptr || extradata_size <= 0 || extradata[0] != 1) return 0;
    if (extradata_size < 7) return -1;
    return (extradata[4] & 3) + 1;
}

struct PictureOrder::Impl {
    // Stays AV_CODEC_ID_NONE until the constructor has all it needs; Usable, Inspect and Rank go
    // by it.
    int codec = AV_CODEC_ID_NONE;
    // MPEG-4 Visual: the bits of vop_time_increment, from the video object layer header.
    int time_bits = -1;
    // False after a layer header with another shape; its VOP headers are laid out differently, so
    // InspectMpeg4 refuses them.
    bool rectangular = true;
    // H.264: FFmpeg's parser computes the picture order count.
    AVCodecParserContext* parser = nullptr;
    // Owns its extradata, which avcodec_free_context releases too; that is why the constructor
    // allocates it with FFmpeg's allocator.
    AVCodecContext* ctx = nullptr;

    ~Impl()
    {
        if (parser) av_parser_close(parser);
        if (ctx) avcodec_free_context(&ctx);
    }

    void ReadVol(const std::uint8_t* d, int size)
    {
        // The fields are packed without alignment, so every skipped one must be read at its exact
        // width or the resolution comes from the wrong bits.
        Bits b(d, size);
        b.Get(1);   // random_accessible_vol
        b.Get(8);   // video_object_type_indication
        int verid = 1;
        if (b.Get(1)) {
            verid = static_cast<int>(b.Get(4));
            b.Get(3);
        }
        if (b.Get(4) == 15) b.Get(16);   // extended pixel aspect ratio
        if (b.Get(1)) {                  // vol_control_parameters
            b.Get(2);
            b.Get(1);
            if (b.Get(1)) {   // vbv parameters: 79 bits
                b.Get(15); b.Get(1); b.Get(15); b.Get(1); b.Get(15); b.Get(1);
                b.Get(3); b.Get(11); b.Get(1); b.Get(15); b.Get(1);
            }
        }
        const unsigned shape = b.Get(2);
        if (shape == 3 && verid != 1) b.Get(4);
        b.Get(1);   // marker
        const unsigned resolution = b.Get(16);
        // A truncated header or a zero resolution leaves no usable width, and VOPs are refused
        // until a good header arrives.
        if (b.over || resolution == 0) {
            time_bits = -1;
            return;
        }
        // Finds the smallest width that holds resolution - 1: 25 gives 5 bits, 30000 gives 15. A
        // resolution of 1 would give 0, but the field has at least one bit.
        int bits = 0;
        while ((1u << bits) < resolution && bits < 16) ++bits;   // av_log2(r - 1) + 1
        time_bits = std::max(bits, 1);
        rectangular = shape == 0;
    }

    void ScanHeaders(const std::uint8_t* d, int size)
    {
        ForEachStartCode(d, size, [&](int at) {
            if (at < size && d[at] >= 0x20 && d[at] <= 0x2F) ReadVol(d + at + 1, size - at - 1);
            return true;
        });
    }

    // On false, `out` may already be filled from a first VOP, so its contents count only when the
    // result is true.
    bool InspectMpeg4(const std::uint8_t* d, int size, PictureFacts& out)
    {
        if (!StartsWithStartCode(d, size)) return false;
        int vops = 0;
        bool ok = true;
        ForEachStartCode(d, size, [&](int at) {
            if (at >= size) return true;
            const std::uint8_t code = d[at];
            // A layer header in the packet takes effect before the VOP after it, so a stream
            // without extradata becomes readable at its first such header.
            if (code >= 0x20 && code <= 0x2F) {
                ReadVol(d + at + 1, size - at - 1);
            } else if (code == 0xB6) {
                if (++vops > 1 || time_bits < 0 || !rectangular) {
                    ok = false;
                    return false;
                }
                Bits b(d + at + 1, size - at - 1);
                const unsigned type = b.Get(2);
                int guard = 0;
                // Counts one bits up to the closing zero; the limit of 64 keeps a damaged packet
                // from being read as one long run.
                while (b.Get(1) == 1 && !b.over && ++guard < 64) {}   // modulo_time_base
                b.Get(1);             // marker
                b.Get(time_bits);     // vop_time_increment
                b.Get(1);             // marker
                const bool coded = b.Get(1) == 1;
                // A VOP that codes nothing (the placeholder after a packed pair) makes no
                // picture; then packets and pictures no longer pair off.
                if (b.over || !coded || guard >= 64) {
                    ok = false;
                    return false;
                }
                out.order = static_cast<int>(type);
                out.reference = type != 2;
                // Any VOP that isn't a B-VOP can open a range, not just an I-VOP.
                out.start = type != 2;
            }
            return true;
        });
        return ok && vops == 1;
    }

    bool InspectH264(const std::uint8_t* d, int size, PictureFacts& out)
    {
        if (!StartsWithStartCode(d, size)) return false;
        SliceRefs refs;
        int pictures = 0, idr = 0;
        bool ok = true;
        ForEachStartCode(d, size, [&](int at) {
            if (at >= size) return true;
            const std::uint8_t h = d[at];
            const int type = h & 0x1F;
            refs.Unit(h);
            if (refs.unknown) {
                ok = false;   // not ours to order
                return false;
            }
            if (type == 1 || type == 5) {
                if (type == 5) ++idr;
                if (at + 1 >= size) {
                    ok = false;
                    return false;
                }
                // The field is an Exp-Golomb code, in which a leading 1 bit means 0. Counting such
                // slices counts pictures, so two in a packet, as with a pair of fields, are
                // refused below.
                if (d[at + 1] & 0x80) ++pictures;   // first_mb_in_slice == 0
            }
            return true;
        });
        const int reference = refs.Result();
        // A packet refused here never reaches the parser. IDR and other slices mixed in one packet
        // are refused as well.
        if (!ok || reference < 0 || pictures != 1 || (idr != 0 && idr != refs.slices)) return false;
        // These reset values show whether the parser filled in this picture; without them, a
        // failed parse would pass off the previous picture's count as this one's.
        parser->output_picture_number = INT_MIN;
        parser->pict_type = AV_PICTURE_TYPE_NONE;
        parser->picture_structure = AV_PICTURE_STRUCTURE_UNKNOWN;
        std::uint8_t* po = nullptr;
        int po_size = 0;
        av_parser_parse2(parser, ctx, &po, &po_size, d, size, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
        if (parser->output_picture_number == INT_MIN || parser->pict_type == AV_PICTURE_TYPE_NONE ||
            parser->picture_structure != AV_PICTURE_STRUCTURE_FRAME)
            return false;
        out.order = parser->output_picture_number;
        out.reference = reference == 1;
        out.start = idr != 0;
        return true;
    }
};

PictureOrder::PictureOrder(int codec_id, const std::uint8_t* extradata, int extradata_size)
    : d_(std::make_unique<Impl>())
{
    // MPEG-4 is usable even when the extradata has no layer header, since a packet may bring it.
    if (codec_id == AV_CODEC_ID_MPEG4) {
        d_->codec = codec_id;
        if (extradata && extradata_size > 0) d_->ScanHeaders(extradata, extradata_size);
    } else if (codec_id == AV_CODEC_ID_H264) {
        d_->parser = av_parser_init(AV_CODEC_ID_H264);
        d_->ctx = avcodec_alloc_context3(nullptr);
        // Returning early leaves codec unset, so Usable is false; the destructor frees whatever
        // was allocated.
        if (!d_->parser || !d_->ctx) return;
        // Tells the parser that each buffer is one whole picture, so it doesn't hold data back
        // looking for the next picture's start.
        d_->parser->flags |= PARSER_FLAG_COMPLETE_FRAMES;
        d_->ctx->codec_type = AVMEDIA_TYPE_VIDEO;
        d_->ctx->codec_id = AV_CODEC_ID_H264;
        if (extradata && extradata_size > 0 && extradata_size < (1 << 24)) {
            // FFmpeg's readers may run past the end of the data, so it needs this zeroed padding.
            d_->ctx->extradata = static_cast<std::uint8_t*>(
                av_mallocz(static_cast<std::size_t>(extradata_size) + AV_INPUT_BUFFER_PADDING_SIZE));
            if (!d_->ctx->extradata) return;
            std::memcpy(d_->ctx->extradata, extradata, static_cast<std::size_t>(extradata_size));
            d_->ctx->extradata_size = extradata_size;
            // Length-prefixed H.264 (avcC) is not read here.
            if (extradata[0] == 1) return;
        }
        d_->codec = codec_id;
    }
}

PictureOrder::~PictureOrder() = default;

bool PictureOrder::Usable() const { return d_->codec != AV_CODEC_ID_NONE; }

bool PictureOrder::Inspect(const std::uint8_t* data, int size, PictureFacts& out)
{
    out = PictureFacts{};
    if (data == nullptr || size <= 0) return false;
    if (d_->codec == AV_CODEC_ID_MPEG4) return d_->InspectMpeg4(data, size, out);
    if (d_->codec == AV_CODEC_ID_H264) return d_->InspectH264(data, size, out);
    return false;
}

bool PictureOrder::RangeEndsBefore(const PictureFacts& next, int range_size) const
{
    // Picture order counts start again at an IDR picture, so they can't be compared across one.
    if (d_->codec == AV_CODEC_ID_H264) return next.start;
    // MPEG-4: the order can be counted from any anchor.
    return next.start && range_size >= 32;
}

// `range` holds consecutive pictures in decoding order, the first having index first_index;
// ranks[j] becomes the display position of picture j. When the result is false, ranks and depth
// may be partly filled and must not be used.
bool PictureOrder::Rank(const std::vector<PictureFacts>& range, int first_index, bool stream_start,
                        std::vector<int>& ranks, int& depth) const
{
    const int n = static_cast<int>(range.size());
    ranks.assign(range.size(), -1);
    depth = 0;
    if (n == 0 || !range[0].start) return false;
    if (d_->codec == AV_CODEC_ID_MPEG4) {
        // A B-VOP shows before the anchor decoded last: an anchor's rank is its index plus the
        // B-VOPs that follow it, a B-VOP's its index less one.
        if (stream_start && range[0].order != 0) return false;
        int anchors = 0, run = 0;
        for (int j = 0; j < n; ++j) {
            if (range[static_cast<std::size_t>(j)].reference) {
                ++anchors;
                int b = 0;
                while (j + 1 + b < n && !range[static_cast<std::size_t>(j + 1 + b)].reference) ++b;
                // For I P B B P from index 0 the ranks are 0, 3, 1, 2, 4: the first P moves behind
                // its two B-VOPs, and each of those moves up one. The range must therefore hold
                // all B-VOPs of its last anchor, which cutting only before an anchor ensures.
                ranks[static_cast<std::size_t>(j)] = first_index + j + b;
                run = 0;
            } else {
                // Without two anchors before it the decoder drops a B-VOP.
                if (stream_start && anchors < 2) return false;
                ranks[static_cast<std::size_t>(j)] = first_index + j - 1;
                // The run restarts at each anchor; two B-VOPs in a row give a depth of 3.
                depth = std::max(depth, ++run + 1);
            }
        }
    } else if (d_->codec == AV_CODEC_ID_H264) {
        // From one IDR picture to the next the pictures show in the order of their counts.
        std::vector<int> poc(range.size());
        for (int j = 0; j < n; ++j) {
            poc[static_cast<std::size_t>(j)] = range[static_cast<std::size_t>(j)].order;
            // A second IDR picture would restart the counts in mid-range.
            if (j > 0 && range[static_cast<std::size_t>(j)].start) return false;
        }
        std::vector<int> sorted = poc;
        std::sort(sorted.begin(), sorted.end());
        // Two equal counts leave the order undecided, and a picture counted below the opening IDR
        // would have to show before it; both are refused.
        if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) return false;
        if (sorted.front() != poc.front()) return false;
        for (int j = 0; j < n; ++j) {
            // The rank is the count's place among the sorted ones: 0 8 4 2 6 gives 0, 4, 2, 1, 3.
            const int r = static_cast<int>(std::lower_bound(sorted.begin(), sorted.end(), poc[static_cast<std::size_t>(j)]) -
                                           sorted.begin());
            ranks[static_cast<std::size_t>(j)] = first_index + r;
            // Counts the pictures decoded before this one but shown after it. In the same example
            // the picture with count 2 has two, 8 and 4, so depth is 2.
            int later = 0;
            for (int i = 0; i < j; ++i)
                if (poc[static_cast<std::size_t>(i)] > poc[static_cast<std::size_t>(j)]) ++later;
            depth = std::max(depth, later);
        }
    } else {
        return false;
    }
    // Every rank once, inside the range.
    std::vector<char> seen(range.size(), 0);
    // Guards the caller against gaps and duplicates: true means the ranks are a permutation of
    // first_index to first_index + n - 1.
    for (int r : ranks) {
        const int k = r - first_index;
        if (k < 0 || k >= n || seen[static_cast<std::size_t>(k)]) return false;
        seen[static_cast<std::size_t>(k)] = 1;
    }
    return true;
}

} // namespace mci
