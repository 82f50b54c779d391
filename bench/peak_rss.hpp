// The process's peak resident set, read from /proc, for benchmarks that print what a call keeps.
#pragma once

#include <cstdlib>
#include <fstream>
#include <string>

namespace ksn::bench {

/// Resets the process's peak resident set so that the next reading covers what follows.
inline void reset_peak_rss() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

/// Reads a "Name:   N kB" line of /proc/self/status, in MiB.
inline double status_mib(const std::string& name) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(name, 0) == 0) return std::strtod(line.c_str() + name.size(), nullptr) / 1024.0;
  }
  return 0.0;
}

/// Peak resident set (VmHWM) in MiB since the last reset.
inline double peak_rss_mib() { return status_mib("VmHWM:"); }

/// Resident set now (VmRSS) in MiB.
inline double rss_mib() { return status_mib("VmRSS:"); }

}  // namespace ksn::bench
