// Scanlan flutter derivatives: table checks and interpolation, and the Theodorsen flat plate
// from the Abramowitz and Stegun approximations of the Bessel functions.
#include <cmath>

#include "ksn/analysis/flutter_tools.hpp"
#include "ksn/text/format.hpp"
#include "ksn/util/overloaded.hpp"

namespace ksn::analysis {

namespace {

// Gives the eight flutter derivatives at a reduced frequency K, from a table by linear
// interpolation or for a flat plate from the Theodorsen function. flutter_derivatives_at picks the
// path by the variant held in the source, and static_flutter_stiffness gives the four
// zero-frequency stiffness terms from the same source. Both paths return one order: four lift
// derivatives, then four moment derivatives. tabulated_flutter_derivatives has to accept a table
// before the lookups use it, since they read its first row and divide by K differences unchecked.
constexpr double pi = 3.141592653589793;
constexpr double two_over_pi = 0.6366197723675814;

// c[0] + c[1] t + c[2] t^2 + ..., by Horner's rule.
template <std::size_t N>
double poly(const double (&c)[N], double t) {
  double v = c[N - 1];
  // Testing before the decrement lets the unsigned index reach 0 without wrapping. With {1, 2, 3}
  // and t = 2, v runs 3, 8, 17.
  for (std::size_t i = N - 1; i-- > 0;) v = v * t + c[i];
  return v;
}

struct Bessel {
  double j0, j1, y0, y1;
};

// Needs x > 0: the small-argument branch takes log(x / 2) and divides by x. Each branch's fit
// holds only on its own side of 3.
Bessel bessel(double x) {
  if (x < 3.0) {
    const double t2 = (x / 3.0) * (x / 3.0);
    const double j0 = poly({1.0, -2.2499997, 1.2656208, -0.3163866, 0.0444479, -0.0039444, 0.00021}, t2);
    const double j1 = x * poly({0.5, -0.56249985, 0.21093573, -0.03954289, 0.00443319, -0.00031761, 0.00001109}, t2);
    const double log_term = two_over_pi * std::log(x / 2.0);
    const double y0 =
        log_term * j0 + poly({0.36746691, 0.60559366, -0.74350384, 0.25300117, -0.04261214, 0.00427916, -0.00024846},
                             t2);
    // The polynomial fits x times Y1, so the sum is divided by x at the end; j1 above is fitted as
    // J1 / x and multiplied instead.
    const double y1 =
        (x * log_term * j1 +
         poly({-0.6366198, 0.2212091, 2.1682709, -1.3164827, 0.3123951, -0.0400976, 0.0027873}, t2)) /
        x;
    return {j0, j1, y0, y1};
  }
  const double u = 3.0 / x;
  const double f0 = poly({0.79788456, -0.00000077, -0.00552740, -0.00009512, 0.00137237, -0.00072805, 0.00014476}, u);
  const double th0 =
      x + poly({-0.78539816, -0.04166397, -0.00003954, 0.00262573, -0.00054125, -0.00029333, 0.00013558}, u);
  const double f1 = poly({0.79788456, 0.00000156, 0.01659667, 0.00017105, -0.00249511, 0.00113653, -0.00020033}, u);
  const double th1 =
      x + poly({-2.35619449, 0.12499612, 0.00005650, -0.00637879, 0.00074348, 0.00079824, -0.00029166}, u);
  const double s = 1.0 / std::sqrt(x);
  // Modulus and phase form: J and Y of one order share amplitude and angle, differing only in
  // cosine against sine.
  return {s * f0 * std::cos(th0), s * f1 * std::cos(th1), s * f0 * std::sin(th0), s * f1 * std::sin(th1)};
}

// Scanlan's signs: lift and h along one direction, moment and twist positive turning the leading
// edge against it (h down and nose-up, or the strips' h up and nose-down).
std::array<double, 8> flat_plate(double big_k) {
  // K is formed on the full width and k on the half width, so K = 1 means k = 0.5.
  const double k = big_k / 2.0;
  const std::complex<double> c = theodorsen(k);
  const double f = c.real();
  const double g = c.imag();
  const double k2 = k * k;
  return {-pi * f / k,
          -((pi / (4.0 * k)) * (1.0 + f) + pi * g / (2.0 * k2)),
          -(pi * f / (2.0 * k2) - pi * g / (4.0 * k)),
          pi / 2.0 + pi * g / k,
          pi * f / (4.0 * k),
          (pi / (16.0 * k)) * (f - 1.0) + pi * g / (8.0 * k2),
          pi * f / (8.0 * k2) + 0.04908738521234052 - pi * g / (16.0 * k),
          -(pi * g / (4.0 * k))};
}

std::array<double, 8> values_of(const FlutterDerivativeRow& row) {
  return {row[1], row[2], row[3], row[4], row[5], row[6], row[7], row[8]};
}

std::array<double, 8> tabulated(const std::vector<FlutterDerivativeRow>& rows, double k) {
  // Values are held constant outside the table, never extrapolated; one row serves every K.
  if (rows.size() == 1 || k <= rows.front()[0]) return values_of(rows.front());
  if (k >= rows.back()[0]) return values_of(rows.back());
  for (std::size_t i = 0; i + 1 < rows.size(); ++i) {
    const FlutterDerivativeRow& a = rows[i];
    const FlutterDerivativeRow& b = rows[i + 1];
    if (a[0] <= k && k <= b[0]) {
      std::array<double, 8> out{};
      // Between K = 1 with value 2 and K = 3 with value 6, K = 1.5 gives 2 + 4 * 0.5 / 2 = 3.
      for (std::size_t v = 0; v < 8; ++v) out[v] = a[v + 1] + (b[v + 1] - a[v + 1]) * (k - a[0]) / (b[0] - a[0]);
      return out;
    }
  }
  return values_of(rows.back());
}

}  // namespace

// Returns K^2 times the derivatives for lift from h, lift from twist, moment from h and moment
// from twist. For the plate, F tends to 1 as k falls to 0, so K^2 times the third derivative tends
// to -4 k^2 * pi / (2 k^2) = -2 pi.
std::array<double, 4> static_flutter_stiffness(const AeroDerivatives& derivs) {
  return std::visit(Overloaded{[](const FlatPlateDerivatives&) { return std::array<double, 4>{0.0, -2.0 * pi, 0.0, pi / 2.0}; },
                               [](const TabulatedDerivatives& t) {
                                 // The lowest tabulated K stands in for the zero-frequency limit.
                                 const FlutterDerivativeRow& r = t.rows.front();
                                 const double k2 = r[0] * r[0];
                                 return std::array<double, 4>{k2 * r[4], k2 * r[3], k2 * r[8], k2 * r[7]};
                               }},
                    derivs.source);
}

// C = H1 / (H1 + i H0) in Hankel functions of the second kind, with d the squared modulus of the
// denominator. k must be positive, as bessel requires.
std::complex<double> theodorsen(double k) {
  const Bessel b = bessel(k);
  const double d = (b.j1 + b.y0) * (b.j1 + b.y0) + (b.j0 - b.y1) * (b.j0 - b.y1);
  const double f = (b.j1 * (b.j1 + b.y0) + b.y1 * (b.y1 - b.j0)) / d;
  const double g = -(b.y1 * b.y0 + b.j1 * b.j0) / d;
  return {f, g};
}

std::expected<void, WindError> tabulated_flutter_derivatives(const AeroDerivatives& derivs) {
  const auto* table = std::get_if<TabulatedDerivatives>(&derivs.source);
  if (table == nullptr) return {};
  const auto invalid = [](std::string reason) {
    return std::unexpected(WindError{WindError::FlutterDerivatives{std::move(reason)}});
  };
  if (table->rows.empty()) return invalid("flutter-derivative table is empty");
  for (std::size_t i = 0; i < table->rows.size(); ++i) {
    const FlutterDerivativeRow& row = table->rows[i];
    for (double v : row) {
      if (!std::isfinite(v)) return invalid(text::format("row {} has a non-finite value", i));
    }
    if (!(row[0] > 0.0)) return invalid(text::format("row {} reduced frequency K = {} must be > 0", i, row[0]));
    // Strict order keeps the interpolation's divisor b[0] - a[0] above zero, so a repeated K is
    // refused too.
    if (i > 0 && !(row[0] > table->rows[i - 1][0])) {
      return invalid(text::format("reduced-frequency column must be strictly ascending (row {} K = {} <= previous {})",
                                  i, row[0], table->rows[i - 1][0]));
    }
  }
  return {};
}

std::array<double, 8> flutter_derivatives_at(const AeroDerivatives& derivs, double k) {
  return std::visit(Overloaded{[&](const FlatPlateDerivatives&) { return flat_plate(k); },
                               [&](const TabulatedDerivatives& t) { return tabulated(t.rows, k); }},
                    derivs.source);
}

}  // namespace ksn::analysis
