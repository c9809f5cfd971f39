// Windows.
#include "vcl/form.h"

#include <algorithm>

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFile>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QWindow>

#include "vcl/canvas_backend.h"
#include "vcl/controls_p.h"
#include "vcl/forms.h"
#include "vcl/stdctrls.h"
#include "vcl/taskwindows.h"

namespace {

// The window's own widget: the client area of a top-level window.
class TFormWidget : public TControlSurface {
public:
    // The base keeps its own control pointer, while this typed one reaches the form's handlers.
    // Each override tests control before it touches form, so an event that arrives while control
    // is null leaves the form alone.
    explicit TFormWidget(TForm* f) : TControlSurface(f), form(f) {}
    TForm* form;

protected:
    void closeEvent(QCloseEvent* e) override
    {
        // The window decides itself (OnCloseQuery, OnClose, main window or not).
        e->ignore();
        if (control != nullptr)
            form->HandleCloseRequest();
    }
    void moveEvent(QMoveEvent* e) override
    {
        QWidget::moveEvent(e);
        if (control != nullptr)
            form->HandleWindowGeometry();
    }
    void changeEvent(QEvent* e) override
    {
        QWidget::changeEvent(e);
        if (control != nullptr && e->type() == QEvent::ActivationChange)
            form->HandleActivate(isActiveWindow());
    }
};

// Gives what the frame adds to the client area: a 320x240 client inside a 328x270 frame yields
// 8x30. Until the native window exists there is no frame to measure, so the result is 0x0 and
// outer and client sizes are equal for the time being.
QSize FrameExtra(const QWidget* w)
{
    if (w == nullptr || !w->isWindow() || !w->testAttribute(Qt::WA_WState_Created))
        return QSize(0, 0);
    const QRect fg = w->frameGeometry();
    const QRect g = w->geometry();
    return QSize(std::max(0, fg.width() - g.width()), std::max(0, fg.height() - g.height()));
}

// Walks depth first and hands a control to f before that control's own children. The count is read
// again at each step, so callers that change controls on the way first collect them in a list.
void ForEachControl(TWinControl* parent, const std::function<void(TControl*)>& f)
{
    for (int i = 0; i < parent->ControlCount(); ++i) {
        TControl* c = parent->Controls(i);
        f(c);
        if (auto* w = dynamic_cast<TWinControl*>(c))
            ForEachControl(w, f);
    }
}

void UpdateTabChains(TWinControl* parent)
{
    for (int i = 0; i < parent->ControlCount(); ++i)
        if (auto* w = dynamic_cast<TWinControl*>(parent->Controls(i))) {
            // Writing the same value back looks idle, but it runs SetTabOrder again now that the
            // layout has been read and all siblings exist.
            w->SetTabOrder(w->TabOrder());
            UpdateTabChains(w);
        }
}

} // namespace

TForm::TForm(TComponent* AOwner, const char* layoutResourceName)
    : TWinControl(AOwner, nullptr), layout_name_(layoutResourceName ? layoutResourceName : "")
{
    // Must come before ApplyWindowFlags and ApplyGeometry, which both work on Widget(). The base
    // was given no parent, and this widget becomes the top-level window.
    ReplaceWidget(new TFormWidget(this));
    visible_ = false;
    color_ = clBtnFace;
    client_width_ = 320;
    client_height_ = 240;
    width_ = client_width_;
    height_ = client_height_;
    // Qt must not delete the widget on close: its lifetime follows the form, which may be shown
    // again after Hide.
    Widget()->setAttribute(Qt::WA_DeleteOnClose, false);
    ApplyWindowFlags();
    ApplyGeometry();
    if (Application != nullptr)
        Application->RegisterForm(this);
}

TForm::~TForm()
{
    if (Application != nullptr)
        Application->UnregisterForm(this);
    if (modal_loop_ != nullptr)
        static_cast<QEventLoop*>(modal_loop_)->quit();
    // The canvas's read source captures this, so it is detached before the form's members go away.
    if (window_canvas_)
        CanvasSetReadSource(window_canvas_.get(), nullptr);
}

void TForm::BeforeDestruction()
{
    // The flag is set before the handler runs, so a handler that leads back here does not run
    // OnDestroy a second time.
    if (destroy_done_)
        return;
    destroy_done_ = true;
    if (on_destroy_)
        on_destroy_(this);
}

