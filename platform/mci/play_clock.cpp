/*
 * Tells time in microseconds from the replacement clock where one is set, else from the steady
 * clock; one function-local slot serves reader and setter.
 */
#include "mci/play_clock.h"

#include <chrono>

namespace mci {

namespace {

std::function<std::int64_t()>& Override()
{
    static std::function<std::int64_t()> f;
    return f;
}

} // namespace

std::int64_t PlayClockUs()
{
    if (const auto& f = Override()) return f();
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

void SetPlayClock(std::function<std::int64_t()> now_us) { Override() = std::move(now_us); }

} // namespace mci
