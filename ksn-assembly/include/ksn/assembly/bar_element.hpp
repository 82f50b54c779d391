// The per-bar record of a prepared model: everything the stiffness, load, mass and
// geometric-stiffness assembly and the recovery of end forces read about one bar.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "ksn/assembly/assembly_error.hpp"
#include "ksn/assembly/boxed.hpp"
#include "ksn/assembly/bedded_bar.hpp"
#include "ksn/assembly/support_frames.hpp"
#include "ksn/elements/bar_frame.hpp"
#include "ksn/elements/matrix.hpp"
#include "ksn/elements/release_condensation.hpp"
#include "ksn/model/model.hpp"
#include "ksn/model/records.hpp"

namespace ksn::assembly {

/// @brief Positions of one bar's references in the model lists, and its frame; the
/// result of the sequential prepass that resolves references before the parallel build.
struct BarTopology {
  /// Position of the bar in `Model::bars`.
  std::size_t bar = 0;
  /// Position of the origin node in `Model::nodes`.
  std::size_t node_or = 0;
  /// Position of the extremity node in `Model::nodes`.
  std::size_t node_ex = 0;
  /// Position of the section in `Model::sections`.
  std::size_t section = 0;
  /// Position of the material in `Model::materials`.
  std::size_t material = 0;
  elements::BarFrame frame;
};

/// @brief The Winkler bed under one bar: its share of the bar's stiffness on the bar's end
/// DOFs, the pieces it is solved on and its moduli stretch by stretch, from which the bed's
/// pressure along the bar is read.
struct BarBed {
  /// The bed's share of the bar's local stiffness, before rotation: bar and bed condensed
  /// together from the pieces (releases included) less the bar alone (`BarElement::k_local`),
  /// so that the two sum to the bar on its bed.
  elements::Mat12 k_local;
  /// The moduli by stretch: zone i spans from the previous `x_end` (0 for the first) to its
  /// own, both clamped to [0, L]; a uniform bed is one zone reaching L.
  std::vector<model::SoilZone> zones;
  /// The pieces the bar and bed are condensed from; absent when every modulus is zero.
  std::optional<BedChain> chain;
  /// The condensation of the bar's releases without its bed, where `BarElement::release_data`
  /// holds that of bar and bed (with a chain): the shapes of the bar's mass, rigid motions kept.
  std::vector<elements::ReleasedDof> released_alone;
};

/// The entries a bar's 12x12 global matrices may fill: bit j of word i for entry (i, j).
using DofCoupling = std::array<std::uint16_t, 12>;

/// @brief One bar of a prepared model. Matrices are 12x12 by rows in local DOF order
/// (origin node then extremity node); nothing changes after construction.
struct BarElement {
  /// Position of the bar in `Model::bars`.
  std::size_t bar = 0;
  /// Position of the origin node in `Model::nodes`.
  std::size_t node_or = 0;
  /// Position of the extremity node in `Model::nodes`.
  std::size_t node_ex = 0;
  /// Length and unit local axes between the bar's ends (its nodes moved by the end offsets)
  /// and its roll.
  elements::BarFrame frame;
  /// The section's variation, to evaluate properties along the bar.
  model::SectionKind section_kind;
  /// Young's modulus.
  double e = 0.0;
  /// Shear modulus e / (2 (1 + nu)).
  double g = 0.0;
  /// Mass density; 0 when the material gives none.
  double rho_or_zero = 0.0;
  /// Thermal expansion coefficient; 0 when the material gives none.
  double alpha_temp_or_zero = 0.0;
  /// Mid-span section properties.
  double sx = 0.0;
  double ix = 0.0;
  double iy = 0.0;
  double iz = 0.0;
  /// Mid-span polar moment; 0 when absent.
  double ipol_or_zero = 0.0;
  /// Mid-span shear areas, absent when the section gives none.
  std::optional<double> sy_mid;
  std::optional<double> sz_mid;
  /// The released rotations condensed out of the bar's stiffness (with its bed, when it has
  /// one), in elimination order.
  std::vector<elements::ReleasedDof> release_data;
  /// Local stiffness after condensation, before rotation, end offsets, soil or frames.
  elements::Mat12 k_local;
  /// The bar's Winkler bed (zones before uniform soil); absent without soil. Boxed, as the
  /// end offsets below: most bars have neither, and a large frame's records fit in half the
  /// memory without their room.
  Boxed<BarBed> bed;
  /// Rigid link of the end offsets (global node DOFs to global bar-end DOFs).
  Boxed<elements::Mat12> ecc_link;
  /// Final stiffness in the global node DOFs, in the support frames of both nodes.
  elements::Mat12 k_global;
  /// The entries of `k_global`, and of the geometric stiffness under any axial force, that
  /// may differ from zero: the local DOFs the bar couples carried through its rotation, end
  /// offsets and support frames, an entry dropping out only where those transforms hold an
  /// exact zero. Never read from the matrices' values, so an entry that rounds to zero under
  /// one axial force keeps its place for another.
  DofCoupling coupling{};
};

/// @brief The coupling of a bar whose local stiffness (releases and bed condensed) is
/// `k_local`: the axial, torsional and two bending groups of its ends together with the
/// entries `k_local` itself fills, turned by the congruences `k_global` went through.
/// @param[in] ecc_link the end-offset link, or null
/// @param[in] frames, a, b support frames and the bar's node positions
DofCoupling bar_coupling(const elements::Mat12& k_local, const elements::Mat3& rotation,
                         const elements::Mat12* ecc_link, const SupportFrames& frames, std::size_t a,
                         std::size_t b);

/// @brief Sets the mid-span section properties of `el` from its `section_kind`.
void set_mid_section(BarElement& el);

/// Least number of bars per task of the parallel element build.
inline constexpr std::size_t kElementBuildRun = 64;

/// @brief Builds the record of one bar into `el`, a default-constructed record: local
/// stiffness (constant or varying section), condensed releases, rotation to global axes,
/// end-offset link, Winkler soil (zones before uniform soil) and support frames. Cannot fail.
///
/// The bed is solved with the bar on the pieces of `bed_chain` and condensed with it, so that
/// one bar gives the beam on an elastic foundation, a release frees the bar's own end rotation
/// from the bed too, and the end offsets carry the bed with the bar.
/// @param[in] topology the bar's resolved positions and frame
/// @param[in] bar, section, material the model records those positions name
/// @param[in] frames support frames of the model's nodes
void build_bar_element(BarElement& el, const BarTopology& topology, const model::Bar& bar,
                       const model::Section& section, const model::Material& material,
                       const SupportFrames& frames);

/// @brief One element per bar, in bar order (`build_bar_element`).
///
/// References are resolved bar by bar on the calling thread first; the elements are then
/// built on the worker pool in runs of at least `kElementBuildRun` bars, so the list does
/// not depend on the number of threads.
/// @return the elements, or `BadReference` for the first bar (list order) with a missing
/// node ("bar {id} node {node}", origin first), section ("bar {id} section"), material
/// ("bar {id} material") or zero length ("bar {id}: bar has zero length")
std::expected<std::vector<BarElement>, AssemblyError> element_stiffnesses(
    const model::Model& model, const model::ModelIndex& index, const SupportFrames& frames);

}  // namespace ksn::assembly
