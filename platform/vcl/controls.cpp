/*
 * Connects Qt widgets to a tree of controls: events enter through a surface widget and an event
 * filter, become button, shift and virtual key values, and go to the windowed control behind the
 * widget. A windowed control has a QWidget of its own; a graphic one has none and is painted,
 * hit-tested and given mouse input by its parent. Most setters store the value, call a changed
 * hook and, where layout depends on it, tell the parent, which realigns its children through
 * SetBounds. Colour and font changes run down the tree to children that follow their parent. The
 * input and paint entry points run their handlers inside SafeCall, and aligning_ keeps layout from
 * nesting.
 */
#include "vcl/controls.h"

#include <algorithm>

#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QWheelEvent>

#include "vcl/canvas_backend.h"
#include "vcl/controls_p.h"
#include "vcl/forms.h"

// ---------------------------------------------------------------------------------------------
// Toolkit bridge

TShiftState ShiftFromQt(Qt::KeyboardModifiers m, Qt::MouseButtons b)
{
    // Each flag is tested on its own, so the set can hold several: Ctrl with the left button down
    // gives ssCtrl and ssLeft. ssDouble is not known here; SendMouse adds it.
    TShiftState s;
    if (m & Qt::ShiftModifier)
        s.Include(ssShift);
    if (m & Qt::AltModifier)
        s.Include(ssAlt);
    if (m & Qt::ControlModifier)
        s.Include(ssCtrl);
    if (b & Qt::LeftButton)
        s.Include(ssLeft);
    if (b & Qt::RightButton)
        s.Include(ssRight);
    if (b & Qt::MiddleButton)
        s.Include(ssMiddle);
    return s;
}

// A result of 0 means the key has no code here; the event filter then leaves the press to Qt
// without calling any key handler.
std::uint16_t VirtualKeyFromQt(int k)
{
    switch (k) {
    case Qt::Key_Backspace: return VkBack;
    case Qt::Key_Tab: return VkTab;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VkReturn;
    case Qt::Key_Escape: return VkEscape;
    case Qt::Key_Space: return VkSpace;
    case Qt::Key_PageUp: return VkPrior;
    case Qt::Key_PageDown: return VkNext;
    case Qt::Key_End: return VkEnd;
    case Qt::Key_Home: return VkHome;
    case Qt::Key_Left: return VkLeft;
    case Qt::Key_Up: return VkUp;
    case Qt::Key_Right: return VkRight;
    case Qt::Key_Down: return VkDown;
    case Qt::Key_Delete: return VkDelete;
    default: break;
    }
    // Qt numbers digits and capital letters by their ASCII values, which are the virtual key codes
    // as well, so these pass unchanged.
    if ((k >= Qt::Key_0 && k <= Qt::Key_9) || (k >= Qt::Key_A && k <= Qt::Key_Z))
        return static_cast<std::uint16_t>(k);
    // The function keys run on from 0x70 for F1 without gaps, so F5 gives 0x74 and F24 gives 0x87.
    if (k >= Qt::Key_F1 && k <= Qt::Key_F24)
        return static_cast<std::uint16_t>(0x70 + (k - Qt::Key_F1));
    // The "=/+" and "-/_" keys of the main block, whichever character the layout gives them.
    if (k == Qt::Key_Plus || k == Qt::Key_Equal)
        return 0xBB;
    if (k == Qt::Key_Minus || k == Qt::Key_Underscore)
        return 0xBD;
    return 0;
}

// Qt gives the same key value for both blocks and marks the keypad only by a modifier, so keypad
// keys must be looked up first: Key_5 gives 0x65 with the modifier and 0x35 without. Keypad keys
// not listed here, such as Enter, fall through to the general mapping.
std::uint16_t VirtualKeyFromQt(int k, Qt::KeyboardModifiers m)
{
    if (m & Qt::KeypadModifier) {
        if (k >= Qt::Key_0 && k <= Qt::Key_9)
            return static_cast<std::uint16_t>(0x60 + (k - Qt::Key_0));
        switch (k) {
        case Qt::Key_Asterisk: return 0x6A;
        case Qt::Key_Plus: return 0x6B;
        case Qt::Key_Minus: return 0x6D;
        case Qt::Key_Period: return 0x6E;
        case Qt::Key_Slash: return 0x6F;
        default: break;
        }
    }
    return VirtualKeyFromQt(k);
}

// crDefault, crArrow and unknown values come out as the arrow. UpdateCursor handles crDefault
// before it calls this.
Qt::CursorShape CursorShapeFor(TCursor c)
{
    switch (c) {
    case crCross: return Qt::CrossCursor;
    case crIBeam: return Qt::IBeamCursor;
    case crHourGlass: return Qt::WaitCursor;
    case crHandPoint: return Qt::PointingHandCursor;
    case crSizeAll: return Qt::SizeAllCursor;
    case crHandOpen: return Qt::OpenHandCursor;
    case crHandClosed: return Qt::ClosedHandCursor;
    default: return Qt::ArrowCursor;
    }
}

