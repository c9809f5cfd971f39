// Controls with a toolkit widget of their own: children, alignment, focus, painting, mouse and keys.
#include "vcl/wincontrol.h"

#include <algorithm>

#include <QApplication>
#include <QPainter>

#include "vcl/canvas_backend.h"
#include "vcl/controls_p.h"
#include "vcl/forms.h"

TWinControl::TWinControl(TComponent* AOwner) : TWinControl(AOwner, nullptr) {}

// Widget and client surface start as the same object. It takes no focus until SetTabStop changes
// its policy, and it stays hidden until ApplyGeometry has put it inside a parent; a parentless
// widget would otherwise show as a window of its own.
TWinControl::TWinControl(TComponent* AOwner, QWidget* widget)
    : TControl(AOwner), backend_(std::make_unique<TWinControlBackend>())
{
    backend_->control = this;
    backend_->filter = new TControlEventFilter(this);
    if (widget == nullptr)
        widget = new TControlSurface(this);
    widget->hide();
    backend_->widget = widget;
    backend_->client = widget;
    widget->installEventFilter(backend_->filter);
    widget->setFocusPolicy(Qt::NoFocus);
}

// Order matters here: first the back pointers from the filter and the surfaces are cleared, so
// that events during teardown do not follow them to a dying object, then the children go, and the
// control's own widget last.
TWinControl::~TWinControl()
{
    aligning_ = true;   // no layout work while children go
    if (auto* f = static_cast<TControlEventFilter*>(backend_->filter))
        f->control = nullptr;
    for (QWidget* w : {backend_->widget.data(), backend_->client.data()})
        if (auto* s = dynamic_cast<TControlSurface*>(w))
            s->control = nullptr;
    // A parent takes its children with it, the last one first.
    while (!controls_.empty()) {
        TControl* c = controls_.back();
        // BeforeDestruction may already have taken the child out of the list, so it is deleted
        // only while it is still the last entry. The loop advances only as children leave
        // controls_.
        c->BeforeDestruction();
        if (!controls_.empty() && controls_.back() == c)
            delete c;
    }
    // The control can be destroyed while one of its own paints is still running; the canvas must
    // let go of that painter before it is freed.
    if (surface_canvas_ && CanvasHasPainter(surface_canvas_.get()))
        CanvasDetachPainter(surface_canvas_.get());
    delete backend_->widget.data();
    delete backend_->filter;
}

QWidget* TWinControl::Widget() const
{
    return backend_->widget.data();
}

QWidget* TWinControl::ClientWidget() const
{
    return backend_->client ? backend_->client.data() : backend_->widget.data();
}

// The client surface follows only if it was the old widget itself. Qt deletes child widgets along
// with the old one, so call this before children are placed there. The filter and the geometry are
// carried over; font, enabled state and focus policy are not.
void TWinControl::ReplaceWidget(QWidget* widget)
{
    QWidget* old = backend_->widget.data();
    if (backend_->client == old)
        backend_->client = widget;
    backend_->widget = widget;
    widget->installEventFilter(backend_->filter);
    delete old;
    ApplyGeometry();
}

int TWinControl::IndexOfControl(const TControl* c) const
{
    auto it = std::find(controls_.begin(), controls_.end(), c);
    return it == controls_.end() ? -1 : static_cast<int>(it - controls_.begin());
}

namespace {

// Orders the windowed children by TabOrder and links each to the next. The sort is stable, so
// equal values keep their order in the parent's list.
void UpdateTabChain(TWinControl* parent)
{
    if (parent == nullptr)
        return;
    std::vector<TWinControl*> wins;
    for (int i = 0; i < parent->ControlCount(); ++i)
        if (auto* w = dynamic_cast<TWinControl*>(parent->Controls(i)))
            wins.push_back(w);
    std::stable_sort(wins.begin(), wins.end(), [](TWinControl* a, TWinControl* b) {
        // An unset order (negative) counts as 1 << 30 and so comes last: orders 2, -1, 0 give the
        // chain 0, 2, -1.
        const int ta = a->TabOrder() < 0 ? 1 << 30 : a->TabOrder();
        const int tb = b->TabOrder() < 0 ? 1 << 30 : b->TabOrder();
        return ta < tb;
    });
    // For A, B, C this links A to B, then B to C. Qt can only chain widgets of the same window, so
    // other pairs are skipped.
    for (std::size_t i = 1; i < wins.size(); ++i)
        if (wins[i - 1]->Widget() && wins[i]->Widget() && wins[i - 1]->Widget()->window() == wins[i]->Widget()->window())
            QWidget::setTabOrder(wins[i - 1]->Widget(), wins[i]->Widget());
}

} // namespace

