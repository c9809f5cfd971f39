// The preview as a pixel tool, through the real window offscreen: keys whatever has focus,
// Ctrl+wheel zoom at the pointer, the plain wheel, dragging, the pixel read-out; and the main
// window's shortcuts.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPixmap>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "a_about/a_about.h"
#include "a_prev/a_prev.h"
#include "main_window/main_window.h"
#include "tests/app/app_test_support.h"
#include "vcl/canvas_backend.h"

namespace {

// Every pixel of every frame has a colour of its own.
TColor PixelColor(int frame, int x, int y) { return RGB(x % 256, (y * 3) % 256, 20 + 40 * frame); }

// Delivers a press and its matching release with sendEvent, so both are fully handled by the time
// the call returns, and the receiver is named by the caller rather than found by focus. A widget
// that ignores the key lets Qt pass it on to its parent, which is how a key sent to a child can
// reach the window. A QKeyEvent does not derive its text from the key code, so callers pass the
// text a keyboard would have produced.
void SendKey(QWidget* to, int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {})
{
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(to, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    QApplication::sendEvent(to, &release);
}

QWidget* Viewport() { return frm_prev->sb_prev->ClientWidget(); }

// `button` is the button that changed and `held` the set still down after the event. A press
// therefore names its button in both, a move during a drag names it in `held` alone, and a release
// in `button` alone. `p` is in viewport coordinates; the global position is derived from it so
// that the two agree.
void MouseAt(QEvent::Type type, QPoint p, Qt::MouseButton button = Qt::NoButton, Qt::MouseButtons held = Qt::NoButton,
             Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QWidget* v = Viewport();
    QMouseEvent e(type, QPointF(p), QPointF(v->mapToGlobal(p)), button, held, mods);
    QApplication::sendEvent(v, &e);
}

// `delta` is the vertical angle in eighths of a degree, so 120 is one notch of an ordinary wheel
// and 60 half a notch. The pixel delta is left null, which leaves a handler the angle to work
// from.
void WheelAt(QPoint p, int delta, Qt::KeyboardModifiers mods)
{
    QWidget* v = Viewport();
    QWheelEvent e(QPointF(p), QPointF(v->mapToGlobal(p)), QPoint(), QPoint(0, delta), Qt::NoButton, mods,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(v, &e);
}

// MouseAt events do not move a real pointer, so the exit from the viewport has to be sent as an
// event of its own.
void LeaveViewport()
{
    QEvent e(QEvent::Leave);
    QApplication::sendEvent(Viewport(), &e);
}

// Renders the viewport together with its child widgets and reads one pixel of the result, so the
// grid counts as well as the picture. `p` indexes the grabbed image, which matches viewport
// coordinates at a device pixel ratio of 1.
TColor Shown(QPoint p)
{
    const QImage img = Viewport()->grab().toImage();
    return QColorToColor(QColor(img.pixel(p)));
}

std::string Status() { return frm_prev->s_bar->SimpleText(); }

// Prints the raw value, and a TColor keeps red in its lowest byte: RGB(200, 60, 120) comes out as
// 783CC8. Callers that want the #RRGGBB order swap red and blue first. The mask drops the top
// byte, which keeps the text at six digits.
std::string Hex(TColor c)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%06X", static_cast<unsigned>(c) & 0xFFFFFFu);
    return buf;
}

// The tests share the application's global windows and the global frame_source table, so whatever
// FillList sets up has to be undone in TearDown before the next test runs.
class PreviewToolTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The list is emptied first, so that no entry in it outlasts the bitmaps that `frames`
        // owns.
        frm_main->lbAVI->Clear();
        frames.clear();
        // Resets indices 0 to 7. A test that filled more than eight frames would leave its later
        // source numbers behind for the next one.
        for (int i = 0; i < 8; ++i)
            frame_source[i] = 0;
        // Taking the collected errors here fails a test that caused one even when its own checks
        // passed.
        EXPECT_TRUE(TakeErrors().empty());
    }

    void FillList(int count, int w, int h, int selected)
    {
        // The source numbers set below differ from the list indices (index 2 gets 23), so a
        // read-out that mixed up the two would show.
        FillFrameList(frames, count, w, h, selected, PixelColor);
        for (int i = 0; i < count; ++i)
            frame_source[i] = 10 * i + 3;
    }

