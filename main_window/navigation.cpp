// The main window's moves through the video (frames, key frames, a typed position), the label
// that says where the video stands, and the samplings by key frame and by scene change.
#include "main_window/main_window.h"

#include <algorithm>
#include <memory>

#include "a_export/a_export.h"
#include "a_find/a_find.h"
#include "a_goto/a_goto.h"
#include "a_progress/a_progress.h"
#include "main_window/open_messages.h"
#include "vcl/inifiles.h"
#include "vcl/sysutils.h"
#include "winapi/windows.h"

namespace {

// The tool bar's empty strip, right of the Exit button, in the window's client coordinates.
constexpr int position_left = 390;
constexpr int position_right = 585;
// Limit passed with each wait for the frame count in StepKeyFrame; between two waits the progress
// is stepped, so a cancel is noticed there.
constexpr int count_wait_ms = 50;

const char* const settings_section = "Scenes";
const char* const settings_key = "Sensitivity";

// The caption is also the key by which mi_sensitivityClick finds the menu item again, so the
// captions must stay distinct from one another and from the other items of pm_frames.
struct SensitivityItem {
    TSceneSensitivity value;
    const char* caption;
};
const SensitivityItem sensitivity_items[] = {
    {TSceneSensitivity::Low, "Cut Sensitivity: Low"},
    {TSceneSensitivity::Normal, "Cut Sensitivity: Normal"},
    {TSceneSensitivity::High, "Cut Sensitivity: High"},
};

// Opens the ini file anew for each call and hands it to the caller. The sensitivity is kept in no
// field, so what mi_sensitivityClick writes reaches the next reader through the file.
std::unique_ptr<TIniFile> Settings()
{
    return std::make_unique<TIniFile>(UserConfigFileName("framorix.ini"));
}

TSceneSensitivity SavedSensitivity()
{
    // Normal stands on both sides: as the text read when the key is missing, and as the value s
    // holds before the name is looked up.
    TSceneSensitivity s = TSceneSensitivity::Normal;
    SensitivityFromName(Settings()->ReadString(settings_section, settings_key, "normal"), &s);
    return s;
}

// The last frame shown by `ms`, found by the player's frame times.
std::int64_t FrameAtTime(const TMediaPlayer* player, std::int64_t count, std::int64_t ms)
{
    // Binary search that needs frame times in rising order; lo to hi is the range still in
    // question. With frames at 0, 40, 80 and 120 ms and ms = 100, mid is 2 (80 fits, lo = 2), then
    // 3 (120 is too late, hi = 2), and the answer is 2. A time before the first frame, or a count
    // of 0, gives 0.
    std::int64_t lo = 0, hi = count - 1;
    while (lo < hi) {
        // The middle is rounded up because lo = mid must make progress: with lo = 4 and hi = 5 a
        // middle rounded down would be 4 again and the loop would not end.
        const std::int64_t mid = lo + (hi - lo + 1) / 2;
        if (player->FrameTimeMs(mid) <= ms)
            lo = mid;
        else
            hi = mid - 1;
    }
    return lo;
}

} // namespace

