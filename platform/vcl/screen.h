// The screen the windows appear on.
#pragma once

#include "vcl/controls.h"

class TScreen : public TComponent {
public:
    explicit TScreen(TComponent* AOwner);
    // The screen's logical resolution; 96 when the toolkit reports none or an implausible one
    // (offscreen and virtual displays).
    int PixelsPerInch() const;
    int Width() const;
    int Height() const;
    TCursor Cursor() const { return cursor_; }
    void SetCursor(TCursor c);
    TForm* ActiveForm() const;
    int FormCount() const;
    TForm* Forms(int i) const;

private:
    TCursor cursor_ = crDefault;
};
extern TScreen* Screen;
