// Recovery of per-case results from solved free-DOF values: full displacements, support
// reactions, and every bar's local end displacements, end forces and span-load terms.
#pragma once

#include <array>
#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ksn/analysis/analysis_error.hpp"
#include "ksn/analysis/bed_share.hpp"
#include "ksn/analysis/multi_case_solve.hpp"
#include "ksn/analysis/prepared_system.hpp"
#include "ksn/analysis/results.hpp"
#include "ksn/assembly/bar_element.hpp"
#include "ksn/assembly/dof_map.hpp"
#include "ksn/assembly/support_frames.hpp"
#include "ksn/elements/bar_frame.hpp"
#include "ksn/elements/matrix.hpp"
#include "ksn/model/loads.hpp"
#include "ksn/model/model.hpp"

namespace ksn::analysis {

/// (full-layout index, value) pairs of imposed support displacements, values in the
/// node's support frame.
using ImposedList = std::vector<std::pair<std::size_t, double>>;

/// Lookups that the span terms of bar loads need; empty when no solved case has such a load.
struct SpanLoadMaps {
  /// (bar id, position in the model's bars), sorted by id; of a repeated id the last
  /// position counts.
  std::vector<std::pair<model::Id, std::size_t>> bar_position;
  /// By bar position, the local axes of its element; absent for a bar without one.
  std::vector<std::optional<elements::BarFrame>> axes;

  /// Both maps over the model's bars and the prepared elements.
  static SpanLoadMaps build(const model::Model& model,
                            std::span<const assembly::BarElement> elements);

