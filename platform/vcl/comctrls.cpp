/*
 * Implements a tool bar that places and sizes its buttons in rows, the buttons that paint
 * themselves and follow the mouse, and a status bar with one line of text. Changes that affect
 * placement end in TToolBar::LayoutButtons, which sets the bounds through SetBoundsFromBar and
 * then lets AdjustSize fit the bar around the result. Placing a button notifies the bar again, so
 * laying_out_ and placing_ keep that echo from starting another layout or overwriting a
 * separator's own width. Properties read from a layout go through the same setters as calls from
 * code.
 */
#include "vcl/comctrls.h"

#include <algorithm>

#include "vcl/forms.h"
#include "vcl/imglist.h"

// ---------------------------------------------------------------------------------------------
// TToolButton

TToolButton::TToolButton(TComponent* AOwner) : TGraphicControl(AOwner)
{
    SetBounds(0, 0, 23, 22);
}

TToolBar* TToolButton::ToolBar() const
{
    return dynamic_cast<TToolBar*>(Parent());
}

void TToolButton::SetImageIndex(int i)
{
    image_index_ = i;
    Invalidate();
}

void TToolButton::SetStyle(TToolButtonStyle s)
{
    style_ = s;
    if (TToolBar* b = ToolBar())
        b->LayoutButtons();
    Invalidate();
}

void TToolButton::SetWrap(bool v)
{
    wrap_ = v;
    if (TToolBar* b = ToolBar())
        b->LayoutButtons();
}

void TToolButton::SetDown(bool v)
{
    down_ = v;
    Invalidate();
}

void TToolButton::SetParent(TWinControl* p)
{
    TGraphicControl::SetParent(p);
    if (TToolBar* b = ToolBar())
        b->LayoutButtons();
}

void TToolButton::SetBounds(int ALeft, int ATop, int AWidth, int AHeight)
{
    // An outside call states the width the button itself wants; the bar's placing does not. A
    // button given width 8 keeps 8 in own_width_ though the bar shows it at ButtonWidth, and gets
    // it back when its style becomes tbsSeparator.
    if (!placing_)
        own_width_ = std::max(0, AWidth);
    TGraphicControl::SetBounds(ALeft, ATop, AWidth, AHeight);
    if (!placing_)
        if (TToolBar* b = ToolBar())
            b->LayoutButtons();
}

void TToolButton::SetBoundsFromBar(int l, int t, int w, int h)
{
    placing_ = true;
    TGraphicControl::SetBounds(l, t, w, h);
    placing_ = false;
}

void TToolButton::ChangeScale(int m, int d)
{
    // Only a separator's width is its own; the bar sizes and places the rest.
    own_width_ = MulDiv(own_width_, m, d);
    if (style_ == tbsSeparator || style_ == tbsDivider)
        SetBoundsFromBar(Left(), Top(), own_width_, Height());
}

void TToolButton::VisibleChanged()
{
    TGraphicControl::VisibleChanged();
    if (TToolBar* b = ToolBar())
        b->LayoutButtons();
}

void TToolButton::TextChanged()
{
    Invalidate();
}

void TToolButton::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    TGraphicControl::MouseDown(button, shift, x, y);
    if (button == mbLeft && style_ != tbsSeparator && style_ != tbsDivider) {
        // Tool bar buttons count every press: a quick second one (zooming, stepping) is a click
        // of its own, not only a double click.
        mouse_pressed_ = true;
        pressed_ = true;
        hover_ = true;
        Invalidate();
    }
}

void TToolButton::MouseUp(TMouseButton button, TShiftState shift, int x, int y)
{
    const bool was = pressed_;
    pressed_ = false;
    Invalidate();
    if (style_ == tbsSeparator || style_ == tbsDivider) {
        // TControl::MouseDown has armed a click even for a separator; clearing it and skipping the
        // base keeps a separator from clicking, and its OnMouseUp from firing.
        mouse_pressed_ = false;
        return;
    }
    // Toggled before the base call, because that may run Click, whose handler then sees the new
    // Down. The release must fall inside the button: at width 23, x from 0 to 22.
    if (was && style_ == tbsCheck && x >= 0 && y >= 0 && x < Width() && y < Height())
        down_ = !down_;
    TGraphicControl::MouseUp(button, shift, x, y);
}

void TToolButton::MouseMove(TShiftState shift, int x, int y)
{
    TGraphicControl::MouseMove(shift, x, y);
    // With the button held, hover_ follows the pointer in and out, so the button rises when
    // dragged off and sinks again on return. Repainting is limited to those crossings.
    const bool inside = x >= 0 && y >= 0 && x < Width() && y < Height();
    if (inside != hover_) {
        hover_ = inside;
        Invalidate();
    }
}

