// How the program's windows behave on the desktop: messages that name the file, the wheel over
// the frame list, the keyboard in the about and preview windows, texts that fit their boxes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QKeyEvent>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

#include "a_about/a_about.h"
#include "a_prev/a_prev.h"
#include "a_start/a_start.h"
#include "main_window/main_window.h"
#include "tests/app/app_test_support.h"
#include "tests/support/avi_writer.h"
#include "vcl/canvas_backend.h"
#include "vcl/comctrls.h"
#include "vcl/stdctrls.h"
#include "vcl/sysutils.h"

namespace {

void PutFourcc(std::vector<std::uint8_t>& bytes, std::size_t at, const char* cc)
{
    for (int i = 0; i < 4; ++i)
        bytes.at(at + static_cast<std::size_t>(i)) = static_cast<std::uint8_t>(cc[i]);
}

TEST(PlayerMessages, AVideoCodecNobodyDecodesIsNamedWithTheFile)
{
    avitest::AviOptions o;
    o.frames = 4;
    o.width = 40;
    o.height = 30;
    auto img = avitest::BuildAvi(o);
    const avitest::AviChunk* strh = img.Find("strh");
    const avitest::AviChunk* strf = img.Find("strf");
    ASSERT_NE(strh, nullptr);
    ASSERT_NE(strf, nullptr);
    PutFourcc(img.bytes, strh->offset + 8 + 4, "ZZZZ");    // fccHandler
    PutFourcc(img.bytes, strf->offset + 8 + 16, "ZZZZ");   // biCompression
    const std::string path = TestDir("manners") + "/clip.avi";
    avitest::WriteBytes(path, img.bytes);

    TakeErrors();
    OpenThroughDialog(path);
    const auto errors = TakeErrors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "Cannot play \"clip.avi\": the video is compressed in a format that cannot be decoded.");
    // The header was read: its facts stay listed and "Get Frames" is enabled, as before.
    ASSERT_EQ(frm_main->lbInfo->Items()->Count(), 8);
    EXPECT_EQ(frm_main->lbInfo->Items()->Strings(6), "Single Frame Width: 40");
    EXPECT_TRUE(frm_main->btn_frame->Enabled());
    EXPECT_THROW(frm_main->mp1->Length(), EMCIDeviceError);
}

// ---- the wheel over the frame list ------------------------------------------------------------

