// The error of the operations about a cable-aware saved tangent and of the deck camber driver.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "ksn/analysis/analysis_error.hpp"
#include "ksn/analysis/cable_static_error.hpp"

namespace ksn::analysis {

/// Why a cable operation about a tangent or the camber driver failed (variants in this order).
struct SuspensionError {
  struct BadOptions { std::string reason; };
  struct NotCableTangent {};
  /// `model` free DOFs of the presented model, `tangent` the saved operator's dimension.
  struct FreeDofMismatch { std::size_t model = 0; std::size_t tangent = 0; };
  struct SupportDisplacements {};
  struct NoTargets {};
  /// `index` is the zero-based position of the later of two targets on one node.
  struct DuplicateTarget { std::size_t index = 0; };
  struct MissingNode { std::int64_t node = 0; };
  struct BlockedTarget { std::int64_t node = 0; };
  struct LoadCaseCount { std::size_t count = 0; };
  /// A cable-statics failure at camber pass `pass`; pass 0 adds the unconverged-initial remark.
  struct Equilibrium { std::size_t pass = 0; CableStaticError error; };
  struct FrameSolve { std::size_t pass = 0; AnalysisError error; };
  struct Consumer { AnalysisError error; };
  /// `trace` holds the largest deviation after each equilibrium solve.
  struct NotConverged { std::size_t passes = 0; double max_deviation = 0.0; double tol = 0.0; std::vector<double> trace; };

  using Variant = std::variant<BadOptions, NotCableTangent, FreeDofMismatch, SupportDisplacements, NoTargets,
                               DuplicateTarget, MissingNode, BlockedTarget, LoadCaseCount, Equilibrium, FrameSolve,
                               Consumer, NotConverged>;
  Variant value;

  /// The text the user sees, e.g. "camber target references missing node 7".
  std::string message() const;
};

}  // namespace ksn::analysis
