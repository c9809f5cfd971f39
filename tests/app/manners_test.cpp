// How the program's windows behave on the desktop: messages that name the file, the wheel over
// the frame list, the keyboard in the about and preview windows, texts that fit their boxes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

#include "a_about/a_about.h"
#include "a_prev/a_prev.h"
#include "main_window/main_window.h"
#include "tests/app/app_test_support.h"
#include "tests/support/avi_writer.h"
#include "vcl/sysutils.h"

namespace {

void PutFourcc(std::vector<std::uint8_t>& bytes, std::size_t at, const char* cc)
{
    for (int i = 0; i < 4; ++i)
        bytes.at(at + static_cast<std::size_t>(i)) = static_cast<std::uint8_t>(cc[i]);
}

void OpenThroughDialog(const std::string& path)
{
    AnswerOpenDialog(path);
    UserClick(frm_main->btn_open);
    PumpEvents(150);
}

TEST(PlayerMessages, AVideoCodecNobodyDecodesIsNamedWithTheFile)
{
    avitest::AviOptions o;
    o.frames = 4;
    o.width = 40;
    o.height = 30;
    auto img = avitest::BuildAvi(o);
    const avitest::AviChunk* strh = img.Find("strh");
    const avitest::AviChunk* strf = img.Find("strf");
    ASSERT_NE(strh, nullptr);
    ASSERT_NE(strf, nullptr);
    PutFourcc(img.bytes, strh->offset + 8 + 4, "ZZZZ");    // fccHandler
    PutFourcc(img.bytes, strf->offset + 8 + 16, "ZZZZ");   // biCompression
    const std::string path = TestDir("manners") + "/clip.avi";
    avitest::WriteBytes(path, img.bytes);

    TakeErrors();
    OpenThroughDialog(path);
    const auto errors = TakeErrors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "Cannot play \"clip.avi\": the video is compressed in a format that cannot be decoded.");
    // The header was read: its facts stay listed and "Get Frames" is enabled, as before.
    ASSERT_EQ(frm_main->lbInfo->Items()->Count(), 8);
    EXPECT_EQ(frm_main->lbInfo->Items()->Strings(6), "Single Frame Width: 40");
    EXPECT_TRUE(frm_main->btn_frame->Enabled());
    EXPECT_THROW(frm_main->mp1->Length(), EMCIDeviceError);
}

} // namespace