// Adds the position label and the sampling and sensitivity menu items in code. ToolBar1, mp1 and
// pm_frames must exist before the call, since all three are used at once.
void Tfrm_main::MakeNavigation()
{
    lbl_position = new TLabel(this);
    lbl_position->SetName("lbl_position");
    lbl_position->SetParent(ToolBar1);
    lbl_position->SetAutoSize(false);
    lbl_position->SetTransparent(true);
    lbl_position->SetCaption("");
    // The label is a child of the tool bar, while position_left and the centring are reckoned in
    // the window's coordinates. Taking off the bar's own place and its client offset turns them
    // into the bar's coordinates.
    const TPoint origin = ToolBar1->ClientOffset();
    const int height = 13;
    lbl_position->SetBounds(position_left - ToolBar1->Left() - origin.X,
                            (ToolBar1->Height() - height) / 2 - ToolBar1->Top() - origin.Y, position_right - position_left,
                            height);
    mp1->SetOnFrameShown([this](TObject* s) { mp1FrameShown(s); });

    struct Item {
        const char* name;
        const char* caption;
        TShortCut key;
        TNotifyEvent click;
    };
    // NavigationKey answers to the same two key combinations, so a shortcut changed here has to be
    // changed there too.
    const Item items[] = {
        {"mi_keyFrames", "Get Key Frames", ShortCut('K', TShiftState{ssCtrl}), [this](TObject* s) { mi_keyFramesClick(s); }},
        {"mi_sceneChanges", "Get Scene Changes", ShortCut('G', TShiftState{ssCtrl, ssShift}),
         [this](TObject* s) { mi_sceneChangesClick(s); }},
    };
    auto* line = new TMenuItem(pm_frames);
    line->SetCaption("-");
    pm_frames->Items()->Add(line);
    for (const Item& i : items) {
        auto* item = new TMenuItem(pm_frames);
        item->SetName(i.name);
        item->SetCaption(i.caption);
        item->SetShortCut(i.key);
        item->SetOnClick(i.click);
        pm_frames->Items()->Add(item);
    }
    const TSceneSensitivity saved = SavedSensitivity();
    for (const SensitivityItem& s : sensitivity_items) {
        auto* item = new TMenuItem(pm_frames);
        item->SetName("mi_sensitivity" + SensitivityName(s.value));
        item->SetCaption(s.caption);
        item->SetChecked(s.value == saved);
        item->SetOnClick([this](TObject* sender) { mi_sensitivityClick(sender); });
        pm_frames->Items()->Add(item);
    }
}

void Tfrm_main::mp1FrameShown(TObject*)
{
    const std::int64_t n = mp1->CurrentFrame();
    // A negative frame number means no frame is shown. It must not reach FrameTimeMs or
    // IsKeyFrame, and the label is emptied instead.
    const std::string text = n < 0 ? std::string() : PositionText(n, mp1->FrameTimeMs(n), mp1->IsKeyFrame(n));
    if (text != lbl_position->Caption())
        lbl_position->SetCaption(text);
}

// Chooses an action from the key first and runs it at the end. True means the key was taken, even
// if the action then declines, for instance because no video is open; false leaves Key as it was
// for the caller.
bool Tfrm_main::NavigationKey(std::uint16_t& Key, TShiftState Shift)
{
    const bool alt = Shift.Contains(ssAlt);
    const bool shift = Shift.Contains(ssShift);
    const bool ctrl = Shift.Contains(ssCtrl);
    // The spin edit's text keeps its own keys for moving.
    const bool in_spin = se1->ContainsFocus();
    std::function<void()> act;
    if (!alt && !ctrl && !shift && (Key == VK_OEM_PERIOD || Key == VK_OEM_COMMA) && !in_spin) {
        const int direction = Key == VK_OEM_PERIOD ? 1 : -1;
        act = [this, direction] { StepFrame(direction); };
    } else if (!alt && ctrl && !shift && (Key == VK_RIGHT || Key == VK_LEFT) && !in_spin) {
        const int direction = Key == VK_RIGHT ? 1 : -1;
        act = [this, direction] { StepKeyFrame(direction); };
    } else if (!alt && ctrl && !shift && Key == 'J' && !in_spin) {
        // Ctrl+J, like the moves above, is left to the spin edit while that has the focus; the two
        // samplings below work from there as well.
        act = [this] { GoToFrame(); };
    } else if (!alt && ctrl && !shift && Key == 'K') {
        act = [this] { mi_keyFramesClick(this); };
    } else if (!alt && ctrl && shift && Key == 'G') {
        act = [this] { mi_sceneChangesClick(this); };
    }
    if (!act)
        return false;
    // Key is the caller's own variable. It is cleared before the action runs, because the action
    // may open a modal dialog or go through a whole capture before it returns.
    Key = 0;
    act();
    return true;
}

