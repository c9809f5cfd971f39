// The main window: its layout, its state after creation, its small commands, and opening videos
// through "Open AVI" with the real dialog answered by the test.
#include <gtest/gtest.h>

#include <QLocale>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "a_prev/a_prev.h"
#include "main_window/main_window.h"
#include "tests/app/app_test_support.h"
#include "tests/support/avi_writer.h"
#include "vcl/sysutils.h"

namespace fs = std::filesystem;

namespace {

// Expected position and size of one control, with its name for the failure text. The first table
// is compared in full; for the labels the width comes from the font instead, so their width column
// is not compared.
struct Place {
    TControl* control;
    const char* name;
    int left, top, width, height;
};

// Checks the geometry first, then the properties that the form's layout sets, and the tab order
// last. It only reads the form and opens nothing, so the values are those the window was created
// with.
TEST(MainWindowLayout, ControlsWhereTheLayoutPutsThem)
{
    ASSERT_NE(frm_main, nullptr);
    const Place places[] = {
        {frm_main->a_bvl, "a_bvl", 7, 202, 338, 306},
        {frm_main->lbAVI, "lbAVI", 358, 72, 228, 384},
        {frm_main->DP, "DP", 20, 215, 312, 280},
        {frm_main->lbInfo, "lbInfo", 7, 52, 338, 137},
        {frm_main->se1, "se1", 468, 461, 118, 26},
        {frm_main->ToolBar1, "ToolBar1", 0, 0, 593, 48},
        {frm_main->mp1, "mp1", 358, 488, 197, 20},
    };
    for (const Place& p : places) {
        // A missing control ends the test here, before the pointer is used in the lines below.
        ASSERT_NE(p.control, nullptr) << p.name;
        EXPECT_EQ(p.control->Left(), p.left) << p.name;
        EXPECT_EQ(p.control->Top(), p.top) << p.name;
        EXPECT_EQ(p.control->Width(), p.width) << p.name;
        EXPECT_EQ(p.control->Height(), p.height) << p.name;
    }
    // The labels size themselves to their text in the desktop's font.
    const Place labels[] = {
        {frm_main->Label2, "Label2", 23, 196, 64, 13},
        {frm_main->Label4, "Label4", 358, 52, 85, 13},
        {frm_main->Label1, "Label1", 358, 465, 97, 13},
    };
    for (const Place& p : labels) {
        // The cast is unchecked, so this table may hold nothing but labels.
        auto* label = static_cast<TLabel*>(p.control);
        EXPECT_EQ(label->Left(), p.left) << p.name;
        EXPECT_EQ(label->Top(), p.top) << p.name;
        EXPECT_EQ(label->Height(), p.height) << p.name;
        EXPECT_TRUE(label->AutoSize()) << p.name;
        // Measuring the caption in the label's own font gives the expected width on whatever fonts
        // the desktop has; a fixed number would hold for one font only.
        TBitmap probe;
        probe.Canvas()->SetFont(label->Font());
        EXPECT_EQ(label->Width(), probe.Canvas()->TextWidth(label->Caption())) << p.name;
    }
    EXPECT_EQ(frm_main->ClientWidth(), 593);
    EXPECT_EQ(frm_main->ClientHeight(), 514);
    EXPECT_EQ(frm_main->Caption(), "Framorix");
    EXPECT_EQ(frm_main->BorderStyle(), bsSingle);
    // The extra parentheses are needed: the preprocessor does not group by braces, so the comma
    // between the two icons would otherwise split the macro's arguments.
    EXPECT_EQ(frm_main->BorderIcons(), (TBorderIcons{biSystemMenu, biMinimize}));
    EXPECT_EQ(frm_main->Position(), poScreenCenter);
    EXPECT_EQ(frm_main->Color(), clBtnFace);
    EXPECT_EQ(frm_main->Label2->Caption(), " AVI Preview ");
    EXPECT_FALSE(frm_main->Label2->Transparent());
    EXPECT_EQ(frm_main->Label4->Caption(), "Frame samples list");
    EXPECT_EQ(frm_main->Label1->Caption(), "Frame sampling rate:");
    EXPECT_EQ(frm_main->lbAVI->Style(), lbOwnerDrawVariable);
    EXPECT_EQ(frm_main->lbAVI->ItemHeight(), 94);
    EXPECT_EQ(frm_main->lbAVI->Color(), clBtnFace);
    EXPECT_EQ(frm_main->lbInfo->Style(), lbOwnerDrawVariable);
    EXPECT_EQ(frm_main->lbInfo->ItemHeight(), 19);
    EXPECT_EQ(frm_main->lbInfo->Color(), clWindow);
    EXPECT_EQ(frm_main->DP->BevelOuter(), bvLowered);
    EXPECT_EQ(frm_main->a_bvl->Shape(), bsFrame);
    EXPECT_EQ(frm_main->se1->MinValue(), 1);
    EXPECT_EQ(frm_main->se1->MaxValue(), 10);
    EXPECT_EQ(frm_main->se1->Value(), 1);
    EXPECT_EQ(frm_main->mp1->Display(), frm_main->DP);
    // The filter is made of pairs, a description and its patterns, separated by bars. FilterIndex
    // counts these pairs from 1, so 1 below selects the video files.
    EXPECT_EQ(frm_main->od1->Filter(), "Video files (*.avi *.mp4 *.m4v *.mkv *.mov *.webm)|*.avi;*.mp4;*.m4v;*.mkv;*.mov;*.webm|"
                                       "AVI files (*.avi)|*.avi|All files (*)|*");
    EXPECT_EQ(frm_main->od1->FilterIndex(), 1);
    // Five pictures, numbered 0 to 4; the tool-bar buttons below use each of these numbers once.
    EXPECT_EQ(frm_main->il1->Count(), 5);
    EXPECT_EQ(frm_main->il1->Width(), 24);
    EXPECT_EQ(frm_main->il1->Height(), 24);

    // The place in this array is the expected tab order, so the list box comes first with 0 and
    // the player last with 5. The loop's bound has to follow the array's length.
    const TWinControl* tabOrder[] = {frm_main->lbAVI, frm_main->DP, frm_main->lbInfo, frm_main->se1,
                                     frm_main->ToolBar1, frm_main->mp1};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(tabOrder[i]->TabOrder(), i) << tabOrder[i]->Name();
}

TEST(MainWindowLayout, ToolBarButtons)
{
    // What one tool-bar entry should look like. For a separator only left, width and style are
    // compared; its other columns are fillers.
    struct Button {
        TToolButton* button;
        int left;
        const char* caption;
        const char* hint;
        int image;
        bool enabled;
        bool separator;
    };
    // Each left edge is the previous one plus the previous width, 61 for a button and 25 for a
    // separator: 61 + 61 = 122, 122 + 25 = 147, 147 + 61 = 208, and so on to 319. Changing one
    // width moves every entry after it.
    const Button buttons[] = {
        {frm_main->btn_open, 0, "Open AVI", "Open AVI file", 0, true, false},
        {frm_main->btn_frame, 61, "Get Frames", "Get frames", 1, false, false},
        {frm_main->ToolButton5, 122, "", "", -1, true, true},
        {frm_main->btn_prev, 147, "Preview", "", 3, true, false},
        {frm_main->ToolButton3, 208, "", "", -1, true, true},
        {frm_main->btn_about, 233, "About ..", "About ...", 2, true, false},
        {frm_main->ToolButton1, 294, "", "", -1, true, true},
        {frm_main->btn_close, 319, "Exit", "", 4, true, false},
    };
    for (const Button& b : buttons) {
        ASSERT_NE(b.button, nullptr);
        EXPECT_EQ(b.button->Left(), b.left) << b.button->Name();
        EXPECT_EQ(b.button->Width(), b.separator ? 25 : 61) << b.button->Name();
        EXPECT_EQ(b.button->Style() == tbsSeparator, b.separator) << b.button->Name();
        if (b.separator)
            continue;
        EXPECT_EQ(b.button->Height(), 44) << b.button->Name();
        EXPECT_EQ(b.button->Caption(), b.caption) << b.button->Name();
        EXPECT_EQ(b.button->Hint(), b.hint) << b.button->Name();
        // Hints are switched on exactly where there is a text: true for "Open AVI file", false for
        // the empty hint of "Preview".
        EXPECT_EQ(b.button->ShowHint(), std::string(b.hint).size() > 0) << b.button->Name();
        EXPECT_EQ(b.button->ImageIndex(), b.image) << b.button->Name();
    }
}

// Runs first in its process (each test runs in a process of its own under CTest).
TEST(MainWindowState, AfterCreation)
{
    // Other tests here change these globals, for instance by setting the sampling rate or opening
    // a video, so the starting values can only be seen in a fresh process.
    EXPECT_EQ(frame_step, 1);
    EXPECT_EQ(frame_count, 0);
    EXPECT_EQ(avi_width, 0);
    EXPECT_EQ(avi_height, 0);
    EXPECT_EQ(disp_width, 0);
    EXPECT_EQ(disp_height, 0);
    ASSERT_NE(bmp_arrow, nullptr);
    EXPECT_EQ(bmp_arrow->Width(), 17);
    EXPECT_EQ(bmp_arrow->Height(), 17);
    // Getting frames needs an opened video, so its button starts disabled. The preview button
    // starts enabled although the list is still empty.
    EXPECT_FALSE(frm_main->btn_frame->Enabled());
    EXPECT_TRUE(frm_main->btn_prev->Enabled());
    EXPECT_EQ(frm_main->lbAVI->Items()->Count(), 0);
    EXPECT_EQ(frm_main->lbInfo->Items()->Count(), 0);
    const std::string dir = frm_main->od1->InitialDir();
    // Calling back() on an empty string is undefined, so an empty directory has to end the test
    // first.
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(dir.back(), '/');
    EXPECT_EQ(dir, ExtractFilePath(ExeFileName()));
}

// Typed text goes through the spin edit's own handler and must reach frame_step limited to 1 to
// 10: "-3" gives 1 and "25" gives 10. Text that is no whole number, such as "2.5" or nothing,
// gives 1.
TEST(MainWindowCommands, SpinEditSetsTheSamplingRate)
{
    struct { const char* text; int step; } cases[] = {
        {"0", 1}, {"-3", 1}, {"25", 10}, {"2.5", 1}, {"", 1}, {"4", 4}, {"10", 10},
    };
    for (const auto& c : cases) {
        // No case expects 5, so a handler that left the variable alone would fail in every row.
        frame_step = 5;
        frm_main->se1->HandleTextEdited(c.text);
        EXPECT_EQ(frame_step, c.step) << '"' << c.text << '"';
    }
    // Starts again from the lower limit, since the last typed case left 10. Nine steps up then
    // lead through 2 to 10.
    frm_main->se1->SetValue(1);
    for (int expected = 2; expected <= 10; ++expected) {
        frm_main->se1->StepUp();
        EXPECT_EQ(frame_step, expected);
    }
    // One more step at the upper limit must neither pass it nor wrap round to 1.
    frm_main->se1->StepUp();
    EXPECT_EQ(frame_step, 10);
}

TEST(MainWindowCommands, PreviewFollowsTheSelection)
{
    // The list items refer to these two local bitmaps, so the list has to be emptied before the
    // test ends; the Clear below does that as well as being part of what is tested.
    TBitmap a, b;
    a.SetWidth(4); a.SetHeight(4); b.SetWidth(4); b.SetHeight(4);
    frm_main->lbAVI->Items()->AddObject("Frame 0", &a);
    frm_main->lbAVI->Items()->AddObject("Frame 1", &b);
    frm_main->lbAVI->SetItemIndex(1);
    // The test calls the click handler itself after each change of the index, because the handler
    // is what sets the button's state.
    frm_main->lbAVIClick(frm_main->lbAVI);
    EXPECT_TRUE(frm_main->btn_prev->Enabled());
    frm_main->lbAVI->SetItemIndex(-1);
    frm_main->lbAVIClick(frm_main->lbAVI);
    EXPECT_FALSE(frm_main->btn_prev->Enabled());
    // Emptying the list leaves the button as it was until the selection changes again.
    frm_main->lbAVI->SetItemIndex(0);
    frm_main->lbAVIClick(frm_main->lbAVI);
    frm_main->lbAVI->Clear();
    EXPECT_TRUE(frm_main->btn_prev->Enabled());
    // A double click without a selection does nothing (no modal window is opened).
    frm_main->lbAVIDblClick(frm_main->lbAVI);
    EXPECT_FALSE(frm_prev->Visible());
}

// ---- opening videos -------------------------------------------------------------------------

// The colour at the middle of what the display panel shows.
avitest::Rgb ShownAt(int x, int y)
{
    // The point (x, y) counts from the display panel's top-left corner. The grabbed area is 350 x
    // 350, the largest display size, and so reaches beyond the panel's 312 x 280; points outside
    // the panel show whatever else the window has there. The unique_ptr frees the grabbed bitmap.
    std::unique_ptr<TBitmap> shot(GrabMainWindow(Bounds(frm_main->DP->Left(), frm_main->DP->Top(), 350, 350)));
    const TColor c = ColorToRGB(shot->Canvas()->Pixel(x, y));
    // A TColor keeps red in its lowest byte, then green, then blue: 0x00FF0000 becomes {0, 0,
    // 255}, which is blue.
    return avitest::Rgb{static_cast<std::uint8_t>(c & 0xFF), static_cast<std::uint8_t>((c >> 8) & 0xFF),
                        static_cast<std::uint8_t>((c >> 16) & 0xFF)};
}

// Writes the video into the directory shared by these tests and returns its path. Every caller
// uses a file name of its own, so one test does not overwrite another's video.
std::string Fixture(const std::string& name, const avitest::AviOptions& o)
{
    const std::string path = TestDir("open") + "/" + name;
    avitest::WriteAviFile(path, o);
    return path;
}

TEST(OpenVideo, FixtureListsItsHeaderAndShowsFrameZero)
{
    // The expected "7.5" has a decimal point; numbers formatted through the default locale of a
    // desktop could have a comma there.
    QLocale::setDefault(QLocale::c());
    avitest::AviOptions o;
    o.width = 64;
    o.height = 48;
    // The frame rate is rate / scale = 15 / 2 = 7.5, a value that shows whether the fraction
    // survives. 100 frames then last 100 / 7.5 = 13.3 seconds, listed as 13.
    o.rate = 15;
    o.scale = 2;
    o.frames = 100;
    // Sound adds a second stream, hence the 2 expected for the number of streams.
    o.audio = true;
    const std::string path = Fixture("fifteen_halves.avi", o);
    OpenThroughDialog(path);
    EXPECT_TRUE(TakeErrors().empty());

    const auto lines = InfoLines();
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[0], "AVI file info:");
    EXPECT_EQ(lines[2], "Frames Count: 100");
    EXPECT_EQ(lines[3], "Samples Per Second: 7.5");
    EXPECT_EQ(lines[4], "Time Length (seconds): 13");
    EXPECT_EQ(lines[5], "Number Of Streams: 2");
    EXPECT_EQ(lines[6], "Single Frame Width: 64");
    EXPECT_EQ(lines[7], "Single Frame Height: 48");
    EXPECT_EQ(avi_width, 64);
    // Both sides are below 350, so the display size equals the video's own and nothing is scaled.
    EXPECT_EQ(avi_height, 48);
    EXPECT_EQ(disp_width, 64);
    EXPECT_EQ(disp_height, 48);
    EXPECT_TRUE(frm_main->btn_frame->Enabled());
    EXPECT_EQ(frm_main->mp1->Length(), 100);
    EXPECT_EQ(frm_main->mp1->DisplayRect(), Rect(0, 0, 64, 48));