    static void Preview(const std::function<void()>& whileShown)
    {
        // The window is closed with Close() rather than through the Exit button; preview_test.cpp
        // covers both ways.
        RunPreview(whileShown, [] { frm_prev->Close(); });
    }

    // Which frame the image shows, by its top-left pixel; -1 for none of them.
    int FrameShown() const
    {
        // The cast gives null both for an empty picture and for a graphic of another kind, and
        // either counts as no frame.
        auto* b = dynamic_cast<TBitmap*>(frm_prev->Image1->Picture()->Graphic());
        if (b == nullptr)
            return -1;
        // The top-left pixel is enough to tell frames apart, because PixelColor puts the frame
        // number into blue: 20 for frame 0, 60 for frame 1, 140 for frame 3.
        for (std::size_t i = 0; i < frames.size(); ++i)
            if (b->Canvas()->Pixel(0, 0) == PixelColor(static_cast<int>(i), 0, 0))
                return static_cast<int>(i);
        return -1;
    }

    // Owns the bitmaps behind the main list; they have to live as long as the list refers to them.
    std::vector<std::unique_ptr<TBitmap>> frames;
};

// One long sequence in a single showing: each step starts from the zoom and frame the step before
// it left, so rows can't be reordered or removed without recomputing those after them.
TEST_F(PreviewToolTest, KeysDoWhatTheButtonsDoWhateverHasFocus)
{
    FillList(4, 30, 20, 1);
    // `zoom` and `frame` are the state expected after the key, not the change it makes. The window
    // opens at zoom 1 on frame 1, so the first plus gives 2, and the Minus row at zoom 1 stays at
    // 1 because that is the lower limit.
    struct Step {
        int key;
        Qt::KeyboardModifiers mods;
        const char* text;
        int zoom, frame;
    } steps[] = {
        {Qt::Key_Plus, Qt::ShiftModifier, "+", 2, 1},
        {Qt::Key_Equal, Qt::NoModifier, "=", 3, 1},
        {Qt::Key_Plus, Qt::KeypadModifier, "+", 4, 1},
        {Qt::Key_Minus, Qt::NoModifier, "-", 3, 1},
        {Qt::Key_Right, Qt::NoModifier, "", 3, 2},
        {Qt::Key_PageDown, Qt::NoModifier, "", 3, 3},
        {Qt::Key_Right, Qt::NoModifier, "", 3, 3},   // the last one: nothing further
        {Qt::Key_Left, Qt::NoModifier, "", 3, 2},
        {Qt::Key_PageUp, Qt::NoModifier, "", 3, 1},
        {Qt::Key_Home, Qt::NoModifier, "", 3, 0},
        {Qt::Key_Left, Qt::NoModifier, "", 3, 0},
        {Qt::Key_End, Qt::NoModifier, "", 3, 3},
        {Qt::Key_1, Qt::NoModifier, "1", 1, 3},
        {Qt::Key_Minus, Qt::KeypadModifier, "-", 1, 3},
        {Qt::Key_Plus, Qt::ShiftModifier, "+", 2, 3},
        {Qt::Key_1, Qt::KeypadModifier, "1", 1, 3},
    };
    Preview([&] {
        // Keys reach the window from the tool bar, the scroll box and the window itself alike.
        QWidget* targets[] = {frm_prev->_tool_main->Widget(), Viewport(), frm_prev->Widget()};
        int n = 0;
        for (const Step& s : steps) {
            // The targets take turns, so a key goes to one of the three per step. The increment
            // happens here, which makes `n` the one-based step number in the failure messages
            // below.
            QWidget* to = targets[n++ % 3];
            SendKey(to, s.key, s.mods, s.text);
            const std::string what = "key " + std::to_string(n) + " (" + s.text + ")";
            // The whole text is compared, so this also requires that no pixel read-out follows the
            // zoom: no mouse move has been sent.
            EXPECT_EQ(Status(), " Zoom: " + std::to_string(s.zoom * 100) + "%") << what;
            EXPECT_EQ(frm_prev->Image1->Width(), 30 * s.zoom) << what;
            EXPECT_EQ(frm_prev->Image1->Height(), 20 * s.zoom) << what;
            // The grid appears from zoom 3 on. Its step is compared only while it is visible,
            // because nothing is promised about the step of a hidden grid.
            EXPECT_EQ(grid_layer->Visible(), s.zoom >= 3) << what;
            if (s.zoom >= 3)
                EXPECT_EQ(grid_layer->GridStep(), s.zoom) << what;
            EXPECT_EQ(FrameShown(), s.frame) << what;
            // With four frames, stepping back is possible from index 1 up and stepping forward up
            // to index 2.
            EXPECT_EQ(frm_prev->btn_prev->Enabled(), s.frame > 0) << what;
            EXPECT_EQ(frm_prev->btn_next->Enabled(), s.frame < 3) << what;
        }
    });
    // Stepping in the preview leaves the main list's selection.
    EXPECT_EQ(frm_main->lbAVI->ItemIndex(), 1);
}

