/*
 * Implements a label that paints its own text, a button and a one-line edit wrapped around Qt
 * widgets, and a list box that does its own layout, scrolling and painting inside a Qt frame. For
 * the button and the edit, setters push state into the Qt widget and Qt signals come back through
 * SafeCall into Click or HandleTextEdited. In the list box, adding, deleting or clearing items and
 * changing style, item height or font lead to ItemsChanged, which measures first, then lays out
 * the scroll bar, then repaints. Drawing, hit testing and scrolling share scroll_y_, a pixel
 * offset that UpdateScrollBar keeps within the content.
 */
#include "vcl/stdctrls.h"

#include <algorithm>

#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>

#include "vcl/canvas_backend.h"
#include "vcl/controls_p.h"
#include "vcl/forms.h"

// ---------------------------------------------------------------------------------------------
// TLabel

namespace {

// The caption without access-key marks ("&&" stays as one '&').
std::string StripAccel(const std::string& s)
{
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // A doubled mark yields one '&' and a single one vanishes, even at the end of the text:
        // "Save && E&xit" becomes "Save & Exit".
        if (s[i] == '&') {
            if (i + 1 < s.size() && s[i + 1] == '&') {
                out += '&';
                ++i;
            }
            continue;
        }
        out += s[i];
    }
    return out;
}

// Breaks text into lines no wider than width (at blanks; a word wider than the line stays whole).
std::vector<std::string> WrapLines(TCanvas* c, const std::string& text, int width, bool wrap)
{
    std::vector<std::string> lines;
    std::string para;
    auto flush = [&](const std::string& p) {
        if (!wrap) {
            lines.push_back(p);
            return;
        }
        std::string line;
        std::size_t i = 0;
        // The bound is inclusive so that an empty paragraph still passes once and yields one empty
        // line. Blanks inside a line survive as empty words, but those at the start of a paragraph
        // are lost, because an empty line takes the next word without a blank.
        while (i <= p.size()) {
            std::size_t j = p.find(' ', i);
            if (j == std::string::npos)
                j = p.size();
            const std::string word = p.substr(i, j - i);
            const std::string candidate = line.empty() ? word : line + " " + word;
            // The test for an empty line is what keeps an overlong word whole: it is placed alone
            // instead of pushing an empty line before it.
            if (!line.empty() && c->TextWidth(candidate) > width) {
                lines.push_back(line);
                line = word;
            } else {
                line = candidate;
            }
            i = j + 1;
        }
        lines.push_back(line);
    };
    std::size_t start = 0;
    for (;;) {
        std::size_t nl = text.find('\n', start);
        std::string p = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        // Text with CR LF line ends splits at the LF, so the CR left at the end must go before
        // measuring and drawing.
        if (!p.empty() && p.back() == '\r')
            p.pop_back();
        flush(p);
        // The check comes after flush, so the result has at least one line, even for an empty
        // text, and a trailing line feed adds an empty last line.
        if (nl == std::string::npos)
            break;
        start = nl + 1;
    }
    return lines;
}

// The result of AsEnum for this list is cast straight to TAlignment, so the names must stay in
// step with that enum.
const std::vector<std::string> alignment_names = {"taLeftJustify", "taRightJustify", "taCenter"};

} // namespace

TLabel::TLabel(TComponent* AOwner) : TGraphicControl(AOwner)
{
    SetParentColor(true);
    SetBounds(0, 0, 65, 17);
}

// Turning it off leaves the label at its present size, since AdjustSize then returns at once.
void TLabel::SetAutoSize(bool v)
{
    auto_size_ = v;
    AdjustSize();
}

void TLabel::SetTransparent(bool v)
{
    transparent_ = v;
    Invalidate();
}

void TLabel::SetLayout(TTextLayout l)
{
    layout_ = l;
    Invalidate();
}

void TLabel::SetAlignment(TAlignment a)
{
    alignment_ = a;
    Invalidate();
}

void TLabel::SetWordWrap(bool v)
{
    word_wrap_ = v;
    AdjustSize();
    Invalidate();
}

void TLabel::SetShowAccelChar(bool v)
{
    show_accel_char_ = v;
    AdjustSize();
    Invalidate();
}

void TLabel::TextChanged()
{
    AdjustSize();
    Invalidate();
}

void TLabel::FontChanged()
{
    AdjustSize();
    Invalidate();
}

