// Bitmaps and pictures: Draw, StretchDraw, CopyRect, BrushCopy, sizes, sharing, picture holders.
#include <gtest/gtest.h>

#include <vector>

#include <QImage>
#include <QPainter>
#include <QWidget>

#include "graphics_test_util.h"
#include "vcl/canvas_backend.h"
#include "vcl/jpeg.h"

namespace {

// Source index under each destination pixel, worked out by hand for the cases below.
struct StretchCase {
    // Serves as the suffix of the generated test's name, so it must be unique in the table and
    // hold only letters, digits and underscores.
    const char* name;
    int srcW, srcH;
    TRect dest;
    // Counted from dest.Left, with an entry even for columns that fall outside the 16 x 12 target.
    std::vector<int> cols;   // source column of each destination column
    std::vector<int> rows;
    // GoogleTest finds this by argument-dependent lookup and prints the name in place of the raw
    // bytes of the struct.
    friend void PrintTo(const StretchCase& c, std::ostream* os) { *os << c.name; }
};

class StretchDrawTest : public ::testing::TestWithParam<StretchCase> {};

TEST_P(StretchDrawTest, NearestNeighbourWithoutSmoothing)
{
    const StretchCase& c = GetParam();
    auto src = MakePatternBitmap(c.srcW, c.srcH);
    auto dst = MakeBitmap(16, 12);
    dst->Canvas()->StretchDraw(c.dest, src.get());
    // The tables must cover the whole rectangle, since the loop below indexes them by the distance
    // from its corner without a check of its own.
    ASSERT_EQ(static_cast<int>(c.cols.size()), c.dest.Width());
    ASSERT_EQ(static_cast<int>(c.rows.size()), c.dest.Height());
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 16; ++x) {
            const bool inside = x >= c.dest.Left && x < c.dest.Right && y >= c.dest.Top && y < c.dest.Bottom;
            // The scale comes from the full rectangle, not from its visible part: "partly_outside"
            // shows only columns 12 to 15 of 12 to 19, so just cols[0] to cols[3] are used and all
            // of them are source column 0.
            const TColor want = inside ? PatternColor(c.cols[x - c.dest.Left], c.rows[y - c.dest.Top]) : kGround;
            EXPECT_EQ(Hex(dst->Canvas()->Pixel(x, y)), Hex(want)) << c.name << " at " << x << "," << y;
        }
    }
}

