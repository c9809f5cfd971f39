// CopyRect 1 : 1 between bitmaps of either pixel layout: the same pixels as a pixel-by-pixel copy.
#include <gtest/gtest.h>

#include <vector>

#include "vcl/canvas_backend.h"
#include "vcl/graphics.h"
#include "graphics_test_util.h"

namespace {

// Checks CopyRect at equal sizes against a formula for each pixel. Every case fills a 9 x 7 source
// with the pattern, converts source and target to the layouts it names, copies once and then
// compares all 63 target pixels, so stray writes outside the rectangle show up too.
struct CopyCase {
    TPixelFormat from, to;
    TRect dest, src;
};

TEST(CopyRect, OneToOneInEveryLayoutKeepsEveryPixel)
{
    const std::vector<CopyCase> cases = {
        {pf24bit, pf24bit, Rect(0, 0, 9, 7), Rect(0, 0, 9, 7)},
        {pf24bit, pf24bit, Rect(3, 2, 8, 6), Rect(1, 1, 6, 5)},
        {pf24bit, pfDevice, Rect(2, 1, 9, 7), Rect(0, 0, 7, 6)},
        {pfDevice, pf24bit, Rect(0, 0, 5, 5), Rect(4, 2, 9, 7)},
        {pfDevice, pfDevice, Rect(1, 1, 4, 4), Rect(5, 3, 8, 6)},
        {pf24bit, pf24bit, Rect(6, 4, 12, 10), Rect(0, 0, 6, 6)},   // past the destination's edge
        {pf24bit, pf24bit, Rect(0, 0, 4, 4), Rect(7, 5, 11, 9)},    // past the source's edge
    };
    for (const CopyCase& c : cases) {
        auto src = MakePatternBitmap(9, 7);
        src->SetPixelFormat(c.from);
        auto dst = MakeBitmap(9, 7);
        dst->SetPixelFormat(c.to);
        // Makes sure the format change reached the pixel store; otherwise several cases could
        // quietly test the same layout.
        ASSERT_EQ(BitmapImage(dst.get()).format(), c.to == pf24bit ? QImage::Format_RGB888 : QImage::Format_RGB32);
        dst->Canvas()->CopyRect(c.dest, src->Canvas(), c.src);
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 9; ++x) {
                // Undoes the shift between the rectangles: with dest at (3, 2) and src at (1, 1),
                // target pixel (3, 2) comes from source pixel (1, 1).
                const int sx = x - c.dest.Left + c.src.Left, sy = y - c.dest.Top + c.src.Top;
                const bool in_dest = x >= c.dest.Left && x < c.dest.Right && y >= c.dest.Top && y < c.dest.Bottom;
                TColor want = kGround;
                if (in_dest)
                    want = sx >= 0 && sx < 9 && sy >= 0 && sy < 7 ? PatternColor(sx, sy) : clBlack;
                ASSERT_EQ(dst->Canvas()->Pixel(x, y), want) << "case " << (&c - cases.data()) << " at " << x << "," << y;
            }
    }
}

} // namespace
