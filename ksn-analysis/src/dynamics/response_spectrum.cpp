// Response-spectrum analysis and modal combinations (Der Kiureghian's CQC, Rosenblueth's
// double sum, the ten-percent and 30 % rules).
#include "ksn/analysis/response_spectrum.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "ksn/text/format.hpp"
#include "lanes.hpp"

namespace ksn::analysis {

namespace {

using detail::kLanes;
using detail::kPacks;
using detail::Pack;

double clamped_root(double s) { return s > 0.0 ? std::sqrt(s) : 0.0; }

/// 2^-e for the e with 2^(e-1) <= the largest finite |v| < 2^e (1 without one, or with an infinite
/// one): the values times it stay below 1, so the products of a double sum of finite values never
/// overflow. Scaling by a power of two is exact, as are the square root of the scaled sum and its
/// division by the scale: the combination keeps its bits wherever the plain sum did not overflow.
double binade_scale(std::span<const double> v) {
  double top = 0.0;
  for (double x : v) top = std::max(top, std::abs(x));
  if (!(top > 0.0) || std::isinf(top)) return 1.0;
  int e = 0;
  std::frexp(top, &e);
  return std::ldexp(1.0, -e);
}

/// sqrt(max(0, sum_i sum_j v_i rho_ij v_j)), one running sum in (i, j) order.
double correlated(std::span<const double> v, const std::vector<double>& rho) {
  const std::size_t n = v.size();
  const double k = binade_scale(v);
  double s = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j < n; ++j) s += (v[i] * k) * rho[i * n + j] * (v[j] * k);
  }
  return clamped_root(s) / k;
}

/// The CQC combination of every full DOF: each entry keeps one running sum in (i, j)
/// order, eight entries side by side.
std::vector<double> correlated_entries(const std::vector<std::vector<double>>& u, const std::vector<double>& rho,
                                       std::size_t n_full) {
  const std::size_t n = u.size();
  std::vector<double> out(n_full);
  std::vector<Pack> lanes(n * kPacks);
  for (std::size_t k0 = 0; k0 < n_full; k0 += kLanes) {
    const std::size_t width = std::min(kLanes, n_full - k0);
    for (std::size_t i = 0; i < n; ++i) {
      for (std::size_t l = 0; l < kLanes; ++l) lanes[i * kPacks + l / 2][l % 2] = l < width ? u[i][k0 + l] : 0.0;
    }
    Pack s[kPacks] = {};
    for (std::size_t i = 0; i < n; ++i) {
      const Pack* ui = &lanes[i * kPacks];
      for (std::size_t j = 0; j < n; ++j) {
        const double r = rho[i * n + j];
        const Pack rr = detail::splat(r);
        const Pack* uj = &lanes[j * kPacks];
        for (std::size_t q = 0; q < kPacks; ++q) s[q] += ui[q] * rr * uj[q];
      }
    }
    for (std::size_t l = 0; l < width; ++l) out[k0 + l] = clamped_root(s[l / 2][l % 2]);
  }
  return out;
}

/// The excited direction as a message names it.
constexpr const char* kDirectionNames[6] = {"X", "Y", "Z", "RX", "RY", "RZ"};

bool carries_mass(const ModalMode& mode, std::size_t d) { return mode.mass_ratio[d] > kContributingMassRatio; }

/// The first rigid-body mode that carries mass in direction d.
std::expected<void, ResponseSpectrumError> no_rigid_mode_in(const ModalResult& modal, std::size_t d) {
  const double bound = rigid_frequency_bound(modal);
  for (std::size_t i = 0; i < modal.modes.size(); ++i) {
    const ModalMode& mode = modal.modes[i];
    if (mode.omega <= bound && carries_mass(mode, d)) {
      return std::unexpected(ResponseSpectrumError{RigidBodyMode{i, d, mode.omega, bound, mode.mass_ratio}});
    }
  }
  return {};
}

