// The media player over the video device: errors and messages, positions, time formats, the
// display rectangle, real-time playing, notices and the button bar; and the windowless frame
// grabber beside it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QMouseEvent>
#include <QWidget>

#include <cstring>
#include <thread>
#include <vector>

#include "mci/mplayer.h"
#include "tests/mci/mci_fixtures.h"
#include "tests/support/avi_writer.h"
#include "vcl/canvas_backend.h"
#include "vcl/forms.h"

namespace {

// Writes an uncompressed clip at 25 frames per second, so each frame lasts 40 ms. The millisecond
// tests depend on that rate and the display rectangle test on the 40x40 size.
std::string WriteRaw(const mcitest::TempDir& dir, const std::string& name, int frames, int w = 40, int h = 40)
{
    avitest::AviOptions o;
    o.width = static_cast<std::uint32_t>(w);
    o.height = static_cast<std::uint32_t>(h);
    o.frames = static_cast<std::uint32_t>(frames);
    o.rate = 25;
    const std::string path = dir.File(name);
    avitest::WriteAviFile(path, o);
    return path;
}

// Returns the message of the device error f raises. Another type of exception is not caught here
// and fails the test; the text for no exception at all matches none of the expected messages.
std::string RaisedBy(const std::function<void()>& f)
{
    try {
        f();
    } catch (const EMCIDeviceError& e) {
        return e.what();
    }
    return "(nothing raised)";
}

// Demands equal bytes, which is possible because these clips are uncompressed; encoded ones need
// NearestFrame instead. Rows are compared one by one since QImage may pad them. An empty image has
// no rows to differ, so the width decides and the answer is false.
bool ShowsFrame(const QImage& img, int n)
{
    const QImage im = img.convertToFormat(QImage::Format_RGB888);
    const auto rgb = avitest::RenderFrame(static_cast<std::uint32_t>(n), static_cast<std::uint32_t>(im.width()),
                                          static_cast<std::uint32_t>(im.height()));
    for (int y = 0; y < im.height(); ++y)
        if (memcmp(im.constScanLine(y), rgb.data() + static_cast<std::size_t>(y) * im.width() * 3,
                   static_cast<std::size_t>(im.width()) * 3) != 0)
            return false;
    return im.width() > 0;
}

// Runs the event loop until pred holds or ms pass.
bool SpinUntil(const std::function<bool()>& pred, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!pred() && t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 10);
    // Asks once more, so that a condition met during the last round of events still counts after
    // the time is up.
    return pred();
}

// Gives each test its own folder, a 30-frame clip (0 .. 29, 1200 ms), a display control and a
// player tied to it. Nothing is open yet: a test calls OpenFrames or opens a file itself. Both
// controls are made without an owner, so TearDown deletes them.
class PlayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        display_ = new TWinControl(nullptr);
        display_->SetBounds(0, 0, 312, 280);
        player_ = new TMediaPlayer(nullptr);
        player_->SetDisplay(display_);
        path_ = WriteRaw(dir_, "clip.avi", 30);
    }
    void TearDown() override
    {
        // The player goes first, while the display it draws on still exists; DisplayGoneFirst
        // tries the other order.
        delete player_;
        delete display_;
    }
    // Opens the clip for tests that count in frames. The time format comes after Open because
    // without a device it is refused with an error. With Wait on, Play returns only when the play
    // is over, so results can be checked on the next line.
    void OpenFrames()
    {
        player_->SetFileName(path_);
        player_->Open();
        player_->SetTimeFormat(tfFrames);
        player_->SetWait(true);
    }
    // Plays from n to n, which shows just that frame. Both positions are set each time because a
    // play uses them up. With Wait off the frame may not be there yet on return.
    void PlayOne(int n)
    {
        player_->SetStartPos(n);
        player_->SetEndPos(n);
        player_->Play();
    }
    mcitest::TempDir dir_;
    std::string path_;
    TWinControl* display_ = nullptr;
    TMediaPlayer* player_ = nullptr;
};

// Tells two kinds of failure apart: Play and Length raise, while setting the time format or the
// display rectangle only leaves the error to be read.
TEST_F(PlayerTest, WithoutDeviceRaisesNoDeviceOpen)
{
    EXPECT_EQ(RaisedBy([&] { player_->Play(); }), "No MCI device open");
    EXPECT_EQ(RaisedBy([&] { (void)player_->Length(); }), "No MCI device open");
    EXPECT_EQ(player_->Mode(), mpNotReady);
    // These only keep the error.
    player_->SetTimeFormat(tfFrames);
    EXPECT_EQ(player_->Error(), mciErrNoDevice);
    EXPECT_EQ(player_->ErrorMessage(), "No MCI device open");
    player_->SetDisplayRect(Rect(0, 0, 80, 80));
    EXPECT_EQ(player_->VideoSurface(), nullptr);
}

