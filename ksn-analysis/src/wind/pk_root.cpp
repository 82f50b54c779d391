// The p-k root of one flutter branch by residual inverse iteration (Neumaier's) on the modal
// quadratic eigenproblem Q(lambda) v = (lambda^2 I + lambda C(w) + K(w)) v = 0, w = Im lambda.
// Each factorisation of Q at a shift costs O(n^3) once and each step O(n^2), where a p-k pass
// through the state matrix's eigenvalues costs a 2n x 2n Hessenberg QR for every pass.
#include "pk_root.hpp"

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <optional>
#include <vector>

#include "../dynamics/ordered_product.hpp"
#include "complex_lu.hpp"
#include "ksn/analysis/flutter_tools.hpp"
#include "ksn/util/interrupt.hpp"

namespace ksn::analysis::detail {

namespace {

using Complex = std::complex<double>;
using Vec = std::vector<Complex>;

// A new shift when the steps stall, up to this many factorisations; past them the steps go on
// with the last one. A slowly settling frequency (a heavily damped root, whose aerodynamic
// terms change fast with it) is the p-k iteration's own crawl, which no new shift speeds up.
constexpr int max_factorisations = 8;
// All steps of one refinement: four times the frequency passes a full solve is given.
constexpr int max_steps = 240;
// After each factorisation the shape is turned to the root nearest the shift by inverse
// iteration on the state matrix, until its estimate holds to this (relative to |root| + 1): the
// refinement then settles on the root a full eigenvalue solve would have picked.
constexpr double picked_root = 1e-8;
constexpr int max_picking_turns = 30;
// Settled when a step changes the unit shape by less than this and the root by less than
// this fraction of (w + 1), the p-k iteration's frequency test tightened tenfold; or, the root
// settled, when the shape's change stops shrinking on a shift at that root (a near-double root,
// whose shape within the pair rounding leaves uncertain by far more than this).
constexpr double settled_shape = 1e-12;
constexpr double settled_root = 1e-12;
// A step that shrinks the correction by less than this factor calls for a new shift.
constexpr double stall_ratio = 0.5;
// While the frequency is held, its frozen root is read well enough to step it once the shape's
// correction and the root's move are below this fraction of the frequency's miss.
constexpr double held_shape = 1e-2;
// The p-k passes where the refinement does not settle, as many as a full solve is given.
constexpr int max_pk_passes = 60;
// Passes in a row whose miss of the frequency grows by more than this factor, after which a
// secant on the miss steps the frequency; passes whose miss shrinks settle on their own.
constexpr double swing_ratio = 1.0;
constexpr int swinging_passes = 2;
// Passes in a row whose miss keeps its sign and shrinks by less than this factor crawl toward
// their fixed point (a root whose frequency falls nearly as fast as the frequency it is read at,
// as a mode the air damps toward critical has): the secant on the miss then takes over too, and
// takes the floor where it falls below it.
constexpr double crawl_ratio = 0.9;
constexpr int crawling_passes = 4;
// Inverse-iteration steps for one frozen root of a p-k pass, and the change of its estimate,
// relative to |root| + 1, at which it has settled.
constexpr int max_inverse_steps = 100;
constexpr double settled_estimate = 1e-15;
// A settled root whose imaginary part is within this share of its modulus lies on the real axis:
// rounding leaves it there of either sign.
constexpr double on_axis = 1e-8;
// The secant's steps for a shape's own p-k root, and the miss (relative to w + 1) it settles at.
constexpr int shape_secant_steps = 12;
constexpr double shape_settled = 1e-12;

struct Problem {
  std::span<const AeroStrip> strips;
  const StripGroups& groups;
  const AeroDerivatives& derivs;
  std::span<const double> omega_hat;
  double zeta;
  double q;
};

// The aerodynamic block of each group of strips at w.
std::vector<StripAero> blocks_at(const Problem& p, double w) {
  std::vector<StripAero> out;
  out.reserve(p.groups.first.size());
  for (const std::size_t k : p.groups.first) out.push_back(strip_aero(p.strips[k], p.derivs, p.q, w));
  return out;
}

// C v and K v of the modal matrices whose aerodynamic part is `blocks`, one per group.
void apply(const Problem& p, const std::vector<StripAero>& blocks, const Vec& v, Vec& cv, Vec& kv) {
  const std::size_t n = v.size();
  for (std::size_t i = 0; i < n; ++i) {
    const double o = p.omega_hat[i];
    cv[i] = (2.0 * p.zeta * o) * v[i];
    kv[i] = (o * o) * v[i];
  }
  for (std::size_t s = 0; s < p.strips.size(); ++s) {
    const AeroStrip& strip = p.strips[s];
    const StripAero& b = blocks[p.groups.of_strip[s]];
    Complex hv = 0.0;
    Complex av = 0.0;
    for (std::size_t j = 0; j < n; ++j) {
      hv += strip.h[j] * v[j];
      av += strip.alpha[j] * v[j];
    }
    const Complex ch = b.c[0] * hv + b.c[1] * av;
    const Complex ca = b.c[2] * hv + b.c[3] * av;
    const Complex kh = b.k[0] * hv + b.k[1] * av;
    const Complex ka = b.k[2] * hv + b.k[3] * av;
    for (std::size_t i = 0; i < n; ++i) {
      cv[i] -= strip.h[i] * ch + strip.alpha[i] * ca;
      kv[i] -= strip.h[i] * kh + strip.alpha[i] * ka;
    }
  }
}

// Q(s) as its real and imaginary parts, column-major: the diagonal of the structure less the
// strips' sum of H^T E(s) H, with E(s) = s c + k a strip's block and H its heave and twist rows.
struct SplitMatrix {
  std::vector<double> re;
  std::vector<double> im;
};

// Each group's E(s) through its Gram matrices: O(n^2) a group, however many strips it holds.
void subtract_by_groups(const Problem& p, const std::vector<StripAero>& blocks, Complex s, SplitMatrix& a) {
  const std::size_t nn = a.re.size();
  for (std::size_t g = 0; g < blocks.size(); ++g) {
    const StripAero& b = blocks[g];
    const auto& [hh, ha, ah, aa] = p.groups.gram[g];
    const Complex e[4] = {s * b.c[0] + b.k[0], s * b.c[1] + b.k[1], s * b.c[2] + b.k[2], s * b.c[3] + b.k[3]};
    for (std::size_t i = 0; i < nn; ++i) {
      a.re[i] -= e[0].real() * hh[i] + e[1].real() * ha[i] + e[2].real() * ah[i] + e[3].real() * aa[i];
      a.im[i] -= e[0].imag() * hh[i] + e[1].imag() * ha[i] + e[2].imag() * ah[i] + e[3].imag() * aa[i];
    }
  }
}

// Strip by strip, H^T G with G = E(s) H: O(n^2) a strip.
void subtract_by_strips(const Problem& p, const std::vector<StripAero>& blocks, Complex s, SplitMatrix& a) {
  const std::size_t n = p.omega_hat.size();
  const std::size_t rows = 2 * p.strips.size();
  // H^T column-major (n x rows) and G's parts (rows x n, column-major), every entry written
  // below. They are kept from call to call on each thread: freed and taken afresh at every root,
  // their pages went back to the system and faulted in again.
  thread_local std::vector<double> ht;
  thread_local std::vector<double> g_re;
  thread_local std::vector<double> g_im;
  thread_local PackBuffers buffers;
  ht.resize(n * rows);
  g_re.resize(rows * n);
  g_im.resize(rows * n);
  for (std::size_t k = 0; k < p.strips.size(); ++k) {
    const std::vector<double>& h = p.strips[k].h;
    const std::vector<double>& alpha = p.strips[k].alpha;
    const StripAero& b = blocks[p.groups.of_strip[k]];
    const Complex e[4] = {s * b.c[0] + b.k[0], s * b.c[1] + b.k[1], s * b.c[2] + b.k[2], s * b.c[3] + b.k[3]};
    for (std::size_t j = 0; j < n; ++j) {
      ht[2 * k * n + j] = h[j];
      ht[(2 * k + 1) * n + j] = alpha[j];
      const Complex eh = e[0] * h[j] + e[1] * alpha[j];
      const Complex ea = e[2] * h[j] + e[3] * alpha[j];
      g_re[j * rows + 2 * k] = eh.real();
      g_im[j * rows + 2 * k] = eh.imag();
      g_re[j * rows + 2 * k + 1] = ea.real();
      g_im[j * rows + 2 * k + 1] = ea.imag();
    }
  }
  const auto m = static_cast<Index>(n);
  const auto depth = static_cast<Index>(rows);
  const Strided ht_view{ht.data(), 1, m};
  ordered_update({a.re.data(), m}, m, m, depth, ht_view, {g_re.data(), 1, depth}, false, buffers);
  ordered_update({a.im.data(), m}, m, m, depth, ht_view, {g_im.data(), 1, depth}, false, buffers);
}

SplitMatrix quadratic_matrix(const Problem& p, const std::vector<StripAero>& blocks, Complex s) {
  const std::size_t n = p.omega_hat.size();
  SplitMatrix a{std::vector<double>(n * n, 0.0), std::vector<double>(n * n, 0.0)};
  for (std::size_t i = 0; i < n; ++i) {
    const double o = p.omega_hat[i];
    const Complex d = s * s + s * (2.0 * p.zeta * o) + o * o;
    a.re[i * n + i] = d.real();
    a.im[i * n + i] = d.imag();
  }
  if (p.groups.gram.empty()) {
    subtract_by_strips(p, blocks, s, a);
  } else {
    subtract_by_groups(p, blocks, s, a);
  }
  return a;
}

double norm(const Vec& v) {
  double sum = 0.0;
  for (const Complex& x : v) sum += std::norm(x);
  return std::sqrt(sum);
}

// x^H y
Complex dot(const Vec& x, const Vec& y) {
  Complex sum = 0.0;
  for (std::size_t i = 0; i < x.size(); ++i) sum += std::conj(x[i]) * y[i];
  return sum;
}

bool finite(Complex z) { return std::isfinite(z.real()) && std::isfinite(z.imag()); }

// Scales v and its partner to unit norm together; false when they vanish or overflow.
bool normalise(Vec& v, Vec& partner) {
  const double size = std::sqrt(std::pow(norm(v), 2) + std::pow(norm(partner), 2));
  if (!(size > 0.0 && std::isfinite(size))) return false;
  for (Complex& x : v) x /= size;
  for (Complex& x : partner) x /= size;
  return true;
}

// Inverse iteration on the state matrix A = [[0, I], [-K, -C]] shifted to `shift`, Q(shift)
// factorised in `lu`: turns the state vector [v; partner] toward the root nearest the shift (by
// the ratio of the two nearest distances per step) and returns that root once two successive
// estimates agree within `tolerance` (relative to |root| + 1); empty where they do not.
std::optional<Complex> turn_to_nearest(const Problem& p, const std::vector<StripAero>& frozen, const ComplexLu& lu,
                                       Complex shift, Vec& v, Vec& partner, double tolerance, int max_turns) {
  const std::size_t n = v.size();
  Vec cv(n);
  Vec kv(n);
  Vec y(n);
  if (!normalise(v, partner)) return std::nullopt;
  Complex estimate = shift;
  for (int step = 0; step < max_turns; ++step) {
    // (A - shift)^-1 [x1; x2] = [y1; x1 + shift y1], y1 = -Q(shift)^-1 (x2 + (C + shift) x1).
    apply(p, frozen, v, cv, kv);
    for (std::size_t i = 0; i < n; ++i) y[i] = -(partner[i] + cv[i] + shift * v[i]);
    lu.solve(y);
    // z^H (A - shift)^-1 z with z of unit norm: 1 / (lambda - shift) at the root.
    Complex mu = dot(v, y);
    for (std::size_t i = 0; i < n; ++i) {
      const Complex second = v[i] + shift * y[i];
      mu += std::conj(partner[i]) * second;
      partner[i] = second;
    }
    v = y;
    if (!normalise(v, partner) || !finite(mu) || mu == 0.0) return std::nullopt;
    const Complex next = shift + 1.0 / mu;
    const bool settled = std::abs(next - estimate) <= (std::abs(next) + 1.0) * tolerance;
    estimate = next;
    if (settled) return estimate;
  }
  return std::nullopt;
}

// The root nearest `near` of v^H Q(mu) v = a mu^2 + b mu + c = 0.
Complex nearest_quadratic_root(Complex a, Complex b, Complex c, Complex near) {
  const Complex disc = std::sqrt(b * b - 4.0 * a * c);
  const Complex r1 = (-b + disc) / (2.0 * a);
  const Complex r2 = (-b - disc) / (2.0 * a);
  return std::abs(r1 - near) <= std::abs(r2 - near) ? r1 : r2;
}

// The trial frequency of the refinement once the plain steps swing: each frozen root's miss
// f(w) = max(Im root(w), floor) - w, once read, steps w by a secant through the last two misses,
// kept inside the bracket of the misses' signs once one is known, bisecting it where the
// secant leaves it. The miss is never negative at the floor.
class FrequencySecant {
 public:
  /// Holds w; the secant's first step runs through the miss `miss_seen` read at `w_seen`.
  FrequencySecant(double w, double floor, double w_seen, double miss_seen)
      : w_(w), below_(floor), w_last_(w_seen), miss_last_(miss_seen) {}
  double w() const { return w_; }
  /// Takes the miss at w() and moves w(); false where it cannot move. A miss read at the
  /// floor's frequency for a root above it is positive.
  bool step(double miss) {
    (miss > 0.0 ? below_ : above_) = w_;
    double next = miss != miss_last_ ? w_ - miss * (w_ - w_last_) / (miss - miss_last_) : w_ + miss;
    if (!(next > below_ && next < above_)) next = std::isfinite(above_) ? 0.5 * (below_ + above_) : below_;
    if (!(next != w_ && std::isfinite(next))) return false;
    w_last_ = w_;
    miss_last_ = miss;
    w_ = next;
    return true;
  }

