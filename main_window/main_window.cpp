/*
 * Turns a video into a list of still pictures: a file picked in the dialog or dropped on the form
 * goes through OpenFile, which lists its facts and starts the player, and btn_frameClick then
 * steps that player through the file. Each TakePicture fills one slot of the global arrays, and
 * FinishCapture puts the finished slots into lbAVI. CaptureHold sets capturing_ for the length of
 * a run, and the commands test it so that none of them touches the slots meanwhile. Where the
 * player is still counting frames, counting_ marks the open lines, and FillCountingLines completes
 * them once the count is final.
 */
#include "main_window/main_window.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "a_about/a_about.h"
#include "a_export/a_export.h"
#include "a_prev/a_prev.h"
#include "a_progress/a_progress.h"
#include "vcl/clipbrd.h"
#include "vcl/dropfiles.h"
#include "main_window/open_messages.h"
#include "vcl/sysutils.h"
#include "winapi/windows.h"

Tfrm_main* frm_main = nullptr;
// Distance in frames between two pictures. It is a divisor in btn_frameClick and CaptureNotice, so
// it must not stay 0: FormCreate sets 1 and se1Change keeps it within 1 to 10.
std::int32_t frame_step = 0;
// Size given to each picture taken, worked out by FitDisplaySize when a file is opened; 0 x 0 when
// the file's own size is not usable.
std::int32_t disp_width = 0;
std::int32_t disp_height = 0;
// Number of filled slots. In the arrays below, only the entries before this index belong to the
// current capture.
std::int32_t frame_count = 0;
// The file's own picture size as a signed number; a huge unsigned value turns negative here, which
// OpenFile checks before fitting it to the display.
std::int32_t avi_width = 0;
std::int32_t avi_height = 0;
// These bitmaps are freed through this array. The items of lbAVI carry the same pointers, so the
// list has to be emptied before a bitmap is deleted.
TBitmap* frames[frame_slots] = {};
TBitmap* bmp_arrow = nullptr;
// The frame position that was asked for, whether or not it could be decoded.
std::int32_t frame_source[frame_slots] = {};
bool frame_decoded[frame_slots] = {};
// The frame whose picture the slot really holds: the same as frame_source after a good decode,
// otherwise the earlier one the player still had on display.
std::int32_t frame_shown[frame_slots] = {};
std::int64_t frame_time_ms[frame_slots] = {};
std::int64_t frame_scene_frames[frame_slots] = {};

