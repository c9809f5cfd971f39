// Sums, differences and products of the times, durations and time-base factors a file gives.
// Hostile values overflow them, so each is checked: false where the result cannot be held, *out
// then unchanged.
#pragma once

#include <cstdint>

namespace mci {

inline bool CheckedAdd(std::int64_t a, std::int64_t b, std::int64_t* out)
{
    std::int64_t r = 0;
    if (__builtin_add_overflow(a, b, &r)) return false;
    *out = r;
    return true;
}

inline bool CheckedSub(std::int64_t a, std::int64_t b, std::int64_t* out)
{
    std::int64_t r = 0;
    if (__builtin_sub_overflow(a, b, &r)) return false;
    *out = r;
    return true;
}

inline bool CheckedMul(std::int64_t a, std::int64_t b, std::int64_t* out)
{
    std::int64_t r = 0;
    if (__builtin_mul_overflow(a, b, &r)) return false;
    *out = r;
    return true;
}

// Where a poorer choice is all a hostile time may cause (which frame a thumbnail shows), the
// nearest value that can be held.
inline std::int64_t SaturatedAdd(std::int64_t a, std::int64_t b)
{
    std::int64_t r = 0;
    return CheckedAdd(a, b, &r) ? r : (b > 0 ? INT64_MAX : INT64_MIN);
}

inline std::int64_t SaturatedSub(std::int64_t a, std::int64_t b)
{
    std::int64_t r = 0;
    return CheckedSub(a, b, &r) ? r : (b < 0 ? INT64_MAX : INT64_MIN);
}

} // namespace mci