TEST_F(PreviewToolTest, CtrlArrowsScrollOneLineAndLeaveTheZoom)
{
    FillList(1, 100, 100, 0);
    Preview([] {
        // Five presses take the zoom from 1 to 6, which makes the picture 600 × 600 and gives the
        // box something to scroll.
        for (int i = 0; i < 5; ++i)
            SendKey(frm_prev->Widget(), Qt::Key_Plus, Qt::ShiftModifier, "+");
        TScrollBox* box = frm_prev->sb_prev;
        // Starting away from zero leaves room to scroll back as well as forward.
        box->HorzScrollBar()->SetPosition(100);
        box->VertScrollBar()->SetPosition(100);
        // The expected distances come from the bars' own increments, so the test holds whatever
        // line size they are given.
        const int inc = box->HorzScrollBar()->Increment();
        struct Case {
            int key, dx, dy;
        } cases[] = {{Qt::Key_Right, inc, 0}, {Qt::Key_Down, 0, box->VertScrollBar()->Increment()},
                     {Qt::Key_Left, -inc, 0}, {Qt::Key_Up, 0, -box->VertScrollBar()->Increment()}};
        for (const Case& c : cases) {
            // Read afresh for each key, so a case measures its own step alone. Both directions
            // matter: the other bar has to stay where it was.
            const int h = box->HorzScrollBar()->Position(), v = box->VertScrollBar()->Position();
            SendKey(Viewport(), c.key, Qt::ControlModifier);
            EXPECT_EQ(box->HorzScrollBar()->Position(), h + c.dx) << c.key;
            EXPECT_EQ(box->VertScrollBar()->Position(), v + c.dy) << c.key;
            // An unscrolled image sits at 1, so position 100 puts its left edge at -99.
            EXPECT_EQ(frm_prev->Image1->Left(), 1 - box->HorzScrollBar()->Position());
            EXPECT_EQ(Status(), " Zoom: 600%");
        }
    });
}