// The expected indices follow from sampling at pixel centres, (i + 0.5) * source / dest rounded
// down. For 3 columns over 5 this gives 0.3, 0.9, 1.5, 2.1 and 2.7, so 0, 0, 1, 2, 2. Halving 6 to
// 3 gives 1, 3 and 5, not 0, 2 and 4, which is what sampling at the left edges would give.
INSTANTIATE_TEST_SUITE_P(
    Table, StretchDrawTest,
    ::testing::Values(
        StretchCase{"same_size", 3, 2, Rect(1, 1, 4, 3), {0, 1, 2}, {0, 1}},
        StretchCase{"twice", 3, 2, Rect(0, 0, 6, 4), {0, 0, 1, 1, 2, 2}, {0, 0, 1, 1}},
        StretchCase{"three_times", 3, 2, Rect(1, 2, 10, 8), {0, 0, 0, 1, 1, 1, 2, 2, 2}, {0, 0, 0, 1, 1, 1}},
        StretchCase{"three_to_five", 3, 2, Rect(2, 2, 7, 5), {0, 0, 1, 2, 2}, {0, 1, 1}},
        StretchCase{"halved", 6, 4, Rect(0, 0, 3, 2), {1, 3, 5}, {1, 3}},
        StretchCase{"four_to_three", 4, 3, Rect(5, 5, 8, 7), {0, 2, 3}, {0, 2}},
        StretchCase{"partly_outside", 2, 2, Rect(12, 8, 20, 16), {0, 0, 0, 0, 1, 1, 1, 1}, {0, 0, 0, 0, 1, 1, 1, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StretchDraw, LargeMagnificationOnlyWorksOnTheVisiblePart)
{
    // 300 x 300 at 32 times is 9600 x 9600; only the 16 x 12 that exist are computed.
    auto src = MakePatternBitmap(300, 300);
    // Source column 0 covers x from -32 to -1, just off the target. Red there would give away a
    // copy that lost the negative offset.
    src->Canvas()->SetPixel(0, 0, clRed);
    auto dst = MakeBitmap(16, 12);
    dst->Canvas()->StretchDraw(Rect(-32, 0, 9600 - 32, 9600), src.get());
    EXPECT_EQ(Hex(dst->Canvas()->Pixel(0, 0)), Hex(PatternColor(1, 0)));
    // The far corner is still in the same magnified pixel: (15 + 32) / 32 is 1 and 11 / 32 is 0.
    EXPECT_EQ(Hex(dst->Canvas()->Pixel(15, 11)), Hex(PatternColor(1, 0)));
}

// A control far larger than its window, painted in a paint event through an attached canvas.
class MagnifyingWidget : public QWidget {
public:
    // The picture is only borrowed and has to outlive the widget's last paint; the test declares
    // it before the window for that reason.
    MagnifyingWidget(QWidget* parent, TBitmap* picture) : QWidget(parent), picture_(picture) {}
    // Lets the test tell a wrong picture from a paint event that never came.
    int paints = 0;

protected:
    // The canvas has no target of its own and draws through the painter only between attach and
    // detach. Both calls stay inside the event, while the painter is active on this widget.
    void paintEvent(QPaintEvent*) override
    {
        ++paints;
        QPainter painter(this);
        TCanvas canvas;
        CanvasAttachPainter(&canvas, &painter, QPoint(0, 0), rect());
        canvas.StretchDraw(Rect(0, 0, width(), height()), picture_);
        CanvasDetachPainter(&canvas);
    }

private:
    TBitmap* picture_;
};

TEST(StretchDraw, InAPaintEventOnlyTheExposedPartIsDrawn)
{
    auto src = MakePatternBitmap(100, 100);
    QWidget window;
    window.resize(200, 150);
    // Owned by its parent: the window deletes it at the end of the test, so there is no delete
    // here.
    auto* control = new MagnifyingWidget(&window, src.get());
    control->setGeometry(50, 40, 10000, 10000);   // 100 times
    // Grabbing renders the window with its children without showing it. Only 150 x 110 pixels of
    // the 10000 x 10000 control fit inside the window.
    const QImage shown = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_GT(control->paints, 0);
    // A step of 7 keeps the check short and still crosses a source pixel's border both ways: x =
    // 148 is in column 0 and x = 155 in column 1, y = 138 in row 0 and y = 145 in row 1.
    for (int y = 40; y < 150; y += 7)
        for (int x = 50; x < 200; x += 7)
            ASSERT_EQ(Hex(QColorToColor(QColor(shown.pixel(x, y)))), Hex(PatternColor((x - 50) / 100, (y - 40) / 100)))
                << x << "," << y;
}

// Records what a control canvas can reach while painting.
class ClipRecorder : public QWidget {
public:
    using QWidget::QWidget;
    // Gets one entry per paint event, in the control's coordinates; the tests read the last one.
    std::vector<TRect> clips;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        TCanvas canvas;
        // The control lies at (5, 5) of this widget and is 1000 x 1000.
        CanvasAttachPainter(&canvas, &painter, QPoint(5, 5), QRect(0, 0, 1000, 1000));
        clips.push_back(canvas.ClipRect());
        CanvasDetachPainter(&canvas);
    }
};

TEST(ControlCanvasClip, InAPaintEventIsTheExposedPartOfTheControl)
{
    QWidget window;
    window.resize(300, 200);
    auto* w = new ClipRecorder(&window);
    w->setGeometry(0, 0, 300, 200);
    const QImage part = w->grab(QRect(40, 30, 20, 10)).toImage();
    // Stops the test here if nothing was painted, because back() on an empty vector is undefined.
    ASSERT_FALSE(w->clips.empty());
    // The grabbed area moved into the control's coordinates by its origin (5, 5): 40 - 5 = 35 and
    // 30 - 5 = 25 for the corner, 60 - 5 = 55 and 40 - 5 = 35 for the far edges.
    EXPECT_EQ(w->clips.back(), Rect(35, 25, 55, 35));
    // The whole widget painted: what it can show of the control.
    w->clips.clear();
    // The image itself is not looked at; the grab is there to cause another paint event.
    const QImage shown = w->grab().toImage();
    ASSERT_FALSE(w->clips.empty());
    // The widget's 300 x 200 less the origin (5, 5). The control's claimed 1000 x 1000 must not
    // widen what can be reached.
    EXPECT_EQ(w->clips.back(), Rect(0, 0, 295, 195));
}

TEST(Draw, DrawsAtOwnSizeWithTheTopLeftAtThePoint)
{
    auto src = MakePatternBitmap(4, 3);
    auto dst = MakeBitmap(8, 6);
    dst->Canvas()->Draw(3, 2, src.get());
    // Hangs over the top left edge, so target pixel (0, 0) shows source pixel (2, 1). It ends at x
    // = 1, before the first drawing starts at x = 3, so neither covers the other.
    dst->Canvas()->Draw(-2, -1, src.get());
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 8; ++x) {
            TColor want = kGround;
            if (x >= 3 && x < 7 && y >= 2 && y < 5)
                want = PatternColor(x - 3, y - 2);
            else if (x < 2 && y < 2)
                want = PatternColor(x + 2, y + 1);
            EXPECT_EQ(Hex(dst->Canvas()->Pixel(x, y)), Hex(want)) << x << "," << y;
        }
    }
    dst->Canvas()->Draw(0, 0, nullptr);   // nothing to draw
}

