// Participation of the modes in the six global directions and the result record they fill.
#include "ksn/analysis/modal_result.hpp"
#include "ksn/analysis/leading_modes.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

namespace ksn::analysis {

namespace {

/// S^T u: global components of a node's motion turned into its support frame's axes.
std::array<double, 6> in_frame(const elements::Mat6& s, const std::array<double, 6>& u) {
  std::array<double, 6> out{};
  for (std::size_t i = 0; i < 6; ++i) {
    double sum = 0.0;
    // Reading s(j, i) walks a column of S, which applies the transpose without forming it.
    for (std::size_t j = 0; j < 6; ++j) sum += s(j, i) * u[j];
    out[i] = sum;
  }
  return out;
}

}  // namespace

// A zero, negative or NaN eigenvalue gives 0, which keeps the square root of a negative number out
// of the results. A motion without stiffness and an eigenvalue below zero therefore read alike. An
// eigenvalue of 400 gives 20 rad/s.
double angular_frequency(double lambda) { return lambda > 0.0 ? std::sqrt(lambda) : 0.0; }

std::vector<double> mode_angular_frequencies(std::span<const ModalMode> modes) {
  std::vector<double> out;
  out.reserve(modes.size());
  for (const ModalMode& m : modes) out.push_back(m.omega);
  return out;
}

std::vector<double> angular_frequencies(std::span<const double> lambdas) {
  std::vector<double> out;
  out.reserve(lambdas.size());
  for (double lambda : lambdas) out.push_back(angular_frequency(lambda));
  return out;
}

// Free-DOF displacements of the structure moved rigidly by one unit in direction d: 0 to 2
// translate, higher values turn it about a global axis through the origin. A DOF without an
// equation is left out, so restrained motion does not enter r.
std::vector<double> direction_influence_vector(std::span<const model::Node> nodes, const assembly::DofMap& dofs,
                                               const assembly::SupportFrames& frames, std::size_t d) {
  std::vector<double> r(dofs.n_free, 0.0);
  for (std::size_t p = 0; p < nodes.size(); ++p) {
    const model::Vec3& x = nodes[p].pos;
    // Components (ux, uy, uz, rx, ry, rz) of the unit motion; rotations are e_d x p.
    std::array<double, 6> u{};
    switch (d) {
      case 0: u[0] = 1.0; break;
      case 1: u[1] = 1.0; break;
      case 2: u[2] = 1.0; break;
      case 3: u = {0.0, -x.z, x.y, 1.0, 0.0, 0.0}; break;
      case 4: u = {x.z, 0.0, -x.x, 0.0, 1.0, 0.0}; break;
      // Any d above 4 lands here. A unit turn about z moves a node at (2, 3, 0) by (-3, 2, 0).
      default: u = {-x.y, x.x, 0.0, 0.0, 0.0, 1.0}; break;
    }
    if (p < frames.size() && frames[p]) u = in_frame(*frames[p], u);
    for (std::size_t k = 0; k < 6; ++k) {
      const auto& e = dofs.eq[dofs.dofs_per_node * p + k];
      if (e && u[k] != 0.0) r[*e] = u[k];
    }
  }
  return r;
}

// The shapes must be mass-normalised (phi^T M phi = 1): gamma = phi^T M r is not divided by a
// modal mass, and its square is taken as the effective mass. The cumulative ratios follow the
// order of the pairs.
ModalResult assemble_modal_result(std::span<const model::Node> nodes, const assembly::DofMap& dofs,
                                  const assembly::SupportFrames& frames, DenseView m, const EigenPairs& pairs) {
  std::array<std::vector<double>, 6> md;
  ModalResult out;
  for (std::size_t d = 0; d < 6; ++d) {
    const std::vector<double> r = direction_influence_vector(nodes, dofs, frames, d);
    // M r does not depend on the mode, so it is formed once per direction and reused by the loop
    // over the modes.
    md[d] = dense_matvec(m, r);
    double total = 0.0;
    for (std::size_t j = 0; j < r.size(); ++j) total += r[j] * md[d][j];
    out.total_mass[d] = total;
  }
  const std::size_t n = pairs.values.size();
  out.modes.reserve(n);
  out.cumulative_ratio.reserve(n);
  DirectionValues running{};
  for (std::size_t i = 0; i < n; ++i) {
    const auto phi = pairs.vectors.col(static_cast<Eigen::Index>(i));
    ModalMode mode;
    for (std::size_t d = 0; d < 6; ++d) {
      double gamma = 0.0;
      for (std::size_t j = 0; j < md[d].size(); ++j) gamma += phi(static_cast<Eigen::Index>(j)) * md[d][j];
      mode.participation[d] = gamma;
      mode.effective_mass[d] = gamma * gamma;
      // A direction in which no free DOF carries mass gets a ratio of 0 instead of 0 / 0. With
      // gamma = 3 and a total of 12 the effective mass is 9 and the ratio 0.75.
      mode.mass_ratio[d] = out.total_mass[d] > 0.0 ? mode.effective_mass[d] / out.total_mass[d] : 0.0;
      running[d] += mode.mass_ratio[d];
    }
    out.cumulative_ratio.push_back(running);
    // The shape covers the full DOF numbering, with 0 where there is no equation. At a node with a
    // support frame its entries stay in the frame's axes.
    mode.shape.assign(dofs.eq.size(), 0.0);
    for (std::size_t p = 0; p < dofs.eq.size(); ++p) {
      if (dofs.eq[p]) mode.shape[p] = phi(static_cast<Eigen::Index>(*dofs.eq[p]));
    }
    mode.omega = angular_frequency(pairs.values[i]);
    mode.frequency = mode.omega / kTwoPi;
    mode.period = mode.omega > 1e-12 ? kTwoPi / mode.omega : std::numeric_limits<double>::infinity();
    out.modes.push_back(std::move(mode));
  }
  return out;
}

// One listed direction reaching the target is enough. Directions above 5 are skipped, and if none
// reaches it the count of all modes is returned.
std::size_t select_modes_by_ratio(const ModalResult& r, std::span<const std::uint64_t> directions, double target) {
  for (std::size_t i = 0; i < r.cumulative_ratio.size(); ++i) {
    for (std::uint64_t d : directions) {
      if (d <= 5 && r.cumulative_ratio[i][d] >= target - kRatioReachedSlack) return i + 1;
    }
  }
  return r.modes.size();
}

// Here the relevant directions must reach the target together. Massless ones are dropped first,
// since their ratio stays 0; if none is left the answer is 0. With x at 0.95, 0.97 and y at 0.20,
// 0.92, a target of 0.9 gives 2 modes, where select_modes_by_ratio gives 1.
std::size_t select_modes_each_direction(const ModalResult& r, std::span<const std::uint64_t> directions,
                                        double target) {
  std::vector<std::size_t> relevant;
  for (std::uint64_t d : directions) {
    if (d <= 5 && r.total_mass[d] > 0.0) relevant.push_back(static_cast<std::size_t>(d));
  }
  if (relevant.empty()) return 0;
  for (std::size_t i = 0; i < r.cumulative_ratio.size(); ++i) {
    bool all = true;
    for (std::size_t d : relevant) all = all && r.cumulative_ratio[i][d] >= target - kRatioReachedSlack;
    if (all) return i + 1;
  }
  return r.modes.size();
}

// The count stops at the first mode above f_max, so the modes must be in ascending frequency.
std::size_t select_modes_by_frequency(const ModalResult& r, double f_max) {
  std::size_t n = 0;
  while (n < r.modes.size() && r.modes[n].frequency <= f_max) ++n;
  return n;
}

// The total mass is kept whole, so missing_mass on the shortened result includes what the dropped
// modes carried.
ModalResult leading_modes(const ModalResult& r, std::size_t count) {
  const auto n = static_cast<std::ptrdiff_t>(std::min(count, r.modes.size()));
  const auto ratios = static_cast<std::ptrdiff_t>(std::min(count, r.cumulative_ratio.size()));
  ModalResult out;
  out.modes.assign(r.modes.begin(), r.modes.begin() + n);
  out.cumulative_ratio.assign(r.cumulative_ratio.begin(), r.cumulative_ratio.begin() + ratios);
  out.total_mass = r.total_mass;
  return out;
}

// The weights are the effective masses in d: ratios 0.02 and 0.05 with masses 30 and 10 give 1.1 /
// 40 = 0.0275. Without mass in d the plain mean is used.
double average_modal_damping(const ModalResult& r, std::span<const double> ratios, std::uint64_t d) {
  if (d > 5) return 0.0;
  const std::size_t m = std::min(r.modes.size(), ratios.size());
  if (m == 0) return 0.0;
  double w = 0.0;
  double s = 0.0;
  double plain = 0.0;
  for (std::size_t i = 0; i < m; ++i) {
    const double e = r.modes[i].effective_mass[d];
    w += e;
    s += ratios[i] * e;
    plain += ratios[i];
  }
  return w > 0.0 ? s / w : plain / static_cast<double>(m);
}

// The index d is not checked here and must be 0 to 5. Rounding can lift the sum slightly above the
// total, hence the floor at 0.
double missing_mass(const ModalResult& r, std::size_t d) {
  double sum = 0.0;
  for (const ModalMode& mode : r.modes) sum += mode.effective_mass[d];
  const double rest = r.total_mass[d] - sum;
  return rest > 0.0 ? rest : 0.0;
}

}  // namespace ksn::analysis
