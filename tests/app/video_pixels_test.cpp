// The preview at the video's own pixels, through the real windows offscreen: a captured AVI whose
// every pixel has a colour of its own, the mode switched by its key and its menu item, the pixels
// on screen against the frame as written, the read-out, stepping, and a file changed since.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPixmap>
#include <QWidget>

#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "a_export/a_export.h"
#include "a_prev/a_prev.h"
#include "main_window/main_window.h"
#include "tests/app/app_test_support.h"
#include "tests/app/frames_out_support.h"
#include "tests/support/avi_writer.h"
#include "vcl/canvas_backend.h"

namespace fs = std::filesystem;

namespace {

// Checks the preview's mode that shows the video's own 400 x 360 pixels in place of the 350 x 315
// samples. CaptureClip paints a clip with VideoPixel, opens it in the main window and captures
// four samples; a test then picks one in the list and makes its checks in the first function given
// to RunPreview, while the second closes the window. Expected colours come from VideoPixel again,
// so painting and checking cannot drift apart. The windows and globals such as zoom, cur_index and
// frames are shared by the tests, and after a switch or step in the mode WaitForFullFrame has to
// run before anything is looked at.
constexpr int kWidth = 400, kHeight = 360;

// Neighbouring pixels, and the same pixel of neighbouring frames, all differ; one pixel of
// frame 30 is the colour the read-out is checked with.
avitest::Rgb VideoPixel(std::uint32_t n, std::uint32_t x, std::uint32_t y)
{
    // The general formula would give 120, 165, 231 here, so this colour also shows that the
    // read-out takes its values from the decoded picture.
    if (n == 30 && x == 120 && y == 45)
        return {200, 60, 120};
    // The casts keep the low eight bits, so the values wrap: x = 300 gives red 44. One step in x
    // changes red by 1, one in y changes green by 3, and the captured frames, ten apart, differ by
    // 10 in green, so a shift by one pixel or a wrong frame shows up.
    return {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y * 3 + n),
            static_cast<std::uint8_t>(x * 7 + y * 11 + 40 * n)};
}

// 40 frames sampled at rate 10: the pictures of frames 0, 10, 20 and 30, reduced to 350 x 315.
std::string CaptureClip(const std::string& name)
{
    const std::string dir = TestDir("video_pixels") + "/" + name;
    // Whatever an earlier run left goes first, such as the renamed or lengthened clip of the
    // refusal test.
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string path = dir + "/clip.avi";
    avitest::AviOptions o;
    o.frames = 40;
    o.width = kWidth;
    o.height = kHeight;
    // The buffer is filled as rows from the top with three bytes a pixel and no padding between
    // rows; pixel (2, 1) of a 400 wide picture starts at byte (400 + 2) * 3 = 1206.
    o.painter = [](std::uint32_t n, std::uint32_t w, std::uint32_t h, std::uint8_t* rgb) {
        for (std::uint32_t y = 0; y < h; ++y)
            for (std::uint32_t x = 0; x < w; ++x) {
                const avitest::Rgb c = VideoPixel(n, x, y);
                std::uint8_t* p = rgb + (static_cast<std::size_t>(y) * w + x) * 3;
                p[0] = c.r;
                p[1] = c.g;
                p[2] = c.b;
            }
    };
    avitest::WriteAviFile(path, o);
    OpenThroughDialog(path);
    // The rate has to be set before the button starts the capture: 40 frames at every tenth give
    // the four samples, and sample i is video frame 10 * i, which the tests count on.
    frm_main->se1->SetValue(10);
    UserClick(frm_main->btn_frame);
    PumpEvents(20);
    EXPECT_TRUE(TakeErrors().empty());
    // These sizes are the ground for the numbers in the tests: 400 x 360 times 7/8 is 350 x 315,
    // so a picture's width alone tells which of the two is on show.
    EXPECT_EQ(frame_count, 4);
    EXPECT_EQ(disp_width, 350);
    EXPECT_EQ(disp_height, 315);
    return path;
}

