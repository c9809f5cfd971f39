// The class library's manners on the desktop: the wheel over lists and scroll boxes, the spin
// edit's check on leaving it, modal windows as dialogs of their owner, the outer size of a
// layout, access keys and Esc.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

#include <functional>

#include <cstdlib>
#include <string>
#include <vector>

#include "forms_test_util.h"
#include "vcl/canvas_backend.h"
#include "vcl/extctrls.h"
#include "vcl/spin.h"
#include "vcl/stdctrls.h"
#include "vcl/taskwindows.h"

namespace {

using MannersTest = AppTest;

// Turns the wheel over `w` at `at`; true when someone took the turn.
bool Wheel(QWidget* w, QPoint at, int dy, int dx = 0, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QWheelEvent e(QPointF(at), QPointF(w->mapToGlobal(at)), QPoint(), QPoint(dx, dy), Qt::NoButton, mods,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
    return e.isAccepted();
}

struct ListWheelCase {
    const char* name;
    int listHeight, itemHeight, items;
    int startTop;
    std::vector<int> turns;   // wheel deltas, 120 a notch; negative turns towards the end
    int expectTop;
    int expectItemTop = 0;    // where the top item starts: whole items, but at the end the last
                              // item ends at the bottom of the view
};

TListBox* WheelList(TForm* f, int height, int itemHeight, int items)
{
    auto* lb = new TListBox(f);
    lb->SetParent(f);
    lb->SetStyle(lbOwnerDrawVariable);
    lb->SetItemHeight(itemHeight);
    lb->SetBounds(0, 0, 228, height);
    for (int i = 0; i < items; ++i)
        lb->Items()->Add("Frame " + std::to_string(i));
    return lb;
}

TEST_F(MannersTest, WheelOverAListMovesThreeItemsANotchButLessThanAPage)
{
    if (QApplication::wheelScrollLines() != 3)
        GTEST_SKIP() << "the desktop scrolls " << QApplication::wheelScrollLines() << " lines a notch, not 3";
    const ListWheelCase cases[] = {
        // The frame list: 380 pixels show four items of 94.
        {"one notch down", 384, 94, 40, 0, {-120}, 3},
        {"five notches down", 384, 94, 40, 0, {-120, -120, -120, -120, -120}, 15},
        {"two notches at once", 384, 94, 40, 0, {-240}, 6},
        {"one notch up", 384, 94, 40, 6, {120}, 3},
        {"up beyond the start", 384, 94, 40, 2, {120}, 0},
        {"down beyond the end", 384, 94, 40, 30, {-1200}, 35, 40 * 94 - 380 - 35 * 94},
        {"half a notch waits", 384, 94, 40, 0, {-60}, 0},
        {"two halves make a notch", 384, 94, 40, 0, {-60, -60}, 3},
        {"three a page: two a notch", 4 + 3 * 30, 30, 20, 0, {-120}, 2},
        {"two a page: one a notch", 4 + 2 * 30 + 10, 30, 20, 0, {-120}, 1},
        {"one a page: one a notch", 4 + 40, 30, 20, 4, {-120, -120}, 6},
        {"information list", 137, 19, 8, 0, {-120}, 1},   // seven shown: one more line is its end
    };
    for (const ListWheelCase& c : cases) {
        auto* f = NewForm<TBareForm>(app);
        f->SetClientWidth(300);
        f->SetClientHeight(500);
        TListBox* lb = WheelList(f, c.listHeight, c.itemHeight, c.items);
        f->Show();
        lb->SetTopIndex(c.startTop);
        ASSERT_EQ(lb->TopIndex(), c.startTop) << c.name;
        for (int d : c.turns)
            EXPECT_TRUE(Wheel(lb->ClientWidget(), QPoint(20, 10), d)) << c.name;
        EXPECT_EQ(lb->TopIndex(), c.expectTop) << c.name;
        // Scrolled by whole items: the top item starts at the top of the view.
        EXPECT_EQ(lb->ItemRect(lb->TopIndex()).Top, -c.expectItemTop) << c.name;
        delete f;
    }
}

TEST_F(MannersTest, WheelLeavesCtrlAndListsWithoutScrollingToTheWindow)
{
    auto* f = NewForm<TBareForm>(app);
    f->SetClientWidth(300);
    f->SetClientHeight(500);
    TListBox* full = WheelList(f, 384, 94, 40);
    TListBox* few = WheelList(f, 384, 94, 2);
    few->SetLeft(240);
    f->Show();
    // Ctrl+wheel is the window's (zooming), not the list's: the turn stays untaken.
    EXPECT_FALSE(Wheel(full->ClientWidget(), QPoint(20, 10), -120, 0, Qt::ControlModifier));
    EXPECT_EQ(full->TopIndex(), 0);
    // A list that shows all its items has nothing to scroll.
    EXPECT_FALSE(Wheel(few->ClientWidget(), QPoint(20, 10), -120));
    EXPECT_EQ(few->TopIndex(), 0);
    // A tilted wheel has nothing to move in a list.
    EXPECT_FALSE(Wheel(full->ClientWidget(), QPoint(20, 10), 0, -120));
    EXPECT_EQ(full->TopIndex(), 0);
}

TEST_F(MannersTest, WheelOverAScrollBoxScrollsItDownAndWithShiftSideways)
{
    auto* f = NewForm<TBareForm>(app);
    f->SetClientWidth(300);
    f->SetClientHeight(300);
    auto* sb = new TScrollBox(f);
    sb->SetParent(f);
    sb->SetBounds(0, 0, 200, 150);
    auto* img = new TImage(f);
    img->SetParent(sb);
    img->SetBounds(0, 0, 400, 300);
    f->Show();
    ASSERT_TRUE(sb->VertScrollBar()->Visible());
    ASSERT_TRUE(sb->HorzScrollBar()->Visible());
    const int lines = QApplication::wheelScrollLines();
    const int inc = sb->VertScrollBar()->Increment();
    QWidget* view = sb->ClientWidget();
    // Over the content (the image is painted on the box's own surface).
    EXPECT_TRUE(Wheel(view, QPoint(50, 50), -120));
    EXPECT_EQ(sb->VertScrollBar()->Position(), lines * inc);
    EXPECT_EQ(img->Top(), -lines * inc);
    EXPECT_EQ(sb->HorzScrollBar()->Position(), 0);
    EXPECT_TRUE(Wheel(view, QPoint(50, 50), 120));
    EXPECT_EQ(sb->VertScrollBar()->Position(), 0);
    // Shift turns it sideways; a tilted wheel too.
    EXPECT_TRUE(Wheel(view, QPoint(50, 50), -120, 0, Qt::ShiftModifier));
    EXPECT_EQ(sb->HorzScrollBar()->Position(), lines * sb->HorzScrollBar()->Increment());
    EXPECT_EQ(img->Left(), -lines * sb->HorzScrollBar()->Increment());
    EXPECT_EQ(sb->VertScrollBar()->Position(), 0);
    EXPECT_TRUE(Wheel(view, QPoint(50, 50), 0, 120));
    EXPECT_EQ(sb->HorzScrollBar()->Position(), 0);
    // Far down stops at the end of the content.
    for (int i = 0; i < 40; ++i)
        Wheel(view, QPoint(50, 50), -120);
    EXPECT_EQ(img->Top() + img->Height(), sb->ClientHeight());
    // Ctrl+wheel is left to the window.
    const int before = sb->VertScrollBar()->Position();
    EXPECT_FALSE(Wheel(view, QPoint(50, 50), 120, 0, Qt::ControlModifier));
    EXPECT_EQ(sb->VertScrollBar()->Position(), before);
}

// ---- the spin edit checks its value when the focus leaves it ------------------------------------

struct SpinExitCase {
    const char* typed;
    const char* shown;   // the text after the focus left
};

TEST_F(MannersTest, SpinEditShowsItsValueWhenTheFocusLeaves)
{
    const SpinExitCase cases[] = {
        {"0", "1"}, {"99", "10"}, {"abc", "1"}, {"7", "7"}, {"2.5", "1"}, {"", "1"}, {"-4", "1"}, {"10", "10"},
    };
    auto* f = NewForm<TBareForm>(app);
    auto* se = new TSpinEdit(f);
    se->SetParent(f);
    se->SetMinValue(1);
    se->SetMaxValue(10);
    se->SetValue(1);
    auto* other = new TButton(f);
    other->SetParent(f);
    other->SetBounds(0, 40, 75, 25);
    std::vector<std::string> changes;
    se->SetOnChange([&](TObject*) { changes.push_back(se->Text()); });
    f->Show();
    QApplication::setActiveWindow(f->Widget());
    auto* edit = se->Widget()->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    for (const SpinExitCase& c : cases) {
        se->SetFocus();
        ASSERT_TRUE(edit->hasFocus()) << c.typed;
        edit->setText(QString::fromUtf8(c.typed));   // as typed: OnChange sees the raw text
        EXPECT_EQ(se->Text(), c.typed);
        changes.clear();
        other->SetFocus();
        ASSERT_FALSE(edit->hasFocus()) << c.typed;
        EXPECT_EQ(se->Text(), c.shown) << c.typed;
        EXPECT_EQ(edit->text().toStdString(), c.shown) << c.typed;
        EXPECT_EQ(se->Value(), std::stoi(c.shown)) << c.typed;
        // OnChange follows a corrected text, and only then.
        if (std::string(c.typed) != c.shown)
            EXPECT_EQ(changes, std::vector<std::string>{c.shown}) << c.typed;
        else
            EXPECT_TRUE(changes.empty()) << c.typed;
    }
    EXPECT_TRUE(errors.empty());
}

// ---- a shape's outline lies inside it -------------------------------------------------------------

TEST_F(MannersTest, ShapeInsetsItsOutlineByThePenOnAllFourSides)
{
    for (int pen : {1, 2, 3}) {
        auto* f = NewForm<TBareForm>(app);
        f->SetClientWidth(179);
        f->SetClientHeight(220);
        f->SetColor(clBlack);
        auto* shape = new TShape(f);
        shape->SetParent(f);
        shape->SetAlign(alClient);
        shape->Brush()->SetStyle(bsClear);
        shape->Pen()->SetColor(clYellow);
        shape->Pen()->SetWidth(pen);
        f->Show();
        const QImage shot = f->Widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(shot.width(), 179);
        ASSERT_EQ(shot.height(), 220);
        auto yellow = [&](int x, int y) { return QColorToColor(QColor(shot.pixel(x, y))) == clYellow; };
        const int w = shot.width(), h = shot.height();
        for (int i = 0; i < pen + 1; ++i) {
            const bool in = i < pen;
            // Middle of each side, and the corners along the edges.
            EXPECT_EQ(yellow(i, h / 2), in) << "left, pen " << pen << ", column " << i;
            EXPECT_EQ(yellow(w - 1 - i, h / 2), in) << "right, pen " << pen << ", column " << w - 1 - i;
            EXPECT_EQ(yellow(w / 2, i), in) << "top, pen " << pen << ", row " << i;
            EXPECT_EQ(yellow(w / 2, h - 1 - i), in) << "bottom, pen " << pen << ", row " << h - 1 - i;
            EXPECT_EQ(yellow(i, pen + 3), in) << "left edge near the top, pen " << pen;
            EXPECT_EQ(yellow(w - 1 - i, h - pen - 3), in) << "right edge near the bottom, pen " << pen;
        }
        EXPECT_TRUE(yellow(0, 0) && yellow(w - 1, h - 1) && yellow(w - 1, 0) && yellow(0, h - 1)) << pen;
        EXPECT_EQ(QColorToColor(QColor(shot.pixel(w / 2, h / 2))), clBlack);
        delete f;
    }
}

// ---- a layout's Width and Height are the outer size ----------------------------------------------

struct OuterCase {
    const char* style;
    int ppi, textHeight;
    const char* size;   // the layout's size lines
    int clientW, clientH;
};

TEST_F(MannersTest, LayoutWidthAndHeightAreTheOuterSizeLessTheDesignedFrame)
{
    const OuterCase cases[] = {
        // The preview: a sizeable tool window designed at 120 ppi, shown at 96.
        {"bsSizeToolWin", 120, 16, " Width = 577\n Height = 518\n", 462, 398},
        {"bsSizeable", 96, 13, " Width = 408\n Height = 327\n", 400, 300},
        {"bsSingle", 96, 13, " Width = 406\n Height = 325\n", 400, 300},
        {"bsDialog", 96, 13, " Width = 406\n Height = 325\n", 400, 300},
        {"bsToolWindow", 96, 13, " Width = 406\n Height = 322\n", 400, 300},
        {"bsSizeToolWin", 96, 13, " Width = 408\n Height = 324\n", 400, 300},
        {"bsNone", 96, 13, " Width = 400\n Height = 300\n", 400, 300},
        // The client size is the client size; given after the outer one, it wins.
        {"bsSizeable", 96, 13, " Width = 408\n Height = 327\n ClientWidth = 350\n ClientHeight = 250\n", 350, 250},
        {"bsSizeable", 96, 13, " ClientWidth = 350\n ClientHeight = 250\n", 350, 250},
    };
    for (const OuterCase& c : cases) {
        const std::string layout = std::string("object frm_test: Tfrm_test\n BorderStyle = ") + c.style + "\n" + c.size +
                                   " Font.Height = " + std::to_string(c.ppi == 120 ? -14 : -11) +
                                   "\n Font.Name = 'MS Sans Serif'\n PixelsPerInch = " + std::to_string(c.ppi) +
                                   "\n TextHeight = " + std::to_string(c.textHeight) + "\nend\n";
        TTestForm* f = LoadForm(layout);
        ASSERT_NE(f, nullptr) << layout;
        if (c.ppi == 120 && f->TextHeight() != 13)
            GTEST_SKIP() << "the screen's text height is not the designed 13";
        EXPECT_EQ(f->ClientWidth(), c.clientW) << c.style << " " << c.size;
        EXPECT_EQ(f->ClientHeight(), c.clientH) << c.style << " " << c.size;
        f->Show();
        EXPECT_EQ(f->Widget()->width(), c.clientW) << c.style;
        EXPECT_EQ(f->Widget()->height(), c.clientH) << c.style;
        delete f;
    }
}

// ---- modal windows are dialogs of the active window ---------------------------------------------

TEST_F(MannersTest, ShowModalMakesTheWindowADialogOfTheActiveWindow)
{
    auto* main = NewForm<TBareForm>(app);
    main->SetBounds(10, 10, 300, 200);
    main->Show();
    QApplication::setActiveWindow(main->Widget());
    auto* dialog = NewForm<TBareForm>(app);
    dialog->SetBorderStyle(bsSizeToolWin);
    QWindow* owner = nullptr;
    Qt::WindowModality modality = Qt::NonModal;
    bool visible = false;
    QTimer::singleShot(20, [&] {
        visible = dialog->Visible();
        if (QWindow* w = dialog->Widget()->windowHandle()) {
            owner = w->transientParent();
            modality = w->modality();
        }
        dialog->SetModalResult(mrOk);
    });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] { dialog->SetModalResult(mrCancel); });
    guard.start(5000);
    EXPECT_EQ(dialog->ShowModal(), mrOk);
    EXPECT_TRUE(visible);
    ASSERT_NE(main->Widget()->windowHandle(), nullptr);
    EXPECT_EQ(owner, main->Widget()->windowHandle());
    EXPECT_EQ(modality, Qt::ApplicationModal);
    // Afterwards an ordinary window again.
    ASSERT_NE(dialog->Widget()->windowHandle(), nullptr);
    EXPECT_EQ(dialog->Widget()->windowHandle()->transientParent(), nullptr);
    EXPECT_EQ(dialog->Widget()->windowHandle()->modality(), Qt::NonModal);
    EXPECT_FALSE(dialog->Visible());
    EXPECT_TRUE(errors.empty());
}

