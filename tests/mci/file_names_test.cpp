// A file's name reaches FFmpeg as a file whatever it holds: a relative name with a colon is no
// protocol, for the picture and the sound alike.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include <unistd.h>

#include "mci/audio_stream.h"
#include "mci/container_device.h"
#include "mci/media_device.h"
#include "mci/video_device.h"
#include "tests/mci/mci_fixtures.h"
#include "tests/support/avi_writer.h"
#include "tests/support/media_writer.h"

namespace {

// Works in a folder for the test's length.
class InFolder {
public:
    // back_ is initialised before the body runs, so it holds the folder in use before the switch.
    // The working directory belongs to the whole process, so every relative path in it resolves in
    // dir until the destructor runs.
    explicit InFolder(const std::string& dir) : back_(std::filesystem::current_path()) { std::filesystem::current_path(dir); }
    ~InFolder()
    {
        // The error_code overload reports failure without throwing; an exception leaving a
        // destructor would end the test program.
        std::error_code ec;
        std::filesystem::current_path(back_, ec);
    }

private:
    std::filesystem::path back_;
};

// Returns the writer's own result, which the test compares with "". The 12 frames are the count
// the "container facts" case expects back.
std::string WriteMp4(const std::string& path)
{
    avitest::MediaOptions o;
    o.format = "mp4";
    o.encoder = "mpeg4";
    o.frames = 12;
    return avitest::WriteMediaFile(path, o);
}

// The AVI writer's call gives no result here, so success is judged by whether a regular file
// exists at path afterwards. The tone gives the "sound stream" case something to read.
std::string WriteAviWithSound(const std::string& path)
{
    avitest::AviOptions o;
    o.width = 16;
    o.height = 16;
    o.frames = 10;
    o.audio = true;
    o.audio_tone_hz = 1000;
    avitest::WriteAviFile(path, o);
    return std::filesystem::is_regular_file(path) ? "" : "cannot write " + path;
}

struct Case {
    std::string what;
    std::string name;   // relative, with a colon
    std::function<std::string(const std::string&)> write;
    // An empty string when the file opens by that name (and shows its first frame), else what failed.
    std::function<std::string(const std::string&)> open;
};

// Stops at the first step that fails and names it. The device comes by reference, so the factory's
// temporary can be passed: it lives until the full call expression ends.
std::string Shows(mci::MediaDevice& dev, const std::string& name)
{
    const mci::DeviceError e = dev.Open(name);
    if (e != mci::DeviceError::None) return "open: " + mci::DeviceErrorText(e);
    if (dev.ShowFrame(0) != mci::DeviceError::None) return "frame 0 does not show";
    return dev.Picture().isNull() ? "no picture" : "";
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Case;
// failures then print the case's label.
void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

class ColonNames : public ::testing::TestWithParam<Case> {};

TEST_P(ColonNames, OpenAsFiles)
{
    const Case& c = GetParam();
    mcitest::TempDir dir;
    ASSERT_EQ(c.write(dir.File(c.name)), "");
    // Declared after dir, so destroyed before it: the process has left the folder by the time
    // dir's destructor runs.
    InFolder here(dir.Path());
    // Shows that the bare name resolves from here, so a later failure to open is not down to a
    // missing file.
    ASSERT_TRUE(std::filesystem::is_regular_file(c.name));
    EXPECT_EQ(c.open(c.name), "") << c.what << ": " << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Paths, ColonNames,
    ::testing::Values(
        Case{"container device", "take1:final.mp4", WriteMp4,
             [](const std::string& n) {
                 mci::ContainerDevice dev;
                 return Shows(dev, n);
             }},
        Case{"container facts", "take1:final.mp4", WriteMp4,
             [](const std::string& n) {
                 mci::ContainerFacts f;
                 const mci::DeviceError e = mci::ReadContainerFacts(n, &f);
                 if (e != mci::DeviceError::None) return "facts: " + mci::DeviceErrorText(e);
                 return f.frames == 12 ? std::string() : "frames: " + std::to_string(f.frames);
             }},
        Case{"device the factory picks", "take2:cut.mp4", WriteMp4,
             [](const std::string& n) { return Shows(*mci::CreateMediaDevice(n), n); }},
        Case{"AVI device", "take1:final.avi", WriteAviWithSound,
             [](const std::string& n) {
                 mci::VideoDevice dev;
                 return Shows(dev, n);
             }},
        Case{"sound stream", "take1:final.avi", WriteAviWithSound,
             [](const std::string& n) {
                 mci::AudioStream s;
                 std::string why;
                 if (s.Open(n, &why) != mci::AudioStream::OpenResult::Ok) return "sound: " + why;
                 std::int16_t samples[64];
                 // A short read counts as failure: 63 samples would give "no samples: " and the
                 // reason.
                 return s.Read(samples, 64, &why) == 64 ? std::string() : "no samples: " + why;
             }}));

} // namespace
