// The clock a play is paced by: the picture's own time where no sound leads it, and the sound's
// watch over an output that stands still or has played its last sample. It is the system's
// monotonic clock; a test may put a clock of its own in its place and move it by hand, so that
// what it checks of when frames come does not hang on how busy the machine is. Read on the GUI
// thread only.
#pragma once

#include <cstdint>
#include <functional>

namespace mci {

// Microseconds on the clock in force; it never goes back.
std::int64_t PlayClockUs();
// For tests: replaces the clock (microseconds that never go back); an empty one restores the
// system's. Set it while no play runs.
void SetPlayClock(std::function<std::int64_t()> now_us);

// The time since a start on that clock.
class PlayWatch {
public:
    void Start()
    {
        start_us_ = PlayClockUs();
        valid_ = true;
    }
    void Invalidate() { valid_ = false; }
    bool IsValid() const { return valid_; }
    std::int64_t ElapsedUs() const { return PlayClockUs() - start_us_; }
    std::int64_t ElapsedMs() const { return ElapsedUs() / 1000; }

private:
    std::int64_t start_us_ = 0;
    bool valid_ = false;
};

} // namespace mci
