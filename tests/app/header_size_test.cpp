// Frame sizes in the main header that no picture can have: open, sampling and the preview stay
// sound, the facts are listed as read, and memory stays near what the pictures need.
#include <gtest/gtest.h>

#include <QTimer>

#include <cstdint>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "a_prev/a_prev.h"
#include "main_window/main_window.h"
#include "tests/app/app_test_support.h"
#include "tests/support/avi_writer.h"
#include "tests/support/process_memory.h"
#include "vcl/sysutils.h"

using avitest::StatusKiB;
using avitest::ResetPeakMemory;

namespace {

constexpr std::uint32_t kFileWidth = 32, kFileHeight = 24, kFrames = 8;
constexpr std::size_t kAvihWidth = 8 + 32;   // from the chunk's start

struct SizeCase {
    std::uint32_t width, height;   // written into the main header
    int dispWidth, dispHeight;     // the display size the window works out
};

std::string Hex(std::uint32_t v)
{
    char b[16];
    std::snprintf(b, sizeof b, "%X", v);
    return b;
}

void PrintTo(const SizeCase& c, std::ostream* os) { *os << Hex(c.width) << "x" << Hex(c.height); }

// The sizes a damaged header gives, alone (beside the file's own other side) and in pairs. Those
// negative as signed 32-bit numbers, 0, or too large for a picture give the display size 0 x 0;
// the others are fitted into 350 x 350: the longer side becomes 350 and the shorter one
// Trunc(shorter / longer * 350), worked out here by hand (24 / 65535 * 350 = 0.128, and so on).
std::vector<SizeCase> Cases()
{
    const std::uint32_t odd[] = {0, 1, 0xFFFF, 0x7FFFFFFF, 0x80000000u, 0xFFFFFFFFu};
    const std::map<std::pair<std::uint32_t, std::uint32_t>, std::pair<int, int>> fitted = {
        {{1, kFileHeight}, {1, 24}},        {{0xFFFF, kFileHeight}, {350, 0}},
        {{kFileWidth, 1}, {32, 1}},         {{kFileWidth, 0xFFFF}, {0, 350}},
        {{1, 1}, {1, 1}},                   {{1, 0xFFFF}, {0, 350}},
        {{0xFFFF, 1}, {350, 0}},
        // 64 Ki x 64 Ki is refused, so it is not listed.
    };
    std::vector<SizeCase> out;
    auto add = [&](std::uint32_t w, std::uint32_t h) {
        const auto f = fitted.find({w, h});
        if (f == fitted.end())
            out.push_back({w, h, 0, 0});
        else
            out.push_back({w, h, f->second.first, f->second.second});
    };
    for (std::uint32_t v : odd) {
        add(v, kFileHeight);
        add(kFileWidth, v);
    }
    for (std::uint32_t w : odd)
        for (std::uint32_t h : odd)
            add(w, h);
    return out;
}

std::string Fixture(const SizeCase& c)
{
    avitest::AviOptions o;
    o.frames = kFrames;
    o.width = kFileWidth;
    o.height = kFileHeight;
    avitest::AviImage img = avitest::BuildAvi(o);
    const avitest::AviChunk* avih = img.Find("avih");
    if (avih == nullptr)
        throw std::runtime_error("fixture lacks avih");
    avitest::PutLE32(img.bytes, avih->offset + kAvihWidth, c.width);
    avitest::PutLE32(img.bytes, avih->offset + kAvihWidth + 4, c.height);
    const std::string path = TestDir("header_size") + "/size_" + Hex(c.width) + "x" + Hex(c.height) + ".avi";
    avitest::WriteBytes(path, img.bytes);
    return path;
}

void Capture(int rate)
{
    frm_main->se1->SetValue(rate);
    UserClick(frm_main->btn_frame);
    PumpEvents(30);   // the frame list paints its thumbnails
}

void PreviewFirstPicture()
{
    frm_main->lbAVI->SetItemIndex(0);
    bool shown = false;
    QTimer::singleShot(20, [&] {
        shown = frm_prev->Visible();
        PumpEvents(20);
        if (frm_prev->Visible())
            UserClick(frm_prev->btn_exit);
    });
    UserClick(frm_main->btn_prev);
    EXPECT_TRUE(shown) << "the preview was not shown";
    EXPECT_FALSE(frm_prev->Visible());
}

class HeaderSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(HeaderSize, OpenSampleAndPreviewStaySound)
{
    const SizeCase& c = GetParam();
    const std::string path = Fixture(c);
    const bool measured = ResetPeakMemory();
    const long before = StatusKiB("VmRSS");

    AnswerOpenDialog(path);
    UserClick(frm_main->btn_open);
    PumpEvents(100);
    const auto errors = TakeErrors();
    ASSERT_TRUE(errors.empty()) << errors.front();

    // The lines give the header's numbers as read; the display size is a safe one.
    const TStrings* lines = frm_main->lbInfo->Items();
    ASSERT_EQ(lines->Count(), 8);
    EXPECT_EQ(lines->Strings(6), "Single Frame Width: " + std::to_string(c.width));
    EXPECT_EQ(lines->Strings(7), "Single Frame Height: " + std::to_string(c.height));
    EXPECT_EQ(disp_width, c.dispWidth);
    EXPECT_EQ(disp_height, c.dispHeight);
    // A size taken as none: the player shows the video at its default size, the stream's own.
    if (c.dispWidth == 0 && c.dispHeight == 0) {
        EXPECT_EQ(frm_main->mp1->DisplayRect(), Rect(0, 0, kFileWidth, kFileHeight));
    }

    for (int rate : {1, 7}) {
        SCOPED_TRACE("rate " + std::to_string(rate));
        Capture(rate);
        EXPECT_TRUE(TakeErrors().empty());
        const int pictures = (static_cast<int>(kFrames) + rate - 1) / rate;
        ASSERT_EQ(frame_count, pictures);
        ASSERT_EQ(frm_main->lbAVI->Items()->Count(), pictures);
        for (int i = 0; i < frame_count; ++i) {
            ASSERT_NE(frames[i], nullptr);
            EXPECT_EQ(frames[i]->Width(), c.dispWidth) << i;
            EXPECT_EQ(frames[i]->Height(), c.dispHeight) << i;
            EXPECT_EQ(frames[i]->PixelFormat(), pf24bit) << i;
        }
        PreviewFirstPicture();
        EXPECT_TRUE(TakeErrors().empty());
    }

    if (measured) {
        // Eight pictures of at most 350 x 350 take 4 MiB; what the window, the decoder and the
        // sanitizers need comes on top (measured: at most 9 MiB, 37 MiB under ASan, the first
        // case with the start-up of both). A size taken from the header would need gigabytes.
        const long grown_mib = (StatusKiB("VmHWM") - before) / 1024;
        EXPECT_LT(grown_mib, 64) << "peak growth in MiB";
    }
}

INSTANTIATE_TEST_SUITE_P(Damaged, HeaderSize, ::testing::ValuesIn(Cases()), [](const auto& info) {
    return "w" + Hex(info.param.width) + "_h" + Hex(info.param.height) + "_" + std::to_string(info.index);
});

} // namespace
