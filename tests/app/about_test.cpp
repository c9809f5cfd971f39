// The about window and the picture loader.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>

#include "a_about/a_about.h"
#include "main_window/main_window.h"
#include "tests/app/app_test_support.h"
#include "vcl/jpeg.h"

namespace {

TEST(PictureLoader, LoadsTheEmbeddedPicturesInColour)
{
    // The expected sizes are those of the embedded pictures, so replacing a picture means changing
    // its numbers here.
    struct { const char* name; int w, h; } pictures[] = {{"CLOCK", 148, 148}, {"QUORVEL", 336, 264}};
    for (const auto& p : pictures) {
        TPicture holder;
        LoadJpegResource(p.name, &holder);
        auto* jpeg = dynamic_cast<TJPEGImage*>(holder.Graphic());
        // ASSERT leaves the test at once, which keeps the null pointer from being used below.
        ASSERT_NE(jpeg, nullptr) << p.name;
        EXPECT_EQ(holder.Width(), p.w) << p.name;
        EXPECT_EQ(holder.Height(), p.h) << p.name;
        EXPECT_FALSE(jpeg->Grayscale());
        EXPECT_EQ(jpeg->PixelFormat(), jf24Bit);
    }
}

TEST(PictureLoader, ReplacesThePictureInTheHolder)
{
    TPicture holder;
    LoadJpegResource("CLOCK", &holder);
    TGraphic* first = holder.Graphic();
    LoadJpegResource("QUORVEL", &holder);
    EXPECT_NE(holder.Graphic(), nullptr);
    // 336 is the width of the second picture; the first one's 148 would mean that nothing was
    // replaced.
    EXPECT_EQ(holder.Width(), 336);
    (void)first;   // freed by the holder; ASan reports it otherwise
}

TEST(PictureLoader, MissingOrDamagedResourceLeavesTheHolderAlone)
{
    TPicture holder;
    LoadJpegResource("CLOCK", &holder);
    // The same pointer after both failures shows that loading throws before it touches the holder,
    // and the width shows that the old picture is still usable.
    TGraphic* before = holder.Graphic();
    EXPECT_THROW(LoadJpegResource("NO_SUCH_PICTURE", &holder), Exception);
    EXPECT_EQ(holder.Graphic(), before);
    // A layout is raw data but no JPEG picture.
    EXPECT_THROW(LoadJpegResource("TFRM_MAIN", &holder), Exception);
    EXPECT_EQ(holder.Graphic(), before);
    EXPECT_EQ(holder.Width(), 148);
}

// Closes the about window with its OK button once it is up, recording what it holds then.
struct Showing {
    bool pictureWhileShown = false;
    int left = 0, top = 0;
};

Showing ShowAboutAndPressOk(std::function<void()> whileShown = {})
{
    Showing s;
    // Armed before the click, because the modal window keeps UserClick from returning until
    // Button1 is pressed. That also keeps the locals captured by reference alive while the
    // callback runs.
    QTimer::singleShot(50, [&] {
        s.pictureWhileShown = frm_about->_splash->Picture()->Graphic() != nullptr &&
                              frm_about->_splash->Picture()->Width() == 336;
        // The position is recorded before whileShown runs, since that callback may move the
        // window.
        s.left = frm_about->Left();
        s.top = frm_about->Top();
        if (whileShown)
            whileShown();
        frm_about->Button1->Click();
    });
    UserClick(frm_main->btn_about);
    return s;
}

TEST(AboutWindow, PictureOnlyWhileShownAndCentredOnFirstShowOnly)
{
    EXPECT_EQ(frm_about->_splash->Picture()->Graphic(), nullptr);
    EXPECT_EQ(frm_about->Caption(), "About ...");
    EXPECT_EQ(frm_about->BorderStyle(), bsToolWindow);
    // Laid out at 120 pixels per inch, scaled by 13/16 on a 96-ppi screen.
    EXPECT_EQ(frm_about->ClientWidth(), MulDiv(431, 13, 16));
    EXPECT_EQ(frm_about->Button1->Left(), MulDiv(344, 13, 16));

    frm_main->SetBounds(100, 80, frm_main->Width(), frm_main->Height());
    // The window is moved to (5, 6) after its first position was recorded. The second showing must
    // come up there although the main window has moved meanwhile; centring again would give
    // another position.
    const Showing first = ShowAboutAndPressOk([] { frm_about->SetBounds(5, 6, frm_about->Width(), frm_about->Height()); });
    EXPECT_TRUE(first.pictureWhileShown);
    // Half the difference in width is added to the main window's left edge: at 100, with widths of
    // 500 and 360, that gives 170. Negative results become 0.
    const int expectLeft = std::max(0, frm_main->Left() + (frm_main->Width() - frm_about->Width()) / 2);
    const int expectTop = std::max(0, frm_main->Top() + (frm_main->Height() - frm_about->Height()) / 2);
    EXPECT_EQ(first.left, expectLeft);
    EXPECT_EQ(first.top, expectTop);
    EXPECT_FALSE(frm_about->Visible());
    EXPECT_EQ(frm_about->_splash->Picture()->Graphic(), nullptr);

    frm_main->SetBounds(300, 200, frm_main->Width(), frm_main->Height());
    const Showing second = ShowAboutAndPressOk();
    EXPECT_TRUE(second.pictureWhileShown);
    EXPECT_EQ(second.left, 5);
    EXPECT_EQ(second.top, 6);
    EXPECT_EQ(frm_about->_splash->Picture()->Graphic(), nullptr);
    // Catches errors that were recorded on the way without failing an earlier check, and empties
    // the list for the next test.
    EXPECT_TRUE(TakeErrors().empty());
}

TEST(AboutWindow, EnterPressesTheFocusedOkButton)
{
    bool shownWhenPressed = false;
    QTimer::singleShot(50, [&] {
        shownWhenPressed = frm_about->Visible();
        frm_about->Button1->SetFocus();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        // sendEvent delivers the key directly and returns only when it has been handled.
        QApplication::sendEvent(frm_about->Button1->Widget(), &press);
    });
    // Should the key go astray, the window is closed anyway so that the test ends.
    bool keyWentAstray = false;
    QTimer guard;   // stops with the test
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] {
        if (frm_about->Visible()) {
            keyWentAstray = true;
            // This click ends the window with the same result as the key would, so only
            // keyWentAstray tells the two apart.
            frm_about->Button1->Click();
        }
    });
    guard.start(2000);
    // Called directly and not through the main window's button, because the test needs the modal
    // result.
    const TModalResult r = frm_about->ShowModal();
    EXPECT_TRUE(shownWhenPressed);
    EXPECT_FALSE(keyWentAstray);
    EXPECT_EQ(r, mrOk);
    EXPECT_FALSE(frm_about->Visible());
}

} // namespace
