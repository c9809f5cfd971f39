// The base of every picture format (its files are read and written in graphic_files.cpp).
#include "vcl/graphic.h"

#include "vcl/graphics.h"
#include "vcl/graphics_p.h"

void TGraphic::SetTransparent(bool t)
{
    if (t == transparent_)
        return;
    transparent_ = t;
    Changed();
}

bool AssignPixelsFrom(TPersistent* source, const std::function<void(const QImage&)>& take)
{
    if (auto* bmp = dynamic_cast<TBitmap*>(source)) {
        take(BitmapImage(static_cast<const TBitmap*>(bmp)));
        return true;
    }
    if (auto* g = dynamic_cast<TGraphic*>(source)) {
        TBitmap drawn;
        drawn.Assign(g);
        take(BitmapImage(static_cast<const TBitmap*>(&drawn)));
        return true;
    }
    return false;
}
