// Controls without a widget, painted by their parent.
#pragma once

#include <memory>

#include "vcl/control.h"

// A control without a widget; its parent paints it through Canvas() and calls Paint().
class TGraphicControl : public TControl {
public:
    explicit TGraphicControl(TComponent* AOwner);
    ~TGraphicControl() override;

    // While Paint runs: origin at the control's top-left corner, clipped to its bounds.
    TCanvas* Canvas() const { return canvas_.get(); }

    // Marks the control's area of the parent for the next paint.
    void Invalidate() override;
    void Repaint() override;

protected:
    friend class TWinControl;
    virtual void Paint();
    void BoundsChanged() override;
    void VisibleChanged() override;
    void TextChanged() override { Invalidate(); }
    void FontChanged() override { Invalidate(); }
    void ColorChanged() override { Invalidate(); }
    void EnabledChanged() override { Invalidate(); }

private:
    std::unique_ptr<TCanvas> canvas_;
    TRect painted_bounds_;
};
