// Controls without a widget, painted by their parent.
#include "vcl/graphiccontrol.h"

#include "vcl/canvas_backend.h"
#include "vcl/controls_p.h"

TGraphicControl::TGraphicControl(TComponent* AOwner) : TControl(AOwner), canvas_(std::make_unique<TCanvas>()) {}

TGraphicControl::~TGraphicControl()
{
    // A canvas still bound to a painter is detached before it is destroyed.
    if (canvas_ && CanvasHasPainter(canvas_.get()))
        CanvasDetachPainter(canvas_.get());
}

void TGraphicControl::Paint() {}

namespace {

QRect AreaOnParent(const TControl* c, const TRect& bounds)
{
    // Needs a parent, which the callers check. Bounds count from the parent's client origin, so
    // with an offset of (2, 20) a control at (10, 5) lies at (12, 25) on the widget.
    const TPoint off = c->Parent()->ClientOffset();
    return QRect(off.X + bounds.Left, off.Y + bounds.Top, bounds.Width(), bounds.Height());
}

} // namespace

void TGraphicControl::Invalidate()
{
    TWinControl* p = Parent();
    if (p == nullptr || p->ClientWidget() == nullptr)
        return;
    p->ClientWidget()->update(AreaOnParent(this, BoundsRect()));
}

void TGraphicControl::Repaint()
{
    TWinControl* p = Parent();
    if (p == nullptr || p->ClientWidget() == nullptr)
        return;
    // repaint paints at once; a hidden control or widget just gets its area marked.
    if (Visible() && p->ClientWidget()->isVisible())
        p->ClientWidget()->repaint(AreaOnParent(this, BoundsRect()));
    else
        Invalidate();
}

void TGraphicControl::BoundsChanged()
{
    TWinControl* p = Parent();
    if (p != nullptr && p->ClientWidget() != nullptr) {
        // Both the area it left and the one it covers now.
        p->ClientWidget()->update(AreaOnParent(this, painted_bounds_));
        p->ClientWidget()->update(AreaOnParent(this, BoundsRect()));
    }
    // Kept up to date even without a parent widget, so the next move starts from the right old
    // area.
    painted_bounds_ = BoundsRect();
}

void TGraphicControl::VisibleChanged()
{
    // Hiding needs this too, as the parent must paint over the place the control held.
    Invalidate();
}
