// The process's peak resident memory, for checks that a refusal came before
// any large allocation (Linux only).
#pragma once

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

namespace vorlapad::test {

// VmHWM in KiB, the kernel's own unit; 0 where it cannot be read, so callers can
// tell a missing reading from a small one.
inline std::uint64_t peak_resident_kib() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::strtoull(line.c_str() + 6, nullptr, 10);
    return 0;
}

// Lowers the peak to what is resident now, so a later peak belongs to what ran
// after this call and not to an earlier test in the same process.
inline void reset_peak_resident() { std::ofstream("/proc/self/clear_refs") << "5"; }

}  // namespace vorlapad::test
