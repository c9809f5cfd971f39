/*
 * Runs popup menus: it converts shortcuts between a packed number, text and Qt's keys, keeps items
 * in a tree, and builds a new QMenu from the top level at every popup. A Watch is an event filter
 * on the widgets of one control; it turns shortcut keys into clicks and, where the menu may open,
 * menu keys and context requests into PopupOn. PopupOn notes the control, the point and the
 * origin, then runs the on_popup_ handler before Popup reads the items, so the handler can still
 * change them. Parent items own their children, and the menu owns its root item and its watches.
 */
#include "vcl/menus.h"

#include <algorithm>
#include <chrono>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QPointer>
#include <QWidget>

#include "vcl/controls_p.h"
#include "vcl/forms.h"

namespace {

// A single & is dropped and && gives one &: "Save && E&xit" becomes "Save & Exit". A lone & at the
// end is dropped too.
std::string WithoutAccessMarks(const std::string& s)
{
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '&' && i + 1 < s.size()) {
            ++i;
            out += s[i];
        } else if (s[i] != '&') {
            out += s[i];
        }
    }
    return out;
}

// The virtual-key number of a key a shortcut can name (letters, digits, function keys and the
// few editing keys), 0 for any other.
std::uint16_t ShortCutKeyFromQt(int k)
{
    // Qt numbers digits and capital letters by their ASCII codes, as the virtual keys do, so they
    // pass unchanged.
    if ((k >= Qt::Key_0 && k <= Qt::Key_9) || (k >= Qt::Key_A && k <= Qt::Key_Z))
        return static_cast<std::uint16_t>(k);
    // F5 is four past F1 and gives 0x74; QtKeyFromVirtual takes the same step back.
    if (k >= Qt::Key_F1 && k <= Qt::Key_F12)
        return static_cast<std::uint16_t>(0x70 + (k - Qt::Key_F1));
    if (k == Qt::Key_Insert)
        return 0x2D;
    return VirtualKeyFromQt(k);
}

int QtKeyFromVirtual(std::uint16_t vk)
{
    if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z'))
        return vk;
    if (vk >= 0x70 && vk <= 0x7B)
        return Qt::Key_F1 + (vk - 0x70);
    switch (vk) {
    case 0x2D: return Qt::Key_Insert;
    case 0x2E: return Qt::Key_Delete;
    case 0x08: return Qt::Key_Backspace;
    case 0x0D: return Qt::Key_Return;
    case 0x1B: return Qt::Key_Escape;
    case 0x20: return Qt::Key_Space;
    default: return 0;
    }
}

QKeySequence ToKeySequence(TShortCut sc)
{
    // The low byte holds the key and the modifier flags are added to it. A key that cannot be
    // named gives an empty sequence, whatever the modifiers, and ShortCutToText then returns an
    // empty text.
    const int key = QtKeyFromVirtual(static_cast<std::uint16_t>(sc & 0xFF));
    if (key == 0)
        return {};
    int mods = 0;
    if (sc & scShift)
        mods |= Qt::SHIFT;
    if (sc & scCtrl)
        mods |= Qt::CTRL;
    if (sc & scAlt)
        mods |= Qt::ALT;
    return QKeySequence(key | mods);
}

} // namespace

TShortCut ShortCut(std::uint16_t key, TShiftState shift)
{
    // Cut to one byte so that a larger key number cannot reach into the modifier flags.
    TShortCut sc = static_cast<TShortCut>(key & 0xFF);
    if (shift.Contains(ssShift))
        sc |= scShift;
    if (shift.Contains(ssCtrl))
        sc |= scCtrl;
    if (shift.Contains(ssAlt))
        sc |= scAlt;
    return sc;
}

std::string ShortCutToText(TShortCut sc)
{
    return ToKeySequence(sc).toString(QKeySequence::PortableText).toStdString();
}

TShortCut TextToShortCut(const std::string& text)
{
    const QKeySequence seq = QKeySequence::fromString(QString::fromStdString(text), QKeySequence::PortableText);
    if (seq.isEmpty())
        return scNone;
    // Only the first key combination of a sequence counts: "Ctrl+K, Ctrl+C" is read as Ctrl+K.
    // "Ctrl+F5" gives 0x74 with scCtrl added.
    const QKeyCombination c = seq[0];
    const std::uint16_t vk = ShortCutKeyFromQt(c.key());
    if (vk == 0)
        return scNone;
    TShiftState s;
    if (c.keyboardModifiers() & Qt::ShiftModifier)
        s.Include(ssShift);
    if (c.keyboardModifiers() & Qt::ControlModifier)
        s.Include(ssCtrl);
    if (c.keyboardModifiers() & Qt::AltModifier)
        s.Include(ssAlt);
    return ShortCut(vk, s);
}

// ---------------------------------------------------------------------------------------------
// TMenuItem

TMenuItem::TMenuItem(TComponent* AOwner) : TComponent(AOwner) {}

