// Controls with a toolkit widget of their own.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vcl/control.h"

// A control with a widget of its own. Children (windowed or not) are listed in the order they
// were given this parent; that order is the painting order of the graphic ones.
class TWinControl : public TControl {
public:
    explicit TWinControl(TComponent* AOwner);
    ~TWinControl() override;

    // The control's own widget.
    QWidget* Widget() const;
    // The surface children are placed on and graphic children are painted on.
    virtual QWidget* ClientWidget() const;

    int ControlCount() const { return static_cast<int>(controls_.size()); }
    TControl* Controls(int i) const { return controls_.at(static_cast<std::size_t>(i)); }
    int IndexOfControl(const TControl* c) const;

    int TabOrder() const { return tab_order_; }
    void SetTabOrder(int v);
    bool TabStop() const { return tab_stop_; }
    void SetTabStop(bool v);
    bool Focused() const;
    // The focus is in this control or in one of its parts or children.
    bool ContainsFocus() const;
    bool CanFocus() const;
    virtual void SetFocus();

    void Invalidate() override;
    void Repaint() override;
    // Lays out the children with an Align again.
    void Realign();

    void SetOnEnter(TNotifyEvent f) { on_enter_ = std::move(f); }
    void SetOnExit(TNotifyEvent f) { on_exit_ = std::move(f); }
    void SetOnKeyDown(TKeyEvent f) { on_key_down_ = std::move(f); }
    void SetOnMouseWheel(TMouseWheelEvent f) { on_mouse_wheel_ = std::move(f); }

    bool SetLayoutProperty(const std::string& name, const TLayoutValue& v, TLayoutContext& ctx) override;

    // Paints what the surface shows: the own background and drawing, then the graphic children.
    // `painter` is a QPainter* on ClientWidget(); `clip` the region to paint (client coordinates).
    void PaintSurface(void* painter, const TRect& clip);
    // The visible, enabled graphic child at p (client coordinates), topmost first; nullptr if none.
    TControl* ControlAtPos(TPoint p, bool allowDisabled = false) const;
    // Where the client coordinates start inside ClientWidget() (edge borders of tool bars).
    virtual TPoint ClientOffset() const { return Point(0, 0); }

    // Bridges from the widget's events; exceptions go to the application's handler.
    void HandleMouse(int kind, TMouseButton button, TShiftState shift, int x, int y);
    void HandleFocus(bool in);
    // Key codes are the virtual-key numbers (VK_UP 0x26, VK_RETURN 0x0D, letters as capitals);
    // true when the control used the key.
    // ownHandler false: OnKeyDown already saw the key (the window's preview of it).
    bool HandleKey(std::uint16_t key, TShiftState shift, bool ownHandler = true);
    // OnKeyDown alone, for a window that previews its controls' keys; true when it used the key.
    bool HandleKeyPreview(std::uint16_t key, TShiftState shift);
    // The wheel turned over the client area: delta in eighths of a degree (120 a notch), the
    // pointer in screen coordinates, `horizontal` for a tilted wheel. OnMouseWheel first (not
    // for a tilt), then DoMouseWheel; true when the wheel was used.
    bool HandleMouseWheel(TShiftState shift, int delta, TPoint screenPos, bool horizontal = false);
    void HandleResize();
    bool HandleHelp(TPoint p, std::string& hint);

protected:
    // For subclasses that bring their own widget: `widget` is taken over (deleted with the
    // control); a nullptr makes the plain painted surface.
    TWinControl(TComponent* AOwner, QWidget* widget);

    // The control's own painting on its surface, before the graphic children; the default fills
    // the client area with Color.
    virtual void PaintWindow(TCanvas* canvas);
    // The canvas PaintWindow draws on (created on first use).
    TCanvas* SurfaceCanvas();
    // Keys the control handles itself (return true to stop).
    virtual bool KeyDown(std::uint16_t key, TShiftState shift);
    // After OnEnter / OnExit: the focus came to the control or left it.
    virtual void FocusChanged(bool /*in*/) {}
    // What the control does with a wheel that OnMouseWheel left (return true to stop); unused
    // turns go on to the parent.
    virtual bool DoMouseWheel(TShiftState shift, int delta, TPoint screenPos, bool horizontal);
    // Called when the client area changed size; default: Realign.
    virtual void Resized();
    virtual void AlignControls(TRect& client);
    // A child's bounds, visibility or alignment changed.
    virtual void ChildChanged(TControl* child);

    void BoundsChanged() override;
    void VisibleChanged() override;
    void EnabledChanged() override;
    void FontChanged() override;
    void ColorChanged() override;
    void TextChanged() override;

    // Applies the control's bounds to its widget (forms position their window instead).
    virtual void ApplyGeometry();
    void ReplaceWidget(QWidget* widget);

    std::unique_ptr<TWinControlBackend> backend_;

private:
    friend class TControl;
    friend class TGraphicControl;
    friend void WatchWidget(TWinControl* c, QWidget* w);
    void InsertControl(TControl* c);
    void RemoveControl(TControl* c);
    void OrderChanged();
    void UpdateCursor();
    void PaintGraphicChild(void* painter, TControl* c, const TRect& clip);

    std::vector<TControl*> controls_;
    int tab_order_ = -1;
    bool tab_stop_ = false;
    bool aligning_ = false;
    std::unique_ptr<TCanvas> surface_canvas_;
    TControl* mouse_capture_ = nullptr;
    TControl* mouse_hover_ = nullptr;
    TNotifyEvent on_enter_;
    TNotifyEvent on_exit_;
    TKeyEvent on_key_down_;
    TMouseWheelEvent on_mouse_wheel_;
};
