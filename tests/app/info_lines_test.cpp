// The information list's lines, the display size and the sampling rate, from header values.
#include <gtest/gtest.h>

#include <QLocale>

#include "main_window/main_window.h"
#include "vcl/sysutils.h"

namespace {

// Checks the helpers that turn AVI header values and typed text into what the main window shows,
// with tables of inputs and exact results. Header fills the fields the list reads and lets a test
// vary rate, scale and length only. AviInfoLines writes numbers with the default locale's decimal
// separator, so the tests calling it set that locale first.
AVIFILEINFO Header(DWORD rate, DWORD scale, DWORD length)
{
    AVIFILEINFO info{};
    info.dwRate = rate;
    info.dwScale = scale;
    info.dwLength = length;
    info.dwMaxBytesPerSec = 4294967295u;
    info.dwStreams = 2;
    info.dwWidth = 320;
    info.dwHeight = 240;
    return info;
}

// `samples` is rate / scale and `seconds` is length * scale / rate, rounded to a whole number: 15
// / 2 gives 7.5, and 100 * 2 / 15 = 13.3 gives 13. A zero rate or scale makes both "unknown".
struct RateCase {
    DWORD rate, scale, length;
    const char* samples;
    const char* seconds;
};

void PrintTo(const RateCase& c, std::ostream* os)
{
    *os << "rate " << c.rate << " scale " << c.scale << " length " << c.length;
}

class InfoLines : public ::testing::TestWithParam<RateCase> {};

TEST_P(InfoLines, RateAndTimeLength)
{
    QLocale::setDefault(QLocale::c());
    const RateCase c = GetParam();
    const auto lines = AviInfoLines(Header(c.rate, c.scale, c.length));
    // Stops the test here if lines are missing, since the checks below index the vector.
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[2], "Frames Count: " + std::to_string(c.length));
    EXPECT_EQ(lines[3], std::string("Samples Per Second: ") + c.samples);
    EXPECT_EQ(lines[4], std::string("Time Length (seconds): ") + c.seconds);
}

INSTANTIATE_TEST_SUITE_P(Examples, InfoLines, ::testing::Values(
    RateCase{25, 1, 250, "25", "10"},
    RateCase{50, 2, 250, "25", "10"},
    RateCase{15, 2, 100, "7.5", "13"},
    RateCase{2, 1, 5, "2", "2"},          // 2.5 goes to the even neighbour
    RateCase{2, 1, 7, "2", "4"},          // 3.5 too
    RateCase{1, 3, 1, "0.333333333333333", "3"},
    RateCase{1, 100000, 0, "1E-5", "0"},
    RateCase{30000, 1001, 300, "29.97002997003", "10"},
    RateCase{4294967295u, 1, 4294967295u, "4294967295", "1"},
    RateCase{1, 4294967295u, 4294967295u, "2.3283064370808E-10", "18446744065119617024"},
    RateCase{0, 1, 10, "unknown", "unknown"},
    RateCase{25, 0, 10, "unknown", "unknown"}),
    [](const ::testing::TestParamInfo<RateCase>& i) {
        // The name is built from the three numbers alone, and googletest needs unique names, so
        // two rows must not share all three.
        return "rate" + std::to_string(i.param.rate) + "_scale" + std::to_string(i.param.scale) + "_length" +
               std::to_string(i.param.length);
    });

TEST(InfoLinesText, AllEightLinesInOrder)
{
    QLocale::setDefault(QLocale::c());
    const auto lines = AviInfoLines(Header(25, 1, 250));
    const std::vector<std::string> expected = {
        "AVI file info:",
        "Max Bytes Per Second: 4294967295",
        "Frames Count: 250",
        "Samples Per Second: 25",
        "Time Length (seconds): 10",
        "Number Of Streams: 2",
        "Single Frame Width: 320",
        "Single Frame Height: 240",
    };
    EXPECT_EQ(lines, expected);
}

TEST(InfoLinesText, CommaLocaleUsesItsSeparator)
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(AviInfoLines(Header(15, 2, 100))[3], "Samples Per Second: 7,5");
    EXPECT_EQ(AviInfoLines(Header(1, 3, 1))[3], "Samples Per Second: 0,333333333333333");
    EXPECT_EQ(AviInfoLines(Header(3, 200000, 1))[3], "Samples Per Second: 1,5E-5");
    // The default locale holds for the whole process, so it is put back for tests that expect a
    // point.
    QLocale::setDefault(QLocale::c());
}

TEST(FloatFormat, NotationBoundaries)
{
    // Plain notation runs from 0.0001 to just below 1E15, exponents beyond that on both sides. At
    // most 15 significant digits are kept, so 123456789012345678 ends in ...346E17.
    struct { double v; const char* text; } cases[] = {
        {0.0001, "0.0001"}, {0.00009999, "9.999E-5"}, {1e14, "100000000000000"},
        {999999999999999.0, "999999999999999"}, {1e15, "1E15"}, {123456789012345678.0, "1.23456789012346E17"},
        {0.5, "0.5"}, {-7.25, "-7.25"}, {1.0 / 7.0, "0.142857142857143"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FloatToStr(c.v, '.'), c.text) << c.v;
}

TEST(DisplaySize, FittedInto350)
{
    // The longer side becomes 350 and the other is scaled and cut, not rounded: 640 x 480 gives
    // 480 * 350 / 640 = 262.5, so 262. A very flat picture can lose a side: 351 x 1 gives height
    // 0.
    struct { int w, h, dw, dh; } cases[] = {
        {320, 240, 320, 240}, {350, 350, 350, 350}, {351, 351, 350, 350}, {640, 480, 350, 262},
        {480, 640, 262, 350}, {352, 288, 350, 286}, {720, 576, 350, 280}, {1920, 1080, 350, 196},
        {0, 0, 0, 0}, {351, 1, 350, 0}, {100000, 350, 350, 1},
    };
    for (const auto& c : cases) {
        // Starting from -1 shows that both results are written, even for 0 x 0.
        std::int32_t dw = -1, dh = -1;
        FitDisplaySize(c.w, c.h, dw, dh);
        EXPECT_EQ(dw, c.dw) << c.w << "x" << c.h;
        EXPECT_EQ(dh, c.dh) << c.w << "x" << c.h;
    }
}

TEST(FrameStep, TextClampedToOneToTen)
{
    // Whole numbers are clamped, so "25" gives 10. Text that is no whole number, or too large to
    // be read as one, gives 1: the row of twenty nines yields 1, not 10.
    struct { const char* text; int step; } cases[] = {
        {"0", 1}, {"-3", 1}, {"25", 10}, {"2.5", 1}, {"", 1}, {"7", 7}, {"10", 10}, {"1", 1},
        {" 4 ", 4}, {"abc", 1}, {"99999999999999999999", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FrameStepFromText(c.text), c.step) << '"' << c.text << '"';
}

} // namespace