namespace {

constexpr std::int32_t display_limit = 350;
constexpr int thumb_limit = 90;
constexpr TColor bullet_ground = static_cast<TColor>(0xFF00FF);
// How long one wait for the player's count lasts before the progress window gets its input.
constexpr int count_wait_ms = 50;
// The information list's lines that a count still being walked leaves open.
constexpr int rate_line = 1;
// These indices follow the order of the lines in FactLines; WithCountTexts writes by them, so a
// line moved there must be moved here too.
constexpr int frames_line = 2;
constexpr int length_line = 4;
const std::string rate_label = "Max Bytes Per Second: ";
const std::string frames_label = "Frames Count: ";
const std::string length_label = "Time Length (seconds): ";
const std::string counting_text = "counting";

int Half(int v) { return v / 2; }   // C++ division truncates toward zero, as the layout expects

// The length is compared first because the unsigned subtraction would wrap round for a string
// shorter than its tail, and compare would throw.
bool EndsWith(const std::string& s, const std::string& tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

} // namespace

// `pastEnd` frames the index lists lie past the end of the file, `leftOut` frames were left out
// for damaged times; neither is in `length`.
std::string CaptureNotice(const std::string& file, std::int64_t length, std::int64_t stoppedAt, std::int64_t pastEnd,
                          std::int64_t leftOut, const std::string& extra)
{
    const std::string name = "\"" + ExtractFileName(file) + "\"";
    int failed = 0;
    int first = -1;
    for (int i = 0; i < frame_count; ++i)
        if (!frame_decoded[i]) {
            // The old value is tested before it is raised, so only the first failure records its
            // frame.
            if (failed++ == 0)
                first = frame_source[i];
        }
    // With no picture of any use the other remarks would say nothing, so this one sentence
    // replaces them all. From here on at least one picture was decoded.
    if (length <= 0 || frame_count == 0 || failed == frame_count)
        return name + " holds no frame that can be shown.";
    std::vector<std::string> parts;
    // With 90 frames in the file and 10 more in its index, the text reads "at frame 90 of 100".
    if (pastEnd > 0)
        parts.push_back("The file ends early, at frame " + IntToStr(length) + " of " + IntToStr(length + pastEnd) + ".");
    if (leftOut > 0)
        parts.push_back(leftOut == 1 ? "1 frame of the file could not be read: its time is damaged."
                                     : IntToStr(leftOut) + " frames of the file could not be read: their times are damaged.");
    if (failed > 0)
        parts.push_back(IntToStr(failed) + " of the " + IntToStr(frame_count) + " frames taken could not be decoded, " +
                        "the first of them frame " + IntToStr(first) + "; their pictures repeat the picture before them.");
    // stoppedAt is the position that would have come next. A full store alone is no reason for a
    // remark: when the last slot took the last position, stoppedAt is at or past length and
    // nothing was missed.
    if (frame_count == frame_slots && stoppedAt < length) {
        // Rounded up, since position 0 counts as well: 1001 frames at rate 5 give (1001 + 4) / 5 =
        // 201 positions, 0 to 1000.
        const std::int64_t positions = (length + frame_step - 1) / frame_step;
        // A larger rate is suggested only below 10, the highest that FrameStepFromText lets
        // through; at 10 the text names the other two commands instead.
        parts.push_back("The store holds " + IntToStr(frame_slots) + " pictures: " + IntToStr(frame_count) + " of the " +
                        IntToStr(positions) + " positions at rate " + IntToStr(frame_step) +
                        " were taken, up to frame " + IntToStr(frame_source[frame_count - 1]) +
                        (frame_step < 10 ? std::string(". A larger rate covers more of the video.")
                                         : std::string(". Get Key Frames (Ctrl+K) and Get Scene Changes (Ctrl+Shift+G) "
                                                       "cover the whole video.")));
    }
    if (!extra.empty())
        parts.push_back(extra);
    // An empty result tells FinishCapture to show no notice.
    if (parts.empty())
        return {};
    std::string text = "Frames of " + name + ":";
    for (const std::string& p : parts)
        text += "\n" + p;
    return text;
}

std::string SampleFolder(const std::string& own)
{
    // An installed program keeps its data beside bin/, not in it.
    if (EndsWith(own, "/bin/")) {
        // Cutting 4 characters removes "bin/" but keeps the slash before it, so "/opt/x/bin/"
        // leads to "/opt/x/share/framorix/".
        const std::string data = own.substr(0, own.size() - 4) + "share/framorix/";
        // With an error code the test answers false for a folder that cannot be read, where the
        // other overload would throw.
        std::error_code ec;
        if (std::filesystem::is_regular_file(data + "sample.avi", ec))
            return data;
    }
    return own;
}

// Adds the three commands in a fixed order. pm_framesPopup reaches them by index, so an item put
// in between would shift the ones it enables.
void AddFrameMenuItems(TPopupMenu* menu, const TNotifyEvent& copy, const TNotifyEvent& save, const TNotifyEvent& saveAll)
{
    struct Item {
        const char* name;
        const char* caption;
        TShortCut key;
        // Points at the caller's handler, which lives only for the duration of this call; the loop
        // hands over the handler itself, not this pointer.
        const TNotifyEvent* click;
    };
    const Item items[] = {
        {"mi_copyFrame", "Copy Frame", ShortCut('C', TShiftState{ssCtrl}), &copy},
        {"mi_saveFrame", "Save Frame As\u2026", ShortCut('S', TShiftState{ssCtrl}), &save},
        {"mi_saveAll", "Save All Frames\u2026", ShortCut('S', TShiftState{ssCtrl, ssShift}), &saveAll},
    };
    for (const Item& i : items) {
        auto* item = new TMenuItem(menu);
        item->SetName(i.name);
        item->SetCaption(i.caption);
        item->SetShortCut(i.key);
        item->SetOnClick(*i.click);
        menu->Items()->Add(item);
    }
}

namespace {

// The eight lines, the same for every kind of file but for the heading.
std::vector<std::string> FactLines(const std::string& heading, std::uint32_t maxBytes, const std::string& frames,
                                   const std::string& rate, const std::string& length, std::uint32_t streams,
                                   std::uint32_t width, std::uint32_t height)
{
    return {
        heading,
        rate_label + UIntToStr(maxBytes),
        frames_label + frames,
        "Samples Per Second: " + rate,
        length_label + length,
        "Number Of Streams: " + UIntToStr(streams),
        "Single Frame Width: " + UIntToStr(width),
        "Single Frame Height: " + UIntToStr(height),
    };
}

} // namespace

// The rate is a fraction: 30000 over 1001 is about 29.97 frames a second, and 300 frames then last
// 1001 / 30000 * 300 = 10.01 seconds. If either part is 0, both lines say "unknown" and no
// division takes place.
std::vector<std::string> AviInfoLines(const AVIFILEINFO& info)
{
    std::string rate = "unknown";
    std::string length = "unknown";
    if (info.dwRate != 0 && info.dwScale != 0) {
        rate = FloatToStr(static_cast<double>(info.dwRate) / static_cast<double>(info.dwScale));
        length = RoundToStr(static_cast<double>(info.dwScale) / static_cast<double>(info.dwRate) *
                            static_cast<double>(info.dwLength));
    }
    return FactLines("AVI file info:", info.dwMaxBytesPerSec, UIntToStr(info.dwLength), rate, length, info.dwStreams,
                     info.dwWidth, info.dwHeight);
}

namespace {

std::vector<std::string> FailureLines(const std::string& heading, const std::string& reason)
{
    return {heading, "Not readable: " + reason};
}

} // namespace

// Unlike the AVI lines, the running time comes from the file's own seconds and not from count and
// rate, so one can be known without the other. A negative value stands for unknown.
std::vector<std::string> VideoInfoLines(const VIDEOFILEINFO& info)
{
    std::string rate = "unknown";
    std::string length = "unknown";
    if (info.dwRate != 0 && info.dwScale != 0)
        rate = FloatToStr(static_cast<double>(info.dwRate) / static_cast<double>(info.dwScale));
    if (info.dSeconds >= 0)
        length = RoundToStr(info.dSeconds);
    const std::string frames = info.bCounting ? counting_text : UIntToStr(info.dwLength);
    // While frames are being counted, even a running time that was given is held back;
    // SetCountLines fills in both lines together later.
    if (info.bCounting)
        length = counting_text;
    return FactLines("Video file info:", info.dwMaxBytesPerSec, frames, rate, length, info.dwStreams,
                     info.dwWidth, info.dwHeight);
}

std::vector<std::string> VideoInfoFailureLines(const std::string& reason)
{
    return FailureLines("Video file info:", reason);
}

std::vector<std::string> FactsLines(const TVideoFacts& facts, const std::string& path)
{
    // A failure gives two lines and not eight, which is how SetCountLines recognises a list it
    // must leave alone.
    if (facts.result != AVIERR_OK)
        return FailureLines(FactsHeading(facts, path), OpenFailureReason(facts.result, path));
    if (facts.reader == TFactsReader::Avi)
        return AviInfoLines(facts.avi);
    std::vector<std::string> lines = VideoInfoLines(facts.video);
    lines[0] = FactsHeading(facts, path);
    return lines;
}

// Shrinks to fit a square of display_limit and keeps the proportions: 1920 x 1080 becomes 350 wide
// and 1080 / 1920 * 350 = 196.875, cut to 196 high.
void FitDisplaySize(std::int32_t width, std::int32_t height, std::int32_t& outWidth, std::int32_t& outHeight)
{
    // Small pictures are not enlarged. This case also takes 0 x 0, so the divisions below only
    // ever see a longer side above the limit.
    if (width <= display_limit && height <= display_limit) {
        outWidth = width;
        outHeight = height;
    } else if (width >= height) {
        outWidth = display_limit;
        outHeight = static_cast<std::int32_t>(std::trunc(static_cast<double>(height) / width * display_limit));
    } else {
        outHeight = display_limit;
        outWidth = static_cast<std::int32_t>(std::trunc(static_cast<double>(width) / height * display_limit));
    }
}

// Text that is no number counts as 1. The clamp works on 64 bits before narrowing, so 99999999999
// gives 10 and not some wrapped value.
std::int32_t FrameStepFromText(const std::string& text)
{
    const std::int64_t v = StrToInt64Def(text, 1);
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, 1, 10));
}

