// Helpers the drawing classes share among their files (platform code of this folder only).
#pragma once

#include <string>

#include <QColor>
#include <QFont>

#include "vcl/canvas_backend.h"

TColor FromQColor(const QColor& c);
bool IsRasterSansName(const std::string& name);
FontLine LineOf(const QFont& f, bool raster);
bool DrawScaledCopy(TCanvas* c, const QImage& img, const TRect& dest);