void TToolButton::MouseEnter()
{
    hover_ = true;
    Invalidate();
}

void TToolButton::MouseLeave()
{
    hover_ = false;
    Invalidate();
}

void TToolButton::Paint()
{
    TCanvas* c = Canvas();
    TToolBar* bar = ToolBar();
    const int w = Width();
    const int h = Height();
    if (style_ == tbsSeparator || style_ == tbsDivider) {
        // On a raised bar a plain separator is just a gap; the line appears on flat bars, or for
        // tbsDivider on either. Width 8 puts the shadow at x 3 and the light at x 4.
        if (style_ == tbsDivider || (bar != nullptr && bar->Flat())) {
            // An etched line down the middle.
            const int x = w / 2 - 1;
            c->Pen()->SetWidth(1);
            c->Pen()->SetStyle(psSolid);
            c->Pen()->SetColor(clBtnShadow);
            c->MoveTo(x, 0);
            c->LineTo(x, h);
            c->Pen()->SetColor(clBtnHighlight);
            c->MoveTo(x + 1, 0);
            c->LineTo(x + 1, h);
        }
        return;
    }
    const bool flat = bar == nullptr || bar->Flat();
    const bool sunken = (pressed_ && hover_) || down_;
    TRect r = Rect(0, 0, w, h);
    // Enabled buttons are framed when sunken, under the mouse on a flat bar, or at all times on a
    // raised one. A disabled button has no frame.
    if (Enabled() && (sunken || (hover_ && flat) || !flat)) {
        if (sunken)
            Frame3D(c, r, clBtnShadow, clBtnHighlight, 1);
        else
            Frame3D(c, r, clBtnHighlight, clBtnShadow, 1);
    }
    const int shift = sunken ? 1 : 0;
    TImageList* il = bar != nullptr ? bar->Images() : nullptr;
    const bool captions = bar != nullptr && bar->ShowCaptions();
    c->Font()->Assign(Font());
    // Measured on fixed letters, not the caption, so images and captions line up across buttons
    // whatever their text.
    const int th = captions ? c->TextHeight("Wg") : 0;
    const int iw = il != nullptr ? il->Width() : 0;
    const int ih = il != nullptr ? il->Height() : 0;
    const int gap = captions && il != nullptr ? 2 : 0;
    // Image, gap and caption are centred as one block: height 40 with a 16 pixel image, gap 2 and
    // 13 of text gives (40 - 31) / 2 = 4, so the caption starts at 22. The image's room is kept
    // even when the index is out of range.
    const int top = (h - (ih + gap + th)) / 2;
    if (il != nullptr && image_index_ >= 0 && image_index_ < il->Count())
        il->Draw(c, (w - iw) / 2 + shift, top + shift, image_index_, Enabled());
    if (captions && !Caption().empty()) {
        c->Brush()->SetStyle(bsClear);
        if (!Enabled())
            c->Font()->SetColor(clGrayText);
        const int tw = c->TextWidth(Caption());
        c->TextRect(Rect(1, 1, w - 1, h - 1), (w - tw) / 2 + shift, top + ih + gap + shift, Caption());
    }
}

// The Style names must stay in the order of TToolButtonStyle, as the position found is cast to it.
bool TToolButton::SetLayoutProperty(const std::string& name, const TLayoutValue& v, TLayoutContext& ctx)
{
    if (name == "ImageIndex")
        SetImageIndex(v.AsInt());
    else if (name == "Style")
        SetStyle(static_cast<TToolButtonStyle>(v.AsEnum({"tbsButton", "tbsCheck", "tbsDropDown", "tbsSeparator", "tbsDivider"})));
    else if (name == "Wrap")
        SetWrap(v.AsBool());
    else if (name == "Down")
        SetDown(v.AsBool());
    else
        return TGraphicControl::SetLayoutProperty(name, v, ctx);
    return true;
}

// ---------------------------------------------------------------------------------------------
// TToolBar

TToolBar::TToolBar(TComponent* AOwner) : TWinControl(AOwner)
{
    SetBounds(0, 0, 150, 29);
    SetAlign(alTop);
}

TToolBar::~TToolBar() = default;

void TToolBar::SetButtonWidth(int w)
{
    button_width_ = std::max(1, w);
    LayoutButtons();
}

void TToolBar::SetButtonHeight(int h)
{
    button_height_ = std::max(1, h);
    LayoutButtons();
}

void TToolBar::SetEdgeBorders(TEdgeBorders e)
{
    edge_borders_ = e;
    LayoutButtons();
    Invalidate();
}

