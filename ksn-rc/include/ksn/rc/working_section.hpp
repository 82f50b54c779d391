// The working fibre list of one section query: the concrete fibres with the section's law,
// then one elastic-perfectly plastic fibre per rebar. Built once per query; every strain
// plane the solvers try is one pass over it.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <vector>

#include "ksn/rc/section.hpp"

namespace ksn::rc {

/// One fibre of the working list. `fy` is the rebar's plateau (unused for concrete); `x` is
/// the coordinate along a loading direction, set by the capacity search.
struct WorkingFibre {
  double y = 0.0;
  double z = 0.0;
  double area = 0.0;
  double fy = 0.0;
  double x = 0.0;
};

struct WorkingSection {
  RcConcreteLaw law;
  double steel_e = 0.0;
  /// Concrete fibres first, then the rebars.
  std::vector<WorkingFibre> fibres;
  std::size_t concrete_count = 0;
};

/// The working list of a checked section and its rebars.
WorkingSection working_section(const RcConcreteSection& section, std::span<const RcRebar> rebars);

/// Resultants (N, My, Mz) of the plane eps = eps0 + ky·z - kz·y.
RcForces section_resultants(const WorkingSection& section, double eps0, double ky, double kz);

/// How many strain planes a query evaluated (each one pass over the working list).
struct RcEvaluationCount {
  std::size_t planes = 0;
};

}  // namespace ksn::rc
