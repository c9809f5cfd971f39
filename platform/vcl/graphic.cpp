// The base of every picture format (its files are read and written in graphic_files.cpp).
#include "vcl/graphic.h"

void TGraphic::SetTransparent(bool t)
{
    if (t == transparent_)
        return;
    transparent_ = t;
    Changed();
}
