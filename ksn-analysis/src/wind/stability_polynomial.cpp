// The characteristic polynomial of a damped modal system (Faddeev-LeVerrier), its roots
// (Durand-Kerner) and Hermite's stability test through the Bezout matrix and a sparse LDL^T.
#include <cmath>

#include "ksn/analysis/flutter_tools.hpp"
#include "ksn/solver/csc_matrix.hpp"
#include "ksn/solver/sparse_ldlt.hpp"

namespace ksn::analysis {

namespace {

// Turns modal stiffness and damping matrices into the coefficients of their characteristic
// polynomial, and reads such a list in two independent ways. One iterates towards all the roots at
// once; the other decides whether every root has a negative real part without computing any, from
// the inertia of a symmetric matrix. Both expect the highest power first, and the functions share
// no state.
constexpr int max_sweeps = 200;
constexpr double sweep_tolerance = 1e-13;
constexpr double tiny_denominator = 1e-300;

// a b, each entry an ascending sum from 0.
Eigen::MatrixXd product(const Eigen::MatrixXd& a, const Eigen::MatrixXd& b) {
  Eigen::MatrixXd out(a.rows(), b.cols());
  for (Eigen::Index j = 0; j < b.cols(); ++j) {
    for (Eigen::Index i = 0; i < a.rows(); ++i) {
      double sum = 0.0;
      for (Eigen::Index k = 0; k < a.cols(); ++k) sum += a(i, k) * b(k, j);
      out(i, j) = sum;
    }
  }
  return out;
}

}  // namespace

std::vector<double> characteristic_polynomial(const Eigen::MatrixXd& k, const Eigen::MatrixXd& c) {
  const Eigen::Index n = k.rows();
  const Eigen::Index m = 2 * n;
  // The state matrix [0 I; -K -C], whose eigenvalues are the roots of det(lambda^2 I + lambda C +
  // K).
  Eigen::MatrixXd a = Eigen::MatrixXd::Zero(m, m);
  for (Eigen::Index i = 0; i < n; ++i) {
    a(i, n + i) = 1.0;
    for (Eigen::Index j = 0; j < n; ++j) {
      a(n + i, j) = -k(i, j);
      a(n + i, n + j) = -c(i, j);
    }
  }
  std::vector<double> coeffs{1.0};
  coeffs.reserve(static_cast<std::size_t>(m) + 1);
  Eigen::MatrixXd mm = a;
  // Each coefficient is minus the trace over the step number, and goes onto the diagonal before
  // the next product. For K = 4, C = 0.4 the traces are -0.4 and -8, giving {1, 0.4, 4}.
  for (Eigen::Index i = 1; i <= m; ++i) {
    double trace = 0.0;
    for (Eigen::Index d = 0; d < m; ++d) trace += mm(d, d);
    const double ci = -trace / static_cast<double>(i);
    coeffs.push_back(ci);
    if (i < m) {
      for (Eigen::Index d = 0; d < m; ++d) mm(d, d) += ci;
      mm = product(mm, a);
    }
  }
  return coeffs;
}

std::vector<std::complex<double>> durand_kerner_roots(std::span<const double> p) {
  using Complex = std::complex<double>;
  const std::size_t m = p.empty() ? 0 : p.size() - 1;
  double radius = 1.0;
  double largest = 0.0;
  for (std::size_t i = 1; i <= m; ++i) {
    if (std::abs(p[i]) > largest) largest = std::abs(p[i]);  // NaN never compares larger
  }
  // With a leading 1, no root lies farther from zero than this, so it scales the starting points.
  radius += largest;
  std::vector<Complex> z(m);
  const Complex seed(0.4, 0.9);
  Complex power = seed;
  for (std::size_t k = 0; k < m; ++k) {
    z[k] = radius * power;
    power *= seed;
  }
  for (int sweep = 0; sweep < max_sweeps; ++sweep) {
    double biggest = 0.0;
    for (std::size_t k = 0; k < m; ++k) {
      Complex value(p[0], 0.0);
      // Horner's rule; the denominator below leaves out p[0], so the step holds only for a leading
      // 1.
      for (std::size_t i = 1; i <= m; ++i) value = value * z[k] + p[i];
      Complex denom(1.0, 0.0);
      for (std::size_t j = 0; j < m; ++j) {
        if (j != k) denom *= z[k] - z[j];
      }
      if (std::abs(denom) < tiny_denominator) continue;
      const Complex delta = value / denom;
      // Updated in place: later roots in the same sweep already use the new value.
      z[k] -= delta;
      if (std::abs(delta) > biggest) biggest = std::abs(delta);
    }
    if (biggest < sweep_tolerance) break;
  }
  return z;
}

bool bezout_stability_test(std::span<const double> p) {
  if (p.empty()) return false;
  const std::size_t m = p.size() - 1;
  if (m == 0) return false;
  // p(i w) = R(w) + i I(w), coefficients by power l of lambda.
  std::vector<double> re(m + 1, 0.0);
  std::vector<double> im(m + 1, 0.0);
  for (std::size_t l = 0; l <= m; ++l) {
    const double a = p[m - l];
    // The powers of i cycle through 1, i, -1, -i.
    switch (l % 4) {
      case 0: re[l] = a; break;
      case 1: im[l] = a; break;
      case 2: re[l] = -a; break;
      default: im[l] = -a; break;
    }
  }
  // B[i][j], with a row m of zeros below it.
  std::vector<std::vector<double>> b(m + 1, std::vector<double>(m, 0.0));
  // Column j reads column j - 1 one row down, so columns run outermost and the zero row serves i =
  // m - 1. {1, 0.4, 4} gives B = diag(-1.6, -0.4).
  for (std::size_t j = 0; j < m; ++j) {
    for (std::size_t i = 0; i < m; ++i) {
      const double previous = j == 0 ? 0.0 : b[i + 1][j - 1];
      b[i][j] = j == 0 ? re[i + 1] * im[0] - im[i + 1] * re[0] : previous + re[i + 1] * im[j] - im[i + 1] * re[j];
    }
  }
  // -B's lower triangle, mirrored: the LDL^T reads both triangles.
  std::vector<solver::Triplet> triplets;
  for (std::size_t j = 0; j < m; ++j) {
    for (std::size_t i = j; i < m; ++i) {
      triplets.push_back({i, j, -b[i][j]});
      if (i != j) triplets.push_back({j, i, -b[i][j]});
    }
  }
  const auto matrix = solver::CscMatrix::from_triplets(m, m, triplets);
  if (!matrix) return false;
  const auto factor = solver::LdltFactor::analyze_factorize(*matrix);
  if (!factor) return false;
  const solver::Inertia inertia = factor->inertia();
  // Stable exactly when -B is positive definite; an undamped {1, 0, 4} makes B zero and does not
  // pass.
  return inertia.negative == 0 && inertia.zero == 0;
}

}  // namespace ksn::analysis