// More than a question: on success a playing video has been paused. The three moves call it first
// and do nothing when it says no, so a capture, which drives the same player, is not disturbed.
bool Tfrm_main::ReadyToMove()
{
    if (capturing_ || !mp1->IsOpen() || mp1->Length() <= 0)
        return false;
    if (mp1->Mode() == mpPlaying)
        mp1->Pause();
    return true;
}

void Tfrm_main::StepFrame(int direction)
{
    if (!ReadyToMove())
        return;
    if (direction > 0)
        mp1->Step();
    else
        mp1->Back();
}

void Tfrm_main::StepKeyFrame(int direction)
{
    if (!ReadyToMove())
        return;
    // CurrentFrame can be negative when no frame is shown; the search then starts from frame 0.
    const std::int64_t at = std::max<std::int64_t>(0, mp1->CurrentFrame());
    std::int64_t key = direction > 0 ? mp1->NextKeyFrame(at) : mp1->PreviousKeyFrame(at);
    // A negative key means none was found. Only a forward search can gain from waiting, as the
    // frames before the current one are already counted.
    if (key < 0 && direction > 0 && !mp1->LengthFinal()) {
        // The next key frame may lie beyond the frames counted so far.
        CaptureHold hold(this);
        TProgressRun progress("Finding the next key frame", "Frames counted: ", 0);
        while (key < 0 && !mp1->LengthFinal()) {
            mp1->WaitForPosition(mp1->Length(), count_wait_ms);
            // The search is repeated from the same frame after each wait, so it covers the frames
            // counted meanwhile, and the loop ends at the first key frame found.
            key = mp1->NextKeyFrame(at);
            // Step takes an int, so the 64-bit count is capped first. When it returns false the
            // method leaves without moving the video.
            if (!progress.Step(static_cast<int>(std::min<std::int64_t>(mp1->Length(), INT32_MAX))))
                return;
        }
    }
    if (key >= 0)
        mp1->SetPosition(key);
}

void Tfrm_main::GoToFrame()
{
    if (!ReadyToMove())
        return;
    // The dialog is made once and used again, so the text, message and result of the last use are
    // cleared below.
    if (frm_goto == nullptr)
        frm_goto = NewForm<Tfrm_goto>(Application);
    frm_goto->ed_position->SetText("");
    frm_goto->lbl_message->SetCaption("");
    frm_goto->frame = -1;
    // Turns the typed text into a frame number. An empty result means success with frame set; any
    // other result is the reason for refusal, and frame is left alone.
    frm_goto->find = [this](const std::string& text, std::int64_t& frame) -> std::string {
        const TTypedPosition p = ParsePosition(text);
        if (p.kind == TTypedPosition::Invalid)
            return "\"" + text + "\" is neither a frame number nor a time. Type a frame number such as 62, or a time "
                   "such as 1:02.5, 00:01:02.500 or 62.5s.";
        if (p.negative)
            return "A frame number or a time cannot be negative.";
        // Past the frames counted so far, the count decides.
        if (!mp1->LengthFinal() && (p.kind == TTypedPosition::Time || p.value >= mp1->Length())) {
            TProgressRun progress("Counting frames", "Frames counted: ", 0);
            if (!AwaitCount(p.kind == TTypedPosition::Frame ? p.value : -1, progress,
                            [this] { return static_cast<int>(std::min<std::int64_t>(mp1->Length(), INT32_MAX)); }))
                return "The frames were not counted to the end.";
        }
        // Read after the wait above, since the count may have grown. Frames run from 0, so with a
        // count of 250 frame 249 is accepted and 250 refused.
        const std::int64_t count = mp1->Length();
        if (p.kind == TTypedPosition::Frame) {
            if (p.value >= count)
                return "Frame " + IntToStr(p.value) + " is past the end: the frames of " + Quoted(mp1->FileName()) +
                       " are 0 to " + IntToStr(count - 1) + ".";
            frame = p.value;
            return {};
        }
        // A negative duration means it is not known. A time is then not refused, and FrameAtTime
        // gives the last frame for one past the end.
        const std::int64_t duration = mp1->DurationMs();
        if (duration >= 0 && p.value >= duration)
            return TimeText(p.value) + " is past the end: " + Quoted(mp1->FileName()) + " runs " + TimeText(duration) + ".";
        frame = FrameAtTime(mp1, count, p.value);
        return {};
    };
    if (frm_goto->ShowModal() == mrOk && frm_goto->frame >= 0 && mp1->IsOpen())
        mp1->SetPosition(frm_goto->frame);
}

