// Controls: owner-drawn lists, list selection events, the spin edit, graphic controls on their
// parent's surface, the scroll box, tool buttons and the open dialog.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include "forms_test_util.h"
#include "vcl/canvas_backend.h"
#include "vcl/comctrls.h"
#include "vcl/dialogs.h"
#include "vcl/extctrls.h"
#include "vcl/spin.h"
#include "vcl/stdctrls.h"

namespace {

using ControlsTest = AppTest;

// The mask drops the top byte, so only the three colour bytes are compared. Expected values need
// the same treatment, which Plain gives them.
TColor PixelAt(TBitmap* b, int x, int y)
{
    return b->Canvas()->Pixel(x, y) & 0xFFFFFF;
}

// System colours such as clBtnFace are symbols, not colour values, so they are resolved before
// they can be compared with a pixel.
TColor Plain(TColor c)
{
    return ColorToRGB(c) & 0xFFFFFF;
}

// The bitmap is filled with a colour that the drawing under test does not use, so an untouched
// pixel can be recognised. The size is set first because the fill needs an area to cover.
std::unique_ptr<TBitmap> Ground(int w, int h)
{
    auto b = std::make_unique<TBitmap>();
    b->SetPixelFormat(pf24bit);
    b->SetSize(w, h);
    b->Canvas()->Brush()->SetColor(0x123456);
    b->Canvas()->FillRect(Rect(0, 0, w, h));
    return b;
}

// The values are copied out during the call, because the handler changes the canvas font right
// afterwards and the list sets it up anew for the next item.
struct DrawCall {
    int index;
    TColor brush;
    TColor fontColor;
    std::string fontName;
    int fontHeight;
    TFontStyles style;
    TOwnerDrawState state;
};

// The handler keeps a reference to calls, so no item may be painted once that vector is gone. The
// form owns the list box; callers do not delete it.
TListBox* OwnerDrawnList(TForm* f, std::vector<DrawCall>& calls)
{
    auto* lb = new TListBox(f);
    lb->SetParent(f);
    lb->SetStyle(lbOwnerDrawVariable);
    lb->SetItemHeight(19);
    lb->SetColor(clBtnFace);
    lb->Font()->SetName("MS Sans Serif");
    lb->Font()->SetHeight(-11);
    lb->Font()->SetColor(clWindowText);
    lb->Items()->Add("first");
    lb->Items()->Add("second");
    lb->SetOnDrawItem([lb, &calls](TWinControl* control, int index, TRect r, TOwnerDrawState state) {
        EXPECT_EQ(control, lb);
        TCanvas* c = lb->Canvas();
        const TFont* font = c->Font();
        calls.push_back({index, c->Brush()->Color(), font->Color(), font->Name(), font->Height(), font->Style(), state});
        // Handlers change the font; the list must set it anew for the next item.
        c->Font()->SetStyle(TFontStyles{fsBold, fsUnderline});
        c->Font()->SetColor(clRed);
        // Filling with the brush as received makes the list's choice of colour visible in the
        // pixels, not only in the recorded values.
        c->FillRect(r);
    });
    return lb;
}

TEST_F(ControlsTest, OwnerDrawnItemGetsTheListsFontAndBrush)
{
    auto* f = NewForm<TBareForm>(app);
    std::vector<DrawCall> calls;
    TListBox* lb = OwnerDrawnList(f, calls);
    // Larger than the 30 by 38 area the two items take up, so painting beyond them would show.
    auto bmp = Ground(40, 40);
    // The last two arguments are selected and focused. The unselected item is painted first, so
    // that the bold, underlined and red font left by its handler is there to be cleared for the
    // second.
    lb->PaintItemTo(bmp.get(), 0, Rect(0, 0, 30, 19), false, false);
    lb->PaintItemTo(bmp.get(), 1, Rect(0, 19, 30, 38), true, false);
    ASSERT_EQ(calls.size(), 2u);
    // The brush carries the system colour itself, so it is compared unresolved; only the pixels
    // below go through Plain.
    EXPECT_EQ(calls[0].brush, clBtnFace);
    EXPECT_EQ(calls[0].fontColor, clWindowText);
    EXPECT_EQ(calls[0].fontName, "MS Sans Serif");
    EXPECT_EQ(calls[0].fontHeight, -11);
    EXPECT_FALSE(calls[0].state.Contains(odSelected));
    // Selected: highlight brush and text colour; the style set by the previous call is gone.
    EXPECT_EQ(calls[1].brush, clHighlight);
    EXPECT_EQ(calls[1].fontColor, clHighlightText);
    EXPECT_TRUE(calls[1].style.Empty());
    EXPECT_TRUE(calls[1].state.Contains(odSelected));
    // What the handler filled shows the brush it was given, pixel for pixel.
    for (int y = 0; y < 38; ++y)
        for (int x = 0; x < 30; ++x)
            ASSERT_EQ(PixelAt(bmp.get(), x, y), Plain(y < 19 ? clBtnFace : clHighlight)) << x << "," << y;
    EXPECT_EQ(PixelAt(bmp.get(), 30, 5), 0x123456);   // nothing outside the item
}

TEST_F(ControlsTest, FocusedItemGetsTheFocusRectangleAfterTheHandler)
{
    auto* f = NewForm<TBareForm>(app);
    std::vector<DrawCall> calls;
    TListBox* lb = OwnerDrawnList(f, calls);
    auto plain = Ground(30, 19);
    auto focused = Ground(30, 19);
    // Both calls paint the same selected item and differ only in focus, so any pixel that differs
    // between the bitmaps belongs to the focus rectangle.
    lb->PaintItemTo(plain.get(), 0, Rect(0, 0, 30, 19), true, false);
    lb->PaintItemTo(focused.get(), 0, Rect(0, 0, 30, 19), true, true);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_TRUE(calls[1].state.Contains(odFocused));
    const TColor hl = Plain(clHighlight);
    // The rectangle is drawn by inverting what lies beneath, so a marked pixel is the exact
    // complement: a highlight of 0x123456 would turn into 0xEDCBA9.
    const TColor inverted = ~hl & 0xFFFFFF;
    int changed = 0;
    for (int y = 0; y < 19; ++y)
        for (int x = 0; x < 30; ++x) {
            // The item is 30 wide and 19 high, so its last column is 29 and its last row 18.
            const bool edge = x == 0 || y == 0 || x == 29 || y == 18;
            const TColor p = PixelAt(focused.get(), x, y);
            ASSERT_EQ(PixelAt(plain.get(), x, y), hl);
            if (!edge)
                ASSERT_EQ(p, hl) << "inside " << x << "," << y;
            else if (p != hl) {
                ASSERT_EQ(p, inverted) << "edge " << x << "," << y;
                ++changed;
            }
        }
    // A dotted outline: every other pixel of the ring, drawn over what the handler filled.
    EXPECT_EQ(PixelAt(focused.get(), 0, 0), inverted);
    EXPECT_EQ(PixelAt(focused.get(), 1, 0), hl);
    // The ring has 2 * (30 + 19) - 4 = 94 pixels and about half of them are marked. The bound of
    // 40 leaves room for how the dots meet at the corners.
    EXPECT_GT(changed, 40);
}

// sendEvent delivers at once, so the control has reacted by the time this returns. The event
// carries no text, which suits keys that move but not keys that type.
void SendKey(QWidget* w, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
}

// With twice set, the order is the one Qt gives for a real double click: press, release, double
// click, release. The second press arrives as the double click event, so a control that counts
// clicks has to handle that event too.
void SendClick(QWidget* w, QPoint p, bool twice = false)
{
    const QPointF lp(p);
    const QPointF gp(w->mapToGlobal(p));
    QMouseEvent press(QEvent::MouseButtonPress, lp, gp, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    // The list of held buttons is empty here because it describes the state after the release.
    QMouseEvent release(QEvent::MouseButtonRelease, lp, gp, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
    if (twice) {
        QMouseEvent dbl(QEvent::MouseButtonDblClick, lp, gp, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &dbl);
        QApplication::sendEvent(w, &release);
    }
}

TEST_F(ControlsTest, ListOnClickFiresOnEverySelectionChange)
{
    auto* f = NewForm<TBareForm>(app);
    auto* lb = new TListBox(f);
    lb->SetParent(f);
    lb->SetBounds(0, 0, 100, 100);
    lb->SetItemHeight(20);
    // Seven items of 20 pixels need 140, more than the 100 pixel list can show, so reaching the
    // last one has to scroll.
    for (const char* s : {"a", "b", "c", "d", "e", "f", "g"})
        lb->Items()->Add(s);
    std::vector<int> clicks;
    int dbl = 0;
    lb->SetOnClick([&](TObject*) { clicks.push_back(lb->ItemIndex()); });
    lb->SetOnDblClick([&](TObject*) { ++dbl; });
    f->Show();

    SendKey(lb->Widget(), Qt::Key_Down);   // nothing selected: the first item
    SendKey(lb->Widget(), Qt::Key_Down);
    SendKey(lb->Widget(), Qt::Key_End);
    SendKey(lb->Widget(), Qt::Key_End);    // no change, no event
    SendKey(lb->Widget(), Qt::Key_Home);
    // Five keys give four events: the second End finds item 6 already selected and is silent.
    EXPECT_EQ(clicks, (std::vector<int>{0, 1, 6, 0}));
    // The last item lies below the visible area; selecting it scrolled the list.
    clicks.clear();
    // Home has scrolled the list back to the top, so y = 43 lies in the third row, 40 to 59, which
    // is item 2.
    SendClick(lb->ClientWidget(), QPoint(5, 2 * 20 + 3));
    EXPECT_EQ(clicks, std::vector<int>{2});
    // Item 2 is selected already, so neither press adds to clicks; the double click is reported
    // separately.
    SendClick(lb->ClientWidget(), QPoint(5, 2 * 20 + 3), true);
    EXPECT_EQ(clicks, std::vector<int>{2});
    EXPECT_EQ(dbl, 1);

    // The program's own changes fire nothing.
    lb->SetItemIndex(4);
    EXPECT_EQ(lb->ItemIndex(), 4);
    lb->Clear();
    EXPECT_EQ(lb->ItemIndex(), -1);
    EXPECT_EQ(clicks, std::vector<int>{2});
    EXPECT_TRUE(errors.empty());
}

TEST_F(ControlsTest, ListDrawsItemsTopToBottomAtItemHeight)
{
    auto* f = NewForm<TBareForm>(app);
    auto* lb = new TListBox(f);
    lb->SetParent(f);
    lb->SetStyle(lbOwnerDrawVariable);
    lb->SetBounds(0, 0, 120, 70);
    // Taller than the list itself, which is 70 high, so not even one item fits in full.
    lb->SetItemHeight(94);
    std::vector<std::pair<int, TRect>> drawn;
    lb->SetOnDrawItem([&](TWinControl*, int i, TRect r, TOwnerDrawState) { drawn.emplace_back(i, r); });
    lb->Items()->Add("Frame 0");
    lb->Items()->Add("Frame 1");
    f->Show();
    lb->ClientWidget()->grab();   // renders the list as it is shown
    ASSERT_FALSE(drawn.empty());
    // Only the first call is examined. How many items get drawn below it is left open.
    EXPECT_EQ(drawn.front().first, 0);
    EXPECT_EQ(drawn.front().second, Rect(0, 0, lb->ClientWidget()->width(), 94));
    // ItemRect also answers for a row outside the view, continuing the count from the top item: 94
    // to 188.
    EXPECT_EQ(lb->ItemRect(1), Rect(0, 94, lb->ClientWidget()->width(), 188));
    // By height alone y = 100 would fall on item 1, but a position outside the list's visible part
    // hits nothing.
    EXPECT_EQ(lb->ItemAtPos(Point(3, 100)), -1);   // beyond the visible area
    lb->SetItemIndex(1);   // scrolls it into view; taller than the view, it comes to the top
    EXPECT_EQ(lb->TopIndex(), 1);
    EXPECT_EQ(lb->ItemRect(1).Top, 0);
    // With item 1 at the top, item 0 lies one full height above it, so its coordinates are
    // negative.
    EXPECT_EQ(lb->ItemRect(0), Rect(0, -94, lb->ClientWidget()->width(), 0));
}

struct SpinCase {
    const char* text;
    int value;
};

class SpinValueTest : public AppTest, public ::testing::WithParamInterface<SpinCase> {};

TEST_P(SpinValueTest, ValueOfTheText)
{
    TSpinEdit se(nullptr);
    se.SetMinValue(1);
    se.SetMaxValue(10);
    se.SetText(GetParam().text);
    EXPECT_EQ(se.Value(), GetParam().value);
}

// A readable number is limited to 1 to 10, so "25" gives 10 and "-3" gives 1. Text that is no
// whole number gives 1, the minimum. The very long number gives 1 and not 10: it counts as
// unreadable, not as too large. Spaces around the number and a leading plus are accepted.
INSTANTIATE_TEST_SUITE_P(Cases, SpinValueTest,
                         ::testing::Values(SpinCase{"0", 1}, SpinCase{"-3", 1}, SpinCase{"25", 10}, SpinCase{"2.5", 1},
                                           SpinCase{"", 1}, SpinCase{" 7 ", 7}, SpinCase{"+4", 4}, SpinCase{"5x", 1},
                                           SpinCase{"99999999999999999999", 1}, SpinCase{"10", 10}));

TEST_F(ControlsTest, SpinEditChangeOnTypingAndArrows)
{
    auto* f = NewForm<TBareForm>(app);
    auto* se = new TSpinEdit(f);
    se->SetParent(f);
    se->SetMinValue(1);
    se->SetMaxValue(10);
    // Set before OnChange is attached, so that preparing the control leaves nothing in the log.
    se->SetValue(1);
    std::vector<std::string> seen;
    se->SetOnChange([&](TObject*) { seen.push_back(se->Text()); });
    f->Show();
    auto* edit = se->Widget()->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    // The selection makes the first typed digit replace the "1"; without it the text would become
    // "12" or "21".
    edit->selectAll();
    // A line edit inserts the text an event carries, not its key code, so the typed digits cannot
    // go through SendKey.
    QKeyEvent two(QEvent::KeyPress, Qt::Key_2, Qt::NoModifier, QStringLiteral("2"));
    QApplication::sendEvent(edit, &two);
    QKeyEvent five(QEvent::KeyPress, Qt::Key_5, Qt::NoModifier, QStringLiteral("5"));
    QApplication::sendEvent(edit, &five);
    EXPECT_EQ(seen, (std::vector<std::string>{"2", "25"}));
    // The text stays "25" while typing; only the value read from it is limited to 10.
    EXPECT_EQ(se->Value(), 10);

    const auto buttons = se->Widget()->findChildren<QToolButton*>();
    ASSERT_EQ(buttons.size(), 2);
    // The two buttons are told apart by their arrows, so the test does not depend on the order in
    // which they were created.
    QToolButton* up = buttons[0]->arrowType() == Qt::UpArrow ? buttons[0] : buttons[1];
    QToolButton* down = up == buttons[0] ? buttons[1] : buttons[0];
    seen.clear();
    down->click();   // 25 reads as 10, one less is 9
    up->click();
    up->click();     // stays at the maximum: the text does not change again
    // Three clicks give two events: 10 down to 9, back up to 10, and then nothing, as the maximum
    // is reached.
    EXPECT_EQ(seen, (std::vector<std::string>{"9", "10"}));
    SendKey(edit, Qt::Key_Down);
    EXPECT_EQ(se->Text(), "9");
}

// A graphic control that fills its area and records its paints.
class TFiller : public TGraphicControl {
public:
    TFiller(TComponent* o, TColor c) : TGraphicControl(o), colour(c) {}
    TColor colour;
    // Counts the calls of Paint, whatever they end up covering.
    int paints = 0;

protected:
    void Paint() override
    {
        ++paints;
        Canvas()->Brush()->SetColor(colour);
        Canvas()->FillRect(Rect(0, 0, Width(), Height()));
        // Drawing outside the control is clipped away.
        Canvas()->FillRect(Rect(-5, -5, 0, 0));
    }
};

TEST_F(ControlsTest, GraphicControlsPaintOnTheParentInItsOrder)
{
    auto* f = NewForm<TBareForm>(app);
    f->SetClientWidth(60);
    f->SetClientHeight(40);
    f->SetColor(clBlack);
    auto* a = new TFiller(f, clRed);
    a->SetParent(f);
    a->SetBounds(10, 10, 20, 20);
    auto* b = new TFiller(f, clLime);
    b->SetParent(f);
    // The first control covers x from 10 to 29 and this one 20 to 39. So x = 25 lies in both and
    // shows which is on top, while 15 and 35 each belong to one.
    b->SetBounds(20, 10, 20, 20);
    f->Show();
    f->Refresh();
    TCanvas* c = f->Canvas();
    EXPECT_EQ(c->Pixel(15, 15) & 0xFFFFFF, clRed);
    EXPECT_EQ(c->Pixel(25, 15) & 0xFFFFFF, clLime);   // later in the list, on top
    EXPECT_EQ(c->Pixel(5, 5) & 0xFFFFFF, clBlack);     // nothing outside either control
    EXPECT_EQ(c->Pixel(9, 9) & 0xFFFFFF, clBlack);
    // The back means position 0 in the parent's list. Controls are painted in list order, so this
    // one now comes first and is covered where the two overlap.
    b->SendToBack();
    EXPECT_EQ(f->Controls(0), b);
    f->Refresh();
    EXPECT_EQ(c->Pixel(25, 15) & 0xFFFFFF, clRed);
    a->SendToBack();
    f->Refresh();
    EXPECT_EQ(c->Pixel(25, 15) & 0xFFFFFF, clLime);
    // Hidden controls are not painted.
    b->Hide();
    f->Refresh();
    // x = 35 belongs to the hidden control alone, so the form's own colour must be back there.
    EXPECT_EQ(c->Pixel(35, 15) & 0xFFFFFF, clBlack);
}

TEST_F(ControlsTest, OpaqueLabelHidesWhatLiesBeneathTransparentDoesNot)
{
    auto* f = NewForm<TBareForm>(app);
    f->SetClientWidth(80);
    f->SetClientHeight(30);
    f->SetColor(clWhite);
    // Created first and therefore painted first, so both labels lie on top of it.
    auto* under = new TFiller(f, clBlue);
    under->SetParent(f);
    under->SetBounds(0, 0, 80, 30);
    auto* opaque = new TLabel(f);
    opaque->SetParent(f);
    opaque->SetAutoSize(false);
    opaque->SetBounds(0, 0, 30, 15);
    // A blank caption keeps letters out of the way, so the pixel read later can only be the
    // label's background or what lies under it.
    opaque->SetCaption(" ");
    auto* clear = new TLabel(f);
    clear->SetParent(f);
    clear->SetAutoSize(false);
    clear->SetTransparent(true);
    clear->SetBounds(40, 0, 30, 15);
    clear->SetCaption(" ");
    f->Show();
    f->Refresh();
    EXPECT_EQ(f->Canvas()->Pixel(5, 5) & 0xFFFFFF, clWhite);   // the label's colour is the form's
    EXPECT_EQ(f->Canvas()->Pixel(45, 5) & 0xFFFFFF, clBlue);
}

TEST_F(ControlsTest, ScrollBoxMovesEveryChildByTheSameAmount)
{
    auto* f = NewForm<TBareForm>(app);
    f->SetClientWidth(300);
    f->SetClientHeight(300);
    auto* sb = new TScrollBox(f);
    sb->SetParent(f);
    sb->SetBounds(0, 0, 200, 150);
    auto* img = new TImage(f);
    img->SetParent(sb);
    img->SetBounds(1, 1, 100, 100);
    // It covers exactly the same area as the image. If scrolling moved one and not the other, the
    // two would drift apart.
    auto* over = new TFiller(f, clRed);
    over->SetParent(sb);
    over->SetBounds(1, 1, 100, 100);
    f->Show();
    // The content reaches to 101 in both directions and the box is 200 by 150, so no bar is needed
    // yet.
    EXPECT_FALSE(sb->VertScrollBar()->Visible());
    EXPECT_FALSE(sb->HorzScrollBar()->Visible());
    img->SetBounds(1, 1, 400, 300);
    over->SetBounds(1, 1, 400, 300);
    EXPECT_TRUE(sb->VertScrollBar()->Visible());
    EXPECT_TRUE(sb->HorzScrollBar()->Visible());
    sb->VertScrollBar()->SetPosition(30);
    sb->HorzScrollBar()->SetPosition(12);
    EXPECT_EQ(sb->VertScrollBar()->Position(), 30);
    // Scrolling changes the children's own coordinates: Top goes from 1 to -29. Code that places a
    // child in a scrolled box has to count from there.
    EXPECT_EQ(img->Top(), 1 - 30);
    EXPECT_EQ(over->Top(), 1 - 30);
    EXPECT_EQ(img->Left(), 1 - 12);
    EXPECT_EQ(over->Left(), 1 - 12);
    // Shrinking the content back takes the scrolling away.
    img->SetBounds(img->Left(), img->Top(), 50, 50);
    over->SetBounds(over->Left(), over->Top(), 50, 50);
    EXPECT_FALSE(sb->VertScrollBar()->Visible());
    // Once everything fits, the position returns to 0 and each child moves back by the amount it
    // had been shifted.
    EXPECT_EQ(sb->VertScrollBar()->Position(), 0);
    EXPECT_EQ(img->Top(), 1);
    EXPECT_EQ(over->Left(), 1);
}

TEST_F(ControlsTest, ImageAutoSizeAndStretch)
{
    auto* f = NewForm<TBareForm>(app);
    auto* img = new TImage(f);
    img->SetParent(f);
    img->SetBounds(14, 12, 148, 148);
    img->SetAutoSize(true);
    auto pic = Ground(30, 20);
    img->Picture()->Assign(pic.get());
    // Assigning the picture is enough to resize the control: 148 by 148 becomes the size of the
    // picture.
    EXPECT_EQ(img->Width(), 30);
    EXPECT_EQ(img->Height(), 20);
    img->SetAutoSize(false);
    img->SetBounds(0, 0, 100, 60);
    img->SetCenter(true);
    // The spare space is halved: (100 - 30) / 2 = 35 and (60 - 20) / 2 = 20. Bounds takes a
    // position and a size, whereas Rect takes the four edges.
    EXPECT_EQ(img->DestRect(), Bounds(35, 20, 30, 20));
    img->SetStretch(true);
    // Center is still set, but a stretched picture fills the whole control and leaves nothing to
    // centre.
    EXPECT_EQ(img->DestRect(), Rect(0, 0, 100, 60));
}

TEST_F(ControlsTest, DisabledToolButtonTakesNoClick)
{
    auto* f = NewForm<TBareForm>(app);
    auto* tb = new TToolBar(f);
    tb->SetParent(f);
    tb->SetButtonWidth(40);
    tb->SetButtonHeight(30);
    auto* b1 = new TToolButton(f);
    b1->SetParent(tb);
    auto* b2 = new TToolButton(f);
    b2->SetParent(tb);
    int c1 = 0, c2 = 0;
    b1->SetOnClick([&](TObject*) { ++c1; });
    b2->SetOnClick([&](TObject*) { ++c2; });
    b2->SetEnabled(false);
    f->Show();
    const TPoint off = tb->ClientOffset();
    SendClick(tb->ClientWidget(), QPoint(off.X + 5, off.Y + 5));
    // The clicks go to the toolbar's widget, which finds the button by position. Buttons are 40
    // wide and lie side by side, so 45 is 5 pixels into the second.
    SendClick(tb->ClientWidget(), QPoint(off.X + 45, off.Y + 5));
    EXPECT_EQ(c1, 1);
    EXPECT_EQ(c2, 0);
    b2->SetEnabled(true);
    SendClick(tb->ClientWidget(), QPoint(off.X + 45, off.Y + 5));
    EXPECT_EQ(c2, 1);
    // Two quick presses are two clicks, as zooming in twice must be.
    int dbl = 0;
    b2->SetOnDblClick([&](TObject*) { ++dbl; });
    SendClick(tb->ClientWidget(), QPoint(off.X + 45, off.Y + 5), true);
    // The counter stood at 1. The press and the double click event each add one, giving 3, and
    // OnDblClick fires in addition to them, not in their place.
    EXPECT_EQ(c2, 3);
    EXPECT_EQ(dbl, 1);
}

TEST_F(ControlsTest, ButtonSetsTheWindowsModalResultBeforeItsHandler)
{
    auto* f = NewForm<TBareForm>(app);
    auto* b = new TButton(f);
    b->SetParent(f);
    b->SetModalResult(mrOk);
    b->SetCaption("&OK");
    // Starts at a value other than mrOk, so a handler that does not run fails the test as well.
    TModalResult seen = -1;
    b->SetOnClick([&](TObject*) { seen = f->ModalResult(); });
    b->Click();
    EXPECT_EQ(seen, mrOk);
    // The caption reaches Qt with its ampersand, which Qt also reads as the mark of the shortcut
    // letter.
    EXPECT_EQ(static_cast<QAbstractButton*>(b->Widget())->text().toStdString(), "&OK");
}

TEST_F(ControlsTest, OpenDialogIsTheToolkitsOwnAndReturnsTheChosenFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("clip.avi"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    TOpenDialog od(nullptr);
    od.SetFilter("AVI files (*.avi)|*.avi");
    // The folder is given with a slash at its end, while the dialog reports it without one. The
    // comparison below therefore uses the cleaned path.
    od.SetInitialDir(dir.path().toStdString() + "/");
    QString seenDir;
    QStringList seenFilters;
    // Starts as true, the opposite of what is expected, so the check fails if the lambda does not
    // get as far as looking at the dialog.
    bool native = true;
    // Execute blocks until the dialog closes, so the code that operates it is queued first and
    // runs inside the dialog's own loop.
    QTimer::singleShot(0, [&] {
        auto* dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        native = !dlg->testOption(QFileDialog::DontUseNativeDialog);
        seenDir = dlg->directory().absolutePath();
        seenFilters = dlg->nameFilters();
        dlg->selectFile(path);
        // accept is not public in QFileDialog, so it is called by name. Queuing it lets this
        // lambda finish before the dialog closes.
        QMetaObject::invokeMethod(dlg, "accept", Qt::QueuedConnection);
    });
    EXPECT_TRUE(od.Execute());
    EXPECT_FALSE(native);
    EXPECT_EQ(seenDir, QDir(dir.path()).absolutePath());
    EXPECT_EQ(seenFilters, QStringList{QStringLiteral("AVI files (*.avi)")});
    EXPECT_EQ(od.FileName(), path.toStdString());

    QTimer::singleShot(0, [&] {
        if (auto* dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget()))
            dlg->reject();
    });
    // Cancelling returns false and leaves the name chosen earlier, so callers must go by the
    // result and not by whether FileName is empty.
    EXPECT_FALSE(od.Execute());
    EXPECT_EQ(od.FileName(), path.toStdString());
}

// The filter text is a row of pairs, description and patterns, divided by bars. Semicolons between
// patterns become spaces, and pairs are joined by two semicolons. Patterns already written in the
// description are not added again, and a description without a partner gives nothing.
TEST(OpenDialogFilter, ToolkitFilterText)
{
    EXPECT_EQ(TOpenDialog::ToolkitFilter("AVI files (*.avi)|*.avi"), "AVI files (*.avi)");
    EXPECT_EQ(TOpenDialog::ToolkitFilter("Videos|*.avi;*.mp4|All|*.*"), "Videos (*.avi *.mp4);;All (*.*)");
    EXPECT_EQ(TOpenDialog::ToolkitFilter("Broken"), "");
}

} // namespace