bool Wheel(QWidget* w, QPoint at, int dy)
{
    QWheelEvent e(QPointF(at), QPointF(w->mapToGlobal(at)), QPoint(), QPoint(0, dy), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
    return e.isAccepted();
}

TEST(FrameListWheel, FiveNotchesMoveTheFramesOfAFortyPictureCapture)
{
    if (QApplication::wheelScrollLines() != 3)
        GTEST_SKIP() << "the desktop scrolls " << QApplication::wheelScrollLines() << " lines a notch, not 3";
    avitest::AviOptions o;
    o.frames = 40;
    o.width = 32;
    o.height = 24;
    const std::string path = TestDir("manners") + "/forty.avi";
    avitest::WriteAviFile(path, o);
    OpenThroughDialog(path);
    ASSERT_TRUE(TakeErrors().empty());
    frm_main->se1->SetValue(1);
    UserClick(frm_main->btn_frame);
    ASSERT_EQ(frame_count, 40);
    TListBox* lb = frm_main->lbAVI;
    ASSERT_EQ(lb->Count(), 40);
    lb->SetTopIndex(0);
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(Wheel(lb->ClientWidget(), QPoint(60, 40), -120));
    // Four items of 94 pixels a page: three a notch.
    EXPECT_EQ(lb->TopIndex(), 15);
    EXPECT_EQ(lb->ItemRect(15).Top, 0);
    for (int i = 0; i < 5; ++i)
        Wheel(lb->ClientWidget(), QPoint(60, 40), 120);
    EXPECT_EQ(lb->TopIndex(), 0);
    // The information list reaches its eighth line by the wheel too.
    TListBox* info = frm_main->lbInfo;
    ASSERT_EQ(info->Count(), 8);
    EXPECT_LT(info->ItemRect(7).Bottom, 0 + info->ClientWidget()->height() + 30);
    EXPECT_GT(info->ItemRect(7).Bottom, info->ClientWidget()->height());
    EXPECT_TRUE(Wheel(info->ClientWidget(), QPoint(60, 20), -120));
    EXPECT_EQ(info->ItemRect(7).Bottom, info->ClientWidget()->height());
    EXPECT_TRUE(TakeErrors().empty());
}

// ---- texts fit their boxes ------------------------------------------------------------------

// The canvas measures with the control's own font, as the control paints.
int TextWidthIn(TControl* c, const std::string& text)
{
    TBitmap probe;
    probe.Canvas()->Font()->Assign(c->Font());
    return probe.Canvas()->TextWidth(text);
}

TEST(TextsFit, LabelsEndBeforeTheNextControlAndCaptionsInsideTheirButtons)
{
    // Each auto-sized label of the main window: its text ends before the control to its right.
    for (TLabel* l : {frm_main->Label1, frm_main->Label2, frm_main->Label4}) {
        ASSERT_NE(l, nullptr);
        ASSERT_TRUE(l->AutoSize());
        const int right = l->Left() + TextWidthIn(l, l->Caption());
        EXPECT_EQ(l->Width(), TextWidthIn(l, l->Caption())) << l->Caption();
        int limit = frm_main->ClientWidth();
        for (int i = 0; i < frm_main->ControlCount(); ++i) {
            TControl* c = frm_main->Controls(i);
            if (c == l || !c->Visible() || c->Left() <= l->Left())
                continue;
            if (c->Top() < l->Top() + l->Height() && l->Top() < c->Top() + c->Height())
                limit = std::min(limit, c->Left());
        }
        EXPECT_LE(right, limit) << "\"" << l->Caption() << "\" runs under the next control";
    }
    EXPECT_LT(frm_main->Label1->Left() + frm_main->Label1->Width(), frm_main->se1->Left());
    // Tool-bar captions inside their buttons, within the button's one-pixel edge.
    TToolBar* bar = frm_main->ToolBar1;
    for (int i = 0; i < bar->ControlCount(); ++i) {
        auto* b = dynamic_cast<TToolButton*>(bar->Controls(i));
        if (b == nullptr || b->Style() == tbsSeparator || b->Caption().empty())
            continue;
        EXPECT_LE(TextWidthIn(b, b->Caption()), b->Width() - 2) << b->Caption();
    }
}

// Greedy wrapping at blanks, as a word-wrapped label lays out its text.
int WrappedLines(TControl* c, const std::string& text, int width)
{
    int lines = 0;
    std::string line;
    std::size_t i = 0;
    while (i <= text.size()) {
        std::size_t j = text.find(' ', i);
        if (j == std::string::npos)
            j = text.size();
        const std::string word = text.substr(i, j - i);
        const std::string candidate = line.empty() ? word : line + " " + word;
        if (!line.empty() && TextWidthIn(c, candidate) > width) {
            ++lines;
            line = word;
        } else {
            line = candidate;
        }
        i = j + 1;
    }
    return lines + 1;
}

TEST(TextsFit, TheAboutWindowsLinesFitTheirLabelsWithTheirDescenders)
{
    for (TLabel* l : {frm_about->Label1, frm_about->Label2}) {
        ASSERT_NE(l, nullptr);
        TBitmap probe;
        probe.Canvas()->Font()->Assign(l->Font());
        const int lh = probe.Canvas()->TextHeight("Wg");
        const int lines = WrappedLines(l, l->Caption(), l->Width());
        EXPECT_LE(lines * lh, l->Height()) << l->Caption() << ": " << lines << " lines of " << lh;
    }
}

// ---- the preview's outer size ----------------------------------------------------------------

TEST(PreviewSize, ClientAreaIsTheDesignedOuterSizeLessItsFrame)
{
    // 577 x 518 outside at 120 ppi is 569 x 490 inside, shown at 96 ppi by 13 / 16.
    EXPECT_EQ(frm_prev->ClientWidth(), 462);
    EXPECT_EQ(frm_prev->ClientHeight(), 398);
    EXPECT_EQ(frm_prev->s_bar->Top() + frm_prev->s_bar->Height(), 398);
    EXPECT_EQ(frm_prev->_tool_main->Left() + frm_prev->_tool_main->Width(), 462);
}

// ---- keys in the about and preview windows ----------------------------------------------------

// Shows `form` modally through `button` of the main window and runs `keys` in it; closes it if
// the keys did not. Returns whether the keys ended it (it ends once the keys' handling returns).
bool KeysCloseIt(TForm* form, TControl* button, const std::function<void()>& keys)
{
    bool shown = false, ended = false;
    QTimer::singleShot(50, [&] {
        shown = form->Visible();
        QApplication::setActiveWindow(form->Widget());
        keys();
        QTest::qWait(300);   // a pressed access key shows its button down for a moment
        ended = form->ModalResult() != mrNone;
        if (!ended)
            form->Close();
    });
    UserClick(button);
    EXPECT_TRUE(shown);
    EXPECT_FALSE(form->Visible());
    return shown && ended;
}

QWidget* KeyTarget(TForm* form)
{
    QWidget* f = form->Widget()->focusWidget();
    return f != nullptr ? f : form->Widget();
}

TEST(AboutKeys, AltOPressesOkAndEscClosesIt)
{
    int results[2] = {-1, -1};
    EXPECT_TRUE(KeysCloseIt(frm_about, frm_main->btn_about, [&] {
        QTest::keyClick(KeyTarget(frm_about), Qt::Key_O, Qt::AltModifier);
    }));
    results[0] = frm_about->ModalResult();
    EXPECT_TRUE(KeysCloseIt(frm_about, frm_main->btn_about, [&] { QTest::keyClick(KeyTarget(frm_about), Qt::Key_Escape); }));
    results[1] = frm_about->ModalResult();
    EXPECT_EQ(results[0], mrOk);
    EXPECT_EQ(results[1], mrCancel);   // closed, not by its OK button
    // The OK button is neither the default nor the cancel button, as its layout says.
    EXPECT_FALSE(frm_about->Button1->Default());
    EXPECT_FALSE(frm_about->Button1->Cancel());
    EXPECT_TRUE(TakeErrors().empty());
}

TEST(PreviewKeys, EscClosesThePreview)
{
    EXPECT_TRUE(KeysCloseIt(frm_prev, frm_main->btn_prev, [&] { QTest::keyClick(KeyTarget(frm_prev), Qt::Key_Escape); }));
    EXPECT_TRUE(TakeErrors().empty());
}

// ---- the splash window's frame -------------------------------------------------------------

TEST(SplashFrame, TwoYellowPixelsOnAllFourSides)
{
    auto* splash = NewForm<Tfrm_start>(Application);
    splash->Show();
    PumpEvents(20);
    const QImage shot = splash->Widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const int w = splash->ClientWidth(), h = splash->ClientHeight();
    ASSERT_EQ(shot.width(), w);
    ASSERT_EQ(shot.height(), h);
    auto at = [&](int x, int y) { return QColorToColor(QColor(shot.pixel(x, y))); };
    // Away from the picture and the captions: along the middle of each side and near the corners.
    for (int y : {3, h / 2, h - 4}) {
        EXPECT_EQ(at(0, y), clYellow) << y;
        EXPECT_EQ(at(1, y), clYellow) << y;
        EXPECT_EQ(at(2, y), clBlack) << y;
        EXPECT_EQ(at(w - 1, y), clYellow) << y;
        EXPECT_EQ(at(w - 2, y), clYellow) << y;
        EXPECT_EQ(at(w - 3, y), clBlack) << y;
    }
    for (int x : {3, w / 2, w - 4}) {
        EXPECT_EQ(at(x, 0), clYellow) << x;
        EXPECT_EQ(at(x, 1), clYellow) << x;
        EXPECT_EQ(at(x, 2), clBlack) << x;
        EXPECT_EQ(at(x, h - 1), clYellow) << x;
        EXPECT_EQ(at(x, h - 2), clYellow) << x;
        EXPECT_EQ(at(x, h - 3), clBlack) << x;
    }
    splash->Hide();
    delete splash;
    frm_start = nullptr;
}

} // namespace
