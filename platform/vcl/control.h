// The base of every control: bounds, parent, visibility, font, colour, mouse, layout properties.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "vcl/classes.h"
#include "vcl/graphics.h"
#include "vcl/layout.h"

class QWidget;
class TWinControl;
class TForm;
struct TWinControlBackend;

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient, alCustom };
enum TAlignment { taLeftJustify, taRightJustify, taCenter };

// Border styles of windows; controls with an outline use the first two.
enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
using TBorderStyle = TFormBorderStyle;

enum TMouseButton { mbLeft, mbRight, mbMiddle };
enum TShiftStateItem { ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble };
using TShiftState = TSet<TShiftStateItem>;

using TMouseEvent = std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = std::function<void(TObject* Sender, TShiftState Shift, int X, int Y)>;
using TKeyEvent = std::function<void(TObject* Sender, std::uint16_t& Key, TShiftState Shift)>;
// WheelDelta: 120 a notch, positive away from the user; MousePos in screen coordinates.
using TMouseWheelEvent = std::function<void(TObject* Sender, TShiftState Shift, int WheelDelta, TPoint MousePos, bool& Handled)>;

using TCursor = int;
constexpr TCursor crDefault = 0;
constexpr TCursor crArrow = -2;
constexpr TCursor crCross = -3;
constexpr TCursor crIBeam = -4;
constexpr TCursor crHourGlass = -11;
constexpr TCursor crHandPoint = -21;
constexpr TCursor crSizeAll = -22;
// A hand that can grab (open) and one that holds (closed), for dragging a view.
constexpr TCursor crHandOpen = -40;
constexpr TCursor crHandClosed = -41;

using TModalResult = int;
constexpr TModalResult mrNone = 0;
constexpr TModalResult mrOk = 1;
constexpr TModalResult mrCancel = 2;
constexpr TModalResult mrAbort = 3;
constexpr TModalResult mrRetry = 4;
constexpr TModalResult mrIgnore = 5;
constexpr TModalResult mrYes = 6;
constexpr TModalResult mrNo = 7;
constexpr TModalResult mrAll = 8;

class TControl : public TComponent {
public:
    explicit TControl(TComponent* AOwner);
    ~TControl() override;

    TWinControl* Parent() const { return parent_; }
    virtual void SetParent(TWinControl* p);

    int Left() const { return left_; }
    int Top() const { return top_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    void SetLeft(int v) { SetBounds(v, top_, width_, height_); }
    void SetTop(int v) { SetBounds(left_, v, width_, height_); }
    void SetWidth(int v) { SetBounds(left_, top_, v, height_); }
    void SetHeight(int v) { SetBounds(left_, top_, width_, v); }
    // Position in the parent's client coordinates; negative sizes are taken as 0.
    virtual void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);
    TRect BoundsRect() const { return Bounds(left_, top_, width_, height_); }
    void SetBoundsRect(const TRect& r) { SetBounds(r.Left, r.Top, r.Width(), r.Height()); }
    virtual TRect ClientRect() const { return Rect(0, 0, width_, height_); }
    int ClientWidth() const { return ClientRect().Width(); }
    int ClientHeight() const { return ClientRect().Height(); }
    virtual void SetClientWidth(int w) { SetWidth(w); }
    virtual void SetClientHeight(int h) { SetHeight(h); }
    TPoint ClientToParent(TPoint p) const { return Point(p.X + left_, p.Y + top_); }
    // Between the control's client coordinates and the screen's (a control on no window: as is).
    TPoint ClientToScreen(TPoint p) const;
    TPoint ScreenToClient(TPoint p) const;