  /// The bar's position and local axes, or a null axes pointer when the maps do not know
  /// the bar.
  std::pair<std::size_t, const elements::BarFrame*> locate(model::Id bar) const;
};

/// The three products of one bar's end-force recovery.
struct BarEndForces {
  /// Local end displacements.
  elements::Vec12 d_local{};
  /// k_local · d_local plus the bed's share `bed_end_forces` (releases condensed; no
  /// offsets or frames).
  elements::Vec12 f_stiff{};
  /// The element's forces on its two nodes, global axes.
  elements::Vec12 f_node{};
};

/// @brief Full-layout displacements in global axes: free values from `column`, then the
/// imposed values (last one wins), then S·u at every node with a support frame.
std::vector<double> expand_solution(const assembly::DofMap& dofs,
                                    const assembly::SupportFrames& frames,
                                    std::span<const double> column,
                                    std::span<const std::pair<std::size_t, double>> imposed);

/// @brief The six global displacements of the node at `position`, by the rules of
/// `expand_solution` restricted to that node.
std::array<double, 6> node_displacements_from_solution(
    const assembly::DofMap& dofs, const assembly::SupportFrames& frames,
    std::span<const double> column, std::span<const std::pair<std::size_t, double>> imposed,
    std::size_t position);

/// @brief End displacements and forces of one element from the global displacements of
/// its nodes (origin node's six, then extremity node's six), through its end-offset link.
BarEndForces bar_end_forces(const assembly::BarElement& el, const elements::Vec12& g);

/// @brief The forces on its two nodes, global axes, of local end forces `f` of an element:
/// turned by its frame, then carried through its end-offset link like its stiffness.
elements::Vec12 bar_nodal_image(const assembly::BarElement& el, const elements::Vec12& f);

/// @brief The recovered state of one bar without span loads: local end forces `f.f_stiff`
/// minus the case's end-load terms, local end displacements, the length and rigidities of
/// its element, and the pressure of its bed as in-span terms (`bed_span_terms`, with the
/// bed's share of the span loads `bed_load_share`, empty: none). `f.d_local` holds the bar's
/// own end rotations at its releases (`set_released_end_rotations`).
BarForces bar_forces_record(const assembly::BarElement& el, std::int64_t bar_id, const BarEndForces& f,
                            const elements::Vec12& end_loads, const BedLoadShare& bed_load_share = {});

/// @brief Per element (element order), for the elements with released rotations, the sum of
/// the local equivalent end loads of `loads` on it before condensation; absent for the
/// others, and an empty list when no element has a release.
std::vector<std::optional<elements::Vec12>> released_bar_loads(
    const model::Model& model, std::span<const assembly::BarElement> elements,
    std::span<const model::Load> loads);

/// @brief Positions, in element order, of the elements with released rotations.
std::vector<std::size_t> elements_with_releases(std::span<const assembly::BarElement> elements);

/// @brief `released_bar_loads` with the elements of `elements_with_releases` at hand, for many
/// load cases on one list of elements.
std::vector<std::optional<elements::Vec12>> released_bar_loads(
    const model::Model& model, std::span<const assembly::BarElement> elements,
    std::span<const std::size_t> released, std::span<const model::Load> loads);

/// @brief Replaces the released rotations of `d_local`, which the nodes give, by the bar's own
/// end rotations: those at which its unreleased stiffness carries no moment at the release,
/// under its end loads before condensation (`released_bar_loads`; absent: none) and its
/// other end displacements. Nothing changes for a bar without releases.
void set_released_end_rotations(const assembly::BarElement& el,
                                const std::optional<elements::Vec12>& end_loads,
                                std::array<double, 12>& d_local);

/// @brief True for a load whose distribution along the bar enters the in-span queries:
/// uniform, parabolic and self weight, and a linear load over the whole span (through the
/// span-load polynomial), and every load that `carries_span_terms`.
bool needs_span_terms(const model::Load& load);

/// @brief True for a load whose in-span effect is held as `SpanTerm`s: concentrated forces,
/// partial-span linear loads, linear and parabolic imposed strains, dislocations and shear
/// dislocations. Uniform imposed strains and thermal loads need none: the end interpolation
/// already reproduces their constant curvature and strain exactly.
bool carries_span_terms(const model::Load& load);

/// @brief The first case of `cases` holding a load that needs span terms, or null.
const model::LoadCase* find_case_with_span_loads(std::span<const model::LoadCase> cases);

/// @brief Per bar the span load (c0, c1, c2 along local x, y, z) of one case's loads, or
/// absent when none of them needs span terms.
/// @param[in] n_bars number of bars of the model
std::optional<std::vector<std::array<double, 9>>> bar_span_loads(
    std::size_t n_bars, std::span<const assembly::BarElement> elements,
    std::span<const model::Load> loads, const SpanLoadMaps& maps);

/// @brief Per bar the in-span terms of one case's loads (in load order), or absent when none
/// of them `carries_span_terms`. A load whose bar the maps do not know is skipped.
/// @param[in] n_bars number of bars of the model
std::optional<std::vector<std::vector<SpanTerm>>> bar_span_terms(
    std::size_t n_bars, std::span<const model::Load> loads, const SpanLoadMaps& maps);

/// @brief Node id to position in list order (a repeated id keeps its last position).
std::unordered_map<model::Id, std::size_t> node_index_map(std::span<const model::Node> nodes);

/// @brief The results of one case: column `position` of the block with that case's load
/// vectors. Cannot fail.
CaseResults recover_case(const PreparedSystem& sys, const model::Model& model,
                         const model::LoadCase& load_case, const SolutionBlock& block,
                         std::size_t position, std::span<const double> full,
                         std::span<const elements::Vec12> bar_loads,
                         std::span<const std::pair<std::size_t, double>> imposed,
                         const SpanLoadMaps& maps);

/// @brief `recover_case` on the numbering, frames and elements of a frame that has no
/// factor of its own (the cable drivers solve a coupled tangent instead).
CaseResults recover_case(const assembly::DofMap& dofs, const assembly::SupportFrames& frames,
                         std::span<const assembly::BarElement> elements, const model::Model& model,
                         const model::LoadCase& load_case, const SolutionBlock& block,
                         std::size_t position, std::span<const double> full,
                         std::span<const elements::Vec12> bar_loads,
                         std::span<const std::pair<std::size_t, double>> imposed,
                         const SpanLoadMaps& maps);

/// @brief `recover_case` of every case position on the worker pool, in case order.
std::vector<CaseResults> par_case_recovery(const PreparedSystem& sys, const model::Model& model,
                                           std::span<const model::LoadCase> cases,
                                           const SolutionBlock& block,
                                           std::span<const std::vector<double>> full,
                                           std::span<const std::vector<elements::Vec12>> bar_loads,
                                           std::span<const ImposedList> imposed,
                                           const SpanLoadMaps& maps);

/// @brief Results of all cases of a multi-case solve, in case order; the first case (case
/// order) with a non-finite displacement or reaction fails as a non-finite solution.
std::expected<std::vector<CaseResults>, AnalysisError> recover_cases(
    const PreparedSystem& sys, const model::Model& model, std::span<const model::LoadCase> cases,
    const SolutionBlock& block, std::span<const std::vector<double>> full,
    std::span<const std::vector<elements::Vec12>> bar_loads, std::span<const ImposedList> imposed);

}  // namespace ksn::analysis