// A window shown modal beside a running job (a progress window) is a dialog of the active
// window in the same way, and an ordinary window again once the job ends.
TEST_F(MannersTest, ATaskWindowIsADialogOfTheActiveWindowWhileItShows)
{
    auto* main = NewForm<TBareForm>(app);
    main->SetBounds(10, 10, 300, 200);
    main->Show();
    QApplication::setActiveWindow(main->Widget());
    auto* task = NewForm<TBareForm>(app);
    task->SetBorderStyle(bsDialog);
    BeginModalShow(task);
    EXPECT_TRUE(task->Visible());
    ASSERT_NE(task->Widget()->windowHandle(), nullptr);
    ASSERT_NE(main->Widget()->windowHandle(), nullptr);
    EXPECT_EQ(task->Widget()->windowHandle()->transientParent(), main->Widget()->windowHandle());
    EXPECT_EQ(task->Widget()->windowHandle()->modality(), Qt::ApplicationModal);
    EXPECT_EQ(Application->ModalLevel(), 1);
    EndModalShow(task);
    EXPECT_FALSE(task->Visible());
    EXPECT_EQ(task->Widget()->windowHandle()->transientParent(), nullptr);
    EXPECT_EQ(task->Widget()->windowHandle()->modality(), Qt::NonModal);
    EXPECT_EQ(Application->ModalLevel(), 0);
    EXPECT_TRUE(errors.empty());
}