TEST(Draw, TransparentBitmapLeavesItsTransparentColourOut)
{
    auto src = MakeBitmap(3, 3, clFuchsia);   // bottom-left is fuchsia: the automatic colour
    // The single pixel that differs from the transparent colour, hence the only one that may reach
    // the target.
    src->Canvas()->SetPixel(1, 1, clBlue);
    src->SetTransparent(true);
    EXPECT_EQ(src->TransparentColor(), clFuchsia);
    auto dst = MakeBitmap(3, 3);
    dst->Canvas()->Draw(0, 0, src.get());
    EXPECT_EQ(dst->Canvas()->Pixel(1, 1), clBlue);
    EXPECT_EQ(dst->Canvas()->Pixel(0, 0), kGround);
    EXPECT_EQ(dst->Canvas()->Pixel(2, 2), kGround);
}

TEST(CopyRect, EqualSizesCopyOneToOne)
{
    auto src = MakePatternBitmap(8, 6);
    auto dst = MakeBitmap(10, 8);
    dst->Canvas()->CopyRect(Rect(2, 3, 6, 6), src->Canvas(), Rect(1, 1, 5, 4));
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 10; ++x) {
            const bool inside = x >= 2 && x < 6 && y >= 3 && y < 6;
            // Target column 2 reads source column 1 and target row 3 reads source row 1, hence the
            // offsets of 1 and 2.
            const TColor want = inside ? PatternColor(x - 1, y - 2) : kGround;
            EXPECT_EQ(Hex(dst->Canvas()->Pixel(x, y)), Hex(want)) << x << "," << y;
        }
    }
}

TEST(CopyRect, WholeBitmapIntoItsClipRect)
{
    auto src = MakePatternBitmap(7, 5);
    auto dst = std::make_unique<TBitmap>();
    dst->SetWidth(7);
    dst->SetHeight(5);
    dst->SetPixelFormat(pf24bit);
    // Read after the size is set, as the clip rectangle of a bitmap's canvas follows its current
    // size.
    const TRect clip = dst->Canvas()->ClipRect();
    EXPECT_EQ(clip, Rect(0, 0, 7, 5));
    dst->Canvas()->CopyRect(clip, src->Canvas(), Rect(0, 0, 7, 5));
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
            EXPECT_EQ(dst->Canvas()->Pixel(x, y), PatternColor(x, y)) << x << "," << y;
}

TEST(CopyRect, DifferentSizesScaleByNearestNeighbour)
{
    auto src = MakePatternBitmap(2, 2);
    auto dst = MakeBitmap(4, 4);
    dst->Canvas()->CopyRect(Rect(0, 0, 4, 4), src->Canvas(), Rect(0, 0, 2, 2));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(dst->Canvas()->Pixel(x, y), PatternColor(x / 2, y / 2));
}

