// Build of the co-rotational model: the refusals of features the co-rotational frame does
// not represent (before any validation), then numbering, loads, elements and the tangent
// pattern.
#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string_view>
#include <variant>

#include "ksn/analysis/corot_model.hpp"
#include "ksn/assembly/bar_element.hpp"
#include "ksn/assembly/loads.hpp"
#include "ksn/assembly/released_dofs.hpp"
#include "ksn/assembly/support_frames.hpp"
#include "ksn/elements/bar_stiffness.hpp"
#include "ksn/elements/element_matrices.hpp"
#include "ksn/elements/release_condensation.hpp"
#include "ksn/text/format.hpp"
#include "ksn/util/memory_room.hpp"

namespace ksn::analysis {

namespace {

using elements::CorotElement;

/// Kind names of the loads, in the order of `model::Load`'s alternatives.
constexpr std::array<std::string_view, std::variant_size_v<model::Load>> kLoadClassNames{
    "Nodal",       "BarUniform",       "BarLinear", "BarParabolic",    "ImposedStrain",
    "ImposedStrainLinear", "ImposedStrainParabolic", "Dislocation", "ShearDislocation",
    "SupportDisp", "Thermal",          "SelfWeight", "BarConcentrated"};

std::expected<void, CorotError> refuse_unsupported(const model::Model& m) {
  if (m.load_cases.size() != 1) return std::unexpected(CorotError::LoadCaseCount{m.load_cases.size()});
  if (!m.cables.empty()) return std::unexpected(CorotError::CablesPresent{});
  for (const model::Bar& bar : m.bars) {
    for (const model::Section& s : m.sections) {
      if (s.id != bar.section) continue;
      if (!std::holds_alternative<model::Constant>(s.kind)) {
        return std::unexpected(CorotError::VariableSection{bar.id});
      }
      break;
    }
  }
  for (const model::Support& s : m.supports) {
    if (std::holds_alternative<model::ElasticDiag>(s.kind)) {
      return std::unexpected(CorotError::UnsupportedSupport{s.node, "elastic (diagonal) support"});
    }
    if (std::holds_alternative<model::Unilateral>(s.kind)) {
      return std::unexpected(CorotError::UnsupportedSupport{s.node, "DECOL unilateral support"});
    }
    if (std::holds_alternative<model::ElasticFull>(s.kind)) {
      return std::unexpected(CorotError::UnsupportedSupport{s.node, "coupled elastic support"});
    }
    // Written so that NaN is refused too; both zeros pass.
    if (s.rot_alpha && !(*s.rot_alpha == 0.0)) {
      return std::unexpected(
          CorotError::UnsupportedSupport{s.node, "ROT support frame (rot_alpha)"});
    }
  }
  for (const model::Load& load : m.load_cases.front().loads) {
    if (!std::holds_alternative<model::Nodal>(load)) {
      return std::unexpected(CorotError::UnsupportedLoad{std::string(kLoadClassNames[load.index()])});
    }
  }
  return {};
}

model::Vec3 plus(const model::Vec3& a, const model::Vec3& b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z};
}

/// The element of one prepared bar, before its releases and soil.
std::expected<CorotElement, CorotError> element_of(const model::Model& m,
                                                   const assembly::BarElement& prepared) {
  const model::Bar& bar = m.bars[prepared.bar];
  const model::Vec3& p1 = m.nodes[prepared.node_or].pos;
  const model::Vec3& p2 = m.nodes[prepared.node_ex].pos;
  CorotElement el;
  el.n1 = prepared.node_or;
  el.n2 = prepared.node_ex;
  el.bar = bar.id;
  if (bar.ecc_or || bar.ecc_ex) {
    el.offsets = elements::CorotOffsets{bar.ecc_or.value_or(model::Vec3{}),
                                        bar.ecc_ex.value_or(model::Vec3{})};
    el.x1 = plus(p1, el.offsets->ecc_or);
    el.x2 = plus(p2, el.offsets->ecc_ex);
    const auto frame = elements::BarFrame::make(el.x1, el.x2, bar.beta);
    if (!frame) {
      return std::unexpected(AnalysisError(assembly::AssemblyError{assembly::AssemblyError::BadReference{
          text::format("bar {} eccentric member chord: {}", bar.id, frame.error().message())}}));
    }
    const auto* constant = std::get_if<model::Constant>(&prepared.section_kind);
    if (constant == nullptr) {
      throw std::logic_error(
          "internal error: entered unreachable code: VAR sections reject before element build");
    }
    el.l0 = frame->length;
    el.axes = {frame->x, frame->y, frame->z};
    el.k_local = elements::timoshenko_local_stiffness(constant->props, prepared.e, prepared.g,
                                                      frame->length);
  } else {
    el.x1 = p1;
    el.x2 = p2;
    el.l0 = prepared.frame.length;
    el.axes = {prepared.frame.x, prepared.frame.y, prepared.frame.z};
    el.k_local = prepared.k_local;
  }
  el.k_def = elements::deformational_stiffness(el.k_local);
  return el;
}

/// The bar's Winkler matrix in global axes on its prepared frame; absent when every entry
/// is exactly zero (NaN counts as non-zero).
std::optional<elements::Mat12> soil_of(const assembly::BarElement& prepared) {
  if (!prepared.bed) return std::nullopt;
  for (const double v : prepared.bed->k_local.data) {
    if (!(v == 0.0)) return elements::local_to_global(prepared.bed->k_local, prepared.frame.rotation());
  }
  return std::nullopt;
}

/// An element's end forces come from its positions and rotations through its stiffness: a
/// rounding of its coordinates, eps |x|, gives end forces and moments of about k eps |x| through
/// the stiffness's translation columns (N/m, N), and a rounding of its rotations, eps pi, about
/// k eps pi through its rotation columns (N, N m), however small the load. Each column kind is
/// taken with its own unit and each row kind (forces, moments) gives its own floor, so neither
/// grows with the length unit of the model. Sixteen such units leave room for the displacements
/// and the sums of the assembly.
std::array<double, 2> internal_force_floor(std::span<const CorotElement> elements) {
  constexpr double kPi = 3.141592653589793;
  std::array<double, 2> floor{};
  for (const CorotElement& el : elements) {
    const double x = std::max({std::abs(el.x1.x), std::abs(el.x1.y), std::abs(el.x1.z), std::abs(el.x2.x),
                               std::abs(el.x2.y), std::abs(el.x2.z)}) + el.l0;
    for (std::size_t r = 0; r < 12; ++r) {
      double& row_floor = floor[r % 6 < 3 ? 0 : 1];
      for (std::size_t c = 0; c < 12; ++c) {
        const double rounding = c % 6 < 3 ? x : kPi;
        row_floor = std::max(row_floor, 16.0 * DBL_EPSILON * std::abs(el.k_local(r, c)) * rounding);
      }
    }
  }
  return floor;
}

/// Refuses, before the elements are built, a model whose per-bar records the co-rotational
/// solve cannot hold: for each bar its assembly record and co-rotational element, its 144
/// tangent triplets and their scatter, the three sets of element states a Newton step keeps
/// (accepted, trial and the one being built) and the tangent's stored entries with the
/// counting sort that builds them (row, value and the copy of each).
void require_corot_room(std::size_t bars, std::size_t n_free) {
  constexpr std::uint64_t kPairs = 144;
  const std::uint64_t records = memory::plus(
      memory::plus(sizeof(assembly::BarElement), sizeof(CorotElement)),
      memory::plus(sizeof(std::vector<CorotScatter>), memory::heap_block(kPairs * sizeof(CorotScatter))));
  const std::uint64_t tangent = kPairs * (sizeof(solver::Triplet) + 4 * sizeof(double));
  const std::uint64_t per_bar =
      memory::plus(memory::plus(records, tangent), 3 * sizeof(elements::CorotElementState));
  memory::require_room(memory::bytes(per_bar, bars),
                       text::format("the co-rotational model of {} bars over {} free DOFs", bars, n_free));
}

}  // namespace