    // Frame 0 at the panel's top-left corner, at its own size.
    EXPECT_EQ(ShownAt(32, 24), avitest::FramePixel(0, 32, 24, 64, 48));
    // Points close to two opposite corners show that the picture is neither shifted nor scaled,
    // which the centre alone could not.
    EXPECT_EQ(ShownAt(2, 2), avitest::FramePixel(0, 2, 2, 64, 48));
    EXPECT_EQ(ShownAt(62, 46), avitest::FramePixel(0, 62, 46, 64, 48));
}

TEST(OpenVideo, LargeVideoIsFittedAndScaled)
{
    avitest::AviOptions o;
    // The longer side is brought down to 350 and the other follows in proportion: 100 / 700 * 350
    // = 50.
    o.width = 700;
    o.height = 100;
    o.frames = 3;
    OpenThroughDialog(Fixture("wide.avi", o));
    EXPECT_TRUE(TakeErrors().empty());
    EXPECT_EQ(disp_width, 350);
    EXPECT_EQ(disp_height, 50);
    EXPECT_EQ(frm_main->mp1->DisplayRect(), Rect(0, 0, 350, 50));
    // Inside the panel (312 wide) the scaled frame shows: its centre colour and the corner blocks.
    EXPECT_EQ(avitest::FrameNumberFromColour(ShownAt(175, 25)), 0);
    EXPECT_EQ(ShownAt(5, 5), (avitest::Rgb{255, 255, 255}));
    // The upper left block is white and the lower left one blue, so a picture drawn upside down
    // would fail here.
    EXPECT_EQ(ShownAt(5, 45), (avitest::Rgb{0, 0, 255}));
}