// Buttons other than right and middle, and the empty button of a move event, count as mbLeft. That
// does no harm for moves, since HandleMouse does not look at the button there.
TMouseButton ButtonFromQt(Qt::MouseButton b)
{
    if (b == Qt::RightButton)
        return mbRight;
    if (b == Qt::MiddleButton)
        return mbMiddle;
    return mbLeft;
}

namespace {

enum MouseKind { mkDown, mkUp, mkMove, mkDouble, mkLeave };

// The control pointer is null once the control's destructor has run its first steps, while its
// widget may still get events. On a release Qt has already taken the button out of buttons(), so
// the shift set lacks it and only the button argument names it.
void SendMouse(TWinControl* c, int kind, QMouseEvent* e)
{
    if (c == nullptr)
        return;
    const QPoint p = e->position().toPoint();
    TShiftState s = ShiftFromQt(e->modifiers(), e->buttons());
    if (kind == mkDouble)
        s.Include(ssDouble);
    c->HandleMouse(kind, ButtonFromQt(e->button()), s, p.x(), p.y());
}

} // namespace

TControlSurface::TControlSurface(TWinControl* c, QWidget* parent) : QWidget(parent), control(c)
{
    // Without tracking Qt sends moves only while a button is down, and the hover events and the
    // cursor of graphic children would not follow the pointer.
    setMouseTracking(true);
    // PaintWindow fills the background, so Qt need not fill it first.
    setAutoFillBackground(false);
}

void TControlSurface::paintEvent(QPaintEvent* e)
{
    if (control == nullptr)
        return;
    QPainter painter(this);
    // The painter lives only for this event, so nothing below may keep it. The rectangle is the
    // part to be redrawn, used to leave out graphic children outside it.
    control->PaintSurface(&painter, ToTRect(e->rect()));
}

void TControlSurface::mousePressEvent(QMouseEvent* e) { SendMouse(control, mkDown, e); }
void TControlSurface::mouseReleaseEvent(QMouseEvent* e) { SendMouse(control, mkUp, e); }
void TControlSurface::mouseDoubleClickEvent(QMouseEvent* e) { SendMouse(control, mkDouble, e); }
void TControlSurface::mouseMoveEvent(QMouseEvent* e) { SendMouse(control, mkMove, e); }
void TControlSurface::leaveEvent(QEvent*)
{
    // For a leave only the kind counts; the button, shift and position are fillers.
    if (control != nullptr)
        control->HandleMouse(mkLeave, mbLeft, TShiftState{}, 0, 0);
}

namespace {

// The key press a window saw first (KeyPreview), so that it does not see it again when the
// press goes on to the window itself.
struct PreviewedKey {
    // Compared as an address and not dereferenced, because the event may be gone by then. The
    // other fields tell a later event at the same address from this one.
    const QEvent* event = nullptr;
    int key = 0;
    Qt::KeyboardModifiers modifiers;
    quint64 timestamp = 0;
};
PreviewedKey previewed_key;

bool IsPreviewed(const QKeyEvent* k)
{
    const PreviewedKey& p = previewed_key;
    return p.event == k && p.key == k->key() && p.modifiers == k->modifiers() && p.timestamp == k->timestamp();
}

} // namespace

