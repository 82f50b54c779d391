// The free motions of a structure without its capped bar beds and the balance of a load case on
// them by pressures within the caps: an exact feasibility test, so no tolerance on rotations
// decides whether the structure tips over.
#include "bar_soil_balance.hpp"

#include <array>
#include <utility>

#include "box_reach.hpp"
#include "support_nonlinearity.hpp"

namespace ksn::analysis::nonlinear {

namespace {

using Eigen::Index;
using Eigen::VectorXd;

/// The global displacements of a node from the free ones `x` (zero on held DOFs).
std::array<double, 6> free_part(const PreparedSystem& sys, std::size_t node, const VectorXd& x) {
  std::array<double, 6> framed{};
  for (std::size_t dof = 0; dof < 6; ++dof) {
    if (const auto eq = sys.dof_map.eq[6 * node + dof]) framed[dof] = x(static_cast<Index>(*eq));
  }
  return to_global(sys.frames[node], framed);
}

/// The global displacements of a node on its held DOFs alone (what supports impose).
std::array<double, 6> held_part(const PreparedSystem& sys, std::size_t node, std::span<const double> u_full) {
  std::array<double, 6> framed = to_frame(sys.frames[node], u_full.subspan(6 * node, 6));
  for (std::size_t dof = 0; dof < 6; ++dof) {
    if (sys.dof_map.eq[6 * node + dof]) framed[dof] = 0.0;
  }
  return to_global(sys.frames[node], framed);
}

/// The bed's forces on the bar's two nodes (global axes) at their global displacements.
std::array<double, 12> bed_forces(const CappedBed& b, const std::array<double, 12>& u_global) {
  elements::Vec12 local{};
  for (std::size_t block = 0; block < 4; ++block) {
    for (std::size_t row = 0; row < 3; ++row) {
      double sum = 0.0;
      for (std::size_t col = 0; col < 3; ++col) sum += b.rotation(row, col) * u_global[3 * block + col];
      local[3 * block + row] = sum;
    }
  }
  elements::Vec12 f{};
  for (std::size_t r = 0; r < 12; ++r) {
    for (std::size_t c = 0; c < 12; ++c) f[r] += b.bed(r, c) * local[c];
  }
  std::array<double, 12> out{};
  for (std::size_t block = 0; block < 4; ++block) {
    for (std::size_t col = 0; col < 3; ++col) {
      double sum = 0.0;
      for (std::size_t row = 0; row < 3; ++row) sum += b.rotation(row, col) * f[3 * block + row];
      out[3 * block + col] = sum;
    }
  }
  return out;
}

/// Σ over the bed's nodes of its forces at `u` dotted with the free motion `x`.
double bed_work(const PreparedSystem& sys, const CappedBed& b, const std::array<double, 12>& u, const VectorXd& x) {
  const std::array<double, 12> f = bed_forces(b, u);
  double sum = 0.0;
  for (std::size_t end = 0; end < 2; ++end) {
    const std::array<double, 6> m = free_part(sys, b.nodes[end], x);
    for (std::size_t dof = 0; dof < 6; ++dof) sum += f[6 * end + dof] * m[dof];
  }
  return sum;
}

}  // namespace

CapBalance CapBalance::build(const model::Model& model, const PreparedSystem& sys, std::vector<CappedBed> beds,
                             std::span<const SoilLaw> laws) {
  Eigen::MatrixXd motions = free_motions(model, sys, [&](const VectorXd& x) {
    VectorXd y = VectorXd::Zero(x.size());
    for (const CappedBed& b : beds) {
      std::array<double, 12> u{};
      for (std::size_t end = 0; end < 2; ++end) {
        const std::array<double, 6> g = free_part(sys, b.nodes[end], x);
        std::copy(g.begin(), g.end(), u.begin() + static_cast<std::ptrdiff_t>(6 * end));
      }
      const std::array<double, 12> f = bed_forces(b, u);
      for (std::size_t end = 0; end < 2; ++end) {
        const std::array<double, 6> framed =
            to_frame(sys.frames[b.nodes[end]], std::span<const double>(f.data() + 6 * end, 6));
        for (std::size_t dof = 0; dof < 6; ++dof) {
          if (const auto eq = sys.dof_map.eq[6 * b.nodes[end] + dof]) y(static_cast<Index>(*eq)) += framed[dof];
        }
      }
    }
    return y;
  });
  Eigen::MatrixXd work(motions.cols(), static_cast<Index>(laws.size()));
  std::vector<double> lo;
  std::vector<double> hi;
  for (std::size_t j = 0; j < laws.size(); ++j) {
    for (Index k = 0; k < motions.cols(); ++k) {
      double sum = 0.0;
      for (const SoilTerm& t : laws[j].terms) sum += t.weight * motions(static_cast<Index>(t.eq), k);
      work(k, static_cast<Index>(j)) = sum;
    }
    lo.push_back(laws[j].lo);
    hi.push_back(laws[j].hi);
  }
  return CapBalance(sys, std::move(beds), std::move(motions), std::move(work), std::move(lo), std::move(hi));
}

bool CapBalance::holds(const SingleCaseSolution& linear) const {
  if (motions_.cols() == 0) return true;
  const PreparedSystem& sys = *sys_;
  const Eigen::Map<const VectorXd> loads(linear.loads.free.data(), static_cast<Index>(linear.loads.free.size()));
  // The loads' work on each motion; the free loads carry the beds' reaction to imposed
  // displacements, which the caps replace, so it is added back.
  VectorXd b(motions_.cols());
  for (Index k = 0; k < motions_.cols(); ++k) {
    const VectorXd x = motions_.col(k);
    double w = x.dot(loads);
    for (const CappedBed& bed : beds_) {
      std::array<double, 12> u{};
      for (std::size_t end = 0; end < 2; ++end) {
        const std::array<double, 6> g = held_part(sys, bed.nodes[end], linear.u_full);
        std::copy(g.begin(), g.end(), u.begin() + static_cast<std::ptrdiff_t>(6 * end));
      }
      w += bed_work(sys, bed, u, x);
    }
    b(k) = -w;
  }
  return box_reaches(work_, b, lo_, hi_);
}

}  // namespace ksn::analysis::nonlinear
