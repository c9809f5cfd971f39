// A windowless control that draws a line, dot or cross grid and an optional outline over
// whatever lies beneath it, painting no background.
#pragma once

#include "vcl/controls.h"
#include "vcl/graphics.h"

// gsLine draws full-length lines in the grid line style and starts one step in from the edge; dots
// and crosses start at 0 and ignore that style.
enum TGridStyle : unsigned char { gsLine = 0, gsDot = 1, gsCross = 2 };

// The pen and brush are the canvas's own, so the grid and the outline change the same objects that
// Pen() and Brush() hand out.
class TGridLayer : public TGraphicControl {
public:
    explicit TGridLayer(TComponent* AOwner);
    ~TGridLayer() override;

    TPen* Pen() const { return pen_; }
    void SetPen(TPen* value);
    TBrush* Brush() const { return brush_; }
    void SetBrush(TBrush* value);
    TBorderStyle BorderStyle() const { return border_style_; }
    void SetBorderStyle(TBorderStyle value);
    bool Grid() const { return grid_; }
    void SetGrid(bool value);
    int GridStep() const { return grid_step_; }
    void SetGridStep(int value);
    TGridStyle GridStyle() const { return grid_style_; }
    void SetGridStyle(TGridStyle value);
    TColor GridColor() const { return grid_color_; }
    void SetGridColor(TColor value);
    TPenStyle GridLineStyle() const { return grid_line_style_; }
    void SetGridLineStyle(TPenStyle value);
    const TNotifyEvent& OnPaint() const { return on_paint_; }
    // The handler runs first in Paint, so the grid and the outline lie over what it draws.
    void SetOnPaint(TNotifyEvent value) { on_paint_ = std::move(value); }

    virtual void Redraw();

protected:
    void Paint() override;

private:
    void DrawGrid();

    // Borrowed from the canvas and not deleted here.
    TPen* pen_ = nullptr;
    TBrush* brush_ = nullptr;
    TBorderStyle border_style_ = bsNone;
    bool grid_ = false;
    // The constructor replaces this with 70; a step below 1 draws no grid.
    int grid_step_ = 0;
    TGridStyle grid_style_ = gsLine;
    TColor grid_color_ = 0;
    TNotifyEvent on_paint_;
    TPenStyle grid_line_style_ = psSolid;
};
