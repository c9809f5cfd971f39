// Windowed controls that paint themselves.
#pragma once

#include "vcl/wincontrol.h"

// A windowed control that paints itself through Canvas() in Paint().
class TCustomControl : public TWinControl {
public:
    explicit TCustomControl(TComponent* AOwner);
    ~TCustomControl() override;
    TCanvas* Canvas() { return SurfaceCanvas(); }

protected:
    virtual void Paint();
    void PaintWindow(TCanvas* canvas) override;
};
