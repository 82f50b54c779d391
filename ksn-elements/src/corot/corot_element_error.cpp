// Display texts of the co-rotational element's refusals.
#include "ksn/elements/corot_element_error.hpp"

#include <stdexcept>

#include "ksn/text/format.hpp"

namespace ksn::elements {

// The meaning of value depends on kind: a length ratio, the size of a cross product, or a
// rotation. The limits 0.7 and pi are fixed text here, not tested.
std::string CorotElementError::message() const {
  switch (kind) {
    case Kind::ChordCollapsed:
      return text::format("deformed chord collapsed (ln/l0 = {:.3e})", value);
    case Kind::AuxiliaryParallel:
      return text::format("auxiliary vector parallel to the chord (|e1 x p| = {:.3e})", value);
    case Kind::LocalRotationGuard:
      return text::format(
          "local deformational rotation |s| = {:.3f} exceeds the EICR small-local-rotation "
          "guard 0.7 (refine the mesh or add substeps)",
          value);
    case Kind::RotationChartLimit:
      return text::format(
          "nodal rotation |theta| = {:.3f} rad reaches the v1 rotation-vector chart limit (pi); "
          "rotations beyond pi need a later NL-2.x lift",
          value);
  }
  // Reached when kind matches no case above, so an enumerator added without a text throws instead
  // of returning an empty message.
  throw std::logic_error("unknown co-rotational element refusal");
}

}  // namespace ksn::elements
