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

void BeginModalShow(TForm* form)
{
    if (form == nullptr || form->Widget() == nullptr)
        return;
    QWidget* w = form->Widget();
    if (w->isVisible())
        w->hide();
    // A dialog of the window that was active, as a modal window is: kept above it, never
    // minimised away from it, and closing it goes back to it.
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
        Owners()[form] = owner;
    }
    if (Application != nullptr)
        Application->EnterModal();
    form->Show();
}

void EndModalShow(TForm* form)
{
    if (form == nullptr || form->Widget() == nullptr)
        return;
    form->Hide();
    QWidget* w = form->Widget();
    w->setWindowModality(Qt::NonModal);
    TForm* owner = nullptr;
    if (auto it = Owners().find(form); it != Owners().end()) {
        owner = it->second;
        Owners().erase(it);
        if (w->windowHandle() != nullptr)
            w->windowHandle()->setTransientParent(nullptr);
    }
    if (Application != nullptr)
        Application->LeaveModal();
    if (owner != nullptr && Application != nullptr && Application->FormExists(owner) && owner->Visible())
        owner->BringToFront();
}
