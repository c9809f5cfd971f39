// Windows, the application object, the screen and the scroll box.
#pragma once

#include "vcl/controls.h"
#include "vcl/layout.h"
#include "vcl/scrollbox.h"
#include "vcl/form.h"
#include "vcl/screen.h"
#include "vcl/application.h"
