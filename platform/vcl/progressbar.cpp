/*
 * Keeps range and position in its own fields, holds them to min <= position <= max on each change,
 * and mirrors them into a QProgressBar.
 */
#include "vcl/progressbar.h"

#include <algorithm>

#include <QProgressBar>

#include "vcl/layout.h"

TProgressBar::TProgressBar(TComponent* AOwner) : TWinControl(AOwner, new QProgressBar())
{
    auto* bar = static_cast<QProgressBar*>(Widget());
    bar->setTextVisible(false);
    SetBounds(0, 0, 150, 16);
    Apply();
}

void TProgressBar::Apply()
{
    auto* bar = static_cast<QProgressBar*>(Widget());
    // The range goes first, because QProgressBar ignores a value outside its current range.
    bar->setRange(min_, max_);
    bar->setValue(position_);
}

void TProgressBar::SetMin(int v)
{
    min_ = v;
    // A minimum above the maximum pulls the others up: with 0, 100 and position 30, SetMin(150)
    // makes all three 150.
    max_ = std::max(max_, min_);
    position_ = std::clamp(position_, min_, max_);
    Apply();
}

void TProgressBar::SetMax(int v)
{
    max_ = std::max(v, min_);
    position_ = std::clamp(position_, min_, max_);
    Apply();
}

void TProgressBar::SetPosition(int v)
{
    // Stepping comes through here too, so a step past the end stops there.
    position_ = std::clamp(v, min_, max_);
    static_cast<QProgressBar*>(Widget())->setValue(position_);
}

bool TProgressBar::SetLayoutProperty(const std::string& name, const TLayoutValue& v, TLayoutContext& ctx)
{
    if (name == "Min")
        SetMin(v.AsInt());
    else if (name == "Max")
        SetMax(v.AsInt());
    else if (name == "Position")
        SetPosition(v.AsInt());
    else if (name == "Step")
        SetStep(v.AsInt());
    else if (name == "Smooth")
        SetSmooth(v.AsBool());
    else
        return TWinControl::SetLayoutProperty(name, v, ctx);
    return true;
}
