// The one error of the thin-walled and polygon section property computations.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace ksn::thinwall {

/// Why a thin-wall or polygon section property computation failed (variants in this order).
struct ThinWallError {
  /// A non-finite datum or derived value; `what` names it ("node.y", "torsion J", …).
  struct NonFiniteInput {
    std::string what;
    bool operator==(const NonFiniteInput&) const = default;
  };
  struct MissingNode {
    std::size_t branch = 0;
    std::size_t node = 0;
    bool operator==(const MissingNode&) const = default;
  };
  struct MissingBranch {
    std::size_t cell = 0;
    std::size_t branch = 0;
    bool operator==(const MissingBranch&) const = default;
  };
  struct NonPositiveThickness {
    std::size_t branch = 0;
    double t = 0.0;
    bool operator==(const NonPositiveThickness&) const = default;
  };
  struct ZeroLength {
    std::size_t branch = 0;
    bool operator==(const ZeroLength&) const = default;
  };
  struct NoBranches {
    bool operator==(const NoBranches&) const = default;
  };
  struct CellNotClosed {
    std::size_t cell = 0;
    bool operator==(const CellNotClosed&) const = default;
  };
  /// A clockwise or degenerate cell loop; `area` is its signed area.
  struct NonPositiveCellArea {
    std::size_t cell = 0;
    double area = 0.0;
    bool operator==(const NonPositiveCellArea&) const = default;
  };
  /// The multi-cell circulation system or the closed shear-flow system has no usable pivot.
  struct SingularTorsion {
    bool operator==(const SingularTorsion&) const = default;
  };
  struct NonFiniteResal {
    std::string what;
    bool operator==(const NonFiniteResal&) const = default;
  };
  struct PolygonTooFew {
    bool operator==(const PolygonTooFew&) const = default;
  };
  struct NonPositiveNetArea {
    double area = 0.0;
    bool operator==(const NonPositiveNetArea&) const = default;
  };
  struct VoidOutside {
    std::size_t void_index = 0;
    bool operator==(const VoidOutside&) const = default;
  };
  /// Two walls that share a stretch of their length: the same wall given twice.
  struct OverlappingBranches {
    std::size_t first = 0;
    std::size_t second = 0;
    bool operator==(const OverlappingBranches&) const = default;
  };
  /// A cell that runs along one of its walls twice.
  struct CellRepeatsBranch {
    std::size_t cell = 0;
    std::size_t branch = 0;
    bool operator==(const CellRepeatsBranch&) const = default;
  };
  /// A cell whose loop is already spanned by the cells before it (a cell given twice).
  struct DependentCell {
    std::size_t cell = 0;
    bool operator==(const DependentCell&) const = default;
  };
  /// Walls closing a loop that no cell declares; `branches` ascending.
  struct UndeclaredLoop {
    std::vector<std::size_t> branches;
    bool operator==(const UndeclaredLoop&) const = default;
  };
  /// A polygon boundary (the exterior, or the void of that index) whose edges `edge_a` and
  /// `edge_b` cross or touch (edge k runs from vertex k to the next).
  struct PolygonNotSimple {
    std::optional<std::size_t> void_index;
    std::size_t edge_a = 0;
    std::size_t edge_b = 0;
    bool operator==(const PolygonNotSimple&) const = default;
  };
  /// Two voids that cross, touch or lie one inside the other.
  struct VoidsOverlap {
    std::size_t first = 0;
    std::size_t second = 0;
    bool operator==(const VoidsOverlap&) const = default;
  };

  /// A cell edge whose sign is neither +1 nor -1: the shear-flow compatibility of the cell
  /// multiplies by it, so 0 or 2 would weigh the wall's flexibility wrongly.
  struct EdgeSign {
    std::size_t cell = 0;
    std::size_t edge = 0;
    int sign = 0;
    bool operator==(const EdgeSign&) const = default;
  };

  using Variant = std::variant<NonFiniteInput, MissingNode, MissingBranch, NonPositiveThickness, ZeroLength,
                               NoBranches, CellNotClosed, NonPositiveCellArea, SingularTorsion, NonFiniteResal,
                               PolygonTooFew, NonPositiveNetArea, VoidOutside, OverlappingBranches,
                               CellRepeatsBranch, DependentCell, UndeclaredLoop, PolygonNotSimple, VoidsOverlap,
                               EdgeSign>;
  Variant value;

  /// The text the user sees, e.g. "branch 0 references missing node 5".
  std::string message() const;

  bool operator==(const ThinWallError&) const = default;
};

}  // namespace ksn::thinwall

namespace ksn {
using thinwall::ThinWallError;
}  // namespace ksn