TEST_F(MannersTest, AMinimisedTaskWindowComesBackWhenItsOwnerIsActivated)
{
    auto* main = NewForm<TBareForm>(app);
    main->Show();
    QApplication::setActiveWindow(main->Widget());
    auto* task = NewForm<TBareForm>(app);
    BeginModalShow(task);
    task->Widget()->setWindowState(Qt::WindowMinimized);
    ASSERT_TRUE(task->Widget()->windowState() & Qt::WindowMinimized);
    QEvent activate(QEvent::WindowActivate);   // the user clicks the blocked main window
    QApplication::sendEvent(main->Widget(), &activate);
    EXPECT_FALSE(task->Widget()->windowState() & Qt::WindowMinimized);
    EXPECT_TRUE(task->Widget()->isVisible());
    EndModalShow(task);
    // Afterwards the main window's activation is its own again.
    task->Widget()->showMinimized();
    QApplication::sendEvent(main->Widget(), &activate);
    EXPECT_TRUE(task->Widget()->windowState() & Qt::WindowMinimized);
    EXPECT_TRUE(errors.empty());
}

TEST_F(MannersTest, AMinimisedModalWindowComesBackWhenItsOwnerIsActivated)
{
    auto* main = NewForm<TBareForm>(app);
    main->Show();
    QApplication::setActiveWindow(main->Widget());
    auto* dialog = NewForm<TBareForm>(app);
    bool minimised = false, restored = false;
    QTimer::singleShot(20, [&] {
        dialog->Widget()->setWindowState(Qt::WindowMinimized);
        minimised = dialog->Widget()->windowState() & Qt::WindowMinimized;
        main->HandleActivate(true);   // the user clicks the blocked main window
        restored = !(dialog->Widget()->windowState() & Qt::WindowMinimized) && dialog->Widget()->isVisible();
        dialog->SetModalResult(mrOk);
    });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] { dialog->SetModalResult(mrCancel); });
    guard.start(5000);
    EXPECT_EQ(dialog->ShowModal(), mrOk);
    EXPECT_TRUE(minimised);
    EXPECT_TRUE(restored);
    EXPECT_TRUE(errors.empty());
}