TEST(OpenVideo, CancellingTheDialogChangesNothing)
{
    avitest::AviOptions o;
    o.frames = 5;
    // A video has to be open first; otherwise unchanged lines, length and button would prove
    // nothing.
    OpenThroughDialog(Fixture("first.avi", o));
    const auto before = InfoLines();
    const int length = frm_main->mp1->Length();
    // The empty path stands for a dialog that is cancelled.
    OpenThroughDialog("");
    EXPECT_EQ(InfoLines(), before);
    EXPECT_EQ(frm_main->mp1->Length(), length);
    EXPECT_TRUE(frm_main->btn_frame->Enabled());
    EXPECT_TRUE(TakeErrors().empty());
}

TEST(OpenVideo, SecondFileWhileTheFirstPlays)
{
    avitest::AviOptions a;
    a.frames = 250;
    a.width = 48;
    a.height = 32;
    OpenThroughDialog(Fixture("playing.avi", a));
    // The second file is opened without stopping this one, so the player has to give up a running
    // playback by itself.
    frm_main->mp1->Play();   // from the start to the end, in real time
    PumpEvents(300);

    avitest::AviOptions b;
    b.frames = 7;
    b.width = 40;
    b.height = 40;
    // Frame n of the second video is painted as number n + 1000. The first video has only the
    // numbers 0 to 249, so the 1000 read from the panel at the end can only be the second video's
    // frame 0, not a late picture of the first.
    b.painter = [](std::uint32_t n, std::uint32_t w, std::uint32_t h, std::uint8_t* rgb) {
        const auto pic = avitest::RenderFrame(n + 1000, w, h);
        std::copy(pic.begin(), pic.end(), rgb);
    };
    OpenThroughDialog(Fixture("second.avi", b));
    PumpEvents(300);
    EXPECT_TRUE(TakeErrors().empty());
    EXPECT_EQ(frm_main->mp1->Length(), 7);
    EXPECT_EQ(InfoLines()[2], "Frames Count: 7");
    EXPECT_EQ(avitest::FrameNumberFromColour(ShownAt(20, 20)), 1000);
}

