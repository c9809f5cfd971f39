// A thread of a device's own that feeds its decoder ahead. A decoder on frame threads stalls
// whenever nobody hands it packets: once the requests keep one stride (a capture), the device
// has it fed towards the next request while the caller makes and copies the picture. The job
// owns the device's decoding state from Start to Quiesce; every entry of the device that
// touches that state quiesces it first.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace mci {

class FeedThread {
public:
    using Job = std::function<void(const std::atomic<bool>& stop)>;

    FeedThread() = default;
    ~FeedThread() { End(); }
    FeedThread(const FeedThread&) = delete;
    FeedThread& operator=(const FeedThread&) = delete;

    // Runs job on the thread (started at the first one); `target` names what it works towards.
    // The job returns soon once `stop` is set, and must not throw.
    void Start(int target, Job job);
    // Waits until the thread has let go of the decoding state; the job is stopped first unless
    // it works towards `awaited`.
    void Quiesce(int awaited = -1);
    // Quiesces and ends the thread.
    void End();

private:
    void Loop();

    std::thread thread_;
    std::mutex m_;
    std::condition_variable cv_;
    std::atomic<bool> stop_{false};
    Job job_;
    bool due_ = false, busy_ = false, quit_ = false;
    int target_ = 0;
};

} // namespace mci
