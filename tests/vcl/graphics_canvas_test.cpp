// Pixel rules of the canvas: lines, rectangles, fills, frames, text, single pixels, colours.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <utility>
#include <vector>

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QPainter>
#include <QPalette>

#include "graphics_test_util.h"
#include "vcl/canvas_backend.h"

namespace {

using Pixels = std::set<std::pair<int, int>>;

// Every pixel of the bitmap that is not the ground colour.
Pixels Drawn(TBitmap* b, TColor ground = kGround)
{
    // The scan compares against the ground colour, so a pixel painted in exactly that colour
    // counts as untouched. Drawing colours must therefore differ from the ground. Coordinates
    // outside the bitmap are not visited, which is why the expected sets of clipped shapes list
    // just the visible part.
    Pixels out;
    for (int y = 0; y < b->Height(); ++y)
        for (int x = 0; x < b->Width(); ++x)
            if (b->Canvas()->Pixel(x, y) != ground)
                out.insert({x, y});
    return out;
}

// The set is ordered by x and then y, so the listing runs column by column rather than in drawing
// order.
std::string Show(const Pixels& p)
{
    std::string s;
    for (auto [x, y] : p)
        s += "(" + std::to_string(x) + "," + std::to_string(y) + ")";
    return s;
}

// The expected set holds bitmap coordinates on an 8 x 8 ground. PrintTo makes gtest print the case
// name instead of the raw bytes of the struct.
struct LineCase {
    const char* name;
    TPoint from, to;
    Pixels expected;
    friend void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }
};

class LineToTest : public ::testing::TestWithParam<LineCase> {};

// The set comparison checks the shape, the loop after it the colour, since Drawn would accept a
// wrong colour too. The pen position must equal the requested end point even where that point lies
// outside the bitmap, as with (10, 2), or where nothing was drawn.
TEST_P(LineToTest, DrawsUpToButNotIncludingTheEndPoint)
{
    const LineCase& c = GetParam();
    auto b = MakeBitmap(8, 8);
    TCanvas* cv = b->Canvas();
    cv->Pen()->SetColor(clRed);
    cv->MoveTo(c.from.X, c.from.Y);
    cv->LineTo(c.to.X, c.to.Y);
    const Pixels got = Drawn(b.get());
    EXPECT_EQ(got, c.expected) << c.name << ": got " << Show(got);
    for (auto [x, y] : got)
        EXPECT_EQ(cv->Pixel(x, y), clRed) << c.name << " at " << x << "," << y;
    EXPECT_EQ(cv->PenPos(), c.to);
}

// Sloping lines take the nearest pixel on the minor axis. For (0,0) to (6,2), y is x/3: x = 1
// gives 0.33 and stays on row 0, x = 2 gives 0.67 and goes to row 1, x = 5 gives 1.67 and goes to
// row 2. The steep case does the same with the axes exchanged. A line of zero length draws nothing
// because its single point is the excluded end point.
INSTANTIATE_TEST_SUITE_P(
    Table, LineToTest,
    ::testing::Values(
        LineCase{"right", {1, 1}, {5, 1}, {{1, 1}, {2, 1}, {3, 1}, {4, 1}}},
        LineCase{"left", {5, 1}, {1, 1}, {{5, 1}, {4, 1}, {3, 1}, {2, 1}}},
        LineCase{"down", {2, 0}, {2, 4}, {{2, 0}, {2, 1}, {2, 2}, {2, 3}}},
        LineCase{"up", {2, 4}, {2, 0}, {{2, 4}, {2, 3}, {2, 2}, {2, 1}}},
        LineCase{"diagonal down-right", {0, 0}, {4, 4}, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
        LineCase{"diagonal up-left", {4, 4}, {0, 0}, {{4, 4}, {3, 3}, {2, 2}, {1, 1}}},
        LineCase{"diagonal up-right", {0, 4}, {4, 0}, {{0, 4}, {1, 3}, {2, 2}, {3, 1}}},
        LineCase{"shallow slope 1/3", {0, 0}, {6, 2}, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}, {5, 2}}},
        LineCase{"steep slope 3", {1, 0}, {3, 6}, {{1, 0}, {1, 1}, {2, 2}, {2, 3}, {2, 4}, {3, 5}}},
        LineCase{"single step", {3, 3}, {4, 3}, {{3, 3}}},
        LineCase{"zero length", {3, 3}, {3, 3}, {}},
        LineCase{"clipped at the edges", {-2, 2}, {10, 2},
                 {{0, 2}, {1, 2}, {2, 2}, {3, 2}, {4, 2}, {5, 2}, {6, 2}, {7, 2}}},
        LineCase{"cross arm at the corner", {-3, 0}, {3, 0}, {{0, 0}, {1, 0}, {2, 0}}}),
    [](const auto& info) {
        // Test names in gtest may hold only letters, digits and underscores, so "shallow slope
        // 1/3" becomes "shallow_slope_1_3". Two cases must not become equal after this
        // replacement. The cast matters because isalnum is undefined for negative char values.
        std::string n = info.param.name;
        for (char& ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return n;
    });

TEST(LineTo, ConnectedLinesDrawEveryCornerOnce)
{
    // On black, a white XOR pen gives 0xFFFFFF at the first pass and 0 at the second. Each line
    // leaves out its end point and the next one starts there, so every corner is painted once and
    // the closed square stays whole.
    auto b = MakeBitmap(6, 6, clBlack);
    TCanvas* cv = b->Canvas();
    cv->Pen()->SetColor(clWhite);
    cv->Pen()->SetMode(pmXor);
    cv->MoveTo(1, 1);
    cv->LineTo(4, 1);
    cv->LineTo(4, 4);
    cv->LineTo(1, 4);
    cv->LineTo(1, 1);
    // With XOR a pixel drawn twice would come back black.
    Pixels expected;
    // Each round adds one pixel of each side, three per side and twelve in all. The offsets i + 1
    // on the bottom and left sides reflect their direction: those lines start at (4,4) and (1,4)
    // and stop short of (1,4) and (1,1).
    for (int i = 1; i < 4; ++i) {
        expected.insert({i, 1});
        expected.insert({4, i});
        expected.insert({i + 1, 4});
        expected.insert({1, i + 1});
    }
    EXPECT_EQ(Drawn(b.get(), clBlack), expected);
}

