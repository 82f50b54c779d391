// Shared pieces of the co-rotational benchmarks: a fatal exit, and the generated
// frame of about 1e5 DOFs under its lateral nodal load case alone, built for the kernel.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench_frames.hpp"
#include "ksn/analysis/corot_model.hpp"

namespace ksn::bench {

[[noreturn]] inline void fail(const std::string& what) {
  std::printf("failed: %s\n", what.c_str());
  std::exit(1);
}

/// The 45 x 45 x 8 frame with only case 2 of the generator (lateral X load on the top floor).
inline model::Model lateral_frame() {
  model::Model m = building(45, 45, 8, 2);
  m.load_cases.erase(m.load_cases.begin());
  return m;
}

inline analysis::CorotModel corot_frame(const model::Model& m) {
  auto cm = analysis::corot_model_build(m);
  if (!cm) fail(cm.error().message());
  return std::move(*cm);
}

}  // namespace ksn::bench
