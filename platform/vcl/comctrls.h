// Tool bars with their buttons, and the status bar.
#pragma once

#include <string>

#include "vcl/controls.h"

class TImageList;

enum TEdgeBorder { ebLeft, ebTop, ebRight, ebBottom };
using TEdgeBorders = TSet<TEdgeBorder>;
enum TToolButtonStyle { tbsButton, tbsCheck, tbsDropDown, tbsSeparator, tbsDivider };

class TToolBar;

// A button of a tool bar, painted by the bar: its image above the caption (when the bar shows
// captions), greyed while disabled. The bar lays buttons out left to right, ButtonWidth wide
// (separators their own Width), starting a new row after a button with Wrap.
class TToolButton : public TGraphicControl {
public:
    explicit TToolButton(TComponent* AOwner);

    int ImageIndex() const { return image_index_; }
    void SetImageIndex(int i);
    TToolButtonStyle Style() const { return style_; }
    void SetStyle(TToolButtonStyle s);
    bool Wrap() const { return wrap_; }
    void SetWrap(bool v);
    bool Down() const { return down_; }
    void SetDown(bool v);
    TToolBar* ToolBar() const;
    bool Pressed() const { return pressed_ && hover_; }
    bool Hovered() const { return hover_; }

    void SetParent(TWinControl* p) override;
    void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;
    void ChangeScale(int m, int d) override;
    bool SetLayoutProperty(const std::string& name, const TLayoutValue& v, TLayoutContext& ctx) override;

    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseMove(TShiftState shift, int x, int y) override;
    void MouseEnter() override;
    void MouseLeave() override;

protected:
    void Paint() override;
    void VisibleChanged() override;
    void TextChanged() override;

private:
    friend class TToolBar;
    void SetBoundsFromBar(int l, int t, int w, int h);
    int image_index_ = -1;
    int own_width_ = 23;   // a separator's width as set, whatever the bar did with it
    TToolButtonStyle style_ = tbsButton;
    bool wrap_ = false;
    bool down_ = false;
    bool pressed_ = false;
    bool hover_ = false;
    bool placing_ = false;
};

class TToolBar : public TWinControl {
public:
    explicit TToolBar(TComponent* AOwner);
    ~TToolBar() override;

    int ButtonWidth() const { return button_width_; }
    void SetButtonWidth(int w);
    int ButtonHeight() const { return button_height_; }
    void SetButtonHeight(int h);
    TEdgeBorders EdgeBorders() const { return edge_borders_; }
    void SetEdgeBorders(TEdgeBorders e);
    bool Flat() const { return flat_; }
    void SetFlat(bool v);
    TImageList* Images() const { return images_; }
    void SetImages(TImageList* il);
    bool ShowCaptions() const { return show_captions_; }
    void SetShowCaptions(bool v);
    bool AutoSize() const { return auto_size_; }
    void SetAutoSize(bool v);
    bool Wrapable() const { return wrapable_; }
    void SetWrapable(bool v);
    int ButtonCount() const;
    TToolButton* Buttons(int i) const;

    TRect ClientRect() const override;
    TPoint ClientOffset() const override;
    void ChangeScale(int m, int d) override;
    bool SetLayoutProperty(const std::string& name, const TLayoutValue& v, TLayoutContext& ctx) override;

    // Places the buttons again (after a change of a button, of the sizes or of the bar).
    void LayoutButtons();

protected:
    void PaintWindow(TCanvas* canvas) override;
    void Resized() override;
    void ChildChanged(TControl* child) override;
    void AdjustSize() override;

private:
    int button_width_ = 23;
    int button_height_ = 22;
    TEdgeBorders edge_borders_{ebTop};
    bool flat_ = false;
    TImageList* images_ = nullptr;
    bool show_captions_ = false;
    bool auto_size_ = false;
    bool wrapable_ = true;
    bool laying_out_ = false;
};

// A bar along the window's bottom; in simple-panel mode it shows SimpleText.
class TStatusBar : public TWinControl {
public:
    explicit TStatusBar(TComponent* AOwner);
    bool SimplePanel() const { return simple_panel_; }
    void SetSimplePanel(bool v);
    const std::string& SimpleText() const { return simple_text_; }
    void SetSimpleText(const std::string& s);
    bool SizeGrip() const { return size_grip_; }
    void SetSizeGrip(bool v);
    bool SetLayoutProperty(const std::string& name, const TLayoutValue& v, TLayoutContext& ctx) override;

protected:
    void PaintWindow(TCanvas* canvas) override;

private:
    bool simple_panel_ = false;
    std::string simple_text_;
    bool size_grip_ = true;
};