TEST(CopyRect, OutsideTheSourceComesOutBlack)
{
    auto src = MakePatternBitmap(3, 3);
    auto dst = MakeBitmap(3, 1);
    // Columns 1 to 3 of row 2 are asked for, but the source ends at column 2. The last target
    // pixel is still written, in black, and does not keep the ground colour.
    dst->Canvas()->CopyRect(Rect(0, 0, 3, 1), src->Canvas(), Rect(1, 2, 4, 3));
    EXPECT_EQ(dst->Canvas()->Pixel(0, 0), PatternColor(1, 2));
    EXPECT_EQ(dst->Canvas()->Pixel(1, 0), PatternColor(2, 2));
    EXPECT_EQ(dst->Canvas()->Pixel(2, 0), clBlack);
}

TEST(CopyRect, CopyModesCombineSourceAndDestination)
{
    struct Case {
        TCopyMode mode;
        // Worked out bit by bit. cmSrcInvert is source XOR destination: 0x00FF33 with 0x0F0F0F
        // gives 0x0FF03C. cmMergeCopy is source AND brush: 0x00FF33 with 0x0000F0 gives 0x000030.
        TColor expected;
    };
    // Destination 0x0F0F0F, source 0x00FF33, brush 0x0000F0.
    const Case cases[] = {
        {cmSrcCopy, 0x00FF33}, {cmSrcInvert, 0x0FF03C}, {cmSrcAnd, 0x000F03}, {cmSrcPaint, 0x0FFF3F},
        {cmNotSrcCopy, 0xFF00CC}, {cmBlackness, 0x000000}, {cmWhiteness, 0xFFFFFF}, {cmDstInvert, 0xF0F0F0},
        {cmPatCopy, 0x0000F0}, {cmMergeCopy, 0x000030},
    };
    auto src = MakeBitmap(1, 1, 0x00FF33);
    for (const Case& c : cases) {
        // A fresh target for each mode, since several results depend on what the destination held
        // before the copy.
        auto dst = MakeBitmap(1, 1, 0x0F0F0F);
        // Only cmPatCopy and cmMergeCopy take the brush into account; the other expected values
        // would be the same with any colour.
        dst->Canvas()->Brush()->SetColor(0x0000F0);
        dst->Canvas()->SetCopyMode(c.mode);
        dst->Canvas()->CopyRect(Rect(0, 0, 1, 1), src->Canvas(), Rect(0, 0, 1, 1));
        EXPECT_EQ(Hex(dst->Canvas()->Pixel(0, 0)), Hex(c.expected)) << std::hex << c.mode;
    }
}

TEST(CopyRect, WindowCanvasReadsThroughItsSource)
{
    // What a window shows, as its read source hands it out.
    QImage shown(30, 20, QImage::Format_RGB32);
    // Red tells the column and green the row, so no two pixels are alike. The largest values, 29 *
    // 8 = 232 and 19 * 12 = 228, still fit a byte.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x)
            shown.setPixel(x, y, qRgb(x * 8, y * 12, 77));
    TCanvas window;
    std::vector<QRect> asked;
    // Captures by reference, so both the image and the list must be alive whenever the canvas is
    // read.
    CanvasSetReadSource(&window, [&](QRect r) {
        asked.push_back(r);
        return shown.copy(r);
    });
    auto frame = MakeBitmap(6, 4);
    frame->Canvas()->CopyRect(frame->Canvas()->ClipRect(), &window, Rect(20, 15, 26, 19));
    // One request for the whole block, not one per pixel. This has to be checked before the Pixel
    // calls on the window below, which read through the same source.
    ASSERT_EQ(asked.size(), 1u);
    // QRect takes a width and height where Rect takes the far edges: 26 - 20 = 6 and 19 - 15 = 4.
    EXPECT_EQ(asked[0], QRect(20, 15, 6, 4));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(Hex(frame->Canvas()->Pixel(x, y)), Hex(RGB((x + 20) * 8, (y + 15) * 12, 77)));
    EXPECT_EQ(Hex(window.Pixel(3, 2)), Hex(RGB(24, 24, 77)));
    // Drawing on a window canvas outside a paint has no target: nothing happens.
    window.FillRect(Rect(0, 0, 30, 20));
    EXPECT_EQ(Hex(window.Pixel(3, 2)), Hex(RGB(24, 24, 77)));
}

