#include "layer/layer.h"

#include <algorithm>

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
    // Lines and points outside the part being painted would be clipped away whole: they are
    // skipped, so a magnified grid costs what is on screen, not its full size.
    const TRect clip = c->ClipRect();
    if (clip.Width() <= 0 || clip.Height() <= 0)
        return;
    const long long step = grid_step_;
    // The first multiple of the step at or after `from`, but not before `least`.
    auto firstFrom = [step](long long from, long long least) {
        const long long k = from <= 0 ? 0 : (from + step - 1) / step;
        return std::max(least, k * step);
    };
    if (grid_style_ == gsLine) {
        pen_->SetStyle(grid_line_style_);
        const long long xEnd = std::min<long long>(w, static_cast<long long>(clip.Right));
        for (long long x = firstFrom(clip.Left, step); x < w && x < xEnd; x += step) {
            c->MoveTo(static_cast<int>(x), 0);
            c->LineTo(static_cast<int>(x), h);
        }
        const long long yEnd = std::min<long long>(h, static_cast<long long>(clip.Bottom));
        for (long long y = firstFrom(clip.Top, step); y < h && y < yEnd; y += step) {
            c->MoveTo(0, static_cast<int>(y));
            c->LineTo(w, static_cast<int>(y));
        }
        return;
    }
    // A cross reaches 3 pixels to the left and top and 2 to the right and bottom of its point.
    const long long xLast = std::min<long long>(w, static_cast<long long>(clip.Right) + 2);
    const long long yLast = std::min<long long>(h, static_cast<long long>(clip.Bottom) + 2);
    for (long long x = firstFrom(clip.Left - 2, 0); x <= xLast; x += step) {
        for (long long y = firstFrom(clip.Top - 2, 0); y <= yLast; y += step) {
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
