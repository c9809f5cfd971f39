/*
 * Shows one frame of the main window's list enlarged by whole numbers, with a pixel grid, panning
 * and a colour read-out, and can swap the sampled picture for the video's own full frame. FormShow
 * resets the state; each step then goes through ShowItem, which picks the picture, and LayoutZoom,
 * which sizes picture and grid. Full frames arrive later: RequestFullFrame notes the index it
 * waits for, and FullFrameCame drops an answer for another one. `cur_index` counts both in the
 * list and in the capture's arrays such as `frame_source`, so it is checked against their sizes
 * before they are read.
 */
#include "a_prev/a_prev.h"

#include "a_export/a_export.h"
#include "main_window/main_window.h"
#include "vcl/dialogs.h"
#include "vcl/sysutils.h"

#include <algorithm>

Tfrm_prev* frm_prev = nullptr;
// Screen pixels per picture pixel, 1 to 32 once FormShow has run. UpdatePointer divides by it, so
// it must not be 0 when a picture is laid out.
int zoom = 0;
// The place in the main window's list, -1 when the window opened with nothing selected.
int cur_index = 0;
// Borrowed from the list, which holds the bitmap; this form does not delete it.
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
    // These handlers read `cur_index` when clicked, so they follow the frame on show. The popup
    // handler below finds the items by place: 0 and 1 act on this frame, 2 on the whole list.
    AddFrameMenuItems(pm_prev, [](TObject*) { CopyFrame(cur_index); }, [](TObject*) { SaveFrameAs(cur_index); },
                      [](TObject*) { SaveAllFrames(); });
    auto* line = new TMenuItem(pm_prev);
    line->SetCaption("-");
    pm_prev->Items()->Add(line);
    mi_videoPixels = new TMenuItem(pm_prev);
    mi_videoPixels->SetName("mi_videoPixels");
    mi_videoPixels->SetCaption("Video Pixels");
    mi_videoPixels->SetShortCut(ShortCut('V', TShiftState{}));
    mi_videoPixels->SetOnClick([this](TObject* s) { mi_videoPixelsClick(s); });
    pm_prev->Items()->Add(mi_videoPixels);
    pm_prev->SetOnPopup([this](TObject*) {
        const bool one = cur_index >= 0 && cur_frame != nullptr;
        for (int i = 0; i < 2; ++i)
            pm_prev->Items()->Items(i)->SetEnabled(one);
        pm_prev->Items()->Items(2)->SetEnabled(frm_main->lbAVI->Items()->Count() > 0);
        mi_videoPixels->SetEnabled(FrameShown());
        mi_videoPixels->SetChecked(video_pixels_);
    });
    pm_prev->AttachTo(sb_prev);
    pm_prev->AttachShortCuts(this);
    SetKeyPreview(true);
    SetOnKeyDown([this](TObject* s, std::uint16_t& k, TShiftState sh) { FormKeyDown(s, k, sh); });
    sb_prev->SetOnMouseWheel([this](TObject* s, TShiftState sh, int d, TPoint p, bool& h) { sb_prevMouseWheel(s, sh, d, p, h); });
    // From zoom 3 the grid layer covers the picture and gets the mouse in its place, so both share
    // the handlers, which work out the position from whichever one sent it.
    for (TControl* c : {static_cast<TControl*>(Image1), static_cast<TControl*>(grid_layer)}) {
        c->SetOnMouseDown([this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) { PictureMouseDown(s, b, sh, x, y); });
        c->SetOnMouseMove([this](TObject* s, TShiftState sh, int x, int y) { PictureMouseMove(s, sh, x, y); });
        c->SetOnMouseUp([this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) { PictureMouseUp(s, b, sh, x, y); });
        c->SetOnMouseLeave([this](TObject* s) { PictureMouseLeave(s); });
    }
}

void Tfrm_prev::FormDestroy(TObject*)
{
    // The loader's callback lays out the picture and so touches the grid layer; the loader goes
    // first.
    loader_.reset();
    delete grid_layer;
    // SetPictureCursor tests for null, so the pointer has to be cleared along with the layer.
    grid_layer = nullptr;
}

