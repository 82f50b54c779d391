// Weight and row scaling, the LP and QP paths, the certificates and the unscaling.
#include <algorithm>
#include <cmath>

#include "ksn/analysis/lp_simplex.hpp"
#include "ksn/analysis/dense_ops.hpp"
#include "ksn/analysis/optim.hpp"
#include "ksn/analysis/qp_working_set.hpp"

namespace ksn::analysis {
namespace {

/// The rows kept by the scaling, with their scales and problem positions.
struct ScaledRows {
  std::vector<ConstraintRow> rows;
  std::vector<double> scale;
  std::vector<std::size_t> position;
};

/// What the objective's path returns on the scaled problem.
struct ScaledOptimum {
  std::vector<double> x;
  std::vector<double> lambda;
  std::vector<double> mu;
  KktResiduals kkt;
  double objective = 0.0;
};

/// Scales every row to a largest |coefficient| of 1; an all-zero row is dropped when its rhs
/// allows, else its origin is reported.
void scale_rows(std::span<const ConstraintRow> rows, bool equality, ScaledRows& out,
                std::vector<RowOrigin>& offending) {
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const ConstraintRow& row = rows[k];
    const double r = max_abs(row.coefficients);
    if (r != 0.0) {
      ConstraintRow scaled{row.origin, row.coefficients, row.rhs / r};
      for (double& a : scaled.coefficients) a /= r;
      out.rows.push_back(std::move(scaled));
      out.scale.push_back(r);
      out.position.push_back(k);
    } else if (equality ? !(std::fabs(row.rhs) <= 1e-11) : !(row.rhs >= -1e-11)) {
      offending.push_back(row.origin);
    }
  }
}

OptimError violated(const char* name, double residual, double tolerance) {
  return OptimError{OptimError::KktViolated{residual, tolerance, name}};
}

/// The subgradient that the rows and a curvature leave, −C (x − c) − Σ λ a − Σ μ a with
/// `model_gradient` = C (x − c) (empty for none), and per unknown the size of the terms it sums
/// beside the weights: multipliers of rows that nearly repeat each other cancel in it, and what
/// survives is their rounding.
struct NormSubgradient {
  std::vector<double> g;
  std::vector<double> scale;

  /// Whether unknown j carries a share of the Linf subgradient above its rounding, which puts it
  /// on the argmax set of every minimiser.
  bool on_support(std::size_t j, std::span<const double> w) const {
    return std::fabs(g[j] / w[j]) > kKktTolerance * scale[j] / w[j];
  }
};

NormSubgradient norm_subgradient(std::span<const double> lambda, std::span<const double> mu,
                                 std::span<const double> model_gradient, std::size_t n, std::span<const double> w,
                                 const ScaledRows& eq, const ScaledRows& ineq) {
  const double w_max = w.empty() ? 0.0 : *std::max_element(w.begin(), w.end());
  NormSubgradient s{std::vector<double>(n, 0.0), std::vector<double>(n, std::max(1.0, w_max))};
  for (std::size_t i = 0; i < model_gradient.size(); ++i) {
    s.g[i] = -model_gradient[i];
    s.scale[i] += std::fabs(model_gradient[i]);
  }
  const auto subtract = [&](const ScaledRows& rows, std::span<const double> mult) {
    for (std::size_t k = 0; k < rows.rows.size(); ++k) {
      for (std::size_t i = 0; i < n; ++i) {
        s.g[i] -= mult[k] * rows.rows[k].coefficients[i];
        s.scale[i] += std::fabs(mult[k] * rows.rows[k].coefficients[i]);
      }
    }
  };
  subtract(eq, lambda);
  subtract(ineq, mu);
  return s;
}

/// The certificates of an L1 or Linf optimum (x, λ, μ), with `model_gradient` the gradient of
/// a curvature added to the norm (empty for none): subgradient, then KKT. A subgradient
/// component is tested against the size of the terms it sums as well as the weights.
std::expected<ScaledOptimum, OptimError> certify_norm(std::vector<double> x, std::vector<double> lambda,
                                                      std::vector<double> mu, std::span<const double> model_gradient,
                                                      std::size_t n, std::span<const double> w, bool linf,
                                                      const ScaledRows& eq, const ScaledRows& ineq) {
  ScaledOptimum out;
  out.x = std::move(x);
  out.lambda = std::move(lambda);
  out.mu = std::move(mu);
  double nu = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const double v = w[i] * std::fabs(out.x[i]);
    nu = linf ? std::max(nu, v) : nu + v;
  }

