// The main window: header facts, the player panel, frame sampling and the two owner-drawn lists.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "a_vfw/a_vfw.h"
#include "mci/mplayer.h"
#include "vcl/comctrls.h"
#include "vcl/dialogs.h"
#include "vcl/extctrls.h"
#include "vcl/forms.h"
#include "vcl/graphics.h"
#include "vcl/imglist.h"
#include "vcl/menus.h"
#include "vcl/spin.h"
#include "vcl/stdctrls.h"

class Tfrm_main : public TForm {
public:
    explicit Tfrm_main(TComponent* AOwner);

    TBevel* a_bvl = nullptr;
    TLabel* Label2 = nullptr;
    TLabel* Label4 = nullptr;
    TLabel* Label1 = nullptr;
    TListBox* lbAVI = nullptr;
    TPanel* DP = nullptr;
    TListBox* lbInfo = nullptr;
    TSpinEdit* se1 = nullptr;
    TToolBar* ToolBar1 = nullptr;
    TToolButton* btn_open = nullptr;
    TToolButton* btn_frame = nullptr;
    TToolButton* ToolButton5 = nullptr;
    TToolButton* btn_prev = nullptr;
    TToolButton* ToolButton3 = nullptr;
    TToolButton* btn_about = nullptr;
    TToolButton* ToolButton1 = nullptr;
    TToolButton* btn_close = nullptr;
    TMediaPlayer* mp1 = nullptr;
    TOpenDialog* od1 = nullptr;
    TImageList* il1 = nullptr;

    void FormCreate(TObject* Sender);
    void FormClose(TObject* Sender, TCloseAction& Action);
    void btn_openClick(TObject* Sender);
    void btn_frameClick(TObject* Sender);
    void btn_prevClick(TObject* Sender);
    void btn_aboutClick(TObject* Sender);
    void btn_closeClick(TObject* Sender);
    void lbAVIClick(TObject* Sender);
    void lbAVIDblClick(TObject* Sender);
    void lbAVIDrawItem(TWinControl* Control, int Index, TRect Rect, TOwnerDrawState State);
    void lbInfoDrawItem(TWinControl* Control, int Index, TRect Rect, TOwnerDrawState State);
    void se1Change(TObject* Sender);
    // Ctrl+O, Ctrl+G, Ctrl+P, F1 and Ctrl+Q press the tool bar's buttons.
    void FormKeyDown(TObject* Sender, std::uint16_t& Key, TShiftState Shift);

    // The context menus of the frame list and the information list, made at creation.
    TPopupMenu* pm_frames = nullptr;
    TPopupMenu* pm_info = nullptr;
    void pm_framesPopup(TObject* Sender);
    void mi_copyFrameClick(TObject* Sender);
    void mi_saveFrameClick(TObject* Sender);
    void mi_saveAllClick(TObject* Sender);
    void mi_saveSheetClick(TObject* Sender);
    void mi_copyInfoClick(TObject* Sender);
    void lbAVIMouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
    void FormDropFiles(TObject* Sender, const std::vector<std::string>& Files);
    // The player's news that the open file's frame count is final: the information list's
    // counting lines get their numbers.
    void mp1LengthFinal(TObject* Sender);

    // Where the video stands, moving by frames, key frames and to a typed position, and the
    // samplings by key frame and by scene (navigation.cpp).
    TLabel* lbl_position = nullptr;
    void mp1FrameShown(TObject* Sender);
    void mi_keyFramesClick(TObject* Sender);
    void mi_sceneChangesClick(TObject* Sender);
    void mi_sensitivityClick(TObject* Sender);
    void StepFrame(int direction);
    void StepKeyFrame(int direction);
    void GoToFrame();
    // The text of the frame list's tool tip for the sample at store index i.
    std::string SampleHint(int index) const;

    // Opens a video as "Open AVI" does once its dialog has given the name.
    void OpenFile(const std::string& path);
    // Whether a capture is running (the menus and drops wait for its end).
    bool Capturing() const { return capturing_; }

private:
    void MakeMenus();
    void MakeNavigation();
    // The keys of moving and of the new samplings; false for any other key.
    bool NavigationKey(std::uint16_t& Key, TShiftState Shift);
    // A video is open and no capture runs: a move may go ahead (after pausing a play).
    bool ReadyToMove();
    // One capture's hold on the window: no other capture starts meanwhile, and each play waits
    // until its frame is on display.
    class CaptureHold {
    public:
        explicit CaptureHold(Tfrm_main* form);
        ~CaptureHold();
        CaptureHold(const CaptureHold&) = delete;
        CaptureHold& operator=(const CaptureHold&) = delete;