std::expected<ResponseSpectrumResult, ResponseSpectrumError> modal_peaks(const ModalResult& modal, std::size_t d,
                                                                         const Spectrum& spectrum) {
  if (auto free = no_rigid_mode_in(modal, d); !free) return std::unexpected(std::move(free.error()));
  ResponseSpectrumResult out;
  const std::size_t n_full = modal.modes.empty() ? 0 : modal.modes[0].shape.size();
  for (std::size_t i = 0; i < modal.modes.size(); ++i) {
    const ModalMode& mode = modal.modes[i];
    const double sa = spectral_acceleration(spectrum, mode.period);
    if (!std::isfinite(sa)) return std::unexpected(ResponseSpectrumError{NonFiniteSpectralValue{i, mode.period, sa}});
    double v = 0.0;
    double sd = 0.0;
    if (mode.omega > 1e-9) {
      v = mode.effective_mass[d] * sa;
      sd = sa / (mode.omega * mode.omega);
    }
    const double scale = sd * mode.participation[d];
    std::vector<double> u(n_full);
    for (std::size_t k = 0; k < n_full; ++k) u[k] = scale * mode.shape[k];
    out.modal_base_shears.push_back(v);
    out.modal_displacements.push_back(std::move(u));
  }
  return out;
}

void combine(ResponseSpectrumResult& r, CombinationRule rule, const std::vector<double>& rho) {
  r.rule = rule;
  const std::size_t n_full = r.modal_displacements.empty() ? 0 : r.modal_displacements[0].size();
  if (rule == CombinationRule::Srss) {
    r.base_shear = srss(r.modal_base_shears);
    // Mode by mode into one sum per entry: each entry still adds its squares in mode order.
    r.displacements.assign(n_full, 0.0);
    for (const auto& u : r.modal_displacements) {
      for (std::size_t k = 0; k < n_full; ++k) r.displacements[k] += u[k] * u[k];
    }
    for (double& v : r.displacements) v = std::sqrt(v);
    return;
  }
  r.base_shear = correlated(r.modal_base_shears, rho);
  r.displacements = correlated_entries(r.modal_displacements, rho, n_full);
}

std::vector<double> mode_omegas(const ModalResult& modal) {
  std::vector<double> w;
  w.reserve(modal.modes.size());
  for (const ModalMode& mode : modal.modes) w.push_back(mode.omega);
  return w;
}

}  // namespace

namespace {

/// rho_ij for every pair, row by row: 1 for two frequencies of 0, the coefficient at r = 1 for
/// equal ones, 0 where one of them is 0 or infinite (the correlation's limit), else
/// `coefficient(lo, hi, r)` with r = w_lo / w_hi < 1 the ratio of the pair's lower to its higher
/// frequency. Both correlations are unchanged by r -> 1/r with the modes swapped, and r < 1 keeps
/// r^2 from overflowing between far frequencies.
template <class F>
std::vector<double> correlation_matrix(std::span<const double> omegas, F coefficient) {
  const std::size_t n = omegas.size();
  std::vector<double> rho(n * n);
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j < n; ++j) {
      const std::size_t lo = omegas[i] < omegas[j] ? i : j;
      const std::size_t hi = lo == i ? j : i;
      const double r = omegas[lo] / omegas[hi];
      if (omegas[i] == 0.0 && omegas[j] == 0.0) {
        rho[i * n + j] = 1.0;
      } else if (omegas[i] == omegas[j]) {
        rho[i * n + j] = coefficient(lo, hi, 1.0);
      } else {
        rho[i * n + j] = r > 0.0 ? coefficient(lo, hi, r) : 0.0;
      }
    }
  }
  return rho;
}

}  // namespace

// Past a ratio of 1 the terms are divided by the square of the largest ratio, so a large one cannot
// overflow them; an infinite one then reads the correlation's limit.
std::vector<double> cqc_correlation(std::span<const double> omegas, double xi) {
  return correlation_matrix(omegas, [xi](std::size_t, std::size_t, double r) {
    const double free = (1.0 - r * r) * (1.0 - r * r);
    if (xi > 1.0) return 8.0 * (1.0 + r) * std::pow(r, 1.5) / (free / xi / xi + 4.0 * r * ((1.0 + r) * (1.0 + r)));
    const double d = free + 4.0 * xi * xi * r * ((1.0 + r) * (1.0 + r));
    return d == 0.0 ? 1.0 : 8.0 * xi * xi * (1.0 + r) * std::pow(r, 1.5) / d;
  });
}