TEST(LineTo, DottedPenShowsTheBrushInItsGapsUnlessTheBrushIsClear)
{
    for (bool clear : {false, true}) {
        auto b = MakeBitmap(12, 1);
        TCanvas* cv = b->Canvas();
        cv->Pen()->SetColor(clRed);
        cv->Pen()->SetStyle(psDot);
        cv->Brush()->SetColor(clYellow);
        // The style has to be set after the colour, because setting a colour turns a clear brush
        // solid again.
        if (clear)
            cv->Brush()->SetStyle(bsClear);
        cv->MoveTo(0, 0);
        cv->LineTo(11, 0);
        // The pattern is three pixels on and three off: 0 to 2 red, 3 to 5 gap, 6 to 8 red, 9 and
        // 10 gap. Pixel 11 is the excluded end point, so it keeps the ground colour even with a
        // solid brush.
        for (int x = 0; x < 12; ++x) {
            const bool on = x < 11 && (x % 6) < 3;
            const TColor gap = x < 11 ? (clear ? kGround : clYellow) : kGround;
            EXPECT_EQ(cv->Pixel(x, 0), on ? clRed : gap) << "clear " << clear << " x " << x;
        }
    }
}

TEST(LineTo, PatternCountsFromTheStartWhereThePathBeginsOutside)
{
    // Lines that start far outside, in each direction and steep or flat: what falls inside shows
    // the dots as counted from the line's own start.
    struct Case {
        int x0, y0, x1, y1;
    } cases[] = {{-1000, 2, 30, 2}, {1000, 2, -30, 2}, {3, -997, 3, 40}, {-2000, -1000, 40, 20}};
    // Example for the first case: x = 0 is step 1000 of the line, and 1000 % 6 = 4 falls in a gap,
    // so the first red pixel is x = 2 at step 1002. A pattern restarted at the bitmap edge would
    // paint x = 0 red instead.
    for (const Case& c : cases) {
        auto b = MakeBitmap(16, 8);
        // The offset of 2000 on both axes moves the smallest start coordinate, -2000, to 0, and
        // the largest, 1000, to 3000, which is still inside the 4016 x 4008 bitmap. New cases must
        // stay within that range, or the reference line would be clipped as well.
        auto whole = MakeBitmap(16 + 4000, 8 + 4000);   // the same line with all of it on the bitmap
        for (auto [bmp, off] : {std::pair{b.get(), 0}, std::pair{whole.get(), 2000}}) {
            TCanvas* cv = bmp->Canvas();
            cv->Pen()->SetColor(clRed);
            cv->Pen()->SetStyle(psDot);
            cv->Brush()->SetColor(clYellow);
            cv->MoveTo(c.x0 + off, c.y0 + off);
            cv->LineTo(c.x1 + off, c.y1 + off);
        }
        // The small bitmap's pixel (x, y) corresponds to (x + 2000, y + 2000) on the large one.
        // ASSERT stops at the first difference, so one wrong phase does not produce a message for
        // each pixel.
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 16; ++x)
                ASSERT_EQ(Hex(b->Canvas()->Pixel(x, y)), Hex(whole->Canvas()->Pixel(x + 2000, y + 2000)))
                    << c.x0 << "," << c.y0 << " to " << c.x1 << "," << c.y1 << " at " << x << "," << y;
    }
}

TEST(LineTo, ClearPenDrawsNothingButMoves)
{
    auto b = MakeBitmap(5, 5);
    // The clear style suppresses the pixels but not the movement, so a following LineTo would
    // still start at (4, 4).
    b->Canvas()->Pen()->SetStyle(psClear);
    b->Canvas()->MoveTo(0, 0);
    b->Canvas()->LineTo(4, 4);
    EXPECT_TRUE(Drawn(b.get()).empty());
    EXPECT_EQ(b->Canvas()->PenPos(), Point(4, 4));
}

TEST(LineTo, WidePenCoversASquareAroundThePath)
{
    auto b = MakeBitmap(8, 8);
    TCanvas* cv = b->Canvas();
    cv->Pen()->SetColor(clRed);
    cv->Pen()->SetWidth(3);
    cv->MoveTo(2, 3);
    cv->LineTo(5, 3);
    // The path covers x = 2 to 4, as the end point 5 is left out. A pen of width 3 adds one pixel
    // on every side, which gives columns 1 to 5 and rows 2 to 4. Column 6 would be painted if the
    // end point counted.
    Pixels expected;
    for (int x = 1; x <= 5; ++x)
        for (int y = 2; y <= 4; ++y)
            expected.insert({x, y});
    EXPECT_EQ(Drawn(b.get()), expected);
}

// The pen and ground colours are combined bit by bit over the whole 24-bit value, so the expected
// colour can be worked out directly from the two hex numbers.
struct ModeCase {
    TPenMode mode;
    TColor ground, pen, expected;
};

