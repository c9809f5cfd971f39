/*
 * Builds small AVI files in memory for the tests, with options that shape their indexes, audio and
 * header values. BuildAvi appends chunks through a Writer, which records where each one starts and
 * fills in its size when it is closed. Index entries are gathered while the movi data is written
 * and then become the idx1 or OpenDML indexes. The pictures carry their frame number as a colour,
 * so a test can tell from a decoded picture which frame it sees. WriteAviFile saves the result,
 * while a test that wants a damaged file can change the bytes first.
 */
#include "tests/support/avi_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace avitest {

// Spreads the low 12 bits of the number over red, green and blue, four bits each, at the middle of
// a 16-wide step so that small coding errors do no harm. Frame 300 (0x12C) gives 12, 2 and 1, so
// the colour is 200, 40, 24. Colours repeat after 4096 frames.
Rgb FrameColour(std::uint32_t n)
{
    const std::uint32_t m = n % 4096;
    return Rgb{static_cast<std::uint8_t>((m & 15) * 16 + 8),
               static_cast<std::uint8_t>(((m >> 4) & 15) * 16 + 8),
               static_cast<std::uint8_t>(((m >> 8) & 15) * 16 + 8)};
}

// Undoes FrameColour, giving the number modulo 4096, or -1 where a channel lies on the edge
// between two steps. Red 193 to 207 reads as 12, while 192 is 8 away from the middle and is
// refused.
int FrameNumberFromColour(Rgb c)
{
    int nib[3];
    const int v[3] = {c.r, c.g, c.b};
    for (int i = 0; i < 3; ++i) {
        nib[i] = v[i] / 16;
        if (std::abs(v[i] - (nib[i] * 16 + 8)) > 7)
            return -1;
    }
    return nib[0] | (nib[1] << 4) | (nib[2] << 8);
}

// Draws the frame colour with a block in each corner: white top left, red top right, blue bottom
// left, black bottom right. As the four differ, a flipped or mirrored picture cannot pass for the
// right one.
Rgb FramePixel(std::uint32_t n, std::uint32_t x, std::uint32_t y, std::uint32_t width,
               std::uint32_t height)
{
    // A block is a quarter of the side but at least one pixel: 10 x 10 in a 40 x 40 picture.
    const std::uint32_t bw = std::max<std::uint32_t>(1, width / 4);
    const std::uint32_t bh = std::max<std::uint32_t>(1, height / 4);
    // The min keeps the unsigned subtraction from wrapping when the width is 0, where bw would be
    // 1.
    const bool left = x < bw, right = x >= width - std::min(bw, width);
    const bool top = y < bh, bottom = y >= height - std::min(bh, height);
    // Later blocks are drawn over earlier ones.
    if (right && bottom)
        return Rgb{0, 0, 0};
    if (left && bottom)
        return Rgb{0, 0, 255};
    if (right && top)
        return Rgb{255, 0, 0};
    if (left && top)
        return Rgb{255, 255, 255};
    return FrameColour(n);
}

// Rows run from the top down, packed as RGB without padding, so pixel (x, y) starts at byte (y *
// width + x) * 3. BuildAvi turns this into the file's layout.
std::vector<std::uint8_t> RenderFrame(std::uint32_t n, std::uint32_t width, std::uint32_t height)
{
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
    std::size_t i = 0;
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            const Rgb p = FramePixel(n, x, y, width, height);
            rgb[i++] = p.r;
            rgb[i++] = p.g;
            rgb[i++] = p.b;
        }
    return rgb;
}

const AviChunk* AviImage::Find(std::string_view id, int nth) const
{
    // Because of the short-circuit, nth counts down only on chunks with the wanted id, so 0 means
    // the first of them. Lists are found by names such as "LIST:movi". The pointer leads into
    // chunks and is valid only while that vector is unchanged.
    for (const AviChunk& c : chunks)
        if (c.id == id && nth-- == 0)
            return &c;
    return nullptr;
}

