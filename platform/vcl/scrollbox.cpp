// The scroll box.
#include "vcl/scrollbox.h"

#include <algorithm>

#include <QApplication>
#include <QScrollBar>
#include <QStyle>

#include "vcl/controls_p.h"
#include "vcl/forms.h"

namespace {

class TScrollBoxFrame : public QFrame {
public:
    using QFrame::QFrame;
};

// Borrowed pointers to the frame's inner widgets; a part that was not found stays null.
struct ScrollParts {
    TControlSurface* viewport;
    QScrollBar* horz;
    QScrollBar* vert;
};

// Searches the frame's direct children on each call, telling the two bars apart by orientation.
ScrollParts Parts(const TScrollBox* box)
{
    QWidget* w = box->Widget();
    ScrollParts p{nullptr, nullptr, nullptr};
    for (QObject* o : w->children()) {
        if (auto* s = dynamic_cast<TControlSurface*>(o))
            p.viewport = s;
        else if (auto* b = qobject_cast<QScrollBar*>(o))
            (b->orientation() == Qt::Horizontal ? p.horz : p.vert) = b;
    }
    return p;
}

int ScrollBarExtent(const QWidget* w)
{
    return w->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, w);
}

} // namespace

// Inside a box the request goes through ScrollTo(), which limits it and moves the children; a bar
// without a box just stores the number.
void TControlScrollBar::SetPosition(int p)
{
    if (box_ != nullptr)
        box_->ScrollTo(horizontal_, p);
    else
        position_ = p;
}

TScrollBox::TScrollBox(TComponent* AOwner) : TWinControl(AOwner, new TScrollBoxFrame())
{
    horz_.box_ = this;
    horz_.horizontal_ = true;
    vert_.box_ = this;
    QWidget* frame = Widget();
    auto* viewport = new TControlSurface(this, frame);
    // It fills all of itself (the box's colour, then its children): what lies beneath it need
    // not be painted first.
    viewport->setAttribute(Qt::WA_OpaquePaintEvent);
    backend_->client = viewport;
    viewport->installEventFilter(backend_->filter);
    auto* h = new QScrollBar(Qt::Horizontal, frame);
    auto* v = new QScrollBar(Qt::Vertical, frame);
    h->hide();
    v->hide();
    // The user's moves of the bar arrive here. The box's own setValue() calls run with signals
    // blocked, so they do not come back as a second scroll.
    QObject::connect(h, &QScrollBar::valueChanged, h, [this](int value) { SafeCall([&] { ScrollTo(true, value); }, this); });
    QObject::connect(v, &QScrollBar::valueChanged, v, [this](int value) { SafeCall([&] { ScrollTo(false, value); }, this); });
    // Leads through Resized() to UpdateScrollBars(), which uses the viewport and both bars, so it
    // must follow their creation.
    SetBorderStyle(bsSingle);
    SetBounds(0, 0, 185, 41);
}

TScrollBox::~TScrollBox()
{
    horz_.box_ = nullptr;
    vert_.box_ = nullptr;
}

QWidget* TScrollBox::ClientWidget() const
{
    return TWinControl::ClientWidget();
}

// Worked out from the bounds, the border and the bars now shown, not from the viewport. A box of
// 185 x 41 with a border and no bars gives 181 x 37.
TRect TScrollBox::ClientRect() const
{
    const int b = border_style_ == bsSingle ? 2 : 0;
    const QWidget* w = Widget();
    const int sb = w ? ScrollBarExtent(w) : 16;
    const int cw = Width() - 2 * b - (vert_.visible_ ? sb : 0);
    const int ch = Height() - 2 * b - (horz_.visible_ ? sb : 0);
    return Rect(0, 0, std::max(0, cw), std::max(0, ch));
}

void TScrollBox::SetAutoScroll(bool v)
{
    auto_scroll_ = v;
    UpdateScrollBars();
}