// Fits the bounds to the caption. With word wrap the width is given and only the height follows
// from the line count; without it both follow from the text. While loading, the bounds stay as
// they are.
void TLabel::AdjustSize()
{
    if (!auto_size_ || Loading())
        return;
    // A scratch bitmap lends a canvas for measuring, so this works outside Paint.
    TBitmap probe;
    TCanvas* c = probe.Canvas();
    c->Font()->Assign(Font());
    const std::string text = show_accel_char_ ? StripAccel(Caption()) : Caption();
    const auto lines = WrapLines(c, text, Width(), word_wrap_);
    int w = 0;
    for (const auto& l : lines)
        w = std::max(w, c->TextWidth(l));
    // One fixed sample gives the same line height that Paint uses; three lines of 13 pixels make
    // 39. An empty caption still counts as one line, so the label keeps a height.
    const int h = static_cast<int>(lines.size()) * c->TextHeight("Wg");
    if (word_wrap_)
        SetBounds(Left(), Top(), Width(), h);
    else
        SetBounds(Left(), Top(), w, h);
}

// Splits the caption with the same helpers as AdjustSize, so an auto-sized label breaks its lines
// where the measuring did.
void TLabel::Paint()
{
    TCanvas* c = Canvas();
    c->Font()->Assign(Font());
    const TRect r = ClientRect();
    if (!transparent_) {
        c->Brush()->SetColor(Color());
        c->Brush()->SetStyle(bsSolid);
        c->FillRect(r);
    }
    // Set after the background fill, so the text is drawn without a box of its own behind it.
    c->Brush()->SetStyle(bsClear);
    // This must follow the Assign above, which would overwrite the grey. As each paint assigns the
    // font anew, the grey doesn't stick once the label is enabled again.
    if (!Enabled())
        c->Font()->SetColor(clGrayText);
    const std::string text = show_accel_char_ ? StripAccel(Caption()) : Caption();
    const auto lines = WrapLines(c, text, r.Width(), word_wrap_);
    const int lh = c->TextHeight("Wg");
    const int total = lh * static_cast<int>(lines.size());
    int y = 0;
    // With a height of 40 and two lines of 13, y starts at 7. Text taller than the label gives a
    // negative y, so it overhangs equally above and below.
    if (layout_ == tlCenter)
        y = (r.Height() - total) / 2;
    else if (layout_ == tlBottom)
        y = r.Height() - total;
    for (const auto& line : lines) {
        const int w = c->TextWidth(line);
        int x = 0;
        if (alignment_ == taCenter)
            x = (r.Width() - w) / 2;
        else if (alignment_ == taRightJustify)
            x = r.Width() - w;
        c->TextRect(r, x, y, line);
        y += lh;
    }
}

// Returns true once a name is handled here; other names go to the base class, whose answer is
// passed on.
bool TLabel::SetLayoutProperty(const std::string& name, const TLayoutValue& v, TLayoutContext& ctx)
{
    if (name == "AutoSize")
        SetAutoSize(v.AsBool());
    else if (name == "Transparent")
        SetTransparent(v.AsBool());
    else if (name == "Layout")
        SetLayout(static_cast<TTextLayout>(v.AsEnum({"tlTop", "tlCenter", "tlBottom"})));
    else if (name == "Alignment")
        SetAlignment(static_cast<TAlignment>(v.AsEnum(alignment_names)));
    else if (name == "WordWrap")
        SetWordWrap(v.AsBool());
    else if (name == "ShowAccelChar")
        SetShowAccelChar(v.AsBool());
    else
        return TGraphicControl::SetLayoutProperty(name, v, ctx);
    return true;
}

// ---------------------------------------------------------------------------------------------
// TButton

TButton::TButton(TComponent* AOwner) : TWinControl(AOwner, new QPushButton())
{
    auto* b = static_cast<QPushButton*>(Widget());
    // Qt would otherwise let a focused button in a dialog take over as the default one; here only
    // SetDefault decides that.
    b->setAutoDefault(false);
    SetTabStop(true);
    // The button is also the context object, so Qt drops the connection when the widget is
    // destroyed.
    QObject::connect(b, &QPushButton::clicked, b, [this] { SafeCall([this] { Click(); }, this); });
    SetBounds(0, 0, 75, 25);
}

// As the result is set first, an OnClick handler can still replace it on the form. With mrNone, or
// without a parent form, only the handler part runs.
void TButton::Click()
{
    // The window learns the result before the handler runs.
    if (modal_result_ != mrNone)
        if (TForm* f = GetParentForm(this))
            f->SetModalResult(modal_result_);
    TWinControl::Click();
}