void TForm::InitializeForm()
{
    // Without a layout there is nothing to read or scale, so the sizes from the constructor stand
    // and only OnCreate runs.
    if (layout_name_.empty()) {
        DoCreate();
        return;
    }
    QFile f(QStringLiteral(":/res/RCDATA/") + QString::fromStdString(layout_name_));
    if (!f.open(QIODevice::ReadOnly))
        throw EResNotFound("Resource " + layout_name_ + " not found");
    const QByteArray bytes = f.readAll();
    ReadAndCreate(std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

void TForm::InitializeFormFromText(const std::string& layoutText)
{
    // The name is needed here only as a label passed to ReadLayout; no resource is looked up.
    if (layout_name_.empty())
        layout_name_ = "TFORM";
    ReadAndCreate(layoutText);
}

// The order matters. Outer sizes can be resolved only after all properties are read, because
// BorderStyle or PixelsPerInch may follow Width in the text. Scaling then works on the true client
// size, alignment on the scaled sizes, and OnCreate comes last so that its handler sees the
// finished window.
void TForm::ReadAndCreate(const std::string& text)
{
    ReadLayout(this, text, layout_name_, bindings_);
    ApplyLayoutOuterSize();
    ScaleToScreen();
    Realign();
    // The form itself was aligned just before, and the walk goes from parents to children, so a
    // container has its final size before its own children are laid out.
    ForEachControl(this, [](TControl* c) {
        if (auto* w = dynamic_cast<TWinControl*>(c))
            w->Realign();
    });
    UpdateTabChains(this);
    DoCreate();
}

void TForm::DoCreate()
{
    // An error here fails the creation: the window would lack its initial state.
    if (on_create_)
        on_create_(this);
}

namespace {

// The frame the designed platform puts around a window's client area (classic look) at ppi:
// the sizing or fixed border on each side, and the caption, normal or small, scaled with ppi.
QSize DesignedFrame(TFormBorderStyle style, int ppi)
{
    // Only the caption grows with the resolution; the borders stay 3 or 4 pixels a side. At 192
    // ppi a bsSingle frame is 6 wide and 6 + 38 = 44 high.
    const int caption = MulDiv(19, ppi, 96);
    const int small_caption = MulDiv(16, ppi, 96);
    switch (style) {
    case bsNone: return QSize(0, 0);
    case bsSingle:
    case bsDialog: return QSize(2 * 3, 2 * 3 + caption);
    case bsSizeable: return QSize(2 * 4, 2 * 4 + caption);
    case bsToolWindow: return QSize(2 * 3, 2 * 3 + small_caption);
    case bsSizeToolWin: return QSize(2 * 4, 2 * 4 + small_caption);
    }
    return QSize(0, 0);
}

} // namespace

// A layout's Width and Height are the outer size at its own resolution: the client area is
// what the designed frame leaves of it.
void TForm::ApplyLayoutOuterSize()
{
    // A sizeable window at 96 ppi with Width 400 and Height 300 gets a client area of 392 x 273
    // (300 - 8 - 19). A stored value of -1 means the layout gave no outer size on that axis, or
    // gave a client size after it, and the client size is then left as it is.
    const QSize frame = DesignedFrame(border_style_, pixels_per_inch_ > 0 ? pixels_per_inch_ : 96);
    if (layout_outer_w_ >= 0)
        SetClientWidth(std::max(0, layout_outer_w_ - frame.width()));
    if (layout_outer_h_ >= 0)
        SetClientHeight(std::max(0, layout_outer_h_ - frame.height()));
}

void TForm::ScaleToScreen()
{
    // Scaling needs both the design resolution and the design text height. If the layout lacks
    // either one, the window keeps its sizes as read.
    if (!layout_has_ppi_ || text_height_ <= 0)
        return;
    const int screen_ppi = Screen != nullptr ? Screen->PixelsPerInch() : 96;
    if (pixels_per_inch_ > 0 && pixels_per_inch_ != screen_ppi) {
        const int from = pixels_per_inch_;
        // Works for negative heights too: -11 designed at 96 ppi becomes -22 on a 192 ppi screen.
        auto scaleFont = [&](TFont* f) { f->SetHeight(MulDiv(f->Height(), screen_ppi, from)); };
        // Only controls with a font of their own are scaled one by one; those with ParentFont take
        // theirs from the parent and would otherwise risk being scaled twice. The list is made
        // before the form's font changes, so the choice rests on the state the layout left.
        std::vector<TControl*> own;
        ForEachControl(this, [&](TControl* c) {
            if (!c->ParentFont())
                own.push_back(c);
        });
        scaleFont(Font());
        for (TControl* c : own)
            scaleFont(c->Font());
    }
    // Positions and sizes follow the measured text height, not the ppi ratio. It is measured after
    // the fonts were scaled: if the layout says 13 and the font now measures 26, everything is
    // multiplied by 26/13.
    const int th = FontLineMetrics(Font()).height;
    if (th > 0 && th != text_height_)
        ChangeScale(th, text_height_);
    // From here on both values describe the screen, so another call would find them equal to its
    // own measurements and scale nothing again.
    pixels_per_inch_ = screen_ppi;
    text_height_ = th;
}

void TForm::ChangeScale(int m, int d)
{
    // The controls are collected first, so nothing that happens during scaling can disturb the
    // walk. The list holds every level, so each control is told directly.
    std::vector<TControl*> all;
    ForEachControl(this, [&](TControl* c) { all.push_back(c); });
    for (TControl* c : all)
        c->ChangeScale(m, d);
    // The client size comes last because setting it realigns the children, which by then have
    // their new sizes. With 26/13 a client width of 320 becomes 640.
    SetClientWidth(MulDiv(client_width_, m, d));
    SetClientHeight(MulDiv(client_height_, m, d));
}

TRect TForm::ClientRect() const
{
    return Rect(0, 0, client_width_, client_height_);
}

void TForm::SetClientWidth(int w)
{
    // Negative widths become 0. The outer width is derived from the client width, so before the
    // native window exists the two are the same.
    client_width_ = std::max(0, w);
    width_ = client_width_ + FrameExtra(Widget()).width();
    ApplyGeometry();
    Realign();
}

void TForm::SetClientHeight(int h)
{
    client_height_ = std::max(0, h);
    height_ = client_height_ + FrameExtra(Widget()).height();
    ApplyGeometry();
    Realign();
}

void TForm::SetBounds(int ALeft, int ATop, int AWidth, int AHeight)
{
    // The arguments are outer sizes, but the client size is what gets applied to the widget. The
    // outer size is computed back from the clamped client: a width of 5 with a frame of 8 gives
    // client 0 and width 8, so width_ and client_width_ stay consistent.
    const QSize extra = FrameExtra(Widget());
    left_ = ALeft;
    top_ = ATop;
    client_width_ = std::max(0, AWidth - extra.width());
    client_height_ = std::max(0, AHeight - extra.height());
    width_ = client_width_ + extra.width();
    height_ = client_height_ + extra.height();
    ApplyGeometry();
    Realign();
}

void TForm::ApplyGeometry()
{
    QWidget* w = Widget();
    if (w == nullptr)
        return;
    // Qt's move() places the outer frame, whereas its resize calls take the size without the
    // frame. That is why left_ and top_ go with client_width_ and client_height_ here.
    w->move(left_, top_);
    const bool fixed = border_style_ == bsNone || border_style_ == bsSingle || border_style_ == bsDialog ||
                       border_style_ == bsToolWindow;
    if (fixed) {
        w->setFixedSize(client_width_, client_height_);
    } else {
        // An earlier setFixedSize leaves equal minimum and maximum sizes behind. They must be
        // lifted before resize, or a window that changed to a sizeable border would stay stuck at
        // its old size.
        w->setMinimumSize(0, 0);
        w->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        w->resize(client_width_, client_height_);
    }
}

void TForm::Resized()
{
    QWidget* w = Widget();
    if (w != nullptr) {
        // Here the widget is the source and the fields follow, the reverse of ApplyGeometry.
        // Nothing is applied back to the widget, since it already has this size. Children are
        // aligned before OnResize, so the handler sees them in place.
        client_width_ = w->width();
        client_height_ = w->height();
        const QSize extra = FrameExtra(w);
        width_ = client_width_ + extra.width();
        height_ = client_height_ + extra.height();
    }
    Realign();
    if (on_resize_)
        on_resize_(this);
}

void TForm::HandleWindowGeometry()
{
    QWidget* w = Widget();
    // A hidden window keeps the position the program set; only a visible one reports where the
    // user has moved it. The frame is measured again as well, because it may have appeared since
    // the client size was set.
    if (w == nullptr || !w->isVisible())
        return;
    const QPoint p = w->pos();
    left_ = p.x();
    top_ = p.y();
    const QSize extra = FrameExtra(w);
    width_ = client_width_ + extra.width();
    height_ = client_height_ + extra.height();
}

void TForm::SetBorderStyle(TFormBorderStyle b)
{
    border_style_ = b;
    ApplyWindowFlags();
    ApplyGeometry();
}

void TForm::SetBorderIcons(TBorderIcons b)
{
    border_icons_ = b;
    ApplyWindowFlags();
}

void TForm::ApplyWindowFlags()
{
    QWidget* w = Widget();
    if (w == nullptr)
        return;
    // Qt hides a window when its flags are set, so visibility is noted first and the window is
    // shown again afterwards.
    const bool wasVisible = w->isVisible();
    Qt::WindowFlags f;
    switch (border_style_) {
    case bsToolWindow:
    case bsSizeToolWin:
        f = Qt::Tool;
        break;
    case bsDialog:
        f = Qt::Dialog;
        break;
    default:
        f = Qt::Window;
        break;
    }
    if (border_style_ == bsNone) {
        f |= Qt::FramelessWindowHint;
    } else {
        // CustomizeWindowHint switches off the default decorations, so just the buttons added
        // below are requested.
        f |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
        if (border_icons_.Contains(biSystemMenu))
            f |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        // Dialog and tool frames get no minimise or maximise button whatever BorderIcons holds. On
        // the others both also need biSystemMenu, and maximise needs a sizeable border, so a
        // bsSingle window can have minimise but not maximise.
        const bool small = border_style_ == bsDialog || border_style_ == bsToolWindow || border_style_ == bsSizeToolWin;
        if (!small && border_icons_.Contains(biSystemMenu) && border_icons_.Contains(biMinimize))
            f |= Qt::WindowMinimizeButtonHint;
        if (!small && border_icons_.Contains(biSystemMenu) && border_icons_.Contains(biMaximize) &&
            border_style_ == bsSizeable)
            f |= Qt::WindowMaximizeButtonHint;
        if (border_icons_.Contains(biHelp))
            f |= Qt::WindowContextHelpButtonHint;
    }
    w->setWindowFlags(f);
    if (wasVisible)
        w->show();
}

void TForm::SetWindowState(TWindowState s)
{
    window_state_ = s;
    QWidget* w = Widget();
    // Before the window is visible the state is only remembered; Show picks the matching show call
    // later.
    if (w == nullptr || !w->isVisible())
        return;
    if (s == wsMinimized)
        w->showMinimized();
    else if (s == wsMaximized)
        w->showMaximized();
    else
        w->showNormal();
}

void TForm::SetIcon(const std::string& resourceName)
{
    icon_ = resourceName;
    const QString path = QStringLiteral(":/res/ICON/") + QString::fromStdString(resourceName);
    // A program built without its resources keeps the toolkit's default icon.
    if (!resourceName.empty() && QFile::exists(path))
        Widget()->setWindowIcon(QIcon(path));
}

void TForm::SetVisible(bool v)
{
    if (v)
        Show();
    else
        Hide();
}

void TForm::PlaceOnFirstShow()
{
    // A window 400 wide on a 1920 wide screen starts at (1920 - 400) / 2 = 760. One larger than
    // the screen is put at the screen's left or top edge, so its caption stays reachable.
    auto screenCentre = [this] {
        QScreen* s = QGuiApplication::primaryScreen();
        const QRect g = s ? s->geometry() : QRect(0, 0, 1024, 768);
        left_ = g.left() + std::max(0, (g.width() - Width()) / 2);
        top_ = g.top() + std::max(0, (g.height() - Height()) / 2);
    };
    switch (position_) {
    case poScreenCenter:
    case poDesktopCenter:
        screenCentre();
        break;
    case poMainFormCenter:
    // An owner that is a form takes precedence for poOwnerFormCenter; otherwise the main window
    // serves both cases. If that is missing or is this very window, the screen is used instead.
    case poOwnerFormCenter: {
        TForm* main = Application != nullptr ? Application->MainForm() : nullptr;
        if (position_ == poOwnerFormCenter)
            if (auto* o = dynamic_cast<TForm*>(Owner()))
                main = o;
        if (main == nullptr || main == this) {
            screenCentre();
            break;
        }
        left_ = std::max(0, main->Left() + (main->Width() - Width()) / 2);
        top_ = std::max(0, main->Top() + (main->Height() - Height()) / 2);
        break;
    }
    // The remaining positions keep left_ and top_ as the layout or the program set them.
    default:
        break;
    }
    ApplyGeometry();
}

void TForm::DoShow()
{
    // An error in OnShow does not stop the showing.
    if (on_show_)
        SafeCall([this] { on_show_(this); }, this);
}

void TForm::DoHide()
{
    if (on_hide_)
        SafeCall([this] { on_hide_(this); }, this);
}

void TForm::Show()
{
    QWidget* w = Widget();
    if (visible_ && w->isVisible()) {
        BringToFront();
        return;
    }
    // Set before OnShow so that a Hide inside the handler takes effect and can be noticed right
    // after it. Nothing is on the screen yet at that point.
    visible_ = true;
    DoShow();
    if (!visible_)
        return;   // OnShow hid it again
    // Placement happens on the first showing only; later ones come back at the position last
    // recorded.
    if (!placed_) {
        placed_ = true;
        PlaceOnFirstShow();
    }
    ApplyGeometry();
    if (window_state_ == wsMinimized)
        w->showMinimized();
    else if (window_state_ == wsMaximized)
        w->showMaximized();
    else
        w->show();
    w->raise();
    w->activateWindow();
    // The native window exists now, so this picks up its real position and outer size.
    HandleWindowGeometry();
    // The first placement may have used the client size as the outer size. With a client width of
    // 400 and a frame of 8 on a 1920 wide screen, the left edge moves from 760 to 756.
    if (!shown_once_) {
        shown_once_ = true;
        // The frame is known only now: place again with the true outer size.
        if (position_ != poDesigned && position_ != poDefault && position_ != poDefaultPosOnly &&
            FrameExtra(w) != QSize(0, 0))
            PlaceOnFirstShow();
    }
}

void TForm::Hide()
{
    if (!visible_)
        return;
    // The flag is cleared first, so a nested Hide returns at once. The geometry must be read
    // before the widget is hidden, since HandleWindowGeometry ignores hidden windows. Leaving the
    // modal loop comes last; ShowModal then finds the window hidden and, without a result, returns
    // mrCancel.
    visible_ = false;
    HandleWindowGeometry();
    Widget()->hide();
    DoHide();
    if (modal_loop_ != nullptr)
        static_cast<QEventLoop*>(modal_loop_)->quit();
}

void TForm::BringToFront()
{
    if (QWidget* w = Widget()) {
        w->raise();
        w->activateWindow();
    }
}

bool TForm::Active() const
{
    return Widget() != nullptr && Widget()->isActiveWindow();
}

void TForm::SetModalResult(TModalResult r)
{
    modal_result_ = r;
    // Setting mrNone stores the value but keeps the loop running. A result set during OnShow finds
    // no loop yet; ShowModal checks for it before it starts one.
    if (modal_ && r != mrNone && modal_loop_ != nullptr)
        static_cast<QEventLoop*>(modal_loop_)->quit();
}

TModalResult TForm::ShowModal()
{
    if (modal_ || visible_)
        throw EInvalidOperation("Cannot make a visible window modal");
    modal_ = true;
    // A result left from an earlier showing would otherwise end this one at once.
    modal_result_ = mrNone;
    // A dialog of the window that was active: kept above it, never minimised away from it, and
    // closing it goes back to it.
    TForm* owner = MakeDialogOfActiveWindow(this);
    if (Application != nullptr)
        Application->EnterModal();
    // Undoes the modal state on every way out, including an exception from a handler. It is
    // declared before the loop and its unregistering guard, so it is destroyed after both, and
    // modal_ holds until the whole exit is done.
    struct Leave {
        TForm* f;
        TForm* owner;
        ~Leave()
        {
            f->modal_ = false;
            f->modal_loop_ = nullptr;
            if (Application != nullptr)
                Application->LeaveModal();
            EndDialog(f, owner);
        }
    } leave{this, owner};

    Show();
    TCloseAction action = caHide;
    QEventLoop loop;
    modal_loop_ = &loop;
    // The list works as a stack with the innermost loop at the back, which HandleActivate relies
    // on to find the window that blocks the others.
    if (Application != nullptr)
        Application->modal_loops_.push_back(&loop);
    struct Unregister {
        QEventLoop* l;
        ~Unregister()
        {
            if (Application != nullptr) {
                auto& v = Application->modal_loops_;
                v.erase(std::remove(v.begin(), v.end(), static_cast<void*>(l)), v.end());
            }
        }
    } unregister{&loop};
    for (;;) {
        // The loop is entered only while there is something to wait for. Qt does not remember a
        // quit() made before exec(), so a result, a Hide or a termination that came earlier must
        // be caught here, or the wait might never end.
        if (modal_result_ == mrNone && visible_ && !(Application != nullptr && Application->Terminated()))
            loop.exec();
        // Ending the application overrides any result already chosen.
        if (Application != nullptr && Application->Terminated())
            modal_result_ = mrCancel;
        if (!visible_ && modal_result_ == mrNone)
            modal_result_ = mrCancel;   // hidden by the program
        // The close handlers may refuse: if OnCloseQuery says no or OnClose picks caNone, the
        // result is reset and the loop runs again. A refusal has no effect once the window is
        // hidden or the application is ending.
        if (modal_result_ != mrNone) {
            action = caNone;
            if (CloseQuery()) {
                action = caHide;
                DoClose(action);
            }
            if (action == caNone && visible_ && !(Application != nullptr && Application->Terminated())) {
                modal_result_ = mrNone;
                continue;
            }
            break;
        }
    }
    // Copied before Hide, because an OnHide handler could still change modal_result_.
    const TModalResult result = modal_result_;
    Hide();
    if (action == caFree)
        Release();
    return result;
}

// Closing is allowed unless a handler says otherwise.
bool TForm::CloseQuery()
{
    bool can = true;
    if (on_close_query_)
        on_close_query_(this, can);
    return can;
}

void TForm::DoClose(TCloseAction& action)
{
    if (on_close_)
        on_close_(this, action);
}

void TForm::Close()
{
    // A modal window only gets its result here. ShowModal then asks CloseQuery and DoClose itself,
    // so calling them here as well would run the handlers twice for one close.
    if (modal_) {
        SetModalResult(mrCancel);
        return;
    }
    if (!CloseQuery())
        return;
    TCloseAction action = caHide;
    DoClose(action);
    if (action == caNone)
        return;
    // For the main window any action but caNone ends the application, even caMinimize.
    if (Application != nullptr && Application->MainForm() == this) {
        Application->Terminate();
        return;
    }
    switch (action) {
    case caHide:
        Hide();
        break;
    case caMinimize:
        SetWindowState(wsMinimized);
        break;
    default:
        Hide();
        Release();
        break;
    }
}

void TForm::Release()
{
    // Deletion is only requested, so a handler of this form can call Release and still return into
    // a living object.
    if (Application != nullptr)
        Application->PostRelease(this);
}

void TForm::HandleCloseRequest()
{
    SafeCall([this] { Close(); }, this);
}

void TForm::HandleActivate(bool active)
{
    // A window that a modal one blocks hands the activation on to it, back from minimised if
    // need be: the modal window is never lost behind or below its owner.
    if (active && !modal_ && Application != nullptr && !Application->modal_loops_.empty()) {
        // Only the form running the innermost loop may take the activation. With two nested
        // dialogs, activating the first one or the main window brings up the second.
        void* innermost = Application->modal_loops_.back();
        for (TForm* f : Application->AllForms())
            if (f != this && f->modal_ && f->modal_loop_ == innermost && f->Visible()) {
                QWidget* w = f->Widget();
                // Only the minimised bit is cleared, so a window that was maximised before comes
                // back maximised.
                if (w->windowState() & Qt::WindowMinimized)
                    w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
                w->raise();
                w->activateWindow();
                break;
            }
    }
    // Runs for a blocked window too, after the activation was handed on.
    SafeCall([&] {
        if (active && on_activate_)
            on_activate_(this);
        if (!active && on_deactivate_)
            on_deactivate_(this);
    }, this);
}

TCanvas* TForm::Canvas()
{
    // Made on first use. The read source takes the pixels from the widget at the time of each
    // read, so nothing is cached.
    if (!window_canvas_) {
        window_canvas_ = std::make_unique<TCanvas>();
        CanvasSetReadSource(window_canvas_.get(), [this](QRect r) {
            // The result has the size that was asked for, and parts outside the client area stay
            // black. An empty request gives a null image, which is returned before anything is
            // grabbed.
            QImage out(std::max(0, r.width()), std::max(0, r.height()), QImage::Format_RGB32);
            out.fill(Qt::black);
            QWidget* w = Widget();
            if (w == nullptr || out.isNull())
                return out;
            // Only the overlap is grabbed. A 50 wide request starting at x = -10 yields a part 40
            // wide from x = 0, which is drawn at 0 - (-10) = 10 in the result.
            const QRect part = r.intersected(w->rect());
            if (part.isEmpty())
                return out;
            QPixmap pm = w->grab(part);
            QImage img = pm.toImage().convertToFormat(QImage::Format_RGB32);
            if (img.size() != part.size())
                img = img.scaled(part.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
            QPainter p(&out);
            p.drawImage(part.topLeft() - r.topLeft(), img);
            return out;
        });
    }
    return window_canvas_.get();
}

void TForm::PaintWindow(TCanvas* canvas)
{
    // The base paints first, so what OnPaint draws comes on top of it.
    TWinControl::PaintWindow(canvas);
    if (on_paint_)
        on_paint_(this);
}

namespace {

// Depth first in control order, and the first match wins. A default or cancel button that is
// hidden or disabled is passed over and the search goes on, so another one may take its place.
TButton* FindButton(TWinControl* parent, bool wantDefault)
{
    for (int i = 0; i < parent->ControlCount(); ++i) {
        TControl* c = parent->Controls(i);
        if (auto* b = dynamic_cast<TButton*>(c))
            if ((wantDefault ? b->Default() : b->Cancel()) && b->Showing() && b->Enabled())
                return b;
        if (auto* w = dynamic_cast<TWinControl*>(c))
            if (TButton* b = FindButton(w, wantDefault))
                return b;
    }
    return nullptr;
}

// The button holding the window's focus (the window's own focus child, active or not).
TButton* FindFocusedButton(TWinControl* parent, const QWidget* focus)
{
    if (focus == nullptr)
        return nullptr;
    for (int i = 0; i < parent->ControlCount(); ++i) {
        TControl* c = parent->Controls(i);
        if (auto* b = dynamic_cast<TButton*>(c))
            if (b->Widget() == focus && b->Enabled())
                return b;
        if (auto* w = dynamic_cast<TWinControl*>(c))
            if (TButton* b = FindFocusedButton(w, focus))
                return b;
    }
    return nullptr;
}

} // namespace

// Enter presses the focused button, else the default one.
TControl* TForm::DefaultControl() const
{
    // With the focus on a Cancel button, Enter presses that button and not the default one.
    if (TButton* b = FindFocusedButton(const_cast<TForm*>(this), Widget()->focusWidget()))
        return b;
    return FindButton(const_cast<TForm*>(this), true);
}

TControl* TForm::CancelControl() const
{
    return FindButton(const_cast<TForm*>(this), false);
}

bool TForm::KeyDown(std::uint16_t key, TShiftState)
{
    // True means the key was used up. If no button matches, Enter is reported as unhandled, as is
    // Escape in a window that is not modal.
    if (key == VkReturn) {
        if (TControl* b = DefaultControl()) {
            b->Click();
            return true;
        }
    } else if (key == VkEscape) {
        if (TControl* b = CancelControl()) {
            b->Click();
            return true;
        }
        // A modal window without a cancel button closes, as dialogs do on the desktop.
        if (modal_) {
            Close();
            return true;
        }
    }
    return false;
}

bool TForm::SetLayoutProperty(const std::string& name, const TLayoutValue& v, TLayoutContext& ctx)
{
    // The index of a name in these tables is cast straight to the enum, so their order must match
    // the declarations: poScreenCenter is entry 4 in both.
    static const std::vector<std::string> border_styles = {"bsNone", "bsSingle", "bsSizeable", "bsDialog", "bsToolWindow", "bsSizeToolWin"};
    static const std::vector<std::string> icons = {"biSystemMenu", "biMinimize", "biMaximize", "biHelp"};
    static const std::vector<std::string> positions = {"poDesigned", "poDefault", "poDefaultPosOnly", "poDefaultSizeOnly", "poScreenCenter", "poDesktopCenter", "poMainFormCenter", "poOwnerFormCenter"};
    static const std::vector<std::string> states = {"wsNormal", "wsMinimized", "wsMaximized"};
    if (name == "ClientWidth") {
        // Cancels an outer width read earlier, so whichever of Width and ClientWidth comes later
        // in the layout decides. The same holds for the heights.
        layout_outer_w_ = -1;
        SetClientWidth(v.AsInt());
    } else if (name == "ClientHeight") {
        layout_outer_h_ = -1;
        SetClientHeight(v.AsInt());
    } else if (name == "Width") {
        // The value is kept as well as applied, because the designed frame cannot be subtracted
        // until the border style and resolution are known. ApplyLayoutOuterSize does that after
        // reading.
        layout_outer_w_ = std::max(0, v.AsInt());
        SetBounds(left_, top_, v.AsInt(), height_);
    } else if (name == "Height") {
        layout_outer_h_ = std::max(0, v.AsInt());
        SetBounds(left_, top_, width_, v.AsInt());
    } else if (name == "BorderStyle")
        SetBorderStyle(static_cast<TFormBorderStyle>(v.AsEnum(border_styles)));
    else if (name == "BorderIcons") {
        // Bit i stands for entry i of the table: 5 (binary 101) includes biSystemMenu and
        // biMaximize.
        const std::uint32_t bits = v.AsSetOf(icons);
        TBorderIcons b;
        for (int i = 0; i < 4; ++i)
            if (bits & (1u << i))
                b.Include(static_cast<TBorderIcon>(i));
        SetBorderIcons(b);
    } else if (name == "Position")
        SetPosition(static_cast<TPosition>(v.AsEnum(positions)));
    else if (name == "WindowState")
        window_state_ = static_cast<TWindowState>(v.AsEnum(states));
    else if (name == "PixelsPerInch") {
        // The limits also keep zero and negative values out of the divisions in ScaleToScreen;
        // TextHeight is checked for the same reason.
        const int ppi = v.AsInt();
        if (ppi < 24 || ppi > 960)
            throw ELayoutError("PixelsPerInch out of range");
        pixels_per_inch_ = ppi;
        layout_has_ppi_ = true;
    } else if (name == "TextHeight") {
        const int th = v.AsInt();
        if (th < 1 || th > 1000)
            throw ELayoutError("TextHeight out of range");
        text_height_ = th;
    } else if (name == "Icon")
        SetIcon(v.AsString());
    else if (name == "KeyPreview")
        SetKeyPreview(v.AsBool());
    else if (name == "OnCreate")
        SetOnCreate(ctx.Event<TNotifyEvent>(v));
    else if (name == "OnShow")
        SetOnShow(ctx.Event<TNotifyEvent>(v));
    else if (name == "OnHide")
        SetOnHide(ctx.Event<TNotifyEvent>(v));
    else if (name == "OnClose")
        SetOnClose(ctx.Event<TCloseEvent>(v));
    else if (name == "OnCloseQuery")
        SetOnCloseQuery(ctx.Event<TCloseQueryEvent>(v));
    else if (name == "OnDestroy")
        SetOnDestroy(ctx.Event<TNotifyEvent>(v));
    else if (name == "OnActivate")
        SetOnActivate(ctx.Event<TNotifyEvent>(v));
    else if (name == "OnDeactivate")
        SetOnDeactivate(ctx.Event<TNotifyEvent>(v));
    else if (name == "OnResize")
        SetOnResize(ctx.Event<TNotifyEvent>(v));
    else if (name == "OnPaint")
        SetOnPaint(ctx.Event<TNotifyEvent>(v));
    else if (name == "Visible") {
        // Shown by the program, not while the layout is read.
        visible_ = false;
        (void)v.AsBool();
    } else
        return TWinControl::SetLayoutProperty(name, v, ctx);
    // Reached only when a name was handled above; any other goes to the base class, whose answer
    // is returned.
    return true;
}

// The caption is the window's title; an empty one falls back to the application's title.
void TForm::TextChanged()
{
    const std::string& caption = Caption();
    Widget()->setWindowTitle(QString::fromStdString(caption.empty() && Application ? Application->Title() : caption));
    TWinControl::TextChanged();
}