// Returning true keeps the event from the widget, false lets it go on. One filter serves the
// control's widget and any others given to WatchWidget; its control pointer is cleared when the
// control is destroyed.
bool TControlEventFilter::eventFilter(QObject* watched, QEvent* e)
{
    if (control == nullptr)
        return false;
    switch (e->type()) {
    case QEvent::FocusIn:
        control->HandleFocus(true);
        break;
    case QEvent::FocusOut:
        control->HandleFocus(false);
        break;
    case QEvent::KeyPress: {
        auto* k = static_cast<QKeyEvent*>(e);
        // Keys without a code leave here before the preview, so neither the form's handler nor the
        // control's own sees them.
        const std::uint16_t key = VirtualKeyFromQt(k->key(), k->modifiers());
        if (key == 0)
            break;
        const TShiftState shift = ShiftFromQt(k->modifiers(), Qt::NoButton);
        bool ownHandler = true;
        TForm* form = GetParentForm(control);
        if (form != nullptr && form->KeyPreview()) {
            // Qt offers an unused press to one parent widget after another with the same event
            // object, so the record shows that the form's OnKeyDown has already run. Controls on
            // the way skip the preview; when the press reaches the form itself, ownHandler is
            // cleared so that only its KeyDown runs, and the record has served its purpose.
            if (IsPreviewed(k)) {
                if (form == control) {
                    ownHandler = false;
                    previewed_key = PreviewedKey{};
                }
            } else if (form != control) {
                // Noted before the form's handler is called, and dropped again at once if that
                // handler uses the key up. Otherwise it stays for the rest of the press's way up.
                previewed_key = PreviewedKey{k, k->key(), k->modifiers(), k->timestamp()};
                if (form->HandleKeyPreview(key, shift)) {
                    previewed_key = PreviewedKey{};
                    k->accept();
                    return true;
                }
            }
        }
        // A used key is accepted and stopped here, so neither the widget's own handling nor the
        // parents get it.
        if (control->HandleKey(key, shift, ownHandler)) {
            previewed_key = PreviewedKey{};
            k->accept();
            return true;
        }
        break;
    }
    case QEvent::Wheel: {
        // Once, where it reaches the client surface; what the control leaves goes to the parent.
        if (watched != control->ClientWidget())
            break;
        auto* w = static_cast<QWheelEvent*>(e);
        const QPoint a = w->angleDelta();
        // Horizontal only when there is no vertical part: (120, 0) gives 120 horizontally, while
        // (120, -120) gives -120 vertically. With both at 0 there is nothing to scroll by and the
        // event goes on.
        const bool horizontal = a.y() == 0 && a.x() != 0;
        const int delta = horizontal ? a.x() : a.y();
        if (delta == 0)
            break;
        const QPoint g = w->globalPosition().toPoint();
        if (control->HandleMouseWheel(ShiftFromQt(w->modifiers(), w->buttons()), delta, Point(g.x(), g.y()), horizontal)) {
            w->accept();
            return true;
        }
        break;
    }
    case QEvent::KeyRelease: {
        // The press is delivered by now; a later one at the same place is another key.
        previewed_key = PreviewedKey{};
        break;
    }
    case QEvent::Resize:
        // The filter may also watch inner widgets, whose size says nothing about the control's, so
        // only the outer and the client widget count.
        if (control->Widget() == watched || control->ClientWidget() == watched)
            control->HandleResize();
        break;
    case QEvent::ToolTip: {
        auto* h = static_cast<QHelpEvent*>(e);
        QWidget* w = qobject_cast<QWidget*>(watched);
        if (w == nullptr)
            break;
        // The position is relative to the watched widget, while HandleHelp expects the client
        // widget's coordinates. mapFrom takes the watched widget to be a parent of the client
        // widget.
        QPoint p = h->pos();
        if (w != control->ClientWidget() && control->ClientWidget() != nullptr)
            p = control->ClientWidget()->mapFrom(w, p);
        std::string hint;
        if (control->HandleHelp(Point(p.x(), p.y()), hint))
            QToolTip::showText(h->globalPos(), QString::fromStdString(hint), w);
        else
            QToolTip::hideText();
        // Stopped in both cases, so that the widget does not handle the tooltip request itself
        // after the hint was shown or hidden.
        return true;
    }
    default:
        break;
    }
    return false;
}

void WatchWidget(TWinControl* c, QWidget* w)
{
    // For widgets beyond the one the constructor watches. Their events are handled as the
    // control's own, and a null widget is ignored.
    if (c->backend_->filter != nullptr && w != nullptr)
        w->installEventFilter(c->backend_->filter);
}

// ---------------------------------------------------------------------------------------------
// TControl

TControl::TControl(TComponent* AOwner) : TComponent(AOwner), font_(std::make_unique<TFont>())
{
    // Code may change the font directly through Font(), so the font object itself has to report
    // changes. Capturing this works because the control owns the font and keeps the same object
    // for life.
    font_->SetOnChange([this](TObject*) { FontObjectChanged(); });
}

TControl::~TControl()
{
    // The derived parts are gone by now, so the casts in RemoveControl give null. What is left for
    // it is to drop the list entry and the capture and hover pointers, which would otherwise
    // dangle, and to realign the parent.
    if (parent_ != nullptr)
        parent_->RemoveControl(this);
}

// All checks come before the first change, so a throw leaves the tree as it was.
void TControl::SetParent(TWinControl* p)
{
    if (p == parent_)
        return;
    if (p == this)
        throw EInvalidOperation("A control cannot be its own parent");
    // A loop in the parent chain would make upward walks such as Showing and GetParentForm run
    // without end.
    for (TWinControl* a = p; a != nullptr; a = a->Parent())
        if (a == this)
            throw EInvalidOperation("A control cannot be the parent of its own parent");
    if (parent_ != nullptr)
        parent_->RemoveControl(this);
    // Must be set before InsertControl, which invalidates a graphic child, and that finds its area
    // through Parent().
    parent_ = p;
    if (p != nullptr) {
        p->InsertControl(this);
        if (parent_font_)
            ParentFontChanged();
        if (parent_color_)
            ParentColorChanged();
    }
    // Moves the widget under the new parent's client widget or, without a parent, hides and
    // detaches it. It comes before ChildChanged, so the alignment works on a widget already in
    // place.
    if (auto* w = dynamic_cast<TWinControl*>(this))
        w->ApplyGeometry();
    if (p != nullptr)
        p->ChildChanged(this);
}

void TControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight)
{
    // Clamped before the comparison, so asking for a width of -5 on a control of width 0 changes
    // nothing.
    AWidth = std::max(0, AWidth);
    AHeight = std::max(0, AHeight);
    // Also ends the circle of layout calls: aligning a child that already sits right triggers no
    // further work.
    if (ALeft == left_ && ATop == top_ && AWidth == width_ && AHeight == height_)
        return;
    left_ = ALeft;
    top_ = ATop;
    width_ = AWidth;
    height_ = AHeight;
    // The hook reads the new bounds through the getters, so all four fields are stored first. The
    // parent hears last and may set the bounds again while aligning.
    BoundsChanged();
    if (parent_ != nullptr)
        parent_->ChildChanged(this);
}

bool TControl::Showing() const
{
    if (!visible_)
        return false;
    // A control without a parent answers with its own flag alone, which is how the walk ends at
    // the top.
    return parent_ == nullptr ? true : parent_->Showing();
}

void TControl::SetVisible(bool v)
{
    if (v == visible_)
        return;
    visible_ = v;
    VisibleChanged();
    // Hidden children take no part in alignment, so the parent has to share out the space again.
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
    // A value set directly ends following the parent. Turning ParentShowHint on later restores it
    // and keeps the stored value for when it is turned off.
    parent_show_hint_ = false;
}

void TControl::SetParentShowHint(bool v)
{
    parent_show_hint_ = v;
}

bool TControl::EffectiveShowHint() const
{
    // Climbs until a control has its own setting or has no parent; that one's flag decides.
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
    // Cleared before the comparison: giving a control the colour it already shows still makes it
    // keep that colour when the parent's changes.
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
    // ParentColorChanged calls ApplyColor again for each such child, so the colour runs down the
    // tree until it meets a child that does not follow or already has it.
    if (auto* w = dynamic_cast<TWinControl*>(this))
        for (int i = 0; i < w->ControlCount(); ++i)
            if (w->Controls(i)->parent_color_)
                w->Controls(i)->ParentColorChanged();
}

void TControl::SetParentColor(bool v)
{
    parent_color_ = v;
    // Without a parent only the flag is kept, and SetParent fetches the colour later.
    if (v && parent_ != nullptr)
        ParentColorChanged();
}

void TControl::ParentColorChanged()
{
    if (parent_ == nullptr)
        return;
    const TColor c = parent_->Color();
    // ApplyColor rather than SetColor, which would clear parent_color_ and end the following.
    if (c != color_)
        ApplyColor(c);
}

void TControl::SetFont(TFont* f)
{
    // Assigned to the control's own font, so pointers got from Font() stay good. The change is
    // reported like any other and ends following the parent.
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
    // Keeps FontObjectChanged quiet during the assignment; otherwise it would take the parent's
    // font for one set by hand and clear parent_font_. FontApplied is therefore called here
    // directly.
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
    // Unlike with colours there is no test for an equal font, so the whole following branch is
    // told each time.
    if (auto* w = dynamic_cast<TWinControl*>(this))
        for (int i = 0; i < w->ControlCount(); ++i)
            if (w->Controls(i)->parent_font_)
                w->Controls(i)->ParentFontChanged();
}

void TControl::SetCursor(TCursor c)
{
    cursor_ = c;
    // A graphic control has no widget to carry a cursor, so the parent works out again which one
    // its surface shows.
    if (auto* w = dynamic_cast<TWinControl*>(this))
        w->UpdateCursor();
    else if (parent_ != nullptr)
        parent_->UpdateCursor();
}

// A windowed control lets Qt map from its client widget, after adding the offset of the client
// area in that widget. A graphic one adds its own position and asks the parent: at (10, 20) its
// point (3, 4) becomes the parent's (13, 24).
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
    return parent_->ClientToScreen(Point(p.X + left_, p.Y + top_));
}

TPoint TControl::ScreenToClient(TPoint p) const
{
    // The mapping is treated as a plain shift, so the screen position of one point is enough: with
    // the origin at (100, 200), screen (130, 250) gives (30, 50).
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
    // List order is stacking order: the last control is painted last and hit first. The list is
    // edited directly, since RemoveControl would also detach the widget and drop the mouse
    // capture.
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
    // After the erase the iterator is no longer valid, so the insertion takes a fresh begin().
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
    // The press of a double click does not arm a click. The sequence is press, release with Click,
    // second press with DblClick, and a last release without another Click.
    if (button == mbLeft)
        mouse_pressed_ = !shift.Contains(ssDouble);
    if (on_mouse_down_)
        on_mouse_down_(this, button, shift, x, y);
}

void TControl::MouseUp(TMouseButton button, TShiftState shift, int x, int y)
{
    // Decided before OnMouseUp runs, because the handler may resize the control. Thanks to the
    // capture a release outside arrives here too, and the bounds test rejects it: with a width of
    // 50, x = 49 counts and x = 50 does not.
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
    // One call for all four values, so the hooks and the parent's alignment run once. With m = 3
    // and d = 2 a width of 100 becomes 150.
    SetBounds(MulDiv(left_, m, d), MulDiv(top_, m, d), MulDiv(width_, m, d), MulDiv(height_, m, d));
}