  const double w_max = w.empty() ? 0.0 : *std::max_element(w.begin(), w.end());
  const double c_w = std::max(1.0, w_max);
  NormSubgradient sub = norm_subgradient(out.lambda, out.mu, model_gradient, n, w, eq, ineq);
  std::vector<double>& g = sub.g;
  const std::vector<double>& g_scale = sub.scale;

  const double s_x = 1.0 + max_abs(out.x);
  if (!linf) {
    for (std::size_t i = 0; i < n; ++i) {
      const double g_tol = kKktTolerance * g_scale[i];
      if (std::fabs(g[i]) > g_tol + w[i]) {
        return std::unexpected(
            violated("L1 subgradient bound |g| <= w", (std::fabs(g[i]) - w[i]) / g_scale[i], kKktTolerance));
      }
      if (std::fabs(out.x[i]) > kKktTolerance * s_x) {
        const double d = std::fabs(g[i] - (out.x[i] > 0.0 ? 1.0 : -1.0) * w[i]);
        if (d > g_tol) {
          return std::unexpected(violated("L1 subgradient tightness at x != 0", d / g_scale[i], kKktTolerance));
        }
      }
    }
  } else {
    const double g_tol = kKktTolerance * c_w;
    double mass = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
      if (out.x[i] * g[i] < -kKktTolerance * g_scale[i] * s_x) {
        return std::unexpected(violated("Linf subgradient sign vs x", -out.x[i] * g[i], kKktTolerance));
      }
      if (!(nu > g_tol)) continue;
      const double s = std::fabs(g[i] / w[i]);
      const double off = std::fabs(w[i] * std::fabs(out.x[i]) - nu);
      if (sub.on_support(i, w) && off > s_x * g_tol) {
        return std::unexpected(violated("Linf subgradient support on the argmax set", off, kKktTolerance));
      }
      mass += s;
    }
    // 100 x 1e-9 in double precision: the next double above 1e-7.
    if (nu > g_tol && std::fabs(mass - 1.0) > 100.0 * kKktTolerance) {
      return std::unexpected(violated("Linf subgradient mass sum |s| = 1", std::fabs(mass - 1.0), kKktTolerance));
    }
  }
  // The stationarity of the whole model: the subgradient with the curvature's gradient.
  for (std::size_t i = 0; i < model_gradient.size(); ++i) g[i] += model_gradient[i];
  auto kkt = verify_kkt(out.x, g, eq.rows, ineq.rows, out.lambda, out.mu, w_max);
  if (!kkt) return std::unexpected(std::move(kkt.error()));
  out.kkt = *kkt;
  out.objective = nu;
  return out;
}

/// The certificates of an LP optimum: the encoding's objective against the decoded norm, then
/// those of the norm.
std::expected<ScaledOptimum, OptimError> certify_lp(const LpSolution& lp, std::size_t n, std::span<const double> w,
                                                    bool linf, const ScaledRows& eq, const ScaledRows& ineq) {
  std::vector<double> x = decode_split(lp.primal, n);
  // Undo the encoding's row negation and turn the LP dual sign into g + Σ λ a + Σ μ a = 0.
  const auto multiplier = [&](const ConstraintRow& row, double y) { return row.rhs < 0.0 ? y : -y; };
  std::vector<double> lambda, mu;
  for (std::size_t i = 0; i < eq.rows.size(); ++i) lambda.push_back(multiplier(eq.rows[i], lp.duals[i]));
  for (std::size_t j = 0; j < ineq.rows.size(); ++j) mu.push_back(multiplier(ineq.rows[j], lp.duals[eq.rows.size() + j]));
  double nu = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const double v = w[i] * std::fabs(x[i]);
    nu = linf ? std::max(nu, v) : nu + v;
  }
  const double gap = std::fabs(lp.objective - nu);
  if (gap > (std::fabs(nu) + 1.0) * 1e-7) return std::unexpected(violated("LP objective vs decoded norm (encoding invariant)", gap, 1e-7));
  return certify_norm(std::move(x), std::move(lambda), std::move(mu), {}, n, w, linf, eq, ineq);
}

