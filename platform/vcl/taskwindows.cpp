#include "vcl/taskwindows.h"

#include <map>

#include <QWidget>
#include <QWindow>

#include "vcl/forms.h"

namespace {

// The window each task window is a dialog of, while it shows.
std::map<TForm*, TForm*>& Owners()
{
    static std::map<TForm*, TForm*> owners;
    return owners;
}

} // namespace

TForm* MakeDialogOfActiveWindow(TForm* form)
{
    QWidget* w = form->Widget();
    TForm* owner = Screen != nullptr ? Screen->ActiveForm() : nullptr;
    if (owner == nullptr || owner == form)
        owner = Application != nullptr ? Application->MainForm() : nullptr;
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
    if (w->isVisible())
        w->hide();
    if (TForm* owner = MakeDialogOfActiveWindow(form))
        Owners()[form] = owner;
    if (Application != nullptr)
        Application->EnterModal();
    form->Show();
}

void EndModalShow(TForm* form)
{
    if (form == nullptr || form->Widget() == nullptr)
        return;
    form->Hide();
    TForm* owner = nullptr;
    if (auto it = Owners().find(form); it != Owners().end()) {
        owner = it->second;
        Owners().erase(it);
    }
    if (Application != nullptr)
        Application->LeaveModal();
    EndDialog(form, owner);
}