TMenuItem::~TMenuItem()
{
    while (!items_.empty())
        delete items_.back();   // each takes itself out of items_
    // An item deleted on its own must leave its parent's list, or the parent would delete it a
    // second time.
    if (parent_ != nullptr) {
        auto& list = parent_->items_;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
}

void TMenuItem::Add(TMenuItem* item)
{
    if (item == nullptr || item->parent_ == this)
        return;
    // Taken out of the old list first, so that only one parent ever holds the item and frees it.
    if (item->parent_ != nullptr) {
        auto& list = item->parent_->items_;
        list.erase(std::remove(list.begin(), list.end(), item), list.end());
    }
    // The parent item frees it from now on, not its owner.
    if (item->Owner() != nullptr)
        item->Owner()->RemoveComponent(item);
    item->parent_ = this;
    items_.push_back(item);
}

// Marks are removed on both sides, so "Open" finds "&Open". Case matters, only direct children are
// searched, and the first of several equal captions wins.
TMenuItem* TMenuItem::Find(const std::string& caption) const
{
    const std::string want = WithoutAccessMarks(caption);
    for (TMenuItem* i : items_)
        if (WithoutAccessMarks(i->Caption()) == want)
            return i;
    return nullptr;
}

void TMenuItem::Click()
{
    if (enabled_ && on_click_)
        on_click_(this);
}

// ---------------------------------------------------------------------------------------------
// TPopupMenu

// Watches the widgets of one control for the menu's keys and for context-menu requests.
struct TPopupMenu::Watch : QObject {
    Watch(TPopupMenu* m, TWinControl* c, bool popup) : menu(m), control(c), opens(popup) {}
    TPopupMenu* menu;
    TWinControl* control;
    // True from AttachTo, false from AttachShortCuts. It governs only the opening of the menu;
    // shortcuts work either way.
    bool opens;
    // A QPointer turns null when its widget is deleted, which lets the menu's destructor skip
    // widgets already gone.
    std::vector<QPointer<QWidget>> widgets;

    void Add(QWidget* w)
    {
        if (w == nullptr)
            return;
        // A control may use one widget as both outer and client widget; it is listed once.
        for (const auto& p : widgets)
            if (p == w)
                return;
        widgets.emplace_back(w);
        w->installEventFilter(this);
    }

    // The key and the window system's request for it come as two events: the menu opens once.
    std::chrono::steady_clock::time_point keyboard_popup_end{};
    bool JustOpenedByKeyboard() const
    {
        return std::chrono::steady_clock::now() - keyboard_popup_end < std::chrono::milliseconds(300);
    }
    void PopupByKey()
    {
        // There is no mouse position to go by, so the menu opens at the middle of the client area:
        // (100, 50) for 200 x 100.
        const TRect r = control->ClientRect();
        menu->PopupOn(control, Point(r.Width() / 2, r.Height() / 2), true);
        // Taken after PopupOn returns, and that blocks while the menu is open, so the 300 ms count
        // from its closing. A request 120 ms later is swallowed, one after 400 ms opens the menu
        // again.
        keyboard_popup_end = std::chrono::steady_clock::now();
    }

    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::KeyPress) {
            auto* k = static_cast<QKeyEvent*>(e);
            const bool shift = k->modifiers() & Qt::ShiftModifier;
            if (opens && (k->key() == Qt::Key_Menu || (k->key() == Qt::Key_F10 && shift &&
                                                       !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier))))) {
                k->accept();
                // Some window systems send a context-menu request of their own for this key.
                if (!JustOpenedByKeyboard())
                    PopupByKey();
                // The key counts as handled even when the menu was not opened again.
                return true;
            }
            const std::uint16_t vk = ShortCutKeyFromQt(k->key());
            // A held key clicks its item once; the repeats go on to the control.
            if (vk == 0 || k->isAutoRepeat())
                return false;
            TMenuItem* item = menu->FindShortCut(ShortCut(vk, ShiftFromQt(k->modifiers(), Qt::NoButton)));
            if (item == nullptr)
                return false;
            k->accept();
            menu->popup_component_ = control;
            menu->popup_by_keyboard_ = true;
            // The handler runs as it would before the menu is shown, so it can bring the item's
            // state up to date for a shortcut as well. If it disables the item, the key is still
            // used up.
            if (menu->on_popup_) {
                SafeCall([this] { menu->on_popup_(menu); }, menu);
                if (!item->Enabled())
                    return true;
            }
            SafeCall([item] { item->Click(); }, item);
            return true;
        }
        if (e->type() == QEvent::ShortcutOverride) {
            // Our shortcuts come before the window's for the same keys.
            auto* k = static_cast<QKeyEvent*>(e);
            const std::uint16_t vk = ShortCutKeyFromQt(k->key());
            if (vk != 0 && menu->FindShortCut(ShortCut(vk, ShiftFromQt(k->modifiers(), Qt::NoButton))) != nullptr) {
                // Accepting the override makes Qt send the keys on as an ordinary KeyPress, which
                // the branch above then handles.
                k->accept();
                return true;
            }
            return false;
        }
        if (opens && e->type() == QEvent::ContextMenu) {
            auto* c = static_cast<QContextMenuEvent*>(e);
            auto* w = qobject_cast<QWidget*>(watched);
            QWidget* client = control->ClientWidget();
            QPoint p = c->pos();
            // The position is relative to the watched widget, but PopupOn wants client
            // coordinates. With the client at (4, 20) in the outer widget, (10, 30) becomes (6,
            // 10).
            if (w != nullptr && client != nullptr && w != client)
                p = client->mapFrom(w, p);
            if (c->reason() == QContextMenuEvent::Keyboard) {
                if (!JustOpenedByKeyboard())
                    PopupByKey();
                return true;
            }
            menu->PopupOn(control, Point(p.x(), p.y()), false);
            return true;
        }
        return false;
    }
};