/// The LP path: the two-phase simplex, then its certificates; a solution that misses them is
/// taken again from its final basis solved afresh, and certified once more.
std::expected<ScaledOptimum, OptimError> lp_path(std::size_t n, std::span<const double> w, NormObjective objective,
                                                 const ScaledRows& eq, const ScaledRows& ineq) {
  const bool linf = objective == NormObjective::Linf;
  LpObjective cost{linf ? LpObjective::Kind::Linf : LpObjective::Kind::L1, {w.begin(), w.end()}};
  const StandardLp programme = encode_norm_lp(n, eq.rows, ineq.rows, cost);
  auto lp = solve_lp_two_phase(programme);
  if (!lp) return std::unexpected(std::move(lp.error()));
  auto certified = certify_lp(*lp, n, w, linf, eq, ineq);
  if (certified || !refine_lp_solution(programme, *lp)) return certified;
  return certify_lp(*lp, n, w, linf, eq, ineq);
}

/// An equality row kept for the face's QP leaves this share of its length beside the rows kept
/// before it; a nearer repeat holds wherever they do, to the certificates' tolerance, and would
/// leave the QP's saddle system singular.
constexpr double kFaceRowIndependence = 1e-10;

/// The problem's rows over the factors left free, each with the held factors' terms moved to its
/// right-hand side: the equalities less those that repeat earlier ones (the vertex meets them
/// all), and every inequality row as an inequality.
struct FaceRows {
  std::vector<ConstraintRow> equalities;
  std::vector<ConstraintRow> inequalities;
};

FaceRows face_rows(const ScaledRows& eq, const ScaledRows& ineq, std::span<const std::size_t> free,
                   std::span<const double> x) {
  const auto reduce = [&](const ConstraintRow& row) {
    ConstraintRow out{row.origin, {}, row.rhs};
    std::size_t f = 0;
    for (std::size_t j = 0; j < row.coefficients.size(); ++j) {
      if (f < free.size() && free[f] == j) {
        out.coefficients.push_back(row.coefficients[j]);
        ++f;
      } else {
        out.rhs -= row.coefficients[j] * x[j];
      }
    }
    return out;
  };
  FaceRows face;
  // An orthonormal basis of the kept equality rows, by modified Gram-Schmidt.
  std::vector<std::vector<double>> basis;
  for (const ConstraintRow& given : eq.rows) {
    ConstraintRow row = reduce(given);
    std::vector<double> r = row.coefficients;
    const double size = dot(r, r);
    for (const std::vector<double>& q : basis) {
      const double d = dot(q, r);
      for (std::size_t k = 0; k < r.size(); ++k) r[k] -= d * q[k];
    }
    const double left = dot(r, r);
    if (!(left > kFaceRowIndependence * kFaceRowIndependence * size)) continue;
    for (double& c : r) c /= std::sqrt(left);
    basis.push_back(std::move(r));
    face.equalities.push_back(std::move(row));
  }
  for (const ConstraintRow& row : ineq.rows) face.inequalities.push_back(reduce(row));
  return face;
}