namespace {

// The position of a name is cast to TAlign, so the order must match the enum.
const std::vector<std::string> align_names = {"alNone", "alTop", "alBottom", "alLeft", "alRight", "alClient", "alCustom"};

TColor ColorValue(const TLayoutValue& v)
{
    // Numbers are taken as colour bits and anything else as a name; an unknown name throws instead
    // of giving a default colour.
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

// Returns false for a name it does not know, so the caller can report it; a bad value throws.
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
        // Bit i belongs to the i-th name and is cast to TFontStyle, so the list must keep the
        // enum's order. Bold with underline sets bits 0 and 2, which is 5.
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
            // The position in the list is used as the character set value, so these names must
            // stay at 0, 1 and 2.
            static const std::vector<std::string> names = {"ANSI_CHARSET", "DEFAULT_CHARSET", "SYMBOL_CHARSET"};
            f->SetCharset(static_cast<TFontCharset>(v.AsEnum(names)));
        }
    } else
        return false;
    return true;
}

// Goes through the setters, so hooks, repainting and alignment happen as in code. Order matters
// for the pairs: Color, ShowHint and font changes switch off following the parent, and a later
// ParentColor, ParentShowHint or ParentFont switches it on again.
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
        // Cursor values are not consecutive, so the index of the name picks from a second table.
        // Both must keep the same length and order.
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

// ---------------------------------------------------------------------------------------------
// TWinControl

TWinControl::TWinControl(TComponent* AOwner) : TWinControl(AOwner, nullptr) {}

// The widget starts hidden and without a parent; ApplyGeometry places and shows it once the
// control has one. Outer and client widget begin as the same object and may differ later, which is
// why other methods handle both.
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
    // The control takes no focus until a policy is set, for example by SetTabStop(true).
    widget->setFocusPolicy(Qt::NoFocus);
}

