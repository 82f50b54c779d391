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
        } else if constexpr (std::is_same_v<E, VoidOutside>) {
          return text::format("polygon void {} is not strictly inside the exterior", e.void_index);
        } else if constexpr (std::is_same_v<E, OverlappingBranches>) {
          return text::format("branches {} and {} overlap: a wall is given twice", e.first, e.second);
        } else if constexpr (std::is_same_v<E, CellRepeatsBranch>) {
          return text::format("cell {} runs along branch {} twice", e.cell, e.branch);
        } else if constexpr (std::is_same_v<E, DependentCell>) {
          return text::format("cell {} adds no loop to the cells before it (a cell given twice)", e.cell);
        } else if constexpr (std::is_same_v<E, UndeclaredLoop>) {
          std::string list;
          for (std::size_t k = 0; k < e.branches.size(); ++k) {
            list += text::format(k == 0 ? "{}" : ", {}", e.branches[k]);
          }
          return text::format("branches {} close a loop that is not declared as a cell", list);
        } else if constexpr (std::is_same_v<E, PolygonNotSimple>) {
          const std::string boundary = e.void_index ? text::format("void {}", *e.void_index) : "exterior";
          return text::format("polygon {} is not a simple loop: its edges {} and {} cross or touch", boundary,
                              e.edge_a, e.edge_b);
        } else if constexpr (std::is_same_v<E, VoidsOverlap>) {
          return text::format("polygon voids {} and {} overlap", e.first, e.second);
        } else {
          return text::format("cell {} edge {} has sign {}, not +1 or -1", e.cell, e.edge, e.sign);
        }
      },
      value);
}

}  // namespace ksn::thinwall