std::vector<double> cqc_correlation_modal_damping(std::span<const double> omegas, std::span<const double> xis) {
  return correlation_matrix(omegas, [xis](std::size_t i, std::size_t j, double r) {
    const double top = std::max(xis[i], xis[j]);
    const double m = top > 1.0 ? top : 1.0;
    const auto share = [&](double x) { return x == m ? 1.0 : x / m; };
    const double xi = share(xis[i]);
    const double xj = share(xis[j]);
    const double free = (1.0 - r * r) * (1.0 - r * r);
    const double d = free / m / m + 4.0 * xi * xj * r * (1.0 + r * r) + 4.0 * (xi * xi + xj * xj) * (r * r);
    // With r = w_i / w_j the column ratio pairs with 1 and the row ratio with r
    // (Der Kiureghian 1981, written there with r = w_j / w_i).
    return d == 0.0 ? 1.0 : 8.0 * std::sqrt(xi * xj) * (xj + r * xi) * std::pow(r, 1.5) / d;
  });
}

std::string NonFiniteSpectralValue::message() const {
  return text::format("response spectrum: the spectral acceleration of mode {} (period {} s) is {}, not a finite "
                      "value (check the spectrum's parameters)",
                      static_cast<std::uint64_t>(mode), period, value);
}

std::string RigidBodyMode::message() const {
  // The motion is named by the translations the mode carries; rotations about the global axes
  // through the origin only when it carries none, since a translation of a structure away from
  // the origin shows as a rotation about it too.
  std::string motion;
  for (std::size_t first : {std::size_t{0}, std::size_t{3}}) {
    for (std::size_t k = first; k < first + 3; ++k) {
      if (!(mass_ratio[k] > kContributingMassRatio)) continue;
      if (!motion.empty()) motion += ", ";
      motion += text::format("{} {}: {:.2f} % of the {} {}", first == 0 ? "translation along" : "rotation about",
                             kDirectionNames[k % 3], 100.0 * mass_ratio[k], kDirectionNames[k],
                             first == 0 ? "mass" : "inertia");
    }
    if (!motion.empty()) break;
  }
  return text::format("response spectrum in {}: mode {} has zero frequency (ω = {} rad/s, within the eigen "
                      "solution's rounding bound {} rad/s) and carries {:.2f} % of the {} {}: the structure is free "
                      "to move as a rigid body ({}); add the support or spring that restrains it (its spectral "
                      "response would read as zero)",
                      kDirectionNames[direction], static_cast<std::uint64_t>(mode), omega, bound,
                      100.0 * mass_ratio[direction], kDirectionNames[direction], direction < 3 ? "mass" : "inertia",
                      motion);
}

std::string ResponseSpectrumError::message() const {
  return std::visit([](const auto& e) { return e.message(); }, value);
}

double rigid_frequency_bound(const ModalResult& modal) {
  if (modal.modes.empty()) return 1e-9;
  const double n = static_cast<double>(modal.modes.size());
  const double bound = modal.modes.back().omega * std::sqrt(n * std::numeric_limits<double>::epsilon());
  return bound > 1e-9 ? bound : 1e-9;
}

CombinationRule default_combination_rule(const ModalResult& modal, std::size_t d) {
  const double bound = rigid_frequency_bound(modal);
  // Modes ascend in frequency, so each carrying mode need only be compared with the previous one.
  double longer = 0.0;
  for (const ModalMode& mode : modal.modes) {
    if (mode.omega <= bound || !carries_mass(mode, d)) continue;
    if (longer > 0.0 && mode.period > 0.9 * longer) return CombinationRule::Cqc;
    longer = mode.period;
  }
  return CombinationRule::Srss;
}

