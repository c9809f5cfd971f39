/*
 * Lets a task window block the other windows while its caller keeps running. BeginModalShow finds
 * an owner, makes the form application-modal above it and shows it; EndModalShow, called with the
 * same form, undoes this in turn. Between the two calls a map entry per form keeps the owner and
 * the event filter that passes the owner's activation on.
 */
#include "vcl/taskwindows.h"

#include <map>
#include <memory>

#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include "vcl/forms.h"

namespace {

// A click on the blocked owner hands the activation on to the task window, back from minimised
// if need be, as a modal window's owner does: the task window is never lost behind or below it.
class HandOn : public QObject {
public:
    explicit HandOn(QWidget* task) : task_(task) {}

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::WindowActivate && task_ && task_->isVisible()) {
            // Only the minimised bit is cleared, so a maximised task window comes back maximised.
            if (task_->windowState() & Qt::WindowMinimized)
                task_->setWindowState(task_->windowState() & ~Qt::WindowMinimized);
            task_->raise();
            task_->activateWindow();
        }
        // The event is only watched; the owner still receives it.
        return false;
    }

private:
    QPointer<QWidget> task_;
};

struct Owner {
    // A plain pointer that can outlive its form, which is why EndDialog asks FormExists before
    // using it.
    TForm* form = nullptr;
    QPointer<QWidget> widget;
    std::unique_ptr<HandOn> hand_on;
};

// The window each task window is a dialog of, while it shows.
std::map<TForm*, Owner>& Owners()
{
    static std::map<TForm*, Owner> owners;
    return owners;
}

} // namespace

TForm* MakeDialogOfActiveWindow(TForm* form)
{
    QWidget* w = form->Widget();
    TForm* owner = Screen != nullptr ? Screen->ActiveForm() : nullptr;
    if (owner == nullptr || owner == form)
        owner = Application != nullptr ? Application->MainForm() : nullptr;
    // A hidden window cannot serve as owner; the form is then modal without one.
    if (owner == form || (owner != nullptr && !owner->Widget()->isVisible()))
        owner = nullptr;
    w->setWindowModality(Qt::ApplicationModal);
    if (owner != nullptr) {
        w->winId();   // the native window, to hold the relation
        if (QWindow* own = w->windowHandle())
            own->setTransientParent(owner->Widget()->window()->windowHandle());
    }
    return owner;
}

void EndDialog(TForm* form, TForm* owner)
{
    if (QWidget* w = form->Widget()) {
        w->setWindowModality(Qt::NonModal);
        if (owner != nullptr && w->windowHandle() != nullptr)
            w->windowHandle()->setTransientParent(nullptr);
    }
    if (owner != nullptr && Application != nullptr && Application->FormExists(owner) && owner->Visible())
        owner->BringToFront();
}

void BeginModalShow(TForm* form)
{
    if (form == nullptr || form->Widget() == nullptr)
        return;
    QWidget* w = form->Widget();
    // Qt ignores a change of modality on a visible window, so the form is hidden first and shown
    // again at the end.
    if (w->isVisible())
        w->hide();
    if (TForm* owner = MakeDialogOfActiveWindow(form)) {
        Owner& o = Owners()[form];
        o.form = owner;
        o.widget = owner->Widget()->window();
        o.hand_on = std::make_unique<HandOn>(w);
        o.widget->installEventFilter(o.hand_on.get());
    }
    if (Application != nullptr)
        Application->EnterModal();
    form->Show();
}

void EndModalShow(TForm* form)
{
    if (form == nullptr || form->Widget() == nullptr)
        return;
    // Hidden before EndDialog resets the modality, for the same reason as in BeginModalShow.
    form->Hide();
    TForm* owner = nullptr;
    if (auto it = Owners().find(form); it != Owners().end()) {
        owner = it->second.form;
        if (it->second.widget)
            it->second.widget->removeEventFilter(it->second.hand_on.get());
        // This destroys the filter, so the owner pointer is copied out and the filter removed
        // beforehand.
        Owners().erase(it);
    }
    if (Application != nullptr)
        Application->LeaveModal();
    EndDialog(form, owner);
}