void TWinControl::SetTabOrder(int v)
{
    tab_order_ = v;
    UpdateTabChain(Parent());
}

void TWinControl::SetTabStop(bool v)
{
    tab_stop_ = v;
    if (QWidget* w = Widget()) {
        // Clearing the tab stop of a widget that never took focus leaves it at NoFocus. One that
        // did drops to ClickFocus: Tab passes it by, but a click still focuses it.
        if (w->focusPolicy() != Qt::NoFocus || v)
            w->setFocusPolicy(v ? Qt::StrongFocus : Qt::ClickFocus);
    }
}

bool TWinControl::ContainsFocus() const
{
    QWidget* w = Widget();
    if (w == nullptr)
        return false;
    // While the window is not the active one, the focus it will give back.
    QWidget* f = QApplication::focusWidget();
    if (f == nullptr || f->window() != w->window())
        f = w->window()->focusWidget();
    return f != nullptr && (f == w || w->isAncestorOf(f));
}

bool TWinControl::Focused() const
{
    QWidget* w = Widget();
    if (w == nullptr)
        return false;
    QWidget* f = QApplication::focusWidget();
    // A focused inner widget counts as the control itself only when it is a direct child, both
    // accept focus and no focus proxy is set. Deeper ones count for ContainsFocus alone. Unlike
    // there, an inactive window gives false.
    return f != nullptr && (f == w || (w->isAncestorOf(f) && w->focusProxy() == nullptr && f->focusPolicy() != Qt::NoFocus && w->focusPolicy() != Qt::NoFocus && f->parentWidget() == w));
}

bool TWinControl::CanFocus() const
{
    return Widget() != nullptr && Showing() && Enabled() && Widget()->focusPolicy() != Qt::NoFocus;
}

void TWinControl::SetFocus()
{
    // Callers that cannot be sure of the control's state should ask CanFocus first, since a hidden
    // or disabled control throws here.
    if (!CanFocus())
        throw EInvalidOperation("Cannot focus a disabled or invisible window");
    Widget()->setFocus(Qt::OtherFocusReason);
}

void TWinControl::Invalidate()
{
    if (QWidget* w = Widget())
        w->update();
    // A subclass may have a client surface apart from its widget; both then need the update, which
    // Qt merges into a later paint event. Repaint does the same but paints before it returns.
    if (ClientWidget() != Widget() && ClientWidget() != nullptr)
        ClientWidget()->update();
}

void TWinControl::Repaint()
{
    if (QWidget* w = Widget())
        w->repaint();
    if (ClientWidget() != Widget() && ClientWidget() != nullptr)
        ClientWidget()->repaint();
}

void TWinControl::Realign()
{
    // While a layout is read, sizes are as the file gives them; alignment follows at the end.
    if (aligning_ || Loading())
        return;
    // Placing a child can report back through ChildChanged and ask for another Realign; the flag
    // turns that nested call into a no-op. Reset clears it even when an exception leaves the
    // layout.
    aligning_ = true;
    struct Reset {
        bool& f;
        ~Reset() { f = false; }
    } reset{aligning_};
    TRect client = ClientRect();
    AlignControls(client);
}