Tfrm_main::Tfrm_main(TComponent* AOwner) : TForm(AOwner, "TFRM_MAIN")
{
    // The compiler does not check these strings against the fields and methods they stand beside,
    // so a misspelt one only shows at run time.
    BindComponent("a_bvl", a_bvl);
    BindComponent("Label2", Label2);
    BindComponent("Label4", Label4);
    BindComponent("Label1", Label1);
    BindComponent("lbAVI", lbAVI);
    BindComponent("DP", DP);
    BindComponent("lbInfo", lbInfo);
    BindComponent("se1", se1);
    BindComponent("ToolBar1", ToolBar1);
    BindComponent("btn_open", btn_open);
    BindComponent("btn_frame", btn_frame);
    BindComponent("ToolButton5", ToolButton5);
    BindComponent("btn_prev", btn_prev);
    BindComponent("ToolButton3", ToolButton3);
    BindComponent("btn_about", btn_about);
    BindComponent("ToolButton1", ToolButton1);
    BindComponent("btn_close", btn_close);
    BindComponent("mp1", mp1);
    BindComponent("od1", od1);
    BindComponent("il1", il1);
    BindEvent("FormCreate", this, &Tfrm_main::FormCreate);
    BindEvent("FormClose", this, &Tfrm_main::FormClose);
    BindEvent("btn_openClick", this, &Tfrm_main::btn_openClick);
    BindEvent("btn_frameClick", this, &Tfrm_main::btn_frameClick);
    BindEvent("btn_prevClick", this, &Tfrm_main::btn_prevClick);
    BindEvent("btn_aboutClick", this, &Tfrm_main::btn_aboutClick);
    BindEvent("btn_closeClick", this, &Tfrm_main::btn_closeClick);
    BindEvent("lbAVIClick", this, &Tfrm_main::lbAVIClick);
    BindEvent("lbAVIDblClick", this, &Tfrm_main::lbAVIDblClick);
    BindEvent("lbAVIDrawItem", this, &Tfrm_main::lbAVIDrawItem);
    BindEvent("lbInfoDrawItem", this, &Tfrm_main::lbInfoDrawItem);
    BindEvent("se1Change", this, &Tfrm_main::se1Change);
}

