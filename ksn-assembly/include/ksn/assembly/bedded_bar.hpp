// A bar on a Winkler bed as the beam on an elastic foundation: the bar is cut into equal
// pieces, each a beam with its consistent bed, and the inner piece nodes are condensed onto
// the bar's end DOFs, for its stiffness, its span loads and the bed's pressure along it.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "ksn/elements/matrix.hpp"
#include "ksn/model/loads.hpp"
#include "ksn/model/records.hpp"

namespace ksn::assembly {

struct BarElement;

/// @brief LDLᵀ factor of a symmetric band matrix, without pivoting. A DOF whose pivot
/// vanishes against its own diagonal (a plane or a torsion with no rigidity and no bed) has
/// no stiffness at all: it is held at zero.
class BandFactor {
 public:
  BandFactor() = default;
  /// @param[in] n order; `width` entries on each side of the diagonal
  /// @param[in] upper A(i, i + j) at `upper[i * (width + 1) + j]`, 0 past the order
  BandFactor(std::size_t n, std::size_t width, std::vector<double> upper);
  /// Solves A x = b in place.
  void solve(std::span<double> b) const;
  std::size_t order() const { return n_; }

 private:
  std::size_t n_ = 0;
  std::size_t w_ = 0;
  /// Unit upper factor Lᵀ(i, i + j) for j > 0, the pivot for j = 0 (0 for a held DOF).
  std::vector<double> u_;
};

/// @brief The bed of one bar after its pieces are condensed onto its ends.
struct BedChain {
  /// Number of equal pieces (one: the bar itself, with its cubic bed).
  std::size_t pieces = 0;
  /// Stiffness of bar and bed together on the 12 end DOFs, releases not condensed.
  elements::Mat12 k_total;
  /// Displacements of the inner piece nodes (6 per node, origin side first) under a unit end
  /// displacement with no span load: row 6 (q − 1) + k of node q, 12 columns, by rows.
  std::vector<double> inner;
  /// The inner nodes' stiffness, to find them under a span load with the ends held.
  BandFactor inner_factor;
};

/// @brief Number of pieces that keeps the bed's response within the pieces' cubic
/// interpolation: λL / 0.3 rounded up (a shorter bar is one piece, the cubic bed then being
/// within a few parts in a million), with λ = (k / 4EI)^¼ in each bending plane and (k / EA)^½,
/// (kmx / GJ)^½ axially and in torsion (the stiffest modulus of the zones against the most
/// flexible of the section's stations), at most 256 (so up to λL ≈ 77 the pieces stay that
/// short). 0 for a bed whose moduli are all zero.
std::size_t bed_piece_count(const model::SectionKind& kind, double e, double g,
                            std::span<const model::SoilZone> zones, double length);

/// @brief Cuts the bar into `pieces` and condenses bar and bed onto its ends. The pieces take
/// the section's own variation (a taper's sub-taper) and their share of the zones.
BedChain bed_chain(const model::SectionKind& kind, double e, double g,
                   std::span<const model::SoilZone> zones, double length, std::size_t pieces);

/// @brief What a jump (a dislocation or a shear slip) adds to the displacement of the piece
/// it lies in, with the piece's nodes held: a cubic from 0 at the piece's origin node to `left`
/// just before the point, and from `right` just beyond it to 0 at its extremity node (linear
/// axially and in torsion), `right − left` being the jump.
struct BedJump {
  std::size_t piece = 0;
  /// The point in the piece's own abscissa, 0 to 1.
  double at = 0.0;
  std::array<double, 6> left{};
  std::array<double, 6> right{};
};

/// @brief A span load on a bedded bar: its equivalent loads on the end DOFs (releases not
/// condensed) and the displacements of the inner piece nodes with the ends held.
struct BeddedLoad {
  elements::Vec12 ends{};
  std::vector<double> inner;
  /// The pieces' equivalent loads on the inner nodes.
  std::vector<double> inner_loads;
  /// A jump's own displacement within its piece, which the piece nodes' cubic cannot hold.
  std::optional<BedJump> jump;
};

/// @brief The load cut onto the pieces of `el` (which must carry a bed with pieces), each
/// piece taking its equivalent loads as a bar of its own, then condensed onto the bar's ends.
/// A jump's piece is split at the point into two beams with their beds, the jump held between
/// them, so the bed takes the jump's own displacement across the piece.
/// Absent for a load `local_bar_load` gives nothing for.
std::optional<BeddedLoad> bedded_bar_load(const BarElement& el, const model::Load& load);

/// @brief Inner piece-node displacements of a bedded bar: the end part `inner` · d plus the
/// span loads' share `load_share` (empty: none), 6 per inner node.
std::vector<double> bed_inner_displacements(const BedChain& chain, const elements::Vec12& d_local,
                                            std::span<const double> load_share);

}  // namespace ksn::assembly