void TButton::SetDefault(bool v)
{
    default_ = v;
    static_cast<QPushButton*>(Widget())->setDefault(v);
}

void TButton::TextChanged()
{
    // The caption goes over with its '&' marks, because QPushButton reads them itself as
    // mnemonics.
    static_cast<QPushButton*>(Widget())->setText(QString::fromStdString(Caption()));
}

bool TButton::SetLayoutProperty(const std::string& name, const TLayoutValue& v, TLayoutContext& ctx)
{
    if (name == "ModalResult")
        SetModalResult(v.AsInt());
    else if (name == "Default")
        SetDefault(v.AsBool());
    else if (name == "Cancel")
        SetCancel(v.AsBool());
    else
        return TWinControl::SetLayoutProperty(name, v, ctx);
    return true;
}

// ---------------------------------------------------------------------------------------------
// TEdit

TEdit::TEdit(TComponent* AOwner) : TWinControl(AOwner, new QLineEdit())
{
    auto* e = static_cast<QLineEdit*>(Widget());
    SetTabStop(true);
    // textChanged, unlike textEdited, also reports text set by the program, so typed and assigned
    // text both reach Change through this one path.
    QObject::connect(e, &QLineEdit::textChanged, e, [this](const QString& t) {
        SafeCall([&] { HandleTextEdited(t.toStdString()); }, this);
    });
    SetBounds(0, 0, 121, 21);
}

void TEdit::SetReadOnly(bool v)
{
    read_only_ = v;
    static_cast<QLineEdit*>(Widget())->setReadOnly(v);
}

void TEdit::SetMaxLength(int n)
{
    max_length_ = std::max(0, n);
    // Zero or less means no limit of our own and restores 32767, Qt's default: SetMaxLength(-5)
    // stores 0 and passes 32767.
    static_cast<QLineEdit*>(Widget())->setMaxLength(n > 0 ? n : 32767);
}

void TEdit::SelectAll()
{
    static_cast<QLineEdit*>(Widget())->selectAll();
}

// Carries the widget's text into Caption. The flag stops TextChanged from writing it back to the
// widget, which would move the cursor while the user types. It is cleared before Change, so a
// handler that assigns Caption does reach the widget.
void TEdit::HandleTextEdited(const std::string& text)
{
    if (updating_)
        return;
    updating_ = true;
    SetCaption(text);
    updating_ = false;
    Change();
}

void TEdit::TextChanged()
{
    auto* e = static_cast<QLineEdit*>(Widget());
    const QString t = QString::fromStdString(Caption());
    // Writing only a differing text ends the round trip: setText emits textChanged,
    // HandleTextEdited stores the same text, and nothing is left to write.
    if (!updating_ && e->text() != t)
        e->setText(t);   // textChanged brings Change()
}

void TEdit::Change()
{
    if (on_change_)
        on_change_(this);
}

bool TEdit::SetLayoutProperty(const std::string& name, const TLayoutValue& v, TLayoutContext& ctx)
{
    if (name == "ReadOnly")
        SetReadOnly(v.AsBool());
    else if (name == "MaxLength")
        SetMaxLength(v.AsInt());
    else if (name == "OnChange")
        SetOnChange(ctx.Event<TNotifyEvent>(v));
    else
        return TWinControl::SetLayoutProperty(name, v, ctx);
    return true;
}

// ---------------------------------------------------------------------------------------------
// TListBox

// Keeps the selection in step with the items.
class TListBox::TListItems : public TStringList {
public:
    explicit TListItems(TListBox* l) : list(l) {}
    int AddObject(const std::string& s, TObject* obj) override
    {
        // The string goes in first, because ItemsChanged measures and lays out by the new Count().
        const int i = TStrings::AddObject(s, obj);
        list->ItemsChanged();
        return i;
    }
    void Clear() override
    {
        // Selection and scroll position are reset before the strings go, so neither refers to a
        // removed item.
        list->item_index_ = -1;
        list->scroll_y_ = 0;
        TStrings::Clear();
        list->ItemsChanged();
    }
    void Delete(int i) override
    {
        TStrings::Delete(i);
        // The selection follows its item: with 5 selected, deleting 2 makes it 4 and deleting 5
        // makes it -1. This has to precede ItemsChanged, which would see index 5 in a list now
        // five long and drop the selection.
        if (list->item_index_ == i)
            list->item_index_ = -1;
        else if (list->item_index_ > i)
            --list->item_index_;
        list->ItemsChanged();
    }
    // A plain back pointer; the list box owns this object through items_.
    TListBox* list;
};