void Tfrm_main::FormCreate(TObject*)
{
    frame_count = 0;
    frame_step = 1;
    bmp_arrow = new TBitmap();
    bmp_arrow->SetHandle(LoadBitmap(HInstance, "BMP_ARROW"));
    od1->SetInitialDir(LastOpenFolder(SampleFolder(ExtractFilePath(Application->ExeName()))));
    MakeMenus();
    lbAVI->SetShowHint(true);
    lbAVI->SetOnMouseMove([this](TObject* s, TShiftState sh, int x, int y) { lbAVIMouseMove(s, sh, x, y); });
    DragAcceptFiles(this, [this](TObject* s, const std::vector<std::string>& files) { FormDropFiles(s, files); });
    // The commands' shortcuts work whatever control has focus.
    SetKeyPreview(true);
    SetOnKeyDown([this](TObject* s, std::uint16_t& k, TShiftState sh) { FormKeyDown(s, k, sh); });
    mp1->SetOnLengthFinal([this](TObject* s) { mp1LengthFinal(s); });
    MakeNavigation();
}

void Tfrm_main::MakeMenus()
{
    pm_frames = new TPopupMenu(this);
    pm_frames->SetName("pm_frames");
    AddFrameMenuItems(pm_frames, [this](TObject* s) { mi_copyFrameClick(s); }, [this](TObject* s) { mi_saveFrameClick(s); },
                      [this](TObject* s) { mi_saveAllClick(s); });
    auto* saveSheet = new TMenuItem(pm_frames);
    saveSheet->SetName("mi_saveSheet");
    saveSheet->SetCaption("Save Contact Sheet\u2026");
    saveSheet->SetOnClick([this](TObject* s) { mi_saveSheetClick(s); });
    // Added after the three shared items, so it has index 3 in pm_framesPopup.
    pm_frames->Items()->Add(saveSheet);
    pm_frames->SetOnPopup([this](TObject* s) { pm_framesPopup(s); });
    pm_frames->AttachTo(lbAVI);

    pm_info = new TPopupMenu(this);
    pm_info->SetName("pm_info");
    auto* copyInfo = new TMenuItem(pm_info);
    copyInfo->SetName("mi_copyInfo");
    copyInfo->SetCaption("Copy Information");
    copyInfo->SetShortCut(ShortCut('C', TShiftState{ssCtrl}));
    copyInfo->SetOnClick([this](TObject* s) { mi_copyInfoClick(s); });
    pm_info->Items()->Add(copyInfo);
    pm_info->SetOnPopup([this, copyInfo](TObject*) { copyInfo->SetEnabled(lbInfo->Items()->Count() > 0); });
    pm_info->AttachTo(lbInfo);
}

void Tfrm_main::pm_framesPopup(TObject*)
{
    // A right click acts on the item under the pointer.
    if (!pm_frames->PopupByKeyboard()) {
        const int at = lbAVI->ItemAtPos(pm_frames->PopupPoint());
        if (at != -1 && at != lbAVI->ItemIndex()) {
            lbAVI->SetItemIndex(at);
            // The handler is called by hand because selecting an item in code raises no click;
            // without it btn_prev could stay disabled with an item selected.
            lbAVIClick(lbAVI);
        }
    }
    // Copy and save need a selected item, the two commands for the whole list only a filled one.
    // The indices follow the order in which MakeMenus added the items.
    const bool one = !capturing_ && lbAVI->ItemIndex() != -1;
    pm_frames->Items()->Items(0)->SetEnabled(one);
    pm_frames->Items()->Items(1)->SetEnabled(one);
    pm_frames->Items()->Items(2)->SetEnabled(!capturing_ && lbAVI->Items()->Count() > 0);
    pm_frames->Items()->Items(3)->SetEnabled(!capturing_ && lbAVI->Items()->Count() > 0);
}

void Tfrm_main::mi_copyFrameClick(TObject*)
{
    // Tested again here because the items' enabled state dates from the last time the menu opened.
    if (!capturing_)
        CopyFrame(lbAVI->ItemIndex());
}

void Tfrm_main::mi_saveFrameClick(TObject*)
{
    if (!capturing_)
        SaveFrameAs(lbAVI->ItemIndex());
}

void Tfrm_main::mi_saveAllClick(TObject*)
{
    if (!capturing_ && lbAVI->Items()->Count() > 0)
        SaveAllFrames();
}

void Tfrm_main::mi_saveSheetClick(TObject*)
{
    if (capturing_ || lbAVI->Items()->Count() == 0)
        return;
    // The sheet gets the facts as they stand in the list now, including "counting" if the count is
    // not final.
    std::vector<std::string> facts;
    for (int i = 0; i < lbInfo->Items()->Count(); ++i)
        facts.push_back(lbInfo->Items()->Strings(i));
    SaveContactSheet(facts);
}