TEST_F(PlayerTest, OpenFailuresRaiseAndLeaveNoDevice)
{
    OpenFrames();
    ASSERT_TRUE(player_->IsOpen());
    struct Case {
        std::string file;
        std::string message;
    };
    const std::string zip = dir_.File("zip.avi");
    // Named as a video, but the first bytes are those of a ZIP archive, so the content has to be
    // what refuses it.
    avitest::WriteBytes(zip, {'P', 'K', 3, 4, 20, 0, 0, 0, 8, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    // Neither device reads it: the name says it is no video.
    const std::string notes = dir_.File("clip.txt");
    avitest::WriteBytes(notes, {'s', 'o', 'm', 'e', ' ', 'n', 'o', 't', 'e', 's', ' ', 'a', 'b', 'o', 'u', 't', ' ', 'i', 't', '\n'});
    const std::vector<Case> cases = {
        {dir_.File("missing.avi"), MCIErrorText(mciErrFileNotFound)},
        {zip, MCIErrorText(mciErrNotAVideo)},
        {notes, MCIErrorText(mciErrNoDeviceForFile)},
        {"", MCIErrorText(mciErrNoFileName)},
    };
    for (const Case& c : cases) {
        // Opens the good clip before every case, so the checks also show that a failed Open lets
        // go of the device that was open before.
        OpenFrames();
        player_->SetFileName(c.file);
        EXPECT_EQ(RaisedBy([&] { player_->Open(); }), c.message) << c.file;
        EXPECT_FALSE(player_->IsOpen()) << c.file;
        EXPECT_EQ(player_->Mode(), mpNotReady);
        EXPECT_EQ(player_->VideoSurface(), nullptr);
        EXPECT_EQ(RaisedBy([&] { (void)player_->Length(); }), "No MCI device open");
    }
    // Texts are ours: distinct, never empty, unknown numbers named as such.
    std::set<std::string> texts;
    // The codes run without gaps from 0 to mciErrBadRange, so a set of mciErrBadRange + 1 texts
    // means no two codes share one.
    for (int code = mciErrNone; code <= mciErrBadRange; ++code) texts.insert(MCIErrorText(code));
    EXPECT_EQ(texts.size(), static_cast<std::size_t>(mciErrBadRange + 1));
    EXPECT_EQ(MCIErrorText(-3), "Unknown error code");
    EXPECT_EQ(MCIErrorText(4711), "Unknown error code");
}

TEST_F(PlayerTest, TheContentNotTheNameChoosesTheDevice)
{
    // An AVI named .mp4 plays as the AVI it is.
    const std::string avi = WriteRaw(dir_, "clip.mp4", 3);
    player_->SetFileName(avi);
    player_->Open();
    ASSERT_TRUE(player_->IsOpen());
    player_->SetTimeFormat(tfFrames);
    EXPECT_EQ(player_->Length(), 3);
}

TEST_F(PlayerTest, UpperCaseExtensionAndExplicitDeviceType)
{
    const std::string upper = WriteRaw(dir_, "CLIP.AVI", 4);
    player_->SetFileName(upper);
    player_->Open();
    EXPECT_TRUE(player_->IsOpen());
    // The second file is opened over the first without closing it, and its extension does not say
    // video, so the device type is set by hand.
    const std::string other = WriteRaw(dir_, "clip.bin", 4);
    player_->SetFileName(other);
    player_->SetDeviceType(dtAVIVideo);
    player_->Open();
    EXPECT_TRUE(player_->IsOpen());
}

TEST_F(PlayerTest, LengthInFramesAndMilliseconds)
{
    player_->SetFileName(path_);
    player_->Open();
    EXPECT_EQ(player_->TimeFormat(), tfMilliseconds);
    EXPECT_EQ(player_->Length(), 1200);   // 30 frames at 25 per second
    player_->SetTimeFormat(tfFrames);
    EXPECT_EQ(player_->Error(), mciErrNone);
    EXPECT_EQ(player_->Length(), 30);
    // A format the device does not offer is refused and the previous one stays in force.
    player_->SetTimeFormat(tfSMPTE25);
    EXPECT_EQ(player_->Error(), mciErrBadTimeFormat);
    EXPECT_EQ(player_->TimeFormat(), tfFrames);
}

TEST_F(PlayerTest, PlayFromNToNLeavesFrameNOnDisplay)
{
    OpenFrames();
    // The order mixes jumps forward and back, neighbours, both ends and repeats, so a frame that
    // depended on the one shown before would be noticed.
    for (int n : {0, 1, 15, 29, 28, 3, 17, 0, 29, 9}) {
        PlayOne(n);
        EXPECT_EQ(player_->Error(), mciErrNone);
        EXPECT_EQ(player_->Position(), n);
        EXPECT_EQ(player_->Mode(), mpStopped);
        EXPECT_TRUE(ShowsFrame(player_->DisplayedPicture(), n)) << n;
    }
    // The picture is what the display control's window shows.
    QWidget* surface = player_->VideoSurface();
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->parentWidget(), display_->Widget());
    // Frame 9 ended the list above, so the window has to show it as well as DisplayedPicture.
    EXPECT_TRUE(ShowsFrame(surface->grab().toImage(), 9));
}

TEST_F(PlayerTest, PositionsInMillisecondsPickTheirFrame)
{
    player_->SetFileName(path_);
    player_->Open();
    player_->SetWait(true);
    player_->SetStartPos(400);   // frame 10 starts at 400 ms
    // Still frame 10: 439 / 40 is 10 with a rest, and 440 would be the start of frame 11. The
    // position is reported as the start of the frame, hence 400 below.
    player_->SetEndPos(439);
    player_->Play();
    EXPECT_TRUE(ShowsFrame(player_->DisplayedPicture(), 10));
    EXPECT_EQ(player_->Position(), 400);
}

TEST_F(PlayerTest, PlayErrorsAreKeptNotRaised)
{
    OpenFrames();
    // Puts the player on frame 4, so that a refused play which moved it would show.
    PlayOne(4);
    for (auto [from, to, code] : std::vector<std::tuple<int, int, int>>{
             {30, 30, mciErrOutOfRange}, {-1, 2, mciErrOutOfRange}, {2, 40, mciErrOutOfRange}, {9, 5, mciErrBadRange}}) {
        // The last frame is 29, so 30 and 40 are out of range, as is -1. The pair 9 and 5 is
        // within range but reversed, which has a code of its own.
        player_->SetStartPos(from);
        player_->SetEndPos(to);
        player_->Play();
        EXPECT_EQ(player_->Error(), code) << from << ".." << to;
        EXPECT_EQ(player_->Position(), 4);
    }
    // StartPos and EndPos serve one play only: the next plays from the position to the end.
    player_->Play();
    EXPECT_EQ(player_->Error(), mciErrNone);
    EXPECT_EQ(player_->Position(), 29);
}

TEST_F(PlayerTest, DisplayRectScalesAndZeroMeansDefaultSize)
{
    OpenFrames();
    player_->SetDisplayRect(Rect(0, 0, 80, 80));
    PlayOne(7);
    const QImage big = player_->DisplayedPicture();
    ASSERT_EQ(big.size(), QSize(80, 80));
    const auto rgb = avitest::RenderFrame(7, 40, 40);
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 80; ++x) {
            // Doubling the size turns each source pixel into a block of 2x2: the pixel at (5, 3)
            // comes from (2, 1). The exact comparison rules out smoothing.
            const std::uint8_t* p = rgb.data() + (static_cast<std::size_t>(y / 2) * 40 + x / 2) * 3;
            ASSERT_EQ(big.pixel(x, y), qRgb(p[0], p[1], p[2])) << x << "," << y;
        }
    ASSERT_NE(player_->VideoSurface(), nullptr);
    EXPECT_EQ(player_->VideoSurface()->geometry(), QRect(0, 0, 80, 80));

    // Width and height of 0 stand for the video's own 40x40, so the rectangle becomes 10 + 40 = 50
    // and 20 + 40 = 60. Rect takes right and bottom edges, QRect a width and a height.
    player_->SetDisplayRect(Rect(10, 20, 0, 0));
    EXPECT_EQ(player_->DisplayRect(), Rect(10, 20, 50, 60));
    EXPECT_EQ(player_->VideoSurface()->geometry(), QRect(10, 20, 40, 40));
    EXPECT_TRUE(ShowsFrame(player_->DisplayedPicture(), 7));

    // The picture on display is made again at the new size without another play.
    player_->SetDisplayRect(Rect(0, 0, 20, 20));
    EXPECT_EQ(player_->DisplayedPicture().size(), QSize(20, 20));
}

