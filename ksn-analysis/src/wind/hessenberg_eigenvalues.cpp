// The Francis double-shift QR on the undeflated block of a Hessenberg matrix: small subdiagonals
// judged by the Ahues-Tisseur test, Wilkinson's double shift from the trailing 2 x 2, an
// exceptional shift from the block's foot every 10 sweeps without a deflation, and each
// converged 2 x 2 block standardised so that a pair of nearly equal real roots is not taken for
// a complex pair.
#include "hessenberg_eigenvalues.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include <Eigen/Eigenvalues>

namespace ksn::analysis::detail {

namespace {

using Complex = std::complex<double>;
using Index = Eigen::Index;

constexpr double eps = std::numeric_limits<double>::epsilon();
// Sweeps without a deflation after which an exceptional shift breaks a cycle.
constexpr int exceptional_every = 10;
// The exceptional shifts' weights on the subdiagonal they are taken from.
constexpr double exceptional_diagonal = 0.75;
constexpr double exceptional_offdiagonal = -0.4375;

double sign_of(double x) { return std::signbit(x) ? -1.0 : 1.0; }

// The two eigenvalues of [[a, b], [c, d]], by the rotation that makes its diagonal equal where
// they may be complex: the discriminant is not trusted to tell a complex pair from two equal
// real roots to within a few units of rounding.
std::pair<Complex, Complex> two_by_two(double a, double b, double c, double d) {
  if (c == 0.0) {
  } else if (b == 0.0) {
    std::swap(a, d);
    b = -c;
    c = 0.0;
  } else if (a - d == 0.0 && sign_of(b) != sign_of(c)) {
  } else {
    const double temp = a - d;
    double p = 0.5 * temp;
    const double bcmax = std::max(std::abs(b), std::abs(c));
    const double bcmis = std::min(std::abs(b), std::abs(c)) * sign_of(b) * sign_of(c);
    const double scale = std::max(std::abs(p), bcmax);
    double z = (p / scale) * p + (bcmax / scale) * bcmis;
    if (z >= 4.0 * eps) {
      z = p + std::copysign(std::sqrt(scale) * std::sqrt(z), p);
      a = d + z;
      d -= (bcmax / z) * bcmis;
      b -= c;
      c = 0.0;
    } else {
      const double sigma = b + c;
      const double tau = std::hypot(sigma, temp);
      const double cs = std::sqrt(0.5 * (1.0 + std::abs(sigma) / tau));
      const double sn = -(p / (tau * cs)) * sign_of(sigma);
      const double aa = a * cs + b * sn;
      const double bb = -a * sn + b * cs;
      const double cc = c * cs + d * sn;
      const double dd = -c * sn + d * cs;
      b = bb * cs + dd * sn;
      c = -aa * sn + cc * cs;
      const double mean = 0.5 * ((aa * cs + cc * sn) + (-bb * sn + dd * cs));
      a = mean;
      d = mean;
      if (c != 0.0 && b == 0.0) {
        b = -c;
        c = 0.0;
      } else if (c != 0.0 && sign_of(b) == sign_of(c)) {
        p = std::copysign(std::sqrt(std::abs(b)) * std::sqrt(std::abs(c)), c);
        a = mean + p;
        d = mean - p;
        b -= c;
        c = 0.0;
      }
    }
  }
  if (c == 0.0) return {Complex(a, 0.0), Complex(d, 0.0)};
  const double im = std::sqrt(std::abs(b)) * std::sqrt(std::abs(c));
  return {Complex(a, im), Complex(d, -im)};
}

// The start of the block ending at row i that no negligible subdiagonal splits, its first
// subdiagonal set to zero.
Index deflation_start(Eigen::MatrixXd& h, Index i, double small) {
  const Index n = h.rows();
  Index k = i;
  for (; k > 0; --k) {
    const double sub = std::abs(h(k, k - 1));
    if (sub <= small) break;
    double tst = std::abs(h(k - 1, k - 1)) + std::abs(h(k, k));
    if (tst == 0.0) {
      if (k >= 2) tst += std::abs(h(k - 1, k - 2));
      if (k + 1 < n) tst += std::abs(h(k + 1, k));
    }
    if (sub > eps * tst) continue;
    // Ahues and Tisseur: the subdiagonal is negligible against the block's own eigenvalue gap,
    // which keeps the eigenvalues of a graded matrix to their relative accuracy.
    const double ab = std::max(sub, std::abs(h(k - 1, k)));
    const double ba = std::min(sub, std::abs(h(k - 1, k)));
    const double gap = std::abs(h(k - 1, k - 1) - h(k, k));
    const double aa = std::max(std::abs(h(k, k)), gap);
    const double bb = std::min(std::abs(h(k, k)), gap);
    const double s = aa + ab;
    if (ba * (ab / s) <= std::max(small, eps * (bb * (aa / s)))) break;
  }
  if (k > 0) h(k, k - 1) = 0.0;
  return k;
}

// sqrt(a^2 + b^2), by the plain sum of squares where it can neither overflow nor lose digits to
// underflow (the QR's entries lie near 1 after the reduction's scaling, and the sweeps compute
// this twice a reflector); by hypot otherwise.
double length(double a, double b) {
  constexpr double lowest = 0x1p-500;
  constexpr double highest = 0x1p500;
  const double sum = a * a + b * b;
  return sum > lowest && sum < highest ? std::sqrt(sum) : std::hypot(a, b);
}

// The reflector I - tau v v^T (v[0] = 1) that maps x (of `len` 2 or 3) onto a multiple of e1;
// x[0] becomes that multiple and x[1..] the rest of v.
double reflector(double* x, Index len) {
  const double xnorm = len == 3 ? length(x[1], x[2]) : std::abs(x[1]);
  if (xnorm == 0.0) return 0.0;
  const double beta = -std::copysign(length(x[0], xnorm), x[0]);
  const double tau = (beta - x[0]) / beta;
  const double scale = 1.0 / (x[0] - beta);
  for (Index r = 1; r < len; ++r) x[r] *= scale;
  x[0] = beta;
  return tau;
}

// One double-shift sweep over the block [l, i], the shifts the eigenvalues of [[h11, h12],
// [h21, h22]].
void sweep(Eigen::MatrixXd& h, Index l, Index i, double h11, double h12, double h21, double h22) {
  // The shifts (re1 + i im1, re2 + i im2), scaled for the discriminant.
  double re1 = 0.0;
  double re2 = 0.0;
  double im1 = 0.0;
  double im2 = 0.0;
  const double s = std::abs(h11) + std::abs(h12) + std::abs(h21) + std::abs(h22);
  if (s != 0.0) {
    h11 /= s;
    h21 /= s;
    h12 /= s;
    h22 /= s;
    const double tr = 0.5 * (h11 + h22);
    const double det = (h11 - tr) * (h22 - tr) - h12 * h21;
    const double rtdisc = std::sqrt(std::abs(det));
    if (det >= 0.0) {
      re1 = re2 = tr * s;
      im1 = rtdisc * s;
      im2 = -im1;
    } else {
      // Two real shifts: both taken as the one nearer h22 (a double shift there).
      const double near = std::abs(tr + rtdisc - h22) <= std::abs(tr - rtdisc - h22) ? tr + rtdisc : tr - rtdisc;
      re1 = re2 = near * s;
    }
  }
  // The sweep starts where two consecutive subdiagonals are small enough that the bulge it
  // creates leaves the block above unchanged to rounding.
  double v[3];
  Index m = i - 2;
  for (;; --m) {
    const double sub = h(m + 1, m);
    double scale = std::abs(h(m, m) - re2) + std::abs(im2) + std::abs(sub);
    const double sub_scaled = sub / scale;
    v[0] = sub_scaled * h(m, m + 1) + (h(m, m) - re1) * ((h(m, m) - re2) / scale) - im1 * (im2 / scale);
    v[1] = sub_scaled * (h(m, m) + h(m + 1, m + 1) - re1 - re2);
    v[2] = sub_scaled * h(m + 2, m + 1);
    scale = std::abs(v[0]) + std::abs(v[1]) + std::abs(v[2]);
    for (double& x : v) x /= scale;
    if (m == l) break;
    const double above = std::abs(h(m, m - 1)) * (std::abs(v[1]) + std::abs(v[2]));
    const double beside = std::abs(v[0]) * (std::abs(h(m - 1, m - 1)) + std::abs(h(m, m)) + std::abs(h(m + 1, m + 1)));
    if (above <= eps * beside) break;
  }
  for (Index k = m; k < i; ++k) {
    const Index len = std::min<Index>(3, i - k + 1);
    if (k > m) {
      for (Index r = 0; r < len; ++r) v[r] = h(k + r, k - 1);
    }
    const double t1 = reflector(v, len);
    if (k > m) {
      h(k, k - 1) = v[0];
      h(k + 1, k - 1) = 0.0;
      if (k < i - 1) h(k + 2, k - 1) = 0.0;
    } else if (m > l) {
      h(k, k - 1) *= 1.0 - t1;
    }
    const double v2 = v[1];
    const double t2 = t1 * v2;
    if (len == 3) {
      const double v3 = v[2];
      const double t3 = t1 * v3;
      for (Index j = k; j <= i; ++j) {
        const double sum = h(k, j) + v2 * h(k + 1, j) + v3 * h(k + 2, j);
        h(k, j) -= sum * t1;
        h(k + 1, j) -= sum * t2;
        h(k + 2, j) -= sum * t3;
      }
      for (Index j = l; j <= std::min(k + 3, i); ++j) {
        const double sum = h(j, k) + v2 * h(j, k + 1) + v3 * h(j, k + 2);
        h(j, k) -= sum * t1;
        h(j, k + 1) -= sum * t2;
        h(j, k + 2) -= sum * t3;
      }
    } else {
      for (Index j = k; j <= i; ++j) {
        const double sum = h(k, j) + v2 * h(k + 1, j);
        h(k, j) -= sum * t1;
        h(k + 1, j) -= sum * t2;
      }
      for (Index j = l; j <= i; ++j) {
        const double sum = h(j, k) + v2 * h(j, k + 1);
        h(j, k) -= sum * t1;
        h(j, k + 1) -= sum * t2;
      }
    }
  }
}

}  // namespace

std::optional<std::vector<Complex>> hessenberg_eigenvalues(Eigen::MatrixXd& h) {
  const Index n = h.rows();
  for (Index j = 0; j < n; ++j) {
    for (Index r = j + 2; r < n; ++r) h(r, j) = 0.0;
  }
  std::vector<Complex> out(static_cast<std::size_t>(n));
  // A subdiagonal this small is zero outright, whatever its neighbours.
  const double small = std::numeric_limits<double>::min() * (static_cast<double>(n) / eps);
  const int max_sweeps = 30 * static_cast<int>(std::max<Index>(10, n));
  for (Index i = n - 1; i >= 0;) {
    Index l = 0;
    bool converged = false;
    for (int its = 0; its <= max_sweeps; ++its) {
      l = deflation_start(h, i, small);
      if (l >= i - 1) {
        converged = true;
        break;
      }
      // The exceptional shift is drawn from the block's foot, never its head: a graded matrix
      // keeps its largest entries at the head, and shifts of their size turn the whole block
      // over, costing its largest eigenvalues digits their condition does not excuse.
      if ((its + 1) % exceptional_every == 0) {
        const double s = std::abs(h(i, i - 1)) + std::abs(h(i - 1, i - 2));
        const double d = exceptional_diagonal * s + h(i, i);
        sweep(h, l, i, d, exceptional_offdiagonal * s, s, d);
      } else {
        sweep(h, l, i, h(i - 1, i - 1), h(i - 1, i), h(i, i - 1), h(i, i));
      }
    }
    if (!converged) return std::nullopt;
    const auto at = static_cast<std::size_t>(i);
    if (l == i) {
      out[at] = Complex(h(i, i), 0.0);
    } else {
      std::tie(out[at - 1], out[at]) = two_by_two(h(i - 1, i - 1), h(i - 1, i), h(i, i - 1), h(i, i));
    }
    i = l - 1;
  }
  return out;
}

std::optional<std::vector<Complex>> dense_eigenvalues(Eigen::MatrixXd a) {
  if (!a.allFinite()) return std::nullopt;
  const double largest = a.size() == 0 ? 0.0 : a.cwiseAbs().maxCoeff();
  if (largest == 0.0) return std::vector<Complex>(static_cast<std::size_t>(a.rows()));
  // The reduction and the QR run on the matrix scaled by a power of two to a largest entry near
  // 1, exactly: the reflectors' norms would overflow on huge entries, and the QR's absolute floor
  // on a negligible subdiagonal would deflate a matrix of tiny ones everywhere.
  const int exponent = std::ilogb(largest);
  a = a.unaryExpr([exponent](double x) { return std::scalbn(x, -exponent); });
  Eigen::MatrixXd h = Eigen::HessenbergDecomposition<Eigen::MatrixXd>(a).matrixH();
  std::optional<std::vector<Complex>> out = hessenberg_eigenvalues(h);
  if (!out) return out;
  for (Complex& z : *out) z = Complex(std::scalbn(z.real(), exponent), std::scalbn(z.imag(), exponent));
  return out;
}

}  // namespace ksn::analysis::detail