void Tfrm_main::mi_copyInfoClick(TObject*)
{
    // The copy holds the numbers, not "counting"; a capture's progress window is on show already.
    if (counting_) {
        if (capturing_)
            return;
        TProgressRun progress("Counting frames", "Frames counted: ", 0);
        // Position -1 waits for the whole count. The frames counted so far serve as progress,
        // capped because the progress window takes an int. A cancelled wait leaves the clipboard
        // as it was.
        if (!AwaitCount(-1, progress, [this] { return static_cast<int>(std::min<std::int64_t>(mp1->Length(), INT32_MAX)); }))
            return;
        progress.Close();
        // Does nothing if mp1LengthFinal filled in the lines during the wait, since counting_ is
        // then already false.
        FillCountingLines();
    }
    std::string text;
    for (int i = 0; i < lbInfo->Items()->Count(); ++i)
        text += lbInfo->Items()->Strings(i) + "\n";
    if (!text.empty())
        Clipboard()->SetAsText(text);
}

void Tfrm_main::lbAVIMouseMove(TObject*, TShiftState, int X, int Y)
{
    const int at = lbAVI->ItemAtPos(Point(X, Y));
    const std::string hint = at == -1 ? std::string() : SampleHint(at);
    // Mouse moves come in quick succession, so the hint is only set when its text changes.
    if (hint != lbAVI->Hint())
        lbAVI->SetHint(hint);
}

void Tfrm_main::FormDropFiles(TObject*, const std::vector<std::string>& Files)
{
    if (capturing_ || Files.empty())
        return;
    // Of several files dropped together only the first is opened.
    OpenFile(Files.front());
}

void Tfrm_main::FormKeyDown(TObject*, std::uint16_t& Key, TShiftState Shift)
{
    if (NavigationKey(Key, Shift))
        return;
    // Ctrl has to be held alone, so Ctrl+Shift+G does not start the plain capture that Ctrl+G
    // does.
    const bool ctrl = Shift.Contains(ssCtrl) && !Shift.Contains(ssAlt) && !Shift.Contains(ssShift);
    TToolButton* button = nullptr;
    if (ctrl && Key == 'O')
        button = btn_open;
    else if (ctrl && Key == 'G')
        button = btn_frame;
    else if (ctrl && Key == 'P')
        button = btn_prev;
    else if (ctrl && Key == 'Q')
        button = btn_close;
    else if (Key == VK_F1 && Shift.Empty())
        button = btn_about;
    if (button == nullptr)
        return;
    // The key is used up even when the button is disabled, so the focused control does not act on
    // it instead.
    Key = 0;
    // As a press of the button: not while it is disabled.
    if (button->Enabled())
        button->Click();
}

void Tfrm_main::FormClose(TObject*, TCloseAction&)
{
    lbAVI->Clear();
    lbInfo->Clear();
    delete bmp_arrow;
    // lbInfoDrawItem tests this pointer, so a repaint after closing leaves out the bullet and does
    // not use a deleted bitmap.
    bmp_arrow = nullptr;
}

void Tfrm_main::btn_openClick(TObject*)
{
    if (capturing_)
        return;
    if (!od1->Execute())
        return;
    OpenFile(od1->FileName());
}

namespace {

void ShowLines(TListBox* list, const std::vector<std::string>& lines)
{
    list->Items()->Clear();
    for (const std::string& line : lines)
        list->Items()->Add(line);
}

// The information list with its frame count and running time lines given anew (and its data
// rate, where one is given).
void SetCountLines(TListBox* list, const std::string& frames, const std::string& length, const std::string& rate = "")
{
    std::vector<std::string> lines;
    for (int i = 0; i < list->Items()->Count(); ++i)
        lines.push_back(list->Items()->Strings(i));
    // Only a full list of facts has lines to replace; the two lines of a failure stay as they are.
    if (lines.size() != 8)
        return;
    ShowLines(list, WithCountTexts(lines, TCountTexts{frames, length, rate}));
}

} // namespace

// Takes the list by value and returns it changed; an empty rate text keeps the rate line already
// there, such as one from the header.
std::vector<std::string> WithCountTexts(std::vector<std::string> lines, const TCountTexts& texts)
{
    if (lines.size() != 8)
        return lines;
    lines[frames_line] = frames_label + texts.frames;
    lines[length_line] = length_label + texts.length;
    if (!texts.rate.empty())
        lines[rate_line] = rate_label + texts.rate;
    return lines;
}

// Returns the file's size in bytes if its data rate has to be derived from the running time, and
// -1 if the header gives a rate, the count is already known or the size cannot be read.
std::int64_t CountedRateBytes(const TVideoFacts& facts, const std::string& path)
{
    if (facts.reader != TFactsReader::Other || !facts.video.bCounting || facts.video.dwMaxBytesPerSec != 0)
        return -1;
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    return ec ? -1 : static_cast<std::int64_t>(size);
}

