// The scroll box and its scroll bars.
#pragma once

#include "vcl/controls.h"

// Scroll bars of a scroll box: Position is how far the content is scrolled.
class TControlScrollBar {
public:
    int Position() const { return position_; }
    void SetPosition(int p);
    int Range() const { return range_; }
    bool Visible() const { return visible_; }   // shown at the moment (content larger than view)
    int Increment() const { return increment_; }
    void SetIncrement(int i) { increment_ = i > 0 ? i : 1; }

private:
    friend class TScrollBox;
    class TScrollBox* box_ = nullptr;
    bool horizontal_ = false;
    int position_ = 0;
    int range_ = 0;
    bool visible_ = false;
    int increment_ = 8;
};

// Shows scroll bars when its children reach beyond its client area; scrolling moves every child
// by the same amount (their Left/Top change).
class TScrollBox : public TWinControl {
public:
    explicit TScrollBox(TComponent* AOwner);
    ~TScrollBox() override;
    QWidget* ClientWidget() const override;
    TRect ClientRect() const override;
    TControlScrollBar* HorzScrollBar() { return &horz_; }
    TControlScrollBar* VertScrollBar() { return &vert_; }
    bool AutoScroll() const { return auto_scroll_; }
    void SetAutoScroll(bool v);
    TBorderStyle BorderStyle() const { return border_style_; }
    void SetBorderStyle(TBorderStyle b);
    void ScrollBy(int dx, int dy);
    bool SetLayoutProperty(const std::string& name, const TLayoutValue& v, TLayoutContext& ctx) override;

protected:
    void ChildChanged(TControl* child) override;
    void Resized() override;
    void ApplyGeometry() override;
    // The wheel scrolls: vertically, or sideways with Shift, a tilt or without a vertical bar.
    bool DoMouseWheel(TShiftState shift, int delta, TPoint screenPos, bool horizontal) override;

private:
    friend class TControlScrollBar;
    void UpdateScrollBars();
    void ScrollTo(bool horizontal, int position);
    TControlScrollBar horz_;
    TControlScrollBar vert_;
    bool auto_scroll_ = true;
    bool updating_ = false;
    TBorderStyle border_style_ = bsSingle;
    int wheel_rest_[2] = {0, 0};   // vertical, horizontal: part of a notch not yet scrolled
};