struct HintCase {
    const char* name;
    TFormBorderStyle style;
    TBorderIcons icons;
    Qt::WindowType type;
    bool title, close, minimize, maximize, frameless;
};

TEST_F(MannersTest, BorderStyleAndIconsBecomeTheWindowManagersHints)
{
    const HintCase cases[] = {
        // The about window: a tool window's slim caption without a single button.
        {"about", bsToolWindow, TBorderIcons{}, Qt::Tool, true, false, false, false, false},
        // The preview: a sizeable tool window with its close box only.
        {"preview", bsSizeToolWin, TBorderIcons{biSystemMenu, biMinimize, biMaximize}, Qt::Tool, true, true, false, false, false},
        // The splash: no frame at all.
        {"splash", bsNone, TBorderIcons{}, Qt::Window, false, false, false, false, true},
        // The main window: fixed size, close and minimise.
        {"main", bsSingle, TBorderIcons{biSystemMenu, biMinimize}, Qt::Window, true, true, true, false, false},
        {"sizeable", bsSizeable, TBorderIcons{biSystemMenu, biMinimize, biMaximize}, Qt::Window, true, true, true, true, false},
        {"dialog", bsDialog, TBorderIcons{biSystemMenu, biMinimize, biMaximize}, Qt::Dialog, true, true, false, false, false},
    };
    for (const HintCase& c : cases) {
        auto* f = NewForm<TBareForm>(app);
        f->SetBorderIcons(c.icons);
        f->SetBorderStyle(c.style);
        const Qt::WindowFlags fl = f->Widget()->windowFlags();
        EXPECT_EQ(fl & Qt::WindowType_Mask, c.type) << c.name;
        EXPECT_EQ(bool(fl & Qt::FramelessWindowHint), c.frameless) << c.name;
        if (!c.frameless) {
            // Customised: the toolkit adds no buttons of its own.
            EXPECT_TRUE(fl & Qt::CustomizeWindowHint) << c.name;
            EXPECT_EQ(bool(fl & Qt::WindowTitleHint), c.title) << c.name;
        }
        EXPECT_EQ(bool(fl & Qt::WindowCloseButtonHint), c.close) << c.name;
        EXPECT_EQ(bool(fl & Qt::WindowMinimizeButtonHint), c.minimize) << c.name;
        EXPECT_EQ(bool(fl & Qt::WindowMaximizeButtonHint), c.maximize) << c.name;
        delete f;
    }
}