std::int64_t CountedRate(std::int64_t rate_bytes, std::int64_t ms)
{
    if (rate_bytes < 0 || ms <= 0)
        return -1;
    // Bytes per second: 5,000,000 bytes over 20,000 ms give 250,000. The product is formed as a
    // double because it could overflow 64 bits, and the result is capped to fit the 32-bit number
    // that FinalCountTexts prints.
    return static_cast<std::int64_t>(std::min<double>(UINT32_MAX, static_cast<double>(rate_bytes) * 1000.0 / static_cast<double>(ms)));
}

// A negative running time reads "unknown", and a rate that cannot be worked out becomes an empty
// text, which WithCountTexts takes as "leave the line".
TCountTexts FinalCountTexts(std::int64_t frames, std::int64_t ms, std::int64_t rate_bytes)
{
    const std::int64_t rate = CountedRate(rate_bytes, ms);
    return TCountTexts{IntToStr(frames), ms >= 0 ? RoundToStr(static_cast<double>(ms) / 1000.0) : "unknown",
                       rate >= 0 ? UIntToStr(static_cast<std::uint32_t>(rate)) : ""};
}

void Tfrm_main::OpenFile(const std::string& path)
{
    lbAVI->Clear();
    // Cleared before the new file is read, so that a length event arriving now finds nothing to
    // fill in.
    counting_ = false;

    // What differs between the containers is how the facts are read; the rest is one routine.
    const TVideoFacts facts = ReadVideoFacts(path);
    const bool read = facts.result == AVIERR_OK;
    if (read) {
        avi_width = static_cast<std::int32_t>(facts.Width());
        avi_height = static_cast<std::int32_t>(facts.Height());
        btn_frame->SetEnabled(true);
    }
    ShowLines(lbInfo, FactsLines(facts, path));
    if (!read) {
        // No earlier video may stay on show beside the failure.
        mp1->Close();
        throw Exception(OpenFailureText(facts.result, path));
    }
    counting_ = facts.reader == TFactsReader::Other && facts.video.bCounting;
    // Without a rate in its header the file's bytes over the running time walked are its rate.
    counted_rate_bytes_ = CountedRateBytes(facts, path);

    mp1->SetFileName(path);
    try {
        mp1->Open();
    } catch (const EMCIDeviceError& e) {
        // Nothing will count the frames now.
        if (counting_)
            SetCountLines(lbInfo, "unknown", "unknown");
        counting_ = false;
        throw EMCIDeviceError(PlayFailureText(e.what(), path));
    }
    // The facts gave a count but the player does not hold it to be final yet, so the lines go back
    // to "counting". counted_rate_bytes_ is -1 in this case, which keeps the header's rate line.
    if (!mp1->LengthFinal() && !counting_) {
        SetCountLines(lbInfo, counting_text, counting_text);
        counting_ = true;
    }
    // A size no picture can have (negative as a signed number, or beyond the decoder's limits)
    // is taken as none, like a header that gives 0 x 0.
    const bool usable = FrameSizeUsable(static_cast<std::uint32_t>(avi_width), static_cast<std::uint32_t>(avi_height));
    FitDisplaySize(usable ? avi_width : 0, usable ? avi_height : 0, disp_width, disp_height);
    mp1->SetDisplayRect(Rect(0, 0, disp_width, disp_height));
    // Positions are frame numbers from here on. Playing from 0 to 0 then puts the first frame on
    // display without running the video.
    mp1->SetTimeFormat(tfFrames);
    // Catches a count that became final before counting_ was set; a later one arrives through
    // mp1LengthFinal.
    FillCountingLines();
    mp1->SetStartPos(0);
    mp1->SetEndPos(0);
    mp1->Play();
    // Reached only when the file was read and the player opened it, so a file that failed does not
    // change the dialog's folder.
    const std::string folder = RememberOpenedFile(path);
    if (!folder.empty())
        od1->SetInitialDir(folder);
}

// Returns true when no line is left open. Clearing counting_ before writing makes each later call
// return at once, so it can be called from the event as well as after a wait.
bool Tfrm_main::FillCountingLines()
{
    if (!counting_)
        return true;
    if (!mp1->LengthFinal())
        return false;
    counting_ = false;
    const TCountTexts texts = FinalCountTexts(mp1->Length(), mp1->DurationMs(), counted_rate_bytes_);
    SetCountLines(lbInfo, texts.frames, texts.length, texts.rate);
    return true;
}

void Tfrm_main::mp1LengthFinal(TObject*)
{
    FillCountingLines();
}

// Returns false only when the user cancels. True means that the count reached the position or
// ended before it, so the caller still has to compare the position with Length().
bool Tfrm_main::AwaitCount(std::int64_t position, TProgressRun& progress, const std::function<int()>& done)
{
    // The player's walk always ends, so only the user cuts the wait short.
    const std::int64_t target = position >= 0 ? position : INT32_MAX - 1;
    // Each wait lasts at most count_wait_ms, and the progress window gets its input in between;
    // one long wait would leave its cancel unanswered.
    while (!mp1->LengthFinal() && !mp1->WaitForPosition(target, count_wait_ms))
        if (!progress.Step(done()))
            return false;
    return true;
}