std::expected<ResponseSpectrumResult, ResponseSpectrumError> response_spectrum(const ModalResult& modal,
                                                                               std::size_t d,
                                                                               const Spectrum& spectrum, double xi,
                                                                               CombinationRule rule) {
  auto r = modal_peaks(modal, d, spectrum);
  if (!r) return r;
  combine(*r, rule, rule == CombinationRule::Cqc ? cqc_correlation(mode_omegas(modal), xi) : std::vector<double>{});
  return r;
}

std::expected<ResponseSpectrumResult, ResponseSpectrumError> response_spectrum_modal_damping(
    const ModalResult& modal, std::size_t d, const Spectrum& spectrum, std::span<const double> xis,
    CombinationRule rule) {
  if (xis.size() != modal.modes.size()) {
    throw std::logic_error(text::format("response_spectrum_modal_damping: {} modes but {} damping ratios",
                                        modal.modes.size(), xis.size()));
  }
  auto r = modal_peaks(modal, d, spectrum);
  if (!r) return r;
  combine(*r, rule,
          rule == CombinationRule::Cqc ? cqc_correlation_modal_damping(mode_omegas(modal), xis) : std::vector<double>{});
  return r;
}

double cqc_combination(std::span<const double> values, std::span<const double> omegas, double xi) {
  return correlated(values, cqc_correlation(omegas.first(values.size()), xi));
}

double srss(std::span<const double> values) {
  const double k = binade_scale(values);
  double s = 0.0;
  for (double v : values) s += (v * k) * (v * k);
  return std::sqrt(s) / k;
}

double double_sum_combination(std::span<const double> values, std::span<const double> omegas,
                              std::span<const double> xis, double t_d) {
  const std::size_t n = values.size();
  if (omegas.size() < n || xis.size() < n) {
    throw std::logic_error(text::format("combine_double_sum: {} responses need ≥{} omegas/xis (got {} / {})", n, n,
                                        omegas.size(), xis.size()));
  }
  const double k = binade_scale(values);
  const auto damped = [](double w, double xi) {
    const double f = 1.0 - xi * xi;
    return w * std::sqrt(f > 0.0 ? f : 0.0);
  };
  double s = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j < n; ++j) {
      const double wi = omegas[i];
      const double wj = omegas[j];
      double eps = 0.0;
      if (t_d <= 0.0 || wi <= 0.0 || wj <= 0.0) {
        eps = wi == wj ? 1.0 : 0.0;
      } else {
        const double xpi = xis[i] + 2.0 / (t_d * wi);
        const double xpj = xis[j] + 2.0 / (t_d * wj);
        const double di = damped(wi, xis[i]);
        const double dj = damped(wj, xis[j]);
        const double e = xpi * wi + xpj * wj;
        if (e == 0.0) {
          eps = di == dj ? 1.0 : 0.0;
        } else {
          const double x = (di - dj) / e;
          eps = 1.0 / (1.0 + x * x);
        }
      }
      s += eps * (values[i] * k) * (values[j] * k);
    }
  }
  return clamped_root(s) / k;
}

double combine_ten_percent(std::span<const double> values, std::span<const double> omegas) {
  const double scale = binade_scale(values);
  double s = 0.0;
  for (double v : values) s += (v * scale) * (v * scale);
  for (std::size_t j = 0; j < values.size(); ++j) {
    for (std::size_t k = j + 1; k < values.size(); ++k) {
      const double a = omegas[j];
      const double b = omegas[k];
      const double lo = std::isnan(a) ? b : std::isnan(b) ? a : std::min(a, b);
      const double hi = std::isnan(a) ? b : std::isnan(b) ? a : std::max(a, b);
      if (lo > 0.0 && (hi - lo) / lo <= 0.1) s += 2.0 * std::abs((values[j] * scale) * (values[k] * scale));
    }
  }
  return clamped_root(s) / scale;
}

double combine_directional_30pct(std::span<const double> values) {
  double best = 0.0;
  for (std::size_t i = 0; i < values.size(); ++i) {
    double c = 0.0;
    for (std::size_t j = 0; j < values.size(); ++j) c += j == i ? std::abs(values[j]) : 0.3 * std::abs(values[j]);
    if (!std::isnan(c) && c > best) best = c;
  }
  return best;
}

}  // namespace ksn::analysis
