/*
 * Lets a widget take local files dropped on it and hands them to a handler. DragAcceptFiles hangs
 * an event filter on the control's widget; the filter answers the drag while it hovers and, on the
 * drop, copies the paths and queues the handler's call. The filter is a child of the widget and is
 * found again by its object name, so a later call replaces it.
 */
#include "vcl/dropfiles.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include "vcl/controls.h"
#include "vcl/forms.h"

namespace {

std::vector<std::string> LocalFiles(const QMimeData* data)
{
    std::vector<std::string> files;
    if (data == nullptr || !data->hasUrls())
        return files;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            files.push_back(url.toLocalFile().toStdString());
    return files;
}

class DropWatch : public QObject {
public:
    DropWatch(TWinControl* c, TDropFilesEvent h, QObject* parent) : QObject(parent), control(c), handler(std::move(h)) {}
    TWinControl* control;
    TDropFilesEvent handler;

    bool eventFilter(QObject*, QEvent* e) override
    {
        switch (e->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // Qt's drag-enter and drag-move events both derive from QDropEvent, so one cast serves
            // both. An open modal level refuses the drag.
            auto* d = static_cast<QDropEvent*>(e);
            if (!LocalFiles(d->mimeData()).empty() && (Application == nullptr || Application->ModalLevel() == 0)) {
                d->setDropAction(Qt::CopyAction);
                d->accept();
            } else {
                d->ignore();
            }
            return true;
        }
        case QEvent::Drop: {
            auto* d = static_cast<QDropEvent*>(e);
            std::vector<std::string> files = LocalFiles(d->mimeData());
            if (files.empty()) {
                d->ignore();
                return true;
            }
            d->setDropAction(Qt::CopyAction);
            d->accept();
            // The file manager waits for the drop to end: open the files after it has.
            QPointer<QObject> guard(this);
            // The paths are captured by value, as the drop's data need not outlive the event. With
            // this object as the timer's context, deleting the watch cancels the call.
            QTimer::singleShot(0, this, [this, guard, files] {
                if (guard && handler)
                    SafeCall([this, &files] { handler(control, files); }, control);
            });
            return true;
        }
        default:
            return false;
        }
    }
};

} // namespace

void DragAcceptFiles(TWinControl* control, TDropFilesEvent handler)
{
    if (control == nullptr || control->Widget() == nullptr)
        return;
    QWidget* w = control->Widget();
    // The old watch goes first, or one drop would reach two handlers.
    for (QObject* old : w->findChildren<QObject*>(QStringLiteral("framorix-drop-watch"), Qt::FindDirectChildrenOnly)) {
        w->removeEventFilter(old);
        delete old;
    }
    w->setAcceptDrops(handler != nullptr);
    if (handler) {
        auto* watch = new DropWatch(control, std::move(handler), w);
        watch->setObjectName(QStringLiteral("framorix-drop-watch"));
        w->installEventFilter(watch);
    }
}
