// The base of every control.
#include "vcl/control.h"

#include <algorithm>

#include "vcl/canvas_backend.h"
#include "vcl/controls_p.h"
#include "vcl/forms.h"

TControl::TControl(TComponent* AOwner) : TComponent(AOwner), font_(std::make_unique<TFont>())
{
    // Hooked up after the font is made, so creating it does not count as giving the control a font
    // of its own.
    font_->SetOnChange([this](TObject*) { FontObjectChanged(); });
}

TControl::~TControl()
{
    if (parent_ != nullptr)
        parent_->RemoveControl(this);
}

void TControl::SetParent(TWinControl* p)
{
    if (p == parent_)
        return;
    if (p == this)
        throw EInvalidOperation("A control cannot be its own parent");
    // Both checks come before anything changes, so a refused parent leaves the control where it
    // was. The climb from p to the root prevents a cycle, in which loops such as the one in
    // GetParentForm would never end.
    for (TWinControl* a = p; a != nullptr; a = a->Parent())
        if (a == this)
            throw EInvalidOperation("A control cannot be the parent of its own parent");
    if (parent_ != nullptr)
        parent_->RemoveControl(this);
    parent_ = p;
    if (p != nullptr) {
        p->InsertControl(this);
        // Font and colour are inherited after the control has joined the list and before
        // ChildChanged, so the parent reacts to the finished control.
        if (parent_font_)
            ParentFontChanged();
        if (parent_color_)
            ParentColorChanged();
    }
    if (auto* w = dynamic_cast<TWinControl*>(this))
        w->ApplyGeometry();
    if (p != nullptr)
        p->ChildChanged(this);
}

void TControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight)
{
    AWidth = std::max(0, AWidth);
    AHeight = std::max(0, AHeight);
    // Stopping on equal bounds also ends chains in which a parent's layout places a child and is
    // notified in turn.
    if (ALeft == left_ && ATop == top_ && AWidth == width_ && AHeight == height_)
        return;
    left_ = ALeft;
    top_ = ATop;
    width_ = AWidth;
    height_ = AHeight;
    BoundsChanged();
    if (parent_ != nullptr)
        parent_->ChildChanged(this);
}

bool TControl::Showing() const
{
    if (!visible_)
        return false;
    // Asks up the chain: one hidden ancestor hides everything inside it. A visible control without
    // a parent counts as showing.
    return parent_ == nullptr ? true : parent_->Showing();
}

void TControl::SetVisible(bool v)
{
    if (v == visible_)
        return;
    visible_ = v;
    VisibleChanged();
    if (parent_ != nullptr)
        parent_->ChildChanged(this);
}

void TControl::SetEnabled(bool e)
{
    if (e == enabled_)
        return;
    enabled_ = e;
    EnabledChanged();
}

void TControl::SetCaption(const std::string& s)
{
    if (s == caption_)
        return;
    caption_ = s;
    TextChanged();
}

void TControl::SetHint(const std::string& s)
{
    hint_ = s;
}

void TControl::SetShowHint(bool v)
{
    show_hint_ = v;
    // A value set here is the control's own; EffectiveShowHint would otherwise go on asking the
    // parent.
    parent_show_hint_ = false;
}

void TControl::SetParentShowHint(bool v)
{
    parent_show_hint_ = v;
}

bool TControl::EffectiveShowHint() const
{
    if (parent_show_hint_ && parent_ != nullptr)
        return parent_->EffectiveShowHint();
    return show_hint_;
}

void TControl::SetAlign(TAlign a)
{
    if (a == align_)
        return;
    align_ = a;
    if (parent_ != nullptr)
        parent_->ChildChanged(this);
}

void TControl::SetColor(TColor c)
{
    // Cleared even if the colour is the same, so that setting the parent's current colour still
    // pins it.
    parent_color_ = false;
    if (c == color_)
        return;
    ApplyColor(c);
}

// Takes the colour and passes it on to the children that follow their parent's.
void TControl::ApplyColor(TColor c)
{
    color_ = c;
    ColorChanged();
    if (auto* w = dynamic_cast<TWinControl*>(this))
        for (int i = 0; i < w->ControlCount(); ++i)
            if (w->Controls(i)->parent_color_)
                w->Controls(i)->ParentColorChanged();
}

void TControl::SetParentColor(bool v)
{
    parent_color_ = v;
    if (v && parent_ != nullptr)
        ParentColorChanged();
}

void TControl::ParentColorChanged()
{
    if (parent_ == nullptr)
        return;
    const TColor c = parent_->Color();
    // An equal colour stops the descent, and the children below keep what they have.
    if (c != color_)
        ApplyColor(c);
}

void TControl::SetFont(TFont* f)
{
    font_->Assign(f);
}

void TControl::SetParentFont(bool v)
{
    parent_font_ = v;
    if (v && parent_ != nullptr)
        ParentFontChanged();
}