// Each docked child takes its strip off `client`, and the next gets what is left: top, bottom,
// left, right, then client. In a 200 x 100 area, a top of height 20, a bottom of 10 and a left of
// width 50 leave 150 x 70 at (50, 20) for alClient.
void TWinControl::AlignControls(TRect& client)
{
    std::vector<TControl*> by[6];
    // The lists are indexed by the alignment value. Hidden children take no space, and those with
    // alNone or alCustom keep their bounds.
    for (TControl* c : controls_)
        if (c->Visible() && c->Align() != alNone && c->Align() != alCustom)
            by[c->Align()].push_back(c);
    // Present positions decide the order within a side, outermost first, with ties in list order.
    // To put a top child above one at Top 0, give it a smaller Top; bottom and right children
    // compare their far edges instead.
    std::stable_sort(by[alTop].begin(), by[alTop].end(), [](TControl* a, TControl* b) { return a->Top() < b->Top(); });
    std::stable_sort(by[alBottom].begin(), by[alBottom].end(), [](TControl* a, TControl* b) { return a->Top() + a->Height() > b->Top() + b->Height(); });
    std::stable_sort(by[alLeft].begin(), by[alLeft].end(), [](TControl* a, TControl* b) { return a->Left() < b->Left(); });
    std::stable_sort(by[alRight].begin(), by[alRight].end(), [](TControl* a, TControl* b) { return a->Left() + a->Width() > b->Left() + b->Width(); });
    for (TControl* c : by[alTop]) {
        c->SetBounds(client.Left, client.Top, client.Width(), c->Height());
        client.Top += c->Height();
    }
    for (TControl* c : by[alBottom]) {
        c->SetBounds(client.Left, client.Bottom - c->Height(), client.Width(), c->Height());
        client.Bottom -= c->Height();
    }
    for (TControl* c : by[alLeft]) {
        // Top and bottom strips may use more than there is: 20 and 20 in a height of 30 leave -10,
        // which becomes a height of 0.
        c->SetBounds(client.Left, client.Top, c->Width(), std::max(0, client.Height()));
        client.Left += c->Width();
    }
    for (TControl* c : by[alRight]) {
        c->SetBounds(client.Right - c->Width(), client.Top, c->Width(), std::max(0, client.Height()));
        client.Right -= c->Width();
    }
    // Several alClient children get the same rectangle and overlap.
    for (TControl* c : by[alClient])
        c->SetBounds(client.Left, client.Top, std::max(0, client.Width()), std::max(0, client.Height()));
}

void TWinControl::ChildChanged(TControl*)
{
    Realign();
}

void TWinControl::Resized()
{
    Realign();
}

// Only the list entry is made here; unlike RemoveControl, this does not touch the child's parent_.
// A graphic child has no widget to show itself, so its area must be invalidated to appear.
void TWinControl::InsertControl(TControl* c)
{
    controls_.push_back(c);
    if (dynamic_cast<TGraphicControl*>(c) != nullptr)
        static_cast<TGraphicControl*>(c)->Invalidate();
}

void TWinControl::RemoveControl(TControl* c)
{
    auto it = std::find(controls_.begin(), controls_.end(), c);
    if (it == controls_.end())
        return;
    // This must come before parent_ is cleared, while the child still knows the surface it has to
    // be wiped from.
    if (auto* g = dynamic_cast<TGraphicControl*>(c))
        g->Invalidate();
    controls_.erase(it);
    // HandleMouse calls through these two pointers, so neither may outlive the child's place in
    // the list.
    if (mouse_capture_ == c)
        mouse_capture_ = nullptr;
    if (mouse_hover_ == c)
        mouse_hover_ = nullptr;
    c->parent_ = nullptr;
    if (auto* w = dynamic_cast<TWinControl*>(c)) {
        if (QWidget* cw = w->Widget()) {
            cw->hide();
            // Qt deletes child widgets with their parent, so the widget is released to stay with
            // its control. It is hidden first.
            cw->setParent(nullptr);
        }
    }
    // During the destructor, or a layout already running, the flag is set and no new layout
    // starts.
    if (!aligning_)
        Realign();
}

void TWinControl::OrderChanged()
{
    // Windowed children stack in list order; graphic ones are painted in it.
    for (TControl* c : controls_)
        if (auto* w = dynamic_cast<TWinControl*>(c))
            if (w->Widget())
                w->Widget()->raise();
    if (ClientWidget())
        ClientWidget()->update();
}

