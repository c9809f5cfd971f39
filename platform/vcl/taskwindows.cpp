#include "vcl/taskwindows.h"

#include <QWidget>

#include "vcl/forms.h"

void BeginModalShow(TForm* form)
{
    if (form == nullptr || form->Widget() == nullptr)
        return;
    QWidget* w = form->Widget();
    if (w->isVisible())
        w->hide();
    w->setWindowModality(Qt::ApplicationModal);
    if (Application != nullptr)
        Application->EnterModal();
    form->Show();
}

void EndModalShow(TForm* form)
{
    if (form == nullptr || form->Widget() == nullptr)
        return;
    form->Hide();
    form->Widget()->setWindowModality(Qt::NonModal);
    if (Application != nullptr)
        Application->LeaveModal();
}
