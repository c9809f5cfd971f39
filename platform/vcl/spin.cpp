/*
 * A number editor built from a line edit and two arrow buttons, where the text is the only store
 * of the value. Value() parses the text on demand and SetValue() writes it back within the limits.
 * Typed and programmatic changes both pass through the edit's textChanged signal to
 * HandleTextEdited(), which updates the caption and fires the change event. Text may be invalid
 * during typing; it is put right when focus leaves.
 */
#include "vcl/spin.h"

#include <algorithm>
#include <cctype>
#include <limits>

#include <QLineEdit>
#include <QToolButton>

#include "vcl/controls_p.h"
#include "vcl/forms.h"

namespace {

class TSpinWidget : public QWidget {
public:
    TSpinWidget()
    {
        edit = new QLineEdit(this);
        up = new QToolButton(this);
        down = new QToolButton(this);
        up->setArrowType(Qt::UpArrow);
        down->setArrowType(Qt::DownArrow);
        up->setAutoRepeat(true);
        down->setAutoRepeat(true);
        // Clicking an arrow must not take focus from the edit, as losing it triggers the
        // correction in FocusChanged().
        up->setFocusPolicy(Qt::NoFocus);
        down->setFocusPolicy(Qt::NoFocus);
        setFocusProxy(edit);
    }
    void Place(int w, int h)
    {
        // The buttons are 17 wide, or less if the control is narrower. At an odd height the lower
        // one gets the extra pixel: 23 splits into 11 and 12.
        const int bw = std::min(std::max(0, w), 17);
        edit->setGeometry(0, 0, std::max(0, w - bw), h);
        up->setGeometry(w - bw, 0, bw, h / 2);
        down->setGeometry(w - bw, h / 2, bw, h - h / 2);
    }
    QLineEdit* edit;
    QToolButton* up;
    QToolButton* down;
};

TSpinWidget* Spin(const TSpinEdit* s)
{
    return static_cast<TSpinWidget*>(s->Widget());
}

// Whole number of a text with blanks around it; false for anything else.
bool ParseWhole(const std::string& text, long long& out)
{
    std::size_t i = 0, n = text.size();
    while (i < n && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    while (n > i && std::isspace(static_cast<unsigned char>(text[n - 1])))
        --n;
    if (i >= n)
        return false;
    bool neg = false;
    if (text[i] == '-' || text[i] == '+') {
        neg = text[i] == '-';
        ++i;
    }
    if (i >= n)
        return false;
    long long v = 0;
    for (; i < n; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i])))
            return false;
        v = v * 10 + (text[i] - '0');
        // Checked after each digit, so v * 10 cannot overflow however long the text is. On failure
        // out is not written.
        if (v > (1LL << 40))
            return false;   // far outside any 32-bit value
    }
    out = neg ? -v : v;
    return true;
}

} // namespace

TSpinEdit::TSpinEdit(TComponent* AOwner) : TWinControl(AOwner, new TSpinWidget())
{
    TSpinWidget* w = Spin(this);
    WatchWidget(this, w->edit);
    SetTabStop(true);
    w->edit->setFocusPolicy(Qt::StrongFocus);
    QObject::connect(w->edit, &QLineEdit::textChanged, w->edit, [this](const QString& t) {
        SafeCall([&] { HandleTextEdited(t.toStdString()); }, this);
    });
    QObject::connect(w->up, &QToolButton::clicked, w->up, [this] { SafeCall([this] { StepUp(); }, this); });
    QObject::connect(w->down, &QToolButton::clicked, w->down, [this] { SafeCall([this] { StepDown(); }, this); });
    SetText("0");
    SetBounds(0, 0, 121, 22);
}

