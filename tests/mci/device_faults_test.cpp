// Faults of the devices themselves: what an open leaves of the media libraries' settings, restarts
// that fail, return codes the library gives, the categories of errors.
#include <gtest/gtest.h>

#include <string>

extern "C" {
#include <libavutil/log.h>
}

#include "mci/container_device.h"
#include "mci/video_device.h"
#include "tests/mci/mci_fixtures.h"
#include "tests/support/avi_writer.h"
#include "tests/support/media_writer.h"

using mci::DeviceError;

namespace {

// The settings of the whole process are the program's, made once at start-up: opening a file,
// picture or sound, leaves them as they were.
TEST(DeviceFaults, OpeningLeavesTheLibrarySettingsAlone)
{
    mcitest::TempDir dir;
    avitest::AviOptions ao;
    ao.width = 16;
    ao.height = 16;
    ao.frames = 3;
    const std::string avi = dir.File("small.avi");
    avitest::WriteAviFile(avi, ao);
    avitest::MediaOptions mo;
    mo.encoder = "mjpeg";
    mo.frames = 3;
    const std::string mp4 = dir.File("small.mp4");
    ASSERT_EQ(avitest::WriteMediaFile(mp4, mo), "");

    const int level = av_log_get_level();
    av_log_set_level(AV_LOG_INFO);
    mci::VideoDevice picture;
    mci::ContainerDevice other;
    const DeviceError opened_avi = picture.Open(avi);
    const int after_avi = av_log_get_level();
    const DeviceError opened_mp4 = mcitest::OpenWhole(other, mp4);
    const int after_mp4 = av_log_get_level();
    av_log_set_level(level);
    ASSERT_EQ(opened_avi, DeviceError::None);
    ASSERT_EQ(opened_mp4, DeviceError::None);
    EXPECT_EQ(after_avi, AV_LOG_INFO);
    EXPECT_EQ(after_mp4, AV_LOG_INFO);
}

} // namespace