namespace {

class TListBoxFrame : public QFrame {
public:
    TListBoxFrame()
    {
        setFrameStyle(QFrame::Panel | QFrame::Sunken);
        setLineWidth(2);
    }
};

// Must equal the line width set in TListBoxFrame, as the viewport and the bar are placed just
// inside that border.
constexpr int list_border = 2;

// Looks only at the frame's direct children and returns null when there is no bar; UpdateScrollBar
// then does nothing.
QScrollBar* ListScrollBar(const QWidget* frame)
{
    for (QObject* o : frame->children())
        if (auto* b = qobject_cast<QScrollBar*>(o))
            return b;
    return nullptr;
}

} // namespace

TListBox::TListBox(TComponent* AOwner)
    : TWinControl(AOwner, new TListBoxFrame()), items_(std::make_unique<TListItems>(this))
{
    QWidget* frame = Widget();
    // Viewport and bar are created before SetBounds below, because UpdateScrollBar needs both to
    // lay anything out.
    auto* viewport = new TControlSurface(this, frame);
    backend_->client = viewport;
    viewport->installEventFilter(backend_->filter);
    auto* bar = new QScrollBar(Qt::Vertical, frame);
    bar->hide();
    QObject::connect(bar, &QScrollBar::valueChanged, bar, [this](int v) { SafeCall([&] { HandleScroll(v); }, this); });
    SetColor(clWindow);
    SetTabStop(true);
    SetBounds(0, 0, 121, 97);
}

TListBox::~TListBox() = default;

void TListBox::SetItemIndex(int i)
{
    if (i < -1 || i >= Count())
        i = -1;
    // Selecting the current item again returns before ScrollIntoView, so it doesn't bring an item
    // back that was scrolled out of view.
    if (i == item_index_)
        return;
    item_index_ = i;
    if (i >= 0)
        ScrollIntoView(i);
    Invalidate();
}

void TListBox::SetStyle(TListBoxStyle s)
{
    style_ = s;
    ItemsChanged();
}

void TListBox::SetItemHeight(int h)
{
    // Heights run from 1 to 65025. The lower limit matters for ItemAtPos, which divides by the
    // height.
    if (h < 1 || h > 255 * 255)
        throw EInvalidOperation("Invalid item height " + std::to_string(h));
    item_height_ = h;
    ItemsChanged();
}

void TListBox::ChangeScale(int m, int d)
{
    TWinControl::ChangeScale(m, d);
    // Only owner-drawn styles scale their item height: 16 scaled by 120/96 becomes 20. The floor
    // of 1 keeps a strong reduction from making SetItemHeight throw.
    if (style_ != lbStandard)
        SetItemHeight(std::max(1, MulDiv(item_height_, m, d)));
}

int TListBox::HeightOf(int index) const
{
    // An index that has no measured height yet falls back to item_height_, so geometry can be
    // asked for at any time.
    if (style_ == lbOwnerDrawVariable && index >= 0 && static_cast<std::size_t>(index) < heights_.size())
        return heights_[static_cast<std::size_t>(index)];
    return item_height_;
}

// Pixel offset of an item from the top of the content, before scrolling. Index Count() is valid
// and gives the total height: for variable heights 16, 30 and 20, ItemTop(2) is 46 and ItemTop(3)
// is 66.
int TListBox::ItemTop(int index) const
{
    if (style_ != lbOwnerDrawVariable)
        return index * item_height_;
    int y = 0;
    for (int i = 0; i < index; ++i)
        y += HeightOf(i);
    return y;
}

int TListBox::ContentHeight() const
{
    return ItemTop(Count());
}

void TListBox::MeasureItems()
{
    heights_.clear();
    if (style_ != lbOwnerDrawVariable)
        return;
    // Filled with the default before any handler runs, so a handler that asks for an item's
    // position while measuring finds an entry for every item.
    heights_.resize(static_cast<std::size_t>(Count()), item_height_);
    if (!on_measure_item_)
        return;
    for (int i = 0; i < Count(); ++i) {
        int h = item_height_;
        on_measure_item_(this, i, h);
        // A handler that leaves h alone keeps ItemHeight; other answers are forced into the range
        // SetItemHeight accepts.
        heights_[static_cast<std::size_t>(i)] = std::clamp(h, 1, 255 * 255);
    }
}