std::string Tfrm_main::SampleHint(int index) const
{
    std::string text = FrameSourceText(index);
    if (text.empty())
        return text;
    // Only the samplings that look for them mark key frames; Get Frames keeps its tips.
    const std::int64_t scene = frame_scene_frames[index];
    // The scene value tells how the picture was taken: negative for neither of the two samplings
    // here, 0 for a key frame sampling, above 0 for a scene's length in frames. The file names are
    // compared because the player may have another video open by now, whose key frames say nothing
    // about this picture.
    if (scene >= 0 && mp1->FileName() == capture_source.file && mp1->IsKeyFrame(frame_source[index]))
        text += ", key frame";
    if (scene > 0)
        text += "; scene of " + IntToStr(scene) + (scene == 1 ? " frame" : " frames");
    return text;
}

void Tfrm_main::mi_sensitivityClick(TObject* Sender)
{
    auto* chosen = dynamic_cast<TMenuItem*>(Sender);
    for (const SensitivityItem& s : sensitivity_items) {
        TMenuItem* item = pm_frames->Items()->Find(s.caption);
        if (item == nullptr)
            continue;
        // Makes the items act as a radio group: the one clicked is checked and the others are
        // cleared.
        item->SetChecked(item == chosen);
        if (item == chosen) {
            const auto ini = Settings();
            ini->WriteString(settings_section, settings_key, SensitivityName(s.value));
            ini->UpdateFile();
        }
    }
}

void Tfrm_main::mi_keyFramesClick(TObject*)
{
    // The key handler calls this directly, without ReadyToMove, so the state is checked here as
    // well.
    if (capturing_ || !mp1->IsOpen())
        return;
    CaptureHold hold(this);
    BeginCapture();
    TProgressRun progress("Getting key frames", "Pictures taken: ", 0);
    // The key frames are spread over the whole video: all of them must be known first.
    if (!AwaitCount(-1, progress, [] { return 0; })) {
        progress.Close();
        FinishCapture(true, {});
        return;
    }
    const std::vector<std::int64_t> keys = PlayerKeyFrames(mp1);
    const std::vector<std::int64_t> picks = SpreadFrames(keys, frame_slots);
    TProgressRun taking("Getting key frames", "Pictures taken: ", static_cast<int>(picks.size()));
    for (std::int64_t k : picks) {
        TakePicture(static_cast<std::int32_t>(k));
        // Slot frame_count - 1 holds the newest picture, and 0 marks it for SampleHint as coming
        // from this sampling. The test keeps the index from being -1 while no picture has been
        // taken.
        if (frame_count > 0)
            frame_scene_frames[frame_count - 1] = 0;
        if (!taking.Step(frame_count))
            break;
    }
    taking.Close();
    progress.Close();
    const std::int64_t total = mp1->Length();
    capture_source.length = total;
    std::string extra;
    if (keys.size() > picks.size())
        extra = "The video has " + IntToStr(static_cast<std::int64_t>(keys.size())) + " key frames and the store holds " +
                IntToStr(frame_slots) + " pictures: " + IntToStr(static_cast<std::int64_t>(picks.size())) +
                " of them were taken, spread evenly over the whole video.";
    const bool cancelled = taking.Cancelled();
    // The count is final here (the capture waited for it).
    FinishCapture(cancelled, NoticeAfterCapture(total, total, extra));
}