// Holds the capture state for a scope, so the flag and the player's former wait setting come back
// even when the capture leaves by an exception.
Tfrm_main::CaptureHold::CaptureHold(Tfrm_main* form) : form_(form), was_wait_(form->mp1->Wait())
{
    form_->capturing_ = true;
    // The copy must see the requested frame, so each play waits until it is on display.
    form_->mp1->SetWait(true);
}

Tfrm_main::CaptureHold::~CaptureHold()
{
    form_->mp1->SetWait(was_wait_);
    form_->capturing_ = false;
}

std::int64_t Tfrm_main::BeginCapture()
{
    CloseNotice();
    // The list goes first because its items point at the bitmaps deleted next.
    lbAVI->Clear();
    for (int i = 0; i < frame_count; ++i) {
        delete frames[i];
        frames[i] = nullptr;
    }
    frame_count = 0;
    // While the player is still counting, this is only the number of frames found so far.
    const std::int64_t length = mp1->Length();
    RecordCaptureSource(mp1->FileName(), length);
    return length;
}

// Needs a free slot: the caller checks frame_count against frame_slots first. It also relies on
// CaptureHold's wait setting, as the error and the picture are read straight after Play.
void Tfrm_main::TakePicture(std::int32_t position)
{
    mp1->SetStartPos(position);
    mp1->SetEndPos(position);
    mp1->Play();
    TBitmap* picture = new TBitmap();
    frames[frame_count] = picture;
    frame_source[frame_count] = position;
    frame_decoded[frame_count] = mp1->Error() != mciErrDecodeFailed;
    // After a failed decode the display still shows an earlier picture, which is copied all the
    // same; this records which frame it came from.
    frame_shown[frame_count] = static_cast<std::int32_t>(frame_decoded[frame_count] ? position : mp1->PictureFrame());
    frame_time_ms[frame_count] = mp1->FrameTimeMs(position);
    frame_scene_frames[frame_count] = -1;
    ++frame_count;
    try {
        picture->SetPixelFormat(pf24bit);   // first, so the pixels are made in their format once
        picture->SetWidth(disp_width);
        picture->SetHeight(disp_height);
        // The player keeps the whole picture at the display size; the panel on screen would
        // clip a picture wider or taller than itself.
        const TRect source = Rect(0, 0, disp_width, disp_height);
        const TRect dest = picture->Canvas()->ClipRect();
        picture->Canvas()->CopyRect(dest, mp1->DisplayCanvas(), source);
    } catch (...) {
        // If the picture cannot be made or copied, its slot is given back and the capture goes on;
        // the next picture overwrites the other entries of that slot.
        delete frames[frame_count - 1];
        frames[frame_count - 1] = nullptr;
        --frame_count;
    }
}

void Tfrm_main::FinishCapture(bool cancelled, const std::string& notice)
{
    // Handles the input that piled up while capturing_ is still set, so that such clicks are
    // ignored and a press of the close button becomes close_requested_.
    Application->ProcessMessages();
    for (int i = 0; i < frame_count; ++i)
        lbAVI->Items()->AddObject("Frame " + IntToStr(i), frames[i]);
    // A cancelled capture ends without a word.
    if (!cancelled && !notice.empty())
        ShowNotice(notice, mtInformation);
    if (close_requested_) {
        // Reset before closing, so that the request is acted on once.
        close_requested_ = false;
        Close();
    }
}

void Tfrm_main::btn_frameClick(TObject*)
{
    if (capturing_)
        return;
    // Declared before the first change to the slots and alive until the end of the method, so
    // FinishCapture runs under it too.
    CaptureHold hold(this);
    const std::int64_t length = BeginCapture();
    std::int32_t position = 0;
    // While the player still counts the frames, how many positions there are is not known yet.
    const std::int64_t positions = !mp1->LengthFinal() ? frame_slots : length > 0 ? (length + frame_step - 1) / frame_step : 0;
    // The maximum is the number of pictures to expect: 100 frames at rate 3 give (100 + 2) / 3 =
    // 34, and never more than the store holds.
    TProgressRun progress("Getting frames", "Pictures taken: ",
                          static_cast<int>(std::min<std::int64_t>(positions, frame_slots)));
    // A position beyond the frames counted so far waits for the count to reach it.
    const auto counted = [&] { return frame_count >= frame_slots || AwaitCount(position, progress, [] { return frame_count; }); };
    // counted() has to come first, as it may wait until the count covers the position. Length() is
    // asked anew each round because it can grow meanwhile. With a full store counted() answers at
    // once, and the last condition ends the loop.
    while (counted() && position < mp1->Length() && frame_count < frame_slots) {
        TakePicture(position);
        position += frame_step;
        // Cancelling keeps the pictures taken so far; FinishCapture lists them but shows no
        // notice.
        if (!progress.Step(frame_count))
            break;
    }
    progress.Close();
    // The frames to compare with when they are read again: the whole count, once known.
    const std::int64_t total = mp1->LengthFinal() ? mp1->Length() : -1;
    capture_source.length = total;
    FinishCapture(progress.Cancelled(), NoticeAfterCapture(total >= 0 ? total : length, position));
}

