// Key frames from the containers' indexes, the moves by frame, key frame and typed position with
// the position label, and the samplings by key frame and by scene change, through the devices and
// the real main window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <utility>
#include <random>
#include <string>
#include <vector>

#include <QApplication>
#include <QImage>
#include <QTimer>

#include "a_find/a_find.h"
#include "a_goto/a_goto.h"
#include "main_window/main_window.h"
#include "mci/media_device.h"
#include "tests/app/app_test_support.h"
#include "tests/app/find_fixtures.h"
#include "tests/app/frames_out_support.h"
#include "tests/support/media_writer.h"

namespace {

// Starting from -1 lets a key at frame 0 be listed too, and the loop ends at the -1 the device
// gives when no later key exists. The callers here first wait until the frame count is final, so
// the list covers the whole file.
std::vector<int> DeviceKeyFrames(const mci::MediaDevice& dev)
{
    std::vector<int> keys;
    for (int k = dev.NextKeyFrame(-1); k >= 0; k = dev.NextKeyFrame(k))
        keys.push_back(k);
    return keys;
}

TEST(KeyFrames, DevicesListTheIndexKeysInPresentationOrder)
{
    // Clips whose encoder the installed FFmpeg lacks are passed over, so the test checks as many
    // formats as the machine can write.
    for (const KeyClip& c : kKeyClips) {
        SCOPED_TRACE(c.name);
        if (!avitest::HasMediaEncoder(c.encoder))
            continue;
        const std::string path = MakeKeyClip(c, 45);
        const std::vector<int> truth = DecodedKeyFrames(path);
        ASSERT_FALSE(truth.empty());
        // Only presence is checked for the forced keys, because an encoder may put in further keys
        // of its own.
        for (int f : c.forced)
            EXPECT_NE(std::find(truth.begin(), truth.end(), f), truth.end()) << "forced key " << f;
        auto dev = mci::CreateMediaDevice(path);
        ASSERT_EQ(dev->Open(path), mci::DeviceError::None);
        // The count can still grow after Open. Waiting for frame FrameCount() asks for the first
        // one beyond those known so far, and the loop repeats until the count is final, since the
        // comparisons below need the complete list.
        while (!dev->FrameCountFinal())
            dev->WaitForFrame(dev->FrameCount(), 1000);
        EXPECT_EQ(DeviceKeyFrames(*dev), truth);
        for (int n = 0; n < dev->FrameCount(); ++n) {
            const bool key = std::find(truth.begin(), truth.end(), n) != truth.end();
            EXPECT_EQ(dev->IsKeyFrame(n), key) << n;
            // lower_bound gives the first key at or after n, so the entry before it is strictly
            // earlier than n. With keys 0, 12 and 24, n = 12 expects 0, n = 13 expects 12, and n =
            // 0 expects -1.
            const auto before = std::lower_bound(truth.begin(), truth.end(), n);
            EXPECT_EQ(dev->PreviousKeyFrame(n), before == truth.begin() ? -1 : *(before - 1)) << n;
        }
        EXPECT_EQ(dev->NextKeyFrame(truth.back()), -1);
        // Listing them decoded nothing.
        EXPECT_EQ(dev->Stats().packets_decoded, 0);
    }
}

TEST(KeyFrames, EachKeyDecodesAloneAndShowsWhatDecodingAllShows)
{
    // Each clip is taken by value because its group length and forced keys are changed below, and
    // the shared table must stay as it is for the other tests.
    for (KeyClip c : kKeyClips) {
        SCOPED_TRACE(c.name);
        if (!avitest::HasMediaEncoder(c.encoder))
            continue;
        // Groups longer than a decoder on many frame threads runs ahead.
        c.gop = std::max(c.gop, 40);
        // A forced key would cut a group short and undo the minimum length just set.
        c.forced = {};
        // With groups of 40, 121 frames reach just far enough for a key at frame 120, after those
        // at 0, 40 and 80.
        const std::string path = MakeKeyClip(c, 121);
        auto all = mci::CreateMediaDevice(path);
        auto keys_only = mci::CreateMediaDevice(path);
        ASSERT_EQ(all->Open(path), mci::DeviceError::None);
        ASSERT_EQ(keys_only->Open(path), mci::DeviceError::None);
        while (!keys_only->FrameCountFinal())
            keys_only->WaitForFrame(keys_only->FrameCount(), 1000);
        const std::vector<int> keys = DeviceKeyFrames(*keys_only);
        // Nothing after the last key is compared, so the reference pictures stop there.
        std::vector<QImage> want(static_cast<std::size_t>(keys.back()) + 1);
        for (int n = 0; n <= keys.back(); ++n) {
            ASSERT_EQ(all->ShowFrame(n), mci::DeviceError::None) << n;
            // copy() gives each entry pixels of its own, so a later ShowFrame on the device cannot
            // change a picture already kept.
            want[static_cast<std::size_t>(n)] = all->Picture().copy();
        }
        std::int64_t after_first = 0;
        for (int k : keys) {
            ASSERT_EQ(keys_only->ShowFrame(k), mci::DeviceError::None) << k;
            EXPECT_TRUE(keys_only->Picture() == want[static_cast<std::size_t>(k)]) << k;
            // The packet count is noted after the first key so that what the decoder reads ahead
            // at its start stays out of the sum below. With four keys the remaining difference
            // must be exactly 3.
            if (k == keys.front())
                after_first = keys_only->Stats().packets_decoded;
        }
        // The first key may bring the packets its decoder holds back (on frame threads many);
        // in the containers each later one far from the one before decodes only itself.
        if (std::string(c.format) != "avi") {
            EXPECT_EQ(keys_only->Stats().packets_decoded - after_first, static_cast<std::int64_t>(keys.size()) - 1);
        }
        // Stepping on from a key frame reached so goes on exactly.
        ASSERT_EQ(keys_only->ShowFrame(keys[1] + 1), mci::DeviceError::None);
        // The reference pictures end at the last key, so this frame is among them only when a
        // third key follows the second.
        EXPECT_TRUE(keys_only->Picture() == want[static_cast<std::size_t>(keys[1]) + 1]);
    }
}

// The keys run from 0 to 11988 in steps of 12, and 201 picks leave 200 gaps averaging 59.94. Picks
// can only fall on multiples of 12, so gaps of 48 and 60 pass the tolerance of 12, while 72 is off
// by 12.06 and fails.
TEST(KeyFrames, SpreadKeepsEndsAndEvenSteps)
{
    std::vector<std::int64_t> keys;
    for (int i = 0; i < 1000; ++i)
        keys.push_back(i * 12);
    const auto picks = SpreadFrames(keys, 201);
    ASSERT_EQ(picks.size(), 201u);
    EXPECT_EQ(picks.front(), 0);
    EXPECT_EQ(picks.back(), 999 * 12);
    for (std::size_t i = 1; i < picks.size(); ++i)
        EXPECT_NEAR(static_cast<double>(picks[i] - picks[i - 1]), 999.0 * 12 / 200, 12.0) << i;
    // A list no longer than the limit comes back whole; a limit of 2 keeps just the two ends.
    EXPECT_EQ(SpreadFrames({3, 9}, 201), (std::vector<std::int64_t>{3, 9}));
    EXPECT_EQ(SpreadFrames({1, 2, 3, 4, 5}, 2), (std::vector<std::int64_t>{1, 5}));
}

TEST(GoTo, TypedPositions)
{
    // value is a frame number for Frame and milliseconds for Time, and is always a magnitude with
    // the sign kept apart in negative: "-0:01" is true and 1000. Fractions finer than a
    // millisecond are rounded to the nearest, so 0.0004 s gives 0 and 0.0005 s gives 1.
    struct Case {
        const char* text;
        TTypedPosition::Kind kind;
        bool negative;
        std::int64_t value;
    };
    const Case cases[] = {
        {"62", TTypedPosition::Frame, false, 62},
        {" 0 ", TTypedPosition::Frame, false, 0},
        {"1:02.5", TTypedPosition::Time, false, 62500},
        {"00:01:02.500", TTypedPosition::Time, false, 62500},
        {"62.5s", TTypedPosition::Time, false, 62500},
        {"62s", TTypedPosition::Time, false, 62000},
        {"1:00:00", TTypedPosition::Time, false, 3600000},
        {"0.0004s", TTypedPosition::Time, false, 0},
        {"0.0005s", TTypedPosition::Time, false, 1},
        {"-5", TTypedPosition::Frame, true, 5},
        {"-0:01", TTypedPosition::Time, true, 1000},
        {"", TTypedPosition::Invalid, false, 0},
        {"abc", TTypedPosition::Invalid, false, 0},
        {"62.5", TTypedPosition::Invalid, false, 0},   // neither a whole frame nor a time
        {"1:60", TTypedPosition::Invalid, false, 0},
        {"1:02:03:04", TTypedPosition::Invalid, false, 0},
        {"s", TTypedPosition::Invalid, false, 0},
        {"1::2", TTypedPosition::Invalid, false, 0},
        {"12x", TTypedPosition::Invalid, false, 0},
    };
    for (const Case& c : cases) {
        const TTypedPosition p = ParsePosition(c.text);
        EXPECT_EQ(p.kind, c.kind) << c.text;
        // For refused text only the kind counts; the false and 0 in those rows are fillers.
        if (p.kind != TTypedPosition::Invalid) {
            EXPECT_EQ(p.negative, c.negative) << c.text;
            EXPECT_EQ(p.value, c.value) << c.text;
        }
    }
    EXPECT_EQ(PositionText(1234, 62500, true), "Frame 1234  00:01:02.500  key");
    EXPECT_EQ(PositionText(7, 280, false), "Frame 7  00:00:00.280");
}

// The answer is prepared before the click, because the click is what brings the dialog up. The
// ASSERT at the end leaves only this helper, so a calling test carries on after a failure here.
void OpenInWindow(const std::string& path)
{
    AnswerOpenDialog(path);
    UserClick(frm_main->btn_open);
    PumpEvents(100);
    ASSERT_TRUE(TakeErrors().empty());
}

std::string Label() { return frm_main->lbl_position->Caption(); }

// Types `text` into Go to Frame and presses OK; returns the window's message ("" where it closed).
std::string GoTo(const std::string& text)
{
    std::string message;
    bool closed_by_test = false;
    // The timer is set before the key press because the press opens a modal window and returns
    // only once that has closed; the lambda runs inside the window's own event loop. It holds this
    // function's locals by reference, so it must run before GoTo returns.
    QTimer::singleShot(50, [&] {
        frm_goto->ed_position->SetText(text);
        frm_goto->btn_ok->Click();
        // A refused position leaves the window open without mrOk. The message is read first, and
        // then Cancel closes the window so that the key press below can return.
        if (frm_goto->ModalResult() != mrOk) {
            message = frm_goto->lbl_message->Caption();
            closed_by_test = true;
            frm_goto->btn_cancel->Click();
        }
    });
    PressKey(frm_main->lbAVI, Qt::Key_J, true, false);
    if (!closed_by_test) {
        EXPECT_EQ(message, "");
    }
    return message;
}

// The columns of the tool bar strip where dark (text) pixels are drawn: first and last, or -1.
std::pair<int, int> TextColumnsInToolBar()
{
    PumpEvents(50);
    std::unique_ptr<TBitmap> shot(GrabMainWindow(Rect(0, 0, frm_main->ClientWidth(), frm_main->ToolBar1->Height())));
    int first = -1, last = -1;
    // Columns form the outer loop, so the first hit is the leftmost dark column and the last one
    // written is the rightmost.
    for (int x = 0; x < shot->Width(); ++x)
        for (int y = 0; y < shot->Height(); ++y) {
            const TColor c = ColorToRGB(shot->Canvas()->Pixel(x, y));
            // The sum of the three channels runs from 0 to 765, so the limit of 150 means an
            // average below 50 per channel. Adding them makes their byte order irrelevant.
            const int sum = (c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF);
            if (sum < 150 && x >= 385) {   // the tool bar's own buttons end at 380
                if (first < 0)
                    first = x;
                last = x;
            }
        }
    return {first, last};
}

TEST(Navigation, LabelFollowsStepsKeyStepsJumpsAndPlay)
{
    if (!avitest::HasMediaEncoder("libx264"))
        GTEST_SKIP() << "no libx264";
    const KeyClip& c = kKeyClips[0];
    // The main window is shared between tests, so a video left open by an earlier one has to go
    // before the strip can be expected blank.
    frm_main->mp1->Close();
    EXPECT_EQ(TextColumnsInToolBar().first, -1) << "blank without a video";
    OpenInWindow(MakeKeyClip(c, 45));
    frm_main->lbAVI->SetFocus();
    EXPECT_EQ(Label(), "Frame 0  00:00:00.000  key");
    // Drawn in the tool bar's empty strip, right of the Exit button.
    const auto columns = TextColumnsInToolBar();
    EXPECT_GE(columns.first, 390);
    EXPECT_LT(columns.second, 585);
    EXPECT_GT(columns.second - columns.first, 80);
    PressKey(frm_main->lbAVI, Qt::Key_Period, false, false);
    EXPECT_EQ(Label(), "Frame 1  00:00:00.040");
    PressKey(frm_main->lbAVI, Qt::Key_Comma, false, false);
    EXPECT_EQ(Label(), "Frame 0  00:00:00.000  key");
    PressKey(frm_main->lbAVI, Qt::Key_Comma, false, false);   // nothing before frame 0
    EXPECT_EQ(frm_main->mp1->CurrentFrame(), 0);

    const std::vector<int> keys = DecodedKeyFrames(frm_main->mp1->FileName());
    ASSERT_GE(keys.size(), 3u);
    for (std::size_t i = 1; i < keys.size(); ++i) {
        PressKey(frm_main->lbAVI, Qt::Key_Right, true, false);
        EXPECT_EQ(frm_main->mp1->CurrentFrame(), keys[i]);
        // The clip shows one frame every 40 ms, so frame number times 40 is the time on the label.
        EXPECT_EQ(Label(), PositionText(keys[i], keys[i] * 40, true));
    }
    PressKey(frm_main->lbAVI, Qt::Key_Right, true, false);   // past the last key: stays
    EXPECT_EQ(frm_main->mp1->CurrentFrame(), keys.back());
    PressKey(frm_main->lbAVI, Qt::Key_Left, true, false);
    EXPECT_EQ(frm_main->mp1->CurrentFrame(), keys[keys.size() - 2]);

    // Go to Frame: a number, each form of a time, and what it refuses.
    EXPECT_EQ(GoTo("23"), "");
    EXPECT_EQ(Label(), "Frame 23  00:00:00.920");
    EXPECT_EQ(GoTo("0:01.1"), "");   // 1.1 s: frame 27 is on show
    // 1100 / 40 is 27.5, and frame 27 is on show from 1080 to 1120 ms. In the same way 1.5 s is
    // 37.5 frames and lands on 37.
    EXPECT_EQ(frm_main->mp1->CurrentFrame(), 27);
    EXPECT_EQ(GoTo("00:00:00.400"), "");
    EXPECT_EQ(frm_main->mp1->CurrentFrame(), 10);
    EXPECT_EQ(GoTo("1.5s"), "");
    EXPECT_EQ(frm_main->mp1->CurrentFrame(), 37);
    // The 45 frames are numbered 0 to 44, so 45 is the first number refused, and 45 * 40 = 1800 ms
    // is likewise the first time refused.
    EXPECT_NE(GoTo("45"), "");
    EXPECT_NE(GoTo("1.8s"), "");   // the video runs 1.8 s
    EXPECT_NE(GoTo("-1"), "");
    EXPECT_NE(GoTo("ten"), "");
    // None of the four refusals moved the video from where 1.5 s had put it.
    EXPECT_EQ(frm_main->mp1->CurrentFrame(), 37);
    EXPECT_EQ(GoTo("44"), "");
    EXPECT_EQ(Label(), "Frame 44  00:00:01.760");

    // In the spin edit the keys are its text's.
    frm_main->se1->SetFocus();
    // The same comma steps back a frame when the list has the focus; here the video must stay on
    // 44.
    PressKey(frm_main->se1, Qt::Key_Comma, false, false);
    EXPECT_EQ(frm_main->mp1->CurrentFrame(), 44);

    // Playing: the label keeps up, and a step pauses first.
    frm_main->mp1->SetStartPos(0);
    frm_main->mp1->SetEndPos(44);
    frm_main->mp1->Play();
    PumpEvents(300);
    const std::int64_t during = frm_main->mp1->CurrentFrame();
    EXPECT_GT(during, 0);
    // rfind with position 0 tests for a prefix. The two spaces after the number keep "Frame 4"
    // from matching "Frame 44", and the time is left out because the frame reached while playing
    // varies.
    EXPECT_EQ(Label().rfind("Frame " + std::to_string(during) + "  ", 0), 0u) << Label();
    frm_main->lbAVI->SetFocus();
    PressKey(frm_main->lbAVI, Qt::Key_Period, false, false);
    EXPECT_NE(frm_main->mp1->Mode(), mpPlaying);
    const std::int64_t stepped = frm_main->mp1->CurrentFrame();
    // Events are pumped once more so that playback still running would show as a changed frame.
    PumpEvents(200);
    EXPECT_EQ(frm_main->mp1->CurrentFrame(), stepped);
    EXPECT_EQ(Label().rfind("Frame " + std::to_string(stepped) + "  ", 0), 0u) << Label();

    frm_main->mp1->Close();
    EXPECT_EQ(Label(), "");
}

TEST(Navigation, KeyFrameSamplingTakesEveryKey)
{
    for (const KeyClip& c : kKeyClips) {
        SCOPED_TRACE(c.name);
        if (!avitest::HasMediaEncoder(c.encoder))
            continue;
        OpenInWindow(MakeKeyClip(c, 45));
        PressKey(frm_main->lbAVI, Qt::Key_K, true, false);
        EXPECT_TRUE(TakeErrors().empty());
        const std::vector<int> keys = DecodedKeyFrames(frm_main->mp1->FileName());
        // This has to be an ASSERT, since the loop below uses the row number as an index into
        // keys.
        ASSERT_EQ(frame_count, static_cast<int>(keys.size()));
        ASSERT_EQ(frm_main->lbAVI->Items()->Count(), frame_count);
        for (int i = 0; i < frame_count; ++i) {
            EXPECT_EQ(frame_source[i], keys[static_cast<std::size_t>(i)]);
            // The caption numbers the sample and not its place in the video, which is held in
            // frame_source.
            EXPECT_EQ(frm_main->lbAVI->Items()->Strings(i), "Frame " + std::to_string(i));
            EXPECT_NE(frm_main->SampleHint(i).find(", key frame"), std::string::npos) << frm_main->SampleHint(i);
        }
    }
}

TEST(Scenes, DetectorFindsEveryCutAndNoMotion)
{
    if (!avitest::HasMediaEncoder("libx264"))
        GTEST_SKIP() << "no libx264";
    const std::string path = MakeSceneVideo();
    auto dev = mci::CreateMediaDevice(path);
    ASSERT_EQ(dev->Open(path), mci::DeviceError::None);
    int sw = 0, sh = 0;
    SketchSizeFor(kW, kH, sw, sh);
    EXPECT_EQ(sw, 16);
    EXPECT_EQ(sh, 16);
    // The size is set before the first ShowFrame, so every sketch the loop reads is made at 16 by
    // 16.
    dev->SetSketchSize(sw, sh);
    for (TSceneSensitivity s : {TSceneSensitivity::Low, TSceneSensitivity::Normal, TSceneSensitivity::High}) {
        SCOPED_TRACE(SensitivityName(s));
        // The detector judges frames in sequence, so each sensitivity gets a new one, while the
        // device is reused and goes back to frame 0. All three must find the same scenes.
        TSceneDetector detector(s);
        std::vector<int> found;
        for (int n = 0; n < dev->FrameCount(); ++n) {
            ASSERT_EQ(dev->ShowFrame(n), mci::DeviceError::None);
            const QImage& sketch = dev->Sketch();
            ASSERT_EQ(sketch.format(), QImage::Format_Grayscale8);
            std::vector<std::uint8_t> luma;
            // QImage pads its rows to a multiple of four bytes, so they are copied one by one to
            // give the detector width * height bytes without gaps.
            for (int y = 0; y < sketch.height(); ++y)
                luma.insert(luma.end(), sketch.constScanLine(y), sketch.constScanLine(y) + sketch.width());
            if (detector.Take(luma, sketch.width(), sketch.height()))
                found.push_back(n);
        }
        ExpectScenes(found);
    }
}

TEST(Scenes, SamplingFillsTheListWithEachScenesFirstFrame)
{
    if (!avitest::HasMediaEncoder("libx264"))
        GTEST_SKIP() << "no libx264";
    OpenInWindow(MakeSceneVideo());
    PressKey(frm_main->lbAVI, Qt::Key_G, true, true);
    EXPECT_TRUE(TakeErrors().empty());
    // The sampled frame numbers are copied from the global array into a vector so that the same
    // check serves both the detector and the window.
    std::vector<int> found(frame_source, frame_source + frame_count);
    ExpectScenes(found);
    ASSERT_EQ(frm_main->lbAVI->Items()->Count(), frame_count);
    // The pictures are the frames themselves, not their sketches.
    EXPECT_EQ(frames[1]->Width(), kW);
    const std::string hint = frm_main->SampleHint(0);
    EXPECT_NE(hint.find("; scene of 40 frames"), std::string::npos) << hint;
    EXPECT_NE(hint.find(", key frame"), std::string::npos) << hint;
    // The display panel shows whole pictures again.
    EXPECT_EQ(frm_main->mp1->DisplayRect().Width(), kW);
}

} // namespace