    bool Visible() const { return visible_; }
    virtual void SetVisible(bool v);
    virtual void Show() { SetVisible(true); }
    virtual void Hide() { SetVisible(false); }
    // Visible, and every parent up to the window visible too.
    bool Showing() const;
    bool Enabled() const { return enabled_; }
    virtual void SetEnabled(bool e);

    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& s);
    const std::string& Text() const { return Caption(); }
    void SetText(const std::string& s) { SetCaption(s); }
    const std::string& Hint() const { return hint_; }
    void SetHint(const std::string& s);
    bool ShowHint() const { return show_hint_; }
    void SetShowHint(bool v);
    bool ParentShowHint() const { return parent_show_hint_; }
    void SetParentShowHint(bool v);
    // ShowHint as it applies: the parent's when ParentShowHint is on.
    bool EffectiveShowHint() const;

    TAlign Align() const { return align_; }
    void SetAlign(TAlign a);
    TColor Color() const { return color_; }
    void SetColor(TColor c);
    bool ParentColor() const { return parent_color_; }
    void SetParentColor(bool v);
    TFont* Font() const { return font_.get(); }
    void SetFont(TFont* f);
    bool ParentFont() const { return parent_font_; }
    void SetParentFont(bool v);
    TCursor Cursor() const { return cursor_; }
    virtual void SetCursor(TCursor c);

    virtual void Invalidate() = 0;
    // Paints the control at once.
    virtual void Repaint() = 0;
    void Refresh() { Repaint(); }
    void Update() { Repaint(); }
    // Order among the parent's controls: to the end (painted last) or to the start.
    void BringToFront();
    void SendToBack();

    void SetOnClick(TNotifyEvent f) { on_click_ = std::move(f); }
    const TNotifyEvent& OnClick() const { return on_click_; }
    void SetOnDblClick(TNotifyEvent f) { on_dbl_click_ = std::move(f); }
    const TNotifyEvent& OnDblClick() const { return on_dbl_click_; }
    void SetOnMouseDown(TMouseEvent f) { on_mouse_down_ = std::move(f); }
    void SetOnMouseUp(TMouseEvent f) { on_mouse_up_ = std::move(f); }
    void SetOnMouseMove(TMouseMoveEvent f) { on_mouse_move_ = std::move(f); }
    void SetOnMouseEnter(TNotifyEvent f) { on_mouse_enter_ = std::move(f); }
    void SetOnMouseLeave(TNotifyEvent f) { on_mouse_leave_ = std::move(f); }

    // Fires OnClick / OnDblClick, as a mouse click does.
    virtual void Click();
    virtual void DblClick();

    bool SetLayoutProperty(const std::string& name, const TLayoutValue& v, TLayoutContext& ctx) override;
    // Scales position and size by m / d (layout scaling at creation).
    virtual void ChangeScale(int m, int d);

    // Mouse input in client coordinates, from the own widget or, for graphic controls, the parent.
    virtual void MouseDown(TMouseButton button, TShiftState shift, int x, int y);
    virtual void MouseUp(TMouseButton button, TShiftState shift, int x, int y);
    virtual void MouseMove(TShiftState shift, int x, int y);
    // Fire OnMouseEnter / OnMouseLeave.
    virtual void MouseEnter();
    virtual void MouseLeave();

protected:
    // Hooks for subclasses after a property changed.
    virtual void BoundsChanged() {}
    virtual void VisibleChanged() {}
    virtual void EnabledChanged() {}
    virtual void TextChanged() {}
    virtual void FontChanged() {}
    virtual void ColorChanged() {}
    // Called when the parent's font or colour changes and this control follows it.
    void ParentFontChanged();
    void ParentColorChanged();
    // Take a new colour / react to a new font, and pass it on to the children that follow.
    void ApplyColor(TColor c);
    void FontApplied();
    // Size the control would take by itself (AutoSize); default: none.
    virtual void AdjustSize() {}
    // True while the layout reader sets properties (AutoSize waits until the end).
    bool Loading() const { return loading_; }
    void SetLoadingState(bool v) { loading_ = v; }
    friend class TForm;
    friend void ReadLayout(TForm*, const std::string&, const std::string&, TLayoutBindings&);

    bool mouse_pressed_ = false;

private:
    friend class TWinControl;
    void FontObjectChanged();

    TWinControl* parent_ = nullptr;
    int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
    bool visible_ = true;
    bool enabled_ = true;
    std::string caption_;
    std::string hint_;
    bool show_hint_ = false;
    bool parent_show_hint_ = true;
    TAlign align_ = alNone;
    TColor color_ = clBtnFace;
    bool parent_color_ = false;
    std::unique_ptr<TFont> font_;
    bool parent_font_ = true;
    bool font_updating_ = false;
    TCursor cursor_ = crDefault;
    bool loading_ = false;
    TNotifyEvent on_click_;
    TNotifyEvent on_dbl_click_;
    TMouseEvent on_mouse_down_;
    TMouseEvent on_mouse_up_;
    TMouseMoveEvent on_mouse_move_;
    TNotifyEvent on_mouse_enter_;
    TNotifyEvent on_mouse_leave_;
};

// The window a control lies on, or nullptr.
TForm* GetParentForm(TControl* c);
