// Panels, bevels, shapes and images.
#pragma once

#include <memory>
#include <string>

#include "vcl/controls.h"
#include "vcl/graphics.h"

enum TBevelCut { bvNone, bvLowered, bvRaised, bvSpace };

// A container with bevels and a centred caption. Other platform code may place child widgets of
// its own inside Widget() (the media device's video surface).
class TPanel : public TCustomControl {
public:
    explicit TPanel(TComponent* AOwner);

    TBevelCut BevelOuter() const { return bevel_outer_; }
    void SetBevelOuter(TBevelCut b);
    TBevelCut BevelInner() const { return bevel_inner_; }
    void SetBevelInner(TBevelCut b);
    int BevelWidth() const { return bevel_width_; }
    void SetBevelWidth(int w);
    int BorderWidth() const { return border_width_; }
    void SetBorderWidth(int w);
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment a);

    bool SetLayoutProperty(const std::string& name, const TLayoutValue& v, TLayoutContext& ctx) override;

protected:
    void Paint() override;
    void TextChanged() override;

private:
    TBevelCut bevel_outer_ = bvRaised;
    TBevelCut bevel_inner_ = bvNone;
    int bevel_width_ = 1;
    int border_width_ = 0;
    TAlignment alignment_ = taCenter;
};

enum TBevelShape { bsBox, bsFrame, bsTopLine, bsBottomLine, bsLeftLine, bsRightLine, bsSpacer };
enum TBevelStyle { bsLowered, bsRaised };

// Etched lines and boxes in clBtnShadow / clBtnHighlight; fills nothing.
class TBevel : public TGraphicControl {
public:
    explicit TBevel(TComponent* AOwner);
    TBevelShape Shape() const { return shape_; }
    void SetShape(TBevelShape s);
    TBevelStyle Style() const { return style_; }
    void SetStyle(TBevelStyle s);
    bool SetLayoutProperty(const std::string& name, const TLayoutValue& v, TLayoutContext& ctx) override;

protected:
    void Paint() override;

private:
    TBevelShape shape_ = bsBox;
    TBevelStyle style_ = bsLowered;
};

enum TShapeType { stRectangle, stSquare, stRoundRect, stRoundSquare, stEllipse, stCircle };

// A figure drawn with its own pen and brush. The outline lies inside the bounds: a pen of width w
// covers the w outermost columns and rows.
class TShape : public TGraphicControl {
public:
    explicit TShape(TComponent* AOwner);
    ~TShape() override;
    TShapeType Shape() const { return shape_; }
    void SetShape(TShapeType s);
    TPen* Pen() const { return pen_.get(); }
    void SetPen(TPen* p) { pen_->Assign(p); }
    TBrush* Brush() const { return brush_.get(); }
    void SetBrush(TBrush* b) { brush_->Assign(b); }
    bool SetLayoutProperty(const std::string& name, const TLayoutValue& v, TLayoutContext& ctx) override;

protected:
    void Paint() override;

private:
    TShapeType shape_ = stRectangle;
    std::unique_ptr<TPen> pen_;
    std::unique_ptr<TBrush> brush_;
};

// Shows a picture: at its own size from the top-left corner (cut at the control's edges),
// centred (Center), or stretched over the whole control with nearest neighbour (Stretch, which
// makes Center void). AutoSize gives the control the picture's size. Repaints when the picture
// changes.
class TImage : public TGraphicControl {
public:
    explicit TImage(TComponent* AOwner);
    ~TImage() override;
    TPicture* Picture() const { return picture_.get(); }
    void SetPicture(TPicture* p) { picture_->Assign(p); }
    bool AutoSize() const { return auto_size_; }
    void SetAutoSize(bool v);
    bool Stretch() const { return stretch_; }
    void SetStretch(bool v);
    bool Center() const { return center_; }
    void SetCenter(bool v);
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool v);
    bool Proportional() const { return proportional_; }
    void SetProportional(bool v);
    // The rectangle (client coordinates) the picture is drawn into.
    TRect DestRect() const;
    bool SetLayoutProperty(const std::string& name, const TLayoutValue& v, TLayoutContext& ctx) override;

protected:
    void Paint() override;
    void AdjustSize() override;

private:
    void PictureChanged();
    std::unique_ptr<TPicture> picture_;
    bool auto_size_ = false;
    bool stretch_ = false;
    bool center_ = false;
    bool transparent_ = false;
    bool proportional_ = false;
};
