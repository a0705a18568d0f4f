#pragma once
// Resident memory of this process as the kernel counts it, for the benchmarks' peak figures.
#include <fstream>
#include <string>

namespace bench_support {

// A field of /proc/self/status in KiB ("VmRSS", "VmHWM"); -1 when it cannot be read.
inline long proc_status_kib(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
    }
    return -1;
}

// Restarts the peak (VmHWM) from the current size.
inline void restart_peak_resident() {
    std::ofstream reset("/proc/self/clear_refs");
    reset << "5";
}

}  // namespace bench_support