// ---- keyboard reach ------------------------------------------------------------------------------

// A modal window with two buttons; `whileShown` runs once it is up, then a guard ends it.
struct ModalWindow {
    TBareForm* form;
    TButton* go;
    TButton* cancel;
    int goClicks = 0, cancelClicks = 0;
};

ModalWindow MakeModal(TApplication* app, bool withCancel)
{
    ModalWindow m{};
    m.form = NewForm<TBareForm>(app);
    m.form->SetBorderStyle(bsDialog);
    m.go = new TButton(m.form);
    m.go->SetParent(m.form);
    m.go->SetCaption("&Go");
    m.go->SetBounds(10, 10, 75, 25);
    m.go->SetModalResult(mrOk);
    m.cancel = nullptr;
    if (withCancel) {
        m.cancel = new TButton(m.form);
        m.cancel->SetParent(m.form);
        m.cancel->SetCaption("Cancel");
        m.cancel->SetBounds(10, 40, 75, 25);
        m.cancel->SetCancel(true);
        m.cancel->SetModalResult(mrCancel);
    }
    return m;
}

TModalResult RunModal(TForm* f, const std::function<void()>& whileShown)
{
    QTimer::singleShot(30, [f, whileShown] {
        QApplication::setActiveWindow(f->Widget());
        whileShown();
    });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [f] { f->SetModalResult(mrAbort); });
    guard.start(3000);
    return f->ShowModal();
}

