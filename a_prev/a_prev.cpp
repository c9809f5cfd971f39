#include "a_prev/a_prev.h"

#include "a_export/a_export.h"
#include "main_window/main_window.h"
#include "vcl/sysutils.h"

Tfrm_prev* frm_prev = nullptr;
int zoom = 0;
int cur_index = 0;
TBitmap* cur_frame = nullptr;
TGridLayer* grid_layer = nullptr;

Tfrm_prev::Tfrm_prev(TComponent* AOwner) : TForm(AOwner, "TFRM_PREV")
{
    BindComponent("_tool_main", _tool_main);
    BindComponent("btn_plus", btn_plus);
    BindComponent("btn_minus", btn_minus);
    BindComponent("btn_prev", btn_prev);
    BindComponent("btn_next", btn_next);
    BindComponent("btn_exit", btn_exit);
    BindComponent("sb_prev", sb_prev);
    BindComponent("Image1", Image1);
    BindComponent("s_bar", s_bar);
    BindComponent("ImageList1", ImageList1);
    BindEvent("FormCreate", this, &Tfrm_prev::FormCreate);
    BindEvent("FormShow", this, &Tfrm_prev::FormShow);
    BindEvent("FormClose", this, &Tfrm_prev::FormClose);
    BindEvent("FormDestroy", this, &Tfrm_prev::FormDestroy);
    BindEvent("btn_plusClick", this, &Tfrm_prev::btn_plusClick);
    BindEvent("btn_prevClick", this, &Tfrm_prev::btn_prevClick);
    BindEvent("btn_nextClick", this, &Tfrm_prev::btn_nextClick);
    BindEvent("btn_exitClick", this, &Tfrm_prev::btn_exitClick);
}

void Tfrm_prev::FormCreate(TObject*)
{
    grid_layer = new TGridLayer(frm_prev);
    grid_layer->SetParent(sb_prev);
    grid_layer->SetBounds(1, 1, 50, 50);
    grid_layer->SetBorderStyle(bsSingle);
    grid_layer->SetGridStyle(gsLine);
    grid_layer->SetGridColor(clBtnShadow);
    grid_layer->Hide();

    pm_prev = new TPopupMenu(this);
    pm_prev->SetName("pm_prev");
    AddFrameMenuItems(pm_prev, [](TObject*) { CopyFrame(cur_index); }, [](TObject*) { SaveFrameAs(cur_index); },
                      [](TObject*) { SaveAllFrames(); });
    pm_prev->SetOnPopup([this](TObject*) {
        const bool one = cur_index >= 0 && cur_frame != nullptr;
        for (int i = 0; i < 2; ++i)
            pm_prev->Items()->Items(i)->SetEnabled(one);
        pm_prev->Items()->Items(2)->SetEnabled(frm_main->lbAVI->Items()->Count() > 0);
    });
    pm_prev->AttachTo(sb_prev);
    pm_prev->AttachShortCuts(this);
}

void Tfrm_prev::FormDestroy(TObject*)
{
    delete grid_layer;
    grid_layer = nullptr;
}

void Tfrm_prev::FormClose(TObject*, TCloseAction&)
{
    grid_layer->Hide();
}

void Tfrm_prev::UpdateStepButtons()
{
    const int count = frm_main->lbAVI->Items()->Count();
    btn_prev->SetEnabled(cur_index > 0);
    // With nothing selected there is no frame to step from.
    btn_next->SetEnabled(cur_index >= 0 && cur_index < count - 1);
}

void Tfrm_prev::FormShow(TObject*)
{
    zoom = 1;
    s_bar->SetSimpleText(" Zoom: 100%");
    cur_index = frm_main->lbAVI->ItemIndex();
    UpdateStepButtons();
    if (cur_index == -1) {
        Image1->Picture()->Assign(nullptr);
        return;
    }
    ShowItem(cur_index);
    btn_plusClick(btn_minus);
}

void Tfrm_prev::ShowItem(int index)
{
    cur_frame = dynamic_cast<TBitmap*>(frm_main->lbAVI->Items()->Objects(index));
    Image1->Picture()->Assign(cur_frame);
}

void Tfrm_prev::btn_plusClick(TObject* Sender)
{
    if (frm_main->lbAVI->ItemIndex() == -1 || cur_frame == nullptr)
        return;
    const int tag = static_cast<TComponent*>(Sender)->Tag();
    if (tag == 0 && zoom < 32)
        ++zoom;
    else if (tag == 1 && zoom > 1)
        --zoom;
    s_bar->SetSimpleText(" Zoom: " + IntToStr(zoom * 100) + "%");
    Image1->SetWidth(cur_frame->Width() * zoom);
    Image1->SetHeight(cur_frame->Height() * zoom);
    if (zoom <= 2) {
        grid_layer->Hide();
    } else {
        grid_layer->SetTop(Image1->Top());
        grid_layer->SetLeft(Image1->Left());
        grid_layer->SetWidth(Image1->Width());
        grid_layer->SetHeight(Image1->Height());
        grid_layer->SetGridStep(zoom);
        grid_layer->SetGrid(true);
        grid_layer->Show();
        grid_layer->Redraw();
    }
    Image1->SetAutoSize(false);
    Image1->SetStretch(true);
    Image1->Refresh();
    Image1->SendToBack();
}

void Tfrm_prev::btn_prevClick(TObject* Sender)
{
    if (cur_index <= 0)
        return;
    --cur_index;
    ShowItem(cur_index);
    btn_plusClick(Sender);
    UpdateStepButtons();
}

void Tfrm_prev::btn_nextClick(TObject* Sender)
{
    if (cur_index >= frm_main->lbAVI->Items()->Count() - 1)
        return;
    ++cur_index;
    ShowItem(cur_index);
    btn_plusClick(Sender);
    UpdateStepButtons();
}

void Tfrm_prev::btn_exitClick(TObject*)
{
    Close();
}