    private:
        Tfrm_main* form_;
        bool was_wait_;
    };
    // Empties the frame list and the store for a new capture of the open file and records
    // the file; returns its length (raises without a device, the store then empty).
    std::int64_t BeginCapture();
    // Shows the frame at `position` and keeps a copy of its picture in the next slot.
    void TakePicture(std::int32_t position);
    // Fills the frame list from the store after a capture, tells `notice` unless the user
    // cancelled, and closes the window if Exit was pressed meanwhile.
    void FinishCapture(bool cancelled, const std::string& notice);
    // The message after a capture of the open file (CaptureNotice with the player's frames past
    // the end and left out).
    std::string NoticeAfterCapture(std::int64_t length, std::int64_t stoppedAt, const std::string& extra = "") const;
    // Puts the final frame count and running time into the counting lines; false while the
    // player still counts.
    bool FillCountingLines();
    // Waits under the progress window until the open file's count is final, or until position
    // is counted when position >= 0; false when the user cancelled.
    // `done` is what the window counts meanwhile.
    bool AwaitCount(std::int64_t position, class TProgressRun& progress, const std::function<int()>& done);

    bool capturing_ = false;       // input queued during a capture must not start another one
    bool close_requested_ = false; // an Exit pressed during a capture closes the window after it
    bool counting_ = false;        // the information list shows "counting" for the open file
    std::int64_t counted_rate_bytes_ = -1;   // the file's size, where its rate waits for the count
};

constexpr int frame_slots = 201;

extern Tfrm_main* frm_main;
extern std::int32_t frame_step;
extern std::int32_t disp_width;
extern std::int32_t disp_height;
extern std::int32_t frame_count;
extern std::int32_t avi_width;
extern std::int32_t avi_height;
extern TBitmap* frames[frame_slots];
extern TBitmap* bmp_arrow;
// For each picture of the store: the video frame it was taken at, and whether that frame decoded
// (a frame that fails to decode leaves the picture before it on display).
extern std::int32_t frame_source[frame_slots];
extern bool frame_decoded[frame_slots];
// The frame whose picture each store picture holds: its source frame where that decoded, else
// the latest earlier frame that did (-1: none, the picture is black).
extern std::int32_t frame_shown[frame_slots];
// When each picture's source frame is shown, in milliseconds after the video's first frame (-1
// when the player cannot say).
extern std::int64_t frame_time_ms[frame_slots];
// For a sample of a scene sampling, the frames of the scene it begins; 0 for one of the key-frame
// sampling, -1 for Get Frames.
extern std::int64_t frame_scene_frames[frame_slots];

// What the user is told after a capture that ran to its end, or "" when all went well: nothing
// to show, frames past the end of a file cut short or left out for damaged times, frames that
// did not decode, the store's limit; one message naming the file. `extra` is a further line of
// the message ("" for none).
std::string CaptureNotice(const std::string& file, std::int64_t length, std::int64_t stoppedAt, std::int64_t pastEnd = 0,
                          std::int64_t leftOut = 0, const std::string& extra = "");

// The eight lines of the information list for a header that was read.
std::vector<std::string> AviInfoLines(const AVIFILEINFO& info);
// The same eight lines for a file in another container, and its failure lines. A file whose
// frames are still being counted has "counting" for its frame count and its running time.
std::vector<std::string> VideoInfoLines(const VIDEOFILEINFO& info);
std::vector<std::string> VideoInfoFailureLines(const std::string& reason);
// The lines of the information list for a file's facts, as read or as failed.
std::vector<std::string> FactsLines(const TVideoFacts& facts, const std::string& path);
// The frame count, running time and (where not empty) data rate lines of a file counted after
// its facts were read.
struct TCountTexts {
    std::string frames, length, rate;
};
std::vector<std::string> WithCountTexts(std::vector<std::string> lines, const TCountTexts& texts);
// The file's size where its data rate must come from the counted running time, else -1.
std::int64_t CountedRateBytes(const TVideoFacts& facts, const std::string& path);
// That rate for a running time, in bytes a second; -1 without one.
std::int64_t CountedRate(std::int64_t rate_bytes, std::int64_t ms);
TCountTexts FinalCountTexts(std::int64_t frames, std::int64_t ms, std::int64_t rate_bytes);
// The native size fitted into 350 x 350.
void FitDisplaySize(std::int32_t width, std::int32_t height, std::int32_t& outWidth, std::int32_t& outHeight);
// The folder of the sample video that ships with the program: the program's own folder, or for an
// installed program the data folder beside its bin/ folder (share/framorix/); with a trailing '/'.
// `programFolder` is the program's own folder, with its trailing '/'.
std::string SampleFolder(const std::string& programFolder);
// Adds the items Copy Frame, Save Frame As..., Save All Frames... to a frame menu.
void AddFrameMenuItems(TPopupMenu* menu, const TNotifyEvent& copy, const TNotifyEvent& save, const TNotifyEvent& saveAll);
// The sampling rate for the spin edit's text: whole numbers clamped to 1..10, anything else 1.
std::int32_t FrameStepFromText(const std::string& text);