TEST_F(MannersTest, AltAndTheAccessKeyPressTheButton)
{
    ModalWindow m = MakeModal(app, true);
    m.go->SetOnClick([&](TObject*) { ++m.goClicks; });
    const TModalResult r = RunModal(m.form, [&] {
        m.cancel->SetFocus();
        QTest::keyClick(m.form->Widget()->focusWidget(), Qt::Key_G, Qt::AltModifier);
        QTest::qWait(300);   // the toolkit shows the button pressed for a moment
    });
    EXPECT_EQ(r, mrOk);
    EXPECT_EQ(m.goClicks, 1);
    // The access key is shown, not typed: the caption stays as given.
    EXPECT_EQ(static_cast<QPushButton*>(m.go->Widget())->text(), QStringLiteral("&Go"));
}

TEST_F(MannersTest, EscPressesTheCancelButtonOrClosesAModalWindow)
{
    {
        ModalWindow m = MakeModal(app, true);
        m.cancel->SetOnClick([&](TObject*) { ++m.cancelClicks; });
        const TModalResult r = RunModal(m.form, [&] {
            m.go->SetFocus();
            QTest::keyClick(m.form->Widget()->focusWidget(), Qt::Key_Escape);
        });
        EXPECT_EQ(r, mrCancel);
        EXPECT_EQ(m.cancelClicks, 1);
    }
    {
        ModalWindow m = MakeModal(app, false);
        bool closed = false;
        m.form->SetOnClose([&](TObject*, TCloseAction&) { closed = true; });
        const TModalResult r = RunModal(m.form, [&] {
            m.go->SetFocus();
            QTest::keyClick(m.form->Widget()->focusWidget(), Qt::Key_Escape);
        });
        EXPECT_EQ(r, mrCancel);
        EXPECT_TRUE(closed);
        EXPECT_FALSE(m.form->Visible());
    }
    {
        // Nothing focused inside: the window itself takes the key.
        ModalWindow m = MakeModal(app, false);
        m.go->SetEnabled(false);
        const TModalResult r = RunModal(m.form, [&] { QTest::keyClick(m.form->Widget(), Qt::Key_Escape); });
        EXPECT_EQ(r, mrCancel);
    }
    // A window that is not modal stays.
    auto* plain = NewForm<TBareForm>(app);
    plain->Show();
    QTest::keyClick(plain->Widget(), Qt::Key_Escape);
    EXPECT_TRUE(plain->Visible());
    EXPECT_TRUE(errors.empty());
}

