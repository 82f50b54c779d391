// Display texts of the cable kernel failures.
#include "ksn/elements/cable_error.hpp"

#include "ksn/text/format.hpp"

namespace ksn::elements {

namespace {

/// Largest mean strain the linear-elastic catenary admits along the chord.
constexpr double kMaxMeanStrain = 0.05;

// Visitor for the variant in CableError::kind. std::visit needs a callable overload with the same
// return type for every alternative, so a new failure kind without an overload here does not
// compile.
struct MessageOf {
  std::string operator()(const CableError::NonFinite& e) const {
    return text::format("non-finite cable input: {}", e.name);
  }
  std::string operator()(const CableError::NonPositiveEa& e) const {
    return text::format("cable EA must be > 0 (got {})", e.value);
  }
  // The Ernst stiffness also raises this kind for its chord length lc, so the value shown as L0 is
  // not necessarily an unstrained length.
  std::string operator()(const CableError::NonPositiveL0& e) const {
    return text::format("cable L0 must be > 0 (got {})", e.value);
  }
  std::string operator()(const CableError::NegativeWeight& e) const {
    return text::format("cable weight per length must be >= 0 (got {})", e.value);
  }
  std::string operator()(const CableError::VerticalChord& e) const {
    return text::format(
        "vertical cable chord (horizontal projection {} vs scale {}): the (H,V) catenary "
        "parameterization degenerates; vertical hangers are not supported by this kernel",
        e.horizontal, e.scale);
  }
  // The admissible value arrives as a length, 1.05 times l0 from the catenary solves;
  // kMaxMeanStrain is only printed. An l0 of 100 shows 105 at 0.05, so the two constants must
  // change together.
  std::string operator()(const CableError::OverStretched& e) const {
    return text::format(
        "chord length {} exceeds the stretched cable length admissible within the "
        "linear-elastic model ({} at {} mean strain)",
        e.chord, e.admissible, kMaxMeanStrain);
  }
  std::string operator()(const CableError::WeightlessSlack& e) const {
    return text::format(
        "weightless cable with chord {} <= L0 {}: zero tension, indeterminate geometry", e.chord,
        e.l0);
  }
  // The count is the iteration at which the solve gave up, which can be below the configured
  // limit, and is 0 when no usable start exists.
  std::string operator()(const CableError::NotConverged& e) const {
    return text::format("{} did not converge within {} iterations", e.solver, e.iterations);
  }
  // Both bounds are equal when the tautest length tried already carries less than the target
  // tension.
  std::string operator()(const CableError::BracketFailed& e) const {
    return text::format(
        "tension control could not bracket the taut-branch root on L0 in [{}, {}]: target "
        "tension above the elastic cap or below the self-weight floor",
        e.lower, e.upper);
  }
  std::string operator()(const CableError::NonPositiveTarget& e) const {
    return text::format("tension-control target must be > 0 (got {})", e.value);
  }
};

}  // namespace

std::string CableError::message() const { return std::visit(MessageOf{}, kind); }

}  // namespace ksn::elements