TEST(OpenVideo, ZeroRateShowsUnknownAndStillOpens)
{
    avitest::AviOptions o;
    o.frames = 4;
    // With a rate of 0 neither the frame rate nor the length in seconds can be worked out, so both
    // lines must say "unknown", while the frame count does not depend on it.
    o.rate = 0;
    OpenThroughDialog(Fixture("zero_rate.avi", o));
    const auto lines = InfoLines();
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[3], "Samples Per Second: unknown");
    EXPECT_EQ(lines[4], "Time Length (seconds): unknown");
    EXPECT_EQ(lines[2], "Frames Count: 4");
    EXPECT_TRUE(frm_main->btn_frame->Enabled());
    // Takes whatever messages were collected without judging them; this test makes no statement on
    // whether the player reports the rate.
    TakeErrors();
}

// One way a file can be unusable: make() puts it at the given path, and reason is a piece of text
// that both the message and the information list must contain.
struct BadFile {
    const char* name;
    std::function<void(const std::string&)> make;
    const char* reason;
};


// Every case follows the same path: open a good video, fail on the bad one, then compare what was
// replaced with what was kept. The last step opens the good video once more.
TEST(OpenVideo, BadFilesGiveAClearMessageAndKeepTheWindowUsable)
{
    const std::string dir = TestDir("bad");
    avitest::AviOptions good;
    good.frames = 6;
    good.width = 40;
    good.height = 30;
    const std::string goodPath = Fixture("good.avi", good);

    const BadFile cases[] = {
        {"missing.avi", [](const std::string&) {}, "does not exist"},
        {"notavi.avi",
         [](const std::string& p) {
             // These are the first bytes of a zip archive. The blank after \x04 also ends the
             // escape, which would otherwise take in any hexadecimal digits that follow.
             std::ofstream(p, std::ios::binary) << "PK\x03\x04 this is a zip archive, not a video";
         },
         "not an AVI"},
        {"truncated.avi",
         [&](const std::string& p) {
             auto img = avitest::BuildAvi(good);
             const avitest::AviChunk* strl = img.Find("LIST:strl");
             // Keeps 20 bytes of the stream list: 12 for the list's own header and 8 for the
             // header of the first chunk in it, whose data is then gone.
             img.bytes.resize(strl->offset + 20);
             avitest::WriteBytes(p, img.bytes);
         },
         "damaged"},
    };
    for (const BadFile& c : cases) {
        // Reopened for each case, so that there is a loaded video whose player, lines and header
        // values the failure can affect.
        OpenThroughDialog(goodPath);
        ASSERT_TRUE(TakeErrors().empty());
        const int widthBefore = avi_width;

        const std::string path = dir + "/" + c.name;
        c.make(path);
        OpenThroughDialog(path);
        const auto errors = TakeErrors();
        // Exactly one message is expected; a failure reported both by the header reader and by the
        // player would count as two.
        ASSERT_EQ(errors.size(), 1u) << c.name;
        EXPECT_NE(errors[0].find(c.name), std::string::npos) << errors[0];
        EXPECT_NE(errors[0].find(c.reason), std::string::npos) << errors[0];
        const auto lines = InfoLines();
        // The eight lines of the good video are replaced by the heading and the reason.
        ASSERT_EQ(lines.size(), 2u) << c.name;
        EXPECT_EQ(lines[0], "AVI file info:");
        EXPECT_NE(lines[1].find(c.reason), std::string::npos) << lines[1];
        // The earlier video is not left on show; the header state stays as it was.
        EXPECT_THROW(frm_main->mp1->Length(), EMCIDeviceError) << c.name;
        EXPECT_EQ(avi_width, widthBefore);
        // The button keeps the state the good video gave it, just as avi_width stays at 40; a
        // failed opening does not reset them.
        EXPECT_TRUE(frm_main->btn_frame->Enabled());
    }
    // Still usable: a good file opens again.
    OpenThroughDialog(goodPath);
    EXPECT_TRUE(TakeErrors().empty());
    EXPECT_EQ(frm_main->mp1->Length(), 6);
}

