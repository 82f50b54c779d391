// Spectral-representation synthesis of turbulent wind histories.
#include "ksn/analysis/wind_synthesis.hpp"

#include <cmath>
#include <limits>
#include <new>

#include "ksn/scheduler/pool.hpp"
#include "ksn/text/format.hpp"
#include "ksn/util/interrupt.hpp"
#include "ksn/util/memory_room.hpp"

namespace ksn::analysis {

namespace {

// Builds zero-mean u and w wind histories at a set of stations by summing cosines over a frequency
// grid. For each frequency the cross-spectral matrix is split into a u block and a w block, and
// each block is factored; the factors weight random phases shared between stations, which is what
// correlates the histories. Phases are a pure function of seed, component, station and frequency
// index, so the parallel steps give the same phases in whatever order they run. Validation and the
// memory check come before any of this work.
constexpr double two_pi = 6.283185307179586;

std::unexpected<WindError> grid_error(std::string reason) {
  return std::unexpected(WindError{WindError::SynthesisGrid{std::move(reason)}});
}

// Where size_t is narrower than 64 bits, a count that cannot index memory is treated as an
// allocation failure instead of being cut down to a smaller, wrong size.
std::size_t checked_count(std::uint64_t n) {
  if (n > std::numeric_limits<std::size_t>::max()) throw std::bad_alloc();
  return static_cast<std::size_t>(n);
}

// Mixes one 64-bit word with xor-shifts and odd multiplications. Each step is invertible modulo
// 2^64, so different counters never give the same word; the caller does the counter stepping.
std::uint64_t splitmix64(std::uint64_t z) {
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

// Cosine and sine amplitudes of one station per frequency: A sum_j L[m][j] (cos, sin) phi(j, k).
struct StationAmplitudes {
  std::vector<double> c;
  std::vector<double> s;
};

// Folds the sum over stations into one cosine and one sine amplitude per frequency, so the time
// loop costs n_freq terms per step instead of n_freq times the station count. The factors are
// lower triangular, hence j stops at m. Phases are laid out station by station, each holding
// n_freq values.
StationAmplitudes station_amplitudes(std::span<const Eigen::MatrixXd> factors, std::span<const double> phases,
                                     std::size_t m, std::size_t n_freq, double amplitude) {
  StationAmplitudes out{std::vector<double>(n_freq), std::vector<double>(n_freq)};
  for (std::size_t k = 0; k < n_freq; ++k) {
    double c = 0.0;
    double s = 0.0;
    for (std::size_t j = 0; j <= m; ++j) {
      const double l = factors[k](static_cast<Eigen::Index>(m), static_cast<Eigen::Index>(j));
      if (l == 0.0) continue;
      const double phi = phases[j * n_freq + k];
      c += l * std::cos(phi);
      s += l * std::sin(phi);
    }
    out.c[k] = amplitude * c;
    out.s[k] = amplitude * s;
  }
  return out;
}

}  // namespace

// Needs n_freq >= 1, which validate_stochastic_wind_field ensures.
double StochasticWindField::dn() const { return n_up / static_cast<double>(n_freq); }

std::vector<double> StochasticWindField::frequencies() const {
  const std::size_t n = checked_count(n_freq);
  std::vector<double> out;
  memory::require_room(memory::bytes(n, sizeof(double)), text::format("a grid of {} frequencies", n));
  out.reserve(n);
  const double step = dn();
  // The grid starts at one step, not at zero, so the histories get no constant term. With n_up = 2
  // and n_freq = 4 it is 0.5, 1, 1.5, 2. Multiplying by k instead of adding up steps keeps
  // rounding from accumulating.
  for (std::size_t k = 1; k <= n; ++k) out.push_back(static_cast<double>(k) * step);
  return out;
}

std::expected<void, WindError> validate_stochastic_wind_field(const StochasticWindField& field) {
  if (field.points.empty()) return grid_error("at least one wind station (point) is required");
  for (const WindPoint& p : field.points) {
    if (auto ok = validate_wind_point(p); !ok) return ok;
  }
  if (auto ok = validate_coherence(field.c_y, field.c_z); !ok) return ok;
  if (auto ok = validate_wind_direction(field.direction); !ok) return ok;
  if (!(std::isfinite(field.n_up) && field.n_up > 0.0)) {
    return grid_error(text::format("cutoff n_up must be finite and > 0 (got {})", field.n_up));
  }
  if (field.n_freq < 1) return grid_error("n_freq (number of frequency intervals) must be >= 1");
  return {};
}

// Picks one velocity component out of a matrix that interleaves three per station. With offset 2
// and n = 2 it reads rows and columns 2 and 5, so b(1, 0) is matrix(5, 2).
Eigen::MatrixXd component_sub_block(const Eigen::MatrixXd& matrix, Eigen::Index offset, Eigen::Index n) {
  Eigen::MatrixXd b(n, n);
  for (Eigen::Index j = 0; j < n; ++j) {
    for (Eigen::Index i = 0; i < n; ++i) b(i, j) = matrix(offset + 3 * i, offset + 3 * j);
  }
  return b;
}

// Lower-triangular L with L L^T = a for a symmetric positive semi-definite matrix; only the
// diagonal and lower triangle of a are read.
Eigen::MatrixXd psd_cholesky_factor(const Eigen::MatrixXd& a) {
  const Eigen::Index n = a.rows();
  Eigen::MatrixXd l = Eigen::MatrixXd::Zero(n, n);
  for (Eigen::Index k = 0; k < n; ++k) {
    double t = a(k, k);
    for (Eigen::Index j = 0; j < k; ++j) t -= l(k, j) * l(k, j);
    // A pivot that vanishes up to rounding means this station adds nothing beyond the earlier
    // ones, so its column stays zero instead of being divided by a tiny root. For a = [[4, 4], [4,
    // 4]] the first column is (2, 2), the second pivot is 4 - 4 = 0, and L L^T still gives a. The
    // comparison includes equality so that a zero diagonal is skipped too.
    if (t <= 1e-12 * std::abs(a(k, k))) continue;
    const double pivot = std::sqrt(t);
    l(k, k) = pivot;
    for (Eigen::Index i = k + 1; i < n; ++i) {
      double v = a(i, k);
      for (Eigen::Index j = 0; j < k; ++j) v -= l(i, j) * l(k, j);
      l(i, k) = v / pivot;
    }
  }
  return l;
}

double synthesis_phase(std::uint64_t seed, int component, std::uint64_t station, std::uint64_t frequency) {
  const std::uint64_t offset = component == 0 ? 0xD1B54A32D192ED03ULL : 0xA36A9465A325DA06ULL;
  // The unsigned sum wraps modulo 2^64 by design of the type. Neither the station count nor n_freq
  // enters it, so enlarging the grid leaves the phases of existing indices as they were.
  const std::uint64_t counter = seed + offset + station * 0x9E3779B97F4A7C15ULL + frequency * 0xC2B2AE3D27D4EB4FULL;
  // The top 53 bits fit a double exactly and scale to [0, 1), then to an angle below two_pi. A
  // mixed word of 2^63 becomes 0.5, hence pi.
  return static_cast<double>(splitmix64(counter) >> 11) * 0x1.0p-53 * two_pi;
}

std::expected<void, WindError> validate_time_grid(double dt, std::uint64_t n_steps) {
  if (!(std::isfinite(dt) && dt > 0.0)) {
    return grid_error(text::format("time step dt must be finite and > 0 (got {})", dt));
  }
  if (n_steps < 1) return grid_error("n_steps must be >= 1");
  return {};
}

std::expected<WindHistories, WindError> synthesize_wind_histories(const StochasticWindField& field,
                                                                  std::uint64_t seed, double dt,
                                                                  std::uint64_t n_steps) {
  if (auto ok = validate_stochastic_wind_field(field); !ok) return std::unexpected(ok.error());
  if (auto ok = validate_time_grid(dt, n_steps); !ok) return std::unexpected(ok.error());

  // Everything held at once must fit the process before any work starts: the frequencies, two
  // factors of n x n per frequency, two phase tables of n N, and two histories of n_steps per
  // station.
  const std::size_t n = field.points.size();
  const std::size_t n_freq = checked_count(field.n_freq);
  const std::size_t steps = checked_count(n_steps);
  // One factor costs the matrix object itself plus its n * n heap entries.
  const std::uint64_t factor = memory::plus(sizeof(Eigen::MatrixXd), memory::bytes(n * n, sizeof(double)));
  const std::uint64_t factors = memory::bytes(memory::bytes(n_freq, 2), factor);
  const std::uint64_t phases = memory::bytes(memory::bytes(n, n_freq), 2 * sizeof(double));
  const std::uint64_t histories = memory::bytes(memory::bytes(n, steps), 2 * sizeof(double));
  const std::uint64_t frequencies = memory::bytes(n_freq, sizeof(double));
  memory::require_room(memory::plus(memory::plus(frequencies, factors), memory::plus(phases, histories)),
                      text::format("the synthesis of {} stations over {} frequencies and {} steps", n, n_freq, steps));

  // The histories are held before any factor or phase is made, so storage that cannot be had
  // is refused before any work.
  std::vector<std::vector<double>> u_store(n);
  std::vector<std::vector<double>> w_store(n);
  for (std::size_t m = 0; m < n; ++m) {
    u_store[m].resize(steps);
    w_store[m].resize(steps);
  }

  const double dn = field.dn();
  std::vector<double> freqs = field.frequencies();
  // A cosine of amplitude sqrt(2 S dn) has mean square S dn, so the squares of row m of the
  // factors, summed over the grid, give station m the variance of its spectrum.
  const double amplitude = std::sqrt(dn + dn);
  const auto en = static_cast<Eigen::Index>(n);
  // The factors of each frequency are independent: one pool item each, collected in order.
  using Factors = std::pair<Eigen::MatrixXd, Eigen::MatrixXd>;
  auto factored = pool::par_try_map(n_freq, 1, [&](std::size_t k) -> std::expected<Factors, WindError> {
    auto s = cross_spectral_velocity_matrix(field.points, field.spectrum, field.c_y, field.c_z, freqs[k],
                                            field.direction);
    if (!s) return std::unexpected(s.error());
    // Offsets 0 and 2 select u and w. The entries linking the two are not used, and the phase
    // tables differ, so u and w are generated independently of each other.
    return Factors{psd_cholesky_factor(component_sub_block(*s, 0, en)),
                   psd_cholesky_factor(component_sub_block(*s, 2, en))};
  });
  if (!factored) return std::unexpected(factored.error());
  std::vector<Eigen::MatrixXd> l_u;
  std::vector<Eigen::MatrixXd> l_w;
  l_u.reserve(n_freq);
  l_w.reserve(n_freq);
  for (Factors& f : *factored) {
    l_u.push_back(std::move(f.first));
    l_w.push_back(std::move(f.second));
  }
  std::vector<double> phi_u(n * n_freq);
  std::vector<double> phi_w(n * n_freq);
  for (std::size_t j = 0; j < n; ++j) {
    for (std::size_t k = 0; k < n_freq; ++k) {
      phi_u[j * n_freq + k] = synthesis_phase(seed, 0, j, k);
      phi_w[j * n_freq + k] = synthesis_phase(seed, 1, j, k);
    }
  }

  using Pair = std::pair<std::vector<double>, std::vector<double>>;
  // Each item reads the shared factors, phases and frequencies but moves out only its own
  // station's storage, so items never write to the same vector.
  std::vector<Pair> pairs = pool::par_map(n, 1, [&](std::size_t m) {
    const StationAmplitudes au = station_amplitudes(l_u, phi_u, m, n_freq, amplitude);
    const StationAmplitudes aw = station_amplitudes(l_w, phi_w, m, n_freq, amplitude);
    Pair out{std::move(u_store[m]), std::move(w_store[m])};
    for (std::size_t i = 0; i < steps; ++i) {
      // Polling once per time step keeps the wait for an interrupt to one pass over the
      // frequencies.
      poll_interrupt();
      const double t = static_cast<double>(i) * dt;
      double u = 0.0;
      double w = 0.0;
      for (std::size_t k = 0; k < n_freq; ++k) {
        const double theta = (freqs[k] * two_pi) * t;
        const double c = std::cos(theta);
        const double s = std::sin(theta);
        // Expands cos(theta + phi) as cos(theta) cos(phi) - sin(theta) sin(phi), with the phi
        // parts already held in the amplitudes. All frequencies are multiples of dn, so the sum
        // repeats after a time of 1 / dn: with dn = 0.01, after 100.
        u += au.c[k] * c - au.s[k] * s;
        w += aw.c[k] * c - aw.s[k] * s;
      }
      out.first[i] = u;
      out.second[i] = w;
    }
    return out;
  });
  if (pairs.size() != n) throw std::logic_error("synthesize_wind_histories: station results lost");

  WindHistories out;
  // Moved only now because the pool work above reads freqs by reference.
  out.frequencies = std::move(freqs);
  out.u.reserve(n);
  out.w.reserve(n);
  for (Pair& p : pairs) {
    out.u.push_back(std::move(p.first));
    out.w.push_back(std::move(p.second));
  }
  // Positions follow the order of field.points, the same order as u and w, so one index addresses
  // a station in all three.
  for (const WindPoint& p : field.points) out.positions.push_back(p.pos);
  out.dt = dt;
  out.n_steps = n_steps;
  out.dn = dn;
  return out;
}

}  // namespace ksn::analysis
