// Load-balancing equivalent of a parabolic tendon, and the checks of a tendon's force,
// eccentricities and friction coefficients.
#include "ksn/model/tendon.hpp"

#include <cmath>
#include <utility>

#include "ksn/model/prestress_checks.hpp"
#include "ksn/text/format.hpp"

namespace ksn::model {

// Replaces a parabolic tendon by the uniform load it exerts on its bar, derived from the force and
// the sag at mid-length. The separate checks return a message for the first bad value they find,
// or nothing when the input is acceptable.
double Tendon::sag() const { return e_mid - (e_start + e_end) / 2.0; }

double Tendon::balancing_udl(double length) const {
  if (length <= 0.0) return 0.0;
  // The load has the opposite sign to the sag: force 1000, sag -0.3 and length 10 give -8 * 1000 *
  // -0.3 / 100 = 24.
  return -8.0 * force * sag() / (length * length);
}

BarUniform Tendon::equivalent_bar_load(double length) const {
  return BarUniform{LoadFrame::Local, bar, 0.0, balancing_udl(length), 0.0};
}

std::optional<std::string> tendon_force_error(std::string_view name, double value) {
  // Finiteness is tested first because NaN would pass the sign test below. Zero is accepted.
  if (!std::isfinite(value)) return text::format("{} = {} is not finite", name, value);
  if (value < 0.0) {
    return text::format(
        "{} = {} is negative: a tendon's force is its tension, > 0, which it delivers to the concrete as a "
        "compression",
        name, value);
  }
  return std::nullopt;
}

std::optional<std::string> friction_coefficient_error(std::string_view name, double value) {
  if (!std::isfinite(value)) return text::format("{} = {} is not finite", name, value);
  if (value < 0.0) {
    return text::format(
        "{} = {} is negative: friction only takes force from a tendon, P = P0·e^(−(mu·|alpha| + k·s)) with mu, k "
        ">= 0",
        name, value);
  }
  return std::nullopt;
}

std::optional<std::string> tendon_eccentricity_error(const Tendon& tendon) {
  const std::pair<const char*, double> fields[] = {
      {"e_start", tendon.e_start}, {"e_mid", tendon.e_mid}, {"e_end", tendon.e_end}};
  for (const auto& [name, value] : fields) {
    if (!std::isfinite(value)) return text::format("{} = {} is not finite", name, value);
  }
  return std::nullopt;
}

}  // namespace ksn::model
