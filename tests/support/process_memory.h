// The resident memory of the test's own process, from /proc/self/status.
#pragma once

#include <fstream>
#include <string>

namespace avitest {

// A field of /proc/self/status in KiB ("VmRSS", "VmHWM"), or -1.
inline long StatusKiB(const std::string& field)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field + ":", 0) == 0)
            return std::stol(line.substr(field.size() + 1));
    return -1;
}

// Starts a new peak of resident memory; false where the system does not allow it.
inline bool ResetPeakMemory()
{
    std::ofstream out("/proc/self/clear_refs");
    out << "5";
    out.close();
    return out.good() && StatusKiB("VmHWM") >= 0;
}

} // namespace avitest
