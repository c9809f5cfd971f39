// The preview window, shown modally from the main window over frames the test puts into the main
// list, checked by what its scroll box shows.
#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <sstream>
#include <vector>

#include "a_prev/a_prev.h"
#include "main_window/main_window.h"
#include "tests/app/app_test_support.h"
#include "vcl/canvas_backend.h"

namespace {

// A checkerboard of two colours of its own for each frame number.
TColor FrameColor(int frame, int x, int y)
{
    // Neighbours across and down differ in parity and so in colour, which makes a shift by one
    // pixel visible. For frame 1, pixel (0, 0) is RGB(60, 160, 60) and (1, 0) is RGB(230, 80,
    // 200).
    return (x + y) % 2 ? RGB(230, 50 + 30 * frame, 200) : RGB(40 + 20 * frame, 160, 60);
}

// Used for failure messages alone: the digits are not padded and stand in the TColor's own order,
// with red lowest.
std::string Hex(TColor c)
{
    std::ostringstream s;
    s << std::hex << (c & 0xFFFFFF);
    return s.str();
}

// Works on the application's global windows, so a test has to leave the main list empty for the
// next one.
class PreviewTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The list is cleared before the bitmaps go, so no entry outlasts the frame behind it.
        frm_main->lbAVI->Clear();
        frames.clear();
        // An error collected during the test fails it here, even if its own expectations held.
        EXPECT_TRUE(TakeErrors().empty());
    }

    // `count` frames of w × h in the main list, item `selected` selected.
    void FillList(int count, int w, int h, int selected) { FillFrameList(frames, count, w, h, selected, FrameColor); }

    // Shows the preview through the main window's button and runs `whileShown` in it; "Exit"
    // closes it afterwards unless `whileShown` closed it itself.
    static void Preview(const std::function<void()>& whileShown)
    {
        // The closing action is handed over separately so that a test may also close the window
        // itself; the check after it holds for either way.
        RunPreview(whileShown, [] { UserClick(frm_prev->btn_exit); });
        EXPECT_FALSE(frm_prev->Visible());
    }

    // Clicks one after another, each acting on the state the last one left: four presses of plus
    // from 100% end at 500%.
    static void Press(TControl* button, int times = 1)
    {
        for (int i = 0; i < times; ++i)
            UserClick(button);
    }

    static std::string Status() { return frm_prev->s_bar->SimpleText(); }

    // Every pixel of the visible part of Image1 as the scroll box shows it: frame `frame` at
    // zoom z, with grid lines and outline from zoom 3 on.
    void ExpectMagnified(int frame, int z, const std::string& what)
    {
        // The frame is looked up with at(), so a wrong number in a test throws instead of reading
        // past the end.
        const TBitmap* f = frames.at(static_cast<std::size_t>(frame)).get();
        const int w = f->Width() * z, h = f->Height() * z;
        // The size is checked first because the outline and the visible range below are worked out
        // from it.
        ASSERT_EQ(frm_prev->Image1->Width(), w) << what;
        ASSERT_EQ(frm_prev->Image1->Height(), h) << what;
        // Grabs the box's client widget with everything drawn in it, the overlay included, and
        // brings it to one fixed pixel format.
        const QImage shown = frm_prev->sb_prev->ClientWidget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const int left = frm_prev->Image1->Left(), top = frm_prev->Image1->Top();
        // clBtnShadow names a system colour rather than holding its value, so it has to be
        // resolved before it can be compared with a drawn pixel.
        const TColor shadow = ColorToRGB(clBtnShadow);
        int bad = 0, seen = 0;
        // Visits the overlap of viewport and image. A scrolled image has a negative left or top,
        // so the start is held at 0 and the end at whichever border comes first.
        for (int vy = std::max(0, top); vy < std::min(shown.height(), top + h); ++vy) {
            for (int vx = std::max(0, left); vx < std::min(shown.width(), left + w); ++vx) {
                // Converts from the viewport to the enlarged image; dividing by z then gives the
                // frame pixel. With the image at -50, viewport x 10 is image x 60, which at zoom 3
                // is frame pixel 20 and lies on a grid line.
                const int x = vx - left, y = vy - top;
                TColor want = FrameColor(frame, x / z, y / z);
                // The outline is tested before the grid because x 0 and y 0 are also multiples of
                // z. For an 8 × 6 frame at zoom 5 the outline runs at 0 and at 39 and 29, with
                // grid lines at 5, 10 and so on between them.
                if (z >= 3 && (x == 0 || y == 0 || x == w - 1 || y == h - 1))
                    want = clBlack;
                else if (z >= 3 && (x % z == 0 || y % z == 0))
                    want = shadow;
                const TColor got = QColorToColor(QColor(shown.pixel(vx, vy)));
                ++seen;
                // `bad` counts all mismatches, but only the first five are printed, so a wholly
                // wrong image doesn't flood the log.
                if (got != want && bad++ < 5)
                    ADD_FAILURE() << what << ": image pixel " << x << "," << y << " shows " << Hex(got)
                                  << ", expected " << Hex(want);
            }
        }
        EXPECT_EQ(bad, 0) << what;
        // Without this, an image scrolled out of sight would pass with nothing compared. An 8 × 6
        // frame at zoom 5 must show all of its 1200 pixels, larger images at least 10000.
        EXPECT_GE(seen, std::min(w * h, 10000)) << what << ": too little of the image is visible";
    }

    // Looks at the overlay's properties, not at what it draws; ExpectMagnified checks the drawn
    // lines, so the tests use the two together.
    static void ExpectGridOver(int z)
    {
        TGridLayer* g = grid_layer;
        ASSERT_NE(g, nullptr);
        EXPECT_TRUE(g->Visible());
        // Lines fall on pixel edges only if the overlay starts exactly where the image does, so
        // this must hold after each zoom, step and scroll.
        EXPECT_EQ(g->BoundsRect(), frm_prev->Image1->BoundsRect());
        EXPECT_EQ(g->GridStep(), z);
        EXPECT_TRUE(g->Grid());
        EXPECT_EQ(g->GridStyle(), gsLine);
        EXPECT_EQ(g->BorderStyle(), bsSingle);
        // Compared as the symbolic system colour, unlike the resolved value ExpectMagnified needs.
        EXPECT_EQ(g->GridColor(), clBtnShadow);
    }

    std::vector<std::unique_ptr<TBitmap>> frames;
};