void TWinControl::ApplyGeometry()
{
    QWidget* w = Widget();
    if (w == nullptr)
        return;
    TWinControl* p = Parent();
    // Without a parent the widget is kept hidden and detached, but its size still follows the
    // control.
    if (p == nullptr) {
        w->hide();
        if (w->parentWidget() != nullptr)
            w->setParent(nullptr);
        w->resize(Width(), Height());
        return;
    }
    QWidget* pw = p->ClientWidget();
    if (w->parentWidget() != pw)
        w->setParent(pw);
    const TPoint off = p->ClientOffset();
    // Left and Top count from the client origin: with an offset of 2, a Left of 10 lands at x = 12
    // in the parent's surface. Visibility is set last because setParent hides the widget.
    w->setGeometry(off.X + Left(), off.Y + Top(), Width(), Height());
    w->setVisible(Visible());
}

void TWinControl::BoundsChanged()
{
    // The widget gets its new size before the children are laid out in it.
    ApplyGeometry();
    Resized();
}

void TWinControl::VisibleChanged()
{
    ApplyGeometry();
}

void TWinControl::EnabledChanged()
{
    if (QWidget* w = Widget())
        w->setEnabled(Enabled());
    Invalidate();
}

void TWinControl::FontChanged()
{
    if (QWidget* w = Widget())
        w->setFont(FontToQFont(Font()));
    Invalidate();
}

void TWinControl::ColorChanged()
{
    Invalidate();
}

void TWinControl::TextChanged()
{
    Invalidate();
}

TCanvas* TWinControl::SurfaceCanvas()
{
    if (!surface_canvas_)
        surface_canvas_ = std::make_unique<TCanvas>();
    return surface_canvas_.get();
}

void TWinControl::PaintWindow(TCanvas* canvas)
{
    canvas->Brush()->SetColor(Color());
    canvas->Brush()->SetStyle(bsSolid);
    QWidget* cw = ClientWidget();
    canvas->FillRect(Rect(0, 0, cw ? cw->width() : Width(), cw ? cw->height() : Height()));
}

namespace {

// Detaches a canvas on every path out of a paint.
struct AttachedCanvas {
    TCanvas* canvas;
    AttachedCanvas(TCanvas* c, QPainter* p, QPoint origin, QRect clip) : canvas(c)
    {
        CanvasAttachPainter(c, p, origin, clip);
    }
    ~AttachedCanvas() { CanvasDetachPainter(canvas); }
};

} // namespace

void TWinControl::PaintSurface(void* painter, const TRect& clip)
{
    auto* p = static_cast<QPainter*>(painter);
    QWidget* cw = ClientWidget();
    if (cw == nullptr)
        return;
    // The control's own painting and that of each graphic child run in separate SafeCalls, so an
    // exception in one does not keep the others from being drawn.
    SafeCall([&] {
        AttachedCanvas attached(SurfaceCanvas(), p, QPoint(0, 0), QRect(0, 0, cw->width(), cw->height()));
        PaintWindow(SurfaceCanvas());
    }, this);
    // A copy: a paint handler may change the order.
    const std::vector<TControl*> children = controls_;
    // Windowed children are passed over; the toolkit paints their widgets itself.
    for (TControl* c : children)
        if (dynamic_cast<TGraphicControl*>(c) != nullptr && c->Visible() && IndexOfControl(c) >= 0)
            PaintGraphicChild(painter, c, clip);
}

void TWinControl::PaintGraphicChild(void* painter, TControl* c, const TRect& clip)
{
    auto* p = static_cast<QPainter*>(painter);
    auto* g = static_cast<TGraphicControl*>(c);
    const TPoint off = ClientOffset();
    const QRect r(off.X + c->Left(), off.Y + c->Top(), c->Width(), c->Height());
    if (r.isEmpty() || !r.intersects(ToQRect(clip)))
        return;
    SafeCall([&] {
        // The canvas origin moves to the child's corner and drawing is clipped to its size, so
        // Paint works in the child's own coordinates from (0, 0).
        AttachedCanvas attached(g->Canvas(), p, r.topLeft(), QRect(0, 0, r.width(), r.height()));
        g->Paint();
    }, c);
    // Remembers where the child was last drawn; a child skipped above, outside `clip`, keeps its
    // earlier value.
    g->painted_bounds_ = c->BoundsRect();
}