/// Among the Linf minimisers, the one nearest `near` in Σ (w (x − near))² (the origin when
/// `near` is empty). The minimisers form a face of the programme on which the simplex's vertex
/// is one of many, picked by the pivoting, so a pass whose problem barely changes may land on
/// another; the nearest point is unique, and a minimiser given as `near` comes back itself.
/// Every optimal dual of a linear programme pairs with every optimal primal, so a factor of
/// nonzero subgradient under the vertex's multipliers stays at the vertex's value (at the
/// optimal norm) on the whole face. The face is then the problem's own rows over the other
/// factors, each bounded by the optimal norm (or the vertex's own |x_j| where its rounding lies
/// above), a polytope the vertex lies in, on which the working-set method minimises the distance
/// exactly from the vertex. Holding the rows of nonzero multiplier at equality instead let a
/// multiplier of rounding size (1e-17 beside multipliers of 1) pin a row that the face leaves
/// free, and the answer stayed away from the nearest point. The QP's own multipliers certify the
/// distance; the vertex's certify the norm at the answer. A failure of either is returned: the
/// vertex is no answer to the problem as posed.
std::expected<ScaledOptimum, OptimError> nearest_linf_minimiser(std::size_t n, std::span<const double> w,
                                                                const ScaledRows& eq, const ScaledRows& ineq,
                                                                std::span<const double> near, ScaledOptimum vertex) {
  // A zero norm leaves one point, the origin.
  if (!(vertex.objective > 0.0)) return vertex;
  const NormSubgradient s = norm_subgradient(vertex.lambda, vertex.mu, {}, n, w, eq, ineq);
  std::vector<std::size_t> free;
  for (std::size_t j = 0; j < n; ++j) {
    if (!s.on_support(j, w)) free.push_back(j);
  }
  if (free.empty()) return vertex;
  FaceRows face = face_rows(eq, ineq, free, vertex.x);
  const std::size_t m = free.size();
  std::vector<double> h(m * m, 0.0), q(m, 0.0), start(m);
  for (std::size_t f = 0; f < m; ++f) {
    const std::size_t j = free[f];
    h[f * m + f] = 2.0 * w[j] * w[j];
    if (!near.empty()) q[f] = -2.0 * w[j] * w[j] * near[j];
    start[f] = vertex.x[j];
    const double bound = std::max(vertex.objective / w[j], std::fabs(vertex.x[j]));
    for (const double sign : {1.0, -1.0}) {
      std::vector<double> a(m, 0.0);
      a[f] = sign;
      face.inequalities.push_back(
          {{sign > 0.0 ? RowOrigin::Kind::UnknownUpper : RowOrigin::Kind::UnknownLower, j}, std::move(a), bound});
    }
  }
  auto nearest = solve_working_set(m, h, q, face.equalities, face.inequalities, std::move(start), {});
  if (!nearest) return std::unexpected(std::move(nearest.error()));
  auto distance = verify_kkt(nearest->x, nearest->gradient, face.equalities, face.inequalities,
                             nearest->equality_multipliers, nearest->inequality_multipliers,
                             max_abs(nearest->gradient));
  if (!distance) return std::unexpected(std::move(distance.error()));
  std::vector<double> x = vertex.x;
  for (std::size_t f = 0; f < m; ++f) x[free[f]] = nearest->x[f];
  return certify_norm(std::move(x), std::move(vertex.lambda), std::move(vertex.mu), {}, n, w, true, eq, ineq);
}

/// Sizes of the factors within which the solve's absolute thresholds (pivots, steps, the
/// multipliers a working set drops, the certificates' floors of 1) hold many digits below them:
/// problems whose factors lie there are solved as given.
constexpr int kUnitFactorExponent = 20;

/// The exponent k of a power of two 2^k near the size of the factors the scaled rows ask for, 0
/// when that size lies within 2^±kUnitFactorExponent. The size is the largest right-hand side
/// that keeps x = 0 off a row (an equality's |b|, an inequality's −b; every coefficient is at
/// most 1, so the factors are at least that over n), or of the factors given as `near` or as the
/// curvature's centre. A template case far from a unit factor, or a cable length change in the
/// user's unit at a tiny load, gives factors of 1e-12 where a pivot, a step or a multiplier is
/// judged against absolute 1e-11 or 1e-9, and the answer was the wrong vertex or an unconverged
/// working set reported as optimal; the problem in x / 2^k is the same problem to the last bit.
int factor_exponent(const ScaledRows& eq, const ScaledRows& ineq, std::span<const double> near,
                    std::span<const double> centre) {
  double size = std::max(max_abs(near), max_abs(centre));
  for (const ConstraintRow& row : eq.rows) size = std::max(size, std::fabs(row.rhs));
  for (const ConstraintRow& row : ineq.rows) size = std::max(size, -row.rhs);
  if (!(size > 0.0) || !std::isfinite(size)) return 0;
  const int k = std::ilogb(size);
  return std::abs(k) <= kUnitFactorExponent ? 0 : k;
}

/// The rows of the problem in x / 2^k: every right-hand side divided by 2^k.
void scale_rhs(ScaledRows& rows, int k) {
  for (ConstraintRow& row : rows.rows) row.rhs = std::ldexp(row.rhs, -k);
}

std::vector<double> scaled(std::span<const double> v, int k) {
  std::vector<double> out(v.begin(), v.end());
  for (double& e : out) e = std::ldexp(e, k);
  return out;
}