TEST_F(PreviewToolTest, CtrlWheelZoomsKeepingThePixelUnderThePointer)
{
    FillList(1, 200, 150, 0);
    Preview([] {
        // Three presses give zoom 4 and an image of 800 × 600.
        for (int i = 0; i < 3; ++i)
            SendKey(frm_prev->Widget(), Qt::Key_Plus, Qt::ShiftModifier, "+");
        TScrollBox* box = frm_prev->sb_prev;
        box->HorzScrollBar()->SetPosition(150);
        box->VertScrollBar()->SetPosition(120);
        // The image starts at 1 and is scrolled by 120, hence -119. The hand-picked pointer
        // position below depends on this.
        ASSERT_EQ(frm_prev->Image1->Top(), -119);
        // With the image at (-149, -119) this is image point (306, 222), which at zoom 4 is frame
        // pixel (76, 55) with 2 left over both ways, so it lies clear of the grid lines at
        // remainder 0.
        const QPoint at(157, 103);
        // The frame pixel under the pointer, and inside it, away from the grid lines.
        auto pixelAt = [&] {
            // `zoom` is the preview's own global and the image's place is read on each call, so
            // the result follows every zoom change made below.
            const TImage* im = frm_prev->Image1;
            return QPoint((at.x() - im->Left()) / zoom, (at.y() - im->Top()) / zoom);
        };
        // Taken once before the wheel turns; the later zoom levels are compared with this pixel.
        const QPoint p0 = pixelAt();
        ASSERT_EQ(Shown(at), PixelColor(0, p0.x(), p0.y()));
        struct Notch {
            // `zoom` is the level expected after the event. Half notches add up: the first 60
            // leaves the zoom at 4 and the second brings it to 5. A single -240 counts as two
            // notches and goes from 5 to 3.
            int delta, zoom;
        } notches[] = {{120, 5}, {120, 6}, {-120, 5}, {-120, 4}, {60, 4}, {60, 5}, {-240, 3}};
        for (const Notch& n : notches) {
            WheelAt(at, n.delta, Qt::ControlModifier);
            // A wrong level ends the run here, since the rows after it build on this one.
            ASSERT_EQ(zoom, n.zoom) << n.delta;
            EXPECT_EQ(Status(), " Zoom: " + std::to_string(n.zoom * 100) + "%");
            EXPECT_EQ(frm_prev->Image1->Width(), 200 * n.zoom);
            EXPECT_EQ(grid_layer->BoundsRect(), frm_prev->Image1->BoundsRect());
            EXPECT_EQ(grid_layer->GridStep(), n.zoom);
            // Checks the geometry first and then the colour really drawn, so an image placed
            // correctly but painted from the wrong spot is noticed too.
            EXPECT_EQ(pixelAt(), p0) << "zoom " << n.zoom;
            EXPECT_EQ(Hex(Shown(at)), Hex(PixelColor(0, p0.x(), p0.y()))) << "zoom " << n.zoom;
        }
    });
}

TEST_F(PreviewToolTest, WheelAloneScrollsAndShiftWheelScrollsSideways)
{
    FillList(1, 120, 90, 0);
    Preview([] {
        for (int i = 0; i < 7; ++i)
            SendKey(frm_prev->Widget(), Qt::Key_Plus, Qt::ShiftModifier, "+");
        TScrollBox* box = frm_prev->sb_prev;
        box->HorzScrollBar()->SetPosition(300);
        box->VertScrollBar()->SetPosition(300);
        // The number of lines per notch is a desktop setting, so it is asked for instead of
        // assumed.
        const int lines = QApplication::wheelScrollLines();
        // A negative delta turns the wheel towards the user and moves the view down, so the
        // position grows; the positive turn with Shift below makes the horizontal one shrink.
        WheelAt(QPoint(100, 100), -120, Qt::NoModifier);
        EXPECT_EQ(box->VertScrollBar()->Position(), 300 + lines * box->VertScrollBar()->Increment());
        EXPECT_EQ(box->HorzScrollBar()->Position(), 300);
        WheelAt(QPoint(100, 100), 120, Qt::ShiftModifier);
        EXPECT_EQ(box->HorzScrollBar()->Position(), 300 - lines * box->HorzScrollBar()->Increment());
        EXPECT_EQ(zoom, 8);
        EXPECT_EQ(Status(), " Zoom: 800%");
    });
}