void Tfrm_prev::FormClose(TObject*, TCloseAction&)
{
    grid_layer->Hide();
    // Its reader goes with the show; it is waited for only at the next show.
    if (loader_)
        loader_->Stop();
}

void Tfrm_prev::UpdateStepButtons()
{
    const int count = frm_main->lbAVI->Items()->Count();
    btn_prev->SetEnabled(cur_index > 0);
    // With nothing selected there is no frame to step from.
    btn_next->SetEnabled(cur_index >= 0 && cur_index < count - 1);
}

// Each show starts afresh at 100% with the sampled picture. With nothing selected it stops early
// and leaves `cur_frame` as it was, which is why FrameShown also asks the list.
void Tfrm_prev::FormShow(TObject*)
{
    over_picture_ = false;
    readout_shown_ = false;
    dragging_ = false;
    wheel_rest_ = 0;
    loader_.reset();
    video_pixels_ = false;
    mi_videoPixels->SetChecked(false);
    full_.reset();
    full_index_ = -1;
    showing_full_ = false;
    waiting_index_ = -1;
    zoom = 1;
    s_bar->SetSimpleText(" Zoom: 100%");
    cur_index = frm_main->lbAVI->ItemIndex();
    UpdateStepButtons();
    if (cur_index == -1) {
        Image1->Picture()->Assign(nullptr);
        return;
    }
    ShowItem(cur_index);
    // The zoom is 1 already and cannot go lower, so this click only lays out the picture.
    btn_plusClick(btn_minus);
    // Opened now, so that the video pixels cost one decode when asked for.
    if (!capture_source.file.empty())
        loader_ = std::make_unique<TFullFrameLoader>(capture_source, [this](TFullFrame& f) { FullFrameCame(f); });
}

// The caller sets `cur_index` to `index` first, because RequestFullFrame reads `cur_index`. The
// caller also lays out afterwards, as nothing is sized here.
void Tfrm_prev::ShowItem(int index)
{
    cur_frame = dynamic_cast<TBitmap*>(frm_main->lbAVI->Items()->Objects(index));
    // In the video pixels the full frame on show stays until the next one has come.
    if (video_pixels_ && RequestFullFrame() && showing_full_)
        return;
    showing_full_ = false;
    full_.reset();
    full_index_ = -1;
    Image1->Picture()->Assign(cur_frame);
}

// The sender's tag chooses the direction: 0 enlarges, 1 reduces. The step buttons pass themselves
// through here too; with any other tag the zoom stays and the new picture is just laid out.
void Tfrm_prev::btn_plusClick(TObject* Sender)
{
    if (frm_main->lbAVI->ItemIndex() == -1 || cur_frame == nullptr)
        return;
    const int tag = static_cast<TComponent*>(Sender)->Tag();
    if (tag == 0 && zoom < 32)
        ++zoom;
    else if (tag == 1 && zoom > 1)
        --zoom;
    LayoutZoom();
}

