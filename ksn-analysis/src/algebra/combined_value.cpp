// A combination of finite states with finite factors can still overflow: 1e308 × 2 is no
// number a result may hold, so the first such value is named rather than handed on.
#include "combined_value.hpp"

#include <array>
#include <cmath>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "ksn/text/format.hpp"

namespace ksn::analysis {

namespace {

// Scans a combined state for its first NaN or infinite value and returns it with a readable label,
// or nothing when the state is finite. Nodal vectors go through one helper and bar records through
// another, which share these name tables. The scan stops at the first hit, so its order decides
// which value is named: displacements, reactions, then bars in stored order.
constexpr std::array<std::string_view, 6> kDofs = {"dx", "dy", "dz", "rx", "ry", "rz"};
constexpr std::array<std::string_view, 6> kForces = {"N", "Ty", "Tz", "Mx", "My", "Mz"};

std::string node_at(const Results& results, std::size_t pos) {
  // The index maps ids to positions, so the reverse lookup is a linear search; it runs only once a
  // bad value has been found.
  for (const auto& [id, p] : results.node_index) {
    if (p == pos) return text::format("node {}", id);
  }
  return text::format("the node at position {}", pos);
}

// The first non-finite entry of a nodal vector (six values per node), named `what`.
std::optional<ResultsAlgebraError::NonFiniteValue> in_nodal(const Results& results,
                                                            std::span<const double> values,
                                                            std::string_view what) {
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (std::isfinite(values[i])) continue;
    // Six values per node: entry 14 is component 14 % 6 = 2 (dz) of the node at position 14 / 6 =
    // 2. The leading 0 is the combination number, which `envelope` overwrites with its own.
    return ResultsAlgebraError::NonFiniteValue{
        0, text::format("{} {} of {}", what, kDofs[i % 6], node_at(results, i / 6)), values[i]};
  }
  return std::nullopt;
}

std::optional<ResultsAlgebraError::NonFiniteValue> in_bar(const BarForces& b) {
  const auto end_value = [&](std::string_view what, const std::array<std::string_view, 6>& names,
                             std::size_t k, double v) {
    // The twelve end values are six at the origin, then six at the extremity: k = 8 gives names[2]
    // at the extremity.
    return ResultsAlgebraError::NonFiniteValue{
        0,
        text::format("{} {} at the {} of bar {}", what, names[k % 6], k < 6 ? "origin" : "extremity",
                     b.bar),
        v};
  };
  for (std::size_t k = 0; k < 12; ++k) {
    if (!std::isfinite(b.f_local[k])) return end_value("end force", kForces, k, b.f_local[k]);
  }
  for (std::size_t k = 0; k < 12; ++k) {
    if (!std::isfinite(b.d_local[k])) return end_value("end displacement", kDofs, k, b.d_local[k]);
  }
  const auto span_load = [&](double v) {
    return ResultsAlgebraError::NonFiniteValue{0, text::format("span load of bar {}", b.bar), v};
  };
  for (const double v : b.span_load) {
    if (!std::isfinite(v)) return span_load(v);
  }
  // The span terms are scaled and summed too, so they can overflow while the end values stay
  // finite.
  for (const SpanTerm& t : b.span_terms) {
    for (const auto& channel : t.c) {
      for (const double v : channel) {
        if (!std::isfinite(v)) return span_load(v);
      }
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<ResultsAlgebraError::NonFiniteValue> first_non_finite_value(const Results& results,
                                                                          const CaseResults& state) {
  if (auto bad = in_nodal(results, state.u_full, "displacement")) return bad;
  if (auto bad = in_nodal(results, state.reactions, "reaction")) return bad;
  for (const BarForces& b : state.bar_forces) {
    if (auto bad = in_bar(b)) return bad;
  }
  return std::nullopt;
}

}  // namespace ksn::analysis