std::string Tfrm_main::NoticeAfterCapture(std::int64_t length, std::int64_t stoppedAt, const std::string& extra) const
{
    // The number of frames left out is only asked for once the count is final; before that it is
    // given as 0.
    return CaptureNotice(mp1->FileName(), length, stoppedAt, mp1->FramesPastEnd(), mp1->LengthFinal() ? mp1->FramesLeftOut() : 0,
                         extra);
}

void Tfrm_main::btn_prevClick(TObject*)
{
    if (capturing_)
        return;
    frm_prev->ShowModal();
}

void Tfrm_main::btn_aboutClick(TObject*)
{
    if (capturing_)
        return;
    frm_about->ShowModal();
}

void Tfrm_main::btn_closeClick(TObject*)
{
    if (capturing_) {
        // The running capture still uses the form and the player, so the wish is only noted here
        // and FinishCapture carries it out.
        close_requested_ = true;
        return;
    }
    Close();
}

void Tfrm_main::lbAVIClick(TObject*)
{
    btn_prev->SetEnabled(lbAVI->ItemIndex() != -1);
}

void Tfrm_main::lbAVIDblClick(TObject* Sender)
{
    if (lbAVI->ItemIndex() != -1)
        btn_prevClick(Sender);
}

void Tfrm_main::lbAVIDrawItem(TWinControl* Control, int Index, TRect Rect, TOwnerDrawState)
{
    TListBox* list = static_cast<TListBox*>(Control);
    TCanvas* canvas = list->Canvas();
    // Clears only the text area: a thumbnail starts 2 pixels in and is at most 90 wide, so it ends
    // before 95. The parameter Rect hides the function of that name, hence the leading colons.
    canvas->FillRect(::Rect(Rect.Left + 95, Rect.Top + 2, Rect.Right - 2, Rect.Bottom - 2));
    Frame3D(canvas, Rect, clBtnHighlight, clBtnShadow, 1);
    const int h = Rect.Bottom - Rect.Top;

    // An item without a bitmap gives null here and is drawn with its caption alone.
    TBitmap* picture = dynamic_cast<TBitmap*>(list->Items()->Objects(Index));
    if (picture != nullptr) {
        const int w = picture->Width();
        const int ph = picture->Height();
        // Larger pictures are scaled so that the longer side is 90: 350 x 196 becomes 90 x 50,
        // from 196 / 350 * 90 = 50.4. Smaller ones are drawn at their own size.
        if (w > thumb_limit || ph > thumb_limit) {
            int tw, th;
            if (w >= ph) {
                tw = thumb_limit;
                th = static_cast<int>(std::trunc(static_cast<double>(ph) / w * thumb_limit));
            } else {
                th = thumb_limit;
                tw = static_cast<int>(std::trunc(static_cast<double>(w) / ph * thumb_limit));
            }
            const int oy = Half(h - th);
            canvas->StretchDraw(Bounds(Rect.Left + 2, Rect.Top + oy, tw, th), picture);
        } else {
            const int oy = Half(h - ph);
            canvas->Draw(Rect.Left + 1, Rect.Top + oy, picture);
        }
    }
    const std::string caption = list->Items()->Strings(Index);
    const int th = canvas->TextHeight(list->Items()->Strings(Index));
    canvas->TextOut(Rect.Left + 98, Rect.Top + Half(h - th) + 1, caption);
}

void Tfrm_main::lbInfoDrawItem(TWinControl* Control, int Index, TRect Rect, TOwnerDrawState)
{
    TListBox* list = static_cast<TListBox*>(Control);
    TCanvas* canvas = list->Canvas();
    canvas->FillRect(Rect);
    int left = Rect.Left + 1;
    if (Index == 0) {
        canvas->Font()->SetStyle(TFontStyles{fsBold, fsUnderline});
    } else {
        // The bullet's ground colour is replaced by the brush colour, so the arrow appears without
        // its box; the text then starts at 20, clear of the 17 pixels it takes up.
        if (bmp_arrow != nullptr)
            canvas->BrushCopy(Bounds(Rect.Left + 1, Rect.Top + 1, 17, 17), bmp_arrow,
                              bmp_arrow->Canvas()->ClipRect(), bullet_ground);
        // Set back for each line, or the heading's bold underlined style could carry over to the
        // lines drawn after it.
        canvas->Font()->SetStyle(TFontStyles{});
        left = Rect.Left + 20;
    }
    const std::string text = list->Items()->Strings(Index);
    const int th = canvas->TextHeight(text);
    canvas->TextOut(left, Rect.Top + Half(Rect.Bottom - Rect.Top - th) + 1, text);
}

void Tfrm_main::se1Change(TObject*)
{
    // An emptied or half-typed field gives rate 1, so the step is valid after each change.
    frame_step = FrameStepFromText(se1->Text());
}