TEST(BrushCopy, TransparentColourShowsTheBrushColour)
{
    auto bullet = MakeBitmap(4, 3, clFuchsia);
    bullet->Canvas()->SetPixel(1, 1, clNavy);
    bullet->Canvas()->SetPixel(2, 1, 0xFE00FF);   // near magenta is not magenta
    for (bool selected : {false, true}) {
        auto dst = MakeBitmap(7, 5);
        TCanvas* cv = dst->Canvas();
        cv->Brush()->SetColor(selected ? clHighlight : clWindow);
        cv->BrushCopy(Rect(2, 1, 6, 4), bullet.get(), bullet->Canvas()->ClipRect(), 0xFF00FF);
        // Both are system colours, which stand for an entry of the colour scheme. They have to be
        // resolved before they can be compared with a pixel read back.
        const TColor ground = ColorToRGB(selected ? clHighlight : clWindow);
        for (int y = 0; y < 5; ++y) {
            for (int x = 0; x < 7; ++x) {
                TColor want = kGround;
                if (x >= 2 && x < 6 && y >= 1 && y < 4) {
                    want = ground;
                    // The bullet's pixel (1, 1) moved by the target corner (2, 1); its near
                    // magenta neighbour lands at (4, 2) in the same way.
                    if (x == 3 && y == 2)
                        want = clNavy;
                    if (x == 4 && y == 2)
                        want = 0xFE00FF;
                }
                EXPECT_EQ(Hex(cv->Pixel(x, y)), Hex(want)) << "selected " << selected << " at " << x << "," << y;
            }
        }
    }
    EXPECT_EQ(bullet->Canvas()->Pixel(0, 0), clFuchsia);   // the source keeps its colours
}

TEST(BrushCopy, ClearBrushLeavesTheTransparentPixelsAlone)
{
    auto bullet = MakeBitmap(2, 1, clFuchsia);
    bullet->Canvas()->SetPixel(1, 0, clNavy);
    auto dst = MakeBitmap(2, 1);
    // With a solid brush the first pixel would come out in the brush colour, as in the test above;
    // a clear one has nothing to paint there.
    dst->Canvas()->Brush()->SetStyle(bsClear);
    dst->Canvas()->BrushCopy(Rect(0, 0, 2, 1), bullet.get(), Rect(0, 0, 2, 1), clFuchsia);
    EXPECT_EQ(dst->Canvas()->Pixel(0, 0), kGround);
    EXPECT_EQ(dst->Canvas()->Pixel(1, 0), clNavy);
}

// ---------------------------------------------------------------------------------------------
// Bitmaps

TEST(Bitmap, WidthThenHeightMakesTheSizeAndNewAreaIsWhite)
{
    TBitmap b;
    EXPECT_TRUE(b.Empty());
    b.SetWidth(5);
    // A width without a height holds no pixels yet, but it must be remembered until the height
    // arrives.
    EXPECT_TRUE(b.Empty());
    EXPECT_EQ(b.Width(), 5);
    b.SetHeight(3);
    EXPECT_FALSE(b.Empty());
    EXPECT_EQ(b.Canvas()->ClipRect(), Rect(0, 0, 5, 3));
    EXPECT_EQ(b.Canvas()->Pixel(4, 2), clWhite);
    b.Canvas()->SetPixel(1, 1, clRed);
    // Grows to the right and shrinks at the bottom in one call: the red pixel lies in the part
    // common to both sizes, while column 7 is new.
    b.SetSize(8, 2);
    EXPECT_EQ(b.Canvas()->Pixel(1, 1), clRed);
    EXPECT_EQ(b.Canvas()->Pixel(7, 1), clWhite);
    b.SetPixelFormat(pf24bit);
    EXPECT_EQ(b.PixelFormat(), pf24bit);
    EXPECT_EQ(BitmapImage(&b).format(), QImage::Format_RGB888);   // 3 bytes a pixel
    EXPECT_EQ(b.Canvas()->Pixel(1, 1), clRed);
    EXPECT_EQ(b.Canvas()->Pixel(7, 1), clWhite);
}