TEST(PenMode, RasterOperationsCombinePenAndScreen)
{
    // Worked values: for pmMask, 0x0F0FF0 AND 0x00FFFF is 0x000FF0; for pmMerge, 0x0F0F00 OR
    // 0x00F0F0 is 0x0FFFF0; for pmNotXor, 0x0F0F0F XOR 0x00FF00 is 0x0FF00F, whose inverse is
    // 0xF00FF0. pmNot inverts the ground and ignores the pen, while pmNotCopy inverts the pen and
    // ignores the ground.
    const ModeCase cases[] = {
        {pmCopy, 0x123456, 0x00FF00, 0x00FF00},
        {pmXor, 0x123456, 0xFFFFFF, 0xEDCBA9},
        {pmXor, 0x0F0F0F, 0x00FF00, 0x0FF00F},
        {pmNot, 0x123456, 0x000000, 0xEDCBA9},
        {pmNop, 0x123456, 0xFFFFFF, 0x123456},
        {pmBlack, 0x123456, 0xFFFFFF, 0x000000},
        {pmWhite, 0x123456, 0x000000, 0xFFFFFF},
        {pmMask, 0x0F0FF0, 0x00FFFF, 0x000FF0},
        {pmMerge, 0x0F0F00, 0x00F0F0, 0x0FFFF0},
        {pmNotCopy, 0x123456, 0x00FF00, 0xFF00FF},
        {pmNotXor, 0x0F0F0F, 0x00FF00, 0xF00FF0},
    };
    for (const ModeCase& c : cases) {
        auto b = MakeBitmap(3, 1, c.ground);
        TCanvas* cv = b->Canvas();
        cv->Pen()->SetColor(c.pen);
        cv->Pen()->SetMode(c.mode);
        cv->MoveTo(0, 0);
        cv->LineTo(2, 0);
        EXPECT_EQ(Hex(cv->Pixel(0, 0)), Hex(c.expected)) << "mode " << c.mode;
        EXPECT_EQ(Hex(cv->Pixel(1, 0)), Hex(c.expected)) << "mode " << c.mode;
        // The excluded end point must keep the ground colour in every mode, including those that
        // ignore the pen colour.
        EXPECT_EQ(Hex(cv->Pixel(2, 0)), Hex(c.ground)) << "mode " << c.mode;
    }
}

// Rectangle: what each pixel of a 12 x 10 bitmap ends up as.
enum Px { G, P, B };   // ground, pen, brush

// The expectation is a function from a bitmap coordinate to the kind of pixel, so a case can
// describe a shape that is not a plain ring, such as the fill without an outline.
struct RectCase {
    const char* name;
    int x1, y1, x2, y2;
    int penWidth;
    TPenStyle penStyle;
    TBrushStyle brushStyle;
    std::function<Px(int, int)> expect;
    friend void PrintTo(const RectCase& c, std::ostream* os) { *os << c.name; }
};

// The box is half open: l and t belong to it, r and b do not. The band of width w lies wholly
// inside it. For the box 0, 0, 2, 2 with w = 1, x = 0 is below l + w and x = 1 reaches r - w, so
// all four pixels are pen and the inside value is not used.
Px Ring(int x, int y, int l, int t, int r, int b, int w, Px inside)
{
    if (x < l || y < t || x >= r || y >= b)
        return G;
    if (x < l + w || y < t + w || x >= r - w || y >= b - w)
        return P;
    return inside;
}

class RectangleTest : public ::testing::TestWithParam<RectCase> {};

TEST_P(RectangleTest, OutlinesInsideTheExclusiveRectangle)
{
    const RectCase& c = GetParam();
    auto bmp = MakeBitmap(12, 10);
    TCanvas* cv = bmp->Canvas();
    cv->Pen()->SetColor(clRed);
    cv->Pen()->SetWidth(c.penWidth);
    cv->Pen()->SetStyle(c.penStyle);
    cv->Brush()->SetColor(clYellow);
    // This must follow the brush colour, since setting the colour would undo bsClear and the cases
    // with a clear brush would be filled.
    cv->Brush()->SetStyle(c.brushStyle);
    cv->Rectangle(c.x1, c.y1, c.x2, c.y2);
    // Both pictures are built as text so that a failure shows the two shapes row by row. An
    // unexpected colour becomes '?', which does not occur in the wanted text and therefore fails
    // the comparison.
    std::string rows;
    std::string want;
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 12; ++x) {
            const TColor got = cv->Pixel(x, y);
            rows += got == clRed ? 'P' : got == clYellow ? 'B' : got == kGround ? '.' : '?';
            const Px e = c.expect(x, y);
            want += e == P ? 'P' : e == B ? 'B' : '.';
        }
        rows += '\n';
        want += '\n';
    }
    EXPECT_EQ(rows, want) << c.name;
}

