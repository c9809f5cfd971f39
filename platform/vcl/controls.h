// Controls: the base of everything on a window. Windowed controls (TWinControl) own a toolkit
// widget; graphic controls (TGraphicControl) have none and are painted by their parent, in the
// parent's order of controls, after the parent's own painting.
#pragma once

#include "vcl/control.h"
#include "vcl/wincontrol.h"
#include "vcl/graphiccontrol.h"
#include "vcl/customcontrol.h"