CorotElement condense_corot_element(CorotElement element, std::span<const std::size_t> released) {
  if (released.empty()) return element;
  element.k_local = elements::condense_releases(element.k_local, released).matrix;
  element.k_def = elements::deformational_stiffness(element.k_local);
  return element;
}

std::expected<CorotModel, CorotError> corot_model_build(const model::Model& m) {
  if (auto refused = refuse_unsupported(m); !refused) return std::unexpected(refused.error());
  auto index = m.validate();
  if (!index) return std::unexpected(AnalysisError(std::move(index.error())));
  auto dofs = assembly::DofMap::build(m, *index);
  if (!dofs) return std::unexpected(AnalysisError(std::move(dofs.error())));
  require_corot_room(m.bars.size(), dofs->n_free);
  const assembly::SupportFrames frames = assembly::support_frames(m, *index);
  auto prepared = assembly::element_stiffnesses(m, *index, frames);
  if (!prepared) return std::unexpected(AnalysisError(std::move(prepared.error())));
  auto loads = assembly::assemble_load_vector(m.load_cases.front().loads, *index, *prepared,
                                              *dofs, frames);
  if (!loads) return std::unexpected(AnalysisError(std::move(loads.error())));

  CorotModel out;
  out.n_free = dofs->n_free;
  out.n_full = 6 * m.nodes.size();
  out.elements.reserve(prepared->size());
  out.scatter.reserve(prepared->size());
  // Room for every pair at once: a growing list would hold its old and new blocks together.
  out.triplets.reserve(144 * prepared->size() + 9 * m.nodes.size());
  std::vector<bool> attached(out.n_full, false);
  for (const assembly::BarElement& bar_record : *prepared) {
    auto el = element_of(m, bar_record);
    if (!el) return std::unexpected(std::move(el.error()));
    const model::Bar& bar = m.bars[bar_record.bar];
    const std::vector<std::size_t> released = assembly::released_dofs(bar.releases);
    CorotElement element = condense_corot_element(std::move(*el), released);
    element.k_soil = soil_of(bar_record);

    const auto eq = dofs->element_equations(element.n1, element.n2);
    std::vector<CorotScatter> scatter;
    for (std::uint8_t a = 0; a < 12; ++a) {
      if (!eq[a]) continue;
      for (std::uint8_t b = 0; b < 12; ++b) {
        if (!eq[b]) continue;
        scatter.push_back({out.triplets.size(), a, b});
        out.triplets.push_back({*eq[a], *eq[b], 0.0});
      }
    }
    for (std::size_t k = 0; k < 6; ++k) {
      attached[6 * element.n1 + k] = true;
      attached[6 * element.n2 + k] = true;
    }
    out.elements.push_back(std::move(element));
    out.scatter.push_back(std::move(scatter));
  }
  for (std::size_t j = 0; j < out.n_full; ++j) {
    if (dofs->eq[j] && !attached[j]) {
      return std::unexpected(CorotError::UnattachedFreeDof{m.nodes[j / 6].id, j % 6});
    }
  }
  for (std::size_t node = 0; node < m.nodes.size(); ++node) {
    const double* f = loads->full.data() + 6 * node + 3;
    if (f[0] == 0.0 && f[1] == 0.0 && f[2] == 0.0) continue;
    CorotMoment moment{.node = node, .moment = {f[0], f[1], f[2]}, .first_triplet = out.triplets.size()};
    for (std::size_t a = 0; a < 3; ++a) moment.eq[a] = dofs->eq[6 * node + 3 + a];
    for (const auto& row : moment.eq) {
      for (const auto& col : moment.eq) {
        if (row && col) out.triplets.push_back({*row, *col, 0.0});
      }
    }
    out.moments.push_back(moment);
  }
  out.force_floor = internal_force_floor(out.elements);
  out.dofs = std::move(*dofs);
  out.load_full = std::move(loads->full);
  out.load_free = std::move(loads->free);
  out.bar_end_loads = std::move(loads->bar_loads);
  out.imposed = std::move(loads->imposed);
  return out;
}

}  // namespace ksn::analysis