// Needs no frames and doesn't show the window: it reads the properties of the form as it was
// created.
TEST(PreviewLayout, ToolColumnBesideTheScrollBoxAboveTheStatusBar)
{
    EXPECT_EQ(frm_prev->Caption(), "Preview");
    EXPECT_EQ(frm_prev->BorderStyle(), bsSizeToolWin);
    EXPECT_EQ(frm_prev->Position(), poMainFormCenter);
    EXPECT_EQ(frm_prev->Color(), clBtnFace);
    // The rows stand in order from top to bottom, which the running `top` below relies on. Image
    // numbers don't follow that order: Exit is last but uses image 2.
    struct Button {
        TToolButton* button;
        const char* caption;
        int tag, image;
    } buttons[] = {
        {frm_prev->btn_plus, "btn_plus", 0, 0},
        {frm_prev->btn_minus, "btn_minus", 1, 1},
        {frm_prev->btn_prev, "btn_prev", 2, 3},
        {frm_prev->btn_next, "btn_next", 3, 4},
        {frm_prev->btn_exit, "Exit", 0, 2},
    };
    int top = 0;
    for (const Button& b : buttons) {
        ASSERT_NE(b.button, nullptr) << b.caption;
        EXPECT_EQ(b.button->Parent(), frm_prev->_tool_main) << b.caption;
        EXPECT_EQ(b.button->Caption(), b.caption);
        EXPECT_EQ(b.button->Tag(), b.tag) << b.caption;
        EXPECT_EQ(b.button->ImageIndex(), b.image) << b.caption;
        EXPECT_EQ(b.button->Left(), 0) << b.caption;
        EXPECT_EQ(b.button->Top(), top) << b.caption;   // one column, one button a row
        // The next button has to start exactly where this one ends, so a gap or an overlap fails.
        top += b.button->Height();
    }
    EXPECT_EQ(frm_prev->btn_exit->Hint(), "Exit");
    EXPECT_TRUE(frm_prev->btn_exit->EffectiveShowHint());
    EXPECT_EQ(frm_prev->_tool_main->Images(), frm_prev->ImageList1);
    // The table above uses the indices 0 to 4, one for each image.
    EXPECT_EQ(frm_prev->ImageList1->Count(), 5);

    const TControl* tools = frm_prev->_tool_main;
    const TControl* box = frm_prev->sb_prev;
    const TControl* status = frm_prev->s_bar;
    EXPECT_EQ(status->Align(), alBottom);
    EXPECT_EQ(status->Top() + status->Height(), frm_prev->ClientHeight());
    EXPECT_EQ(status->Width(), frm_prev->ClientWidth());
    EXPECT_TRUE(frm_prev->s_bar->SimplePanel());
    EXPECT_EQ(tools->Align(), alRight);
    EXPECT_EQ(tools->Left() + tools->Width(), frm_prev->ClientWidth());
    // The column ends where the status bar begins, so the bar runs under it across the full width.
    EXPECT_EQ(tools->Height(), status->Top());
    EXPECT_EQ(box->Align(), alClient);
    // The scroll box gets what the other two leave: its right edge is the column's left and its
    // bottom is the bar's top.
    EXPECT_EQ(box->BoundsRect(), Rect(0, 0, tools->Left(), status->Top()));
    // Designed at 120 pixels per inch, shown at 96.
    EXPECT_EQ(tools->Width(), MulDiv(33, 13, 16));
    // MulDiv rounds to the nearest whole number: 20 × 13 / 16 = 16.25 gives 16, and 33 × 13 / 16 =
    // 26.8 gives 27 for the column.
    EXPECT_EQ(status->Height(), MulDiv(20, 13, 16));
    EXPECT_EQ(frm_prev->Image1->Parent(), frm_prev->sb_prev);
    EXPECT_TRUE(frm_prev->Image1->Center());
}