void TToolBar::SetFlat(bool v)
{
    flat_ = v;
    Invalidate();
}

void TToolBar::SetImages(TImageList* il)
{
    // The bar keeps only the pointer: it does not own the list, which must outlive its use here.
    images_ = il;
    Invalidate();
}

void TToolBar::SetShowCaptions(bool v)
{
    show_captions_ = v;
    Invalidate();
}

void TToolBar::SetAutoSize(bool v)
{
    auto_size_ = v;
    AdjustSize();
}

void TToolBar::SetWrapable(bool v)
{
    wrapable_ = v;
    LayoutButtons();
}

int TToolBar::ButtonCount() const
{
    int n = 0;
    for (int i = 0; i < ControlCount(); ++i)
        if (dynamic_cast<TToolButton*>(Controls(i)) != nullptr)
            ++n;
    return n;
}

TToolButton* TToolBar::Buttons(int i) const
{
    // i counts down over the buttons met, skipping other controls, so an index that is negative or
    // too large ends in nullptr. Hidden buttons count, as they do in ButtonCount.
    for (int k = 0; k < ControlCount(); ++k)
        if (auto* b = dynamic_cast<TToolButton*>(Controls(k)))
            if (i-- == 0)
                return b;
    return nullptr;
}

TPoint TToolBar::ClientOffset() const
{
    return Point(edge_borders_.Contains(ebLeft) ? 2 : 0, edge_borders_.Contains(ebTop) ? 2 : 0);
}

TRect TToolBar::ClientRect() const
{
    // Each edge takes the two pixels PaintWindow draws there: 150 by 29 with only ebTop leaves 150
    // by 27, starting at y 2 as ClientOffset says.
    const int w = Width() - (edge_borders_.Contains(ebLeft) ? 2 : 0) - (edge_borders_.Contains(ebRight) ? 2 : 0);
    const int h = Height() - (edge_borders_.Contains(ebTop) ? 2 : 0) - (edge_borders_.Contains(ebBottom) ? 2 : 0);
    return Rect(0, 0, std::max(0, w), std::max(0, h));
}

void TToolBar::ChangeScale(int m, int d)
{
    TWinControl::ChangeScale(m, d);
    button_width_ = std::max(1, MulDiv(button_width_, m, d));
    button_height_ = std::max(1, MulDiv(button_height_, m, d));
    LayoutButtons();
}

void TToolBar::LayoutButtons()
{
    // Moving a button calls ChildChanged on the bar, which comes back here; without this test the
    // layout would recurse.
    if (laying_out_)
        return;
    laying_out_ = true;
    const int width = ClientRect().Width();
    int x = 0, y = 0;
    for (int i = 0; i < ControlCount(); ++i) {
        auto* b = dynamic_cast<TToolButton*>(Controls(i));
        if (b == nullptr || !b->Visible())
            continue;
        const bool sep = b->Style() == tbsSeparator || b->Style() == tbsDivider;
        const int w = sep ? b->own_width_ : button_width_;
        // With width 150 and buttons of 23, six end at 138 and the seventh would reach 161, so it
        // starts a row at y 22. The x > 0 test keeps a button wider than the bar from leaving an
        // empty row, and a separator stays at the end of its row.
        if (wrapable_ && x > 0 && x + w > width && !sep) {
            x = 0;
            y += button_height_;
        }
        b->SetBoundsFromBar(x, y, w, button_height_);
        x += w;
        if (b->Wrap()) {
            x = 0;
            y += button_height_;
        }
    }
    laying_out_ = false;
    // If this changes the bar's size, Resized may run the layout again; the chain ends when the
    // size comes out unchanged, as TControl::SetBounds then returns at once.
    AdjustSize();
    Invalidate();
}

void TToolBar::AdjustSize()
{
    if (!auto_size_ || Loading())
        return;
    int right = 0, bottom = 0;
    for (int i = 0; i < ControlCount(); ++i) {
        TControl* c = Controls(i);
        if (!c->Visible())
            continue;
        right = std::max(right, c->Left() + c->Width());
        bottom = std::max(bottom, c->Top() + c->Height());
    }
    // The room the borders take, added back because the children are measured in client
    // coordinates: one row of 22 under ebTop gives a height of 24. With no visible child the bar
    // shrinks to its borders.
    const int ex = Width() - ClientRect().Width();
    const int ey = Height() - ClientRect().Height();
    if (Align() == alLeft || Align() == alRight)
        SetWidth(right + ex);
    else
        SetHeight(bottom + ey);
}

void TToolBar::Resized()
{
    TWinControl::Resized();
    LayoutButtons();
}

