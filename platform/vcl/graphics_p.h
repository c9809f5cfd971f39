// Helpers the drawing classes share among their files (platform code of this folder only).
#pragma once

#include <functional>
#include <string>

#include <QColor>
#include <QFont>

#include "vcl/canvas_backend.h"

TColor FromQColor(const QColor& c);
bool IsRasterSansName(const std::string& name);
FontLine LineOf(const QFont& f, bool raster);
bool DrawScaledCopy(TCanvas* c, const QImage& img, const TRect& dest);

// For a graphic class that keeps pixels of its own: hands `take` the pixels of a TBitmap or of
// any other TGraphic drawn at its size; false for anything else.
bool AssignPixelsFrom(TPersistent* source, const std::function<void(const QImage&)>& take);