void TControl::ParentFontChanged()
{
    if (parent_ == nullptr)
        return;
    // Assign may fire OnChange, which FontObjectChanged would take for a font set on this control
    // and so stop following the parent. The flag holds that off, and FontApplied is then called
    // once by hand.
    font_updating_ = true;
    font_->Assign(parent_->Font());
    font_updating_ = false;
    FontApplied();
}

void TControl::FontObjectChanged()
{
    if (font_updating_)
        return;
    // A font of its own no longer follows the parent's.
    parent_font_ = false;
    FontApplied();
}

// The font changed: redraw, and pass it on to the children that follow their parent's.
void TControl::FontApplied()
{
    FontChanged();
    if (auto* w = dynamic_cast<TWinControl*>(this))
        for (int i = 0; i < w->ControlCount(); ++i)
            if (w->Controls(i)->parent_font_)
                w->Controls(i)->ParentFontChanged();
}

void TControl::SetCursor(TCursor c)
{
    cursor_ = c;
    if (auto* w = dynamic_cast<TWinControl*>(this))
        w->UpdateCursor();
    else if (parent_ != nullptr)
        parent_->UpdateCursor();
}

TPoint TControl::ClientToScreen(TPoint p) const
{
    if (const auto* w = dynamic_cast<const TWinControl*>(this)) {
        const QWidget* cw = w->ClientWidget();
        if (cw == nullptr)
            return p;
        const TPoint off = w->ClientOffset();
        const QPoint g = cw->mapToGlobal(QPoint(p.X + off.X, p.Y + off.Y));
        return Point(g.x(), g.y());
    }
    if (parent_ == nullptr)
        return p;
    // A control that is not a TWinControl goes through its parent: point (3, 4) in a control at
    // (10, 5) is (13, 9) in the parent.
    return parent_->ClientToScreen(Point(p.X + left_, p.Y + top_));
}

TPoint TControl::ScreenToClient(TPoint p) const
{
    // The mapping is treated as a pure shift, so the screen position of the origin is enough to
    // reverse it.
    const TPoint origin = ClientToScreen(Point(0, 0));
    return Point(p.X - origin.X, p.Y - origin.Y);
}

void TControl::MouseEnter()
{
    if (on_mouse_enter_)
        on_mouse_enter_(this);
}

void TControl::MouseLeave()
{
    if (on_mouse_leave_)
        on_mouse_leave_(this);
}

void TControl::BringToFront()
{
    if (parent_ == nullptr)
        return;
    // The list runs from back to front, so the frontmost control is last; SendToBack moves to the
    // beginning instead.
    auto& v = parent_->controls_;
    auto it = std::find(v.begin(), v.end(), this);
    // Already in front: nothing changes, nothing needs painting again.
    if (it == v.end() || it + 1 == v.end())
        return;
    v.erase(it);
    v.push_back(this);
    parent_->OrderChanged();
}

void TControl::SendToBack()
{
    if (parent_ == nullptr)
        return;
    auto& v = parent_->controls_;
    auto it = std::find(v.begin(), v.end(), this);
    if (it == v.end() || it == v.begin())
        return;
    v.erase(it);
    v.insert(v.begin(), this);
    parent_->OrderChanged();
}

void TControl::Click()
{
    if (on_click_)
        on_click_(this);
}

void TControl::DblClick()
{
    if (on_dbl_click_)
        on_dbl_click_(this);
}

void TControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    // The second press of a double click does not arm a click, so its release runs no Click. Other
    // buttons leave the flag alone.
    if (button == mbLeft)
        mouse_pressed_ = !shift.Contains(ssDouble);
    if (on_mouse_down_)
        on_mouse_down_(this, button, shift, x, y);
}

void TControl::MouseUp(TMouseButton button, TShiftState shift, int x, int y)
{
    // Decided before OnMouseUp runs, so a handler that moves or resizes the control cannot change
    // the outcome. The right and bottom edges are outside: width 23 takes x from 0 to 22.
    const bool click = button == mbLeft && mouse_pressed_ && x >= 0 && y >= 0 && x < width_ && y < height_;
    if (button == mbLeft)
        mouse_pressed_ = false;
    if (on_mouse_up_)
        on_mouse_up_(this, button, shift, x, y);
    if (click)
        Click();
}

void TControl::MouseMove(TShiftState shift, int x, int y)
{
    if (on_mouse_move_)
        on_mouse_move_(this, shift, x, y);
}

void TControl::ChangeScale(int m, int d)
{
    // With m 120 and d 96 a width of 24 becomes 30. All four values go in one SetBounds, so the
    // parent is notified once.
    SetBounds(MulDiv(left_, m, d), MulDiv(top_, m, d), MulDiv(width_, m, d), MulDiv(height_, m, d));
}

namespace {

// In the order of TAlign, as the position found is cast to it.
const std::vector<std::string> align_names = {"alNone", "alTop", "alBottom", "alLeft", "alRight", "alClient", "alCustom"};

TColor ColorValue(const TLayoutValue& v)
{
    // A number gives the colour bits directly; anything else must be a name IdentToColor knows,
    // and an unknown one stops with ELayoutError rather than falling back to a default.
    if (v.Kind == TLayoutValue::Integer)
        return static_cast<TColor>(v.AsColorBits());
    TColor c = 0;
    if (!IdentToColor(v.AsIdent(), c))
        throw ELayoutError("unknown colour \"" + v.Str + "\"");
    return c;
}

} // namespace

