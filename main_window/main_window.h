// The main window: header facts, the player panel, frame sampling and the two owner-drawn lists.
#pragma once

#include <cstdint>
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

private:
    bool capturing_ = false;       // input queued during a capture must not start another one
    bool close_requested_ = false; // an Exit pressed during a capture closes the window after it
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

// The eight lines of the information list for a header that was read.
std::vector<std::string> AviInfoLines(const AVIFILEINFO& info);
// The heading and one line naming why the header could not be read.
std::vector<std::string> AviInfoFailureLines(const std::string& reason);
// The same eight lines for a file in another container, and its failure lines.
std::vector<std::string> VideoInfoLines(const VIDEOFILEINFO& info);
std::vector<std::string> VideoInfoFailureLines(const std::string& reason);
// The native size fitted into 350 x 350.
void FitDisplaySize(std::int32_t width, std::int32_t height, std::int32_t& outWidth, std::int32_t& outHeight);
// The sampling rate for the spin edit's text: whole numbers clamped to 1..10, anything else 1.
std::int32_t FrameStepFromText(const std::string& text);