/// Scaled multipliers back on the problem's rows: divided by the row scale, times F.
std::vector<double> unscale(const ScaledRows& rows, const std::vector<double>& scaled, std::size_t count, double f) {
  std::vector<double> out(count, 0.0);
  for (std::size_t k = 0; k < rows.rows.size(); ++k) out[rows.position[k]] = scaled[k] / rows.scale[k] * f;
  return out;
}

}  // namespace

std::expected<OptimSolution, OptimError> minimize_norm(const OptimProblem& problem, NormObjective objective,
                                                       const QpCurvature& added, std::span<const double> near) {
  const std::size_t n = problem.unknown_count;
  const double s_w = problem.weights.empty() ? 1.0 : *std::max_element(problem.weights.begin(), problem.weights.end());
  std::vector<double> w(problem.weights);
  for (double& v : w) v /= s_w;

  ScaledRows eq, ineq;
  std::vector<RowOrigin> offending;
  scale_rows(problem.equalities, true, eq, offending);
  scale_rows(problem.inequalities, false, ineq, offending);
  if (!offending.empty()) return std::unexpected(OptimError{OptimError::Infeasible{std::move(offending)}});

  // The problem is solved in x / 2^k. Under L2 the objective is 2^2k times its own there, and
  // the curvature keeps its matrix; under L1 and Linf it is 2^k times its own, and the curvature
  // is 2^k times as strong beside it.
  const int k = factor_exponent(eq, ineq, near, added.centre);
  scale_rhs(eq, k);
  scale_rhs(ineq, k);
  const std::vector<double> near_k = scaled(near, -k);
  QpCurvature added_k{objective == NormObjective::L2 ? added.matrix : scaled(added.matrix, k),
                      scaled(added.centre, -k)};

  ScaledOptimum opt;
  if (objective == NormObjective::L2) {
    // The weights were divided by s_w, so the objective and its added curvature are too.
    QpCurvature curvature = std::move(added_k);
    for (double& c : curvature.matrix) c /= s_w * s_w;
    auto l2 = solve_l2_working_set(n, w, eq.rows, ineq.rows, curvature);
    if (!l2) return std::unexpected(std::move(l2.error()));
    opt = {std::move(l2->x), std::move(l2->equality_multipliers), std::move(l2->inequality_multipliers), l2->kkt,
           l2->objective};
  } else {
    auto lp = lp_path(n, w, objective, eq, ineq);
    if (!lp) return std::unexpected(std::move(lp.error()));
    opt = std::move(*lp);
    const bool linf = objective == NormObjective::Linf;
    if (linf && added.matrix.empty()) {
      auto nearest = nearest_linf_minimiser(n, w, eq, ineq, near_k, std::move(opt));
      if (!nearest) return std::unexpected(std::move(nearest.error()));
      opt = std::move(*nearest);
    }
    if (!added.matrix.empty()) {
      // The norm's own optimum starts the curved model: the rows are feasible there, and an
      // infeasible set has been named by the simplex.
      QpCurvature curvature = std::move(added_k);
      for (double& c : curvature.matrix) c /= s_w;
      auto curved = linf ? solve_curved_linf(n, w, eq.rows, ineq.rows, curvature, opt.x)
                         : solve_curved_l1(n, w, eq.rows, ineq.rows, curvature, opt.x);
      if (!curved) return std::unexpected(std::move(curved.error()));
      auto certified = certify_norm(std::move(curved->x), std::move(curved->equality_multipliers),
                                    std::move(curved->inequality_multipliers), curved->gradient, n, w, linf, eq, ineq);
      if (!certified) return std::unexpected(std::move(certified.error()));
      opt = std::move(*certified);
    }
  }

  // Back to x: the multipliers of L2 grow with the factors, those of L1 and Linf do not.
  const bool l2 = objective == NormObjective::L2;
  const double f = std::ldexp(l2 ? s_w * s_w : s_w, l2 ? k : 0);
  OptimSolution out;
  out.factors = scaled(opt.x, k);
  out.equality_multipliers = unscale(eq, opt.lambda, problem.equalities.size(), f);
  out.inequality_multipliers = unscale(ineq, opt.mu, problem.inequalities.size(), f);
  out.objective = std::ldexp(opt.objective * (l2 ? s_w * s_w : s_w), l2 ? 2 * k : k);
  out.kkt = opt.kkt;
  return out;
}

}  // namespace ksn::analysis
