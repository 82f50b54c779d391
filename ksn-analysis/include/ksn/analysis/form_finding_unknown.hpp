// The unknowns and targets of form finding: unstrained lengths of cable elements and
// unstrained-length shortenings of bars, chosen so that target nodes reach prescribed coordinates.
#pragma once

#include <cstdint>

namespace ksn::analysis {

/// What a form-finding unknown adjusts.
enum class FormFindingKind : std::uint8_t {
  Cable,  ///< the unstrained length L0 of the cable element `id`
  Bar,    ///< the shortening of the unstrained length of the bar `id`
};

/// One form-finding unknown, in the caller's order.
struct FormFindingUnknown {
  FormFindingKind kind = FormFindingKind::Cable;
  /// Id of the cable element or of the bar.
  std::int64_t id = 0;

  friend bool operator==(const FormFindingUnknown&, const FormFindingUnknown&) = default;
};

/// One form-finding target: the absolute final coordinate of a node.
struct FormFindingTarget {
  std::int64_t node = 0;
  /// 0 = x, 1 = y, 2 = z.
  std::uint64_t comp = 0;
  double value = 0.0;

  friend bool operator==(const FormFindingTarget&, const FormFindingTarget&) = default;
};

}  // namespace ksn::analysis
