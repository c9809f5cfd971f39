// Makes the files of the mutation sweep: each one a seed file with one to three damages of the
// kinds real files show, by what the seed holds. AVI: a chunk size that lies, an odd frame size,
// a renamed chunk, flipped bytes in the header or the frame data, a cut. MP4 and MOV: box sizes,
// sample table counts and entries, edit lists, fragment headers, header fields, renamed boxes.
// Matroska and WebM: element sizes and ids, block and cluster timestamps (to the limits of 64
// bits), cues, header fields. Flips and cuts for all. Deterministic for a given random seed.
// usage: sweep_mutate <out folder> <count> <random seed> <seed file>...
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "tests/support/container_edit.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// An entry points at the chunk's header, so its size field is at offset + 4 and its payload at
// offset + 8.
struct Chunk {
    std::size_t offset;
    std::string id;     // "LIST:hdrl" for lists, the fourcc otherwise
};

// Little-endian, as RIFF stores its sizes. There is no bounds check here, so the caller must know
// that four bytes follow `at`. The top byte is cast first so that its shift stays unsigned.
std::uint32_t Get32(const Bytes& b, std::size_t at)
{
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

void Put32(Bytes& b, std::size_t at, std::uint32_t v)
{
    // The damages below add fixed field offsets to a chunk's place without looking at the chunk's
    // length, so a field that would run past the end of the file is left unwritten.
    if (at + 4 > b.size())
        return;
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The chunk tree as the sizes say, within the file; frame chunks of movi only the first few.
void Walk(const Bytes& b, std::size_t at, std::size_t end, int depth, std::vector<Chunk>& out)
{
    // Counts the plain chunks of this one call, so each list has its own limit of 24. Lists are
    // neither counted nor limited.
    int in_list = 0;
    while (at + 8 <= end && depth < 4) {
        const std::string id(b.begin() + at, b.begin() + at + 4);
        // Held in 64 bits so that adding a lying size near 4 GiB to the offset does not wrap and
        // send the walk backwards.
        const std::uint64_t size = Get32(b, at + 4);
        const bool list = id == "RIFF" || id == "LIST";
        if (list && at + 12 <= end) {
            const std::string type(b.begin() + at + 8, b.begin() + at + 12);
            out.push_back({at, "LIST:" + type});
            // A list's size also covers its four-byte type, so the end counts from at + 8 while
            // the children start at at + 12. A list of size 4 thus has no children. The end is
            // clamped to the parent's, which keeps reads inside the file.
            Walk(b, at + 12, static_cast<std::size_t>(std::min<std::uint64_t>(end, at + 8 + size)), depth + 1, out);
        } else if (in_list++ < 24) {
            out.push_back({at, id});
        }
        // RIFF pads odd chunks to an even length: a size of 5 moves on by 8 + 5 + 1 = 14 bytes.
        // Even a size of 0 moves on by 8, so the loop ends.
        at += 8 + size + (size & 1);
    }
}

const std::uint32_t kOddSizes[] = {0, 1, 0xFFFF, 0x7FFFFFFF, 0x80000000u, 0xFFFFFFFFu};

// Gives the first match in file order, so with several streams it is the first stream header or
// format that gets damaged. SIZE_MAX means there is none.
std::size_t FindChunk(const std::vector<Chunk>& chunks, const std::string& id)
{
    for (const Chunk& c : chunks)
        if (c.id == id)
            return c.offset;
    return SIZE_MAX;
}

// Does one damage in place and returns its label for the log, or "none" where the drawn damage
// does not fit this file.
std::string Mutate(Bytes& b, std::mt19937& rng)
{
    std::vector<Chunk> chunks;
    // The tree is read again for each damage, so a second damage works on the sizes the first one
    // left behind.
    Walk(b, 0, b.size(), 0, chunks);
    // n must be at least 1, since n - 1 wraps at 0. How the distribution maps random numbers is up
    // to the standard library, so the same random seed repeats the same files only with the same
    // library.
    auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
    if (chunks.empty() || b.size() < 64)
        return "none";
    // Headers are taken to be all that lies before the first movi list. Without one they are the
    // whole file, and the frame data damage below then returns "none".
    std::size_t hdrl_end = b.size();
    for (const Chunk& c : chunks)
        if (c.id == "LIST:movi") {
            hdrl_end = c.offset;
            break;
        }
    // Two case labels on one damage double its chance: a lying size comes up 2 times in 9, and a
    // cut, the default, once.
    switch (pick(9)) {
    case 0:
    case 1: {   // a chunk size that lies
        const Chunk& c = chunks[pick(chunks.size())];
        const std::uint32_t len = static_cast<std::uint32_t>(b.size());
        // The size len - offset counts from the chunk's header, not its payload, so it ends 8
        // bytes past the file: with len 1000 and offset 200 the payload runs from 208 to 1008. The
        // random value is drawn even when another one is picked.
        const std::uint32_t sizes[] = {0, 1, 2, 3, 4, 0x7FFFFFFF, 0xFFFFFFFFu, 2 * len, len - static_cast<std::uint32_t>(c.offset),
                                       Get32(b, c.offset + 4) + 1, Get32(b, c.offset + 4) / 2, static_cast<std::uint32_t>(rng())};
        const std::uint32_t v = sizes[pick(std::size(sizes))];
        Put32(b, c.offset + 4, v);
        return "size:" + c.id + "=" + std::to_string(v);
    }
    case 2: {   // an odd frame size in the main header or the stream format
        const bool avih = pick(2) == 0;
        const std::size_t at = FindChunk(chunks, avih ? "avih" : "strf");
        if (at == SIZE_MAX)
            return "none";
        // Skips the 8 bytes of id and size, then goes to the width: 32 bytes into the main header,
        // or 4 into the bitmap header, after its own size field. The height follows in the next
        // four bytes.
        const std::size_t base = at + 8 + (avih ? 32 : 4);
        const std::size_t which = pick(3);   // the width, the height or both
        const std::uint32_t v = kOddSizes[pick(std::size(kOddSizes))];
        if (which != 1)
            Put32(b, base, v);
        // When both change, the height draws a value of its own. The label below then shows only
        // the width's value.
        if (which != 0)
            Put32(b, base + 4, which == 2 ? kOddSizes[pick(std::size(kOddSizes))] : v);
        return std::string(avih ? "avih" : "strf") + "_size=" + std::to_string(v);
    }
    case 3: {   // a stream header field: rate, scale, length, start
        const std::size_t at = FindChunk(chunks, "strh");
        if (at == SIZE_MAX)
            return "none";
        // Offsets from the payload of the stream header: scale, rate, start, length, suggested
        // buffer size and sample size.
        const std::size_t fields[] = {20, 24, 28, 32, 36, 44};
        const std::uint32_t values[] = {0, 1, 0x7FFFFFFF, 0x80000000u, 0xFFFFFFFFu, static_cast<std::uint32_t>(rng())};
        const std::size_t f = fields[pick(std::size(fields))];
        Put32(b, at + 8 + f, values[pick(std::size(values))]);
        return "strh_field" + std::to_string(f);
    }
    case 4: {   // a renamed chunk
        const Chunk& c = chunks[pick(chunks.size())];
        const char* names[] = {"JUNK", "xxxx", "LIST", "strn", "vprp", "idx1", "\0\0\0\0"};
        const char* n = names[pick(std::size(names))];
        // Copies exactly four bytes and does not stop at a zero, so each name needs at least four.
        // For a list this replaces the RIFF or LIST word, not the type after it.
        std::copy(n, n + 4, b.begin() + static_cast<std::ptrdiff_t>(c.offset));
        return "rename:" + c.id;
    }
    case 5:
    case 6: {   // flipped bytes in the header
        const int n = 1 + static_cast<int>(pick(16));
        // The mask is 1 to 255, never 0, so each flip changes its byte, though two flips may hit
        // the same one. The floor of 16 keeps the range usable when movi is at the very start.
        for (int i = 0; i < n; ++i)
            b[pick(std::max<std::size_t>(hdrl_end, 16))] ^= static_cast<std::uint8_t>(1 + pick(255));
        return "flip_header:" + std::to_string(n);
    }
    case 7: {   // flipped bytes in the frame data
        if (hdrl_end + 1 >= b.size())
            return "none";
        const int n = 1 + static_cast<int>(pick(64));
        for (int i = 0; i < n; ++i)
            b[hdrl_end + pick(b.size() - hdrl_end)] ^= static_cast<std::uint8_t>(1 + pick(255));
        return "flip_data:" + std::to_string(n);
    }
    default: {   // a cut
        // Keeps between 12 and size - 1 bytes: the 12 bytes of the RIFF header stay and at least
        // one byte goes.
        const std::size_t at = 12 + pick(b.size() - 12);
        b.resize(at);
        return "cut:" + std::to_string(at);
    }
    }
}

// Values that a field of `bytes` bytes holds at its limits, or that lie about a count `was`.
std::uint64_t OddValue(std::mt19937& rng, int bytes, std::uint64_t was)
{
    // Shifting a 64-bit value by 64 is undefined, so the full width has its own case. For 2 bytes
    // this gives 0xFFFF.
    const std::uint64_t all = bytes >= 8 ? UINT64_MAX : (std::uint64_t{1} << (8 * bytes)) - 1;
    const std::uint64_t values[] = {0, 1, all, all >> 1, (all >> 1) + 1, was + 1, was * 2, was / 2,
                                    was - 1, static_cast<std::uint64_t>(rng()) << 32 | rng()};
    // The mask wraps results to the field's width: in one byte, a count of 0 less 1 becomes 255,
    // and 200 doubled becomes 400 - 256 = 144.
    return values[std::uniform_int_distribution<std::size_t>(0, std::size(values) - 1)(rng)] & all;
}

std::string FlipBytes(Bytes& b, std::size_t from, std::size_t to, int most, std::mt19937& rng, const char* what)
{
    // The range is half-open and needs at least two bytes. A file without an mdat box or a cluster
    // passes an empty range at its end and gets "none" here.
    if (to <= from + 1 || to > b.size()) return "none";
    const int n = 1 + static_cast<int>(rng() % static_cast<unsigned>(most));
    for (int i = 0; i < n; ++i)
        b[from + rng() % (to - from)] ^= static_cast<std::uint8_t>(1 + rng() % 255);
    return std::string(what) + ":" + std::to_string(n);
}

std::string Cut(Bytes& b, std::mt19937& rng)
{
    // Cut anywhere, cut within the first bytes (a header left half-written), or cut in half.
    const unsigned how = rng() % 4;
    // One time in four 4 to 63 bytes stay, one in four half the file, otherwise 12 to size - 1.
    // The size must be above 12, which the callers' check for 64 bytes ensures.
    std::size_t at = how == 0 ? 4 + rng() % 60 : how == 1 ? b.size() / 2 : 12 + rng() % (b.size() - 12);
    at = std::min(at, b.size() - 1);
    b.resize(at);
    return "cut:" + std::to_string(at);
}

// A table box: where its entry count sits, and the size of an entry after it.
struct Table {
    const char* type;
    // Usually 4, past the version and flags. In stsz and stz2 another four-byte field comes before
    // the count, hence 8.
    std::size_t count_at;   // from the payload
    // 0 marks a table without a fixed whole-byte entry size. Such a type must stay out of the
    // entry damage in MutateMp4, which divides by this number.
    std::size_t entry;      // bytes
};
const Table kTables[] = {{"stsz", 8, 4}, {"stz2", 8, 0}, {"stco", 4, 4}, {"co64", 4, 8}, {"stts", 4, 8},
                         {"ctts", 4, 8}, {"stss", 4, 4}, {"stsc", 4, 12}, {"elst", 4, 12}, {"trun", 4, 0},
                         {"sdtp", 0, 0}, {"stsd", 4, 0}};

std::string MutateMp4(Bytes& b, std::mt19937& rng)
{
    using cedit::Box;
    const std::vector<Box> boxes = cedit::Boxes(b);
    auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
    if (boxes.empty() || b.size() < 64) return "none";
    // The pointers lead into `boxes`, which is not changed after parsing, so they hold until the
    // function returns.
    const auto of = [&](const std::vector<std::string>& types) {
        std::vector<const Box*> r;
        for (const Box& x : boxes)
            if (std::find(types.begin(), types.end(), x.type) != types.end()) r.push_back(&x);
        return r;
    };
    const auto field = [&](const Box& x, std::size_t at, int bytes, const std::string& what) {
        // A field that does not lie wholly within its box is left alone, so the cases below can
        // use fixed offsets without checking whether this box is long enough for them.
        if (x.Payload() + at + static_cast<std::size_t>(bytes) > x.End()) return std::string("none");
        const std::uint64_t v = OddValue(rng, bytes, cedit::GetBE(b, x.Payload() + at, bytes));
        cedit::PutBE(b, x.Payload() + at, bytes, v);
        return x.type + "." + what + "=" + std::to_string(v);
    };
    std::size_t mdat_at = b.size(), mdat_end = b.size();
    for (const Box& x : boxes)
        if (x.type == "mdat") {
            mdat_at = x.Payload();
            mdat_end = x.End();
            break;
        }
    switch (pick(13)) {
    case 0:
    case 1: {   // a box size that lies
        const Box& x = boxes[pick(boxes.size())];
        // The copy has a header length of 0, so that offsets count from the box's first byte
        // instead of its payload. A 16-byte header holds the real size in the 8 bytes after the
        // type; otherwise it is in the first four.
        if (x.header == 16) return field(Box{x.offset, 0, x.size, x.type, x.parent, x.depth}, 8, 8, "size64");
        return field(Box{x.offset, 0, x.size, x.type, x.parent, x.depth}, 0, 4, "size");
    }
    case 2: {   // a table's entry count
        std::vector<const Box*> tables;
        for (const Table& t : kTables)
            for (const Box* x : of({t.type}))
                if (t.type != std::string("sdtp")) tables.push_back(x);
        if (tables.empty()) return "none";
        const Box& x = *tables[pick(tables.size())];
        // The search always finds a row, because the candidates were collected from this same
        // table.
        const Table& t = *std::find_if(std::begin(kTables), std::end(kTables), [&](const Table& k) { return x.type == k.type; });
        return field(x, t.count_at, 4, "count");
    }
    case 3:
    case 4: {   // an entry of a sample table
        std::vector<const Box*> tables = of({"stsz", "stco", "co64", "stts", "ctts", "stss", "stsc"});
        if (tables.empty()) return "none";
        const Box& x = *tables[pick(tables.size())];
        // Each type in the list above needs a row in kTables, as the result is used without a
        // check for the end.
        const Table& t = *std::find_if(std::begin(kTables), std::end(kTables), [&](const Table& k) { return x.type == k.type; });
        const std::size_t first = t.count_at + 4;
        // Room for one entry is required, which also keeps the subtraction below from wrapping.
        if (x.Payload() + first + t.entry > x.End()) return "none";
        // Counted from the room in the box, not from its count field, which an earlier damage may
        // have changed. An stsc payload of 56 bytes gives (56 - 8) / 12 = 4 entries.
        const std::size_t entries = (x.End() - x.Payload() - first) / t.entry;
        const std::size_t e = pick(std::max<std::size_t>(std::min<std::size_t>(entries, 64), 1));
        const int width = t.entry == 8 && x.type == "co64" ? 8 : 4;
        // Picks one four-byte field of the entry. For stsc that is 0, 4 or 8, so entry 2 with 4
        // lands at 8 + 24 + 4 = 36 in the payload.
        const std::size_t within = width == 8 ? 0 : 4 * pick(t.entry / 4);
        return field(x, first + e * t.entry + within, width, "entry" + std::to_string(e));
    }
    case 5: {   // an edit list: its segment's duration, media time or rate
        std::vector<const Box*> lists = of({"elst"});
        if (lists.empty()) return "none";
        const Box& x = *lists[pick(lists.size())];
        const bool v1 = b[x.Payload()] == 1;
        // Only the first edit is touched. Version 1 has its fields at 8, 16 and 24, version 0 at
        // 8, 12 and 16. The rate is four bytes wide in both, so at 24 the width drops from 8 to 4.
        const std::size_t at = 8 + (v1 ? pick(3) * 8 : pick(3) * 4);
        return field(x, at, v1 && at < 24 ? 8 : 4, "edit");
    }
    case 6: {   // a fragment's header: track, defaults, run count and offset, base decode time
        std::vector<const Box*> frags = of({"tfhd", "trun", "tfdt", "mehd", "trex"});
        if (frags.empty()) return "none";
        const Box& x = *frags[pick(frags.size())];
        if (x.type == "tfdt") return field(x, 4, b[x.Payload()] == 1 ? 8 : 4, "decode_time");
        if (x.type == "trun" && pick(2) == 0) {   // the per-sample fields
            const std::uint32_t flags = static_cast<std::uint32_t>(cedit::GetBE(b, x.Payload(), 4)) & 0xFFFFFF;
            // The per-sample fields start after the sample count and two optional fields, the data
            // offset (flag 1) and the first sample's flags (flag 4).
            std::size_t at = 8 + (flags & 1 ? 4 : 0) + (flags & 4 ? 4 : 0);
            // Each of the four bits in 0xF00 adds a four-byte field to every sample. Flags 0x305
            // give a start of 16 and 8 bytes per sample, so the second field of sample 3 is at 16
            // + 24 + 4 = 44.
            const std::size_t per = 4 * static_cast<std::size_t>(__builtin_popcount(flags & 0xF00));
            if (per == 0) return "none";
            at += per * pick(8) + 4 * pick(per / 4);
            return field(x, at, 4, "sample");
        }
        if (x.type == "trun") return field(x, 4 + 4 * pick(3), 4, "run");
        return field(x, 4 + 4 * pick(5), 4, "field");
    }
    case 7: {   // a header field: time scale, duration, picture size
        std::vector<const Box*> heads = of({"mdhd", "mvhd", "tkhd", "stsd", "hdlr"});
        if (heads.empty()) return "none";
        const Box& x = *heads[pick(heads.size())];
        const bool v1 = b[x.Payload()] == 1;
        // Version 1 widens the two dates before the time scale from 4 to 8 bytes each, which moves
        // it from 12 to 20. The duration follows it and is itself 8 bytes wide there.
        if (x.type == "mdhd" || x.type == "mvhd")
            return pick(2) == 0 ? field(x, v1 ? 20 : 12, 4, "timescale") : field(x, v1 ? 24 : 16, v1 ? 8 : 4, "duration");
        if (x.type == "tkhd") return field(x, (v1 ? 88 : 76) + 4 * pick(2), 4, "size");
        // Skips version, flags and entry count (8 bytes), then 32 bytes of the first sample entry,
        // to its 16-bit width and height.
        if (x.type == "stsd") return field(x, 8 + 32 + 2 * pick(2), 2, "picture");
        return field(x, 8, 4, "handler");
    }
    case 8: {   // a renamed box
        const Box& x = boxes[pick(boxes.size())];
        const char* names[] = {"free", "xxxx", "moov", "trak", "mdat", "skip", "\0\0\0\0", "stbl", "moof"};
        const char* n = names[pick(std::size(names))];
        // In MP4 the type comes after the four-byte size, whereas an AVI chunk begins with its id.
        std::copy(n, n + 4, b.begin() + static_cast<std::ptrdiff_t>(x.offset + 4));
        return "rename:" + x.type;
    }
    case 9: {   // flipped bytes in the index and headers
        std::vector<const Box*> moov = of({"moov", "moof"});
        if (moov.empty()) return "none";
        const Box& x = *moov[pick(moov.size())];
        return FlipBytes(b, x.offset, x.End(), 16, rng, "flip_header");
    }
    case 10:
        return FlipBytes(b, mdat_at, mdat_end, 64, rng, "flip_data");
    default:
        return Cut(b, rng);
    }
}

std::string MutateMatroska(Bytes& b, std::mt19937& rng)
{
    namespace mkv = cedit::mkv;
    using cedit::Element;
    const std::vector<Element> all = cedit::Elements(b);
    auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
    if (all.empty() || b.size() < 64) return "none";
    // Gives indexes, not pointers, because SetUint64 takes an element by its index.
    const auto of = [&](std::initializer_list<std::uint32_t> ids) {
        std::vector<std::size_t> r;
        for (std::size_t i = 0; i < all.size(); ++i)
            if (std::find(ids.begin(), ids.end(), all[i].id) != ids.end()) r.push_back(i);
        return r;
    };
    const auto hex = [](std::uint32_t id) {
        char s[16];
        std::snprintf(s, sizeof s, "%X", id);
        return std::string(s);
    };
    // An unsigned element at its limits: in its own width, or widened to 64 bits.
    const auto number = [&](std::size_t i, const char* what) {
        const Element& e = all[i];
        if (e.size == 0 || e.size > 8) return std::string("none");
        if (pick(3) == 0) {
            const std::uint64_t extremes[] = {static_cast<std::uint64_t>(INT64_MAX), std::uint64_t{1} << 63, UINT64_MAX,
                                              std::uint64_t{1} << 62, (std::uint64_t{1} << 63) + 1};
            const std::uint64_t v = extremes[pick(std::size(extremes))];
            // Both callers return straight after this and the next damage parses the file again,
            // so no offset in `all` is used once the element has been widened.
            cedit::SetUint64(b, i, v);
            return std::string(what) + "64=" + std::to_string(v);
        }
        const int width = static_cast<int>(e.size);
        const std::uint64_t v = OddValue(rng, width, cedit::GetBE(b, e.Data(), width));
        cedit::PutBE(b, e.Data(), width, v);
        return std::string(what) + "=" + std::to_string(v);
    };
    std::size_t first_cluster = b.size();
    for (const Element& e : all)
        if (e.id == mkv::kCluster) {
            first_cluster = e.offset;
            break;
        }
    switch (pick(12)) {
    case 0:
    case 1: {   // an element size that lies
        const Element& e = all[pick(all.size())];
        // A size of n bytes has 7 * n value bits, and all ones is reserved for an unknown size.
        // The largest real size is thus 126 in one byte and 16382 in two.
        const std::uint64_t most = (std::uint64_t{1} << (7 * e.size_len)) - 2;
        const std::uint64_t sizes[] = {0, 1, e.size + 1, e.size / 2, e.size - 1, most, most + 1 /* unknown */,
                                       static_cast<std::uint64_t>(rng()) & most};
        const std::uint64_t v = sizes[pick(std::size(sizes))];
        // Values above `most`, including the wrapped e.size - 1 of an empty element, are written
        // as the unknown size: the length marker followed by all ones, 0xFF in one byte and 0x7FFF
        // in two. The label still shows the value drawn.
        if (!cedit::PutSize(b, e.offset + e.id_len, e.size_len, std::min(v, most)) || v > most)
            cedit::PutBE(b, e.offset + e.id_len, static_cast<int>(e.size_len), (std::uint64_t{1} << (7 * e.size_len + 1)) - 1);
        return "size:" + hex(e.id) + "=" + std::to_string(v);
    }
    case 2: {   // an element id changed: to another element's, to Void, or bits flipped
        const Element& e = all[pick(all.size())];
        const std::uint32_t same[] = {mkv::kSimpleBlock, mkv::kBlockGroup, mkv::kClusterTimestamp, mkv::kVoid,
                                      mkv::kTrackEntry, mkv::kCuePoint, mkv::kTrackNumber, mkv::kCodecId};
        const std::uint32_t four[] = {mkv::kCluster, mkv::kCues, mkv::kTracks, mkv::kInfo, mkv::kSeekHead, 0x1F43B676};
        // The top bit is left out of the draw. In a one-byte id it is the length marker, so 0xA3
        // may become 0xA2 but stays one byte long. In longer ids the marker is a lower bit and can
        // be hit, which changes the length a reader sees.
        std::uint32_t to = e.id ^ (1u << pick(8 * e.id_len - 1));
        // Replacements have the same length as the old id, so the size field and the data stay
        // where they are.
        if (e.id_len == 1 && pick(2) == 0) to = same[pick(std::size(same))];
        if (e.id_len == 4 && pick(2) == 0) to = four[pick(std::size(four))];
        cedit::PutBE(b, e.offset, static_cast<int>(e.id_len), to);
        return "id:" + hex(e.id) + "=" + hex(to);
    }
    case 3:
    case 4: {   // a block's timestamp, relative to its cluster, or its flags
        const std::vector<std::size_t> blocks = of({mkv::kSimpleBlock, mkv::kBlock});
        if (blocks.empty()) return "none";
        const Element& e = all[blocks[pick(std::min<std::size_t>(blocks.size(), 64))]];
        const std::size_t track = static_cast<std::size_t>(cedit::VintLength(b[e.Data()]));
        // A block starts with the track number, two bytes of time and one of flags. With a
        // one-byte track number the time is at 1 and the flags are at 3, so at least four bytes
        // are needed.
        if (track == 0 || e.size < track + 3) return "none";
        if (pick(4) == 0) {
            b[e.Data() + track + 2] ^= static_cast<std::uint8_t>(1u << pick(8));
            return "block_flags";
        }
        const std::uint16_t times[] = {0x7FFF, 0x8000, 0xFFFF, 0, 1, static_cast<std::uint16_t>(rng())};
        const std::uint16_t v = times[pick(std::size(times))];
        cedit::PutBE(b, e.Data() + track, 2, v);
        // The time is a signed 16-bit number, so the label shows 0x8000 as -32768 and 0xFFFF as
        // -1.
        return "block_time=" + std::to_string(static_cast<std::int16_t>(v));
    }
    case 5: {   // a cluster's timestamp
        const std::vector<std::size_t> times = of({mkv::kClusterTimestamp});
        if (times.empty()) return "none";
        return number(times[pick(times.size())], "cluster_time");
    }
    case 6: {   // a cue: its time, track or positions
        const std::vector<std::size_t> cues = of({mkv::kCueTime, mkv::kCueTrack, mkv::kCueClusterPosition, mkv::kCueRelativePosition});
        if (cues.empty()) return "none";
        const std::size_t i = cues[pick(cues.size())];
        return number(i, ("cue" + hex(all[i].id)).c_str());
    }
    case 7: {   // a header field: time unit, frame duration, picture size, track number, delay
        // The list mixes types: the duration is a float and the reference block is signed. All are
        // changed as raw unsigned bits, so a float's value jumps in ways the label's number does
        // not show.
        const std::vector<std::size_t> heads = of({mkv::kTimestampScale, mkv::kDefaultDuration, mkv::kPixelWidth,
                                                   mkv::kPixelHeight, mkv::kTrackNumber, mkv::kCodecDelay,
                                                   mkv::kDuration, mkv::kTrackType, mkv::kBlockDuration,
                                                   mkv::kReferenceBlock, mkv::kSeekPosition});
        if (heads.empty()) return "none";
        const std::size_t i = heads[pick(heads.size())];
        return number(i, ("field" + hex(all[i].id)).c_str());
    }
    case 8:
        return FlipBytes(b, 0, first_cluster, 16, rng, "flip_header");
    case 9:
        return FlipBytes(b, first_cluster, b.size(), 64, rng, "flip_data");
    default:
        return Cut(b, rng);
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s <out folder> <count> <random seed> <seed file>...\n", argv[0]);
        return 2;
    }
    const std::filesystem::path out = argv[1];
    const int count = std::stoi(argv[2]);
    std::mt19937 rng(static_cast<std::uint32_t>(std::stoul(argv[3])));
    struct Seed {
        std::string name, ext;
        Bytes bytes;
        // Decided once from the undamaged bytes, so a damaged signature does not send the next
        // damage to another format's function.
        cedit::Kind kind;
    };
    std::vector<Seed> seeds;
    for (int i = 4; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        Bytes b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // What is neither MP4 nor Matroska gets the AVI damages, as every seed once did.
        const cedit::Kind kind = cedit::KindOf(b) == cedit::Kind::Other ? cedit::Kind::Avi : cedit::KindOf(b);
        // A seed below the 64 bytes the damage functions ask for is skipped without a message, and
        // so is a file that cannot be read, as it comes out empty.
        if (b.size() >= 64)
            seeds.push_back({std::filesystem::path(argv[i]).stem().string(), std::filesystem::path(argv[i]).extension().string(),
                             std::move(b), kind});
    }
    if (seeds.empty()) {
        std::fprintf(stderr, "sweep_mutate: no seed file\n");
        return 1;
    }
    std::filesystem::create_directories(out);
    std::ofstream log(out / "mutations.tsv");
    for (int n = 0; n < count; ++n) {
        // Seeds take turns: with three of them, files 0, 3 and 6 come from the first.
        const Seed& seed = seeds[static_cast<std::size_t>(n) % seeds.size()];
        Bytes b = seed.bytes;
        std::string what;
        const int damages = 1 + static_cast<int>(rng() % 3);
        // Damages add up on the same copy. A cut may leave fewer than 64 bytes, which ends the
        // loop early, so a file can show fewer damages than were drawn.
        for (int d = 0; d < damages && b.size() >= 64; ++d) {
            const std::string one = seed.kind == cedit::Kind::Avi   ? Mutate(b, rng)
                                    : seed.kind == cedit::Kind::Mp4 ? MutateMp4(b, rng)
                                                                    : MutateMatroska(b, rng);
            what += (d ? "," : "") + one;
        }
        char file[32];
        std::snprintf(file, sizeof file, "m%05d", n);
        const std::string file_name = file + seed.ext;
        // The temporary stream closes at the end of this statement, so the file's data is handed
        // over before its row goes into the log.
        std::ofstream(out / file_name, std::ios::binary).write(reinterpret_cast<const char*>(b.data()),
                                                          static_cast<std::streamsize>(b.size()));
        // The row lists the damages in the order they were done, "none" included.
        log << file_name << '\t' << seed.name << '\t' << what << '\n';
    }
    return 0;
}
