// The toolkit side of the controls: key, button and cursor conversions, the painted surface and
// the event filter.
#include "vcl/controls_p.h"

#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QWheelEvent>

#include "vcl/canvas_backend.h"
#include "vcl/forms.h"

// Turns toolkit events into calls on a TWinControl. Mouse events reach a TControlSurface, which
// converts button, modifiers and position and hands them to HandleMouse; its paint events go to
// PaintSurface. Focus, key, wheel, resize and tool tip events pass through TControlEventFilter
// before the watched widget gets them, and its result decides whether they go further: true ends
// the event there, false lets the toolkit carry on. Key presses also share the record
// previewed_key, so that a window with KeyPreview handles one press once although the toolkit
// offers it to several widgets.
TShiftState ShiftFromQt(Qt::KeyboardModifiers m, Qt::MouseButtons b)
{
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

// Returns 0 for a key without a number here; the event filter then leaves the press to the
// toolkit.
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
    // Qt numbers digits and capital letters by their ASCII codes, which are also the virtual-key
    // numbers, so they pass unchanged: Key_A is 0x41 both ways.
    if ((k >= Qt::Key_0 && k <= Qt::Key_9) || (k >= Qt::Key_A && k <= Qt::Key_Z))
        return static_cast<std::uint16_t>(k);
    // The function keys are consecutive on both sides: F5 gives 0x70 + 4 = 0x74.
    if (k >= Qt::Key_F1 && k <= Qt::Key_F24)
        return static_cast<std::uint16_t>(0x70 + (k - Qt::Key_F1));
    // The "=/+" and "-/_" keys of the main block, whichever character the layout gives them.
    if (k == Qt::Key_Plus || k == Qt::Key_Equal)
        return 0xBB;
    if (k == Qt::Key_Minus || k == Qt::Key_Underscore)
        return 0xBD;
    if (k == Qt::Key_Comma)
        return 0xBC;
    if (k == Qt::Key_Period)
        return 0xBE;
    return 0;
}

std::uint16_t VirtualKeyFromQt(int k, Qt::KeyboardModifiers m)
{
    // Keypad 7 gives 0x67, where the main block's 7 gives 0x37. Keypad keys not listed here, such
    // as Enter or the arrows, fall through to the plain conversion.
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

// Anything but right and middle becomes mbLeft, also the NoButton that a move event carries; for
// moves only the shift state tells which buttons are held.
TMouseButton ButtonFromQt(Qt::MouseButton b)
{
    if (b == Qt::RightButton)
        return mbRight;
    if (b == Qt::MiddleButton)
        return mbMiddle;
    return mbLeft;
}

namespace {

void SendMouse(TWinControl* c, int kind, QMouseEvent* e)
{
    if (c == nullptr)
        return;
    const QPoint p = e->position().toPoint();
    // Qt's buttons() is the state after the event: a press includes its own button, a release no
    // longer does, so on mkUp only the button argument names it.
    TShiftState s = ShiftFromQt(e->modifiers(), e->buttons());
    // Qt sends a double click in place of the second press, so the control gets mkDown, mkUp,
    // mkDouble, mkUp.
    if (kind == mkDouble)
        s.Include(ssDouble);
    c->HandleMouse(kind, ButtonFromQt(e->button()), s, p.x(), p.y());
}

} // namespace

TControlSurface::TControlSurface(TWinControl* c, QWidget* parent) : QWidget(parent), control(c)
{
    // Without tracking, Qt reports moves only while a button is held.
    setMouseTracking(true);
    setAutoFillBackground(false);
}

void TControlSurface::paintEvent(QPaintEvent* e)
{
    if (control == nullptr)
        return;
    // The painter is valid only during this call, so PaintSurface must not keep it. The rectangle
    // is the part that needs painting.
    QPainter painter(this);
    control->PaintSurface(&painter, ToTRect(e->rect()));
}

void TControlSurface::mousePressEvent(QMouseEvent* e) { SendMouse(control, mkDown, e); }
void TControlSurface::mouseReleaseEvent(QMouseEvent* e) { SendMouse(control, mkUp, e); }
void TControlSurface::mouseDoubleClickEvent(QMouseEvent* e) { SendMouse(control, mkDouble, e); }
void TControlSurface::mouseMoveEvent(QMouseEvent* e) { SendMouse(control, mkMove, e); }
void TControlSurface::leaveEvent(QEvent*)
{
    if (control != nullptr)
        control->HandleMouse(mkLeave, mbLeft, TShiftState{}, 0, 0);
}

namespace {

// The key press a window saw first (KeyPreview), so that it does not see it again when the
// press goes on to the window itself.
struct PreviewedKey {
    // Compared by address only and never dereferenced, since the event may be gone by then.
    const QEvent* event = nullptr;
    int key = 0;
    Qt::KeyboardModifiers modifiers;
    quint64 timestamp = 0;
};
PreviewedKey previewed_key;

// The address alone is not enough, as a later event can be allocated at the same place; key,
// modifiers and time must match too.
bool IsPreviewed(const QKeyEvent* k)
{
    const PreviewedKey& p = previewed_key;
    return p.event == k && p.key == k->key() && p.modifiers == k->modifiers() && p.timestamp == k->timestamp();
}

} // namespace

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
        const std::uint16_t key = VirtualKeyFromQt(k->key(), k->modifiers());
        if (key == 0)
            break;
        const TShiftState shift = ShiftFromQt(k->modifiers(), Qt::NoButton);
        // Turned off only when the press, already previewed, arrives at the window itself.
        bool ownHandler = true;
        TForm* form = GetParentForm(control);
        // With focus on an edit in a previewing window, the edit's filter records the press and
        // offers it to the window first. If neither takes it, the toolkit passes the same event up
        // the parents: those in between skip the preview, and the window handles it with
        // ownHandler false.
        if (form != nullptr && form->KeyPreview()) {
            if (IsPreviewed(k)) {
                if (form == control) {
                    ownHandler = false;
                    previewed_key = PreviewedKey{};
                }
            } else if (form != control) {
                previewed_key = PreviewedKey{k, k->key(), k->modifiers(), k->timestamp()};
                if (form->HandleKeyPreview(key, shift)) {
                    previewed_key = PreviewedKey{};
                    k->accept();
                    return true;
                }
            }
        }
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
        // Horizontal only when there is no vertical part: (120, 0) gives 120 sideways, while (30,
        // 120) counts as a vertical 120.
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
        // Other watched widgets, such as child editors added through WatchWidget, do not report a
        // resize of the control.
        if (control->Widget() == watched || control->ClientWidget() == watched)
            control->HandleResize();
        break;
    case QEvent::ToolTip: {
        auto* h = static_cast<QHelpEvent*>(e);
        QWidget* w = qobject_cast<QWidget*>(watched);
        if (w == nullptr)
            break;
        // The position is relative to the watched widget, while the control is asked in client
        // coordinates.
        QPoint p = h->pos();
        if (w != control->ClientWidget() && control->ClientWidget() != nullptr)
            p = control->ClientWidget()->mapFrom(w, p);
        std::string hint;
        if (control->HandleHelp(Point(p.x(), p.y()), hint))
            QToolTip::showText(h->globalPos(), QString::fromStdString(hint), w);
        else
            QToolTip::hideText();
        // Taken even without a hint, so that the toolkit does not go on to show a tip of its own.
        return true;
    }
    default:
        break;
    }
    return false;
}

void WatchWidget(TWinControl* c, QWidget* w)
{
    if (c->backend_->filter != nullptr && w != nullptr)
        w->installEventFilter(c->backend_->filter);
}