TEST_F(PreviewToolTest, DraggingMovesTheViewByTheDragDistance)
{
    FillList(1, 120, 90, 0);
    Preview([] {
        TScrollBox* box = frm_prev->sb_prev;
        // At 100 % the frame fits: nothing to drag, no hand.
        MouseAt(QEvent::MouseMove, QPoint(50, 40));
        // Qt sets this attribute once a widget has a cursor of its own, so false means that no
        // hand was put on the viewport.
        EXPECT_FALSE(Viewport()->testAttribute(Qt::WA_SetCursor));
        for (int i = 0; i < 7; ++i)
            SendKey(frm_prev->Widget(), Qt::Key_Plus, Qt::ShiftModifier, "+");
        // Both buttons have to behave alike, so each pass puts the bars back to the same start.
        for (Qt::MouseButton button : {Qt::LeftButton, Qt::MiddleButton}) {
            box->HorzScrollBar()->SetPosition(200);
            box->VertScrollBar()->SetPosition(250);
            MouseAt(QEvent::MouseMove, QPoint(200, 200));
            EXPECT_EQ(Viewport()->cursor().shape(), Qt::OpenHandCursor);
            MouseAt(QEvent::MouseButtonPress, QPoint(200, 200), button, button);
            EXPECT_EQ(Viewport()->cursor().shape(), Qt::ClosedHandCursor);
            MouseAt(QEvent::MouseMove, QPoint(180, 190), Qt::NoButton, button);
            // The offset is measured from the press at (200, 200): 50 to the left and 30 up, so
            // 200 becomes 250 and 250 becomes 280. The move in between must not be counted a
            // second time.
            MouseAt(QEvent::MouseMove, QPoint(150, 170), Qt::NoButton, button);
            EXPECT_EQ(box->HorzScrollBar()->Position(), 250) << button;
            EXPECT_EQ(box->VertScrollBar()->Position(), 280) << button;
            // Dragging back past the press point, by 30 and 60, gives 200 - 30 = 170 and 250 - 60
            // = 190.
            MouseAt(QEvent::MouseMove, QPoint(230, 260), Qt::NoButton, button);
            EXPECT_EQ(box->HorzScrollBar()->Position(), 170) << button;
            EXPECT_EQ(box->VertScrollBar()->Position(), 190) << button;
            MouseAt(QEvent::MouseButtonRelease, QPoint(230, 260), button, Qt::NoButton);
            EXPECT_EQ(Viewport()->cursor().shape(), Qt::OpenHandCursor);
            // Moving after the release no longer drags.
            MouseAt(QEvent::MouseMove, QPoint(100, 100));
            EXPECT_EQ(box->HorzScrollBar()->Position(), 170) << button;
            EXPECT_EQ(grid_layer->BoundsRect(), frm_prev->Image1->BoundsRect());
        }
        // The right button does not drag.
        MouseAt(QEvent::MouseButtonPress, QPoint(200, 200), Qt::RightButton, Qt::RightButton);
        MouseAt(QEvent::MouseMove, QPoint(150, 150), Qt::NoButton, Qt::RightButton);
        MouseAt(QEvent::MouseButtonRelease, QPoint(150, 150), Qt::RightButton, Qt::NoButton);
        EXPECT_EQ(box->HorzScrollBar()->Position(), 170);
    });
}

TEST_F(PreviewToolTest, ReadOutNamesThePixelUnderThePointer)
{
    FillList(2, 160, 120, 1);
    // Three different channel values, so that swapped bytes would show in the decimal or the
    // hexadecimal part.
    frames[1]->Canvas()->SetPixel(120, 45, RGB(200, 60, 120));
    frame_source[1] = 30;
    Preview([] {
        TScrollBox* box = frm_prev->sb_prev;
        // The levels must rise, because the loop below gets to each one with plus presses alone.
        for (int z : {1, 3, 4, 32}) {
            while (zoom < z)
                SendKey(frm_prev->Widget(), Qt::Key_Plus, Qt::ShiftModifier, "+");
            ASSERT_EQ(zoom, z);
            // Brings the marked pixel's corner to about (101, 81) in the viewport. At zoom 1 the
            // vertical value would be -35, so the pointer position is worked out from where the
            // image really ends up.
            box->HorzScrollBar()->SetPosition(120 * z - 100);
            box->VertScrollBar()->SetPosition(45 * z - 80);
            const TImage* im = frm_prev->Image1;
            // The last screen pixel of the enlarged pixel: still that pixel.
            const QPoint at(im->Left() + 120 * z + z - 1, im->Top() + 45 * z + z - 1);
            MouseAt(QEvent::MouseMove, at);
            const std::string zoomText = " Zoom: " + std::to_string(z * 100) + "%";
            EXPECT_EQ(Status(), zoomText + "   x 120, y 45   200 60 120   #C83C78   source frame 30") << z;
            // One screen pixel further right is already the next frame pixel. At zoom 4 the offset
            // goes from 483 to 484, and 484 / 4 = 121.
            MouseAt(QEvent::MouseMove, at + QPoint(1, 0));
            const TColor next = PixelColor(1, 121, 45);
            // Red is the lowest byte, so the decimals are read from the bottom up, while Hex needs
            // red and blue exchanged. Pixel (121, 45) of frame 1 reads 121 135 60 and #79873C.
            EXPECT_EQ(Status(), zoomText + "   x 121, y 45   " + std::to_string(next & 0xFF) + " " +
                                    std::to_string((next >> 8) & 0xFF) + " " + std::to_string((next >> 16) & 0xFF) +
                                    "   #" + Hex(RGB(next >> 16, next >> 8, next)) + "   source frame 30")
                << z;
            LeaveViewport();
            EXPECT_EQ(Status(), zoomText) << z;
        }
        // Off the picture inside the scroll box, the zoom alone.
        SendKey(frm_prev->Widget(), Qt::Key_1, Qt::NoModifier, "1");
        MouseAt(QEvent::MouseMove, QPoint(30, 30));
        // Makes sure a read-out is on show, so that the next check proves it was removed.
        EXPECT_NE(Status(), " Zoom: 100%");
        // The picture is 160 wide at this zoom, so 170 lies 10 pixels beyond its right edge.
        MouseAt(QEvent::MouseMove, QPoint(frm_prev->Image1->Left() + 170, 30));
        EXPECT_EQ(Status(), " Zoom: 100%");
    });
}

