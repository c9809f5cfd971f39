/*
 * Passes one job at a time through a mutex-guarded slot to a thread created at the first Start;
 * one condition variable signals both new work and completion.
 */
#include "mci/feed_thread.h"

namespace mci {

void FeedThread::Loop()
{
    std::unique_lock<std::mutex> lock(m_);
    for (;;) {
        cv_.wait(lock, [this] { return due_ || quit_; });
        if (quit_) return;
        due_ = false;
        busy_ = true;
        Job job = std::move(job_);
        // Unlocked while the job runs, so that Quiesce can set stop_ meanwhile.
        lock.unlock();
        job(stop_);
        lock.lock();
        busy_ = false;
        cv_.notify_all();
    }
}

void FeedThread::Start(int target, Job job)
{
    if (!thread_.joinable()) thread_ = std::thread([this] { Loop(); });
    std::lock_guard<std::mutex> lock(m_);
    stop_.store(false, std::memory_order_relaxed);
    target_ = target;
    job_ = std::move(job);
    due_ = true;
    cv_.notify_all();
}

void FeedThread::Quiesce(int awaited)
{
    if (!thread_.joinable()) return;
    std::unique_lock<std::mutex> lock(m_);
    // With a job for target 5 pending, Quiesce(5) lets it finish; Quiesce(6) stops it, or drops it
    // if unstarted.
    if (!(busy_ || due_) || target_ != awaited) {
        stop_.store(true, std::memory_order_relaxed);
        due_ = false;
    }
    cv_.wait(lock, [this] { return !busy_ && !due_; });
}

void FeedThread::End()
{
    if (!thread_.joinable()) return;
    Quiesce();
    {
        std::lock_guard<std::mutex> lock(m_);
        quit_ = true;
        cv_.notify_all();
    }
    // Joined outside the lock, which Loop must retake to see quit_.
    thread_.join();
}

} // namespace mci
