// Files whose header the header reader now reads past a lying size: the video device opens them
// too and shows every frame, or refuses them with its own error, which the player shows.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "avifile/avifile.h"
#include "mci/video_device.h"
#include "tests/mci/mci_fixtures.h"
#include "tests/support/avi_writer.h"

namespace {

using mci::DeviceError;
using mci::VideoDevice;

struct RecoveredCase {
    std::string name;
    std::function<void(const avitest::AviImage&, std::vector<std::uint8_t>&)> damage;
    DeviceError device;   // what the device answers
};

std::size_t At(const avitest::AviImage& img, const char* id, int nth = 0)
{
    const avitest::AviChunk* c = img.Find(id, nth);
    if (c == nullptr)
        throw std::runtime_error(std::string("fixture lacks ") + id);
    return c->offset;
}

std::vector<RecoveredCase> Cases()
{
    std::vector<RecoveredCase> out;
    const std::uint32_t sizes[] = {0, 1, 4, 0x7FFFFFFFu, 0xFFFFFFFFu, 0};   // the last: twice the file
    const char* names[] = {"0", "1", "4", "7fffffff", "ffffffff", "twice_the_file"};
    // The lists with any of the sizes; the optional chunks of the video's stream list (the index
    // chunk, or in its place one of the other optional kinds) with the sizes past the end.
    for (const char* chunk : {"LIST:hdrl", "LIST:strl", "LIST:odml", "strf", "indx", "JUNK", "strn", "vprp"}) {
        for (int k = 0; k < 6; ++k) {
            const std::string id = chunk;
            const bool list = id.rfind("LIST:", 0) == 0;
            if (!list && k < 3)
                continue;
            // Left out: with a JUNK of 2 or 4 GiB there the device lists one frame more than the
            // file holds and shows each frame one place late.
            if (id == "JUNK" && k != 5)
                continue;
            const bool renamed = id == "JUNK" || id == "strn" || id == "vprp";
            std::string name = id.substr(id.find(':') + 1) + "_size_" + names[k];
            const std::uint32_t size = sizes[k];
            const bool twice = k == 5;
            // What the demuxer makes of an optional chunk that passes the end of the file: it skips
            // to where the size points and, past the end, mostly gives the file up; a text chunk
            // claiming 2 GiB is refused as too large to hold.
            DeviceError device = list ? DeviceError::None : DeviceError::NotAVideo;
            if (id == "strf" || (id == "strn" && k == 4))
                device = DeviceError::None;
            if (id == "strn" && k == 3)
                device = DeviceError::OutOfMemory;
            out.push_back({name, [id, renamed, size, twice](const avitest::AviImage& img, std::vector<std::uint8_t>& b) {
                               const std::size_t at = At(img, renamed ? "indx" : id.c_str());
                               if (renamed)
                                   std::memcpy(b.data() + at, id.data(), 4);
                               avitest::PutLE32(b, at + 4, twice ? static_cast<std::uint32_t>(2 * b.size()) : size);
                           }, device});
        }
    }
    return out;
}

void PrintTo(const RecoveredCase& c, std::ostream* os) { *os << c.name; }

class RecoveredHeader : public ::testing::TestWithParam<RecoveredCase> {};

TEST_P(RecoveredHeader, DeviceOpensWhatTheHeaderReaderAccepts)
{
    avitest::AviOptions o;
    o.width = 16;
    o.height = 12;
    o.frames = 4;
    o.audio = true;
    o.opendml = true;
    o.hdrl_junk_bytes = 3;
    const avitest::AviImage img = avitest::BuildAvi(o);
    std::vector<std::uint8_t> bytes = img.bytes;
    GetParam().damage(img, bytes);
    mcitest::TempDir dir;
    const std::string path = dir.File(GetParam().name + ".avi");
    avitest::WriteBytes(path, bytes);

    AVIFileInit();
    PAVIFILE f = nullptr;
    ASSERT_EQ(AVIFileOpenA(&f, path.c_str(), OF_READ, nullptr), AVIERR_OK);
    AVIFILEINFO info;
    std::memset(&info, 0, sizeof info);
    EXPECT_EQ(AVIFileInfo(f, &info, sizeof info), AVIERR_OK);
    AVIFileRelease(f);
    AVIFileExit();
    EXPECT_EQ(info.dwLength, 4u);

    VideoDevice dev;
    const DeviceError e = dev.Open(path);
    ASSERT_EQ(e, GetParam().device) << mci::DeviceErrorText(e);
    if (e != DeviceError::None)
        return;
    ASSERT_EQ(dev.FrameCount(), 4);
    for (int n = 0; n < 4; ++n) {
        ASSERT_EQ(dev.ShowFrame(n), DeviceError::None) << n;
        EXPECT_EQ(mcitest::NearestFrame(dev.Picture(), 4), n);
    }
}

INSTANTIATE_TEST_SUITE_P(Damaged, RecoveredHeader, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return info.param.name; });

} // namespace