// A file with sound and no picture opens like any other: its lines, an empty display panel, and
// a capture that finds no frame.
TEST(OpenVideo, SoundOnlyFileOpensWithItsLinesAndAnEmptyPanel)
{
    QLocale::setDefault(QLocale::c());
    avitest::AviOptions picture;
    picture.frames = 6;
    OpenThroughDialog(Fixture("picture.avi", picture));
    ASSERT_TRUE(TakeErrors().empty());
    // Confirms that a picture was on show, so that the null surface below means it was really
    // taken away.
    ASSERT_NE(frm_main->mp1->VideoSurface(), nullptr);

    avitest::AviOptions o;
    o.video = false;
    o.audio = true;
    o.frames = 10;
    o.audio_tone_hz = 1000;
    OpenThroughDialog(Fixture("voice.avi", o));
    EXPECT_TRUE(TakeErrors().empty());
    const auto lines = InfoLines();
    ASSERT_EQ(lines.size(), 8u);
    // Only the sound stream is there, so the count is 1 and the frame width is listed as 0.
    EXPECT_EQ(lines[5], "Number Of Streams: 1");
    EXPECT_EQ(lines[6], "Single Frame Width: 0");
    EXPECT_TRUE(frm_main->mp1->IsOpen());
    EXPECT_EQ(frm_main->mp1->VideoSurface(), nullptr);
    EXPECT_EQ(frm_main->mp1->Length(), 0);

    // "Get Frames" is clicked with a player length of 0: the list and frame_count must both stay
    // at zero.
    UserClick(frm_main->btn_frame);
    EXPECT_EQ(frm_main->lbAVI->Items()->Count(), 0);
    EXPECT_EQ(frame_count, 0);
}

