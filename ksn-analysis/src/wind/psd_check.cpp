// Synthesised histories checked against their target spectra.
#include <cmath>

#include "ksn/analysis/wind_synthesis.hpp"
#include "ksn/text/format.hpp"
#include "ksn/util/interrupt.hpp"

namespace ksn::analysis {

namespace {

constexpr double two_pi = 6.283185307179586;

// The one-sided periodogram of x evaluated at f itself (direct Fourier sum).
double estimate_at(std::span<const double> x, double dt, double f) {
  // Guards the division by the sample count below, so an empty history estimates zero at every
  // frequency.
  if (x.empty()) return 0.0;
  const double theta = (f * two_pi) * dt;
  double c = 0.0;
  double s = 0.0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    // The phase comes from the index each time rather than from a running sum, so rounding does
    // not build up along a long history.
    const double a = static_cast<double>(i) * theta;
    c += x[i] * std::cos(a);
    s += x[i] * std::sin(a);
  }
  // The factor 2 folds the negative frequencies onto the positive ones; samples {1, 0} at dt 0.5
  // give 1 * (0.5 * 2 / 2) = 0.5.
  return (c * c + s * s) * (dt * 2.0 / static_cast<double>(x.size()));
}

}  // namespace

std::expected<PsdCheck, WindError> check_synthesized_psd_report(const WindHistories& hist,
                                                                const StochasticWindField& field) {
  if (auto ok = validate_stochastic_wind_field(field); !ok) return std::unexpected(ok.error());
  const std::size_t n = field.points.size();
  // Must precede the loop, which indexes both histories by the field's station number.
  if (hist.u.size() != n || hist.w.size() != n) {
    return std::unexpected(WindError{WindError::SynthesisGrid{text::format(
        "history station count (u {}, w {}) does not match the field ({})", hist.u.size(), hist.w.size(), n)}});
  }
  PsdCheck out;
  out.frequencies = field.frequencies();
  for (std::size_t j = 0; j < n; ++j) {
    const WindPoint& p = field.points[j];
    std::vector<double> tu, eu, tw, ew;
    for (double f : out.frequencies) {
      // Polled per frequency because each pass sums both of the station's histories in full.
      poll_interrupt();
      auto su = turbulence_auto_spectrum(field.spectrum, VelocityComponent::U, f, p.u, p.sigma_u, p.l_u_x);
      if (!su) return std::unexpected(su.error());
      auto sw = turbulence_auto_spectrum(field.spectrum, VelocityComponent::W, f, p.u, p.sigma_w, p.l_w_x);
      if (!sw) return std::unexpected(sw.error());
      tu.push_back(*su);
      eu.push_back(estimate_at(hist.u[j], hist.dt, f));
      tw.push_back(*sw);
      ew.push_back(estimate_at(hist.w[j], hist.dt, f));
    }
    out.target_u.push_back(std::move(tu));
    out.estimate_u.push_back(std::move(eu));
    out.target_w.push_back(std::move(tw));
    out.estimate_w.push_back(std::move(ew));
  }
  return out;
}

// Bins whose target is not above the floor are skipped, so a floor of zero or more also prevents
// division by zero. Target {2, 0.01}, estimate {3, 5} and floor 0.1 give 0.5.
double max_rel_error(std::span<const double> target, std::span<const double> estimate, double floor) {
  double largest = 0.0;
  const std::size_t count = std::min(target.size(), estimate.size());
  for (std::size_t k = 0; k < count; ++k) {
    if (!(target[k] > floor)) continue;
    const double r = std::abs((estimate[k] - target[k]) / target[k]);
    if (r > largest) largest = r;
  }
  return largest;
}

// Plain sums stand in for the integrals, as a uniform frequency step cancels in the ratio: target
// {1, 3} and estimate {2, 4} give 1.5.
double variance_ratio(std::span<const double> target, std::span<const double> estimate) {
  double e = -0.0;
  double t = -0.0;
  for (double v : estimate) e += v;
  for (double v : target) t += v;
  return t > 0.0 ? e / t : 0.0;
}

}  // namespace ksn::analysis
