// "Get Frames": sampling the open video into the frame store and the frame list, driven through
// the real window with fixtures whose colours tell the frame number.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "main_window/main_window.h"
#include "tests/app/app_test_support.h"
#include "tests/support/avi_writer.h"
#include "vcl/sysutils.h"

namespace {

// Writes a new AVI with the given options into the "capture" folder and hands back its path, so a
// test can pass the result straight to the open dialog.
std::string Fixture(const std::string& name, const avitest::AviOptions& o)
{
    const std::string path = TestDir("capture") + "/" + name;
    avitest::WriteAviFile(path, o);
    return path;
}

// The default size of 32 x 24 is small enough to be captured unscaled, so tests that care only
// about frame numbers leave it alone.
avitest::AviOptions Video(std::uint32_t frames, std::uint32_t width = 32, std::uint32_t height = 24)
{
    avitest::AviOptions o;
    o.frames = frames;
    o.width = width;
    o.height = height;
    return o;
}

// Opens a fixture and checks that it opened cleanly.
void OpenVideo(const std::string& name, const avitest::AviOptions& o)
{
    OpenThroughDialog(Fixture(name, o));
    // TakeErrors returns what has gathered since its last call, so a message an earlier step left
    // uncollected would fail the check here.
    const auto errors = TakeErrors();
    // ASSERT_TRUE returns from this helper, not from the calling test, which goes on after the
    // recorded failure. errors.front() is evaluated only when the check fails, so an empty list is
    // never indexed.
    ASSERT_TRUE(errors.empty()) << errors.front();
}

// Goes through the spin box and the button as a user would. Exceptions from the click end up in
// the handler, so callers follow it with TakeErrors.
void Capture(int rate)
{
    frm_main->se1->SetValue(rate);
    // Setting the spin box must already have changed frame_step. If the value was not taken over,
    // the helper returns before the click and the store keeps its earlier content.
    ASSERT_EQ(frame_step, rate);
    UserClick(frm_main->btn_frame);
}

// TColor keeps red in the low byte, green in the next and blue in the third: 0x2A5C9E gives red
// 0x9E, green 0x5C, blue 0x2A. ColorToRGB comes first so that a system colour is turned into real
// components before the bytes are split.
avitest::Rgb PixelOf(TBitmap* picture, int x, int y)
{
    const TColor c = ColorToRGB(picture->Canvas()->Pixel(x, y));
    return avitest::Rgb{static_cast<std::uint8_t>(c & 0xFF), static_cast<std::uint8_t>((c >> 8) & 0xFF),
                        static_cast<std::uint8_t>((c >> 16) & 0xFF)};
}

// Reads one pixel, the centre, and turns its colour back into the number the fixture was painted
// with. It tells which frame a picture came from, but nothing about the picture's other pixels.
int FrameShownBy(TBitmap* picture)
{
    return avitest::FrameNumberFromColour(PixelOf(picture, picture->Width() / 2, picture->Height() / 2));
}

// The list and the store agree: item i is "Frame i" with frames[i]; the slots after the last
// picture are empty.
void ExpectListMatchesStore(int expectedCount)
{
    // The counts are asserted rather than expected because the loops below index the list and the
    // store with them.
    ASSERT_EQ(frame_count, expectedCount);
    TListBox* list = frm_main->lbAVI;
    ASSERT_EQ(list->Items()->Count(), expectedCount);
    for (int i = 0; i < expectedCount; ++i) {
        EXPECT_EQ(list->Items()->Strings(i), "Frame " + IntToStr(i));
        ASSERT_NE(frames[i], nullptr) << i;
        // Compares addresses: the list item must refer to the very bitmap held in the store, not
        // to a copy that looks the same.
        EXPECT_EQ(list->Items()->Objects(i), frames[i]) << i;
    }
    for (int i = expectedCount; i < frame_slots; ++i)
        EXPECT_EQ(frames[i], nullptr) << i;
    // No item may be selected after a capture, so a test that selects one has to call this before
    // the selection or after the next capture.
    EXPECT_EQ(list->ItemIndex(), -1);
}

// `pictures` is frames divided by rate, rounded up, and limited to the 201 slots of the store.
struct SamplingCase {
    const char* name;
    std::uint32_t frames;
    int rate;
    int pictures;
};

TEST(Sampling, PicturesFollowTheRateAndTheStoreLimit)
{
    // Positions start at 0 and step by the rate while they are below the length. Ten frames at
    // rate 10 give position 0 alone, an eleventh frame adds position 10, and 100 frames at rate 3
    // end with position 99 as picture 33.
    const SamplingCase cases[] = {
        {"hundred_rate3", 100, 3, 34},
        {"one_frame", 1, 1, 1},
        {"ten_rate10", 10, 10, 1},
        {"eleven_rate10", 11, 10, 2},
        {"full_store", 201, 1, 201},
        {"beyond_store", 250, 1, 201},
    };
    for (const SamplingCase& c : cases) {
        SCOPED_TRACE(c.name);
        OpenVideo(std::string(c.name) + ".avi", Video(c.frames));
        Capture(c.rate);
        EXPECT_TRUE(TakeErrors().empty());
        ExpectListMatchesStore(c.pictures);
        for (int i = 0; i < frame_count; ++i)
            EXPECT_EQ(FrameShownBy(frames[i]), i * c.rate) << "Frame " << i;
    }
    // The capture stopped at the last slot: position 201 was never asked for.
    EXPECT_EQ(frm_main->mp1->Position(), 200);
}

// Players may differ on a video without frames, so the test first finds out whether one opens and
// is skipped if not.
TEST(Sampling, VideoOfLengthZeroGivesNoPicture)
{
    OpenThroughDialog(Fixture("empty.avi", Video(0)));
    const auto errors = TakeErrors();
    bool opened = errors.empty();
    if (opened) {
        // Opening may report nothing and asking for the length still throw; both count as not
        // opened.
        try {
            opened = frm_main->mp1->Length() == 0;
        } catch (const std::exception&) {
            opened = false;
        }
    }
    if (!opened)
        GTEST_SKIP() << "the player does not open a video without frames"
                     << (errors.empty() ? std::string() : ": " + errors.front());
    // A first capture on another video fills the store, so emptying it shows.
    OpenVideo("before_empty.avi", Video(4));
    Capture(1);
    ASSERT_EQ(frame_count, 4);
    // Opening another video leaves the store as it was, so it is the capture after this that has
    // to bring the count from 4 to 0.
    OpenThroughDialog(Fixture("empty.avi", Video(0)));
    ASSERT_TRUE(TakeErrors().empty());
    Capture(1);
    EXPECT_TRUE(TakeErrors().empty());
    ExpectListMatchesStore(0);
}

TEST(Sampling, SecondCaptureStartsAfresh)
{
    OpenVideo("twice.avi", Video(20));
    Capture(2);
    ExpectListMatchesStore(10);
    // Selects an item and scrolls down first. Without that, the later checks for no selection and
    // a top index of 0 would hold even if the capture reset nothing.
    frm_main->lbAVI->SetItemIndex(3);
    ASSERT_EQ(frm_main->lbAVI->ItemIndex(), 3);
    frm_main->lbAVI->SetTopIndex(4);
    ASSERT_GT(frm_main->lbAVI->TopIndex(), 0);

    // The pictures of the first capture are released here (a leak checker sees any that is not).
    Capture(3);
    EXPECT_TRUE(TakeErrors().empty());
    // Twenty frames at rate 3 give positions 0, 3, up to 18, which is seven pictures where the
    // first capture had ten; slots 7 to 9 must therefore be null again.
    ExpectListMatchesStore(7);
    EXPECT_EQ(frm_main->lbAVI->TopIndex(), 0);
    for (int i = 0; i < frame_count; ++i)
        EXPECT_EQ(FrameShownBy(frames[i]), 3 * i) << "Frame " << i;
}

// A play in progress when the capture starts does not disturb the sampled positions, and the
// player's plays return at once again afterwards.
TEST(Sampling, CaptureWhileThePlayerPlays)
{
    // The video is long enough to be still playing after the 200 ms below, which the mode check
    // confirms before the capture starts.
    OpenVideo("playing.avi", Video(250));
    frm_main->mp1->Play();
    PumpEvents(200);
    ASSERT_EQ(frm_main->mp1->Mode(), mpPlaying);
    Capture(10);
    EXPECT_TRUE(TakeErrors().empty());
    ExpectListMatchesStore(25);
    for (int i = 0; i < frame_count; ++i)
        EXPECT_EQ(FrameShownBy(frames[i]), 10 * i) << "Frame " << i;
    EXPECT_FALSE(frm_main->mp1->Wait());
    // Had the old play gone on, the position would move during this time. It must stay at 240, the
    // last of the 25 sampled positions.
    PumpEvents(50);
    EXPECT_EQ(frm_main->mp1->Position(), 240);
}

TEST(Sampling, AnotherVideoEmptiesTheListAndTheNextCaptureReplacesThePictures)
{
    OpenVideo("first_video.avi", Video(6));
    Capture(1);
    ExpectListMatchesStore(6);
    // Kept for comparing addresses while the store still holds the picture; it is not used after
    // the second capture.
    TBitmap* const oldFirst = frames[0];

    avitest::AviOptions other = Video(9, 40, 30);
    // Paints frame n in the colours of frame n + 1000. The first video has numbers 0 to 5, so a
    // picture left over from it cannot pass for one of the second.
    other.painter = [](std::uint32_t n, std::uint32_t w, std::uint32_t h, std::uint8_t* rgb) {
        const auto pic = avitest::RenderFrame(n + 1000, w, h);
        std::copy(pic.begin(), pic.end(), rgb);
    };
    OpenVideo("second_video.avi", other);
    // The list is empty while the store keeps the earlier pictures until the next capture.
    EXPECT_EQ(frm_main->lbAVI->Items()->Count(), 0);
    EXPECT_EQ(frame_count, 6);
    EXPECT_EQ(frames[0], oldFirst);

    // Nine frames at rate 4 are sampled at 0, 4 and 8, which read back as 1000, 1004 and 1008.
    Capture(4);
    EXPECT_TRUE(TakeErrors().empty());
    ExpectListMatchesStore(3);
    for (int i = 0; i < frame_count; ++i) {
        EXPECT_EQ(frames[i]->Width(), 40);
        EXPECT_EQ(frames[i]->Height(), 30);
        EXPECT_EQ(FrameShownBy(frames[i]), 1000 + 4 * i) << "Frame " << i;
    }
}

// Source size and the size expected in the store. A longer side above 350 is brought down to 350
// and the other side follows in proportion: 200 x 400 becomes 175 x 350.
struct SizeCase {
    std::uint32_t width, height;
    int dispWidth, dispHeight;
};

TEST(Sampling, PicturesAreTheDisplaySizeIn24Bits)
{
    const SizeCase cases[] = {
        {32, 24, 32, 24},
        {700, 100, 350, 50},
        {200, 400, 175, 350},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        OpenVideo("size.avi", Video(3, c.width, c.height));
        Capture(1);
        ASSERT_EQ(frame_count, 3);
        for (int i = 0; i < frame_count; ++i) {
            EXPECT_EQ(frames[i]->Width(), c.dispWidth);
            EXPECT_EQ(frames[i]->Height(), c.dispHeight);
            EXPECT_EQ(frames[i]->PixelFormat(), pf24bit);
            EXPECT_EQ(FrameShownBy(frames[i]), i);
        }
    }
}

// A video larger than the display panel is captured whole: every pixel, including those beyond
// the panel's right and bottom edges, is the frame's own.
TEST(Sampling, VideoLargerThanThePanelIsCapturedWhole)
{
    // Both sides stay below 350, so the picture is not scaled and can be compared with the source
    // pixel for pixel.
    OpenVideo("larger.avi", Video(5, 340, 300));
    ASSERT_EQ(disp_width, 340);
    ASSERT_EQ(disp_height, 300);
    // If the panel were as large as the video, the test would prove nothing about the part beyond
    // its edges.
    ASSERT_LT(frm_main->DP->Width(), disp_width);
    ASSERT_LT(frm_main->DP->Height(), disp_height);
    Capture(2);
    ASSERT_EQ(frame_count, 3);
    for (int i = 0; i < frame_count; ++i) {
        const std::uint32_t n = static_cast<std::uint32_t>(2 * i);
        // Counts each mismatch but reports just the first three, so one wrong frame does not fill
        // the log with up to 102000 lines.
        int wrong = 0;
        for (int y = 0; y < 300; ++y)
            for (int x = 0; x < 340; ++x)
                if (!(PixelOf(frames[i], x, y) == avitest::FramePixel(n, x, y, 340, 300)) && wrong++ < 3)
                    ADD_FAILURE() << "Frame " << i << " pixel " << x << "," << y;
        EXPECT_EQ(wrong, 0) << "Frame " << i;
    }
}

TEST(Sampling, WithoutDeviceTheMessageReachesTheHandlerAndTheStoreIsEmpty)
{
    OpenVideo("before_failure.avi", Video(5));
    Capture(1);
    ASSERT_EQ(frame_count, 5);

    const std::string bad = TestDir("capture") + "/not_a_video.avi";
    // The temporary stream is destroyed at the end of the statement, which closes the file before
    // the dialog opens it. The space after \x04 also ends the escape; a letter "a" directly behind
    // it would be read as another hex digit.
    std::ofstream(bad, std::ios::binary) << "PK\x03\x04 an archive, not a video";
    OpenThroughDialog(bad);
    // Takes the message of the failed opening away, so the later call returns the capture's
    // message alone.
    ASSERT_EQ(TakeErrors().size(), 1u);
    ASSERT_TRUE(frm_main->btn_frame->Enabled());

    UserClick(frm_main->btn_frame);
    const auto errors = TakeErrors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("No MCI device open"), std::string::npos) << errors[0];
    // The five pictures of the earlier capture must be gone although this capture failed.
    ExpectListMatchesStore(0);
}

TEST(Sampling, PreviewButtonKeepsItsState)
{
    OpenVideo("preview_state.avi", Video(4));
    // Tries both states and goes back to disabled, so a capture that simply enabled or disabled
    // the button would be noticed.
    for (bool enabled : {false, true, false}) {
        frm_main->btn_prev->SetEnabled(enabled);
        Capture(1);
        EXPECT_EQ(frame_count, 4);
        EXPECT_EQ(frm_main->btn_prev->Enabled(), enabled);
    }
    // The main window is shared with other tests, so the button is left enabled.
    frm_main->btn_prev->SetEnabled(true);
}

} // namespace
