// The spin edit: a number box with up and down arrows.
#pragma once

#include <string>

#include "vcl/controls.h"

// Text is free to type; OnChange fires on every change of the text, typed or made by the arrows.
// When the focus leaves it, a text that is not a whole number within the range becomes Value.
// Value reads the text: a whole number (surrounding blanks allowed), otherwise MinValue; the
// result is kept within MinValue..MaxValue when MaxValue > MinValue. The arrows step Value by
// Increment within that range.
class TSpinEdit : public TWinControl {
public:
    explicit TSpinEdit(TComponent* AOwner);

    int MinValue() const { return min_value_; }
    void SetMinValue(int v) { min_value_ = v; }
    int MaxValue() const { return max_value_; }
    void SetMaxValue(int v) { max_value_ = v; }
    int Increment() const { return increment_; }
    void SetIncrement(int v) { increment_ = v; }
    int Value() const;
    // Writes the clamped value as text.
    void SetValue(int v);
    bool ReadOnly() const { return read_only_; }
    void SetReadOnly(bool v);
    bool EditorEnabled() const { return editor_enabled_; }
    void SetEditorEnabled(bool v);
    void SetOnChange(TNotifyEvent f) { on_change_ = std::move(f); }

    // What the arrows and the Up/Down keys do.
    void StepUp();
    void StepDown();

    bool SetLayoutProperty(const std::string& name, const TLayoutValue& v, TLayoutContext& ctx) override;

    // Bridge from the widget.
    void HandleTextEdited(const std::string& text);

protected:
    void TextChanged() override;
    bool KeyDown(std::uint16_t key, TShiftState shift) override;
    void BoundsChanged() override;
    void FocusChanged(bool in) override;
    virtual void Change();

private:
    int Clamp(long long v) const;
    int min_value_ = 0;
    int max_value_ = 0;
    int increment_ = 1;
    bool read_only_ = false;
    bool editor_enabled_ = true;
    bool updating_ = false;
    TNotifyEvent on_change_;
};