TEST_F(PlayerTest, PlaysInRealTimeAndPostsItsNotice)
{
    OpenFrames();
    player_->SetWait(false);
    int notices = 0;
    player_->SetOnNotify([&](TObject* sender) {
        EXPECT_EQ(sender, player_);
        ++notices;
    });
    player_->SetStartPos(0);
    player_->SetEndPos(9);   // 10 frames: 0.4 s
    QElapsedTimer t;
    t.start();
    player_->Play();
    EXPECT_EQ(player_->Mode(), mpPlaying);
    EXPECT_EQ(notices, 0);   // Play returned before the end
    ASSERT_TRUE(SpinUntil([&] { return notices > 0; }, 5000));
    // Ten frames take 400 ms; the lower limit leaves room for timer tolerance, and the 5000 ms
    // above only stop a play that never ends.
    EXPECT_GE(t.elapsed(), 300);   // not faster than the frame rate
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(player_->NotifyValue(), nvSuccessful);
    EXPECT_EQ(player_->Mode(), mpStopped);
    EXPECT_EQ(player_->Position(), 9);
    EXPECT_TRUE(ShowsFrame(player_->DisplayedPicture(), 9));
    // A play's pictures are made in the screen's layout, a frame shown alone (a capture's step)
    // in the 24-bit bitmaps' one; the pixels are the same.
    const QImage played = player_->DisplayedPicture();
    EXPECT_EQ(played.format(), QImage::Format_RGB32);
    player_->SetWait(true);
    PlayOne(9);
    EXPECT_EQ(player_->DisplayedPicture().format(), QImage::Format_RGB888);
    // Images of different formats do not compare as equal, so the 24-bit one is converted first.
    EXPECT_EQ(player_->DisplayedPicture().convertToFormat(QImage::Format_RGB32), played);
}

