// Geometry at the ends of the int range: rectangles saturate instead of wrapping, and drawing
// through them gives the pixels the exact mapping gives.
#include <gtest/gtest.h>

#include <climits>

#include "graphics_test_util.h"
#include "vcl/canvas_backend.h"

namespace {

TEST(ExtremeGeometry, RectanglesSaturate)
{
    struct Case {
        const char* name;
        TRect r;
        TRect want;
        int width, height;
    };
    const Case cases[] = {
        {"bounds_past_max", Bounds(INT_MAX - 4, INT_MAX, 10, 1), TRect{INT_MAX - 4, INT_MAX, INT_MAX, INT_MAX}, 4, 0},
        {"bounds_past_min", Bounds(INT_MIN + 2, INT_MIN, -10, -1), TRect{INT_MIN + 2, INT_MIN, INT_MIN, INT_MIN}, -2, 0},
        {"bounds_widest", Bounds(INT_MIN, 0, INT_MAX, INT_MAX), TRect{INT_MIN, 0, -1, INT_MAX}, INT_MAX, INT_MAX},
        {"rect_full_range", Rect(INT_MIN, INT_MIN, INT_MAX, INT_MAX), TRect{INT_MIN, INT_MIN, INT_MAX, INT_MAX}, INT_MAX, INT_MAX},
        {"rect_full_range_reversed", Rect(INT_MAX, INT_MAX, INT_MIN, INT_MIN), TRect{INT_MAX, INT_MAX, INT_MIN, INT_MIN}, INT_MIN, INT_MIN},
        {"rect_ordinary", Bounds(-3, 5, 7, 2), TRect{-3, 5, 4, 7}, 7, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.r, c.want);
        EXPECT_EQ(c.r.Width(), c.width);
        EXPECT_EQ(c.r.Height(), c.height);
        // The toolkit's rectangle keeps the order of the edges (edges beyond any canvas may meet)
        // and can be worked on.
        const QRect q = ToQRect(c.r);
        EXPECT_GE(q.left(), -kCanvasCoordLimit);
        EXPECT_LE(q.right(), kCanvasCoordLimit);
        EXPECT_FALSE(q.width() < 0 && c.width > 0);
        EXPECT_FALSE(q.width() > 0 && c.width < 0);
        EXPECT_FALSE(q.height() < 0 && c.height > 0);
        EXPECT_FALSE(q.height() > 0 && c.height < 0);
        const QRect inside = q.normalized() & QRect(0, 0, 8, 8);
        EXPECT_LE(inside.width(), 8);
    }
    EXPECT_EQ(ToQRect(Bounds(2, 3, 4, 5)), QRect(2, 3, 4, 5));
}

struct DrawCase {
    const char* name;
    TRect dest;
    int srcX, srcY;   // the pixel of the 2 x 2 picture every visible pixel shows; -1: none drawn
};

TEST(ExtremeGeometry, StretchDrawMapsHugeRectanglesExactly)
{
    const DrawCase cases[] = {
        // 2^32 - 1 pixels wide: the canvas lies just right of the middle, in the second column.
        {"full_range", Rect(INT_MIN, INT_MIN, INT_MAX, INT_MAX), 1, 1},
        {"from_origin", Rect(0, 0, INT_MAX, INT_MAX), 0, 0},
        {"mirrored_from_origin", Rect(INT_MAX, INT_MAX, 0, 0), 1, 1},
        {"saturated_beyond_the_canvas", Bounds(INT_MAX - 4, 0, 100, 8), -1, -1},
        {"ordinary_centred", Rect(-8, -8, 8, 8), 1, 1},
    };
    auto picture = MakePatternBitmap(2, 2);
    for (const DrawCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto target = MakeBitmap(8, 8);
        target->Canvas()->StretchDraw(c.dest, picture.get());
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                const TColor want = c.srcX < 0 ? kGround : PatternColor(c.srcX, c.srcY);
                ASSERT_EQ(Hex(target->Canvas()->Pixel(x, y)), Hex(want)) << x << "," << y;
            }
    }
}

TEST(ExtremeGeometry, CopyRectReadsOnlyWhatTheSourceHolds)
{
    auto source = MakePatternBitmap(8, 8);
    {
        // One to one over 2^32 - 1 columns: each pixel is its own.
        auto target = MakeBitmap(8, 8);
        target->Canvas()->CopyRect(Rect(INT_MIN, 0, INT_MAX, 8), source->Canvas(), Rect(INT_MIN, 0, INT_MAX, 8));
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                ASSERT_EQ(Hex(target->Canvas()->Pixel(x, y)), Hex(PatternColor(x, y))) << x << "," << y;
    }
    {
        // The source blown up over the whole range: its first pixel covers the canvas.
        auto target = MakeBitmap(4, 4);
        target->Canvas()->CopyRect(Rect(0, 0, INT_MAX, INT_MAX), source->Canvas(), Rect(0, 0, 8, 8));
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                ASSERT_EQ(Hex(target->Canvas()->Pixel(x, y)), Hex(PatternColor(0, 0))) << x << "," << y;
    }
    for (const TRect& huge : {Rect(0, 0, INT_MAX, INT_MAX), Rect(INT_MIN, INT_MIN, INT_MAX, INT_MAX),
                              Rect(INT_MAX, INT_MAX, INT_MIN, INT_MIN)}) {
        // Squeezed into 4 x 4, every pixel falls far outside the 8 x 8 source: black, and nothing
        // of the claimed size is read.
        auto target = MakeBitmap(4, 4);
        target->Canvas()->CopyRect(Rect(0, 0, 4, 4), source->Canvas(), huge);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                ASSERT_EQ(Hex(target->Canvas()->Pixel(x, y)), Hex(clBlack)) << x << "," << y;
    }
}

} // namespace