void TScrollBox::SetBorderStyle(TBorderStyle b)
{
    // Styles other than bsSingle count as bsNone. The line width of 2 set below must agree with
    // the border used in ClientRect() and UpdateScrollBars().
    border_style_ = b == bsSingle ? bsSingle : bsNone;
    auto* f = static_cast<QFrame*>(Widget());
    f->setFrameStyle(border_style_ == bsSingle ? (QFrame::Panel | QFrame::Sunken) : QFrame::NoFrame);
    f->setLineWidth(border_style_ == bsSingle ? 2 : 0);
    Resized();
}

void TScrollBox::ApplyGeometry()
{
    TWinControl::ApplyGeometry();
}

void TScrollBox::Resized()
{
    // The bars come first, because ClientRect() depends on which of them are shown.
    UpdateScrollBars();
    Realign();
}

void TScrollBox::ChildChanged(TControl* child)
{
    TWinControl::ChildChanged(child);
    UpdateScrollBars();
}

// Measures the children, decides which bars are needed, lays out viewport and bars, and finally
// pulls back a position that is now too far.
void TScrollBox::UpdateScrollBars()
{
    if (updating_)
        return;
    updating_ = true;
    // Clears the flag on every way out, including the early return and an exception.
    struct Reset {
        bool& f;
        ~Reset() { f = false; }
    } reset{updating_};
    const ScrollParts parts = Parts(this);
    if (parts.viewport == nullptr)
        return;
    const int b = border_style_ == bsSingle ? 2 : 0;
    const int sb = ScrollBarExtent(Widget());
    int right = 0, bottom = 0;
    for (int i = 0; i < ControlCount(); ++i) {
        TControl* c = Controls(i);
        // Hidden children and aligned ones do not extend the scrolled area.
        if (!c->Visible() || c->Align() != alNone)
            continue;
        // Left has already been reduced by scrolling, so the position is added back. A child
        // placed at 150, 100 wide, has Left 110 after scrolling by 40: 110 + 100 + 40 = 250.
        right = std::max(right, c->Left() + c->Width() + horz_.position_);
        bottom = std::max(bottom, c->Top() + c->Height() + vert_.position_);
    }
    const int w0 = std::max(0, Width() - 2 * b);
    const int h0 = std::max(0, Height() - 2 * b);
    bool needH = false, needV = false;
    // One bar takes room that can make the other necessary. With 181 x 37 of space, bars 16 thick
    // and content 175 x 60, the first pass finds only the vertical bar; the second has 165 of
    // width and adds the horizontal one. The third runs with both settled.
    for (int pass = 0; pass < 3; ++pass) {
        const int cw = w0 - (needV ? sb : 0);
        const int ch = h0 - (needH ? sb : 0);
        needH = auto_scroll_ && right > cw;
        needV = auto_scroll_ && bottom > ch;
    }
    const int cw = std::max(0, w0 - (needV ? sb : 0));
    const int ch = std::max(0, h0 - (needH ? sb : 0));
    horz_.visible_ = needH;
    vert_.visible_ = needV;
    horz_.range_ = right;
    vert_.range_ = bottom;
    parts.viewport->setGeometry(b, b, cw, ch);
    parts.viewport->show();
    parts.horz->setGeometry(b, b + ch, cw, sb);
    parts.vert->setGeometry(b + cw, b, sb, ch);
    parts.horz->setVisible(needH);
    parts.vert->setVisible(needV);
    const int maxH = needH ? std::max(0, right - cw) : 0;
    const int maxV = needV ? std::max(0, bottom - ch) : 0;
    for (auto [bar, max, page, sbar] : {std::tuple{parts.horz, maxH, cw, &horz_}, std::tuple{parts.vert, maxV, ch, &vert_}}) {
        // Changing the range can change the bar's value, and the signal would call ScrollTo() in
        // the middle of the layout.
        const QSignalBlocker block(bar);
        bar->setRange(0, max);
        bar->setPageStep(std::max(1, page));
        bar->setSingleStep(sbar->increment_);
    }
    updating_ = false;
    // Content that shrank or a view that grew can leave the position past the new end.
    if (horz_.position_ > maxH)
        ScrollTo(true, maxH);
    if (vert_.position_ > maxV)
        ScrollTo(false, maxV);
    const QSignalBlocker bh(parts.horz);
    const QSignalBlocker bv(parts.vert);
    parts.horz->setValue(horz_.position_);
    parts.vert->setValue(vert_.position_);
}

