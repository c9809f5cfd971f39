// Standard controls: label, button, edit, list box.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "vcl/controls.h"

enum TTextLayout { tlTop, tlCenter, tlBottom };

// Text on the parent's surface; opaque (filled with Color) unless Transparent.
class TLabel : public TGraphicControl {
public:
    explicit TLabel(TComponent* AOwner);

    bool AutoSize() const { return auto_size_; }
    void SetAutoSize(bool v);
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool v);
    TTextLayout Layout() const { return layout_; }
    void SetLayout(TTextLayout l);
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment a);
    bool WordWrap() const { return word_wrap_; }
    void SetWordWrap(bool v);
    // '&' marks the access key (drawn underlined); "&&" is a plain '&'.
    bool ShowAccelChar() const { return show_accel_char_; }
    void SetShowAccelChar(bool v);

    bool SetLayoutProperty(const std::string& name, const TLayoutValue& v, TLayoutContext& ctx) override;

protected:
    void Paint() override;
    void AdjustSize() override;
    void TextChanged() override;
    void FontChanged() override;

private:
    bool auto_size_ = true;
    bool transparent_ = false;
    TTextLayout layout_ = tlTop;
    TAlignment alignment_ = taLeftJustify;
    bool word_wrap_ = false;
    bool show_accel_char_ = true;
};

// A push button; pressing it fires OnClick and sets the window's ModalResult to its own.
class TButton : public TWinControl {
public:
    explicit TButton(TComponent* AOwner);

    TModalResult ModalResult() const { return modal_result_; }
    void SetModalResult(TModalResult r) { modal_result_ = r; }
    bool Default() const { return default_; }
    void SetDefault(bool v);
    bool Cancel() const { return cancel_; }
    void SetCancel(bool v) { cancel_ = v; }
    void Click() override;

    bool SetLayoutProperty(const std::string& name, const TLayoutValue& v, TLayoutContext& ctx) override;

protected:
    void TextChanged() override;

private:
    TModalResult modal_result_ = mrNone;
    bool default_ = false;
    bool cancel_ = false;
};

// A one-line text box. OnChange fires on every change of the text, typed or set.
class TEdit : public TWinControl {
public:
    explicit TEdit(TComponent* AOwner);
    bool ReadOnly() const { return read_only_; }
    void SetReadOnly(bool v);
    int MaxLength() const { return max_length_; }
    void SetMaxLength(int n);
    void SelectAll();
    void SetOnChange(TNotifyEvent f) { on_change_ = std::move(f); }
    bool SetLayoutProperty(const std::string& name, const TLayoutValue& v, TLayoutContext& ctx) override;

    // Bridge from the widget.
    void HandleTextEdited(const std::string& text);

protected:
    void TextChanged() override;
    virtual void Change();

private:
    bool read_only_ = false;
    int max_length_ = 0;
    bool updating_ = false;
    TNotifyEvent on_change_;
};

enum TListBoxStyle { lbStandard, lbOwnerDrawFixed, lbOwnerDrawVariable };
enum TOwnerDrawStateItem { odSelected, odGrayed, odDisabled, odChecked, odFocused, odDefault };
using TOwnerDrawState = TSet<TOwnerDrawStateItem>;
using TDrawItemEvent = std::function<void(TWinControl* Control, int Index, TRect Rect, TOwnerDrawState State)>;
using TMeasureItemEvent = std::function<void(TWinControl* Control, int Index, int& Height)>;

// A list of strings with objects, one selectable item, painted item by item top to bottom.
// Owner-drawn styles call OnDrawItem with Canvas() attached to the item: before the call the
// canvas font is the list's font and the brush the list's Color, for a selected item brush
// clHighlight and font colour clHighlightText; after it the focus rectangle is drawn over a
// focused item. lbOwnerDrawVariable asks OnMeasureItem for each height (ItemHeight without it).
class TListBox : public TWinControl {
public:
    explicit TListBox(TComponent* AOwner);
    ~TListBox() override;

    TStrings* Items() { return items_.get(); }
    int ItemIndex() const { return item_index_; }
    // -1 selects nothing; an index out of range selects nothing too. Fires no OnClick.
    void SetItemIndex(int i);
    int Count() const { return items_->Count(); }
    void Clear() { items_->Clear(); }
    TListBoxStyle Style() const { return style_; }
    void SetStyle(TListBoxStyle s);
    int ItemHeight() const { return item_height_; }
    void SetItemHeight(int h);
    int TopIndex() const;
    void SetTopIndex(int i);
    // Item rectangle in client coordinates (as scrolled now); empty for a bad index.
    TRect ItemRect(int index) const;
    // Item at a client point, or -1.
    int ItemAtPos(TPoint p) const;
    TCanvas* Canvas() { return SurfaceCanvas(); }
    bool Sorted() const { return false; }

    void SetOnDrawItem(TDrawItemEvent f) { on_draw_item_ = std::move(f); }
    void SetOnMeasureItem(TMeasureItemEvent f) { on_measure_item_ = std::move(f); }

    // Paints item `index` into r of `target` exactly as the list does on screen: Canvas() is
    // attached to the bitmap for the call (platform-internal, for tests that check the drawing
    // pixel by pixel).
    void PaintItemTo(TBitmap* target, int index, const TRect& r, bool selected, bool focused);

    bool SetLayoutProperty(const std::string& name, const TLayoutValue& v, TLayoutContext& ctx) override;

    // Bridges from the widget.
    void HandleScroll(int value);
    int ScrollPosition() const { return scroll_y_; }

protected:
    void PaintWindow(TCanvas* canvas) override;
    bool KeyDown(std::uint16_t key, TShiftState shift) override;
    bool DoMouseWheel(TShiftState shift, int delta, TPoint screenPos, bool horizontal) override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseMove(TShiftState shift, int x, int y) override;
    void Resized() override;
    void ColorChanged() override;
    void FontChanged() override;
    void ChangeScale(int m, int d) override;

private:
    class TListItems;
    void ItemsChanged();
    void MeasureItems();
    void UpdateScrollBar();
    void ScrollIntoView(int index);
    void SelectByUser(int index);
    int ItemTop(int index) const;
    int ItemsPerPage() const;
    int HeightOf(int index) const;
    int ContentHeight() const;
    void DrawItem(TCanvas* canvas, int index, const TRect& r, TOwnerDrawState state);

    std::unique_ptr<TStrings> items_;
    std::vector<int> heights_;   // per item, lbOwnerDrawVariable only
    int item_index_ = -1;
    TListBoxStyle style_ = lbStandard;
    int item_height_ = 16;
    int scroll_y_ = 0;
    int wheel_rest_ = 0;   // part of a notch not yet scrolled (fine-grained wheels)
    TDrawItemEvent on_draw_item_;
    TMeasureItemEvent on_measure_item_;
};
