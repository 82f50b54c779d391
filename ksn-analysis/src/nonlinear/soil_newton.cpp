// Newton steps with an exact line search for clamped soil springs. The energy
// Π(u) = ½uᵀKu − Fᵀu + Σ ψ_i(v_i) − ½ Σ k_i v_i² (K with every spring, v_i = w_iᵀu the law's
// displacement, ψ_i' = −force_i) is convex and piecewise quadratic, so its gradient
// K u − F − Σ w_i c_i(v_i) (c the correction loads) and its slope along a step are piecewise
// linear and the minimum along a step is exact.
#include "soil_newton.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <stdexcept>
#include <utility>

#include "ksn/text/format.hpp"
#include "ksn/util/interrupt.hpp"
#include "support_nonlinearity.hpp"

namespace ksn::analysis::nonlinear {
namespace {

using Eigen::Index;
using Eigen::MatrixXd;
using Eigen::VectorXd;

/// A pivot that keeps less than this share of its equation's own stiffness is taken as zero.
constexpr double kPivotRatio = 1e-11;
/// A Newton step whose residual ‖H d + g‖ exceeds this share of ‖g‖ was taken on a stiffness
/// that is singular in all but rounding.
constexpr double kSolveResidual = 1e-6;
/// Share of a released spring's stiffness kept in a step on a structure the bearing springs
/// leave free to move, so that the step is defined; the line search is on the true energy.
constexpr double kReleasedShare = 1e-6;
/// Work of the gradient on a free motion below this share of ‖g‖ counts as none.
constexpr double kNoWork = 1e-8;
/// A singular value below this share of the largest counts as zero in the rigid-motion
/// analysis (the motions are scaled to unit length, the stiffness to that with every spring).
constexpr double kNullShare = 1e-10;
/// A spring whose displacement is below this share of the largest spring displacement bears
/// nothing: the structure may move off it.
constexpr double kTouching = 1e-9;

/// Where a spring stands at a displacement.
enum class SoilRegime : std::uint8_t { Elastic, AtLo, AtHi };

SoilRegime regime_at(const SoilLaw& s, double u) {
  const double r = -(s.k * u);
  if (s.lo > r) return SoilRegime::AtLo;
  if (s.hi < r) return SoilRegime::AtHi;
  return SoilRegime::Elastic;
}

/// The regimes of the laws at their displacements `v`.
std::vector<SoilRegime> regimes_at(std::span<const SoilLaw> laws, std::span<const double> v) {
  std::vector<SoilRegime> out;
  out.reserve(laws.size());
  for (std::size_t i = 0; i < laws.size(); ++i) out.push_back(regime_at(laws[i], v[i]));
  return out;
}

double displacement_of(const SoilLaw& s, const VectorXd& u) {
  return s.displacement(std::span<const double>(u.data(), static_cast<std::size_t>(u.size())));
}

/// The right singular vectors of `a` whose singular values are at most `share` of `reference`.
MatrixXd null_vectors(const MatrixXd& a, double reference, double share) {
  const Index cols = a.cols();
  if (a.rows() == 0) return MatrixXd::Identity(cols, cols);
  const Eigen::JacobiSVD<MatrixXd> svd(a, Eigen::ComputeFullV);
  const VectorXd& sigma = svd.singularValues();
  std::vector<Index> kept;
  for (Index j = 0; j < cols; ++j) {
    if (j >= sigma.size() || !(sigma(j) > share * reference)) kept.push_back(j);
  }
  MatrixXd out(cols, static_cast<Index>(kept.size()));
  for (std::size_t j = 0; j < kept.size(); ++j) out.col(static_cast<Index>(j)) = svd.matrixV().col(kept[j]);
  return out;
}

/// Orthonormal columns spanning those of `a`, dependent columns dropped.
MatrixXd orthonormal(const MatrixXd& a) {
  if (a.cols() == 0 || a.rows() == 0) return MatrixXd(a.rows(), 0);
  const Eigen::JacobiSVD<MatrixXd> svd(a, Eigen::ComputeThinU);
  const VectorXd& sigma = svd.singularValues();
  Index rank = 0;
  while (rank < sigma.size() && sigma(rank) > kNullShare * sigma(0)) ++rank;
  return svd.matrixU().leftCols(rank);
}

/// K x for the stiffness with every spring, and with the springs of `released` taken out.
VectorXd product(const PreparedSystem& sys, std::span<const SoilLaw> laws, const std::vector<bool>& released,
                 const VectorXd& x) {
  VectorXd y = VectorXd::Zero(x.size());
  sys.stiffness.multiply(std::span<const double>(x.data(), static_cast<std::size_t>(x.size())),
                         std::span<double>(y.data(), static_cast<std::size_t>(y.size())));
  for (std::size_t i = 0; i < laws.size(); ++i) {
    if (!released[i]) continue;
    const double kv = laws[i].k * displacement_of(laws[i], x);
    for (const SoilTerm& t : laws[i].terms) y(static_cast<Index>(t.eq)) -= kv * t.weight;
  }
  return y;
}

}  // namespace

MatrixXd free_motions(const model::Model& model, const PreparedSystem& sys,
                      const std::function<VectorXd(const VectorXd&)>& removed) {
  const std::size_t n = sys.dof_map.n_free;
  const std::size_t nodes = sys.dof_map.n_nodes;
  // A node at a NaN position, which validation admits only held on every DOF and reached by no
  // element, takes no part in the structure's rigid motions.
  const auto placed = [&](std::size_t p) {
    const model::Vec3& x = model.nodes[p].pos;
    return !std::isnan(x.x) && !std::isnan(x.y) && !std::isnan(x.z);
  };
  std::size_t count = 0;
  for (std::size_t p = 0; p < nodes; ++p) count += placed(p) ? 1 : 0;
  std::array<double, 3> centre{};
  for (std::size_t p = 0; p < nodes; ++p) {
    if (!placed(p)) continue;
    centre[0] += model.nodes[p].pos.x / static_cast<double>(count);
    centre[1] += model.nodes[p].pos.y / static_cast<double>(count);
    centre[2] += model.nodes[p].pos.z / static_cast<double>(count);
  }
  MatrixXd free_part = MatrixXd::Zero(static_cast<Index>(n), 6);
  std::vector<std::array<double, 6>> held;
  for (std::size_t p = 0; p < nodes; ++p) {
    if (!placed(p)) continue;
    const std::array<double, 3> r = {model.nodes[p].pos.x - centre[0], model.nodes[p].pos.y - centre[1],
                                     model.nodes[p].pos.z - centre[2]};
    std::array<std::array<double, 6>, 6> at_node{};  // [dof][mode], in the support frame
    for (std::size_t a = 0; a < 6; ++a) {
      std::array<double, 6> g{};
      if (a < 3) {
        g[a] = 1.0;
      } else {
        // e_i × r = r_j e_k − r_k e_j for the cyclic (i, j, k).
        const std::size_t i = a - 3, j = (i + 1) % 3, k = (i + 2) % 3;
        g[k] = r[j];
        g[j] = -r[k];
        g[3 + i] = 1.0;
      }
      const std::array<double, 6> f = to_frame(sys.frames[p], g);
      for (std::size_t dof = 0; dof < 6; ++dof) at_node[dof][a] = f[dof];
    }
    for (std::size_t dof = 0; dof < 6; ++dof) {
      if (const auto eq = sys.dof_map.eq[6 * p + dof]) {
        for (std::size_t a = 0; a < 6; ++a) free_part(static_cast<Index>(*eq), static_cast<Index>(a)) = at_node[dof][a];
      } else {
        held.push_back(at_node[dof]);
      }
    }
  }
  // Unit columns, so that translations and rotations weigh alike.
  for (Index a = 0; a < 6; ++a) {
    double size = free_part.col(a).squaredNorm();
    for (const auto& h : held) size += h[static_cast<std::size_t>(a)] * h[static_cast<std::size_t>(a)];
    size = std::sqrt(size);
    if (size > 0.0) {
      free_part.col(a) /= size;
      for (auto& h : held) h[static_cast<std::size_t>(a)] /= size;
    }
  }
  MatrixXd blocked(static_cast<Index>(held.size()), 6);
  for (std::size_t r = 0; r < held.size(); ++r) {
    for (Index a = 0; a < 6; ++a) blocked(static_cast<Index>(r), a) = held[r][static_cast<std::size_t>(a)];
  }
  // Motions that move no blocked DOF.
  const MatrixXd unblocked = orthonormal(free_part * null_vectors(blocked, 1.0, kNullShare));
  if (unblocked.cols() == 0) return unblocked;
  // Of those, the ones the structure without the removed part does not resist, measured
  // against the whole stiffness.
  MatrixXd resisted(unblocked.rows(), unblocked.cols());
  double reference = 0.0;
  for (Index j = 0; j < unblocked.cols(); ++j) {
    VectorXd whole = VectorXd::Zero(unblocked.rows());
    sys.stiffness.multiply(std::span<const double>(unblocked.col(j).data(), static_cast<std::size_t>(unblocked.rows())),
                           std::span<double>(whole.data(), static_cast<std::size_t>(whole.size())));
    resisted.col(j) = whole - removed(unblocked.col(j));
    reference = std::max(reference, whole.norm());
  }
  return orthonormal(unblocked * null_vectors(resisted, reference, kNullShare));
}

namespace {

struct Factored {
  solver::LdltFactor factor;
  bool singular = false;
};

/// Where the energy along u + t d is least.
struct LineMinimum {
  enum class Kind : std::uint8_t { At, Unbounded, Flat } kind = Kind::At;
  double t = 0.0;
};

}  // namespace

double SoilLaw::displacement(std::span<const double> u) const {
  double v = 0.0;
  for (const SoilTerm& t : terms) v += t.weight * u[t.eq];
  return v;
}

double SoilLaw::force(double v) const { return clamp_between(-(k * v), lo, hi); }

std::expected<SoilNewton, AnalysisError> SoilNewton::build(const model::Model& model, const PreparedSystem& sys,
                                                           std::vector<SoilLaw> laws) {
  auto symbolic = solver::LdltSymbolic::analyze(sys.stiffness, sys.node_graph);
  if (!symbolic) return std::unexpected(AnalysisError(std::move(symbolic.error())));
  std::vector<std::vector<Entry>> entries;
  entries.reserve(laws.size());
  const auto cols = sys.stiffness.col_ptrs();
  const auto rows = sys.stiffness.row_indices();
  for (const SoilLaw& s : laws) {
    // The spring couples the equations of its terms, which its bed (or its support) already
    // couples in the stiffness, so every entry is stored.
    std::vector<Entry> own;
    for (const SoilTerm& col : s.terms) {
      for (const SoilTerm& row : s.terms) {
        const auto first = rows.begin() + static_cast<std::ptrdiff_t>(cols[col.eq]);
        const auto last = rows.begin() + static_cast<std::ptrdiff_t>(cols[col.eq + 1]);
        const auto at = std::lower_bound(first, last, row.eq);
        if (at == last || *at != row.eq) throw std::logic_error("a spring's coupling outside the stiffness pattern");
        own.push_back({static_cast<std::size_t>(at - rows.begin()), row.weight * col.weight});
      }
    }
    entries.push_back(std::move(own));
  }
  // The rigid motions of the structure without its soil springs.
  MatrixXd motions = free_motions(model, sys, [&](const VectorXd& x) {
    VectorXd y = VectorXd::Zero(x.size());
    for (const SoilLaw& s : laws) {
      const double kv = s.k * displacement_of(s, x);
      for (const SoilTerm& t : s.terms) y(static_cast<Index>(t.eq)) += kv * t.weight;
    }
    return y;
  });
  return SoilNewton(sys, std::move(laws), std::move(*symbolic), std::move(entries), std::move(motions));
}

MatrixXd SoilNewton::face_motions(const std::vector<bool>& released) const {
  if (motions_.cols() == 0) return motions_;
  std::vector<std::size_t> still;
  for (std::size_t i = 0; i < laws_.size(); ++i) {
    if (!released[i]) still.push_back(i);
  }
  MatrixXd at_springs = MatrixXd::Zero(static_cast<Index>(still.size()), motions_.cols());
  for (std::size_t r = 0; r < still.size(); ++r) {
    for (const SoilTerm& t : laws_[still[r]].terms) {
      at_springs.row(static_cast<Index>(r)) += t.weight * motions_.row(static_cast<Index>(t.eq));
    }
  }
  return orthonormal(motions_ * null_vectors(at_springs, motions_.cwiseAbs().maxCoeff(), kNullShare));
}

std::expected<SoilConvergence, AnalysisError> SoilNewton::converge(std::span<const double> rhs,
                                                                   std::vector<double> u0, double tol,
                                                                   std::size_t passes,
                                                                   std::span<const double> shift) const {
  const PreparedSystem& sys = *sys_;
  const std::size_t n = sys.dof_map.n_free;
  const auto vec = [](std::span<const double> x) {
    return Eigen::Map<const VectorXd>(x.data(), static_cast<Index>(x.size()));
  };
  // The laws' displacements at u, the prescribed DOFs' part included.
  const auto values = [&](const VectorXd& u) {
    std::vector<double> v(laws_.size());
    for (std::size_t i = 0; i < laws_.size(); ++i) v[i] = displacement_of(laws_[i], u) + (shift.empty() ? 0.0 : shift[i]);
    return v;
  };
  const auto released_in = [&](std::span<const SoilRegime> regimes) {
    std::vector<bool> out(laws_.size());
    for (std::size_t i = 0; i < laws_.size(); ++i) out[i] = regimes[i] != SoilRegime::Elastic;
    return out;
  };

  // The stiffness with the released springs taken out (all but `keep` of them), and whether a
  // pivot says it is singular.
  const auto factor_for = [&](const std::vector<bool>& released,
                              double keep) -> std::expected<Factored, AnalysisError> {
    solver::CscMatrix h = sys.stiffness;
    const std::span<double> v = h.values_mut();
    for (std::size_t i = 0; i < laws_.size(); ++i) {
      if (!released[i]) continue;
      for (const Entry& e : entries_[i]) v[e.at] -= (1.0 - keep) * laws_[i].k * e.share;
    }
    auto f = solver::LdltFactor::factorize(symbolic_, h);
    if (!f) {
      if (keep > 0.0) return std::unexpected(AnalysisError(std::move(f.error())));
      // An exactly zero pivot: the factor with every spring stands in until the step is
      // taken again with a share of the released ones kept.
      auto whole = solver::LdltFactor::factorize(symbolic_, sys.stiffness);
      if (!whole) return std::unexpected(AnalysisError(std::move(whole.error())));
      return Factored{std::move(*whole), true};
    }
    const std::vector<double> d = f->diagonal();
    const auto perm = symbolic_.permutation();
    const auto cols = h.col_ptrs();
    const auto rows = h.row_indices();
    bool singular = false;
    for (std::size_t k = 0; k < d.size() && !singular; ++k) {
      const std::size_t e = perm[k];
      double own = 0.0;
      for (std::size_t p = cols[e]; p < cols[e + 1]; ++p) {
        if (rows[p] == e) own = v[p];
      }
      singular = !(d[k] > kPivotRatio * own);
    }
    return Factored{std::move(*f), singular};
  };
  const auto step = [&](const solver::LdltFactor& f, const VectorXd& g) {
    VectorXd d = g;
    f.solve(d.data(), n, 1);
    return VectorXd(-d);
  };
  // The energy's gradient K u − F − E c(u).
  const auto gradient = [&](const VectorXd& u) {
    VectorXd g = product(sys, laws_, std::vector<bool>(laws_.size(), false), u) - vec(rhs);
    const std::vector<double> v = values(u);
    for (std::size_t i = 0; i < laws_.size(); ++i) {
      const double c = laws_[i].correction(v[i]);
      for (const SoilTerm& t : laws_[i].terms) g(static_cast<Index>(t.eq)) -= t.weight * c;
    }
    return g;
  };
  // The energy along u + t d: its slope is slope0 + t·rest − Σ d_i (force_i(u_i + t d_i) −
  // force_i(u_i)), rest = dᵀK_rest d (K_rest the structure without the springs), taken from
  // `bearing_curvature` = dᵀH d (H with the springs bearing at u).
  const auto line_minimum = [&](const VectorXd& u, const VectorXd& d, const VectorXd& g,
                                std::span<const SoilRegime> regimes, double bearing_curvature) -> LineMinimum {
    const double slope0 = d.dot(g);
    if (!(slope0 < 0.0)) return {LineMinimum::Kind::At, 0.0};
    const std::vector<double> vu = values(u);
    std::vector<double> vd(laws_.size());
    for (std::size_t i = 0; i < laws_.size(); ++i) vd[i] = displacement_of(laws_[i], d);
    double rest = bearing_curvature;
    for (std::size_t i = 0; i < laws_.size(); ++i) {
      if (regimes[i] == SoilRegime::Elastic) rest -= laws_[i].k * vd[i] * vd[i];
    }
    const auto slope = [&](double t) {
      double value = slope0 + t * rest;
      for (std::size_t i = 0; i < laws_.size(); ++i) {
        if (vd[i] != 0.0) value -= vd[i] * (laws_[i].force(vu[i] + t * vd[i]) - laws_[i].force(vu[i]));
      }
      return value;
    };
    // Where a spring changes regime along the step.
    std::vector<double> breaks;
    for (std::size_t i = 0; i < laws_.size(); ++i) {
      const SoilLaw& s = laws_[i];
      if (vd[i] == 0.0 || s.k == 0.0) continue;
      for (const double bound : {s.lo, s.hi}) {
        const double t = (-bound / s.k - vu[i]) / vd[i];
        if (std::isfinite(t) && t > 0.0) breaks.push_back(t);
      }
    }
    std::sort(breaks.begin(), breaks.end());
    // The slope rises with t: the first break past which it is no longer negative closes the
    // segment holding the minimum, on which the slope is linear.
    const auto past = std::partition_point(breaks.begin(), breaks.end(), [&](double t) { return slope(t) < 0.0; });
    const double t0 = past == breaks.begin() ? 0.0 : *(past - 1);
    const double s0 = past == breaks.begin() ? slope0 : slope(t0);
    if (past != breaks.end()) {
      const double s1 = slope(*past);
      return {LineMinimum::Kind::At, s1 > s0 ? t0 - s0 * (*past - t0) / (s1 - s0) : *past};
    }
    // Beyond the last break the curvature is that of the regimes there.
    double curvature = rest;
    for (std::size_t i = 0; i < laws_.size(); ++i) {
      if (regime_at(laws_[i], vu[i] + (t0 + 1.0) * vd[i]) == SoilRegime::Elastic) {
        curvature += laws_[i].k * vd[i] * vd[i];
      }
    }
    if (curvature > 0.0) return {LineMinimum::Kind::At, t0 - s0 / curvature};
    return {s0 < -kNoWork * d.norm() * g.norm() ? LineMinimum::Kind::Unbounded : LineMinimum::Kind::Flat, t0};
  };
  // An equilibrium is one of many when a rigid motion moves none of the springs bearing
  // something: springs that barely touch may be left.
  const auto settled = [&](VectorXd u) {
    const std::vector<double> v = values(u);
    std::vector<bool> released = released_in(regimes_at(laws_, v));
    double largest = 0.0;
    for (const double vi : v) largest = max_ignoring_nan(largest, std::fabs(vi));
    for (std::size_t i = 0; i < laws_.size(); ++i) {
      if (std::fabs(v[i]) <= kTouching * largest || std::fabs(laws_[i].force(v[i])) <= tol) released[i] = true;
    }
    const bool unique = face_motions(released).cols() == 0;
    SoilConvergence out{unique ? SoilConvergence::Outcome::Converged : SoilConvergence::Outcome::NotUnique,
                        std::vector<double>(u.data(), u.data() + u.size()), {}};
    if (!unique) {
      for (const bool r : released) out.bearing.push_back(!r);
    }
    return out;
  };

  VectorXd u = vec(u0);
  for (std::size_t pass = 0;; ++pass) {
    // The fixed-point test: the corrections of the solve with the present ones applied.
    VectorXd b = vec(rhs);
    const std::vector<double> v = values(u);
    std::vector<double> c(laws_.size());
    for (std::size_t i = 0; i < laws_.size(); ++i) {
      c[i] = laws_[i].correction(v[i]);
      for (const SoilTerm& t : laws_[i].terms) b(static_cast<Index>(t.eq)) += t.weight * c[i];
    }
    sys.factor.solve(b.data(), n, 1);
    const std::vector<double> vb = values(b);
    double change = 0.0;
    for (std::size_t i = 0; i < laws_.size(); ++i) {
      change = max_ignoring_nan(change, std::fabs(laws_[i].correction(vb[i]) - c[i]));
    }
    if (change <= tol) return settled(std::move(b));
    if (pass + 1 >= passes) return SoilConvergence{SoilConvergence::Outcome::OutOfPasses, {}, {}};
    poll_interrupt();

    const std::vector<SoilRegime> regimes = regimes_at(laws_, v);
    const std::vector<bool> released = released_in(regimes);
    const VectorXd g = gradient(u);
    const MatrixXd free = face_motions(released);
    bool mechanism = false;
    VectorXd d;
    if (free.cols() > 0 && (free.transpose() * g).norm() > kNoWork * g.norm()) {
      // The loads work on a rigid motion the bearing springs leave: follow it.
      d = -(free * (free.transpose() * g));
      mechanism = true;
    } else {
      auto exact = factor_for(released, free.cols() > 0 ? kReleasedShare : 0.0);
      if (!exact) return std::unexpected(std::move(exact.error()));
      d = step(exact->factor, g);
      if (free.cols() > 0) {
        d -= free * (free.transpose() * d);
      } else {
        const double residual = (product(sys, laws_, released, d) + g).lpNorm<Eigen::Infinity>();
        if (exact->singular || !(residual <= kSolveResidual * g.lpNorm<Eigen::Infinity>())) {
          auto kept = factor_for(released, kReleasedShare);
          if (!kept) return std::unexpected(std::move(kept.error()));
          d = step(kept->factor, g);
        }
      }
      VectorXd next = u + d;
      // The regimes hold at the Newton point: it is the equilibrium.
      if (regimes_at(laws_, values(next)) == regimes) return settled(std::move(next));
    }
    const double curvature = mechanism ? 0.0 : d.dot(product(sys, laws_, released, d));
    const LineMinimum best = line_minimum(u, d, g, regimes, curvature);
    if (best.kind == LineMinimum::Kind::Unbounded) return SoilConvergence{SoilConvergence::Outcome::Unbounded, {}, {}};
    u += best.t * d;
  }
}

double soil_force_scale(std::span<const SoilLaw> laws, std::span<const double> linear) {
  double scale = 0.0;
  for (std::size_t i = 0; i < laws.size(); ++i) {
    scale = max_ignoring_nan(scale, std::fabs(laws[i].k * linear[i]));
    scale = max_ignoring_nan(scale, std::fabs(laws[i].force(linear[i])));
  }
  return scale;
}

AnalysisError soil_gives_way(const model::LoadCase& load_case, SoilNouns nouns, std::span<const std::string> labels,
                             const std::vector<bool>& bearing) {
  if (bearing.empty()) {
    return AnalysisError::SupportsGiveWay{
        load_case.id, text::format("the {} cannot carry the loads: lifting off or reaching their caps, they leave "
                                   "the structure free to move",
                                   nouns.all)};
  }
  std::size_t released = 0;
  std::string bearing_list;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    if (!bearing[i]) {
      ++released;
      continue;
    }
    bearing_list += (bearing_list.empty() ? "" : ", ") + labels[i];
  }
  return AnalysisError::SupportsGiveWay{
      load_case.id, text::format("the {} leave no unique equilibrium: with {} of the {} {} lifted off or at their "
                                 "caps the structure can tip or slide freely on the {} still bearing ({})",
                                 nouns.all, released, labels.size(), nouns.each, nouns.each,
                                 bearing_list.empty() ? "none" : bearing_list)};
}

}  // namespace ksn::analysis::nonlinear