// An even pen width puts its extra pixel to the left and above: a path along column 1 covers 0 and
// 1, one along column 11 covers 10 and 11. psInsideFrame keeps the whole width within the
// rectangle, so 1, 1, 11, 9 with width 3 leaves a fill of 4 x 2 pixels. With a clear pen the fill
// ends one pixel earlier on the right and bottom, so 2, 2, 8, 6 fills x 2 to 6 and y 2 to 4. Equal
// left and right edges draw nothing.
INSTANTIATE_TEST_SUITE_P(
    Table, RectangleTest,
    ::testing::Values(
        RectCase{"whole_bitmap", 0, 0, 12, 10, 1, psSolid, bsSolid,
                 [](int x, int y) { return Ring(x, y, 0, 0, 12, 10, 1, B); }},
        RectCase{"whole_bitmap_clear_brush", 0, 0, 12, 10, 1, psSolid, bsClear,
                 [](int x, int y) { return Ring(x, y, 0, 0, 12, 10, 1, G); }},
        RectCase{"inner", 2, 3, 7, 9, 1, psSolid, bsSolid,
                 [](int x, int y) { return Ring(x, y, 2, 3, 7, 9, 1, B); }},
        RectCase{"corners_swapped", 7, 9, 2, 3, 1, psSolid, bsSolid,
                 [](int x, int y) { return Ring(x, y, 2, 3, 7, 9, 1, B); }},
        RectCase{"two_pixels_wide", 0, 0, 2, 2, 1, psSolid, bsSolid,
                 [](int x, int y) { return Ring(x, y, 0, 0, 2, 2, 1, B); }},
        // A 2-pixel pen on (1, 1, W, H) gives a 2-pixel frame along the edges.
        RectCase{"wide_pen_shape", 1, 1, 12, 10, 2, psSolid, bsClear,
                 [](int x, int y) { return Ring(x, y, 0, 0, 12, 10, 2, G); }},
        RectCase{"inside_frame", 1, 1, 11, 9, 3, psInsideFrame, bsSolid,
                 [](int x, int y) { return Ring(x, y, 1, 1, 11, 9, 3, B); }},
        RectCase{"clear_pen_fills_one_short", 2, 2, 8, 6, 1, psClear, bsSolid,
                 [](int x, int y) { return (x >= 2 && x < 7 && y >= 2 && y < 5) ? B : G; }},
        RectCase{"empty", 3, 3, 3, 8, 1, psSolid, bsSolid, [](int, int) { return G; }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Rectangle, DashedOutlineFollowsThePatternAroundTheCorners)
{
    auto bmp = MakeBitmap(8, 5);
    TCanvas* cv = bmp->Canvas();
    cv->Pen()->SetColor(clRed);
    cv->Pen()->SetStyle(psDot);
    cv->Brush()->SetStyle(bsClear);
    cv->Rectangle(0, 0, 8, 5);
    // Clockwise from the top-left: 3 on, 3 off.
    std::vector<std::pair<int, int>> path;
    // Each loop begins one pixel past the previous corner, so the 22 border pixels are counted
    // once each. The pattern runs on through corners: indices 6, 7 and 8 are one dash made of
    // (6,0), (7,0) and (7,1).
    for (int x = 0; x < 8; ++x) path.push_back({x, 0});
    for (int y = 1; y < 5; ++y) path.push_back({7, y});
    for (int x = 6; x >= 0; --x) path.push_back({x, 4});
    for (int y = 3; y > 0; --y) path.push_back({0, y});
    Pixels expected;
    for (std::size_t i = 0; i < path.size(); ++i)
        if (i % 6 < 3)
            expected.insert(path[i]);
    EXPECT_EQ(Drawn(bmp.get()), expected);
}

TEST(FillRect, FillsLeftTopInclusiveRightBottomExclusive)
{
    struct Case {
        TRect r;
        Pixels expected;
    };
    // An empty rectangle and one with its edges reversed both fill nothing. This differs from
    // Rectangle, which accepts swapped corners. Parts beyond the 5 x 4 bitmap are cut off, so
    // Rect(4, 3, 9, 9) leaves one pixel.
    const Case cases[] = {
        {Rect(1, 1, 4, 3), {{1, 1}, {2, 1}, {3, 1}, {1, 2}, {2, 2}, {3, 2}}},
        {Rect(0, 0, 1, 1), {{0, 0}}},
        {Rect(3, 3, 3, 5), {}},
        {Rect(4, 4, 2, 2), {}},
        {Rect(-2, -2, 2, 1), {{0, 0}, {1, 0}}},
        {Rect(4, 3, 9, 9), {{4, 3}}},
    };
    for (const Case& c : cases) {
        auto b = MakeBitmap(5, 4);
        b->Canvas()->Brush()->SetColor(clLime);
        // The pen gets a colour of its own so that an outline drawn by mistake shows up as red in
        // the colour check below.
        b->Canvas()->Pen()->SetColor(clRed);
        b->Canvas()->FillRect(c.r);
        const Pixels got = Drawn(b.get());
        EXPECT_EQ(got, c.expected) << c.r.Left << "," << c.r.Top << "," << c.r.Right << "," << c.r.Bottom
                                   << " got " << Show(got);
        for (auto [x, y] : got)
            EXPECT_EQ(b->Canvas()->Pixel(x, y), clLime);
    }
}

TEST(FillRect, ClearBrushFillsNothing)
{
    auto b = MakeBitmap(4, 4);
    b->Canvas()->Brush()->SetStyle(bsClear);
    b->Canvas()->FillRect(Rect(0, 0, 4, 4));
    EXPECT_TRUE(Drawn(b.get()).empty());
}

// Code that wants a clear brush with a given colour has to set the colour first and the style
// last, because the colour setter changes the style as well.
TEST(Brush, SettingAColourMakesAClearBrushSolid)
{
    TBrush brush;
    brush.SetStyle(bsClear);
    brush.SetColor(clHighlight);
    EXPECT_EQ(brush.Style(), bsSolid);
}

TEST(FrameRect, DrawsOnePixelBorderInTheBrushColour)
{
    auto b = MakeBitmap(6, 6);
    b->Canvas()->Brush()->SetColor(clBlue);
    b->Canvas()->FrameRect(Rect(1, 1, 5, 4));
    Pixels expected;
    // The rectangle 1, 1, 5, 4 is half open, so its last column is 4 and its last row is 3. The
    // top and bottom rows include the corners, which leaves row 2 as the sole row for the sides.
    // The interior stays ground, although the border is drawn with the brush.
    for (int x = 1; x < 5; ++x) {
        expected.insert({x, 1});
        expected.insert({x, 3});
    }
    expected.insert({1, 2});
    expected.insert({4, 2});
    EXPECT_EQ(Drawn(b.get()), expected);
}

TEST(Frame3D, RaisedFrameInsideTheRectangleAndShrinks)
{
    struct Case {
        TRect r;
        int width;
    };
    for (const Case& c : {Case{Rect(2, 2, 8, 7), 1}, Case{Rect(0, 0, 10, 9), 2}, Case{Rect(1, 2, 9, 8), 3}}) {
        auto b = MakeBitmap(10, 9);
        TRect r = c.r;
        Frame3D(b->Canvas(), r, clWhite, clGray, c.width);
        // Frame3D changes the rectangle passed to it: every edge moves inwards by the width,
        // leaving the area inside the frame. A caller that still needs the outer rectangle must
        // keep a copy, as is done here with c.r.
        EXPECT_EQ(r, Rect(c.r.Left + c.width, c.r.Top + c.width, c.r.Right - c.width, c.r.Bottom - c.width));
        for (int y = 0; y < 9; ++y) {
            for (int x = 0; x < 10; ++x) {
                TColor want = kGround;
                // Rings are tried from the innermost outwards, and the first one that contains the
                // pixel decides. A pixel inside ring k but outside ring k + 1 lies on the border
                // of ring k. One strictly inside the innermost ring matches neither colour test
                // and keeps the ground colour.
                for (int k = c.width - 1; k >= 0; --k) {
                    const int l = c.r.Left + k, t = c.r.Top + k, rr = c.r.Right - k, bb = c.r.Bottom - k;
                    if (x < l || y < t || x >= rr || y >= bb)
                        continue;
                    // The dark sides are tested first because the top-right and bottom-left
                    // corners belong to them. For Rect(0, 0, 10, 9) with width 2, pixel (9, 0) is
                    // outside ring 1 and on the right edge of ring 0, so it is gray although it is
                    // also in the top row.
                    if (x == rr - 1 || y == bb - 1)
                        want = clGray;
                    else if (x == l || y == t)
                        want = clWhite;
                    break;
                }
                EXPECT_EQ(Hex(b->Canvas()->Pixel(x, y)), Hex(want))
                    << "width " << c.width << " at " << x << "," << y;
            }
        }
    }
}

TEST(Frame3D, SystemColoursFollowThePalette)
{
    auto b = MakeBitmap(5, 5);
    TRect r = Rect(0, 0, 5, 5);
    Frame3D(b->Canvas(), r, clBtnHighlight, clBtnShadow, 1);
    // Drawn pixels hold resolved colours, so the system colour has to go through ColorToRGB before
    // the comparison. The points (4, 0) and (0, 4) are the two corners that fall to the shadow
    // side.
    EXPECT_EQ(b->Canvas()->Pixel(0, 0), ColorToRGB(clBtnHighlight));
    EXPECT_EQ(b->Canvas()->Pixel(0, 3), ColorToRGB(clBtnHighlight));
    EXPECT_EQ(b->Canvas()->Pixel(4, 0), ColorToRGB(clBtnShadow));
    EXPECT_EQ(b->Canvas()->Pixel(0, 4), ColorToRGB(clBtnShadow));
    EXPECT_EQ(b->Canvas()->Pixel(2, 2), kGround);
}

TEST(DrawFocusRect, InvertsEveryOtherBorderPixelAndASecondCallRestores)
{
    auto b = MakeBitmap(7, 5, clBlack);
    b->Canvas()->DrawFocusRect(Rect(1, 1, 6, 5));
    const Pixels once = Drawn(b.get(), clBlack);
    Pixels expected;
    // A border pixel is inverted where x + y is even, which for this rectangle gives seven: (1,1),
    // (3,1), (5,1), (1,3), (5,3), (2,4) and (4,4). On black, inversion gives white, and inverting
    // again gives black, so the same call with the same rectangle erases the mark.
    for (int y = 1; y < 5; ++y)
        for (int x = 1; x < 6; ++x)
            if ((x == 1 || x == 5 || y == 1 || y == 4) && (x + y) % 2 == 0)
                expected.insert({x, y});
    EXPECT_EQ(once, expected);
    for (auto [x, y] : once)
        EXPECT_EQ(b->Canvas()->Pixel(x, y), clWhite);
    b->Canvas()->DrawFocusRect(Rect(1, 1, 6, 5));
    EXPECT_TRUE(Drawn(b.get(), clBlack).empty());
}

TEST(Pixels, ReadAndWriteSinglePixels)
{
    auto b = MakeBitmap(4, 3);
    TCanvas* cv = b->Canvas();
    cv->SetPixel(0, 0, clRed);
    cv->SetPixel(3, 2, 0x123456);
    cv->SetPixel(2, 1, clBtnFace);
    cv->SetPixel(-1, 0, clRed);   // outside: ignored
    cv->SetPixel(4, 0, clRed);
    EXPECT_EQ(cv->Pixel(0, 0), clRed);
    EXPECT_EQ(cv->Pixel(3, 2), 0x123456);
    EXPECT_EQ(cv->Pixel(2, 1), ColorToRGB(clBtnFace));
    EXPECT_EQ(Drawn(b.get()), (Pixels{{0, 0}, {3, 2}, {2, 1}}));
    // Reading outside the bitmap gives -1 instead of failing. The bitmap is 4 x 3, so x = 4 and y
    // = 3 are the first coordinates beyond it.
    EXPECT_EQ(cv->Pixel(-1, 0), -1);
    EXPECT_EQ(cv->Pixel(4, 0), -1);
    EXPECT_EQ(cv->Pixel(0, 3), -1);
}

// ---------------------------------------------------------------------------------------------
// Text

// The stand-in for the designed sans-serif face, or its fallback.
bool SansIsKnown()
{
    // QFontInfo reports the family that is really used, whereas QFont would return the one asked
    // for. Exact text heights hold only for these two faces, so the caller skips its checks when
    // this returns false.
    TFont f;
    const QString family = QFontInfo(FontToQFont(&f)).family();
    return family == QStringLiteral("Liberation Sans") || family == QStringLiteral("DejaVu Sans");
}

// The height is the negative of size * ppi / 72, rounded: 8 points at 96 ppi are 10.67, so -11,
// and at 120 ppi 13.33, so -13. Assign keeps the point size and the target's own resolution.
// Copying the height of -13 to a 96 ppi font would make it 10 points instead.
TEST(Font, HeightAndSizeConvertAtThePixelsPerInch)
{
    TFont f;
    EXPECT_EQ(f.Name(), "MS Sans Serif");
    EXPECT_EQ(f.Height(), -11);
    EXPECT_EQ(f.Size(), 8);
    f.SetSize(10);
    EXPECT_EQ(f.Height(), -13);
    f.SetPixelsPerInch(120);
    f.SetSize(8);
    EXPECT_EQ(f.Height(), -13);
    TFont g;   // 96 ppi: the same points come out smaller
    g.Assign(&f);
    EXPECT_EQ(g.Size(), 8);
    EXPECT_EQ(g.Height(), -11);
}

TEST(Font, AssignCopiesEverySettingAndTellsItsOwner)
{
    TFont a;
    a.SetName("DejaVu Sans");
    a.SetHeight(-15);
    a.SetColor(clYellow);
    a.SetStyle(TFontStyles{fsBold, fsItalic});
    a.SetCharset(ANSI_CHARSET);
    TFont b;
    int changes = 0;
    // The handler counts notifications. Assign changes five settings but must report once, so that
    // an owner reacts to one complete change and not to half-copied states.
    b.SetOnChange([&](TObject*) { ++changes; });
    b.Assign(&a);
    EXPECT_EQ(b.Name(), "DejaVu Sans");
    EXPECT_EQ(b.Height(), -15);
    EXPECT_EQ(b.Color(), clYellow);
    EXPECT_TRUE(b.Style() == (TFontStyles{fsBold, fsItalic}));
    EXPECT_EQ(b.Charset(), ANSI_CHARSET);
    EXPECT_EQ(changes, 1);
    // Assigning an object of an unrelated class raises an exception rather than being ignored.
    TPen pen;
    EXPECT_THROW(b.Assign(&pen), Exception);
}

TEST(Text, ElevenPixelFontIsThirteenPixelsHigh)
{
    if (!SansIsKnown())
        GTEST_SKIP() << "neither Liberation Sans (fonts-liberation2) nor DejaVu Sans (fonts-dejavu-core) is installed";
    struct Case {
        int height;
        TFontStyles style;
        int textHeight;   // with DejaVu Sans standing in
        int designed;     // with Liberation Sans in the designed face's cells
    };
    // A negative height measures the characters and a positive one the whole cell, so 13 gives a
    // cell of 13 pixels, and so does -11. Underlining does not change the cell height. The two
    // faces differ in some rows, for example 18 against 16 at -15 bold.
    const Case cases[] = {
        {-11, {}, 13, 13}, {-11, {fsBold}, 13, 13}, {-11, {fsBold, fsUnderline}, 13, 13}, {-14, {}, 16, 16},
        {-15, {fsBold}, 18, 16}, {-24, {fsBold}, 28, 29}, {13, {}, 13, 13}, {16, {}, 16, 16}, {-12, {fsBold}, 14, 13},
    };
    // The font actually in use decides which of the two expected columns applies, so the name is
    // resolved once before the loop.
    TFont probe;
    probe.SetName("MS Sans Serif");
    const bool designed = QFontInfo(FontToQFont(&probe)).family() == QStringLiteral("Liberation Sans");
    for (const Case& raw : cases) {
        Case c = raw;
        if (designed)
            c.textHeight = c.designed;
        auto b = MakeBitmap(4, 4);
        TCanvas* cv = b->Canvas();
        cv->Font()->SetName("MS Sans Serif");
        cv->Font()->SetHeight(c.height);
        cv->Font()->SetStyle(c.style);
        EXPECT_EQ(cv->TextHeight("Frame 0"), c.textHeight) << "height " << c.height;
        EXPECT_EQ(cv->TextExtent("Frame 0").cy, c.textHeight);
        // The height comes from the font and not from the text, so an empty string still has a
        // full line height.
        EXPECT_EQ(cv->TextHeight(""), c.textHeight);
    }
}

TEST(Font, WindowsSansNamesMapToTheMetricCompatibleFace)
{
    if (!QFontDatabase::hasFamily(QStringLiteral("Liberation Sans")))
        GTEST_SKIP() << "Liberation Sans (fonts-liberation2) is not installed";
    // The lower-case "ms shell dlg 2" shows that names are matched regardless of case.
    for (const char* name : {"MS Sans Serif", "Microsoft Sans Serif", "ms shell dlg 2", "Arial", "Tahoma"}) {
        TFont f;
        f.SetName(name);
        const QFont q = FontToQFont(&f);
        EXPECT_EQ(QFontInfo(q).family(), QStringLiteral("Liberation Sans")) << name;
        // The mapped face must come first in the family list and the fallback second. value()
        // returns an empty string for a missing entry, so a short list fails the comparison
        // instead of reading out of bounds.
        EXPECT_EQ(q.families().value(0), QStringLiteral("Liberation Sans")) << name;
        if (QFontDatabase::hasFamily(QStringLiteral("DejaVu Sans")))
            EXPECT_EQ(q.families().value(1), QStringLiteral("DejaVu Sans")) << name;
    }
    // The captions of the main window at 11 pixels, as the designed face measures them.
    auto b = MakeBitmap(4, 4);
    TCanvas* cv = b->Canvas();
    cv->Font()->SetName("MS Sans Serif");
    cv->Font()->SetHeight(-11);
    // These widths are exact pixel counts and hold for Liberation Sans, which is why the test is
    // skipped without it.
    EXPECT_EQ(cv->TextWidth("Frame sampling rate:"), 104);
    EXPECT_EQ(cv->TextWidth("Get Frames"), 58);
    EXPECT_EQ(cv->TextHeight("Get Frames"), 13);
    // A name that is neither installed nor a Windows sans face keeps the desktop's font.
    TFont other;
    other.SetName("No Such Face 123");
    EXPECT_NE(QFontInfo(FontToQFont(&other)).family(), QStringLiteral("No Such Face 123"));
}

TEST(Text, WidthGrowsWithTheText)
{
    auto b = MakeBitmap(4, 4);
    TCanvas* cv = b->Canvas();
    EXPECT_EQ(cv->TextWidth(""), 0);
    EXPECT_GT(cv->TextWidth("Frame 10"), cv->TextWidth("Frame 1"));
    EXPECT_EQ(cv->TextWidth("ab"), cv->TextExtent("ab").cx);
}

TEST(Text, OpaqueTextFillsItsCellWithTheBrushAndNothingElse)
{
    const std::string text = "Frame 37";
    auto opaque = MakeBitmap(80, 24);
    TCanvas* cv = opaque->Canvas();
    cv->Font()->SetColor(clBlack);
    cv->Brush()->SetColor(clLime);
    // The cell is measured before drawing and with the same font, because w and h define the area
    // that the pixel loop below expects to be painted.
    const int w = cv->TextWidth(text);
    const int h = cv->TextHeight(text);
    ASSERT_GT(w, 10);
    cv->TextOut(5, 4, text);
    // Text output moves the pen to the right end of the text but keeps the y of its top, so it
    // ends at (5 + w, 4).
    EXPECT_EQ(cv->PenPos(), Point(5 + w, 4));

    auto clear = MakeBitmap(80, 24);
    TCanvas* cc = clear->Canvas();
    cc->Font()->SetColor(clBlack);
    cc->Brush()->SetStyle(bsClear);
    cc->TextOut(5, 4, text);

    int glyph = 0, brush = 0, dark = 0;
    for (int y = 0; y < 24; ++y) {
        for (int x = 0; x < 80; ++x) {
            const bool inCell = x >= 5 && x < 5 + w && y >= 4 && y < 4 + h;
            const TColor o = cv->Pixel(x, y);
            const TColor t = cc->Pixel(x, y);
            if (!inCell) {
                EXPECT_EQ(o, kGround) << "outside the cell at " << x << "," << y;
                EXPECT_EQ(t, kGround) << "outside the cell at " << x << "," << y;
                continue;
            }
            // Opaque: the whole cell is painted. The glyphs cover the same pixels either way.
            EXPECT_NE(o, kGround) << x << "," << y;
            // A pixel that is not pure brush colour on the opaque bitmap must also be changed on
            // the clear one, and the other way round. This ties the two drawings to the same glyph
            // shape, edge pixels included.
            EXPECT_EQ(o != clLime, t != kGround) << x << "," << y;
            if (o == clLime)
                ++brush;
            else
                ++glyph;
            // Glyph edges are smoothed; their cores are dark.
            if (((o >> 8) & 0xFF) < 128)
                ++dark;
        }
    }
    EXPECT_GT(glyph, 20);
    EXPECT_GT(brush, glyph);
    EXPECT_GT(dark, 10);
    // The rows above the capitals are background; the first column holds at most the smoothed
    // edge of the first letter, never its core.
    for (int x = 5; x < 5 + w; ++x)
        EXPECT_EQ(cv->Pixel(x, 4), clLime);
    // The green channel is 255 on the lime brush and 0 under a full black glyph. A value of at
    // least 192 therefore allows a faint edge in the first column, while a core pixel would be far
    // below it.
    for (int y = 4; y < 4 + h; ++y)
        EXPECT_GE((cv->Pixel(5, y) >> 8) & 0xFF, 192u) << y;
}

TEST(Text, TextRectClipsToItsRectangle)
{
    auto b = MakeBitmap(40, 20);
    TCanvas* cv = b->Canvas();
    cv->Brush()->SetColor(clLime);
    cv->Font()->SetColor(clBlack);
    // The text starts at (0, 0), above and to the left of the rectangle, and is much wider than
    // it, so clipping is needed on several sides. The rectangle is 10 x 8, and the count of 80
    // shows that the brush fills all of it, not just the part behind the letters.
    cv->TextRect(Rect(2, 2, 12, 10), 0, 0, "WWWWWW");
    for (auto [x, y] : Drawn(b.get())) {
        EXPECT_TRUE(x >= 2 && x < 12 && y >= 2 && y < 10) << x << "," << y;
    }
    EXPECT_EQ(Drawn(b.get()).size(), 80u);
}

// ---------------------------------------------------------------------------------------------
// Colours

TEST(Colors, SystemColoursFollowTheApplicationPalette)
{
    // The palette belongs to the whole application, so it has to be restored or later tests would
    // see these colours. The checks use EXPECT, which does not leave the function on failure, so
    // the restoring call is still reached.
    const QPalette saved = QApplication::palette();
    QPalette pal = saved;
    // All components from 1 to 24 are different, so a system colour tied to the wrong palette
    // role, or with red and blue exchanged, cannot match by chance.
    pal.setColor(QPalette::Button, QColor(1, 2, 3));
    pal.setColor(QPalette::Light, QColor(4, 5, 6));
    pal.setColor(QPalette::Dark, QColor(7, 8, 9));
    pal.setColor(QPalette::Highlight, QColor(10, 11, 12));
    pal.setColor(QPalette::HighlightedText, QColor(13, 14, 15));
    pal.setColor(QPalette::Base, QColor(16, 17, 18));
    pal.setColor(QPalette::Text, QColor(19, 20, 21));
    pal.setColor(QPalette::ButtonText, QColor(22, 23, 24));
    QApplication::setPalette(pal);
    EXPECT_EQ(Hex(ColorToRGB(clBtnFace)), Hex(RGB(1, 2, 3)));
    EXPECT_EQ(Hex(ColorToRGB(clBtnHighlight)), Hex(RGB(4, 5, 6)));
    EXPECT_EQ(Hex(ColorToRGB(clBtnShadow)), Hex(RGB(7, 8, 9)));
    EXPECT_EQ(Hex(ColorToRGB(clHighlight)), Hex(RGB(10, 11, 12)));
    EXPECT_EQ(Hex(ColorToRGB(clHighlightText)), Hex(RGB(13, 14, 15)));
    EXPECT_EQ(Hex(ColorToRGB(clWindow)), Hex(RGB(16, 17, 18)));
    EXPECT_EQ(Hex(ColorToRGB(clWindowText)), Hex(RGB(19, 20, 21)));
    EXPECT_EQ(Hex(ColorToRGB(clBtnText)), Hex(RGB(22, 23, 24)));
    auto b = MakeBitmap(2, 1);
    b->Canvas()->Brush()->SetColor(clHighlight);
    b->Canvas()->FillRect(Rect(0, 0, 1, 1));
    EXPECT_EQ(Hex(b->Canvas()->Pixel(0, 0)), Hex(RGB(10, 11, 12)));
    QApplication::setPalette(saved);
    EXPECT_EQ(ColorToRGB(clBtnFace), QColorToColor(saved.color(QPalette::Button)));
}

TEST(Colors, PlainColoursPassUnchanged)
{
    for (TColor c : {clBlack, clWhite, clRed, clFuchsia, clNavy, TColor{0x123456}})
        EXPECT_EQ(ColorToRGB(c), c);
    EXPECT_EQ(clFuchsia, 0xFF00FF);
    // Red is stored in the lowest byte, so RGB(0x12, 0x34, 0x56) reads backwards as 0x563412. Hex
    // colour constants are therefore in blue, green, red order.
    EXPECT_EQ(RGB(0x12, 0x34, 0x56), 0x563412);
}

TEST(Colors, NamesAsLayoutsWriteThem)
{
    struct Case {
        const char* name;
        bool known;
        TColor value;
    };
    // Matching ignores case but needs the complete name: "clBtnFaceX" is refused although it
    // begins with a known one.
    const Case cases[] = {
        {"clBtnFace", true, clBtnFace}, {"clBlack", true, clBlack}, {"clYellow", true, clYellow},
        {"clwhite", true, clWhite},     {"CLHIGHLIGHT", true, clHighlight}, {"clWindow", true, clWindow},
        {"clNone", true, clNone},       {"clBtnShadow", true, clBtnShadow}, {"clPink", false, 0},
        {"", false, 0},                 {"clBtnFaceX", false, 0},
    };
    for (const Case& c : cases) {
        // The marker value shows that a failed lookup leaves the caller's variable as it was, so a
        // default set beforehand survives an unknown name.
        TColor v = 0x777777;
        EXPECT_EQ(IdentToColor(c.name, v), c.known) << c.name;
        EXPECT_EQ(v, c.known ? c.value : 0x777777) << c.name;
    }
    std::string ident;
    EXPECT_TRUE(ColorToIdent(clBtnHighlight, ident));
    EXPECT_EQ(ident, "clBtnHighlight");
}

// ---------------------------------------------------------------------------------------------
// A control's canvas draws through a painter attached for one paint.

TEST(ControlCanvas, DrawsAtItsOriginClippedToItsArea)
{
    QImage surface(20, 12, QImage::Format_RGB32);
    surface.fill(QColor(0x99, 0x66, 0x33));   // kGround
    TCanvas canvas;
    canvas.Brush()->SetColor(clRed);
    canvas.FillRect(Rect(0, 0, 5, 5));   // nothing attached: nothing happens
    {
        // The inner scope ends the painter before the image is read below. The canvas must be
        // detached before the painter is destroyed, or it would still refer to a painter that no
        // longer exists.
        QPainter painter(&surface);
        painter.setPen(QColor(Qt::blue));
        // The point is the canvas origin on the surface, and the rectangle is the visible area in
        // canvas coordinates. With origin (4, 3) and area 6 x 5, drawing can reach surface columns
        // 4 to 9 and rows 3 to 7, however large the filled rectangle is.
        CanvasAttachPainter(&canvas, &painter, QPoint(4, 3), QRect(0, 0, 6, 5));
        EXPECT_EQ(canvas.ClipRect(), Rect(0, 0, 6, 5));
        canvas.FillRect(Rect(-10, -10, 100, 100));
        canvas.Pen()->SetColor(clLime);
        canvas.MoveTo(0, 0);
        canvas.LineTo(3, 0);
        EXPECT_EQ(canvas.Pixel(1, 0), clLime);   // painting into an image: readable
        CanvasDetachPainter(&canvas);
        // The painter's own settings are untouched.
        EXPECT_EQ(painter.pen().color(), QColor(Qt::blue));
        EXPECT_FALSE(painter.hasClipping());
    }
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 20; ++x) {
            const bool inside = x >= 4 && x < 10 && y >= 3 && y < 8;
            // The line from (0, 0) to (3, 0) covers canvas columns 0 to 2, which are surface
            // columns 4 to 6 in row 3. It was drawn after the fill and so lies on top of the red.
            const QRgb want = !inside ? qRgb(0x99, 0x66, 0x33) : (y == 3 && x < 7) ? qRgb(0, 255, 0) : qRgb(255, 0, 0);
            EXPECT_EQ(surface.pixel(x, y), want) << x << "," << y;
        }
    }
    EXPECT_FALSE(CanvasHasPainter(&canvas));
    // After detaching, the clip rectangle is empty, so the area of the last paint does not linger
    // on the canvas.
    EXPECT_EQ(canvas.ClipRect(), TRect{});
}

} // namespace