// ---- the real corpus ------------------------------------------------------------------------

std::string CorpusDir()
{
    return FRAMORIX_CORPUS_DIR;
}

TEST(OpenVideo, CorpusFilesOpenEndToEnd)
{
    const std::string dir = CorpusDir();
    // One file is looked for on behalf of the whole corpus. If it is there, the others are
    // expected too, and a missing one fails the test instead of skipping it.
    if (dir.empty() || !fs::exists(dir + "/uncompressed_dib_bgr24_40x40.avi"))
        GTEST_SKIP() << "the AVI corpus (../shared/corpus/avi) is not here";
    QLocale::setDefault(QLocale::c());
    // A null frames entry means the count is not compared. Only the 548 x 400 video exceeds 350:
    // its height becomes 400 / 548 * 350 = 255.47, cut to 255; the others keep their size.
    struct Case {
        const char* file;
        const char* frames;
        int dispW, dispH;
    } cases[] = {
        {"uncompressed_dib_bgr24_40x40.avi", "Frames Count: 40", 40, 40},
        {"xvid_320x240_mp3_virtualdub_odml.avi", nullptr, 320, 240},
        {"tscc_548x400_mulaw.avi", nullptr, 350, 255},
        {"msvideo1_cram16_148x148.avi", nullptr, 148, 148},
    };
    for (const Case& c : cases) {
        OpenThroughDialog(dir + "/" + c.file);
        EXPECT_TRUE(TakeErrors().empty()) << c.file;
        // The number of lines is settled first, because the next check reads the line at index 2.
        ASSERT_EQ(InfoLines().size(), 8u) << c.file;
        if (c.frames)
            EXPECT_EQ(InfoLines()[2], c.frames) << c.file;
        EXPECT_EQ(disp_width, c.dispW) << c.file;
        EXPECT_EQ(disp_height, c.dispH) << c.file;
    }
    for (const char* bad : {"not_avi_zip_mislabelled.avi"}) {
        OpenThroughDialog(dir + "/" + bad);
        const auto errors = TakeErrors();
        ASSERT_EQ(errors.size(), 1u) << bad;
        EXPECT_NE(errors[0].find(bad), std::string::npos) << errors[0];
        EXPECT_EQ(InfoLines().size(), 2u) << bad;
    }
    // A header list cut short is read as far as it goes; the decoder gives the file up, and the
    // user gets the player's reason for it, naming the file.
    OpenThroughDialog(dir + "/truncated_inside_hdrl_8k.avi");
    const auto errors = TakeErrors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "Cannot play \"truncated_inside_hdrl_8k.avi\": the file is not an AVI video, or its header is damaged.");
    // All eight lines are present although the player failed, unlike the truncated file made in
    // the test above, where the header itself could not be read and two lines remain.
    ASSERT_EQ(InfoLines().size(), 8u);
    EXPECT_EQ(InfoLines()[2], "Frames Count: 51");
    EXPECT_EQ(InfoLines()[6], "Single Frame Width: 96");
}

} // namespace
