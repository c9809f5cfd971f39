// Keys a window sees before its controls (KeyPreview), the mouse wheel and cursors.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>

#include <string>
#include <vector>

#include "tests/vcl/forms_test_util.h"
#include "vcl/extctrls.h"
#include "vcl/forms.h"
#include "winapi/windows.h"

namespace {

// The AppTest fixture supplies what the tests below lean on: the application object `app` for
// NewForm and the `errors` list, which they expect to be empty at the end.
class InputTest : public AppTest {};

// Sends only the key press, no release. sendEvent delivers synchronously, so the handlers have run
// and `seen` is complete when this returns.
void Press(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QKeyEvent press(QEvent::KeyPress, key, mods);
    QApplication::sendEvent(w, &press);
}

TEST_F(InputTest, PreviewingWindowSeesEveryKeyOnceAndFirst)
{
    auto* f = NewForm<TBareForm>(app);
    auto* panel = new TPanel(f);
    panel->SetParent(f);
    std::vector<std::string> seen;
    bool formTakes = false;
    // The key arrives by reference, and setting it to 0 marks it as used. It is logged before
    // that, so the list shows the code that came in.
    f->SetOnKeyDown([&](TObject*, std::uint16_t& key, TShiftState) {
        seen.push_back("form " + std::to_string(key));
        if (formTakes)
            key = 0;
    });
    bool panelTakes = false;
    panel->SetOnKeyDown([&](TObject*, std::uint16_t& key, TShiftState) {
        seen.push_back("panel " + std::to_string(key));
        if (panelTakes)
            key = 0;
    });
    f->Show();

    // Without KeyPreview the control comes first; the key goes on to the window, once.
    Press(panel->Widget(), Qt::Key_Right);
    // Handlers get Windows virtual key codes, not Qt's: Qt::Key_Right arrives as 39.
    EXPECT_EQ(seen, (std::vector<std::string>{"panel 39", "form 39"}));
    seen.clear();
    f->SetKeyPreview(true);
    Press(panel->Widget(), Qt::Key_Right);
    // With KeyPreview on the order turns round, and the window must not get the key a second time
    // after the panel.
    EXPECT_EQ(seen, (std::vector<std::string>{"form 39", "panel 39"}));
    seen.clear();
    // A key the control used ends there; the same key pressed on the window itself is new.
    panelTakes = true;
    Press(panel->Widget(), Qt::Key_Right);
    Press(f->Widget(), Qt::Key_Right);
    EXPECT_EQ(seen, (std::vector<std::string>{"form 39", "panel 39", "form 39"}));
    seen.clear();
    // panelTakes stays on as well, but no panel entry may appear from here on, because the window
    // uses up each key first.
    formTakes = true;
    // Plus on the main keys and plus on the keypad share one Qt key; only KeypadModifier tells
    // them apart, giving VK_OEM_PLUS here and VK_ADD below.
    Press(panel->Widget(), Qt::Key_Plus, Qt::ShiftModifier);
    Press(f->Widget(), Qt::Key_Minus);
    Press(panel->Widget(), Qt::Key_Plus, Qt::KeypadModifier);
    Press(panel->Widget(), Qt::Key_F1);
    EXPECT_EQ(seen, (std::vector<std::string>{"form " + std::to_string(VK_OEM_PLUS), "form " + std::to_string(VK_OEM_MINUS),
                                              "form " + std::to_string(VK_ADD), "form " + std::to_string(VK_F1)}));
    EXPECT_TRUE(errors.empty());
    delete f;
}

TEST_F(InputTest, WheelGoesToTheHandlerThenScrollsTheScrollBox)
{
    auto* f = NewForm<TBareForm>(app);
    f->SetBounds(0, 0, 300, 300);
    auto* box = new TScrollBox(f);
    box->SetParent(f);
    box->SetBounds(0, 0, 200, 200);
    auto* inner = new TPanel(f);
    inner->SetParent(box);
    // Far larger than the 200 pixel box, so that both scroll bars have room to move.
    inner->SetBounds(0, 0, 1000, 1000);
    f->Show();
    int handled = 0;
    TPoint where;
    // Without Ctrl the handler returns with `h` untouched, which leaves the turn to the box's own
    // scrolling.
    box->SetOnMouseWheel([&](TObject*, TShiftState shift, int delta, TPoint pos, bool& h) {
        if (!shift.Contains(ssCtrl))
            return;
        ++handled;
        EXPECT_EQ(delta, -120);
        where = box->ScreenToClient(pos);
        // Marks the turn as used: the box must not scroll too, so the vertical position is still 0
        // after the Ctrl turn.
        h = true;
    });
    QWidget* v = box->ClientWidget();
    // Takes a point in the view's own coordinates and adds its global position, which the event
    // needs too. A delta of 120 is one notch; negative turns towards the end.
    auto wheel = [&](QPoint p, int delta, Qt::KeyboardModifiers mods) {
        QWheelEvent e(QPointF(p), QPointF(v->mapToGlobal(p)), QPoint(), QPoint(0, delta), Qt::NoButton, mods,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(v, &e);
    };
    // Computed at run time, because the lines scrolled for each notch are a desktop setting.
    const int step = QApplication::wheelScrollLines() * box->VertScrollBar()->Increment();
    wheel(QPoint(20, 30), -120, Qt::NoModifier);
    EXPECT_EQ(box->VertScrollBar()->Position(), step);
    wheel(QPoint(20, 30), -120, Qt::ShiftModifier);
    EXPECT_EQ(box->HorzScrollBar()->Position(), step);
    // Two notches up from one step down would end at -step, so the position has to stop at 0.
    wheel(QPoint(20, 30), 240, Qt::NoModifier);
    EXPECT_EQ(box->VertScrollBar()->Position(), 0);   // not before the start
    wheel(QPoint(20, 30), -120, Qt::ControlModifier);
    EXPECT_EQ(handled, 1);
    // The handler is given a screen position; converted back, it must be the point the wheel was
    // turned at.
    EXPECT_EQ(where, Point(20, 30));
    EXPECT_EQ(box->VertScrollBar()->Position(), 0);
    EXPECT_TRUE(errors.empty());
    delete f;
}

TEST_F(InputTest, SurfaceShowsTheCursorOfTheGraphicChildUnderThePointer)
{
    auto* f = NewForm<TBareForm>(app);
    f->SetBounds(0, 0, 200, 200);
    auto* shape = new TShape(f);
    shape->SetParent(f);
    shape->SetBounds(10, 10, 50, 50);
    f->Show();
    QWidget* s = f->ClientWidget();
    // The move goes to the window's client widget, and the cursor is read from there too, since
    // the shape is drawn on that surface.
    auto move = [&](QPoint p) {
        QMouseEvent e(QEvent::MouseMove, QPointF(p), QPointF(s->mapToGlobal(p)), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(s, &e);
    };
    shape->SetCursor(crHandOpen);
    move(QPoint(20, 20));
    EXPECT_EQ(s->cursor().shape(), Qt::OpenHandCursor);
    shape->SetCursor(crHandClosed);
    // No mouse move comes in between: a new cursor on the shape under the pointer has to show at
    // once.
    EXPECT_EQ(s->cursor().shape(), Qt::ClosedHandCursor);
    // The shape covers 10 to 60 both ways, so this point lies on the bare window and the arrow
    // returns.
    move(QPoint(100, 100));
    EXPECT_EQ(s->cursor().shape(), Qt::ArrowCursor);
    EXPECT_TRUE(errors.empty());
    delete f;
}

} // namespace