// The order counts: the scroll bar's range comes from the content height, which needs fresh
// measurements. Dropping an index past the end fires no OnClick.
void TListBox::ItemsChanged()
{
    if (item_index_ >= Count())
        item_index_ = -1;
    MeasureItems();
    UpdateScrollBar();
    Invalidate();
}

void TListBox::Resized()
{
    UpdateScrollBar();
}

// Places viewport and bar and brings scroll_y_ back into range. A 121 by 97 box has 117 by 93
// inside; ten items of 16 need 160, so the bar shows, and with a 17 pixel bar the viewport is 100
// wide, the bar starts at 102 and the largest offset is 67.
void TListBox::UpdateScrollBar()
{
    QWidget* frame = Widget();
    QWidget* viewport = ClientWidget();
    QScrollBar* bar = ListScrollBar(frame);
    if (frame == nullptr || viewport == nullptr || bar == nullptr)
        return;
    const int sb = frame->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, frame);
    const int w0 = std::max(0, Width() - 2 * list_border);
    const int h0 = std::max(0, Height() - 2 * list_border);
    const int content = ContentHeight();
    const bool need = content > h0;
    const int cw = std::max(0, w0 - (need ? sb : 0));
    viewport->setGeometry(list_border, list_border, cw, h0);
    viewport->show();
    bar->setGeometry(list_border + cw, list_border, sb, h0);
    bar->setVisible(need);
    const int max = need ? content - h0 : 0;
    scroll_y_ = std::clamp(scroll_y_, 0, max);
    // Without the blocker, setRange and setValue would emit valueChanged and run HandleScroll in
    // the middle of the layout. The range goes before the value because Qt clamps the value to it.
    const QSignalBlocker block(bar);
    bar->setRange(0, max);
    bar->setPageStep(std::max(1, h0));
    bar->setSingleStep(std::max(1, item_height_));
    bar->setValue(scroll_y_);
}

void TListBox::HandleScroll(int value)
{
    scroll_y_ = std::max(0, value);
    Invalidate();
}

// The first item whose bottom lies below the scroll position, so a partly hidden one counts: with
// 16 pixel items scrolled by 20 it is item 1. An empty list gives 0.
int TListBox::TopIndex() const
{
    for (int i = 0; i < Count(); ++i)
        if (ItemTop(i) + HeightOf(i) > scroll_y_)
            return i;
    return 0;
}

void TListBox::SetTopIndex(int i)
{
    if (i < 0 || i >= Count())
        return;
    scroll_y_ = ItemTop(i);
    // The offset is clamped here, so an item near the end may not reach the top: with ten items of
    // 16 in 93 pixels, asking for item 9 wants 144, gets 67, and TopIndex() is then 4.
    UpdateScrollBar();
    Invalidate();
}

TRect TListBox::ItemRect(int index) const
{
    if (index < 0 || index >= Count())
        return TRect{};
    const QWidget* viewport = ClientWidget();
    const int w = viewport ? viewport->width() : std::max(0, Width() - 2 * list_border);
    const int top = ItemTop(index) - scroll_y_;
    return Rect(0, top, w, top + HeightOf(index));
}

// Fixed heights need one division: a point at y 40 in a list scrolled by 20 gives 60 / 16, item 3.
// Variable heights are added up until they pass the point. Space below the last item gives -1.
int TListBox::ItemAtPos(TPoint p) const
{
    const QWidget* viewport = ClientWidget();
    if (p.X < 0 || p.Y < 0 || (viewport && (p.X >= viewport->width() || p.Y >= viewport->height())))
        return -1;
    const int y = p.Y + scroll_y_;
    if (style_ != lbOwnerDrawVariable) {
        const int i = y / item_height_;
        return i < Count() ? i : -1;
    }
    int top = 0;
    for (int i = 0; i < Count(); ++i) {
        top += HeightOf(i);
        if (y < top)
            return i;
    }
    return -1;
}

// Scrolls as little as possible. Callers repaint themselves, as only the offset and the bar change
// here.
void TListBox::ScrollIntoView(int index)
{
    const QWidget* viewport = ClientWidget();
    const int h0 = viewport ? viewport->height() : std::max(0, Height() - 2 * list_border);
    const int top = ItemTop(index);
    const int bottom = top + HeightOf(index);
    if (top < scroll_y_)
        scroll_y_ = top;
    else if (bottom > scroll_y_ + h0)
        scroll_y_ = std::min(top, bottom - h0);
    UpdateScrollBar();
}

