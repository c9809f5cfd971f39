// A play clock that stands still until the test moves it, in place of the system's for the
// object's life: a test of when frames come then checks the player's decisions at times it
// chooses, however slowly the machine runs the event loop.
#pragma once

#include <cstdint>
#include <functional>

#include <QApplication>
#include <QElapsedTimer>

#include "mci/play_clock.h"

namespace mcitest {

class ManualClock {
public:
    ManualClock() { mci::SetPlayClock([this] { return now_us_; }); }
    ~ManualClock() { mci::SetPlayClock(nullptr); }
    ManualClock(const ManualClock&) = delete;
    ManualClock& operator=(const ManualClock&) = delete;

    void AdvanceMs(std::int64_t ms) { now_us_ += ms * 1000; }

private:
    std::int64_t now_us_ = 1000000000;
};

// Runs the event loop until pred holds, for at most a generous real time (the bound only keeps a
// broken player from hanging the test; nothing is measured by it).
inline bool Settle(const std::function<bool()>& pred, int bound_ms = 10000)
{
    QElapsedTimer t;
    t.start();
    while (!pred() && t.elapsed() < bound_ms) QApplication::processEvents(QEventLoop::AllEvents, 5);
    return pred();
}

} // namespace mcitest
