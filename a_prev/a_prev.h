// The preview window: one sampled frame magnified 1 to 32 times, with a pixel grid from 3 on.
#pragma once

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

    bool over_picture_ = false;
    TPoint pointer_;            // in the scroll box's client coordinates
    bool readout_shown_ = false;
    bool dragging_ = false;
    TMouseButton drag_button_ = mbLeft;
    TPoint drag_from_;
    int drag_h_ = 0, drag_v_ = 0;
    int wheel_rest_ = 0;        // wheel movement short of a notch
    bool box_wheel_ = false;    // the scroll box is taking a plain wheel turn
};

extern Tfrm_prev* frm_prev;
extern int zoom;
extern int cur_index;
extern TBitmap* cur_frame;
extern TGridLayer* grid_layer;