// The -1 that ItemAtPos gives for empty space is ignored, so such a click keeps the selection.
// Click comes last, so its handler already sees the new index.
void TListBox::SelectByUser(int index)
{
    if (index < 0 || index >= Count() || index == item_index_)
        return;
    item_index_ = index;
    ScrollIntoView(index);
    Invalidate();
    // Every change of the selection, by mouse or keyboard.
    Click();
}

void TListBox::DrawItem(TCanvas* canvas, int index, const TRect& r, TOwnerDrawState state)
{
    canvas->Font()->Assign(Font());
    canvas->Brush()->SetColor(Color());
    canvas->Brush()->SetStyle(bsSolid);
    if (state.Contains(odSelected)) {
        canvas->Brush()->SetColor(clHighlight);
        canvas->Font()->SetColor(clHighlightText);
    }
    // With lbStandard a draw handler is ignored even if one is set. Otherwise the handler replaces
    // both the background fill and the text, but not the focus rectangle below.
    if (style_ != lbStandard && on_draw_item_) {
        on_draw_item_(this, index, r, state);
    } else {
        canvas->FillRect(r);
        canvas->TextOut(r.Left + 2, r.Top, Items()->Strings(index));
    }
    if (state.Contains(odFocused))
        canvas->DrawFocusRect(r);
}

void TListBox::PaintWindow(TCanvas* canvas)
{
    const QWidget* viewport = ClientWidget();
    const TRect all = Rect(0, 0, viewport ? viewport->width() : 0, viewport ? viewport->height() : 0);
    canvas->Brush()->SetColor(Color());
    canvas->Brush()->SetStyle(bsSolid);
    canvas->FillRect(all);
    const bool focused = Widget() != nullptr && Widget()->hasFocus();
    // The focus mark sits on the selected item, or on the first one while none is selected.
    const int caret = item_index_ >= 0 ? item_index_ : 0;
    // An empty focused list has no item to carry the mark, so a row of ItemHeight at the top, cut
    // to the viewport, shows the focus.
    if (focused && Count() == 0) {
        canvas->DrawFocusRect(Rect(0, 0, all.Right, std::min(all.Bottom, item_height_)));
        return;
    }
    // Only rows in view are drawn: from the first one partly visible to the first that starts at
    // or below the bottom edge.
    for (int i = TopIndex(); i < Count(); ++i) {
        const TRect r = ItemRect(i);
        if (r.Top >= all.Bottom)
            break;
        TOwnerDrawState state;
        if (i == item_index_)
            state.Include(odSelected);
        if (focused && i == caret)
            state.Include(odFocused);
        if (!Enabled())
            state.Include(odDisabled);
        SafeCall([&] { DrawItem(canvas, i, r, state); }, this);
    }
}

void TListBox::PaintItemTo(TBitmap* target, int index, const TRect& r, bool selected, bool focused)
{
    if (target == nullptr || index < 0 || index >= Count())
        return;
    QImage& img = BitmapImage(target);
    {
        // The inner block ends the painter before BitmapChanged is called. Detach is declared
        // after the painter, so it is destroyed first and the canvas lets go of the painter while
        // that still exists, even if drawing throws.
        QPainter painter(&img);
        TCanvas* c = Canvas();
        CanvasAttachPainter(c, &painter, QPoint(0, 0), QRect(0, 0, img.width(), img.height()));
        struct Detach {
            TCanvas* c;
            ~Detach() { CanvasDetachPainter(c); }
        } detach{c};
        TOwnerDrawState state;
        if (selected)
            state.Include(odSelected);
        if (focused)
            state.Include(odFocused);
        DrawItem(c, index, r, state);
    }
    BitmapChanged(target);
}