TEST_F(PreviewTest, OverlayMadeAtCreationAfterTheImageAndHidden)
{
    ASSERT_NE(grid_layer, nullptr);
    EXPECT_EQ(grid_layer->Parent(), frm_prev->sb_prev);
    // The form as owner destroys the overlay along with itself.
    EXPECT_EQ(grid_layer->Owner(), frm_prev);
    // Controls later in the parent's order are painted over earlier ones, so the grid has to come
    // after the image to be seen.
    EXPECT_GT(frm_prev->sb_prev->IndexOfControl(grid_layer), frm_prev->sb_prev->IndexOfControl(frm_prev->Image1));
    EXPECT_FALSE(grid_layer->Visible());
    EXPECT_EQ(grid_layer->GridStyle(), gsLine);
    EXPECT_EQ(grid_layer->GridColor(), clBtnShadow);
    EXPECT_EQ(grid_layer->BorderStyle(), bsSingle);
    EXPECT_EQ(grid_layer->GridLineStyle(), psSolid);
    EXPECT_FALSE(frm_prev->Visible());
}

TEST_F(PreviewTest, EmptyListShowsNothingAndZoomButtonsDoNothing)
{
    // A frame shown before, so that the empty show has something to clear.
    FillList(1, 6, 4, 0);
    // Two presses reach 300%, where the grid is on, so the empty show has a zoom and a grid to
    // reset as well as a picture.
    Preview([] { Press(frm_prev->btn_plus, 2); });
    frm_main->lbAVI->Clear();
    frames.clear();

    Preview([] {
        EXPECT_EQ(frm_prev->Image1->Picture()->Graphic(), nullptr);
        EXPECT_FALSE(frm_prev->btn_prev->Enabled());
        EXPECT_FALSE(frm_prev->btn_next->Enabled());
        EXPECT_EQ(Status(), " Zoom: 100%");
        EXPECT_FALSE(grid_layer->Visible());
        // The bounds with no picture are taken as the reference, since their actual values don't
        // matter here.
        const TRect before = frm_prev->Image1->BoundsRect();
        for (TControl* b : {static_cast<TControl*>(frm_prev->btn_plus), static_cast<TControl*>(frm_prev->btn_minus)}) {
            // With a frame loaded, three presses of plus would reach 400% and turn the grid on.
            Press(b, 3);
            EXPECT_EQ(Status(), " Zoom: 100%");
            EXPECT_EQ(frm_prev->Image1->BoundsRect(), before);
            EXPECT_FALSE(grid_layer->Visible());
        }
    });
}

