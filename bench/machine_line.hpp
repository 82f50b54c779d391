// The machine a benchmark ran on, printed beside its ratios: the CPU's model and the kernel
// OpenBLAS runs (its name and build configuration), which decide how fast a factorisation is.
#pragma once

#include <dlfcn.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "ksn/solver/blas_kernel.hpp"

namespace ksn::bench {

/// The "model name" of /proc/cpuinfo's first processor, or "unknown".
inline std::string cpu_model() {
  std::ifstream in("/proc/cpuinfo");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("model name", 0) != 0) continue;
    const std::size_t colon = line.find(':');
    if (colon != std::string::npos) return line.substr(line.find_first_not_of(' ', colon + 1));
  }
  return "unknown";
}

/// "CPU <model>; OpenBLAS kernel <name> (OPENBLAS_CORETYPE=<value> | chosen by OpenBLAS);
/// config <openblas_get_config>".
inline std::string machine_line() {
  const solver::BlasKernelReport kernel = solver::blas_kernel_report();
  std::string out = "CPU " + cpu_model() + "; OpenBLAS kernel " + (kernel.core.empty() ? "unknown" : kernel.core);
  const char* chosen = std::getenv("OPENBLAS_CORETYPE");
  out += kernel.chosen ? std::string(" (OPENBLAS_CORETYPE=") + chosen + ")" : std::string(" (chosen by OpenBLAS)");
  using Config = const char* (*)();
  if (const auto config = reinterpret_cast<Config>(dlsym(RTLD_DEFAULT, "openblas_get_config"))) {
    if (const char* text = config()) out += std::string("; config ") + text;
  }
  return out;
}

}  // namespace ksn::bench
