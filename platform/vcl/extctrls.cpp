/*
 * Four display controls that draw on a canvas: a panel with bevels and a caption, etched or raised
 * lines, a geometric shape, and a picture. Setters store a value and call Invalidate, and Paint
 * later works out its geometry afresh from the stored values and the current size. The shape's pen
 * and brush and the image's picture report their own changes through callbacks set in the
 * constructors. Each SetLayoutProperty turns a named layout value into such a change and passes
 * names it doesn't know to its base class.
 */
#include "vcl/extctrls.h"

#include <algorithm>

#include "vcl/forms.h"

TColor LayoutColor(const TLayoutValue& v);

namespace {

// What AsEnum makes of this list is cast straight to TBevelCut, so the names must stand in the
// enum's order.
const std::vector<std::string> bevel_cuts = {"bvNone", "bvLowered", "bvRaised", "bvSpace"};

// Takes r by reference so that the caller goes on with what this cut leaves. bvNone leaves r
// alone; bvSpace draws nothing but still takes its width off each side: with width 2, a rectangle
// 0, 0, 185, 41 becomes 2, 2, 183, 39.
void CutFrame(TCanvas* c, TRect& r, TBevelCut cut, int width)
{
    if (cut == bvNone)
        return;
    if (cut == bvSpace) {
        r = Rect(r.Left + width, r.Top + width, r.Right - width, r.Bottom - width);
        return;
    }
    const bool lowered = cut == bvLowered;
    Frame3D(c, r, lowered ? clBtnShadow : clBtnHighlight, lowered ? clBtnHighlight : clBtnShadow, width);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TPanel

TPanel::TPanel(TComponent* AOwner) : TCustomControl(AOwner)
{
    SetBounds(0, 0, 185, 41);
}

void TPanel::SetBevelOuter(TBevelCut b)
{
    bevel_outer_ = b;
    Invalidate();
}

void TPanel::SetBevelInner(TBevelCut b)
{
    bevel_inner_ = b;
    Invalidate();
}

void TPanel::SetBevelWidth(int w)
{
    // A width below 1 becomes 1; a bevel is turned off with bvNone, not with a zero width.
    bevel_width_ = std::max(1, w);
    Invalidate();
}

void TPanel::SetBorderWidth(int w)
{
    border_width_ = std::max(0, w);
    Invalidate();
}

void TPanel::SetAlignment(TAlignment a)
{
    alignment_ = a;
    Invalidate();
}

void TPanel::TextChanged()
{
    Invalidate();
}

// Works from the outside in on one rectangle: background, outer bevel, border, inner bevel, then
// the caption in what is left. The order matters, because the fill would cover bevels drawn before
// it and each later step relies on the rectangle as the earlier ones left it.
void TPanel::Paint()
{
    TCanvas* c = Canvas();
    TRect r = ClientRect();
    c->Brush()->SetColor(Color());
    c->Brush()->SetStyle(bsSolid);
    c->FillRect(r);
    CutFrame(c, r, bevel_outer_, bevel_width_);
    r = Rect(r.Left + border_width_, r.Top + border_width_, r.Right - border_width_, r.Bottom - border_width_);
    CutFrame(c, r, bevel_inner_, bevel_width_);
    if (Caption().empty())
        return;
    c->Font()->Assign(Font());
    // A clear brush leaves the panel's background showing behind the letters.
    c->Brush()->SetStyle(bsClear);
    const int tw = c->TextWidth(Caption());
    const int th = c->TextHeight(Caption());
    // Centred unless the alignment says otherwise. In a rectangle from 2 to 183 a text 41 wide
    // starts at 2 + (181 - 41) / 2 = 72. The height is centred whatever the alignment.
    int x = r.Left + (r.Width() - tw) / 2;
    if (alignment_ == taLeftJustify)
        x = r.Left;
    else if (alignment_ == taRightJustify)
        x = r.Right - tw;
    c->TextRect(r, x, r.Top + (r.Height() - th) / 2, Caption());
}

bool TPanel::SetLayoutProperty(const std::string& name, const TLayoutValue& v, TLayoutContext& ctx)
{
    if (name == "BevelOuter")
        SetBevelOuter(static_cast<TBevelCut>(v.AsEnum(bevel_cuts)));
    else if (name == "BevelInner")
        SetBevelInner(static_cast<TBevelCut>(v.AsEnum(bevel_cuts)));
    else if (name == "BevelWidth")
        SetBevelWidth(v.AsInt());
    else if (name == "BorderWidth")
        SetBorderWidth(v.AsInt());
    else if (name == "Alignment")
        SetAlignment(static_cast<TAlignment>(v.AsEnum({"taLeftJustify", "taRightJustify", "taCenter"})));
    else
        return TCustomControl::SetLayoutProperty(name, v, ctx);
    return true;
}

// ---------------------------------------------------------------------------------------------
// TBevel

TBevel::TBevel(TComponent* AOwner) : TGraphicControl(AOwner)
{
    SetBounds(0, 0, 50, 50);
}

void TBevel::SetShape(TBevelShape s)
{
    shape_ = s;
    Invalidate();
}

void TBevel::SetStyle(TBevelStyle s)
{
    style_ = s;
    Invalidate();
}

void TBevel::Paint()
{
    TCanvas* c = Canvas();
    const int w = Width();
    const int h = Height();
    // Lowered: the shadow comes first (top, left), the light after it; raised the other way.
    const TColor first = style_ == bsLowered ? clBtnShadow : clBtnHighlight;
    const TColor second = style_ == bsLowered ? clBtnHighlight : clBtnShadow;
    // Pen settings stay on the canvas between drawings, so width, style and mode are set here
    // rather than taken as found.
    c->Pen()->SetWidth(1);
    c->Pen()->SetStyle(psSolid);
    c->Pen()->SetMode(pmCopy);
    auto hline = [&](int y, int x0, int x1, TColor col) {
        c->Pen()->SetColor(col);
        c->MoveTo(x0, y);
        c->LineTo(x1, y);
    };
    auto vline = [&](int x, int y0, int y1, TColor col) {
        c->Pen()->SetColor(col);
        c->MoveTo(x, y0);
        c->LineTo(x, y1);
    };
    switch (shape_) {
    case bsBox: {
        TRect r = ClientRect();
        Frame3D(c, r, first, second, 1);
        break;
    }
    case bsFrame:
        // Etched: one outline in the first colour, one a pixel further in the second.
        c->Brush()->SetStyle(bsClear);
        c->Pen()->SetColor(first);
        // For a 50 by 50 control the outlines are 0, 0, 49, 49 and 1, 1, 50, 50. The second is
        // drawn later and wins where they cross.
        c->Rectangle(0, 0, w - 1, h - 1);
        c->Pen()->SetColor(second);
        c->Rectangle(1, 1, w, h);
        break;
    case bsTopLine:
        hline(0, 0, w, first);
        hline(1, 0, w, second);
        break;
    case bsBottomLine:
        // The pair fills the last two rows: 48 and 49 when the height is 50.
        hline(h - 2, 0, w, first);
        hline(h - 1, 0, w, second);
        break;
    case bsLeftLine:
        vline(0, 0, h, first);
        vline(1, 0, h, second);
        break;
    case bsRightLine:
        vline(w - 2, 0, h, first);
        vline(w - 1, 0, h, second);
        break;
    // A spacer takes up room in the layout and draws nothing.
    case bsSpacer:
        break;
    }
}

bool TBevel::SetLayoutProperty(const std::string& name, const TLayoutValue& v, TLayoutContext& ctx)
{
    if (name == "Shape")
        SetShape(static_cast<TBevelShape>(v.AsEnum({"bsBox", "bsFrame", "bsTopLine", "bsBottomLine", "bsLeftLine", "bsRightLine", "bsSpacer"})));
    else if (name == "Style")
        SetStyle(static_cast<TBevelStyle>(v.AsEnum({"bsLowered", "bsRaised"})));
    else
        return TGraphicControl::SetLayoutProperty(name, v, ctx);
    return true;
}

// ---------------------------------------------------------------------------------------------
// TShape

TShape::TShape(TComponent* AOwner)
    : TGraphicControl(AOwner), pen_(std::make_unique<TPen>()), brush_(std::make_unique<TBrush>())
{
    // The pen and brush can be changed directly, without a setter of the shape, as the layout code
    // below does; these callbacks are what asks for the repaint.
    pen_->SetOnChange([this](TObject*) { Invalidate(); });
    brush_->SetOnChange([this](TObject*) { Invalidate(); });
    SetBounds(0, 0, 65, 65);
}

TShape::~TShape() = default;

void TShape::SetShape(TShapeType s)
{
    shape_ = s;
    Invalidate();
}

void TShape::Paint()
{
    TCanvas* c = Canvas();
    c->Pen()->Assign(pen_.get());
    c->Brush()->Assign(brush_.get());
    // The outline lies inside the control: a pen of width p is centred p / 2 pixels in.
    const int pw = std::max(0, pen_->Width());
    int x = pw / 2, y = pw / 2;
    // With a width of 65, a pen of 1 gives x = 0 and w = 65, and a pen of 3 gives x = 1 and w =
    // 63, so the right edge passed on is 64. A pen of 0 would give 66 and is cut back to 65, the
    // same as a pen of 1.
    int w = Width() - pw + 1;
    int h = Height() - pw + 1;
    if (pw == 0) {
        --w;
        --h;
    }
    // The equal-sided shapes take the shorter side and are centred along the longer one: 100 by 60
    // with a pen of 1 gives a side of 60 at x = 20, y = 0.
    if (shape_ == stSquare || shape_ == stRoundSquare || shape_ == stCircle) {
        const int s = std::min(w, h);
        x += (w - s) / 2;
        y += (h - s) / 2;
        w = h = s;
    }
    switch (shape_) {
    case stRectangle:
    case stSquare:
        c->Rectangle(x, y, x + w, y + h);
        break;
    case stRoundRect:
    case stRoundSquare: {
        // The corners scale with the shorter side: 100 by 40 gives 10.
        const int r = std::min(w, h) / 4;
        c->RoundRect(x, y, x + w, y + h, r, r);
        break;
    }
    case stEllipse:
    case stCircle:
        c->Ellipse(x, y, x + w, y + h);
        break;
    }
}

bool TShape::SetLayoutProperty(const std::string& name, const TLayoutValue& v, TLayoutContext& ctx)
{
    if (name == "Shape")
        SetShape(static_cast<TShapeType>(v.AsEnum({"stRectangle", "stSquare", "stRoundRect", "stRoundSquare", "stEllipse", "stCircle"})));
    else if (name == "Pen.Color")
        pen_->SetColor(LayoutColor(v));
    else if (name == "Pen.Width")
        pen_->SetWidth(v.AsInt());
    else if (name == "Pen.Style")
        pen_->SetStyle(static_cast<TPenStyle>(v.AsEnum({"psSolid", "psDash", "psDot", "psDashDot", "psDashDotDot", "psClear", "psInsideFrame"})));
    else if (name == "Pen.Mode")
        pen_->SetMode(static_cast<TPenMode>(v.AsEnum({"pmBlack", "pmWhite", "pmNop", "pmNot", "pmCopy", "pmNotCopy", "pmMergePenNot", "pmMaskPenNot", "pmMergeNotPen", "pmMaskNotPen", "pmMerge", "pmNotMerge", "pmMask", "pmNotMask", "pmXor", "pmNotXor"})));
    else if (name == "Brush.Color")
        brush_->SetColor(LayoutColor(v));
    else if (name == "Brush.Style")
        brush_->SetStyle(static_cast<TBrushStyle>(v.AsEnum({"bsSolid", "bsClear"})));
    else
        return TGraphicControl::SetLayoutProperty(name, v, ctx);
    return true;
}

// ---------------------------------------------------------------------------------------------
// TImage

TImage::TImage(TComponent* AOwner) : TGraphicControl(AOwner), picture_(std::make_unique<TPicture>())
{
    picture_->SetOnChange([this](TObject*) { PictureChanged(); });
    SetBounds(0, 0, 105, 105);
}

TImage::~TImage()
{
    // The picture is a member and outlives this body, so the callback is cut first; a change
    // reported during its destruction would otherwise call into an image already being torn down.
    picture_->SetOnChange(nullptr);
}

void TImage::PictureChanged()
{
    AdjustSize();
    Invalidate();
}

void TImage::AdjustSize()
{
    // While loading, the bounds are left as they are. An empty picture doesn't shrink the control
    // either, and switching auto size off keeps the current size.
    if (!auto_size_ || Loading())
        return;
    const TGraphic* g = picture_->Graphic();
    if (g == nullptr || g->Empty())
        return;
    SetBounds(Left(), Top(), g->Width(), g->Height());
}

void TImage::SetAutoSize(bool v)
{
    auto_size_ = v;
    AdjustSize();
}

void TImage::SetStretch(bool v)
{
    stretch_ = v;
    Invalidate();
}

void TImage::SetCenter(bool v)
{
    center_ = v;
    Invalidate();
}

void TImage::SetTransparent(bool v)
{
    transparent_ = v;
    // Passed on at once to the graphic there is now; Paint compares again, since the picture may
    // hold a different graphic by then.
    if (TGraphic* g = picture_->Graphic())
        g->SetTransparent(v);
    Invalidate();
}

void TImage::SetProportional(bool v)
{
    proportional_ = v;
    Invalidate();
}

// Where the picture goes, in the control's coordinates. Stretching takes precedence over centring,
// and proportions count only when stretching. Without stretching the picture keeps its size, so a
// centred one larger than the control starts at a negative position: 200 wide in 105 gives x =
// -47.
TRect TImage::DestRect() const
{
    const TGraphic* g = picture_->Graphic();
    const int pw = g ? g->Width() : 0;
    const int ph = g ? g->Height() : 0;
    const int w = Width();
    const int h = Height();
    if (stretch_) {
        if (!proportional_ || pw <= 0 || ph <= 0)
            return Rect(0, 0, w, h);
        // Largest size with the picture's proportions.
        long long dw = w, dh = static_cast<long long>(w) * ph / pw;
        // The full width is tried first, and the height takes over if the result is too tall. In a
        // 105 by 105 control, a 200 by 100 picture becomes 105 by 52, and a 100 by 200 one would
        // be 210 high, so it becomes 52 by 105. The products are taken in long long so that large
        // sizes don't overflow an int.
        if (dh > h) {
            dh = h;
            dw = static_cast<long long>(h) * pw / ph;
        }
        const int x = center_ ? (w - static_cast<int>(dw)) / 2 : 0;
        const int y = center_ ? (h - static_cast<int>(dh)) / 2 : 0;
        return Bounds(x, y, static_cast<int>(dw), static_cast<int>(dh));
    }
    if (center_)
        return Bounds((w - pw) / 2, (h - ph) / 2, pw, ph);
    return Bounds(0, 0, pw, ph);
}

void TImage::Paint()
{
    TGraphic* g = picture_->Graphic();
    if (g == nullptr || g->Empty())
        return;
    // Set only on a difference, so that an ordinary repaint doesn't touch the graphic.
    if (g->Transparent() != transparent_)
        g->SetTransparent(transparent_);
    Canvas()->StretchDraw(DestRect(), g);
}

bool TImage::SetLayoutProperty(const std::string& name, const TLayoutValue& v, TLayoutContext& ctx)
{
    if (name == "AutoSize")
        SetAutoSize(v.AsBool());
    else if (name == "Stretch")
        SetStretch(v.AsBool());
    else if (name == "Center")
        SetCenter(v.AsBool());
    else if (name == "Transparent")
        SetTransparent(v.AsBool());
    else if (name == "Proportional")
        SetProportional(v.AsBool());
    else
        return TGraphicControl::SetLayoutProperty(name, v, ctx);
    return true;
}
