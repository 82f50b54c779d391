// Timing and failure helpers shared by the phasage benchmarks.
#pragma once

#include "clock.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <expected>
#include <utility>

#include "ksn/analysis/analysis_error.hpp"

namespace ksn::bench {

/// The value of `r`, or the error printed and the process ended.
template <class T>
T or_exit(std::expected<T, analysis::AnalysisError> r) {
  if (!r) {
    std::printf("failed: %s\n", r.error().message().c_str());
    std::exit(1);
  }
  if constexpr (!std::is_void_v<T>) return std::move(*r);
}

}  // namespace ksn::bench
