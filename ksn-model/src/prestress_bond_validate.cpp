// The rules a pretension bond profile must meet, shared by every consumer of a profile.
#include <cmath>

#include "ksn/model/prestress.hpp"
#include "ksn/text/format.hpp"

namespace ksn::model {

// Tests the parameters of a bond law and words the reason for a refusal, the error carrying the
// offending values from the check to the message.
std::string BondProfileError::message() const {
  switch (kind) {
    case Kind::TransmissionLength:
      return text::format("pretension transmission length l_bt = {} is not strictly positive", l_bt);
    case Kind::Breakpoint:
      return text::format("bilinear bond breakpoint lg1 = {} must lie in (0, l_bt = {})", lg1, l_bt);
    case Kind::Ratio:
      return text::format("bilinear bond ratio alpha = {} must lie in [0, 1]", alpha);
  }
  return {};
}

std::expected<void, BondProfileError> BondLaw::validate(double l_bt) const {
  using K = BondProfileError::Kind;
  // This test comes first because the breakpoint is then compared with l_bt.
  if (!(std::isfinite(l_bt) && l_bt > 0.0)) return std::unexpected(BondProfileError{K::TransmissionLength, l_bt, lg1, alpha});
  if (shape != BondShape::Bilineaire) return {};
  // Only the bilinear shape gets this far, as the other shapes use neither lg1 nor alpha.
  if (!(std::isfinite(lg1) && lg1 > 0.0 && l_bt > lg1)) {
    return std::unexpected(BondProfileError{K::Breakpoint, l_bt, lg1, alpha});
  }
  // The negated range test refuses NaN as well.
  if (!(alpha >= 0.0 && alpha <= 1.0)) return std::unexpected(BondProfileError{K::Ratio, l_bt, lg1, alpha});
  return {};
}

}  // namespace ksn::model