// Plays the video one frame at a time as small sketches and lets the detector say where a scene
// begins. That frame is then taken as a full picture and its number kept in starts, from which the
// scene lengths are worked out after the loop.
void Tfrm_main::mi_sceneChangesClick(TObject*)
{
    if (capturing_ || !mp1->IsOpen())
        return;
    CaptureHold hold(this);
    const std::int64_t length = BeginCapture();
    TSceneDetector detector(SavedSensitivity());
    int sw = 0, sh = 0;
    SketchSizeFor(avi_width, avi_height, sw, sh);
    // Every frame is read as a small grey picture; only a scene's first frame is taken whole.
    struct SketchOff {
        TMediaPlayer* player;
        // Runs on every way out of the method, an exception included, so the player is not left in
        // sketch mode.
        ~SketchOff() { player->SetSketchSize(0, 0); }
    } sketch_off{mp1};
    mp1->SetSketchSize(sw, sh);
    TProgressRun progress("Getting scene changes", "Frames read: ",
                          mp1->LengthFinal() ? static_cast<int>(std::min<std::int64_t>(length, INT32_MAX)) : 0);
    std::vector<std::uint8_t> luma;
    std::int32_t position = 0;
    std::vector<std::int32_t> starts;
    bool full = false;
    // Captures position by reference, so each call waits for the frame about to be read, not for
    // the one at which the loop began.
    const auto counted = [&] { return AwaitCount(position, progress, [&] { return position; }); };
    // The order matters: Length is compared after the wait. Tested first, it could end the loop at
    // the frames counted so far instead of at the end of the video.
    while (counted() && position < mp1->Length()) {
        // With start and end on the same frame, Play reads just that one.
        mp1->SetStartPos(position);
        mp1->SetEndPos(position);
        mp1->Play();
        int w = 0, h = 0;
        const bool seen = mp1->Sketch(luma, w, h);
        // A frame that gave no sketch still goes to the detector, as an empty picture.
        if (detector.Take(seen ? luma : std::vector<std::uint8_t>(), w, h)) {
            // Tested when a further scene is found, not when the last slot is filled, so position
            // is then the first frame of the scene that no longer fits and thus the end of the
            // last one taken.
            if (frame_count >= frame_slots) {
                full = true;
                break;
            }
            // The picture needs the whole frame, so sketching is switched off around TakePicture
            // and on again for the next frame.
            mp1->SetSketchSize(0, 0);
            const int before = frame_count;
            TakePicture(position);
            mp1->SetSketchSize(sw, sh);
            // A start is recorded only if a picture was really added, which keeps starts[i] in
            // step with slot i. A scene whose picture failed is counted into the one before it.
            if (frame_count > before)
                starts.push_back(position);
        }
        ++position;
        if (!progress.Step(position))
            break;
    }
    progress.Close();
    const std::int64_t total = mp1->LengthFinal() ? mp1->Length() : -1;
    capture_source.length = total;
    for (std::size_t i = 0; i < starts.size() && static_cast<int>(i) < frame_count; ++i) {
        // A scene ends where the next begins; the last ends at position if the store was full,
        // otherwise at the video's length. Starts 0, 48 and 120 in 200 frames give 48, 72 and 80;
        // had the store been full at frame 150, the last would be 30.
        const std::int64_t end = i + 1 < starts.size() ? starts[i + 1] : full ? position : mp1->Length();
        frame_scene_frames[i] = end - starts[i];
    }
    std::string extra;
    if (full)
        extra = "The store holds " + IntToStr(frame_slots) + " pictures: the first " + IntToStr(frame_slots) +
                " scenes were taken, up to frame " + IntToStr(position) + ", where the next one begins.";
    const bool cancelled = progress.Cancelled();
    // A total of -1 says the count was not final when the loop ended; the length known at the
    // start then stands in for it.
    FinishCapture(cancelled, NoticeAfterCapture(total >= 0 ? total : length, total, extra));
}
