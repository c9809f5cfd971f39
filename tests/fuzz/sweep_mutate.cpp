// Makes the files of the mutation sweep: each one a seed AVI with one to three damages of the
// kinds real files show (a chunk size that lies, an odd frame size, a renamed chunk, flipped
// bytes in the header or the frame data, a cut). Deterministic for a given random seed.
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

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Chunk {
    std::size_t offset;
    std::string id;     // "LIST:hdrl" for lists, the fourcc otherwise
};

std::uint32_t Get32(const Bytes& b, std::size_t at)
{
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

void Put32(Bytes& b, std::size_t at, std::uint32_t v)
{
    if (at + 4 > b.size())
        return;
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The chunk tree as the sizes say, within the file; frame chunks of movi only the first few.
void Walk(const Bytes& b, std::size_t at, std::size_t end, int depth, std::vector<Chunk>& out)
{
    int in_list = 0;
    while (at + 8 <= end && depth < 4) {
        const std::string id(b.begin() + at, b.begin() + at + 4);
        const std::uint64_t size = Get32(b, at + 4);
        const bool list = id == "RIFF" || id == "LIST";
        if (list && at + 12 <= end) {
            const std::string type(b.begin() + at + 8, b.begin() + at + 12);
            out.push_back({at, "LIST:" + type});
            Walk(b, at + 12, static_cast<std::size_t>(std::min<std::uint64_t>(end, at + 8 + size)), depth + 1, out);
        } else if (in_list++ < 24) {
            out.push_back({at, id});
        }
        at += 8 + size + (size & 1);
    }
}

const std::uint32_t kOddSizes[] = {0, 1, 0xFFFF, 0x7FFFFFFF, 0x80000000u, 0xFFFFFFFFu};

std::size_t FindChunk(const std::vector<Chunk>& chunks, const std::string& id)
{
    for (const Chunk& c : chunks)
        if (c.id == id)
            return c.offset;
    return SIZE_MAX;
}

std::string Mutate(Bytes& b, std::mt19937& rng)
{
    std::vector<Chunk> chunks;
    Walk(b, 0, b.size(), 0, chunks);
    auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
    if (chunks.empty() || b.size() < 64)
        return "none";
    std::size_t hdrl_end = b.size();
    for (const Chunk& c : chunks)
        if (c.id == "LIST:movi") {
            hdrl_end = c.offset;
            break;
        }
    switch (pick(9)) {
    case 0:
    case 1: {   // a chunk size that lies
        const Chunk& c = chunks[pick(chunks.size())];
        const std::uint32_t len = static_cast<std::uint32_t>(b.size());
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
        const std::size_t base = at + 8 + (avih ? 32 : 4);
        const std::size_t which = pick(3);   // the width, the height or both
        const std::uint32_t v = kOddSizes[pick(std::size(kOddSizes))];
        if (which != 1)
            Put32(b, base, v);
        if (which != 0)
            Put32(b, base + 4, which == 2 ? kOddSizes[pick(std::size(kOddSizes))] : v);
        return std::string(avih ? "avih" : "strf") + "_size=" + std::to_string(v);
    }
    case 3: {   // a stream header field: rate, scale, length, start
        const std::size_t at = FindChunk(chunks, "strh");
        if (at == SIZE_MAX)
            return "none";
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
        std::copy(n, n + 4, b.begin() + static_cast<std::ptrdiff_t>(c.offset));
        return "rename:" + c.id;
    }
    case 5:
    case 6: {   // flipped bytes in the header
        const int n = 1 + static_cast<int>(pick(16));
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
        const std::size_t at = 12 + pick(b.size() - 12);
        b.resize(at);
        return "cut:" + std::to_string(at);
    }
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
    std::vector<std::pair<std::string, Bytes>> seeds;
    for (int i = 4; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        Bytes b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (b.size() >= 64)
            seeds.emplace_back(std::filesystem::path(argv[i]).stem().string(), std::move(b));
    }
    if (seeds.empty()) {
        std::fprintf(stderr, "sweep_mutate: no seed file\n");
        return 1;
    }
    std::filesystem::create_directories(out);
    std::ofstream log(out / "mutations.tsv");
    for (int n = 0; n < count; ++n) {
        const auto& [name, bytes] = seeds[static_cast<std::size_t>(n) % seeds.size()];
        Bytes b = bytes;
        std::string what;
        const int damages = 1 + static_cast<int>(rng() % 3);
        for (int d = 0; d < damages && b.size() >= 64; ++d)
            what += (d ? "," : "") + Mutate(b, rng);
        char file[32];
        std::snprintf(file, sizeof file, "m%05d.avi", n);
        std::ofstream(out / file, std::ios::binary).write(reinterpret_cast<const char*>(b.data()),
                                                          static_cast<std::streamsize>(b.size()));
        log << file << '\t' << name << '\t' << what << '\n';
    }
    return 0;
}