QWidget* Viewport() { return frm_prev->sb_prev->ClientWidget(); }
std::string Status() { return frm_prev->s_bar->SimpleText(); }

// Takes the pointer off the picture, so that the status line goes back from the read-out of a
// pixel to the plain zoom and mode text.
void LeaveViewport()
{
    QEvent e(QEvent::Leave);
    QApplication::sendEvent(Viewport(), &e);
}

void PressV() { PressKey(frm_prev, Qt::Key_V, false, false); }

// Handles events until the frame asked for in the mode has come (or 20 s have gone).
void WaitForFullFrame()
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Waiting ends on the form's own flag, and events have to be handled meanwhile or the frame
    // could not be taken over by the window. The time limit turns a frame that never comes into a
    // failure instead of a hang.
    while (frm_prev->FullFrameWaiting() && std::chrono::steady_clock::now() < end)
        PumpEvents(5);
    // A fatal failure leaves only this function; the calling test goes on with its next line.
    ASSERT_FALSE(frm_prev->FullFrameWaiting()) << "the full frame did not come";
    PumpEvents(10);
}

// Goes through the buttons one click at a time, both by the same handler, which tells them apart
// by its sender. The loops end when the global zoom reaches z, so z has to be a level the buttons
// can reach.
void ZoomTo(int z)
{
    while (zoom < z)
        frm_prev->btn_plusClick(frm_prev->btn_plus);
    while (zoom > z)
        frm_prev->btn_plusClick(frm_prev->btn_minus);
}

