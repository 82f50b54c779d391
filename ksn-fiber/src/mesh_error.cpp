// Display texts of the fibre-mesh errors.
#include <type_traits>

#include "ksn/fiber/mesh.hpp"
#include "ksn/text/format.hpp"

namespace ksn::fiber {

// Picks the text for whichever alternative `value` holds. std::visit instantiates the lambda once
// per alternative, and the if constexpr chain keeps only the matching branch in each
// instantiation, so a branch may read fields such as `e.germ` that the other alternatives lack.
std::string MeshError::message() const {
  return std::visit(
      [](const auto& e) -> std::string {
        using E = std::decay_t<decltype(e)>;
        // decltype(e) is a const reference, so without the decay no is_same_v test would match.
        if constexpr (std::is_same_v<E, NoGerm>) {
          return "fiber mesh needs at least one germ";
        } else if constexpr (std::is_same_v<E, NonFinite>) {
          return "non-finite coordinate or parameter";
        } else if constexpr (std::is_same_v<E, DegeneratePolygon>) {
          return "section polygon is degenerate (fewer than 3 vertices, zero area, or a zero-length edge)";
        } else if constexpr (std::is_same_v<E, ClockwisePolygon>) {
          return "section polygon must be counter-clockwise";
        } else if constexpr (std::is_same_v<E, NonConvexPolygon>) {
          return "section polygon must be convex (decompose non-convex sections)";
        } else if constexpr (std::is_same_v<E, GermOutside>) {
          return text::format("germ {} is outside or on the boundary of the section polygon", e.germ);
        } else if constexpr (std::is_same_v<E, CoincidentGerms>) {
          return text::format("germs {} and {} (nearly) coincide", e.lower, e.higher);
        } else if constexpr (std::is_same_v<E, TilingInvariant>) {
          return "Voronoi tiling invariant violated: Σ fiber areas ≠ section area (geometry bug)";
        } else {
          // This last branch names no type: an alternative not listed above lands here and
          // compiles only if it has columns, rows and spacing.
          return text::format("germ grid of {} x {} candidate points at spacing {} exceeds the limit of 10000000",
                              e.columns, e.rows, e.spacing);
        }
      },
      value);
}

}  // namespace ksn::fiber