void TToolBar::ChildChanged(TControl* child)
{
    TWinControl::ChildChanged(child);
    if (dynamic_cast<TToolButton*>(child) != nullptr)
        LayoutButtons();
}

void TToolBar::PaintWindow(TCanvas* canvas)
{
    TWinControl::PaintWindow(canvas);
    const int w = Width();
    const int h = Height();
    canvas->Pen()->SetWidth(1);
    canvas->Pen()->SetStyle(psSolid);
    canvas->Pen()->SetMode(pmCopy);
    auto line = [&](int x0, int y0, int x1, int y1, TColor c) {
        canvas->Pen()->SetColor(c);
        canvas->MoveTo(x0, y0);
        canvas->LineTo(x1, y1);
    };
    // Etched edges: a shadow line with a light line beside it.
    if (edge_borders_.Contains(ebTop)) {
        line(0, 0, w, 0, clBtnShadow);
        line(0, 1, w, 1, clBtnHighlight);
    }
    if (edge_borders_.Contains(ebBottom)) {
        line(0, h - 2, w, h - 2, clBtnShadow);
        line(0, h - 1, w, h - 1, clBtnHighlight);
    }
    if (edge_borders_.Contains(ebLeft)) {
        line(0, 0, 0, h, clBtnShadow);
        line(1, 0, 1, h, clBtnHighlight);
    }
    if (edge_borders_.Contains(ebRight)) {
        line(w - 2, 0, w - 2, h, clBtnShadow);
        line(w - 1, 0, w - 1, h, clBtnHighlight);
    }
}

bool TToolBar::SetLayoutProperty(const std::string& name, const TLayoutValue& v, TLayoutContext& ctx)
{
    if (name == "ButtonWidth")
        SetButtonWidth(v.AsInt());
    else if (name == "ButtonHeight")
        SetButtonHeight(v.AsInt());
    else if (name == "EdgeBorders") {
        // Bit i stands for the i-th name, in the order of TEdgeBorder: ebLeft with ebBottom is 1 +
        // 8 = 9.
        const std::uint32_t bits = v.AsSetOf({"ebLeft", "ebTop", "ebRight", "ebBottom"});
        TEdgeBorders e;
        for (int i = 0; i < 4; ++i)
            if (bits & (1u << i))
                e.Include(static_cast<TEdgeBorder>(i));
        SetEdgeBorders(e);
    } else if (name == "Flat")
        SetFlat(v.AsBool());
    else if (name == "Images")
        SetImages(ctx.ComponentAs<TImageList>(v.AsIdent()));
    else if (name == "ShowCaptions")
        SetShowCaptions(v.AsBool());
    else if (name == "AutoSize")
        SetAutoSize(v.AsBool());
    else if (name == "Wrapable")
        SetWrapable(v.AsBool());
    else
        return TWinControl::SetLayoutProperty(name, v, ctx);
    return true;
}

// ---------------------------------------------------------------------------------------------
// TStatusBar

TStatusBar::TStatusBar(TComponent* AOwner) : TWinControl(AOwner)
{
    SetBounds(0, 0, 150, 19);
    SetAlign(alBottom);
}

void TStatusBar::SetSimplePanel(bool v)
{
    // SimpleText and the caption are stored apart, so switching back and forth loses neither.
    simple_panel_ = v;
    Invalidate();
}

void TStatusBar::SetSimpleText(const std::string& s)
{
    simple_text_ = s;
    Invalidate();
}

void TStatusBar::SetSizeGrip(bool v)
{
    size_grip_ = v;
    Invalidate();
}

void TStatusBar::PaintWindow(TCanvas* canvas)
{
    TWinControl::PaintWindow(canvas);
    TRect r = Rect(0, 2, Width(), Height());
    Frame3D(canvas, r, clBtnShadow, clBtnHighlight, 1);
    const std::string& text = simple_panel_ ? simple_text_ : Caption();
    if (text.empty())
        return;
    canvas->Font()->Assign(Font());
    canvas->Brush()->SetStyle(bsClear);
    const int th = canvas->TextHeight(text);
    canvas->TextRect(r, r.Left + 2, r.Top + (r.Height() - th) / 2, text);
}

bool TStatusBar::SetLayoutProperty(const std::string& name, const TLayoutValue& v, TLayoutContext& ctx)
{
    if (name == "SimplePanel")
        SetSimplePanel(v.AsBool());
    else if (name == "SimpleText")
        SetSimpleText(v.AsString());
    else if (name == "SizeGrip")
        SetSizeGrip(v.AsBool());
    else
        return TWinControl::SetLayoutProperty(name, v, ctx);
    return true;
}
