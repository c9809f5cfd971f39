// Pop-up menus: items with captions and shortcuts, opened on a control by a right click or the
// Menu key.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vcl/classes.h"
#include "vcl/controls.h"

// A key (virtual-key number in the low byte) with its modifiers in the high bits.
using TShortCut = std::uint16_t;
constexpr TShortCut scShift = 0x2000;
constexpr TShortCut scCtrl = 0x4000;
constexpr TShortCut scAlt = 0x8000;
constexpr TShortCut scNone = 0;

TShortCut ShortCut(std::uint16_t key, TShiftState shift);
// "Ctrl+Shift+S"; "" for scNone.
std::string ShortCutToText(TShortCut shortCut);
// The reverse of ShortCutToText; scNone for a text it cannot read.
TShortCut TextToShortCut(const std::string& text);

class TPopupMenu;

class TMenuItem : public TComponent {
public:
    explicit TMenuItem(TComponent* AOwner);
    ~TMenuItem() override;

    // "&" marks the access key; "-" makes a separator line.
    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& c) { caption_ = c; }
    TShortCut ShortCut() const { return short_cut_; }
    void SetShortCut(TShortCut s) { short_cut_ = s; }
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool e) { enabled_ = e; }
    bool Visible() const { return visible_; }
    void SetVisible(bool v) { visible_ = v; }
    // A check mark beside the caption.
    bool Checked() const { return checked_; }
    void SetChecked(bool c) { checked_ = c; }

    // Sub-items; an item added here belongs to this one from then on.
    void Add(TMenuItem* item);
    int Count() const { return static_cast<int>(items_.size()); }
    TMenuItem* Items(int i) const { return items_.at(static_cast<std::size_t>(i)); }
    TMenuItem* Parent() const { return parent_; }
    // The sub-item with that caption (access-key marks ignored), or nullptr.
    TMenuItem* Find(const std::string& caption) const;

    void SetOnClick(TNotifyEvent f) { on_click_ = std::move(f); }
    // Runs OnClick when the item is enabled.
    virtual void Click();

private:
    std::string caption_;
    TShortCut short_cut_ = scNone;
    bool enabled_ = true;
    bool visible_ = true;
    bool checked_ = false;
    std::vector<TMenuItem*> items_;
    TMenuItem* parent_ = nullptr;
    TNotifyEvent on_click_;
};

class TPopupMenu : public TComponent {
public:
    explicit TPopupMenu(TComponent* AOwner);
    ~TPopupMenu() override;

    TMenuItem* Items() const { return items_.get(); }

    // Opens the menu at a screen point and returns when it closes; the chosen item's OnClick runs
    // after the menu has gone. OnPopup runs first (to enable or disable items).
    void Popup(int X, int Y);

    // The menu opens on `control` (right click, Menu key, Shift+F10), and the items' shortcuts
    // work while the focus is in the control. A control given twice is taken once.
    void AttachTo(TWinControl* control);
    // The shortcuts alone, while the focus is anywhere in `control` (a whole window).
    void AttachShortCuts(TWinControl* control);

    // The control the menu last opened on (nullptr when opened by Popup), and the point it opened
    // at, in that control's client coordinates (by the keyboard: the control's centre).
    TControl* PopupComponent() const { return popup_component_; }
    TPoint PopupPoint() const { return popup_point_; }
    bool PopupByKeyboard() const { return popup_by_keyboard_; }

    void SetOnPopup(TNotifyEvent f) { on_popup_ = std::move(f); }

    // The item whose shortcut is `sc` among the visible, enabled ones; nullptr when none.
    TMenuItem* FindShortCut(TShortCut sc) const;

    // Platform-internal: opening on a control, from the watch on its widgets.
    void PopupOn(TControl* control, TPoint clientPoint, bool byKeyboard);

private:
    struct Watch;
    std::unique_ptr<TMenuItem> items_;
    std::vector<std::unique_ptr<Watch>> watches_;
    TControl* popup_component_ = nullptr;
    TPoint popup_point_;
    bool popup_by_keyboard_ = false;
    TNotifyEvent on_popup_;
};
