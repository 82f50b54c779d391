// Display texts of the thin-wall and polygon section errors.
#include "ksn/thinwall/thinwall_error.hpp"

#include <type_traits>

#include "ksn/text/format.hpp"

namespace ksn::thinwall {

std::string ThinWallError::message() const {
  return std::visit(
      [](const auto& e) -> std::string {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, NonFiniteInput>) {
          return text::format("non-finite input: {}", e.what);
        } else if constexpr (std::is_same_v<E, MissingNode>) {
          return text::format("branch {} references missing node {}", e.branch, e.node);
        } else if constexpr (std::is_same_v<E, MissingBranch>) {
          return text::format("cell {} references missing branch {}", e.cell, e.branch);
        } else if constexpr (std::is_same_v<E, NonPositiveThickness>) {
          return text::format("branch {} has non-positive thickness {}", e.branch, e.t);
        } else if constexpr (std::is_same_v<E, ZeroLength>) {
          return text::format("branch {} has zero length", e.branch);
        } else if constexpr (std::is_same_v<E, NoBranches>) {
          return "wall graph has no branches";
        } else if constexpr (std::is_same_v<E, CellNotClosed>) {
          return text::format("cell {} does not close", e.cell);
        } else if constexpr (std::is_same_v<E, NonPositiveCellArea>) {
          return text::format("cell {} has non-positive enclosed area {}", e.cell, e.area);
        } else if constexpr (std::is_same_v<E, SingularTorsion>) {
          return "multi-cell torsion system is singular";
        } else if constexpr (std::is_same_v<E, NonFiniteResal>) {
          return text::format("non-finite Resal quantity: {}", e.what);
        } else if constexpr (std::is_same_v<E, PolygonTooFew>) {
          return "polygon exterior has fewer than three vertices";
        } else if constexpr (std::is_same_v<E, NonPositiveNetArea>) {
          return text::format("polygon encloses non-positive net area {}", e.area);
        } else {
          return text::format("polygon void {} is not strictly inside the exterior", e.void_index);
        }
      },
      value);
}

}  // namespace ksn::thinwall