TWinControl::~TWinControl()
{
    aligning_ = true;   // no layout work while children go
    // Cut off before anything is deleted, since Qt can still send events while widgets go, and
    // they would reach a control that is half gone.
    if (auto* f = static_cast<TControlEventFilter*>(backend_->filter))
        f->control = nullptr;
    for (QWidget* w : {backend_->widget.data(), backend_->client.data()})
        if (auto* s = dynamic_cast<TControlSurface*>(w))
            s->control = nullptr;
    // A parent takes its children with it, the last one first.
    while (!controls_.empty()) {
        // Deleting the child shortens the list, as its destructor calls RemoveControl.
        // BeforeDestruction may already change the list, so the child is deleted only if it is
        // still the last; otherwise the loop looks again.
        TControl* c = controls_.back();
        c->BeforeDestruction();
        if (!controls_.empty() && controls_.back() == c)
            delete c;
    }
    if (surface_canvas_ && CanvasHasPainter(surface_canvas_.get()))
        CanvasDetachPainter(surface_canvas_.get());
    // Qt deletes child widgets with their parent. The child controls have gone first and taken
    // their widgets along, so none is deleted behind its control's back.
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

void TWinControl::ReplaceWidget(QWidget* widget)
{
    // The client pointer moves along only if it meant the same widget; a separate client widget is
    // kept. The new widget is stored before the old one is deleted, so events during the deletion
    // find a valid one.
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

// Sorts the windowed children by TabOrder and links each to the next. Negative orders go last and
// ties keep list order: 2, -1, 0 becomes 0, 2, -1.
void UpdateTabChain(TWinControl* parent)
{
    if (parent == nullptr)
        return;
    std::vector<TWinControl*> wins;
    for (int i = 0; i < parent->ControlCount(); ++i)
        if (auto* w = dynamic_cast<TWinControl*>(parent->Controls(i)))
            wins.push_back(w);
    std::stable_sort(wins.begin(), wins.end(), [](TWinControl* a, TWinControl* b) {
        const int ta = a->TabOrder() < 0 ? 1 << 30 : a->TabOrder();
        const int tb = b->TabOrder() < 0 ? 1 << 30 : b->TabOrder();
        return ta < tb;
    });
    // Qt links only widgets of the same window, so a pair not yet under a common one is left out.
    // With fewer than two children the loop does nothing.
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
        // Turning the stop off still leaves focus by click to a widget that could take focus. One
        // that never could stays that way, because setting false on it does nothing.
        if (w->focusPolicy() != Qt::NoFocus || v)
            w->setFocusPolicy(v ? Qt::StrongFocus : Qt::ClickFocus);
    }
}

bool TWinControl::Focused() const
{
    QWidget* w = Widget();
    if (w == nullptr)
        return false;
    QWidget* f = QApplication::focusWidget();
    // Besides the widget itself a direct child widget with the focus counts, provided both accept
    // focus and the outer one has no focus proxy.
    return f != nullptr && (f == w || (w->isAncestorOf(f) && w->focusProxy() == nullptr && f->focusPolicy() != Qt::NoFocus && w->focusPolicy() != Qt::NoFocus && f->parentWidget() == w));
}

bool TWinControl::CanFocus() const
{
    return Widget() != nullptr && Showing() && Enabled() && Widget()->focusPolicy() != Qt::NoFocus;
}

void TWinControl::SetFocus()
{
    // Throws rather than ignoring the call, so a caller that is not sure asks CanFocus first.
    if (!CanFocus())
        throw EInvalidOperation("Cannot focus a disabled or invisible window");
    Widget()->setFocus(Qt::OtherFocusReason);
}

void TWinControl::Invalidate()
{
    // Only queues a paint, so several changes in a row are drawn once; Repaint draws before it
    // returns. The client widget needs its own call when it is not the outer one.
    if (QWidget* w = Widget())
        w->update();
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
    // Every SetBounds on a child comes back through ChildChanged to this method; the flag turns
    // those calls away.
    aligning_ = true;
    // Clears the flag on every way out, including an exception. Left set, it would stop all later
    // alignment of this control.
    struct Reset {
        bool& f;
        ~Reset() { f = false; }
    } reset{aligning_};
    TRect client = ClientRect();
    AlignControls(client);
}

// Takes space from the edges in a fixed order, top, bottom, left, right, and gives the rest to
// alClient. In a client area of 200 by 100, a top control 20 high and a left one 50 wide leave
// (50, 20) with size 150 by 80.
void TWinControl::AlignControls(TRect& client)
{
    // Indexed by the TAlign value, alTop = 1 to alClient = 5. Slot 0 stays empty, and alCustom = 6
    // has to be kept out as it lies past the end.
    std::vector<TControl*> by[6];
    for (TControl* c : controls_)
        if (c->Visible() && c->Align() != alNone && c->Align() != alCustom)
            by[c->Align()].push_back(c);
    // Controls on one edge are lined up by where they are now, nearest the edge first, so repeated
    // passes keep their order. Bottom and right compare the far edges, largest first; ties keep
    // list order.
    std::stable_sort(by[alTop].begin(), by[alTop].end(), [](TControl* a, TControl* b) { return a->Top() < b->Top(); });
    std::stable_sort(by[alBottom].begin(), by[alBottom].end(), [](TControl* a, TControl* b) { return a->Top() + a->Height() > b->Top() + b->Height(); });
    std::stable_sort(by[alLeft].begin(), by[alLeft].end(), [](TControl* a, TControl* b) { return a->Left() < b->Left(); });
    std::stable_sort(by[alRight].begin(), by[alRight].end(), [](TControl* a, TControl* b) { return a->Left() + a->Width() > b->Left() + b->Width(); });
    for (TControl* c : by[alTop]) {
        c->SetBounds(client.Left, client.Top, client.Width(), c->Height());
        // Read again after SetBounds, which is virtual and may settle on another height than the
        // one asked for.
        client.Top += c->Height();
    }
    for (TControl* c : by[alBottom]) {
        c->SetBounds(client.Left, client.Bottom - c->Height(), client.Width(), c->Height());
        client.Bottom -= c->Height();
    }
    for (TControl* c : by[alLeft]) {
        // The top and bottom controls may have used more than there was, which makes the remaining
        // height negative.
        c->SetBounds(client.Left, client.Top, c->Width(), std::max(0, client.Height()));
        client.Left += c->Width();
    }
    for (TControl* c : by[alRight]) {
        c->SetBounds(client.Right - c->Width(), client.Top, c->Width(), std::max(0, client.Height()));
        client.Right -= c->Width();
    }
    // These take nothing away from the rest, so several of them get the same rectangle and lie on
    // top of each other.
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

void TWinControl::InsertControl(TControl* c)
{
    // A new child goes to the end, which is the front. A graphic one has no widget that would
    // paint itself, so its area on the parent is marked here.
    controls_.push_back(c);
    if (dynamic_cast<TGraphicControl*>(c) != nullptr)
        static_cast<TGraphicControl*>(c)->Invalidate();
}

void TWinControl::RemoveControl(TControl* c)
{
    auto it = std::find(controls_.begin(), controls_.end(), c);
    if (it == controls_.end())
        return;
    // Done while parent_ is still set, because Invalidate finds the area to clear through it.
    if (auto* g = dynamic_cast<TGraphicControl*>(c))
        g->Invalidate();
    controls_.erase(it);
    // Later mouse events would otherwise be sent to a control that has left or been deleted.
    if (mouse_capture_ == c)
        mouse_capture_ = nullptr;
    if (mouse_hover_ == c)
        mouse_hover_ = nullptr;
    c->parent_ = nullptr;
    if (auto* w = dynamic_cast<TWinControl*>(c)) {
        if (QWidget* cw = w->Widget()) {
            cw->hide();
            // Detached, so that deleting the parent's widget does not delete this one, which still
            // belongs to its control.
            cw->setParent(nullptr);
        }
    }
    // The destructor sets the flag for good, so removing the children one by one starts no layout
    // there.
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
    if (p == nullptr) {
        // Hidden first, as a shown widget without a parent would stand on the screen as a window
        // of its own.
        w->hide();
        if (w->parentWidget() != nullptr)
            w->setParent(nullptr);
        w->resize(Width(), Height());
        return;
    }
    QWidget* pw = p->ClientWidget();
    // Setting a parent hides a widget in Qt, so setVisible below has to come last. The test avoids
    // this when the parent is unchanged.
    if (w->parentWidget() != pw)
        w->setParent(pw);
    const TPoint off = p->ClientOffset();
    w->setGeometry(off.X + Left(), off.Y + Top(), Width(), Height());
    w->setVisible(Visible());
}

void TWinControl::BoundsChanged()
{
    // The widget gets its new size before the children are laid out in it. Qt's resize event may
    // call Resized once more, which costs little as children with equal bounds return at once.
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
    // The fill covers the client widget's real size, which can differ from the control's when the
    // two widgets are separate.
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

// Draws the control's own surface first and then the graphic children over it in list order.
// Windowed children are not drawn here, as their widgets get paint events of their own.
void TWinControl::PaintSurface(void* painter, const TRect& clip)
{
    auto* p = static_cast<QPainter*>(painter);
    QWidget* cw = ClientWidget();
    if (cw == nullptr)
        return;
    SafeCall([&] {
        // Released at the end of this block, so the painter is free when the children's canvases
        // are attached to it in turn.
        AttachedCanvas attached(SurfaceCanvas(), p, QPoint(0, 0), QRect(0, 0, cw->width(), cw->height()));
        PaintWindow(SurfaceCanvas());
    }, this);
    // A copy: a paint handler may change the order.
    const std::vector<TControl*> children = controls_;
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
    // Skips children with no area and those outside the part being redrawn, so their Paint is not
    // called for every small update.
    if (r.isEmpty() || !r.intersects(ToQRect(clip)))
        return;
    SafeCall([&] {
        // The canvas origin is the child's corner and the clip its size, so Paint draws from (0,
        // 0) and cannot spill over its neighbours.
        AttachedCanvas attached(g->Canvas(), p, r.topLeft(), QRect(0, 0, r.width(), r.height()));
        g->Paint();
    }, c);
    g->painted_bounds_ = c->BoundsRect();
}

TControl* TWinControl::ControlAtPos(TPoint p, bool allowDisabled) const
{
    // Goes backwards, because the last one painted lies on top. Only graphic children are looked
    // for, since windowed ones get their events from Qt. The far edges are outside: Left 10 with
    // Width 5 covers 10 to 14.
    for (auto it = controls_.rbegin(); it != controls_.rend(); ++it) {
        TControl* c = *it;
        if (dynamic_cast<TGraphicControl*>(c) == nullptr || !c->Visible() || (!c->Enabled() && !allowDisabled))
            continue;
        if (p.X >= c->Left() && p.Y >= c->Top() && p.X < c->Left() + c->Width() && p.Y < c->Top() + c->Height())
            return c;
    }
    return nullptr;
}

// A press decides who gets the mouse: the graphic child under it, or the control itself, receives
// the moves and the release until the button goes up, even outside its bounds. Coordinates are
// turned from the widget's into the client's and then into the child's.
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
                // Stored before the handler runs, so that RemoveControl can clear it if the
                // handler takes the child away.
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
            // Given up before the handler runs, so a handler that opens another window does not
            // leave the mouse held.
            mouse_capture_ = nullptr;
            // A release without a press seen here finds no capture and goes to the control itself.
            if (c != nullptr && c != this) {
                const TPoint q = rel(c);
                c->MouseUp(button, shift, q.X, q.Y);
            } else {
                MouseUp(button, shift, p.X, p.Y);
            }
            break;
        }
        case mkMove: {
            // While a child holds the mouse the hover does not change, so the children passed over
            // get no enter or leave.
            if (mouse_capture_ != nullptr && mouse_capture_ != this) {
                const TPoint q = rel(mouse_capture_);
                mouse_capture_->MouseMove(shift, q.X, q.Y);
                break;
            }
            // While the control itself holds the mouse no child counts as under the pointer, so a
            // hovered child gets its leave and the moves stay here.
            TControl* c = mouse_capture_ == this ? nullptr : ControlAtPos(p);
            if (c != mouse_hover_) {
                TControl* old = mouse_hover_;
                // The new state is stored before either handler runs, so a mouse event that comes
                // in meanwhile does not repeat the leave.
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
        case mkDouble: {
            // Qt sends this in place of the second press, so MouseDown is called here as well,
            // with ssDouble in the shift set. OnDblClick follows for the left button only.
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
        // Needed after every kind, since each of them can change the capture or the hover that the
        // cursor depends on.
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
    // crDefault removes the cursor, so that Qt shows the one of the parent widget. The attribute
    // and shape tests avoid setting the same cursor again on each mouse move.
    if (c == crDefault) {
        if (cw->testAttribute(Qt::WA_SetCursor))
            cw->unsetCursor();
    } else if (!cw->testAttribute(Qt::WA_SetCursor) || cw->cursor().shape() != CursorShapeFor(c)) {
        cw->setCursor(CursorShapeFor(c));
    }
}

void TWinControl::HandleFocus(bool in)
{
    SafeCall([&] {
        // The look may depend on the focus, so a repaint is queued whether or not there is a
        // handler.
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
            // The handler gets a copy by reference and marks the key as used by setting it to 0;
            // KeyDown is then skipped. If the key is not used, KeyDown gets the original code.
            std::uint16_t k = key;
            on_key_down_(this, k, shift);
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

// Runs only the form's OnKeyDown, before the focused control sees the key. The form's own KeyDown
// waits until the press arrives there unused.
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
        // The event has no way to tell the direction, so horizontal turns go straight to
        // DoMouseWheel. That also gets the vertical ones the handler left.
        if (on_mouse_wheel_ && !horizontal)
            on_mouse_wheel_(this, shift, delta, screenPos, handled);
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

bool TWinControl::HandleHelp(TPoint p, std::string& hint)
{
    // The application's switch overrules the settings of all controls.
    if (Application != nullptr && !Application->ShowHint())
        return false;
    const TPoint off = ClientOffset();
    const TPoint q = Point(p.X - off.X, p.Y - off.Y);
    // Disabled children are included, so they can still show a hint. The control found decides
    // alone: if its hint is empty, the parent's is not shown in its place.
    TControl* c = ControlAtPos(q, true);
    if (c == nullptr)
        c = this;
    if (!c->EffectiveShowHint() || c->Hint().empty())
        return false;
    hint = c->Hint();
    return true;
}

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

// ---------------------------------------------------------------------------------------------
// TGraphicControl

TGraphicControl::TGraphicControl(TComponent* AOwner) : TControl(AOwner), canvas_(std::make_unique<TCanvas>()) {}

TGraphicControl::~TGraphicControl()
{
    if (canvas_ && CanvasHasPainter(canvas_.get()))
        CanvasDetachPainter(canvas_.get());
}

void TGraphicControl::Paint() {}

namespace {

// The control must have a parent; the callers check that first. The offset turns the parent's
// client coordinates into those of its client widget.
QRect AreaOnParent(const TControl* c, const TRect& bounds)
{
    const TPoint off = c->Parent()->ClientOffset();
    return QRect(off.X + bounds.Left, off.Y + bounds.Top, bounds.Width(), bounds.Height());
}

} // namespace

void TGraphicControl::Invalidate()
{
    TWinControl* p = Parent();
    if (p == nullptr || p->ClientWidget() == nullptr)
        return;
    // The parent paints the area again, with its background and any other graphic children there.
    // Visible is not tested, so hiding a control clears its place too.
    p->ClientWidget()->update(AreaOnParent(this, BoundsRect()));
}

void TGraphicControl::Repaint()
{
    TWinControl* p = Parent();
    if (p == nullptr || p->ClientWidget() == nullptr)
        return;
    // An immediate paint makes sense only for something on screen; otherwise the area is just
    // queued.
    if (Visible() && p->ClientWidget()->isVisible())
        p->ClientWidget()->repaint(AreaOnParent(this, BoundsRect()));
    else
        Invalidate();
}

void TGraphicControl::BoundsChanged()
{
    // SetBounds has already stored the new bounds, so the old place is known only from
    // painted_bounds_. After a move from (0, 0) to (20, 0) at size 10 by 10, both squares are
    // queued. Each move queues its own old place, so several before one paint leave nothing
    // behind.
    TWinControl* p = Parent();
    if (p != nullptr && p->ClientWidget() != nullptr) {
        // Both the area it left and the one it covers now.
        p->ClientWidget()->update(AreaOnParent(this, painted_bounds_));
        p->ClientWidget()->update(AreaOnParent(this, BoundsRect()));
    }
    painted_bounds_ = BoundsRect();
}

void TGraphicControl::VisibleChanged()
{
    Invalidate();
}

// ---------------------------------------------------------------------------------------------
// TCustomControl

TCustomControl::TCustomControl(TComponent* AOwner) : TWinControl(AOwner) {}
TCustomControl::~TCustomControl() = default;

void TCustomControl::Paint()
{
    // The qualified name is needed: a plain call would reach the override below, which calls Paint
    // again without end.
    TWinControl::PaintWindow(Canvas());
}

void TCustomControl::PaintWindow(TCanvas*)
{
    // Set anew for each paint, because the last Paint may have left another font or brush in the
    // canvas.
    Canvas()->Font()->Assign(Font());
    Canvas()->Brush()->SetColor(Color());
    Canvas()->Brush()->SetStyle(bsSolid);
    Paint();
}

TForm* GetParentForm(TControl* c)
{
    // Climbs to the topmost control. The result is null if that is no form, as for a control not
    // yet placed on one, and also for a null argument.
    while (c != nullptr && c->Parent() != nullptr)
        c = c->Parent();
    return dynamic_cast<TForm*>(c);
}
