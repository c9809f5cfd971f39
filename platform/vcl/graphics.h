// Drawing classes of the class library: colours, pens, brushes, fonts, the canvas with the classic
// GDI pixel rules, bitmaps and pictures. No toolkit types appear here; the toolkit side of a
// canvas is reached through vcl/canvas_backend.h, which only platform code includes.
#pragma once

#include "vcl/colors.h"
#include "vcl/graphicsobjects.h"
#include "vcl/canvas.h"
#include "vcl/graphic.h"
#include "vcl/bitmap.h"
#include "vcl/picture.h"
