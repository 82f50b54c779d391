// The checks of a response spectrum's parameters.
#include "ksn/analysis/spectrum_check.hpp"

#include <cmath>
#include <cstdint>
#include <string_view>

#include "ksn/text/format.hpp"
#include "ksn/util/overloaded.hpp"

namespace ksn::analysis {

namespace {

using Checked = std::expected<void, SpectrumError>;

Checked refuse(std::string text) { return std::unexpected(SpectrumError{std::move(text)}); }

/// A finite value at least `low` (above it when `strict`).
Checked at_least(std::string_view kind, std::string_view name, double v, double low, bool strict = false) {
  if (std::isfinite(v) && (strict ? v > low : v >= low)) return {};
  return refuse(text::format("{}: {} = {} must be finite and {} {}", kind, name, v, strict ? ">" : ">=", low));
}

Checked check_table(const Spectrum::Table& t) {
  constexpr std::string_view kind = "table spectrum";
  if (t.points.empty()) {
    return refuse("table spectrum: no (period, acceleration) rows; an empty table would read 0 at every period");
  }
  for (std::size_t k = 0; k < t.points.size(); ++k) {
    const auto [period, acceleration] = t.points[k];
    const auto row = static_cast<std::uint64_t>(k);
    if (!std::isfinite(period)) return refuse(text::format("{}: row {} period is {}, not finite", kind, row, period));
    if (!std::isfinite(acceleration) || acceleration < 0.0) {
      return refuse(text::format("{}: row {} acceleration = {} must be finite and >= 0", kind, row, acceleration));
    }
    if (k > 0 && !(period > t.points[k - 1].first)) {
      return refuse(text::format("{}: row {} period {} s does not exceed row {}'s {} s; periods must ascend strictly",
                                 kind, row, period, row - 1, t.points[k - 1].first));
    }
  }
  return {};
}

/// ag, s and the corner periods shared by both EN 1998-1 kinds.
Checked check_ec8_shape(std::string_view kind, double ag, double s, double tb, double tc, double td) {
  if (auto ok = at_least(kind, "ag", ag, 0.0); !ok) return ok;
  if (auto ok = at_least(kind, "s", s, 0.0, true); !ok) return ok;
  if (auto ok = at_least(kind, "tb", tb, 0.0, true); !ok) return ok;
  if (auto ok = at_least(kind, "tc", tc, tb); !ok) return ok;
  return at_least(kind, "td", td, tc);
}

Checked check_ec8_elastic(const Spectrum::Ec8Elastic& k) {
  constexpr std::string_view kind = "EN 1998-1 elastic spectrum";
  if (auto ok = check_ec8_shape(kind, k.ag, k.s, k.tb, k.tc, k.td); !ok) return ok;
  // eta is the damping correction, not the damping ratio: 1 at 5 %, sqrt(2) at 0 %, floored at 0.55.
  const double top = std::sqrt(2.0);
  if (k.eta >= 0.55 && k.eta <= top) return {};
  return refuse(text::format("{}: eta = {} lies outside [0.55, {}]; eta is the damping correction "
                             "sqrt(10 / (5 + xi)) with xi in %, >= 0.55 (1 at 5 % damping), not the damping ratio",
                             kind, k.eta, top));
}

Checked check_ec8_design(const Spectrum::Ec8Design& k) {
  constexpr std::string_view kind = "EN 1998-1 design spectrum";
  if (auto ok = check_ec8_shape(kind, k.ag, k.s, k.tb, k.tc, k.td); !ok) return ok;
  if (auto ok = at_least(kind, "q", k.q, 1.0); !ok) return ok;
  return at_least(kind, "beta", k.beta, 0.0);
}

Checked check_ps92(const Spectrum::Ps92& k) {
  constexpr std::string_view kind = "PS-92 spectrum";
  if (auto ok = at_least(kind, "ag", k.ag, 0.0); !ok) return ok;
  return k.design ? at_least(kind, "q", k.q, 1.0) : Checked{};
}

}  // namespace

std::expected<void, SpectrumError> check_spectrum(const Spectrum& spectrum) {
  return std::visit(Overloaded{
                        [](const Spectrum::Table& k) { return check_table(k); },
                        [](const Spectrum::Ec8Elastic& k) { return check_ec8_elastic(k); },
                        [](const Spectrum::Ec8Design& k) { return check_ec8_design(k); },
                        [](const Spectrum::Ps92& k) { return check_ps92(k); },
                    },
                    spectrum.kind);
}

}  // namespace ksn::analysis