TControl* TWinControl::ControlAtPos(TPoint p, bool allowDisabled) const
{
    // Searched backwards, because the child painted last lies on top. Right and bottom edges are
    // exclusive: Left 10 with Width 5 covers 10 to 14.
    for (auto it = controls_.rbegin(); it != controls_.rend(); ++it) {
        TControl* c = *it;
        if (dynamic_cast<TGraphicControl*>(c) == nullptr || !c->Visible() || (!c->Enabled() && !allowDisabled))
            continue;
        if (p.X >= c->Left() && p.Y >= c->Top() && p.X < c->Left() + c->Width() && p.Y < c->Top() + c->Height())
            return c;
    }
    return nullptr;
}

// Shares one widget's mouse events among the control and its graphic children. A press makes its
// target the holder of the mouse, and moves and the release go there even outside its bounds.
// Positions are turned into client coordinates, then into the child's own.
void TWinControl::HandleMouse(int kind, TMouseButton button, TShiftState shift, int x, int y)
{
    SafeCall([&] {
        const TPoint off = ClientOffset();
        const TPoint p = Point(x - off.X, y - off.Y);
        auto rel = [&](TControl* c) { return Point(p.X - c->Left(), p.Y - c->Top()); };
        switch (kind) {
        case mkDown: {
            TControl* c = ControlAtPos(p);
            if (c != nullptr) {
                // Set before the handler runs, so that RemoveControl can clear it if the handler
                // takes the child away.
                mouse_capture_ = c;
                const TPoint q = rel(c);
                c->MouseDown(button, shift, q.X, q.Y);
            } else {
                mouse_capture_ = this;
                MouseDown(button, shift, p.X, p.Y);
            }
            break;
        }
        case mkUp: {
            TControl* c = mouse_capture_;
            // Released before the handler is called, so the handler already finds the mouse free.
            // A release without a holder goes to the control itself.
            mouse_capture_ = nullptr;
            if (c != nullptr && c != this) {
                const TPoint q = rel(c);
                c->MouseUp(button, shift, q.X, q.Y);
            } else {
                MouseUp(button, shift, p.X, p.Y);
            }
            break;
        }
        case mkMove: {
            if (mouse_capture_ != nullptr && mouse_capture_ != this) {
                const TPoint q = rel(mouse_capture_);
                mouse_capture_->MouseMove(shift, q.X, q.Y);
                break;
            }
            // While the control itself holds the mouse no child is hovered, so a child hovered
            // until then gets its MouseLeave.
            TControl* c = mouse_capture_ == this ? nullptr : ControlAtPos(p);
            if (c != mouse_hover_) {
                TControl* old = mouse_hover_;
                mouse_hover_ = c;
                if (old != nullptr)
                    old->MouseLeave();
                if (c != nullptr)
                    c->MouseEnter();
            }
            if (c != nullptr) {
                const TPoint q = rel(c);
                c->MouseMove(shift, q.X, q.Y);
            } else {
                MouseMove(shift, p.X, p.Y);
            }
            break;
        }
        // Qt sends a double-click in place of the second press, so it has to act as a press too:
        // capture and MouseDown first, then DblClick for the left button only.
        case mkDouble: {
            TControl* c = ControlAtPos(p);
            if (c != nullptr) {
                mouse_capture_ = c;
                const TPoint q = rel(c);
                c->MouseDown(button, shift, q.X, q.Y);
                if (button == mbLeft)
                    c->DblClick();
            } else {
                mouse_capture_ = this;
                MouseDown(button, shift, p.X, p.Y);
                if (button == mbLeft)
                    DblClick();
            }
            break;
        }
        case mkLeave:
            if (mouse_hover_ != nullptr) {
                TControl* old = mouse_hover_;
                mouse_hover_ = nullptr;
                old->MouseLeave();
            }
            break;
        }
        UpdateCursor();
    }, this);
}