// A play of a single frame gives its notice too, through the event loop, although there is no
// stretch of time to play.
TEST_F(PlayerTest, PlayNToNWithoutWaitShowsTheFrameSoon)
{
    OpenFrames();
    player_->SetWait(false);
    bool done = false;
    player_->SetOnNotify([&](TObject*) { done = true; });
    PlayOne(12);
    ASSERT_TRUE(SpinUntil([&] { return done; }, 3000));
    EXPECT_EQ(player_->Position(), 12);
    EXPECT_TRUE(ShowsFrame(player_->DisplayedPicture(), 12));
}

TEST_F(PlayerTest, StopPauseStepBackNextPrevious)
{
    OpenFrames();
    player_->SetWait(false);
    player_->SetStartPos(0);
    player_->SetEndPos(29);
    player_->Play();
    // Waits until the play is really under way, yet far from its end at frame 29, so that Pause
    // meets a running play.
    ASSERT_TRUE(SpinUntil([&] { return player_->Position() >= 3; }, 3000));
    player_->Pause();
    EXPECT_EQ(player_->Mode(), mpPaused);
    const auto paused_at = player_->Position();
    // The condition never holds, so this just runs events for 150 ms, time for three more frames
    // if the pause did not work.
    SpinUntil([] { return false; }, 150);
    EXPECT_EQ(player_->Position(), paused_at);
    player_->Stop();
    EXPECT_EQ(player_->Mode(), mpStopped);
    EXPECT_EQ(player_->Position(), paused_at);

    PlayOne(5);
    // The play before this may still be waiting for the event loop. Playing frame 5 again with
    // Wait on makes sure it is on display before Step counts from it.
    player_->SetWait(true);
    PlayOne(5);
    player_->Step();
    EXPECT_EQ(player_->Position(), 6);
    EXPECT_TRUE(ShowsFrame(player_->DisplayedPicture(), 6));
    player_->Back();
    player_->Back();
    EXPECT_EQ(player_->Position(), 4);
    EXPECT_TRUE(ShowsFrame(player_->DisplayedPicture(), 4));
    // Next goes to the last frame and Previous, further down, to the first; Step and Back move by
    // one.
    player_->Next();
    EXPECT_EQ(player_->Position(), 29);
    EXPECT_TRUE(ShowsFrame(player_->DisplayedPicture(), 29));
    player_->Step();   // past the end: kept as an error, the last frame stays
    EXPECT_EQ(player_->Error(), mciErrOutOfRange);
    EXPECT_EQ(player_->Position(), 29);
    player_->Previous();
    EXPECT_EQ(player_->Position(), 0);
    EXPECT_TRUE(ShowsFrame(player_->DisplayedPicture(), 0));
    player_->SetPosition(21);
    EXPECT_EQ(player_->Position(), 21);
    EXPECT_TRUE(ShowsFrame(player_->DisplayedPicture(), 21));
}

