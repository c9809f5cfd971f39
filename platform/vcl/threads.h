// Work beside the GUI thread, in the class library's manner: a thread object runs Execute on a
// thread of its own, looks at Terminated to stop early, and hands its results to the GUI thread
// with Queue.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

using TThreadProcedure = std::function<void()>;

class TThread {
public:
    TThread() = default;
    // Asks the thread to stop and waits for it.
    virtual ~TThread();
    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;

    // Runs Execute on a new thread; once only.
    void Start();
    // Asks Execute to stop; it returns when it next looks.
    void Terminate() { terminated_ = true; }
    bool Terminated() const { return terminated_; }
    // Returns once Execute has returned (at once when it was never started).
    void WaitFor();

    // Runs `proc` on the GUI thread from its event loop, after whatever was queued before it;
    // callable from any thread. Never runs it at once, not even on the GUI thread.
    static void Queue(TThreadProcedure proc);

protected:
    virtual void Execute() = 0;

private:
    std::atomic<bool> terminated_{false};
    std::thread thread_;
};