 private:
  double w_;
  double below_;
  double above_ = std::numeric_limits<double>::infinity();
  double w_last_;
  double miss_last_;
};

// Residual inverse iteration from the branch's root and shape; false where it does not settle.
// Each step takes the matrices at the last root's frequency. Where that frequency's miss changes
// sign without shrinking, the root swings with the frequency as fast as the frequency moves (a
// light mode's added mass): the frequency is then held while the shape settles on the frozen
// matrices' root (whose shape no frequency error couples into) and stepped by the secant on
// its miss.
bool refine(const Problem& p, double floor, FlutterBranch& branch) {
  const std::size_t n = p.omega_hat.size();
  Complex root = branch.root;
  if (!(finite(root) && root.imag() > floor)) return false;
  Vec v = branch.shape;
  if (v.size() != n) {
    v.assign(n, 0.0);
    v[branch.mode] = 1.0;
  }
  Vec cv(n);
  Vec kv(n);
  Vec r(n);
  Vec partner(n);
  ComplexLu lu;
  int steps = 0;
  // Whether the factorisation's shift is a root that had settled.
  bool on_root = false;
  // The held frequency once the steps swing; the last plain step's frequency and miss, and
  // the shape a plain step starts from.
  std::optional<FrequencySecant> held;
  double w_last = 0.0;
  double miss_last = 0.0;
  Vec input(n);
  for (int f = 0;; ++f) {
    poll_interrupt();
    const Complex shift = root;
    const std::vector<StripAero> frozen = blocks_at(p, shift.imag());
    SplitMatrix q0 = quadratic_matrix(p, frozen, shift);
    if (!lu.factor(std::move(q0.re), std::move(q0.im), n)) return false;
    for (std::size_t i = 0; i < n; ++i) partner[i] = root * v[i];
    if (!turn_to_nearest(p, frozen, lu, shift, v, partner, picked_root, max_picking_turns)) return false;
    const double scale = norm(v);
    if (!(scale > 0.0)) return false;
    for (Complex& x : v) x /= scale;

    double last = std::numeric_limits<double>::infinity();
    for (int step = 0; steps < max_steps; ++step, ++steps) {
      const double w = held ? held->w() : std::max(root.imag(), floor);
      const Complex before = root;
      if (!held) input = v;
      apply(p, blocks_at(p, w), v, cv, kv);
      // The root of v^H Q(mu) v = 0 nearest the current one.
      const Complex next = nearest_quadratic_root(dot(v, v), dot(v, cv), dot(v, kv), root);
      for (std::size_t i = 0; i < n; ++i) r[i] = (next * next) * v[i] + next * cv[i] + kv[i];
      lu.solve(r);
      // Near the root Q(shift) is nearly singular and the correction grows along v itself, which
      // only rescales the shape: its change is the part across v, relative to the part along v.
      const Complex along = 1.0 - dot(v, r);
      for (std::size_t i = 0; i < n; ++i) v[i] -= r[i];
      double across = 0.0;
      for (std::size_t i = 0; i < n; ++i) across += std::norm(v[i] - along * (v[i] + r[i]));
      const double correction = std::sqrt(across) / std::abs(along);
      const double size = norm(v);
      if (!(size > 0.0 && std::isfinite(size) && std::isfinite(correction) && finite(next))) return false;
      for (Complex& x : v) x /= size;
      const double moved = std::abs(next - root);
      root = next;
      if (!(root.imag() > floor)) return false;
      const double miss = std::max(root.imag(), floor) - w;
      const bool root_settled = moved <= (w + 1.0) * settled_root &&
                                (!held || std::abs(miss) <= (w + 1.0) * settled_root);
      const double progress = std::max(correction, moved);
      const bool stalled = f + 1 < max_factorisations && step > 1 && progress > stall_ratio * last;
      // A shape that stalls on a shift at its settled root is as settled as rounding lets it be:
      // beside a root a distance d away, the shape within their pair is known to rounding over d
      // only, which new shifts do not improve.
      if ((correction <= settled_shape || (stalled && on_root)) && root_settled) {
        branch.root = root;
        branch.shape = std::move(v);
        branch.converged = true;
        return true;
      }
      if (!held) {
        // The step that swung wider is taken back: its frequency is held, its root and shape
        // are where the held steps start.
        if (step > 0 && miss * miss_last < 0.0 && std::abs(miss) >= std::abs(miss_last)) {
          held.emplace(w, floor, w_last, miss_last);
          root = before;
          v = input;
          last = std::numeric_limits<double>::infinity();
          continue;
        }
        w_last = w;
        miss_last = miss;
      } else if (std::max(correction, moved / (w + 1.0)) <= held_shape * std::abs(miss) / (w + 1.0) ||
                 (correction <= settled_shape && moved <= (w + 1.0) * settled_root)) {
        // The frozen root is read well enough for the secant: the frequency steps.
        if (!held->step(miss)) return false;
        last = std::numeric_limits<double>::infinity();
        continue;
      }
      if (stalled) {
        on_root = root_settled;
        break;
      }
      last = progress;
    }
    if (steps >= max_steps) break;
  }
  return false;
}

// The root of the frozen matrices at w nearest `previous`, by inverse iteration on the state
// matrix shifted there (the ratio of the two nearest distances per step); v holds the shape in
// and out. A root on the real axis to rounding is real, whichever sign its imaginary part took:
// past a fold of its p-k roots (a mode the air damps past critical) the branch stays on the axis,
// where it went, rather than leave for whichever oscillating root the full spectrum offers. Empty
// where that root lies below the axis or does not settle.
std::optional<Complex> nearest_frozen_root(const Problem& p, double w, Complex previous, Vec& v) {
  const std::size_t n = p.omega_hat.size();
  const std::vector<StripAero> frozen = blocks_at(p, w);
  ComplexLu lu;
  SplitMatrix q0 = quadratic_matrix(p, frozen, previous);
  if (!lu.factor(std::move(q0.re), std::move(q0.im), n)) return std::nullopt;
  Vec partner(n);
  for (std::size_t i = 0; i < n; ++i) partner[i] = previous * v[i];
  const std::optional<Complex> root =
      turn_to_nearest(p, frozen, lu, previous, v, partner, settled_estimate, max_inverse_steps);
  if (!root) return std::nullopt;
  if (std::abs(root->imag()) <= on_axis * std::abs(*root)) return Complex{root->real(), 0.0};
  if (!(root->imag() > 0.0)) return std::nullopt;
  return root;
}

// The root of the state matrix at w nearest `previous` in the upper half-plane, on the real
// axis only when none oscillates: a light structure's frozen matrices carry a real root of no
// frequency wherever the added mass outweighs it. A tie keeps the earlier root in the roots'
// order.
std::optional<Complex> state_matrix_pick(const Problem& p, FrozenSpectra& spectra, double w, Complex previous) {
  const std::vector<Complex> roots = spectra.at(w, [&] {
    const FlutterMatrices m = grouped_modal_matrices(p.strips, p.groups, p.derivs, p.omega_hat, p.zeta, p.q, w);
    return state_matrix_roots(m.k, m.c);
  });
  const Complex* pick = nullptr;
  for (const bool oscillating : {true, false}) {
    for (const auto& r : roots) {
      const bool side = oscillating ? r.imag() > 0.0 : r.imag() >= 0.0;
      if (side && (pick == nullptr || std::abs(r - previous) < std::abs(*pick - previous))) pick = &r;
    }
    if (pick != nullptr) break;
  }
  if (pick == nullptr || !std::isfinite(pick->real())) return std::nullopt;
  return *pick;
}

// The root nearest i w of v^H Q(mu) v = 0, the air's blocks taken at w.
Complex rayleigh_root(const Problem& p, double w, const Vec& v) {
  const std::size_t n = v.size();
  Vec cv(n);
  Vec kv(n);
  apply(p, blocks_at(p, w), v, cv, kv);
  return nearest_quadratic_root(dot(v, v), dot(v, cv), dot(v, kv), Complex{0.0, w});
}

// The p-k root of the shape v alone, from w: see `shape_pk_root`.
std::optional<Complex> shape_root(const Problem& p, double w, const Vec& v) {
  const Complex first = rayleigh_root(p, w, v);
  double w_last = w;
  double miss_last = first.imag() - w;
  double at = first.imag();
  for (int step = 0; step < shape_secant_steps; ++step) {
    if (!(std::isfinite(at) && at > 0.0)) break;
    const Complex root = rayleigh_root(p, at, v);
    const double miss = root.imag() - at;
    if (std::abs(miss) <= shape_settled * (at + 1.0)) return root;
    if (miss == miss_last) break;
    const double next = at - miss * (at - w_last) / (miss - miss_last);
    w_last = at;
    miss_last = miss;
    at = next;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::complex<double>> shape_pk_root(std::span<const AeroStrip> strips, const StripGroups& groups,
                                                  const AeroDerivatives& derivs, std::span<const double> omega_hat,
                                                  double zeta, double q, double w,
                                                  std::span<const std::complex<double>> v) {
  return shape_root({strips, groups, derivs, omega_hat, zeta, q}, w, Vec(v.begin(), v.end()));
}

FlutterBranch frozen_root_start(std::span<const AeroStrip> strips, const StripGroups& groups,
                                const AeroDerivatives& derivs, std::span<const double> omega_hat, double zeta,
                                double q, double floor, FrozenRoot from, std::size_t mode) {
  FlutterBranch start{mode, from.root, false, {}};
  const Problem p{strips, groups, derivs, omega_hat, zeta, q};
  const std::size_t n = omega_hat.size();
  // Inverse iteration shifted to the root itself turns any start to its shape at once.
  Vec v(n, Complex{1.0 / std::sqrt(static_cast<double>(n)), 0.0});
  const std::optional<Complex> read = nearest_frozen_root(p, from.w, from.root, v);
  if (!read || !(read->imag() > floor) || std::abs(*read - from.root) > picked_root * (std::abs(from.root) + 1.0)) {
    return start;
  }
  const std::optional<Complex> own = shape_root(p, from.w, v);
  if (!own || !(own->imag() > floor)) return start;
  const double size = norm(v);
  for (Complex& x : v) x /= size;
  start.root = *own;
  start.shape = std::move(v);
  return start;
}

StripAero strip_aero(const AeroStrip& strip, const AeroDerivatives& derivs, double q, double w) {
  StripAero out;
  const double big_k = strip.b * (q * w) / strip.u;
  if (!(std::isfinite(big_k) && big_k > 0.0)) return out;
  const auto [h1, h2, h3, h4, a1, a2, a3, a4] = flutter_derivatives_at(derivs, big_k);
  const double b = strip.b;
  const double b2 = b * b;
  const double b3 = b2 * b;
  const double b4 = b3 * b;
  const double rho_l = strip.rho * strip.length;
  const double damping = 0.5 * w * rho_l;
  const double stiffness = 0.5 * w * w * rho_l;
  out.c = {damping * b2 * h1, damping * b3 * h2, damping * b3 * a1, damping * b4 * a2};
  out.k = {stiffness * b2 * h4, stiffness * b3 * h3, stiffness * b3 * a4, stiffness * b4 * a3};
  return out;
}

FlutterBranch follow_pk_branch(std::span<const AeroStrip> strips, const StripGroups& groups,
                               const AeroDerivatives& derivs, std::span<const double> omega_hat, double zeta,
                               double q, double floor, FrozenSpectra& spectra, FlutterBranch branch) {
  const Problem p{strips, groups, derivs, omega_hat, zeta, q};
  if (refine(p, floor, branch)) return branch;
  // The p-k passes: the matrices at the trial frequency, the root nearest the last one, until
  // the frequency settles.
  const std::size_t n = omega_hat.size();
  const auto own_mode = [&] {
    Vec unit(n, 0.0);
    unit[branch.mode] = 1.0;
    return unit;
  };
  Vec v = branch.shape.size() == n ? branch.shape : own_mode();
  bool shaped = true;
  Complex root = branch.root;
  branch.converged = false;
  double w = std::max(std::abs(root.imag()), floor);
  // The last pass's frequency and its miss f(w) = Im root(w) - w, for the secant.
  double w_last = 0.0;
  double miss_last = 0.0;
  int swinging = 0;
  int crawling = 0;
  for (int pass = 0; pass < max_pk_passes; ++pass) {
    poll_interrupt();
    std::optional<Complex> next = nearest_frozen_root(p, w, root, v);
    shaped = next.has_value();
    // A shape that lost its root starts the next pass afresh: the shift then sits on the
    // state matrix's pick, so inverse iteration turns any start to it at once.
    if (!shaped) {
      next = state_matrix_pick(p, spectra, w, root);
      v = own_mode();
    }
    if (!next) break;
    root = *next;
    const double miss = std::max(root.imag(), floor) - w;
    if (std::abs(miss) <= (w + 1.0) * 1e-11) {
      branch.converged = true;
      break;
    }
    // The pass takes the root's frequency as the next one. Where the frozen root swings with the
    // frequency as fast as the frequency moves, that fixed point does not contract; the secant
    // on the miss then takes over for the passes left, while the root oscillates.
    double next_w = std::max(std::abs(root.imag()), floor);
    // A root that reaches the floor (a static divergence, whose pass swings between a real root
    // and an oscillating one) has no frequency to aim at: its passes run as they are.
    const bool swung = pass > 0 && root.imag() > floor && std::abs(miss) > swing_ratio * std::abs(miss_last);
    if (swinging < swinging_passes || root.imag() <= floor) swinging = swung ? swinging + 1 : 0;
    const bool crawled = pass > 0 && root.imag() > floor && miss * miss_last > 0.0 &&
                         std::abs(miss) > crawl_ratio * std::abs(miss_last);
    if (crawling < crawling_passes || root.imag() <= floor) crawling = crawled ? crawling + 1 : 0;
    if ((swinging >= swinging_passes || crawling >= crawling_passes) && miss != miss_last) {
      const double secant = w - miss * (w - w_last) / (miss - miss_last);
      if (std::isfinite(secant) && secant > floor) {
        next_w = secant;
      } else if (crawling >= crawling_passes && std::isfinite(secant)) {
        next_w = floor;
      }
    }
    w_last = w;
    miss_last = miss;
    w = next_w;
  }
  branch.root = root;
  branch.shape.clear();
  if (shaped && branch.converged) branch.shape = std::move(v);
  return branch;
}

}  // namespace ksn::analysis::detail