TEST_F(PreviewTest, StepButtonsFollowThePlaceInTheList)
{
    // `prev` and `next` are the enabled states expected on opening, which depend on the selected
    // index and the count.
    struct Case {
        int count, selected;
        bool prev, next;
    } cases[] = {
        {1, 0, false, false},
        {3, 0, false, true},
        {3, 1, true, true},
        {3, 2, true, false},
        {3, -1, false, false},   // frames but none selected: no frame to step from
    };
    for (const Case& c : cases) {
        FillList(c.count, 3, 2, c.selected);
        // The list is refilled and the window shown anew for each case, because the starting frame
        // is taken from the main list on showing.
        Preview([&] {
            EXPECT_EQ(frm_prev->btn_prev->Enabled(), c.prev) << c.count << " items, " << c.selected << " selected";
            EXPECT_EQ(frm_prev->btn_next->Enabled(), c.next) << c.count << " items, " << c.selected << " selected";
            if (c.selected < 0) {
                EXPECT_EQ(frm_prev->Image1->Picture()->Graphic(), nullptr);
            }
        });
    }
}

TEST_F(PreviewTest, ZoomMagnifiesAndLaysTheGridFromThreeOn)
{
    FillList(1, 320, 240, 0);
    Preview([this] {
        EXPECT_EQ(Status(), " Zoom: 100%");
        EXPECT_FALSE(grid_layer->Visible());
        // Stretch without AutoSize: the control's size is set by the zoom and the frame is scaled
        // to fill it.
        EXPECT_TRUE(frm_prev->Image1->Stretch());
        EXPECT_FALSE(frm_prev->Image1->AutoSize());
        ExpectMagnified(0, 1, "100 %");

        Press(frm_prev->btn_plus);
        EXPECT_EQ(Status(), " Zoom: 200%");
        EXPECT_FALSE(grid_layer->Visible());
        ExpectMagnified(0, 2, "200 %");

        Press(frm_prev->btn_plus);
        EXPECT_EQ(Status(), " Zoom: 300%");
        ExpectGridOver(3);
        ExpectMagnified(0, 3, "300 % at the top left");
        // The far end: the last lines at x 957 and y 717, and the outline at 959 and 719.
        frm_prev->sb_prev->HorzScrollBar()->SetPosition(100000);
        // The value is far beyond the range, so the bar stops at its end. The two checks after it
        // make sure the view really moved, as otherwise the top left would be compared a second
        // time.
        frm_prev->sb_prev->VertScrollBar()->SetPosition(100000);
        EXPECT_LT(frm_prev->Image1->Left(), -400);
        EXPECT_LT(frm_prev->Image1->Top(), -300);
        ExpectGridOver(3);
        ExpectMagnified(0, 3, "300 % at the bottom right");
        frm_prev->sb_prev->HorzScrollBar()->SetPosition(0);
        frm_prev->sb_prev->VertScrollBar()->SetPosition(0);
    });
    // The frame in the store is what it was.
    EXPECT_EQ(frames[0]->Width(), 320);
    EXPECT_EQ(frames[0]->Height(), 240);
    // Zooming enlarges the display alone; the stored frame keeps its size and pixels.
    EXPECT_EQ(frames[0]->Canvas()->Pixel(1, 0), FrameColor(0, 1, 0));
}