// Shared by the classes that have a pen, a brush or a font of their own.
TColor LayoutColor(const TLayoutValue& v) { return ColorValue(v); }

bool LayoutFontProperty(TFont* f, const std::string& sub, const TLayoutValue& v)
{
    if (sub == "Name")
        f->SetName(v.AsString());
    else if (sub == "Height")
        f->SetHeight(v.AsInt());
    else if (sub == "Size")
        f->SetSize(v.AsInt());
    else if (sub == "Color")
        f->SetColor(ColorValue(v));
    else if (sub == "Style") {
        // Bit i stands for the i-th name: fsBold with fsUnderline is 1 + 4 = 5, and the loop
        // includes styles 0 and 2.
        const std::uint32_t bits = v.AsSetOf({"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"});
        TFontStyles s;
        for (int i = 0; i < 4; ++i)
            if (bits & (1u << i))
                s.Include(static_cast<TFontStyle>(i));
        f->SetStyle(s);
    } else if (sub == "Charset") {
        if (v.Kind == TLayoutValue::Integer) {
            const int c = v.AsInt();
            if (c < 0 || c > 255)
                throw ELayoutError("character set out of range");
            f->SetCharset(static_cast<TFontCharset>(c));
        } else {
            // Positions 0, 1 and 2 are the values of these character sets, so the order is fixed.
            static const std::vector<std::string> names = {"ANSI_CHARSET", "DEFAULT_CHARSET", "SYMBOL_CHARSET"};
            f->SetCharset(static_cast<TFontCharset>(v.AsEnum(names)));
        }
    } else
        return false;
    return true;
}

// Handles the names known at this level and hands the rest to the base. Properties act in the
// order they arrive: Color switches ParentColor off, and a later ParentColor of true takes the
// parent's colour again.
bool TControl::SetLayoutProperty(const std::string& name, const TLayoutValue& v, TLayoutContext& ctx)
{
    if (name == "Left")
        SetLeft(v.AsInt());
    else if (name == "Top")
        SetTop(v.AsInt());
    else if (name == "Width")
        SetWidth(v.AsInt());
    else if (name == "Height")
        SetHeight(v.AsInt());
    else if (name == "Caption" || name == "Text")
        SetCaption(v.AsString());
    else if (name == "Hint")
        SetHint(v.AsString());
    else if (name == "ShowHint")
        SetShowHint(v.AsBool());
    else if (name == "ParentShowHint")
        SetParentShowHint(v.AsBool());
    else if (name == "Visible")
        SetVisible(v.AsBool());
    else if (name == "Enabled")
        SetEnabled(v.AsBool());
    else if (name == "Align")
        SetAlign(static_cast<TAlign>(v.AsEnum(align_names)));
    else if (name == "Color")
        SetColor(ColorValue(v));
    else if (name == "ParentColor")
        SetParentColor(v.AsBool());
    else if (name == "ParentFont")
        SetParentFont(v.AsBool());
    else if (name.rfind("Font.", 0) == 0) {
        if (!LayoutFontProperty(font_.get(), name.substr(5), v))
            return false;
    } else if (name == "Cursor") {
        // The two lists run in parallel, the position of a name picking the value; an entry must
        // be added to both.
        static const std::vector<std::string> names = {"crDefault", "crArrow", "crCross", "crIBeam", "crHourGlass", "crHandPoint"};
        static const TCursor values[] = {crDefault, crArrow, crCross, crIBeam, crHourGlass, crHandPoint};
        SetCursor(values[v.AsEnum(names)]);
    } else if (name == "OnClick")
        SetOnClick(ctx.Event<TNotifyEvent>(v));
    else if (name == "OnDblClick")
        SetOnDblClick(ctx.Event<TNotifyEvent>(v));
    else if (name == "OnMouseDown")
        SetOnMouseDown(ctx.Event<TMouseEvent>(v));
    else if (name == "OnMouseUp")
        SetOnMouseUp(ctx.Event<TMouseEvent>(v));
    else if (name == "OnMouseMove")
        SetOnMouseMove(ctx.Event<TMouseMoveEvent>(v));
    else if (name == "OnMouseEnter")
        SetOnMouseEnter(ctx.Event<TNotifyEvent>(v));
    else if (name == "OnMouseLeave")
        SetOnMouseLeave(ctx.Event<TNotifyEvent>(v));
    else
        return TComponent::SetLayoutProperty(name, v, ctx);
    return true;
}

TForm* GetParentForm(TControl* c)
{
    // Climbs to the topmost control, so a form placed inside another gives the outer one. Null in,
    // or a top that is not a TForm, gives nullptr.
    while (c != nullptr && c->Parent() != nullptr)
        c = c->Parent();
    return dynamic_cast<TForm*>(c);
}