// Needs a picture on show, as ShownPicture is used without a test. Callers that still have to move
// the scroll bars pass false and refresh afterwards, so the picture is not painted at a place it
// is about to leave.
void Tfrm_prev::LayoutZoom(bool paintNow)
{
    s_bar->SetSimpleText(ZoomText());
    // Sized by the picture on show, sample or full frame: 320 pixels at zoom 3 make 960 on the
    // screen.
    Image1->SetWidth(ShownPicture()->Width() * zoom);
    Image1->SetHeight(ShownPicture()->Height() * zoom);
    if (zoom <= 2) {
        grid_layer->Hide();
    } else {
        grid_layer->SetTop(Image1->Top());
        grid_layer->SetLeft(Image1->Left());
        grid_layer->SetWidth(Image1->Width());
        grid_layer->SetHeight(Image1->Height());
        // One grid step per picture pixel, so the lines fall on the borders between enlarged
        // pixels.
        grid_layer->SetGridStep(zoom);
        grid_layer->SetGrid(true);
        grid_layer->Show();
        grid_layer->Redraw();
    }
    Image1->SetAutoSize(false);
    Image1->SetStretch(true);
    if (paintNow)
        Image1->Refresh();
    Image1->SendToBack();
    UpdatePointer();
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

// ---------------------------------------------------------------------------------------------
// Keys, wheel, dragging and the pixel read-out

bool Tfrm_prev::FrameShown() const
{
    return frm_main->lbAVI->ItemIndex() != -1 && cur_frame != nullptr;
}

// Setting Key to 0 marks it as used. The early returns leave it untouched, so that keys with Alt
// and unknown keys go on to whoever else wants them.
void Tfrm_prev::FormKeyDown(TObject*, std::uint16_t& Key, TShiftState Shift)
{
    if (Shift.Contains(ssAlt))
        return;
    if (Shift.Contains(ssCtrl)) {
        TControlScrollBar* bar = nullptr;
        int dir = 0;
        switch (Key) {
        case VK_LEFT: bar = sb_prev->HorzScrollBar(); dir = -1; break;
        case VK_RIGHT: bar = sb_prev->HorzScrollBar(); dir = 1; break;
        case VK_UP: bar = sb_prev->VertScrollBar(); dir = -1; break;
        case VK_DOWN: bar = sb_prev->VertScrollBar(); dir = 1; break;
        default: return;
        }
        // One line, as the scroll bar's arrow moves it.
        bar->SetPosition(bar->Position() + dir * bar->Increment());
        UpdatePointer();
        Key = 0;
        return;
    }
    const int count = frm_main->lbAVI->Items()->Count();
    switch (Key) {
    case VK_OEM_PLUS:
    case VK_ADD:
        btn_plusClick(btn_plus);
        break;
    case VK_OEM_MINUS:
    case VK_SUBTRACT:
        btn_plusClick(btn_minus);
        break;
    case '1':
    case VK_NUMPAD1:
        if (Shift.Contains(ssShift))
            return;
        if (FrameShown()) {
            zoom = 1;
            LayoutZoom();
        }
        break;
    case VK_LEFT:
    case VK_PRIOR:
        // Goes through the button, so its enabled state, kept by UpdateStepButtons, stops the step
        // at the first frame.
        if (btn_prev->Enabled())
            btn_prev->Click();
        break;
    case VK_RIGHT:
    case VK_NEXT:
        if (btn_next->Enabled())
            btn_next->Click();
        break;
    case VK_HOME:
        GoToItem(0);
        break;
    case VK_END:
        GoToItem(count - 1);
        break;
    default:
        return;
    }
    Key = 0;
}

// End in an empty list asks for -1, which is refused here. LayoutZoom is called directly, so the
// zoom stays as it is.
void Tfrm_prev::GoToItem(int index)
{
    if (!FrameShown() || index < 0 || index >= frm_main->lbAVI->Items()->Count() || index == cur_index)
        return;
    cur_index = index;
    ShowItem(cur_index);
    LayoutZoom();
    UpdateStepButtons();
}

void Tfrm_prev::sb_prevMouseWheel(TObject*, TShiftState Shift, int WheelDelta, TPoint MousePos, bool& Handled)
{
    // Without Ctrl the scroll box scrolls, as every scroll box does; the picture then moves
    // under a pointer that stays, so the read-out follows at once. The box's own turn comes
    // back here first, and is left to it.
    if (!Shift.Contains(ssCtrl)) {
        // The flag is set while the box handles the wheel; without it the nested call would start
        // another one, without end.
        if (box_wheel_)
            return;
        box_wheel_ = true;
        Handled = sb_prev->HandleMouseWheel(Shift, WheelDelta, MousePos);
        box_wheel_ = false;
        pointer_ = sb_prev->ScreenToClient(MousePos);
        UpdatePointer();
        return;
    }
    Handled = true;
    // Wheels with fine steps send less than a full notch of 120. Three turns of 50 make one step
    // and leave 30; turning back drops that rest, so the new direction starts from nothing.
    if ((wheel_rest_ > 0) != (WheelDelta > 0))
        wheel_rest_ = 0;
    wheel_rest_ += WheelDelta;
    const TPoint at = sb_prev->ScreenToClient(MousePos);
    for (; wheel_rest_ >= 120; wheel_rest_ -= 120)
        ZoomAt(1, at);
    for (; wheel_rest_ <= -120; wheel_rest_ += 120)
        ZoomAt(-1, at);
}

namespace {

// Plain division rounds toward zero and would put a pointer just left of the picture into pixel 0;
// here -1 over 4 gives -1, which the read-out treats as outside.
long long FloorDiv(long long a, long long b)
{
    const long long q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

} // namespace

// One zoom step with the frame pixel under `at` (scroll box coordinates) kept under it, at the
// nearest place within the enlarged pixel (inside stays inside, off the grid lines).
void Tfrm_prev::ZoomAt(int step, TPoint at)
{
    if (!FrameShown())
        return;
    const int from = zoom;
    const int to = std::clamp(from + step, 1, 32);
    // At either end of the zoom range nothing moves, not even the scroll position.
    if (to == from)
        return;
    TControlScrollBar* h = sb_prev->HorzScrollBar();
    TControlScrollBar* v = sb_prev->VertScrollBar();
    // Where the image lies when not scrolled.
    const long long left0 = Image1->Left() + h->Position();
    const long long top0 = Image1->Top() + v->Position();
    auto keep = [&](long long i) {
        const long long pixel = FloorDiv(i, from);
        // Scales the middle of the screen pixel within its enlarged pixel. From zoom 4 to 5, place
        // 10 is offset 2 in pixel 2 and becomes 10 + 5 * 5 / 8 = 13, still in pixel 2.
        return pixel * to + (2 * (i - pixel * from) + 1) * to / (2 * from);
    };
    // Both places are worked out before LayoutZoom, which changes the picture's size and may move
    // it.
    const long long x = keep(at.X - Image1->Left());
    const long long y = keep(at.Y - Image1->Top());
    zoom = to;
    LayoutZoom(false);
    // The kept point lies at left0 + x when not scrolled; taking away at.X scrolls it under the
    // pointer. A picture with room to spare would give a negative position, hence the lower limit.
    h->SetPosition(static_cast<int>(std::clamp<long long>(left0 + x - at.X, 0, 1 << 30)));
    v->SetPosition(static_cast<int>(std::clamp<long long>(top0 + y - at.Y, 0, 1 << 30)));
    pointer_ = at;
    Image1->Refresh();
    UpdatePointer();
}

bool Tfrm_prev::CanPan() const
{
    // Panning needs at least one scroll bar on show; a picture that fits has nowhere to go.
    return FrameShown() && (sb_prev->HorzScrollBar()->Visible() || sb_prev->VertScrollBar()->Visible());
}

void Tfrm_prev::SetPictureCursor(TCursor c)
{
    // UpdatePointer comes here on each mouse move, so the cursor is set only where it differs.
    if (Image1->Cursor() != c)
        Image1->SetCursor(c);
    if (grid_layer != nullptr && grid_layer->Cursor() != c)
        grid_layer->SetCursor(c);
}

void Tfrm_prev::PictureMouseDown(TObject* Sender, TMouseButton Button, TShiftState, int X, int Y)
{
    auto* c = static_cast<TControl*>(Sender);
    // X and Y count from the sender, which moves as the box scrolls; adding its place gives a
    // position in the scroll box that stays comparable during a drag.
    pointer_ = Point(c->Left() + X, c->Top() + Y);
    // A second button pressed during a drag is ignored, so the first one's starting point stays.
    if (dragging_ || (Button != mbLeft && Button != mbMiddle) || !CanPan())
        return;
    dragging_ = true;
    drag_button_ = Button;
    drag_from_ = pointer_;
    drag_h_ = sb_prev->HorzScrollBar()->Position();
    drag_v_ = sb_prev->VertScrollBar()->Position();
    SetPictureCursor(crHandClosed);
}

void Tfrm_prev::PictureMouseMove(TObject* Sender, TShiftState, int X, int Y)
{
    auto* c = static_cast<TControl*>(Sender);
    // The pointer in the scroll box stays where it is while the picture moves under it.
    pointer_ = Point(c->Left() + X, c->Top() + Y);
    over_picture_ = true;
    if (dragging_) {
        // Measured from the start of the drag, not from the last move, so running against an edge
        // loses nothing: started at 200, a pointer 30 to the right gives 170.
        sb_prev->HorzScrollBar()->SetPosition(drag_h_ - (pointer_.X - drag_from_.X));
        sb_prev->VertScrollBar()->SetPosition(drag_v_ - (pointer_.Y - drag_from_.Y));
    }
    UpdatePointer();
}

void Tfrm_prev::PictureMouseUp(TObject* Sender, TMouseButton Button, TShiftState, int X, int Y)
{
    // Only the button that began the drag ends it.
    if (!dragging_ || Button != drag_button_)
        return;
    dragging_ = false;
    auto* c = static_cast<TControl*>(Sender);
    pointer_ = Point(c->Left() + X, c->Top() + Y);
    UpdatePointer();
}

void Tfrm_prev::PictureMouseLeave(TObject*)
{
    over_picture_ = false;
    UpdatePointer();
}

// Brings cursor and read-out in line with `pointer_`, so it has to run after anything that
// scrolls, zooms or changes the picture, even when the mouse itself has not moved.
void Tfrm_prev::UpdatePointer()
{
    if (!dragging_)
        SetPictureCursor(CanPan() ? crHandOpen : crDefault);
    auto* shown = dynamic_cast<TBitmap*>(Image1->Picture()->Graphic());
    const int px = static_cast<int>(FloorDiv(pointer_.X - Image1->Left(), zoom));
    const int py = static_cast<int>(FloorDiv(pointer_.Y - Image1->Top(), zoom));
    // A drag can carry the pointer out of the box while the picture still reaches under it,
    // unseen; that gives no read-out.
    const bool inView = pointer_.X >= 0 && pointer_.Y >= 0 && pointer_.X < sb_prev->ClientWidth() &&
                        pointer_.Y < sb_prev->ClientHeight();
    const std::string zoomText = " Zoom: " + IntToStr(zoom * 100) + "%";
    if (!over_picture_ || !inView || !FrameShown() || shown == nullptr || px < 0 || py < 0 ||
        px >= shown->Width() || py >= shown->Height() || cur_index < 0 || cur_index >= frame_slots) {
        // Back to the zoom alone once the pointer is off the picture.
        if (readout_shown_)
            s_bar->SetSimpleText(ZoomText());
        readout_shown_ = false;
        return;
    }
    // After a step the old full frame stays on show while `cur_index` already names the next, so
    // the frame number comes from the picture actually seen.
    const int source = showing_full_ ? full_index_ : cur_index;
    const std::string picture = PictureName().empty() ? std::string() : PictureName() + ", ";
    const TColor c = ColorToRGB(shown->Canvas()->Pixel(px, py));
    // A TColor keeps red in its lowest byte: 0x336699 reads as red 0x99, green 0x66, blue 0x33 and
    // is shown as #996633.
    const int r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
    s_bar->SetSimpleText(zoomText + "   x " + IntToStr(px) + ", y " + IntToStr(py) + "   " + IntToStr(r) + " " +
                         IntToStr(g) + " " + IntToStr(b) + "   #" + IntToHex(r, 2) + IntToHex(g, 2) +
                         IntToHex(b, 2) + "   " + picture + "source frame " + IntToStr(frame_source[source]));
    readout_shown_ = true;
}

// ---------------------------------------------------------------------------------------------
// Video pixels

TBitmap* Tfrm_prev::ShownPicture() const
{
    return showing_full_ ? full_.get() : cur_frame;
}

std::string Tfrm_prev::PictureName() const
{
    if (showing_full_)
        return "video pixels";
    // Until the full frame comes the sample is on show as before.
    return video_pixels_ && waiting_index_ < 0 ? "sample" : "";
}

std::string Tfrm_prev::ZoomText() const
{
    const std::string name = PictureName();
    return " Zoom: " + IntToStr(zoom * 100) + "%" + (name.empty() ? "" : "   " + name);
}

void Tfrm_prev::mi_videoPixelsClick(TObject*)
{
    SetVideoPixels(!video_pixels_);
}

void Tfrm_prev::SetVideoPixels(bool on)
{
    if (on == video_pixels_ || (on && !FrameShown()))
        return;
    video_pixels_ = on;
    mi_videoPixels->SetChecked(on);
    // When the request is taken, nothing changes on screen until FullFrameCame; otherwise the
    // layout puts "sample" into the status bar.
    if (on) {
        // A frame that did not decode at the capture has only its sample.
        if (!RequestFullFrame())
            LayoutZoom();
        return;
    }
    waiting_index_ = -1;
    const bool wasFull = showing_full_;
    // Cleared before the layout, which takes its size from ShownPicture and would otherwise still
    // use the full frame.
    showing_full_ = false;
    if (wasFull)
        ShowPictureKeepingCentre(cur_frame);
    else
        LayoutZoom();
    // Let go after the sample has taken its place on show.
    full_.reset();
    full_index_ = -1;
}

// False means that no full frame can come for `cur_index`; true means it is on show already or has
// been asked for.
bool Tfrm_prev::RequestFullFrame()
{
    if (cur_index < 0 || cur_index >= frame_count || cur_index >= frame_slots || !frame_decoded[cur_index])
        return false;
    if (showing_full_ && full_index_ == cur_index) {
        // Stepping on and back before the answer came ends here: the right picture never left the
        // screen, and the answer for the other frame is no longer wanted.
        waiting_index_ = -1;
        return true;
    }
    // FormShow makes no loader when the capture has no file name, so one may still be needed here.
    if (!loader_)
        loader_ = std::make_unique<TFullFrameLoader>(capture_source, [this](TFullFrame& f) { FullFrameCame(f); });
    waiting_index_ = cur_index;
    // The index goes along with the source frame so that the answer can be matched with
    // `waiting_index_`.
    loader_->Request(cur_index, frame_source[cur_index]);
    return true;
}

void Tfrm_prev::FullFrameCame(TFullFrame& f)
{
    // Drops answers for a frame already stepped past, after video pixels were turned off, or once
    // the window is closed.
    if (!video_pixels_ || f.index != waiting_index_ || !Visible())
        return;
    waiting_index_ = -1;
    if (!f.refused.empty()) {
        // Turned off before the notice, so the sample is back on show while the message is read.
        SetVideoPixels(false);
        ShowNotice("\"" + ExtractFileName(capture_source.file) + "\" cannot be read again (" + f.refused +
                       "): the preview keeps the sampled picture (" + IntToStr(cur_frame->Width()) + " x " +
                       IntToStr(cur_frame->Height()) + ") instead of the video's own pixels.",
                   mtInformation);
        return;
    }
    if (f.picture) {
        full_ = std::move(f.picture);
        full_index_ = f.index;
        // Set together with `full_` before the picture is shown, since the layout inside asks
        // ShownPicture for the new size.
        showing_full_ = true;
        ShowPictureKeepingCentre(full_.get());
        return;
    }
    // Neither a refusal nor a picture: this one frame falls back to its sample, and video pixels
    // stay on for the next.
    showing_full_ = false;
    ShowPictureKeepingCentre(cur_frame);
    full_.reset();
    full_index_ = -1;
}

// Sample and full frame can differ in size, so the centre is kept as a fraction of the picture.
// With a view 400 wide and a picture 600 wide at -100, the centre is at 0.5; at 1200 wide that is
// 600, so the box scrolls to 600 - 200 = 400.
void Tfrm_prev::ShowPictureKeepingCentre(TBitmap* picture)
{
    TControlScrollBar* h = sb_prev->HorzScrollBar();
    TControlScrollBar* v = sb_prev->VertScrollBar();
    const double cx = sb_prev->ClientWidth() / 2.0, cy = sb_prev->ClientHeight() / 2.0;
    // With no picture before there is no width to divide by, and the view starts at the left edge.
    const double fx = Image1->Width() > 0 ? (cx - Image1->Left()) / Image1->Width() : 0;
    const double fy = Image1->Height() > 0 ? (cy - Image1->Top()) / Image1->Height() : 0;
    const long long left0 = Image1->Left() + h->Position();
    const long long top0 = Image1->Top() + v->Position();
    Image1->Picture()->Assign(picture);
    LayoutZoom(false);
    // Limits the value while it is still a double, as a picture smaller than the view gives a
    // negative position.
    auto place = [](double at) { return static_cast<int>(std::clamp(at, 0.0, double(1 << 30))); };
    h->SetPosition(place(left0 + fx * Image1->Width() - cx));
    v->SetPosition(place(top0 + fy * Image1->Height() - cy));
    Image1->Refresh();
    UpdatePointer();
}
