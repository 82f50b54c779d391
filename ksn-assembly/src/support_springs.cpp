// Stiffness triplets of the elastic supports (diagonal springs and full 6x6 matrices).
#include <array>
#include <variant>

#include "ksn/assembly/stiffness.hpp"
#include "ksn/text/format.hpp"

namespace ksn::assembly {
namespace {

/// The symmetric 6x6 of a column-packed lower triangle (column c holds rows c..5).
std::array<std::array<double, 6>, 6> unpack(const std::array<double, 21>& packed) {
  std::array<std::array<double, 6>, 6> k{};
  // Runs through the packed values in storage order: 0 to 5 fill column 0, 6 is (1,1) and 7 is
  // (2,1), mirrored to (1,2).
  std::size_t at = 0;
  for (std::size_t c = 0; c < 6; ++c) {
    for (std::size_t r = c; r < 6; ++r) {
      k[c][r] = packed[at];
      k[r][c] = packed[at];
      ++at;
    }
  }
  return k;
}

}  // namespace

// Rigid supports are passed over, so an unknown node is reported only for an elastic one, and that
// error drops the triplets gathered so far.
std::expected<std::vector<solver::Triplet>, AssemblyError> support_spring_triplets(
    const model::Model& model, const model::ModelIndex& index) {
  std::vector<solver::Triplet> out;
  for (const model::Support& support : model.supports) {
    const auto* diag = std::get_if<model::ElasticDiag>(&support.kind);
    const auto* full = std::get_if<model::ElasticFull>(&support.kind);
    if (!diag && !full) continue;
    const auto p = index.node(support.node);
    if (!p) {
      return std::unexpected(AssemblyError{
          AssemblyError::BadReference{text::format("support node {}", support.node)}});
    }
    // Indices count all six DOFs of every node, blocked ones included, and are not equation
    // numbers: DOF 4 of the node at position 2 is 16.
    const std::size_t base = 6 * *p;
    if (diag) {
      for (std::size_t k = 0; k < 6; ++k) {
        if (diag->k[k]) out.push_back({base + k, base + k, *diag->k[k]});
      }
      continue;
    }
    const auto k = unpack(full->k);
    for (std::size_t c = 0; c < 6; ++c) {
      for (std::size_t r = 0; r < 6; ++r) {
        // Both triangles are emitted, so an off-diagonal term yields two triplets; a NaN differs
        // from zero and is kept.
        if (k[c][r] != 0.0) out.push_back({base + c, base + r, k[c][r]});
      }
    }
  }
  return out;
}

}  // namespace ksn::assembly