// The root item is never shown itself; its children are the menu's top level. It has no owner, so
// the unique_ptr alone frees it.
TPopupMenu::TPopupMenu(TComponent* AOwner) : TComponent(AOwner), items_(std::make_unique<TMenuItem>(nullptr)) {}

TPopupMenu::~TPopupMenu()
{
    // The widgets can outlive the menu, so its filters are taken off them before the watches go.
    for (auto& w : watches_)
        for (const auto& p : w->widgets)
            if (p)
                p->removeEventFilter(w.get());
}

void TPopupMenu::AttachTo(TWinControl* control)
{
    if (control == nullptr)
        return;
    auto w = std::make_unique<Watch>(this, control, true);
    w->Add(control->Widget());
    w->Add(control->ClientWidget());
    watches_.push_back(std::move(w));
}

void TPopupMenu::AttachShortCuts(TWinControl* control)
{
    if (control == nullptr)
        return;
    auto w = std::make_unique<Watch>(this, control, false);
    w->Add(control->Widget());
    watches_.push_back(std::move(w));
}

// Looks at the top level only and skips hidden items. A disabled item is still returned, so its
// key is used up although Click then does nothing.
TMenuItem* TPopupMenu::FindShortCut(TShortCut sc) const
{
    // Without this test, a key that maps to no shortcut would match the first item that has none.
    if (sc == scNone)
        return nullptr;
    for (int i = 0; i < items_->Count(); ++i) {
        TMenuItem* item = items_->Items(i);
        if (item->Visible() && item->ShortCut() == sc)
            return item;
    }
    return nullptr;
}

void TPopupMenu::PopupOn(TControl* control, TPoint clientPoint, bool byKeyboard)
{
    popup_component_ = control;
    // Kept in client coordinates; only the position passed to Popup is mapped to the screen.
    popup_point_ = clientPoint;
    popup_by_keyboard_ = byKeyboard;
    QPoint global(clientPoint.X, clientPoint.Y);
    if (auto* wc = dynamic_cast<TWinControl*>(control); wc != nullptr && wc->ClientWidget() != nullptr)
        global = wc->ClientWidget()->mapToGlobal(global);
    // Handler and menu share one call, so an exception from the handler also keeps the menu from
    // opening.
    SafeCall(
        [&] {
            if (on_popup_)
                on_popup_(this);
            Popup(global.x(), global.y());
        },
        this);
}

// Blocks until the menu is closed. The QMenu and its actions are locals, so changes to the items
// show at the next popup.
void TPopupMenu::Popup(int X, int Y)
{
    QMenu menu(QApplication::activeWindow());
    menu.setObjectName(QString::fromStdString(Name().empty() ? std::string("TPopupMenu") : Name()));
    TMenuItem* chosen = nullptr;
    for (int i = 0; i < items_->Count(); ++i) {
        TMenuItem* item = items_->Items(i);
        if (!item->Visible())
            continue;
        if (item->Caption() == "-") {
            menu.addSeparator();
            continue;
        }
        QAction* a = menu.addAction(QString::fromStdString(item->Caption()));
        a->setEnabled(item->Enabled());
        // Checkable only while checked, so an unchecked item is a plain action. It has to come
        // before setChecked, which has no effect on an action that is not checkable.
        a->setCheckable(item->Checked());
        a->setChecked(item->Checked());
        if (item->ShortCut() != scNone) {
            a->setShortcut(ToKeySequence(item->ShortCut()));
            a->setShortcutContext(Qt::WidgetShortcut);   // shown in the menu, handled by the watch
        }
        // Only notes the choice. Click runs after exec and LeaveModal, so a handler that opens a
        // window does not run inside the menu's own loop.
        QObject::connect(a, &QAction::triggered, &menu, [&chosen, item, &menu] {
            chosen = item;
            menu.close();
        });
    }
    // Separators alone count as empty. Returning here, before EnterModal, keeps the Enter and
    // Leave calls paired.
    if (menu.isEmpty())
        return;
    if (Application != nullptr)
        Application->EnterModal();
    menu.exec(QPoint(X, Y));
    if (Application != nullptr)
        Application->LeaveModal();
    if (chosen != nullptr)
        chosen->Click();
}
