// Arc-length corrector iteration on a generated 3-D frame of about 1e5 DOFs under lateral
// nodal loads: element pass, residual, tangent assembly, numeric refactorisation and the two
// solves (residual and reference load) with the constraint update, beside one refactorisation
// plus two solves of the same tangent alone. Target: within 1.5x of that.
#include <cmath>
#include <cstdio>
#include <vector>

#include "corot_bench_support.hpp"
#include "ksn/analysis/arc_length.hpp"

namespace {

double dot(const std::vector<double>& a, const std::vector<double>& b) {
  double s = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) s += a[i] * b[i];
  return s;
}

}  // namespace

int main() {
  using namespace ksn;
  using bench::Clock;
  using bench::fail;
  using bench::seconds_since;
  const model::Model m = bench::lateral_frame();
  analysis::CorotModel cm = bench::corot_frame(m);
  const std::size_t n = cm.n_free;
  analysis::CorotWorkspace ws(n, cm.n_full);
  std::vector<double> full(cm.n_full);
  std::vector<double> u(n, 0.0);
  analysis::TangentFactor held;
  auto k0 = analysis::corot_tangent(cm, *analysis::corot_element_states(cm, u, full));
  if (!k0 || !analysis::factorize_tangent(held, *k0)) fail("tangent at rest");

  // A predictor a tenth of the way along the linear response.
  std::vector<double> dt = analysis::solve_with_tangent(held, cm.load_free, ws);
  const double lambda = 0.1;
  std::vector<double> du(n);
  for (std::size_t i = 0; i < n; ++i) u[i] = du[i] = lambda * dt[i];
  const double arc = std::sqrt(dot(du, du));

  constexpr int kIterations = 3;
  double t_iteration = 1e300;
  for (int it = 0; it < kIterations; ++it) {
    const auto t0 = Clock::now();
    auto st = analysis::corot_element_states(cm, u, full);
    if (!st) fail("element pass");
    for (std::size_t i = 0; i < n; ++i) ws.ext[i] = lambda * cm.load_free[i];
    analysis::corot_residual(cm, *st, ws.ext, ws.force_full, ws.residual);
    auto k = analysis::corot_tangent(cm, *st);
    if (!k || !analysis::factorize_tangent(held, *k)) fail("iteration tangent");
    const std::vector<double> dr = analysis::solve_with_tangent(held, ws.residual, ws);
    dt = analysis::solve_with_tangent(held, cm.load_free, ws);
    std::vector<double> w(n);
    for (std::size_t i = 0; i < n; ++i) w[i] = du[i] + dr[i];
    const double a = dot(dt, dt);
    const double b = 2.0 * dot(dt, w);
    const double c = dot(w, w) - arc * arc;
    const double root = std::sqrt(std::max(0.0, b * b - 4.0 * a * c));
    const double delta = analysis::choose_constraint_root((-b + root) / (2 * a), (-b - root) / (2 * a),
                                                          1.0, 0.0, b, c);
    for (std::size_t i = 0; i < n; ++i) w[i] += delta * dt[i];
    t_iteration = std::min(t_iteration, seconds_since(t0));
  }

  auto k = analysis::corot_tangent(cm, *analysis::corot_element_states(cm, u, full));
  double t_alone = 1e300;
  for (int it = 0; it < kIterations; ++it) {
    const auto t0 = Clock::now();
    if (!held.factor->refactorize(*held.symbolic, k->matrix)) fail("refactorisation");
    analysis::solve_with_tangent(held, ws.residual, ws);
    analysis::solve_with_tangent(held, cm.load_free, ws);
    t_alone = std::min(t_alone, seconds_since(t0));
  }
  std::printf("%zu DOFs %zu bars | corrector iteration %.3f s | refactorisation + 2 solves %.3f s | "
              "ratio %.2f (target <= 1.5)\n",
              n, m.bars.size(), t_iteration, t_alone, t_iteration / t_alone);
  return 0;
}