// The point is in viewport coordinates, not those of the picture. sendEvent delivers the move
// before it returns, so the status line can be read straight afterwards.
void MoveTo(QPoint p)
{
    QWidget* v = Viewport();
    QMouseEvent e(QEvent::MouseMove, QPointF(p), QPointF(v->mapToGlobal(p)), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(v, &e);
}

// Builds the expected status text from its parts; zoom 4 at (120, 45) of frame 30 gives " Zoom:
// 400%   x 120, y 45   200 60 120   #C83C78   video pixels, source frame 30". The picture argument
// brings its own comma and space.
std::string ReadOut(int z, int x, int y, avitest::Rgb c, const std::string& picture, int source)
{
    // Six hex digits and the closing null take seven of these.
    char hex[8];
    std::snprintf(hex, sizeof hex, "%02X%02X%02X", c.r, c.g, c.b);
    return " Zoom: " + std::to_string(z * 100) + "%   x " + std::to_string(x) + ", y " + std::to_string(y) + "   " +
           std::to_string(c.r) + " " + std::to_string(c.g) + " " + std::to_string(c.b) + "   #" + hex + "   " +
           picture + "source frame " + std::to_string(source);
}

// Every visible pixel of the magnified picture against video frame n: at zoom z each frame pixel a
// z x z block; from zoom 3 on the grid lines in the shadow colour and the black outline over it.
// Returns the pixels compared.
int ExpectViewShowsFrame(std::uint32_t n)
{
    // The grab holds just the visible part of the picture, so scrolling first decides which part
    // of the frame is compared.
    const QImage shot = Viewport()->grab().toImage();
    const TImage* im = frm_prev->Image1;
    EXPECT_EQ(im->Width(), kWidth * zoom);
    EXPECT_EQ(im->Height(), kHeight * zoom);
    // The mask drops the alpha byte here and in the comparisons below, leaving plain 0xRRGGBB
    // values.
    const QRgb shadow = ColorToQColor(clBtnShadow).rgb() & 0xFFFFFF;
    int compared = 0, wrong = 0;
    for (int vy = 0; vy < shot.height(); ++vy)
        for (int vx = 0; vx < shot.width(); ++vx) {
            // Left and Top are the picture's place in the viewport and go negative when scrolled:
            // with Left at -699, viewport column 0 is picture column 699, which at zoom 4 is the
            // last column of frame pixel 174.
            const int ix = vx - im->Left(), iy = vy - im->Top();
            if (ix < 0 || iy < 0 || ix >= im->Width() || iy >= im->Height())
                continue;
            QRgb want;
            // The outline is tested before the grid because column 0 and row 0 are multiples of
            // the zoom too and would otherwise be expected in the shadow colour.
            if (zoom >= 3 && (ix == 0 || iy == 0 || ix == im->Width() - 1 || iy == im->Height() - 1)) {
                want = 0;
            } else if (zoom >= 3 && (ix % zoom == 0 || iy % zoom == 0)) {
                want = shadow;
            } else {
                // At zoom 4, picture pixel (9, 5) is off the grid and belongs to frame pixel (2,
                // 1), as the division drops the remainder.
                const avitest::Rgb c = VideoPixel(n, ix / zoom, iy / zoom);
                want = (QRgb(c.r) << 16) | (QRgb(c.g) << 8) | c.b;
            }
            ++compared;
            // The count goes up only on a mismatch, and the first three are described one by one;
            // the check after the loops gives the total.
            if ((shot.pixel(vx, vy) & 0xFFFFFF) != want && wrong++ < 3)
                ADD_FAILURE() << "zoom " << zoom << ", frame " << n << ": pixel (" << ix << ", " << iy << ") of the image is "
                              << std::hex << (shot.pixel(vx, vy) & 0xFFFFFF) << ", not " << want;
        }
    EXPECT_EQ(wrong, 0) << "zoom " << zoom;
    // Callers demand a minimum count, since a picture scrolled out of view would compare nothing
    // and pass.
    return compared;
}

class VideoPixelsTest : public ::testing::Test {
protected:
    // Runs after each test, so a notice left open or an error recorded by one test is not carried
    // into the next.
    void TearDown() override
    {
        CloseNotice();
        EXPECT_TRUE(TakeErrors().empty());
    }
};

TEST_F(VideoPixelsTest, ThePixelsOnShowAreTheFullFrameAt100And400Percent)
{
    CaptureClip("pixels");
    frm_main->lbAVI->SetItemIndex(2);
    RunPreview(
        [] {
            EXPECT_FALSE(frm_prev->VideoPixels());
            EXPECT_EQ(frm_prev->Image1->Width(), 350);
            PressV();
            EXPECT_TRUE(frm_prev->VideoPixels());
            WaitForFullFrame();
            EXPECT_EQ(Status(), " Zoom: 100%   video pixels");
            EXPECT_GT(ExpectViewShowsFrame(20), 350 * 300);
            ZoomTo(4);
            frm_prev->sb_prev->HorzScrollBar()->SetPosition(700);
            frm_prev->sb_prev->VertScrollBar()->SetPosition(500);
            PumpEvents(10);
            // The picture starts one pixel inside the scroll area, hence the 1 before the scroll
            // position is taken off.
            EXPECT_EQ(frm_prev->Image1->Left(), 1 - 700);
            EXPECT_GT(ExpectViewShowsFrame(20), 350 * 300);
            // The menu's item shows the mode and switches it back: the sample at the same zoom.
            DialogScript script({{DialogAnswer::Menu, "Video Pixels"}});
            RightClick(frm_prev->sb_prev, Point(40, 40));
            EXPECT_EQ(script.Used(), 1);
            EXPECT_FALSE(frm_prev->VideoPixels());
            EXPECT_FALSE(frm_prev->mi_videoPixels->Checked());
            EXPECT_EQ(frm_prev->Image1->Width(), 350 * 4);
            EXPECT_EQ(frm_prev->Image1->Height(), 315 * 4);
            EXPECT_EQ(Status(), " Zoom: 400%");
            PressV();
            WaitForFullFrame();
            EXPECT_TRUE(frm_prev->mi_videoPixels->Checked());
            EXPECT_EQ(frm_prev->Image1->Width(), kWidth * 4);
            EXPECT_EQ(zoom, 4);
        },
        [] { frm_prev->Close(); });
    // Every show starts with the sample.
    RunPreview(
        [] {
            // The first show was closed in the mode at 400%, so these checks fail if the mode, the
            // menu's tick or the zoom is carried over.
            EXPECT_FALSE(frm_prev->VideoPixels());
            EXPECT_FALSE(frm_prev->mi_videoPixels->Checked());
            EXPECT_EQ(frm_prev->Image1->Width(), 350);
            EXPECT_EQ(Status(), " Zoom: 100%");
        },
        [] { frm_prev->Close(); });
}

// Switching either way keeps the place of the picture that is at the middle of the view.
TEST_F(VideoPixelsTest, SwitchingKeepsThePlaceAtTheMiddleOfTheView)
{
    CaptureClip("centre");
    frm_main->lbAVI->SetItemIndex(1);
    RunPreview(
        [] {
            TScrollBox* box = frm_prev->sb_prev;
            ZoomTo(4);
            // The positions below are worked out from the view's middle, so the test does not
            // depend on the window's size.
            const int cx = box->ClientWidth() / 2, cy = box->ClientHeight() / 2;
            // Sample pixel (175, 150) under the middle: the video's (200, 171) of 400 x 360.
            box->HorzScrollBar()->SetPosition(1 + 175 * 4 + 2 - cx);
            // The 1 is the margin and the 2 aims at the inside of the 4 x 4 block. The middle then
            // lies 602 rows down the picture, and 602 * 315 / 1260 gives row 150.
            box->VertScrollBar()->SetPosition(1 + 150 * 4 + 2 - cy);
            // Turns the view's middle into a pixel of a w x h picture at whatever zoom is set;
            // multiplying before dividing keeps the whole-number result exact to the pixel.
            auto atMiddle = [&](int w, int h) {
                const TImage* im = frm_prev->Image1;
                return QPoint((cx - im->Left()) * w / im->Width(), (cy - im->Top()) * h / im->Height());
            };
            // Without this starting point the comparisons after the switch would mean nothing, so
            // the body stops here if it is missed.
            ASSERT_EQ(atMiddle(350, 315), QPoint(175, 150));
            PressV();
            WaitForFullFrame();
            const QPoint video = atMiddle(kWidth, kHeight);
            // One pixel either way is allowed, because 150 * 360 / 315 is 171.4 and scroll
            // positions are whole numbers.
            EXPECT_LE(std::abs(video.x() - 200), 1) << video.x();
            EXPECT_LE(std::abs(video.y() - 171), 1) << video.y();
            // No wait follows: the switch back to the sample has to show at once.
            PressV();
            const QPoint back = atMiddle(350, 315);
            EXPECT_LE(std::abs(back.x() - 175), 1) << back.x();
            EXPECT_LE(std::abs(back.y() - 150), 1) << back.y();
        },
        [] { frm_prev->Close(); });
}

TEST_F(VideoPixelsTest, TheReadOutNamesTheVideoPixelAndItsColour)
{
    CaptureClip("readout");
    frm_main->lbAVI->SetItemIndex(3);
    RunPreview(
        [] {
            PressV();
            WaitForFullFrame();
            for (int z : {1, 4, 9}) {
                ZoomTo(z);
                frm_prev->sb_prev->HorzScrollBar()->SetPosition(120 * z - 100);
                // At zoom 1 this asks for 45 - 80 = -35, so the points below are taken from where
                // the picture really is and not from the position asked for.
                frm_prev->sb_prev->VertScrollBar()->SetPosition(45 * z - 80);
                const TImage* im = frm_prev->Image1;
                // The last screen pixel of the enlarged pixel, then the first of the next one.
                const QPoint at(im->Left() + 120 * z + z - 1, im->Top() + 45 * z + z - 1);
                MoveTo(at);
                EXPECT_EQ(Status(), ReadOut(z, 120, 45, {200, 60, 120}, "video pixels, ", 30));
                // One screen pixel further both ways crosses into the next frame pixel: at zoom 4,
                // offset 483 is still column 120 and 484 is column 121.
                MoveTo(at + QPoint(1, 1));
                EXPECT_EQ(Status(), ReadOut(z, 121, 46, VideoPixel(30, 121, 46), "video pixels, ", 30));
            }
            // The far corner of the frame, beyond the sample's 350 x 315.
            ZoomTo(1);
            // 1000 is more than a 400 x 360 picture can scroll, which brings the far corner into
            // view; Left and Top are read only after that.
            frm_prev->sb_prev->HorzScrollBar()->SetPosition(1000);
            frm_prev->sb_prev->VertScrollBar()->SetPosition(1000);
            const TImage* im = frm_prev->Image1;
            MoveTo(QPoint(im->Left() + kWidth - 1, im->Top() + kHeight - 1));
            EXPECT_EQ(Status(), ReadOut(1, kWidth - 1, kHeight - 1, VideoPixel(30, kWidth - 1, kHeight - 1), "video pixels, ", 30));
        },
        [] { frm_prev->Close(); });
}

TEST_F(VideoPixelsTest, SteppingKeepsTheModeAndShowsEachFullFrame)
{
    CaptureClip("stepping");
    frm_main->lbAVI->SetItemIndex(1);
    RunPreview(
        [] {
            PressV();
            WaitForFullFrame();
            ZoomTo(3);
            struct Step {
                const char* what;
                std::function<void()> press;
                int index;
            };
            // The order matters, as each step starts where the one before ended: from sample 1 the
            // index goes 2, 3, 0, 0, 3, 2.
            const Step steps[] = {
                {"next", [] { frm_prev->btn_nextClick(frm_prev->btn_next); }, 2},
                {"next", [] { frm_prev->btn_nextClick(frm_prev->btn_next); }, 3},
                {"home", [] { PressKey(frm_prev, Qt::Key_Home, false, false); }, 0},
                {"previous at the first", [] { frm_prev->btn_prevClick(frm_prev->btn_prev); }, 0},
                {"end", [] { PressKey(frm_prev, Qt::Key_End, false, false); }, 3},
                {"previous", [] { frm_prev->btn_prevClick(frm_prev->btn_prev); }, 2},
            };
            for (const Step& s : steps) {
                SCOPED_TRACE(s.what);
                // The round before left the pointer on a pixel, and the status line would show its
                // read-out instead of the text checked below.
                LeaveViewport();
                s.press();
                WaitForFullFrame();
                EXPECT_EQ(cur_index, s.index);
                EXPECT_TRUE(frm_prev->VideoPixels());
                EXPECT_EQ(zoom, 3);
                EXPECT_EQ(Status(), " Zoom: 300%   video pixels");
                EXPECT_GT(ExpectViewShowsFrame(10 * s.index), 300 * 300);
                const TImage* im = frm_prev->Image1;
                // Inside an enlarged pixel well within the view.
                const int x = -im->Left() / 3 + 20, y = -im->Top() / 3 + 20;
                const QPoint at(im->Left() + 3 * x + 1, im->Top() + 3 * y + 1);
                MoveTo(at);
                EXPECT_EQ(Status(), ReadOut(3, x, y, VideoPixel(10 * s.index, x, y), "video pixels, ", 10 * s.index));
            }
        },
        [] { frm_prev->Close(); });
}

// A sample whose frame did not decode at the capture has only its picture: the mode shows it
// and says so.
TEST_F(VideoPixelsTest, ASampleWithoutItsFrameIsShownAndNamedSample)
{
    CaptureClip("undecoded");
    // Set after the capture, which has its own say in this flag, and before the preview asks for
    // the frame; sample 1 is video frame 10.
    frame_decoded[1] = false;
    frm_main->lbAVI->SetItemIndex(0);
    RunPreview(
        [] {
            PressV();
            WaitForFullFrame();
            EXPECT_EQ(frm_prev->Image1->Width(), kWidth);
            frm_prev->btn_nextClick(frm_prev->btn_next);
            WaitForFullFrame();
            // The mode stays on although a sample is shown, so the next step can return to full
            // frames.
            EXPECT_TRUE(frm_prev->VideoPixels());
            EXPECT_EQ(frm_prev->Image1->Width(), 350);
            EXPECT_EQ(Status(), " Zoom: 100%   sample");
            const QImage shot = Viewport()->grab().toImage();
            const TImage* im = frm_prev->Image1;
            EXPECT_EQ(QColorToColor(QColor(shot.pixel(im->Left() + 100, im->Top() + 80))),
                      frames[1]->Canvas()->Pixel(100, 80));
            MoveTo(QPoint(im->Left() + 100, im->Top() + 80));
            // A TColor holds red in its lowest byte, then green, then blue, the reverse of QRgb.
            const TColor c = frames[1]->Canvas()->Pixel(100, 80);
            EXPECT_EQ(Status(), ReadOut(1, 100, 80,
                                        {static_cast<std::uint8_t>(c & 0xFF), static_cast<std::uint8_t>((c >> 8) & 0xFF),
                                         static_cast<std::uint8_t>((c >> 16) & 0xFF)},
                                        "sample, ", 10));
            frm_prev->btn_nextClick(frm_prev->btn_next);
            WaitForFullFrame();
            EXPECT_EQ(frm_prev->Image1->Width(), kWidth);
            LeaveViewport();
            EXPECT_EQ(Status(), " Zoom: 100%   video pixels");
        },
        [] { frm_prev->Close(); });
    // The flags are global and outlive this test.
    frame_decoded[1] = true;
}

TEST_F(VideoPixelsTest, AChangedOrGoneFileIsRefusedWithTheSampleKept)
{
    struct Case {
        const char* name;
        std::function<void(const std::string&)> alter;
        const char* why;
    };
    // One case leaves the file readable but longer, the other takes it away; each has its own
    // reason in the notice.
    const Case cases[] = {
        {"grown", [](const std::string& p) { std::ofstream(p, std::ios::binary | std::ios::app) << "more bytes"; },
         "it has changed since the frames were taken"},
        {"gone", [](const std::string& p) { fs::rename(p, p + ".moved"); }, "it is not there any more"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case spoils its clip, so each captures one of its own.
        const std::string path = CaptureClip(std::string("refused_") + c.name);
        frm_main->lbAVI->SetItemIndex(2);
        // Changed while the preview is open, after a first full frame.
        RunPreview(
            [&] {
                PressV();
                WaitForFullFrame();
                ASSERT_EQ(frm_prev->Image1->Width(), kWidth);
                // At zoom 2 the kept sample is 700 wide and a full frame would be 800, so the
                // width also shows that the zoom outlives the refusal.
                frm_prev->btn_plusClick(frm_prev->btn_plus);
                c.alter(path);
                frm_prev->btn_nextClick(frm_prev->btn_next);
                WaitForFullFrame();
                EXPECT_FALSE(frm_prev->VideoPixels());
                EXPECT_EQ(TakeNotice(), "\"clip.avi\" cannot be read again (" + std::string(c.why) +
                                            "): the preview keeps the sampled picture (350 x 315) instead of the "
                                            "video's own pixels.");
                // The step itself goes through; only the full frame is refused.
                EXPECT_EQ(cur_index, 3);
                EXPECT_EQ(frm_prev->Image1->Width(), 700);
                EXPECT_EQ(Status(), " Zoom: 200%");
                auto* shown = dynamic_cast<TBitmap*>(frm_prev->Image1->Picture()->Graphic());
                ASSERT_NE(shown, nullptr);
                // The picture on show has to be that of the new sample, not the one left behind.
                EXPECT_EQ(shown->Canvas()->Pixel(200, 100), frames[3]->Canvas()->Pixel(200, 100));
                // Asked again: refused again, nothing else changes.
                PressV();
                WaitForFullFrame();
                EXPECT_FALSE(frm_prev->VideoPixels());
                EXPECT_NE(TakeNotice(), "");
                EXPECT_EQ(frm_prev->Image1->Width(), 700);
            },
            [] { frm_prev->Close(); });
        // The captured samples are still there after the refusals.
        EXPECT_EQ(frame_count, 4);
    }
}

} // namespace
