// Co-rotational Newton iteration on a generated 3-D frame of about 1e5 DOFs under lateral
// nodal loads on its top floor: the time of one iteration (element pass, residual, tangent
// assembly, numeric refactorisation, solve) beside one refactorisation plus one solve of the
// same tangent alone. Target: an iteration within 1.5x of that.
#include <cstdio>
#include <vector>

#include "corot_bench_support.hpp"
#include "ksn/analysis/corot_solve.hpp"

int main() {
  using namespace ksn;
  using bench::Clock;
  using bench::fail;
  using bench::seconds_since;
  const model::Model m = bench::lateral_frame();
  analysis::CorotModel cm = bench::corot_frame(m);
  const std::size_t n = cm.n_free;
  std::vector<double> full(cm.n_full), force_full(cm.n_full), r(n), du(n);
  std::vector<double> u(n, 0.0);

  // A state a tenth of the way along the linear response, so that the pass is nonlinear.
  auto states = analysis::corot_element_states(cm, u, full);
  auto k0 = analysis::corot_symmetric_tangent(cm, *states);
  analysis::TangentFactor held;
  if (!k0 || !analysis::factorize_tangent(held, *k0)) fail("tangent at rest");
  du = cm.load_free;
  held.factor->solve(du.data(), n, 1);
  for (std::size_t i = 0; i < n; ++i) u[i] = 0.1 * du[i];

  constexpr int kIterations = 3;
  double t_iteration = 1e300;
  for (int it = 0; it < kIterations; ++it) {
    const auto t0 = Clock::now();
    auto st = analysis::corot_element_states(cm, u, full);
    if (!st) fail("element pass");
    analysis::corot_residual(cm, *st, cm.load_free, force_full, r);
    auto k = analysis::corot_symmetric_tangent(cm, *st);
    if (!k || !analysis::factorize_tangent(held, *k)) fail("iteration tangent");
    du = r;
    held.factor->solve(du.data(), n, 1);
    t_iteration = std::min(t_iteration, seconds_since(t0));
  }

  auto k = analysis::corot_symmetric_tangent(cm, *analysis::corot_element_states(cm, u, full));
  double t_alone = 1e300;
  for (int it = 0; it < kIterations; ++it) {
    const auto t0 = Clock::now();
    if (!held.factor->refactorize(*held.symbolic, k->matrix)) fail("refactorisation");
    du = r;
    held.factor->solve(du.data(), n, 1);
    t_alone = std::min(t_alone, seconds_since(t0));
  }
  std::printf("%zu DOFs %zu bars | Newton iteration %.3f s | refactorisation + solve %.3f s | "
              "ratio %.2f (target <= 1.5)\n",
              n, m.bars.size(), t_iteration, t_alone, t_iteration / t_alone);
  return 0;
}
