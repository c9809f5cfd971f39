#include "layer/layer.h"

TGridLayer::TGridLayer(TComponent* AOwner) : TGraphicControl(AOwner)
{
    pen_ = Canvas()->Pen();
    pen_->SetColor(clBlack);
    pen_->SetStyle(psSolid);
    pen_->SetMode(pmCopy);
    pen_->SetWidth(1);
    brush_ = Canvas()->Brush();
    brush_->SetColor(clBlack);
    brush_->SetStyle(bsSolid);
    grid_step_ = 70;
    grid_color_ = clBlack;
    grid_style_ = gsCross;
    grid_ = false;
}

TGridLayer::~TGridLayer() = default;

void TGridLayer::SetPen(TPen* value) { pen_->Assign(value); }
void TGridLayer::SetBrush(TBrush* value) { brush_->Assign(value); }

void TGridLayer::SetBorderStyle(TBorderStyle value)
{
    if (value == border_style_)
        return;
    border_style_ = value;
    Invalidate();
}

void TGridLayer::SetGrid(bool value) { grid_ = value; Invalidate(); }
void TGridLayer::SetGridStep(int value) { grid_step_ = value; Invalidate(); }
void TGridLayer::SetGridStyle(TGridStyle value) { grid_style_ = value; Invalidate(); }
void TGridLayer::SetGridColor(TColor value) { grid_color_ = value; Invalidate(); }
void TGridLayer::SetGridLineStyle(TPenStyle value) { grid_line_style_ = value; Invalidate(); }

void TGridLayer::Redraw() { Invalidate(); }

void TGridLayer::Paint()
{
    if (on_paint_)
        on_paint_(this);
    if (grid_)
        DrawGrid();
    if (border_style_ == bsSingle) {
        pen_->SetColor(clBlack);
        pen_->SetStyle(psSolid);
        brush_->SetStyle(bsClear);
        Canvas()->Rectangle(0, 0, Width(), Height());
    }
}

void TGridLayer::DrawGrid()
{
    // A step below 1 would never advance; such a grid is not drawn.
    if (grid_step_ < 1)
        return;
    TCanvas* c = Canvas();
    pen_->SetColor(grid_color_);
    pen_->SetWidth(1);
    const int w = Width();
    const int h = Height();
    if (grid_style_ == gsLine) {
        pen_->SetStyle(grid_line_style_);
        for (long long x = grid_step_; x < w; x += grid_step_) {
            c->MoveTo(static_cast<int>(x), 0);
            c->LineTo(static_cast<int>(x), h);
        }
        for (long long y = grid_step_; y < h; y += grid_step_) {
            c->MoveTo(0, static_cast<int>(y));
            c->LineTo(w, static_cast<int>(y));
        }
        return;
    }
    for (long long x = 0; x <= w; x += grid_step_) {
        for (long long y = 0; y <= h; y += grid_step_) {
            const int px = static_cast<int>(x);
            const int py = static_cast<int>(y);
            if (grid_style_ == gsDot) {
                c->SetPixel(px, py, grid_color_);
            } else {
                pen_->SetStyle(psSolid);
                c->MoveTo(px - 3, py);
                c->LineTo(px + 3, py);
                c->MoveTo(px, py - 3);
                c->LineTo(px, py + 3);
            }
        }
    }
}