// The surface shows the cursor of the graphic child under the pointer (or holding the mouse),
// else its own.
void TWinControl::UpdateCursor()
{
    QWidget* cw = ClientWidget();
    if (cw == nullptr)
        return;
    const TControl* over = mouse_capture_ != nullptr && mouse_capture_ != this ? mouse_capture_ : mouse_hover_;
    const TCursor c = over != nullptr ? over->Cursor() : Cursor();
    if (c == crDefault) {
        // Unsetting lets the surface take its parent widget's cursor again. WA_SetCursor tells
        // whether a cursor was set here, so repeated moves do not set or unset it needlessly.
        if (cw->testAttribute(Qt::WA_SetCursor))
            cw->unsetCursor();
    } else if (!cw->testAttribute(Qt::WA_SetCursor) || cw->cursor().shape() != CursorShapeFor(c)) {
        cw->setCursor(CursorShapeFor(c));
    }
}

void TWinControl::HandleFocus(bool in)
{
    // One SafeCall covers the whole sequence: an exception in OnEnter or OnExit also skips
    // FocusChanged.
    SafeCall([&] {
        Invalidate();
        if (in && on_enter_)
            on_enter_(this);
        if (!in && on_exit_)
            on_exit_(this);
        FocusChanged(in);
    }, this);
}

bool TWinControl::HandleKey(std::uint16_t key, TShiftState shift, bool ownHandler)
{
    bool used = false;
    SafeCall([&] {
        if (ownHandler && on_key_down_) {
            std::uint16_t k = key;
            on_key_down_(this, k, shift);
            // A handler uses up a key by setting it to 0. Another changed value has no effect,
            // since KeyDown gets the original key.
            if (k == 0) {
                used = true;
                return;
            }
        }
        used = KeyDown(key, shift);
    }, this);
    return used;
}

bool TWinControl::KeyDown(std::uint16_t, TShiftState)
{
    return false;
}

bool TWinControl::HandleKeyPreview(std::uint16_t key, TShiftState shift)
{
    bool used = false;
    SafeCall([&] {
        if (!on_key_down_)
            return;
        std::uint16_t k = key;
        on_key_down_(this, k, shift);
        used = k == 0;
    }, this);
    return used;
}

bool TWinControl::HandleMouseWheel(TShiftState shift, int delta, TPoint screenPos, bool horizontal)
{
    bool handled = false;
    SafeCall([&] {
        if (on_mouse_wheel_ && !horizontal)
            on_mouse_wheel_(this, shift, delta, screenPos, handled);
        // Runs for a turn the handler left unhandled, and for tilts, which the handler never sees.
        if (!handled)
            handled = DoMouseWheel(shift, delta, screenPos, horizontal);
    }, this);
    return handled;
}

bool TWinControl::DoMouseWheel(TShiftState, int, TPoint, bool)
{
    return false;
}

void TWinControl::HandleResize()
{
    SafeCall([&] { Resized(); }, this);
}

// Finds the hint for a point on the surface; `hint` is left unchanged when the result is false.
bool TWinControl::HandleHelp(TPoint p, std::string& hint)
{
    if (Application != nullptr && !Application->ShowHint())
        return false;
    const TPoint off = ClientOffset();
    const TPoint q = Point(p.X - off.X, p.Y - off.Y);
    // Disabled children are included, so they can still show a hint. Where there is no graphic
    // child, the control's own hint is used.
    TControl* c = ControlAtPos(q, true);
    if (c == nullptr)
        c = this;
    if (!c->EffectiveShowHint() || c->Hint().empty())
        return false;
    hint = c->Hint();
    return true;
}

// Names not known here go on to TControl, and its answer is returned. TabOrder takes effect at
// once, rebuilding the parent's tab chain for each child read.
bool TWinControl::SetLayoutProperty(const std::string& name, const TLayoutValue& v, TLayoutContext& ctx)
{
    if (name == "TabOrder")
        SetTabOrder(v.AsInt());
    else if (name == "TabStop")
        SetTabStop(v.AsBool());
    else if (name == "OnEnter")
        SetOnEnter(ctx.Event<TNotifyEvent>(v));
    else if (name == "OnExit")
        SetOnExit(ctx.Event<TNotifyEvent>(v));
    else if (name == "OnKeyDown")
        SetOnKeyDown(ctx.Event<TKeyEvent>(v));
    else if (name == "OnMouseWheel")
        SetOnMouseWheel(ctx.Event<TMouseWheelEvent>(v));
    else
        return TControl::SetLayoutProperty(name, v, ctx);
    return true;
}