TEST_F(PlayerTest, ButtonsFollowTheState)
{
    EXPECT_TRUE(player_->ActiveButtons().Empty());
    OpenFrames();
    // Stopped, the bar offers neither Pause nor Stop; while playing, those two take the place of
    // Play.
    EXPECT_EQ(player_->ActiveButtons(), (TButtonSet{btPlay, btNext, btPrev, btStep, btBack}));
    player_->SetWait(false);
    player_->Play();
    EXPECT_EQ(player_->ActiveButtons(), (TButtonSet{btPause, btStop, btNext, btPrev, btStep, btBack}));
    player_->ClickButton(btStop);
    EXPECT_EQ(player_->Mode(), mpStopped);
    // Without AutoEnable the state no longer matters and the enabled set alone decides.
    player_->SetAutoEnable(false);
    player_->SetEnabledButtons({btStep});
    EXPECT_EQ(player_->ActiveButtons(), TButtonSet{btStep});
}

TEST_F(PlayerTest, ButtonFailureGoesToTheApplication)
{
    std::string caught;
    // An exception must not pass through Qt's event handling, so a failing button hands it to the
    // application's handler, where the test picks it up.
    Application->SetOnException([&](TObject*, const std::exception& e) { caught = e.what(); });
    player_->SetAutoEnable(false);   // Play stays pressable without a device
    player_->SetVisibleButtons({btPlay});
    // With Play as the only visible button on a small bar, the point (10, 10) is bound to hit it.
    player_->SetBounds(0, 0, 40, 20);
    QWidget* bar = player_->Widget()->findChild<QWidget*>();
    ASSERT_NE(bar, nullptr);
    const QPointF at(10, 10);
    QMouseEvent press(QEvent::MouseButtonPress, at, bar->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, bar->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    // sendEvent delivers at once, so the message is there for the check without running the event
    // loop.
    QApplication::sendEvent(bar, &press);
    QApplication::sendEvent(bar, &release);
    EXPECT_EQ(caught, "No MCI device open");
    // Application outlives this test and the handler refers to the local string, so it has to be
    // taken off again.
    Application->SetOnException(nullptr);
}

TEST_F(PlayerTest, DisplayGoneFirst)
{
    OpenFrames();
    PlayOne(2);
    delete display_;
    // Makes the delete in TearDown do nothing. The player has to notice by itself that its display
    // is gone, and it keeps the current picture apart from the window.
    display_ = nullptr;
    EXPECT_EQ(player_->Display(), nullptr);
    PlayOne(3);   // still plays, into no window
    EXPECT_TRUE(ShowsFrame(player_->DisplayedPicture(), 3));
}

TEST_F(PlayerTest, LayoutProperties)
{
    TLayoutContext ctx(nullptr, "TFRM_TEST");
    TWinControl other(nullptr);
    // Identifier values are looked up by component name, so the control has to be registered
    // before Display can refer to DP2.
    ctx.AddComponent("DP2", &other);
    auto set = [&](const std::string& name, TLayoutValue v) { return player_->SetLayoutProperty(name, v, ctx); };
    TLayoutValue buttons;
    buttons.Kind = TLayoutValue::Set;
    buttons.Items = {"btPlay", "btPause", "btBack"};
    EXPECT_TRUE(set("VisibleButtons", buttons));
    EXPECT_EQ(player_->VisibleButtons(), (TButtonSet{btPlay, btPause, btBack}));
    TLayoutValue display;
    display.Kind = TLayoutValue::Identifier;
    display.Str = "DP2";
    EXPECT_TRUE(set("Display", display));
    EXPECT_EQ(player_->Display(), &other);
    TLayoutValue off;
    off.Kind = TLayoutValue::Boolean;
    off.Int = 0;
    EXPECT_TRUE(set("AutoEnable", off));
    EXPECT_FALSE(player_->AutoEnable());
    TLayoutValue type;
    type.Kind = TLayoutValue::Identifier;
    type.Str = "dtAutoSelect";
    EXPECT_TRUE(set("DeviceType", type));
    TLayoutValue left;
    left.Kind = TLayoutValue::Integer;
    left.Int = 358;
    EXPECT_TRUE(set("Left", left));
    EXPECT_EQ(player_->Left(), 358);
    // An unknown property is answered with false, while a known property with a bad item, as
    // below, throws.
    EXPECT_FALSE(set("NoSuchProperty", left));
    buttons.Items = {"btPlay", "btJump"};
    EXPECT_THROW(set("VisibleButtons", buttons), ELayoutError);
    // other is a local and dies before TearDown deletes the player, so the player lets go of it
    // here.
    player_->SetDisplay(nullptr);
}


// The bitmap holds frame n of the writer, 24-bit at w x h, byte for byte.
bool HoldsFrame(TBitmap& b, int n, int w, int h)
{
    if (b.Width() != w || b.Height() != h || b.PixelFormat() != pf24bit)
        return false;
    const QImage& img = BitmapImage(&b);
    const auto rgb = avitest::RenderFrame(static_cast<std::uint32_t>(n), static_cast<std::uint32_t>(w),
                                          static_cast<std::uint32_t>(h));
    for (int y = 0; y < h; ++y)
        if (std::memcmp(img.constScanLine(y), rgb.data() + static_cast<std::size_t>(y) * w * 3,
                        static_cast<std::size_t>(w) * 3) != 0)
            return false;
    return true;
}

TEST(FrameGrabber, OpenFailsAsThePlayerDoes)
{
    mcitest::TempDir dir;
    const std::string zip = dir.File("zip.avi");
    avitest::WriteBytes(zip, {'P', 'K', 3, 4, 20, 0, 0, 0, 8, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    const std::string notes = dir.File("clip.txt");
    avitest::WriteBytes(notes, {'s', 'o', 'm', 'e', ' ', 'n', 'o', 't', 'e', 's', ' ', 'a', 'b', 'o', 'u', 't', ' ', 'i', 't', '\n'});
    const std::string empty = dir.File("empty.avi");
    avitest::WriteBytes(empty, {});
    TMediaPlayer player(nullptr);
    for (const std::string& file : {dir.File("missing.avi"), zip, notes, empty, std::string()}) {
        player.SetFileName(file);
        const std::string byPlayer = RaisedBy([&] { player.Open(); });
        ASSERT_NE(byPlayer, "(nothing raised)") << file;
        TFrameGrabber grabber;
        EXPECT_EQ(RaisedBy([&] { grabber.Open(file); }), byPlayer) << file;
        EXPECT_FALSE(grabber.IsOpen()) << file;
        EXPECT_EQ(grabber.Length(), 0) << file;
        TBitmap out;
        EXPECT_FALSE(grabber.Read(0, &out)) << file;
    }
}

TEST(FrameGrabber, ReadsEachFrameAtItsOwnSizeOnAnyThread)
{
    mcitest::TempDir dir;
    // Larger than the 350 x 350 the window's samples fit into.
    const std::string path = WriteRaw(dir, "clip.avi", 12, 420, 380);
    TFrameGrabber grabber;
    grabber.Open(path);
    ASSERT_TRUE(grabber.LengthFinal());
    ASSERT_EQ(grabber.Length(), 12);
    TBitmap out;
    // Backwards, forwards, the same again, the last.
    for (int n : {7, 2, 3, 3, 11, 0}) {
        ASSERT_TRUE(grabber.Read(n, &out)) << n;
        EXPECT_TRUE(HoldsFrame(out, n, 420, 380)) << n;
    }
    EXPECT_FALSE(grabber.Read(12, &out));
    EXPECT_FALSE(grabber.Read(-1, &out));
    EXPECT_TRUE(HoldsFrame(out, 0, 420, 380)) << "a failed read leaves the bitmap as it was";

    // A grabber opened and read on a thread of its own gives the same pictures.
    std::vector<bool> held;
    std::thread worker([&] {
        TFrameGrabber other;
        other.Open(path);
        for (int n : {5, 9, 1}) {
            TBitmap b;
            held.push_back(other.Read(n, &b) && HoldsFrame(b, n, 420, 380));
        }
    });
    worker.join();
    EXPECT_EQ(held, std::vector<bool>({true, true, true}));
    grabber.Close();
    EXPECT_FALSE(grabber.IsOpen());
    EXPECT_FALSE(grabber.Read(0, &out));
}

} // namespace