TEST(Bitmap, OversizeIsRefusedAndChangesNothing)
{
    auto b = MakePatternBitmap(3, 2);
    // The first two have few pixels but one very long side; the third has shorter sides but 900
    // million pixels.
    for (auto [w, h] : {std::pair{40000, 1}, std::pair{1, 40000}, std::pair{30000, 30000}})
        EXPECT_THROW(b->SetSize(w, h), EOutOfResources) << w << "x" << h;
    EXPECT_EQ(b->Width(), 3);
    EXPECT_EQ(b->Height(), 2);
    EXPECT_EQ(b->Canvas()->Pixel(2, 1), PatternColor(2, 1));
    // A negative size is not an error like an oversize: it throws nothing and leaves the bitmap
    // empty.
    b->SetSize(-4, 2);
    EXPECT_TRUE(b->Empty());
}

TEST(Bitmap, AssignedCopiesShareUntilOneSideChanges)
{
    auto a = MakePatternBitmap(4, 4);
    TBitmap b;
    b.Assign(a.get());
    EXPECT_EQ(b.Width(), 4);
    EXPECT_EQ(b.PixelFormat(), pf24bit);
    // Compares addresses, not contents. constBits() is needed because bits() would make a shared
    // QImage detach.
    EXPECT_EQ(BitmapImage(&b).constBits(), BitmapImage(a.get()).constBits());   // one pixel store
    // The first write to either side has to split the store, or the pixels of a would change along
    // with it.
    b.Canvas()->SetPixel(0, 0, clRed);
    b.Canvas()->Brush()->SetColor(clLime);
    b.Canvas()->FillRect(Rect(1, 1, 3, 3));
    EXPECT_EQ(b.Canvas()->Pixel(0, 0), clRed);
    EXPECT_EQ(b.Canvas()->Pixel(2, 2), clLime);
    EXPECT_EQ(a->Canvas()->Pixel(0, 0), PatternColor(0, 0));
    EXPECT_EQ(a->Canvas()->Pixel(2, 2), PatternColor(2, 2));
    // Now the other way round: a write to the original must not show in the copy.
    a->Canvas()->SetPixel(3, 3, clBlue);
    EXPECT_EQ(b.Canvas()->Pixel(3, 3), PatternColor(3, 3));
    b.Assign(nullptr);
    EXPECT_TRUE(b.Empty());
}

TEST(Bitmap, CanvasDrawingTellsTheBitmapsOwner)
{
    auto b = MakeBitmap(3, 3);
    int changes = 0;
    // Set after MakeBitmap, so that the filling done there is not counted.
    b->SetOnChange([&](TObject*) { ++changes; });
    b->Canvas()->FillRect(Rect(0, 0, 1, 1));
    b->Canvas()->SetPixel(2, 2, clRed);
    b->Canvas()->TextOut(0, 0, "x");
    // One notification per drawing call, however many pixels the call touches.
    EXPECT_EQ(changes, 3);
}

