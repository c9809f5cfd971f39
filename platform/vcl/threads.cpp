/*
 * Stopping is cooperative through an atomic flag, and results reach the GUI thread as queued calls
 * on the application object.
 */
#include "vcl/threads.h"

#include <QCoreApplication>
#include <QMetaObject>

TThread::~TThread()
{
    Terminate();
    WaitFor();
}

void TThread::Start()
{
    if (!thread_.joinable())
        thread_ = std::thread([this] { Execute(); });
}

void TThread::WaitFor()
{
    // A thread cannot join itself, so a call from Execute returns at once.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id())
        thread_.join();
}

void TThread::Queue(TThreadProcedure proc)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr || !proc)
        return;
    QMetaObject::invokeMethod(app, std::move(proc), Qt::QueuedConnection);
}