// Overwrites four bytes that already exist and never grows the buffer; at() throws
// std::out_of_range when the place lies beyond the end.
void PutLE32(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes.at(offset + i) = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t GetLE32(const std::vector<std::uint8_t>& bytes, std::size_t offset)
{
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= static_cast<std::uint32_t>(bytes.at(offset + i)) << (8 * i);
    return v;
}

namespace {

// Appends little-endian values and goes back to fill in sizes that are known only later. Chunks
// nest, so an inner one must be closed before the one around it.
class Writer {
public:
    AviImage img;

    std::size_t pos() const { return img.bytes.size(); }
    void u8(std::uint8_t v) { img.bytes.push_back(v); }
    void u16(std::uint16_t v) { u8(v & 0xFF); u8(v >> 8); }
    void u32(std::uint32_t v) { for (int i = 0; i < 4; ++i) u8(static_cast<std::uint8_t>(v >> (8 * i))); }
    void u64(std::uint64_t v) { u32(static_cast<std::uint32_t>(v)); u32(static_cast<std::uint32_t>(v >> 32)); }
    // AVI codes are four bytes long: a shorter one is filled with spaces and a longer one is cut.
    void fourcc(std::string_view f) { for (int i = 0; i < 4; ++i) u8(i < static_cast<int>(f.size()) ? f[i] : ' '); }
    void zeros(std::size_t n) { img.bytes.insert(img.bytes.end(), n, 0); }
    void put32(std::size_t at, std::uint32_t v) { PutLE32(img.bytes, at, v); }
    void put64(std::size_t at, std::uint64_t v) { put32(at, static_cast<std::uint32_t>(v)); put32(at + 4, static_cast<std::uint32_t>(v >> 32)); }

    // Opens a chunk (or a RIFF/LIST with a type); returns its index in img.chunks.
    std::size_t open(std::string_view id, std::string_view type = {})
    {
        AviChunk c;
        c.id = type.empty() ? std::string(id) : std::string(id) + ":" + std::string(type);
        // The offset is that of the header, not of the data. The size written below is a
        // placeholder until close, and a list's type comes after it, so it counts as content.
        c.offset = pos();
        img.chunks.push_back(c);
        fourcc(id);
        u32(0);
        if (!type.empty())
            fourcc(type);
        return img.chunks.size() - 1;
    }
    void close(std::size_t index)
    {
        AviChunk& c = img.chunks[index];
        // Leaves out the 8 header bytes but includes a list's type field.
        const std::size_t size = pos() - c.offset - 8;
        if (size > 0xFFFFFFFFu)
            throw std::runtime_error("AVI chunk too large");
        c.size = static_cast<std::uint32_t>(size);
        put32(c.offset + 4, c.size);
        // RIFF chunks start at even offsets. The pad byte is not part of the chunk's own size, but
        // it does count in the list around it: 5 data bytes give size 5 and take 14 bytes in the
        // file.
        if (size & 1)
            u8(0);
    }
};

// Holds what both index kinds need. Each turns the absolute offset into its own relative form when
// it is written.
struct IndexEntry {
    std::string id;
    std::size_t header_offset; // absolute offset of the chunk header
    std::uint32_t size;
    bool key;
};

struct StreamIx {
    std::string chunk_id;             // "00db", "01wb"
    std::size_t indx_offset = 0;      // offset of the indx chunk header
    std::vector<IndexEntry> segment;  // entries of the current movi
};

std::string StreamChunkId(int stream, const char* kind)
{
    // Room for two digits, two letters and the ending zero, so stream numbers must stay below 100.
    char buf[5];
    std::snprintf(buf, sizeof buf, "%02d%s", stream, kind);
    return buf;
}

} // namespace

// Writes the headers first, then the movi data and the indexes. The optional header values change
// only what the headers claim, not the data, so a test can make the two disagree. Throws
// std::runtime_error for options it cannot write.
AviImage BuildAvi(const AviOptions& o)
{
    Writer w;
    const bool video = o.video;
    // Turning video off brings audio in, so the file always has a stream.
    const bool audio = o.audio || !o.video;
    const std::uint32_t rate = o.rate, scale = o.scale;
    const std::uint32_t nstreams = (video ? 1 : 0) + (audio ? 1 : 0);

    // Rows of a bitmap are padded to a multiple of 4 bytes: a width of 5 needs 15 bytes and takes
    // 16.
    const std::size_t row = (static_cast<std::size_t>(o.width) * 3 + 3) & ~std::size_t(3);
    const std::size_t frame_bytes = video ? row * o.height : 0;
    if (frame_bytes > 0x7FFFFFFFu)
        throw std::runtime_error("frame too large for the test writer");

    const std::uint16_t block_align =
        static_cast<std::uint16_t>(o.audio_channels * ((o.audio_bits + 7) / 8));
    const std::uint32_t audio_bps = o.audio_sample_rate * block_align;
    // Audio samples (blocks) up to frame slot i, so the chunks add up exactly.
    auto samples_before = [&](std::uint64_t i) -> std::uint64_t {
        if (rate == 0)
            return 0;
        // Rounds the running total and not each chunk, so the rounding error never builds up. At
        // 44100 Hz and 30000/1001 frames a second the totals are 1471, 2942 and 4414, which gives
        // chunks of 1471, 1471 and 1472 samples.
        return i * o.audio_sample_rate * scale / rate;
    };

    std::uint32_t seg1 = o.frames;
    // Splits the frames between two RIFF segments. Without a given size the first takes half,
    // rounded down but at least one: 5 frames give 2 and 3, a single frame stays in the first, and
    // no frames give 0.
    if (o.opendml) {
        seg1 = o.first_segment_frames ? std::min(o.first_segment_frames, o.frames)
                                      : std::max<std::uint32_t>(o.frames ? 1 : 0, o.frames / 2);
    }
    const double fps = scale ? static_cast<double>(rate) / scale : 0.0;
    const std::uint32_t usec = o.usec_per_frame ? *o.usec_per_frame
                                                : (rate ? static_cast<std::uint32_t>(1000000.0 * scale / rate + 0.5) : 0);
    // The extra sample covers chunks that rounding makes one longer than the first, as in 1472
    // after 1471.
    const std::uint32_t max_audio_chunk = static_cast<std::uint32_t>(
        (samples_before(1) + 1) * block_align);
    const std::uint32_t max_bps = o.max_bytes_per_sec
                                      ? *o.max_bytes_per_sec
                                      : static_cast<std::uint32_t>(frame_bytes * fps + (audio ? audio_bps : 0) + 0.5);

    // RIFF AVI
    const std::size_t riff = w.open("RIFF", "AVI ");
    auto junk = [&](std::uint32_t n) {
        if (n == 0)
            return;
        const std::size_t j = w.open("JUNK");
        w.zeros(n);
        w.close(j);
    };
    junk(o.leading_junk_bytes);
    const std::size_t hdrl = w.open("LIST", "hdrl");
    {
        const std::size_t avih = w.open("avih");
        w.u32(usec);
        w.u32(max_bps);
        w.u32(0); // padding granularity
        // Flag 0x10 says that an idx1 index is there, and 0x100 that sound and pictures are
        // interleaved.
        w.u32((o.idx1 ? 0x10u : 0u) | (audio && video ? 0x100u : 0u));
        // In an OpenDML file this header counts the first segment only; the total for all segments
        // goes into dmlh.
        w.u32(o.avih_total_frames ? *o.avih_total_frames : (o.opendml ? seg1 : o.frames));
        w.u32(0); // initial frames
        w.u32(o.avih_streams ? *o.avih_streams : nstreams);
        w.u32(static_cast<std::uint32_t>(std::max<std::size_t>(frame_bytes, max_audio_chunk)));
        w.u32(video ? o.width : 0);
        w.u32(video ? o.height : 0);
        w.zeros(16);
        w.close(avih);
    }
    junk(o.hdrl_junk_bytes);
    std::vector<StreamIx> streams;
    if (video) {
        StreamIx s;
        s.chunk_id = StreamChunkId(static_cast<int>(streams.size()), "db");
        const std::size_t strl = w.open("LIST", "strl");
        const std::size_t strh = w.open("strh");
        w.fourcc("vids");
        w.fourcc("DIB ");
        w.u32(0);  // flags
        w.u16(0);  // priority
        w.u16(0);  // language
        w.u32(0);  // initial frames
        w.u32(scale);
        w.u32(rate);
        w.u32(0);  // start
        w.u32(o.strh_length ? *o.strh_length : o.frames);
        w.u32(static_cast<std::uint32_t>(frame_bytes));
        w.u32(0xFFFFFFFFu); // quality
        w.u32(0);  // sample size
        w.u16(0); w.u16(0);
        w.u16(static_cast<std::uint16_t>(o.width)); w.u16(static_cast<std::uint16_t>(o.height));
        w.close(strh);
        const std::size_t strf = w.open("strf");
        w.u32(40);
        w.u32(o.width);
        w.u32(o.height); // positive: bottom-up
        w.u16(1);
        w.u16(24);
        w.u32(0); // BI_RGB
        w.u32(static_cast<std::uint32_t>(frame_bytes));
        w.u32(0); w.u32(0); w.u32(0); w.u32(0);
        w.close(strf);
        if (o.opendml) {
            const std::size_t indx = w.open("indx");
            // Remembered because the entries of this index can be filled in only once write_movi
            // knows where each segment's chunk index lies.
            s.indx_offset = w.img.chunks[indx].offset;
            w.u16(4); w.u8(0); w.u8(0); // longs per entry, sub type, AVI_INDEX_OF_INDEXES
            w.u32(0);                   // entries in use, patched
            w.fourcc(s.chunk_id);
            w.zeros(12);
            w.zeros(16 * 2);            // room for two segments
            w.close(indx);
        }
        w.close(strl);
        streams.push_back(s);
    }
    if (audio) {
        StreamIx s;
        s.chunk_id = StreamChunkId(static_cast<int>(streams.size()), "wb");
        const std::size_t strl = w.open("LIST", "strl");
        const std::size_t strh = w.open("strh");
        w.fourcc("auds");
        w.u32(0);
        w.u32(0); w.u16(0); w.u16(0); w.u32(o.audio_lead_chunks);
        // Rate divided by scale must give samples per second: 176400 bytes a second over blocks of
        // 4 bytes is 44100. The length below is counted in the same unit.
        w.u32(block_align);
        w.u32(audio_bps);
        w.u32(o.audio_start);
        w.u32(static_cast<std::uint32_t>(samples_before(o.frames)));
        w.u32(max_audio_chunk);
        w.u32(0xFFFFFFFFu);
        w.u32(block_align);
        w.zeros(8);
        w.close(strh);
        const std::size_t strf = w.open("strf");
        w.u16(1); // WAVE_FORMAT_PCM
        w.u16(o.audio_channels);
        w.u32(o.audio_sample_rate);
        w.u32(audio_bps);
        w.u16(block_align);
        w.u16(o.audio_bits);
        w.u16(0);
        w.close(strf);
        if (o.opendml) {
            const std::size_t indx = w.open("indx");
            s.indx_offset = w.img.chunks[indx].offset;
            w.u16(4); w.u8(0); w.u8(0);
            w.u32(0);
            w.fourcc(s.chunk_id);
            w.zeros(12);
            w.zeros(16 * 2);
            w.close(indx);
        }
        w.close(strl);
        streams.push_back(s);
    }
    if (o.opendml) {
        const std::size_t odml = w.open("LIST", "odml");
        const std::size_t dmlh = w.open("dmlh");
        w.u32(o.dmlh_total_frames ? *o.dmlh_total_frames : o.frames);
        w.zeros(244);
        w.close(dmlh);
        w.close(odml);
    }
    w.close(hdrl);

    // Shared by all frames and not cleared between them, so a painter finds the last drawn picture
    // in it and must set each pixel it wants changed.
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(o.width) * o.height * 3);
    auto is_empty = [&](std::uint32_t i) {
        return std::find(o.empty_frames.begin(), o.empty_frames.end(), i) != o.empty_frames.end();
    };
    std::vector<IndexEntry> idx1;
    // The lambdas below read this by reference: it chooses the indx entry to fill and keeps chunks
    // of the second segment out of idx1.
    int segment_no = 0;

    if (o.audio_tone_hz > 0 && o.audio_bits != 8 && o.audio_bits != 16)
        throw std::runtime_error("the test writer makes tones of 8 or 16 bits only");
    if (o.audio_lead_chunks > 0 && o.opendml)
        throw std::runtime_error("the test writer leads audio only without opendml");
    const std::uint32_t lead = audio ? std::min(o.audio_lead_chunks, o.frames) : 0;
    // Audio chunk k holds the samples of frame slot k.
    auto write_audio = [&](StreamIx& s, std::uint32_t k) {
        // When the sound leads, the last video slots ask for chunks past the end; nothing is
        // written for them.
        if (k >= o.frames)
            return;
        const std::uint64_t first_sample = samples_before(k);
        const std::uint64_t n = samples_before(k + 1) - first_sample;
        const std::size_t c = w.open(s.chunk_id);
        if (o.audio_tone_hz <= 0) {
            // 8-bit PCM is unsigned with its middle at 0x80, while wider samples are signed with
            // silence at 0.
            const std::uint8_t silence = o.audio_bits <= 8 ? 0x80 : 0;
            w.img.bytes.insert(w.img.bytes.end(), n * block_align, silence);
        } else {
            for (std::uint64_t j = 0; j < n; ++j) {
                // Time counts from the start of the stream and not of the chunk, so the sine runs
                // on without a jump where two chunks meet.
                const double t = static_cast<double>(first_sample + j) / o.audio_sample_rate;
                const double v = 0.5 * std::sin(2 * 3.14159265358979323846 * o.audio_tone_hz * t);
                for (std::uint16_t ch = 0; ch < o.audio_channels; ++ch) {
                    if (o.audio_bits <= 8)
                        w.u8(static_cast<std::uint8_t>(std::lround(128 + 127 * v)));
                    else
                        w.u16(static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(32767 * v))));
                }
            }
        }
        w.close(c);
        // Taken after close, because the chunk's size is filled in only there.
        IndexEntry e{s.chunk_id, w.img.chunks[c].offset, w.img.chunks[c].size, true};
        s.segment.push_back(e);
        if (segment_no == 0)
            idx1.push_back(e);
    };

    // Writes one movi list with the frame slots from first up to but not including last, and
    // returns the offset of the list's header.
    auto write_movi = [&](std::uint32_t first, std::uint32_t last) {
        const std::size_t movi = w.open("LIST", "movi");
        const std::size_t movi_base = w.img.chunks[movi].offset; // ix## base offset
        for (StreamIx& s : streams)
            s.segment.clear();
        for (std::uint32_t i = first; i < last; ++i) {
            std::size_t si = 0;
            if (video) {
                StreamIx& s = streams[si++];
                // An empty slot still gets a chunk, of size 0, and an index entry not marked as a
                // key frame, so it keeps its place in the count.
                const bool empty = is_empty(i);
                const std::size_t c = w.open(s.chunk_id);
                if (!empty) {
                    if (o.painter)
                        o.painter(i, o.width, o.height, rgb.data());
                    else
                        rgb = RenderFrame(i, o.width, o.height);
                    // The bitmap height is positive, so the bottom row goes first, with each pixel
                    // in the order blue, green, red. Testing y before lowering it lets the
                    // unsigned counter reach row 0 without wrapping.
                    for (std::uint32_t y = o.height; y-- > 0;) {
                        const std::uint8_t* src = rgb.data() + static_cast<std::size_t>(y) * o.width * 3;
                        for (std::uint32_t x = 0; x < o.width; ++x) {
                            w.u8(src[x * 3 + 2]);
                            w.u8(src[x * 3 + 1]);
                            w.u8(src[x * 3 + 0]);
                        }
                        w.zeros(row - static_cast<std::size_t>(o.width) * 3);
                    }
                }
                w.close(c);
                IndexEntry e{s.chunk_id, w.img.chunks[c].offset, w.img.chunks[c].size, !empty};
                s.segment.push_back(e);
                if (segment_no == 0)
                    idx1.push_back(e);
            }
            if (audio) {
                if (i == first && lead > 0)
                    for (std::uint32_t k = 0; k < lead; ++k)
                        write_audio(streams[si], k);
                // With a lead of 3 the first picture is followed by sound chunks 0, 1, 2 and then
                // 3, and the second picture by chunk 4.
                write_audio(streams[si], i + lead);
                if (i + 1 == last)
                    for (std::uint32_t k = i + lead + 1; k < o.frames; ++k)
                        write_audio(streams[si], k);
            }
        }
        if (o.opendml) {
            for (StreamIx& s : streams) {
                const std::size_t ix = w.open("ix" + s.chunk_id.substr(0, 2));
                w.u16(2); w.u8(0); w.u8(1); // longs per entry, sub type, AVI_INDEX_OF_CHUNKS
                w.u32(static_cast<std::uint32_t>(s.segment.size()));
                w.fourcc(s.chunk_id);
                w.u64(movi_base);
                w.u32(0);
                std::uint64_t duration = 0;
                for (const IndexEntry& e : s.segment) {
                    // This index points at the chunk's data, 8 bytes past its header. The first
                    // chunk of a movi list has its header at base + 12, so its entry is 20.
                    w.u32(static_cast<std::uint32_t>(e.header_offset + 8 - movi_base));
                    // The top bit marks an entry that is not a key frame; the other 31 bits hold
                    // the size.
                    w.u32(e.size | (e.key ? 0u : 0x80000000u));
                    // Counts in the stream's own unit: one for each video slot, and whole sample
                    // blocks for sound, told apart by the 'w' of "wb".
                    duration += s.chunk_id[2] == 'w' ? e.size / std::max<std::uint16_t>(1, block_align) : 1;
                }
                w.close(ix);
                const AviChunk& c = w.img.chunks[ix];
                // Skips the 8-byte header, 24 bytes of fixed fields and the entries of earlier
                // segments, so the second entry starts 48 bytes into indx. Only two entries have
                // room, which the two possible write_movi calls never exceed.
                const std::size_t entry = s.indx_offset + 8 + 24 + 16 * segment_no;
                w.put64(entry, c.offset);
                // The size here includes the chunk's header, unlike the size kept in AviChunk.
                w.put32(entry + 8, c.size + 8);
                w.put32(entry + 12, static_cast<std::uint32_t>(duration));
                w.put32(s.indx_offset + 8 + 4, segment_no + 1);
            }
        }
        w.close(movi);
        return movi_base;
    };

    const std::size_t movi_offset = write_movi(0, seg1);
    if (o.idx1) {
        const std::size_t c = w.open("idx1");
        // Unlike the OpenDML entries, these lead to the chunk's header: the first chunk directly
        // follows the type field and gets offset 4.
        const std::size_t movi_type = movi_offset + 8; // offsets count from the 'movi' type field
        for (const IndexEntry& e : idx1) {
            w.fourcc(e.id);
            w.u32(e.key ? 0x10u : 0u);
            w.u32(static_cast<std::uint32_t>(e.header_offset - movi_type));
            w.u32(e.size);
        }
        w.close(c);
    }
    w.close(riff);
    // The second segment is a RIFF chunk of its own, so it can begin only after the first is
    // closed. With a single frame there is nothing left for it.
    if (o.opendml && seg1 < o.frames) {
        segment_no = 1;
        const std::size_t avix = w.open("RIFF", "AVIX");
        write_movi(seg1, o.frames);
        w.close(avix);
    }
    // img is a member and not a local variable, so without std::move the whole file image would be
    // copied.
    return std::move(w.img);
}

// Replaces a file that is already there. Failure to create it throws, so callers have no result to
// check.
void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    if (!f)
        throw std::runtime_error("cannot create " + path);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!f)
        throw std::runtime_error("cannot write " + path);
}

void WriteAviFile(const std::string& path, const AviOptions& options)
{
    WriteBytes(path, BuildAvi(options).bytes);
}

} // namespace avitest