void TScrollBox::ScrollTo(bool horizontal, int position)
{
    TControlScrollBar& bar = horizontal ? horz_ : vert_;
    const ScrollParts parts = Parts(this);
    int max = 0;
    if (parts.viewport != nullptr) {
        const int extent = horizontal ? parts.viewport->width() : parts.viewport->height();
        // An axis without a visible bar has 0 as its only position.
        max = bar.visible_ ? std::max(0, bar.range_ - extent) : 0;
    }
    position = std::clamp(position, 0, max);
    // Old minus new: going from 40 to 60 gives -20, which moves the children 20 towards the start.
    const int delta = bar.position_ - position;
    if (delta == 0)
        return;
    bar.position_ = position;
    const bool was = updating_;
    // While the children move, position_ is already new but some are not yet shifted, so measuring
    // them through ChildChanged() would give wrong extents. The earlier flag value is restored
    // afterwards, in case an update was already running.
    updating_ = true;
    for (int i = 0; i < ControlCount(); ++i) {
        TControl* c = Controls(i);
        // Aligned children keep their place. Hidden ones do move, so they are in the right spot
        // when shown again.
        if (c->Align() != alNone)
            continue;
        if (horizontal)
            c->SetBounds(c->Left() + delta, c->Top(), c->Width(), c->Height());
        else
            c->SetBounds(c->Left(), c->Top() + delta, c->Width(), c->Height());
    }
    updating_ = was;
    if (QScrollBar* b = horizontal ? parts.horz : parts.vert) {
        const QSignalBlocker block(b);
        b->setValue(position);
    }
    if (parts.viewport != nullptr)
        parts.viewport->update();
}

bool TScrollBox::DoMouseWheel(TShiftState shift, int delta, TPoint, bool horizontal)
{
    // Ctrl+wheel belongs to the window (zooming); Shift turns the wheel sideways.
    if (shift.Contains(ssCtrl))
        return false;
    const bool sideways = horizontal || shift.Contains(ssShift) || !vert_.visible_;
    TControlScrollBar& bar = sideways ? horz_ : vert_;
    if (!bar.visible_)
        return false;
    int& rest = wheel_rest_[sideways ? 1 : 0];
    // A notch is 120 units, and fine-grained devices send less at a time. Three deltas of 50 add
    // up to 150: one notch, with 30 kept. Each direction keeps its own remainder.
    rest += delta;
    const int notches = rest / 120;
    rest %= 120;
    // The movement is saved for later, so the event still counts as handled.
    if (notches == 0)
        return true;
    const ScrollParts parts = Parts(this);
    const int page = parts.viewport == nullptr ? 0 : (sideways ? parts.viewport->width() : parts.viewport->height());
    // The desktop's lines a notch, each a scroll-bar increment, never more than a page.
    const int lines = std::max(1, QApplication::wheelScrollLines());
    // Three lines with an increment of 8 give 24 pixels a notch. The inner max keeps the upper
    // bound from falling below 1, which clamp requires.
    const int step = std::clamp(lines * bar.increment_, 1, std::max(1, page));
    ScrollTo(sideways, bar.position_ - notches * step);
    return true;
}

void TScrollBox::ScrollBy(int dx, int dy)
{
    // Moves the content: positive values scroll towards the start.
    ScrollTo(true, horz_.position_ - dx);
    ScrollTo(false, vert_.position_ - dy);
}

bool TScrollBox::SetLayoutProperty(const std::string& name, const TLayoutValue& v, TLayoutContext& ctx)
{
    if (name == "AutoScroll")
        SetAutoScroll(v.AsBool());
    else if (name == "BorderStyle")
        SetBorderStyle(static_cast<TBorderStyle>(v.AsEnum({"bsNone", "bsSingle"})));
    else if (name == "HorzScrollBar.Increment")
        horz_.SetIncrement(v.AsInt());
    else if (name == "VertScrollBar.Increment")
        vert_.SetIncrement(v.AsInt());
    else
        return TWinControl::SetLayoutProperty(name, v, ctx);
    return true;
}