TEST_F(MannersTest, AFocusedListShowsItsFocusRectangleEvenWithoutASelection)
{
    auto* f = NewForm<TBareForm>(app);
    f->SetClientWidth(200);
    f->SetClientHeight(200);
    auto* lb = new TListBox(f);
    lb->SetParent(f);
    lb->SetStyle(lbOwnerDrawFixed);
    lb->SetItemHeight(20);
    lb->SetBounds(0, 0, 150, 120);
    lb->SetColor(clWhite);
    std::vector<std::pair<int, bool>> drawn;   // item, focused
    lb->SetOnDrawItem([&](TWinControl*, int i, TRect r, TOwnerDrawState s) {
        drawn.emplace_back(i, s.Contains(odFocused));
        lb->Canvas()->FillRect(r);
    });
    f->Show();
    QApplication::setActiveWindow(f->Widget());
    auto ringPixels = [&](int top) {
        const QImage shot = lb->ClientWidget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // Pixels of the item's top row that differ from its inside.
        const QRgb inside = shot.pixel(shot.width() / 2, top + 10);
        int ring = 0;
        for (int x = 0; x < shot.width(); ++x)
            if (shot.pixel(x, top) != inside)
                ++ring;
        return ring;
    };
    // Empty and focused: the mark where the first item would be.
    lb->SetFocus();
    ASSERT_TRUE(lb->Focused());
    EXPECT_GT(ringPixels(0), 20);
    lb->Items()->Add("one");
    lb->Items()->Add("two");
    drawn.clear();
    EXPECT_GT(ringPixels(0), 20);
    ASSERT_GE(drawn.size(), 2u);
    EXPECT_EQ(drawn[0], std::make_pair(0, true));   // no selection: the first item has the mark
    EXPECT_EQ(drawn[1], std::make_pair(1, false));
    lb->SetItemIndex(1);
    drawn.clear();
    EXPECT_EQ(ringPixels(0), 0);
    EXPECT_GT(ringPixels(20), 20);
    ASSERT_GE(drawn.size(), 2u);
    EXPECT_EQ(drawn[0], std::make_pair(0, false));
    EXPECT_EQ(drawn[1], std::make_pair(1, true));
    // Without the focus, no mark.
    f->Widget()->setFocus();
    drawn.clear();
    EXPECT_EQ(ringPixels(20), 0);
}

} // namespace