// The wheel moves the picture under a pointer that stays: the read-out names the pixel now
// under it at once, not at the next move.
TEST_F(PreviewToolTest, ReadOutFollowsAWheelScroll)
{
    FillList(1, 160, 120, 0);
    frame_source[0] = 7;
    Preview([] {
        TScrollBox* box = frm_prev->sb_prev;
        for (int i = 0; i < 3; ++i)
            SendKey(frm_prev->Widget(), Qt::Key_Plus, Qt::ShiftModifier, "+");
        ASSERT_EQ(zoom, 4);
        box->HorzScrollBar()->SetPosition(50);
        box->VertScrollBar()->SetPosition(50);
        const QPoint at(101, 83);
        // Builds the expected text from the image's present place, so it can be asked again after
        // each scroll. The zoom part is fixed at 400 because nothing here changes it.
        auto readOut = [&] {
            const TImage* im = frm_prev->Image1;
            const int px = (at.x() - im->Left()) / zoom, py = (at.y() - im->Top()) / zoom;
            const TColor c = PixelColor(0, px, py);
            return " Zoom: 400%   x " + std::to_string(px) + ", y " + std::to_string(py) + "   " +
                   std::to_string(c & 0xFF) + " " + std::to_string((c >> 8) & 0xFF) + " " +
                   std::to_string((c >> 16) & 0xFF) + "   #" + Hex(RGB(c >> 16, c >> 8, c)) + "   source frame 7";
        };
        // The read-out needs one move to learn where the pointer is. With both bars at 50 this is
        // frame pixel (37, 33), colour 37 99 20.
        MouseAt(QEvent::MouseMove, at);
        const std::string before = Status();
        ASSERT_EQ(before, readOut());
        const int lines = QApplication::wheelScrollLines();
        WheelAt(at, -120, Qt::NoModifier);
        ASSERT_EQ(box->VertScrollBar()->Position(), 50 + lines * box->VertScrollBar()->Increment());
        // Shows that the scroll reached another pixel; otherwise the old text could satisfy the
        // next check.
        EXPECT_NE(Status(), before);
        EXPECT_EQ(Status(), readOut());
        WheelAt(at, -120, Qt::ShiftModifier);
        ASSERT_EQ(box->HorzScrollBar()->Position(), 50 + lines * box->HorzScrollBar()->Increment());
        EXPECT_EQ(Status(), readOut());
        // Off the picture the wheel leaves the zoom alone on show.
        LeaveViewport();
        // The event still carries a point over the picture, yet after the leave it must not bring
        // the read-out back.
        WheelAt(at, 120, Qt::NoModifier);
        EXPECT_EQ(Status(), " Zoom: 400%");
    });
}

