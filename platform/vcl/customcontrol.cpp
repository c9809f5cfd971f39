// Windowed controls that paint themselves.
#include "vcl/customcontrol.h"

TCustomControl::TCustomControl(TComponent* AOwner) : TWinControl(AOwner) {}
TCustomControl::~TCustomControl() = default;

void TCustomControl::Paint()
{
    TWinControl::PaintWindow(Canvas());
}

// Puts the control's own font and a solid brush of its colour on the canvas first, so Paint starts
// from known settings.
void TCustomControl::PaintWindow(TCanvas*)
{
    Canvas()->Font()->Assign(Font());
    Canvas()->Brush()->SetColor(Color());
    Canvas()->Brush()->SetStyle(bsSolid);
    Paint();
}
