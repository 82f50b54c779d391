// A staged state's compression-only supports against the sign of their reactions.
#include "compression_only.hpp"
#include "prestress_share.hpp"

#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <variant>

#include "ksn/text/format.hpp"

namespace ksn::analysis {

namespace {

// Compares the blocked one-way directions of the given supports with the sign they may carry, and
// turns the worst violation into an error. Global reactions are first rotated into the support's
// own frame, then each pull is judged against the state's force or moment scale; the whole list is
// scanned before anything is reported.
constexpr const char* kDofNames[6] = {"dx", "dy", "dz", "rx", "ry", "rz"};

/// A node's six reaction components in its support frame (rotated by `alpha` about Z).
std::array<double, 6> in_support_frame(const double* global, const std::optional<double>& alpha) {
  std::array<double, 6> out{};
  for (std::size_t k = 0; k < 6; ++k) out[k] = global[k];
  if (!alpha || *alpha == 0.0) return out;
  const double c = std::cos(*alpha);
  const double s = std::sin(*alpha);
  // The pass b = 0 turns the force pair and b = 3 the moment pair; the Z components at b + 2 stay
  // as copied. With alpha = π/2, a global pair (5, 0) becomes (0, -5).
  for (std::size_t b = 0; b < 6; b += 3) {
    out[b] = c * global[b] + s * global[b + 1];
    out[b + 1] = -s * global[b] + c * global[b + 1];
  }
  return out;
}

}  // namespace

std::expected<void, AnalysisError> check_compression_only(const model::ModelIndex& index,
                                                          std::span<const model::Support> supports,
                                                          const CaseState& state, std::string_view where) {
  const std::array<double, 2> scales = kind_magnitudes(state, StateEntry::Reaction);
  std::optional<std::string> worst;
  double worst_pull = 0.0;
  for (const model::Support& s : supports) {
    const auto* uni = std::get_if<model::Unilateral>(&s.kind);
    const auto pos = index.node(s.node);
    if (uni == nullptr || !pos || 6 * *pos + 6 > state.reactions.size()) continue;
    const std::array<double, 6> r = in_support_frame(state.reactions.data() + 6 * *pos, s.rot_alpha);
    for (std::size_t d = 0; d < 6; ++d) {
      if (!s.blocked[d] || !uni->sign[d]) continue;
      const double sign = *uni->sign[d];
      if (!(sign > 0.0) && !(sign < 0.0)) continue;
      // The reaction along the refused sign, compared with its kind of force's scale.
      const double pull = -(sign > 0.0 ? r[d] : -r[d]);
      // The index d / 3 is 0 for dx to dz and 1 for rx to rz. With sign +1, a reaction of -2 is a
      // pull of 2, refused at a force scale of 500 because the tolerance is then 5e-7.
      if (!(pull > 1e-9 * scales[d / 3])) continue;
      // Dividing by the scale lets forces and moments compete for the worst pull; a zero scale
      // falls back to the raw value.
      const double relative = scales[d / 3] > 0.0 ? pull / scales[d / 3] : pull;
      if (worst && !(relative > worst_pull)) continue;
      worst_pull = relative;
      worst = text::format(
          "{}: the compression-only support at node {} would lift off: its {} reaction is {}, where it carries "
          "only a reaction {} 0 (a staged run holds its supports both ways; deactivate the support where it "
          "lifts, which releases what it carried onto the structure)",
          where, s.node, kDofNames[d], r[d], sign > 0.0 ? ">=" : "<=");
    }
  }
  if (worst) {
    return std::unexpected(AnalysisError(model::ModelError{model::ModelError::Unsupported{std::move(*worst)}}));
  }
  return {};
}

}  // namespace ksn::analysis
