// The preview window: one sampled frame magnified 1 to 32 times, with a pixel grid from 3 on.
#pragma once

#include "layer/layer.h"
#include "vcl/comctrls.h"
#include "vcl/extctrls.h"
#include "vcl/forms.h"
#include "vcl/graphics.h"
#include "vcl/imglist.h"
#include "vcl/menus.h"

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

private:
    void ShowItem(int index);
    void UpdateStepButtons();
};

extern Tfrm_prev* frm_prev;
extern int zoom;
extern int cur_index;
extern TBitmap* cur_frame;
extern TGridLayer* grid_layer;