TEST_F(PreviewTest, ZoomStaysWithinOneToThirtyTwo)
{
    FillList(1, 320, 240, 0);
    // Steps run in one showing and build on each other. From 1, 31 presses reach the upper limit
    // of 32; two more change nothing, and a single minus then gives 31, so presses beyond the
    // limit are not saved up.
    struct Step {
        TToolButton* Tfrm_prev::*button;
        int presses;
        const char* status;
    } steps[] = {
        {&Tfrm_prev::btn_minus, 1, " Zoom: 100%"},
        {&Tfrm_prev::btn_plus, 31, " Zoom: 3200%"},
        {&Tfrm_prev::btn_plus, 2, " Zoom: 3200%"},
        {&Tfrm_prev::btn_minus, 1, " Zoom: 3100%"},
        {&Tfrm_prev::btn_minus, 40, " Zoom: 100%"},
    };
    Preview([&] {
        for (const Step& s : steps) {
            Press(frm_prev->*s.button, s.presses);
            EXPECT_EQ(Status(), s.status);
        }
        // The last step ended at 100%, so 31 presses go back to the largest zoom.
        Press(frm_prev->btn_plus, 31);
        ExpectGridOver(32);
        ExpectMagnified(0, 32, "3200 %");
        // 1 << 20 is well past the 10240 × 7680 image, so both bars stop at their ends.
        frm_prev->sb_prev->HorzScrollBar()->SetPosition(1 << 20);
        frm_prev->sb_prev->VertScrollBar()->SetPosition(1 << 20);
        EXPECT_LT(frm_prev->Image1->Left(), -9000);
        ExpectGridOver(32);
        ExpectMagnified(0, 32, "3200 % at the bottom right");
    });
}

TEST_F(PreviewTest, SteppingKeepsTheZoomAndFollowsTheList)
{
    FillList(5, 8, 6, 1);
    Preview([this] {
        // Four presses give zoom 5, an image of 40 × 30 that fits the window, so whole frames are
        // compared below.
        Press(frm_prev->btn_plus, 4);
        ASSERT_EQ(Status(), " Zoom: 500%");
        ExpectMagnified(1, 5, "second frame");
        Press(frm_prev->btn_next);
        EXPECT_EQ(Status(), " Zoom: 500%");
        ExpectGridOver(5);
        ExpectMagnified(2, 5, "third frame");
        EXPECT_TRUE(frm_prev->btn_prev->Enabled());
        EXPECT_TRUE(frm_prev->btn_next->Enabled());

        // Index 2 plus two steps is 4, the last of the five.
        Press(frm_prev->btn_next, 2);
        ExpectMagnified(4, 5, "last frame");
        EXPECT_FALSE(frm_prev->btn_next->Enabled());
        EXPECT_TRUE(frm_prev->btn_prev->Enabled());
        // A step past the end changes nothing.
        frm_prev->btn_nextClick(frm_prev->btn_next);
        ExpectMagnified(4, 5, "past the last frame");

        Press(frm_prev->btn_prev, 4);
        ExpectMagnified(0, 5, "first frame");
        EXPECT_FALSE(frm_prev->btn_prev->Enabled());
        EXPECT_TRUE(frm_prev->btn_next->Enabled());
        frm_prev->btn_prevClick(frm_prev->btn_prev);
        ExpectMagnified(0, 5, "before the first frame");
        EXPECT_EQ(Status(), " Zoom: 500%");
    });
    // The preview keeps a position of its own: after stepping through to both ends the main list
    // still has the second item selected.
    EXPECT_EQ(frm_main->lbAVI->ItemIndex(), 1);
}

TEST_F(PreviewTest, EveryShowStartsAgainFromTheMainListAtOneHundredPercent)
{
    FillList(5, 8, 6, 1);
    Preview([] {
        // Leaves zoom, frame and grid all different from their starting state: 800%, index 3, grid
        // on.
        Press(frm_prev->btn_plus, 7);
        Press(frm_prev->btn_next, 2);
        ASSERT_EQ(Status(), " Zoom: 800%");
        ASSERT_TRUE(grid_layer->Visible());
    });
    // The grid is gone as soon as the window closes, before the next showing resets anything.
    EXPECT_FALSE(grid_layer->Visible());
    Preview([this] {
        EXPECT_EQ(Status(), " Zoom: 100%");
        EXPECT_FALSE(grid_layer->Visible());
        // Index 1 again, the main list's selection, and not index 3 where the last showing ended.
        ExpectMagnified(1, 1, "shown again");
        EXPECT_TRUE(frm_prev->btn_prev->Enabled());
        EXPECT_TRUE(frm_prev->btn_next->Enabled());
    });
}