bool TListBox::KeyDown(std::uint16_t key, TShiftState)
{
    if (Count() == 0)
        return false;
    const QWidget* viewport = ClientWidget();
    // A page is counted in ItemHeight units in every style, 93 / 16 being 5, and is at least one
    // item.
    const int page = std::max(1, (viewport ? viewport->height() : item_height_) / std::max(1, item_height_));
    int i = item_index_;
    switch (key) {
    // With nothing selected, each movement key but End goes to the first item. Steps past either
    // end are caught by the clamp below.
    case VkUp: i = i < 0 ? 0 : i - 1; break;
    case VkDown: i = i < 0 ? 0 : i + 1; break;
    case VkHome: i = 0; break;
    case VkEnd: i = Count() - 1; break;
    case VkPrior: i = i < 0 ? 0 : i - page; break;
    case VkNext: i = i < 0 ? 0 : i + page; break;
    default: return false;
    }
    SelectByUser(std::clamp(i, 0, Count() - 1));
    return true;
}

// Items a page shows in full from the top item on (at least one).
int TListBox::ItemsPerPage() const
{
    const QWidget* viewport = ClientWidget();
    const int h0 = viewport ? viewport->height() : std::max(0, Height() - 2 * list_border);
    int n = 0, used = 0;
    // Adds up real heights, unlike the page in KeyDown: five items of 16 use 80 of 93 pixels and a
    // sixth would need 96, so the result is 5.
    for (int i = TopIndex(); i < Count(); ++i) {
        used += HeightOf(i);
        if (used > h0)
            break;
        ++n;
    }
    return std::max(1, n);
}

bool TListBox::DoMouseWheel(TShiftState shift, int delta, TPoint, bool horizontal)
{
    // Ctrl+wheel is left to the window (zooming), the tilt has nothing to move here.
    if (horizontal || shift.Contains(ssCtrl) || !Enabled() || Count() == 0 || ContentHeight() <= ClientWidget()->height())
        return false;
    // Fine-grained wheels send parts of the 120 that make a notch, so the remainder is kept with
    // its sign: three deltas of -50 add up to -150, which gives one notch down over the three
    // calls and leaves -30.
    wheel_rest_ += delta;
    const int notches = wheel_rest_ / 120;
    wheel_rest_ %= 120;
    if (notches == 0)
        return true;
    // The desktop's lines a notch (three by default), never a whole page.
    const int lines = std::max(1, QApplication::wheelScrollLines());
    // One notch moves at most a page less one item, so a row stays in view for orientation: with
    // five per page, a setting of 10 lines moves 4.
    const int step = std::clamp(lines, 1, std::max(1, ItemsPerPage() - 1));
    // A positive delta turns towards the start, hence the minus. Scrolling goes from item top to
    // item top, except at the end, where UpdateScrollBar clamps the offset.
    const int top = std::clamp(TopIndex() - notches * step, 0, Count() - 1);
    scroll_y_ = ItemTop(top);
    UpdateScrollBar();
    Invalidate();
    return true;
}

void TListBox::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    TControl::MouseDown(button, shift, x, y);
    mouse_pressed_ = false;   // OnClick means a change of the selection here
    // A press flagged as a double click leaves the selection alone.
    if (button == mbLeft && !shift.Contains(ssDouble))
        SelectByUser(ItemAtPos(Point(x, y)));
}

void TListBox::MouseMove(TShiftState shift, int x, int y)
{
    TControl::MouseMove(shift, x, y);
    // Dragging with the left button moves the selection along; outside the viewport ItemAtPos
    // gives -1 and the last item stays selected.
    if (shift.Contains(ssLeft))
        SelectByUser(ItemAtPos(Point(x, y)));
}

void TListBox::ColorChanged()
{
    Invalidate();
}

void TListBox::FontChanged()
{
    TWinControl::FontChanged();
    // A full update rather than a repaint, since a measure handler may base its heights on the
    // font.
    ItemsChanged();
}

// ItemIndex takes effect only if the items are already there; before that the index is out of
// range and SetItemIndex selects nothing.
bool TListBox::SetLayoutProperty(const std::string& name, const TLayoutValue& v, TLayoutContext& ctx)
{
    if (name == "Style")
        SetStyle(static_cast<TListBoxStyle>(v.AsEnum({"lbStandard", "lbOwnerDrawFixed", "lbOwnerDrawVariable"})));
    else if (name == "ItemHeight")
        SetItemHeight(v.AsInt());
    else if (name == "ItemIndex")
        SetItemIndex(v.AsInt());
    else if (name == "OnDrawItem")
        SetOnDrawItem(ctx.Event<TDrawItemEvent>(v));
    else if (name == "OnMeasureItem")
        SetOnMeasureItem(ctx.Event<TMeasureItemEvent>(v));
    else
        return TWinControl::SetLayoutProperty(name, v, ctx);
    return true;
}
