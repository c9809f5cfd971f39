// Windows: made from their layout, shown modeless or modal, closed and released.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "vcl/controls.h"
#include "vcl/layout.h"

enum TCloseAction { caNone, caHide, caFree, caMinimize };
using TCloseEvent = std::function<void(TObject* Sender, TCloseAction& Action)>;
using TCloseQueryEvent = std::function<void(TObject* Sender, bool& CanClose)>;


enum TBorderIcon { biSystemMenu, biMinimize, biMaximize, biHelp };
using TBorderIcons = TSet<TBorderIcon>;
enum TPosition {
    poDesigned, poDefault, poDefaultPosOnly, poDefaultSizeOnly, poScreenCenter, poDesktopCenter,
    poMainFormCenter, poOwnerFormCenter
};
enum TWindowState { wsNormal, wsMinimized, wsMaximized };

// A window. Made in two phases: the constructor binds fields and handlers by name, then
// InitializeForm() reads the layout resource :/res/RCDATA/<name>, scales the window to the
// screen and runs OnCreate. Application->CreateForm and NewForm do both.
class TForm : public TWinControl {
public:
    // layoutResourceName nullptr: a window without a layout.
    TForm(TComponent* AOwner, const char* layoutResourceName);
    explicit TForm(TComponent* AOwner) : TForm(AOwner, nullptr) {}
    ~TForm() override;

    void InitializeForm();
    // The same from layout text (tests, tools); the window's name in messages is the resource name.
    void InitializeFormFromText(const std::string& layoutText);
    const std::string& LayoutName() const { return layout_name_; }

    // Binds a field to the layout component of that name; the field's type makes the component.
    template <typename T>
    void BindComponent(const std::string& name, T*& field)
    {
        static_assert(std::is_base_of_v<TComponent, T>, "only components can be bound");
        TLayoutBindings::Field f;
        f.name = name;
        f.type = typeid(T);
        if constexpr (!std::is_abstract_v<T> && std::is_constructible_v<T, TComponent*>)
            f.create = [](TComponent* owner) -> TComponent* { return new T(owner); };
        T** slot = &field;
        f.assign = [slot](TComponent* c) {
            T* t = dynamic_cast<T*>(c);
            if (t == nullptr)
                return false;
            *slot = t;
            return true;
        };
        bindings_.fields.push_back(std::move(f));
    }
    // Binds a method as the handler `name`; its signature decides which events it fits.
    template <typename C, typename R, typename... A>
    void BindEvent(const std::string& name, C* object, R (C::*method)(A...))
    {
        BindHandler(name, std::function<R(A...)>([object, method](A... a) { return (object->*method)(a...); }));
    }
    template <typename R, typename... A>
    void BindHandler(const std::string& name, std::function<R(A...)> f)
    {
        bindings_.handlers[TLayoutContext::Lower(name)] = std::any(std::move(f));
    }

    void SetCaption(const std::string& s) { TControl::SetCaption(s); }
    TRect ClientRect() const override;
    void SetClientWidth(int w) override;
    void SetClientHeight(int h) override;
    void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;

    TFormBorderStyle BorderStyle() const { return border_style_; }
    void SetBorderStyle(TFormBorderStyle b);
    TBorderIcons BorderIcons() const { return border_icons_; }
    void SetBorderIcons(TBorderIcons b);
    TPosition Position() const { return position_; }
    void SetPosition(TPosition p) { position_ = p; }
    TWindowState WindowState() const { return window_state_; }
    void SetWindowState(TWindowState s);
    int PixelsPerInch() const { return pixels_per_inch_; }
    void SetPixelsPerInch(int ppi) { pixels_per_inch_ = ppi; }
    int TextHeight() const { return text_height_; }
    void SetTextHeight(int h) { text_height_ = h; }
    // Window icon from the icon resource of that name; "" for the application's icon.
    const std::string& Icon() const { return icon_; }
    void SetIcon(const std::string& resourceName);
    bool KeyPreview() const { return key_preview_; }
    void SetKeyPreview(bool v) { key_preview_ = v; }