TEST_F(PreviewTest, ImageHoldsACopyOfTheFrame)
{
    FillList(2, 6, 4, 1);
    Preview([this] {
        auto* shown = dynamic_cast<TBitmap*>(frm_prev->Image1->Picture()->Graphic());
        ASSERT_NE(shown, nullptr);
        // Different objects are needed, because the picture may be drawn on while the store has to
        // stay as it is.
        EXPECT_NE(shown, frames[1].get());
        EXPECT_EQ(shown->Width(), 6);
        // 3 + 2 is odd, so the expected colour is the checkerboard's RGB(230, 80, 200), which
        // can't be confused with the black drawn next.
        EXPECT_EQ(shown->Canvas()->Pixel(3, 2), FrameColor(1, 3, 2));
        // Drawing on the copy leaves the store's frame alone.
        shown->Canvas()->SetPixel(3, 2, clBlack);
        EXPECT_EQ(frames[1]->Canvas()->Pixel(3, 2), FrameColor(1, 3, 2));
        Press(frm_prev->btn_plus, 3);
    });
    EXPECT_EQ(frames[1]->Width(), 6);
    EXPECT_EQ(frames[1]->Height(), 4);
    // Goes over the whole frame, so a change anywhere from drawing on the copy or zooming it is
    // found.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            ASSERT_EQ(frames[1]->Canvas()->Pixel(x, y), FrameColor(1, x, y)) << x << "," << y;
}

TEST_F(PreviewTest, ScrolledGridStillFallsOnPixelEdges)
{
    FillList(1, 320, 240, 0);
    Preview([this] {
        Press(frm_prev->btn_plus, 3);
        TScrollBox* box = frm_prev->sb_prev;
        // At zoom 4 the image is 1280 × 960. This scrolls close to its middle, with small offsets
        // that keep it off the exact centre.
        box->HorzScrollBar()->SetPosition(1280 / 2 - box->ClientWidth() / 2 + 1);
        box->VertScrollBar()->SetPosition(960 / 2 - box->ClientHeight() / 2 + 3);
        // Without a real scroll the checks below would just repeat the unscrolled case.
        ASSERT_LT(frm_prev->Image1->Left(), -200);
        ASSERT_LT(frm_prev->Image1->Top(), -200);
        ExpectGridOver(4);
        ExpectMagnified(0, 4, "zoom 4 scrolled");
        // Zooming while scrolled lays the overlay over the image where it is now.
        Press(frm_prev->btn_plus);
        // The zoom changes the image's size and may change its place, so the overlay must have
        // taken over both.
        ExpectGridOver(5);
        ExpectMagnified(0, 5, "zoom 5 scrolled");
        Press(frm_prev->btn_minus);
        ExpectGridOver(4);
        ExpectMagnified(0, 4, "back to zoom 4 scrolled");
        // Shrunk below the visible area, the image is back at its place at the top left.
        Press(frm_prev->btn_minus, 3);
        // At 320 × 240 the image fits again, so no scroll offset may remain from the larger sizes.
        EXPECT_EQ(frm_prev->Image1->Left(), 1);
        EXPECT_EQ(frm_prev->Image1->Top(), 1);
        ExpectMagnified(0, 1, "zoom 1 after scrolling");
    });
}

TEST_F(PreviewTest, ClosingHidesTheOverlay)
{
    FillList(1, 6, 4, 0);
    // Both ways of closing have to end in the same state, so neither may rely on the Exit button's
    // own handler.
    for (bool byExit : {true, false}) {
        Preview([byExit] {
            // Two presses reach 300%, the lowest level with a grid, so there is an overlay to
            // hide.
            Press(frm_prev->btn_plus, 2);
            ASSERT_TRUE(grid_layer->Visible());
            if (byExit)
                UserClick(frm_prev->btn_exit);
            else
                frm_prev->Close();   // as the close box does
        });
        EXPECT_FALSE(grid_layer->Visible()) << (byExit ? "Exit" : "close box");
        // Nothing else is reset.
        EXPECT_EQ(Status(), " Zoom: 300%");
        // 6 × 3 = 18: the image keeps its enlarged size while the window is hidden, and the reset
        // to 100% comes with the next showing.
        EXPECT_EQ(frm_prev->Image1->Width(), 18);
    }
}

} // namespace
