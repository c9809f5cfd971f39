/*
 * Checks that Sleep blocks for at least the requested milliseconds, zero included.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "winapi/windows.h"

TEST(Sleep, DoesNotReturnBeforeItsTime)
{
    for (DWORD ms : {DWORD(0), DWORD(1), DWORD(50)}) {
        const auto start = std::chrono::steady_clock::now();
        Sleep(ms);
        const auto waited = std::chrono::steady_clock::now() - start;
        // Only a lower bound is checked, because scheduling can delay the wake-up.
        EXPECT_GE(waited, std::chrono::milliseconds(ms)) << ms << " ms";
    }
}