    void SetVisible(bool v) override;
    void Show() override;
    void Hide() override;
    // Shows the window modally (other windows take no input), runs an event loop until
    // ModalResult is set or the window is closed, hides it and returns ModalResult.
    TModalResult ShowModal();
    bool Modal() const { return modal_; }
    TModalResult ModalResult() const { return modal_result_; }
    void SetModalResult(TModalResult r);
    // Runs OnCloseQuery and OnClose; hides the window, or ends the application's loop for the
    // main window, or ends ShowModal with mrCancel for a modal one.
    void Close();
    // Destroys the window later, when a posted message is handled (ProcessMessages, Run).
    void Release();
    bool Active() const;
    void BringToFront();

    // The client area: drawing paints on it at once; reading copies what the window shows,
    // child windows included.
    TCanvas* Canvas();

    void SetOnCreate(TNotifyEvent f) { on_create_ = std::move(f); }
    void SetOnShow(TNotifyEvent f) { on_show_ = std::move(f); }
    void SetOnHide(TNotifyEvent f) { on_hide_ = std::move(f); }
    void SetOnClose(TCloseEvent f) { on_close_ = std::move(f); }
    void SetOnCloseQuery(TCloseQueryEvent f) { on_close_query_ = std::move(f); }
    void SetOnDestroy(TNotifyEvent f) { on_destroy_ = std::move(f); }
    void SetOnActivate(TNotifyEvent f) { on_activate_ = std::move(f); }
    void SetOnDeactivate(TNotifyEvent f) { on_deactivate_ = std::move(f); }
    void SetOnResize(TNotifyEvent f) { on_resize_ = std::move(f); }
    void SetOnPaint(TNotifyEvent f) { on_paint_ = std::move(f); }

    bool SetLayoutProperty(const std::string& name, const TLayoutValue& v, TLayoutContext& ctx) override;
    // Runs OnDestroy (once) while the derived window is still whole.
    void BeforeDestruction() override;

    // Bridges from the window's events.
    void HandleCloseRequest();
    void HandleActivate(bool active);
    void HandleWindowGeometry();

    // The button that Enter / Escape press (Default / Cancel buttons), for the key bridge.
    TControl* DefaultControl() const;
    TControl* CancelControl() const;

protected:
    void PaintWindow(TCanvas* canvas) override;
    void ApplyGeometry() override;
    void TextChanged() override;
    bool KeyDown(std::uint16_t key, TShiftState shift) override;
    void Resized() override;
    void ChangeScale(int m, int d) override;

private:
    friend class TLayoutContext;
    friend void ReadLayout(TForm*, const std::string&, const std::string&, TLayoutBindings&);
    void ReadAndCreate(const std::string& text);
    void ScaleToScreen();
    void ApplyLayoutOuterSize();
    void ApplyWindowFlags();
    void PlaceOnFirstShow();
    void DoShow();
    void DoHide();
    void DoCreate();
    bool CloseQuery();
    void DoClose(TCloseAction& action);

    std::string layout_name_;
    TLayoutBindings bindings_;
    int client_width_ = 0;
    int client_height_ = 0;
    void* modal_loop_ = nullptr;   // the running QEventLoop of ShowModal
    TFormBorderStyle border_style_ = bsSizeable;
    TBorderIcons border_icons_{biSystemMenu, biMinimize, biMaximize};
    TPosition position_ = poDesigned;
    TWindowState window_state_ = wsNormal;
    int pixels_per_inch_ = 96;
    int text_height_ = 0;
    bool layout_has_ppi_ = false;
    int layout_outer_w_ = -1, layout_outer_h_ = -1;   // Width / Height as the layout gives them
    std::string icon_;
    bool key_preview_ = false;
    bool placed_ = false;
    bool modal_ = false;
    bool destroy_done_ = false;
    bool shown_once_ = false;
    TModalResult modal_result_ = mrNone;
    std::unique_ptr<TCanvas> window_canvas_;
    TNotifyEvent on_create_, on_show_, on_hide_, on_destroy_, on_activate_, on_deactivate_;
    TNotifyEvent on_resize_, on_paint_;
    TCloseEvent on_close_;
    TCloseQueryEvent on_close_query_;
};

// A window made directly (not through CreateForm): constructed, then initialised; on a throw it
// is deleted and the error passed on.
template <typename T>
T* NewForm(TComponent* owner)
{
    T* f = new T(owner);
    try {
        f->InitializeForm();
    } catch (...) {
        delete f;
        throw;
    }
    return f;
}