int TSpinEdit::Clamp(long long v) const
{
    // The limits apply only when the maximum is above the minimum; equal limits mean no limit
    // except the range of int.
    if (max_value_ > min_value_)
        v = std::clamp<long long>(v, min_value_, max_value_);
    return static_cast<int>(std::clamp<long long>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

int TSpinEdit::Value() const
{
    long long v = 0;
    // Text that is not a whole number reads as the minimum, even when no limits are in force.
    if (!ParseWhole(Text(), v))
        return min_value_;
    return Clamp(v);
}

void TSpinEdit::SetValue(int v)
{
    SetText(std::to_string(Clamp(v)));
}

void TSpinEdit::StepUp()
{
    if (read_only_)
        return;
    // The sum is made in 64 bits and cut to the int range before the cast, so a step at the
    // largest int stays there.
    SetValue(static_cast<int>(std::clamp<long long>(static_cast<long long>(Value()) + increment_, std::numeric_limits<int>::min(), std::numeric_limits<int>::max())));
}

void TSpinEdit::StepDown()
{
    if (read_only_)
        return;
    SetValue(static_cast<int>(std::clamp<long long>(static_cast<long long>(Value()) - increment_, std::numeric_limits<int>::min(), std::numeric_limits<int>::max())));
}

void TSpinEdit::SetReadOnly(bool v)
{
    read_only_ = v;
    // Either flag locks the typing, but only read_only_ also stops the arrows and the Up and Down
    // keys.
    Spin(this)->edit->setReadOnly(v || !editor_enabled_);
}

void TSpinEdit::SetEditorEnabled(bool v)
{
    editor_enabled_ = v;
    Spin(this)->edit->setReadOnly(read_only_ || !v);
}

void TSpinEdit::HandleTextEdited(const std::string& text)
{
    if (updating_)
        return;
    // Keeps TextChanged() from writing into the edit while its own signal is being handled.
    updating_ = true;
    SetCaption(text);
    updating_ = false;
    Change();
}

void TSpinEdit::TextChanged()
{
    QLineEdit* e = Spin(this)->edit;
    const QString t = QString::fromStdString(Caption());
    // Equal text is not set again, since that would bring no signal and so no Change().
    if (!updating_ && e->text() != t)
        e->setText(t);   // its textChanged brings Change()
}

void TSpinEdit::Change()
{
    if (on_change_)
        on_change_(this);
}

// Up and Down count as handled even when read-only, where the step does nothing.
bool TSpinEdit::KeyDown(std::uint16_t key, TShiftState)
{
    if (key == VkUp) {
        StepUp();
        return true;
    }
    if (key == VkDown) {
        StepDown();
        return true;
    }
    return false;
}

void TSpinEdit::FocusChanged(bool in)
{
    if (in)
        return;
    long long v = 0;
    const bool whole = ParseWhole(Text(), v);
    // With limits 0 to 100, 150 becomes 100 and abc becomes 0. Blanks around a valid number are
    // left as typed.
    if (!whole || v != Clamp(v))
        SetValue(Value());
}

void TSpinEdit::BoundsChanged()
{
    TWinControl::BoundsChanged();
    Spin(this)->Place(Width(), Height());
}

bool TSpinEdit::SetLayoutProperty(const std::string& name, const TLayoutValue& v, TLayoutContext& ctx)
{
    // Value is limited by the bounds in force when it is set, so its order relative to MinValue
    // and MaxValue matters.
    if (name == "MinValue")
        SetMinValue(v.AsInt());
    else if (name == "MaxValue")
        SetMaxValue(v.AsInt());
    else if (name == "Increment")
        SetIncrement(v.AsInt());
    else if (name == "Value")
        SetValue(v.AsInt());
    else if (name == "ReadOnly")
        SetReadOnly(v.AsBool());
    else if (name == "EditorEnabled")
        SetEditorEnabled(v.AsBool());
    else if (name == "OnChange")
        SetOnChange(ctx.Event<TNotifyEvent>(v));
    else
        return TWinControl::SetLayoutProperty(name, v, ctx);
    return true;
}