// Runs without a fixture on the application's main window, so the handlers and enabled states it
// replaces are put back by hand at the end.
TEST(MainWindowShortcuts, KeysPressTheToolBarButtons)
{
    struct Case {
        int key;
        Qt::KeyboardModifiers mods;
        // A pointer to member lets the table name a button before any window object is involved;
        // `frm_main->*c.button` resolves it.
        TToolButton* Tfrm_main::*button;
    } cases[] = {
        {Qt::Key_O, Qt::ControlModifier, &Tfrm_main::btn_open},
        {Qt::Key_G, Qt::ControlModifier, &Tfrm_main::btn_frame},
        {Qt::Key_P, Qt::ControlModifier, &Tfrm_main::btn_prev},
        {Qt::Key_F1, Qt::NoModifier, &Tfrm_main::btn_about},
        {Qt::Key_Q, Qt::ControlModifier, &Tfrm_main::btn_close},
    };
    // `hints`, `saved` and `enabled` are filled in this order and read back by the same index.
    TToolButton* all[] = {frm_main->btn_open, frm_main->btn_frame, frm_main->btn_prev, frm_main->btn_about,
                          frm_main->btn_close};
    std::vector<std::string> hints;
    for (TToolButton* b : all)
        hints.push_back(b->Hint());
    // Each button's press is recorded instead of run.
    std::vector<TNotifyEvent> saved;
    std::vector<TToolButton*> pressed;
    std::vector<bool> enabled;
    for (TToolButton* b : all) {
        saved.push_back(b->OnClick());
        enabled.push_back(b->Enabled());
        // A disabled button is expected to ignore its shortcut, so they are switched on whatever
        // the window's present state.
        b->SetEnabled(true);
        // The handler refers to the local `pressed`, so it must be replaced before this function
        // returns; the restoring loop at the end does that. The button pointer is captured by
        // value, as `b` changes with each pass.
        b->SetOnClick([&pressed, b](TObject*) { pressed.push_back(b); });
    }
    QWidget* targets[] = {frm_main->lbAVI->Widget(), frm_main->ToolBar1->Widget(), frm_main->Widget()};
    int n = 0;
    for (const Case& c : cases) {
        for (QWidget* to : targets) {
            pressed.clear();
            SendKey(to, c.key, c.mods);
            // Exactly one entry: the release must not count as a second press. The size has to be
            // right before the first entry is read.
            ASSERT_EQ(pressed.size(), 1u) << "case " << n;
            EXPECT_EQ(pressed[0], frm_main->*c.button) << "case " << n;
        }
        // With another modifier, or while the button is disabled, nothing.
        pressed.clear();
        // Adds Alt to the case's own modifiers, so Ctrl+O is tried as Ctrl+Alt+O and F1 as Alt+F1.
        SendKey(frm_main->Widget(), c.key, c.mods | Qt::AltModifier);
        (frm_main->*c.button)->SetEnabled(false);
        // The button is off just for this key and on again before the next case. The check that
        // follows covers this key and the Alt one together.
        SendKey(frm_main->Widget(), c.key, c.mods);
        (frm_main->*c.button)->SetEnabled(true);
        EXPECT_TRUE(pressed.empty()) << "case " << n;
        ++n;
    }
    pressed.clear();
    // A plain letter must stay ordinary typing.
    SendKey(frm_main->Widget(), Qt::Key_O, Qt::NoModifier, "o");
    EXPECT_TRUE(pressed.empty());
    for (std::size_t i = 0; i < std::size(all); ++i) {
        all[i]->SetOnClick(saved[i]);
        all[i]->SetEnabled(enabled[i]);
        EXPECT_EQ(all[i]->Hint(), hints[i]);
    }
    // Exact texts, so a shortcut name appended to a hint would fail here.
    EXPECT_EQ(frm_main->btn_open->Hint(), "Open AVI file");
    EXPECT_EQ(frm_main->btn_frame->Hint(), "Get frames");
    EXPECT_EQ(frm_main->btn_about->Hint(), "About ...");
    EXPECT_EQ(frm_main->btn_prev->Hint(), "");
    EXPECT_EQ(frm_main->btn_close->Hint(), "");
    // There is no TearDown here to look at the collected errors.
    EXPECT_TRUE(TakeErrors().empty());
}

} // namespace
