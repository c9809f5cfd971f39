// The preview window: one sampled frame magnified 1 to 32 times, with a pixel grid from 3 on.
#pragma once

#include <memory>

#include "a_prev/full_frame.h"
#include "layer/layer.h"
#include "vcl/comctrls.h"
#include "vcl/extctrls.h"
#include "vcl/forms.h"
#include "vcl/graphics.h"
#include "vcl/imglist.h"
#include "vcl/menus.h"
#include "winapi/windows.h"

class Tfrm_prev : public TForm {
public:
    explicit Tfrm_prev(TComponent* AOwner);

    TToolBar* _tool_main = nullptr;
    TToolButton* btn_plus = nullptr;
    TToolButton* btn_minus = nullptr;
    TToolButton* btn_prev = nullptr;
    TToolButton* btn_next = nullptr;
    TToolButton* btn_exit = nullptr;
    TScrollBox* sb_prev = nullptr;
    TImage* Image1 = nullptr;
    TStatusBar* s_bar = nullptr;
    TImageList* ImageList1 = nullptr;
    TPopupMenu* pm_prev = nullptr;   // the picture's context menu, made at creation
    TMenuItem* mi_videoPixels = nullptr;

    void FormCreate(TObject* Sender);
    void FormShow(TObject* Sender);
    void FormClose(TObject* Sender, TCloseAction& Action);
    void FormDestroy(TObject* Sender);
    void btn_plusClick(TObject* Sender);
    void btn_prevClick(TObject* Sender);
    void btn_nextClick(TObject* Sender);
    void btn_exitClick(TObject* Sender);
    // Keys whatever control has focus, the wheel, dragging and the pixel read-out.
    void FormKeyDown(TObject* Sender, std::uint16_t& Key, TShiftState Shift);
    void sb_prevMouseWheel(TObject* Sender, TShiftState Shift, int WheelDelta, TPoint MousePos, bool& Handled);
    void PictureMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void PictureMouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
    void PictureMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void PictureMouseLeave(TObject* Sender);
    // Video pixels: the sample's source frame decoded again at the video's own size, in place of
    // the sample; off at every show.
    void mi_videoPixelsClick(TObject* Sender);
    bool VideoPixels() const { return video_pixels_; }
    // A frame asked for in that mode has not come yet.
    bool FullFrameWaiting() const { return waiting_index_ >= 0; }

private:
    void ShowItem(int index);
    void UpdateStepButtons();
    // The zoom layout for the current zoom; paintNow false leaves the painting to the next cycle.
    void LayoutZoom(bool paintNow = true);
    bool FrameShown() const;
    void GoToItem(int index);
    void ZoomAt(int step, TPoint at);
    bool CanPan() const;
    void SetPictureCursor(TCursor c);
    // The status text for where the pointer is, the cursor for what a drag would do.
    void UpdatePointer();
    // What Image1 shows: the full frame in the video pixels, else the sample.
    TBitmap* ShownPicture() const;
    // "video pixels", "sample" where its frame cannot be had, "" outside the mode.
    std::string PictureName() const;
    std::string ZoomText() const;
    void SetVideoPixels(bool on);
    // Asks for the full frame of cur_index; false when there is none to ask for.
    bool RequestFullFrame();
    void FullFrameCame(TFullFrame& f);
    // Puts `picture` in Image1 at the current zoom, the point at the view's centre kept there.
    void ShowPictureKeepingCentre(TBitmap* picture);

    bool over_picture_ = false;
    TPoint pointer_;            // in the scroll box's client coordinates
    bool readout_shown_ = false;
    bool dragging_ = false;
    TMouseButton drag_button_ = mbLeft;
    TPoint drag_from_;
    int drag_h_ = 0, drag_v_ = 0;
    int wheel_rest_ = 0;        // wheel movement short of a notch
    bool box_wheel_ = false;    // the scroll box is taking a plain wheel turn

    bool video_pixels_ = false;
    std::unique_ptr<TFullFrameLoader> loader_;   // one reader for the show
    std::unique_ptr<TBitmap> full_;              // the one full frame kept
    int full_index_ = -1;                        // the store index full_ belongs to
    bool showing_full_ = false;                  // Image1 shows full_
    int waiting_index_ = -1;                     // the store index asked for, -1 for none
};

extern Tfrm_prev* frm_prev;
extern int zoom;
extern int cur_index;
extern TBitmap* cur_frame;
extern TGridLayer* grid_layer;