TEST(Bitmap, StreamsAsWindowsBitmap)
{
    auto a = MakePatternBitmap(5, 3);
    TMemoryStream s;
    a->SaveToStream(&s);
    ASSERT_GT(s.Size(), 54);
    // Saving leaves the position at the end of the data, and loading reads from the current
    // position.
    s.SetPosition(0);
    TBitmap b;
    b.LoadFromStream(&s);
    ASSERT_EQ(b.Width(), 5);
    ASSERT_EQ(b.Height(), 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(b.Canvas()->Pixel(x, y), PatternColor(x, y));

    TMemoryStream bad;
    // Starts with the right signature, so the refusal has to come from what follows it.
    const char junk[] = "BM this is not a bitmap at all";
    bad.WriteBuffer(junk, sizeof junk);
    bad.SetPosition(0);
    EXPECT_THROW(b.LoadFromStream(&bad), EInvalidGraphic);
    // A failed load keeps the earlier picture, which means that the bitmap may be replaced only
    // after the data has been decoded.
    EXPECT_EQ(b.Width(), 5);
    EXPECT_EQ(b.Canvas()->Pixel(4, 2), PatternColor(4, 2));
}

// ---------------------------------------------------------------------------------------------
// Pictures

// A bitmap that counts its living instances, to see the holder free what it held.
class CountedBitmap : public TBitmap {
public:
    // Shared by the whole test program, so a test sets it to zero before it creates any instance.
    static inline int alive = 0;
    CountedBitmap() { ++alive; }
    ~CountedBitmap() override { --alive; }
    // Makes the copy an instance of this class; a plain TBitmap copy would escape the count. The
    // caller owns the result.
    TGraphic* Clone() const override
    {
        auto* c = new CountedBitmap();
        // Assign takes a non-const pointer, while Clone is const.
        c->Assign(const_cast<CountedBitmap*>(this));
        return c;
    }
};

TEST(Picture, AssignKeepsAnOwnCopyAndFreesTheOldOne)
{
    CountedBitmap::alive = 0;
    TPicture pic;
    int changes = 0;
    pic.SetOnChange([&](TObject*) { ++changes; });
    {
        CountedBitmap first;
        first.SetSize(4, 3);
        first.Canvas()->SetPixel(1, 1, clRed);
        pic.Assign(&first);
        ASSERT_NE(pic.Graphic(), nullptr);
        EXPECT_NE(pic.Graphic(), &first);
        // The local bitmap and the holder's copy of it.
        EXPECT_EQ(CountedBitmap::alive, 2);
        EXPECT_EQ(changes, 1);
        first.Canvas()->SetPixel(1, 1, clBlue);   // the holder's copy stays as it was
        EXPECT_EQ(pic.Bitmap()->Canvas()->Pixel(1, 1), clRed);
    }
    // The local one went with its scope. The copy stays, so the picture does not depend on the
    // life of what was assigned.
    EXPECT_EQ(CountedBitmap::alive, 1);
    EXPECT_EQ(pic.Width(), 4);
    EXPECT_EQ(pic.Height(), 3);

    CountedBitmap second;
    second.SetSize(7, 2);
    changes = 0;
    pic.Assign(&second);
    EXPECT_EQ(CountedBitmap::alive, 2);   // second, and the holder's copy of it; the first copy is gone
    EXPECT_EQ(pic.Width(), 7);
    EXPECT_EQ(changes, 1);

    pic.Assign(nullptr);
    EXPECT_EQ(CountedBitmap::alive, 1);
    EXPECT_EQ(pic.Graphic(), nullptr);
    EXPECT_EQ(pic.Width(), 0);
    // One change for the second bitmap and one for emptying the holder.
    EXPECT_EQ(changes, 2);
}

TEST(Picture, CopiesAGraphicAsItsOwnClassAndFromAnotherPicture)
{
    TPicture a;
    auto bmp = MakePatternBitmap(3, 3);
    a.Assign(bmp.get());
    TPicture b;
    b.Assign(&a);
    ASSERT_NE(dynamic_cast<TBitmap*>(b.Graphic()), nullptr);
    EXPECT_NE(b.Graphic(), a.Graphic());
    EXPECT_EQ(b.Bitmap()->Canvas()->Pixel(2, 1), PatternColor(2, 1));
    // The holder must notice this case: freeing the old graphic before copying would destroy the
    // very source of the copy.
    b.Assign(b.Graphic());   // its own graphic: nothing changes
    EXPECT_EQ(b.Width(), 3);

    TJPEGImage empty;
    b.Assign(&empty);
    // The class is kept even for an image without content. This check has to precede the call of
    // Bitmap(), which discards the JPEG.
    EXPECT_NE(dynamic_cast<TJPEGImage*>(b.Graphic()), nullptr);
    // Asking for a bitmap replaces a graphic of another class by an empty bitmap.
    TBitmap* asBitmap = b.Bitmap();
    EXPECT_EQ(b.Graphic(), asBitmap);
    EXPECT_TRUE(asBitmap->Empty());
}

TEST(Picture, DrawingOnItsBitmapFiresOnChange)
{
    TPicture pic;
    // Asking an empty holder for its bitmap creates one. It is sized before the handler is set, so
    // only the later SetPixel counts.
    pic.Bitmap()->SetSize(2, 2);
    int changes = 0;
    pic.SetOnChange([&](TObject*) { ++changes; });
    pic.Bitmap()->Canvas()->SetPixel(0, 0, clRed);
    // The change passes from the canvas to the bitmap and from there to the picture that holds it.
    EXPECT_EQ(changes, 1);
}

TEST(Picture, AssignOfSomethingElseIsRefused)
{
    TPicture pic;
    TPen pen;
    // A pen is neither a graphic nor a picture, so there is nothing to copy, and the holder has to
    // stay empty after the exception.
    EXPECT_THROW(pic.Assign(&pen), Exception);
    EXPECT_EQ(pic.Graphic(), nullptr);
}

} // namespace
