// The norm optimiser on random dense range problems (every bound finite): time and pivot
// counts of each objective, printed beside one multiply-add pass over a tableau of the same
// size measured in the same run.
//
// Whole solves run on a ladder of sizes up to the reglage's dense caps (256 unknowns, 1024
// range targets); Bland's entering rule makes the pivot count grow steeply with the size, so
// the caps are solved whole only when asked. At the caps the cost of one pivot is measured on
// the first pivots of phase 1.
//
// Usage: ksn_optim_bench [largest_unknowns [sample_pivots]]   (targets = 4 x unknowns)
//        ksn_optim_bench full     (whole solves at the caps too: hours)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "bench_timing.hpp"
#include "ksn/analysis/lp_simplex.hpp"
#include "ksn/analysis/optim.hpp"

namespace {

using namespace ksn;
using namespace ksn::analysis;
using ksn::bench::Clock;
using ksn::bench::seconds_since;

constexpr std::size_t kCapUnknowns = 256;
constexpr std::size_t kCapTargets = 1024;

/// Random dense ranges around a known point, unit-scaled rows, weights with largest value 1.
OptimProblem problem(std::size_t n, std::size_t targets) {
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> u(-1.0, 1.0), weight(0.1, 1.0), width(0.05, 0.5);
  OptimProblem p;
  p.unknown_count = n;
  std::vector<double> x0(n);
  for (std::size_t i = 0; i < n; ++i) {
    p.weights.push_back(i == 0 ? 1.0 : weight(rng));
    x0[i] = u(rng);
  }
  for (std::size_t k = 0; k < targets; ++k) {
    std::vector<double> a(n), neg(n);
    double v = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
      a[i] = i == k % n ? 1.0 : u(rng);
      neg[i] = -a[i];
      v += a[i] * x0[i];
    }
    p.inequalities.push_back({{RowOrigin::Kind::TargetUpper, k}, a, v + width(rng)});
    p.inequalities.push_back({{RowOrigin::Kind::TargetLower, k}, neg, -(v - width(rng))});
  }
  for (std::size_t i = 0; i < n; ++i) {
    std::vector<double> e(n, 0.0);
    e[i] = 1.0;
    p.inequalities.push_back({{RowOrigin::Kind::UnknownUpper, i}, e, 2.0});
    e[i] = -1.0;
    p.inequalities.push_back({{RowOrigin::Kind::UnknownLower, i}, e, 2.0});
  }
  return p;
}

/// One pass row[k] −= f · pivot[k] over every row of a tableau the size of `lp`'s (best of 3).
double tableau_pass(const StandardLp& lp) {
  Tableau t = Tableau::of(lp);
  const std::vector<double> pivot = t.rows[0];
  double best = 1e300;
  for (int rep = 0; rep < 3; ++rep) {
    const auto t0 = Clock::now();
    for (std::size_t r = 1; r < t.m(); ++r) {
      const double f = 1e-3 * static_cast<double>(r % 7);
      for (std::size_t k = 0; k < pivot.size(); ++k) t.rows[r][k] -= f * pivot[k];
    }
    best = std::min(best, seconds_since(t0));
  }
  return best + 0.0 * t.rows.back().back();
}

struct Run {
  const char* name;
  NormObjective objective;
  LpObjective::Kind lp;
};
constexpr Run kRuns[] = {{"L1", NormObjective::L1, LpObjective::Kind::L1},
                         {"L2", NormObjective::L2, LpObjective::Kind::Zero},
                         {"Linf", NormObjective::Linf, LpObjective::Kind::Linf}};

/// Whole solves of every objective: the certified optimiser, then its programme alone for the
/// pivot counts (the bench's rows and weights are already scaled, so the programme is the one
/// the optimiser solves).
bool whole_solves(std::size_t n, std::size_t targets) {
  const OptimProblem p = problem(n, targets);
  for (const Run& run : kRuns) {
    const StandardLp lp = encode_norm_lp(n, {}, p.inequalities, {run.lp, p.weights});
    const double t_pass_before = tableau_pass(lp);
    auto t0 = Clock::now();
    const auto solution = minimize_norm(p, run.objective);
    const double t_all = seconds_since(t0);
    t0 = Clock::now();
    const auto lp_solution = solve_lp_two_phase(lp);
    const double t_lp = seconds_since(t0);
    // Passes on both sides of the solves, so that a burst of load on a shared machine does not
    // set the reference.
    const double t_pass = std::min(t_pass_before, tableau_pass(lp));
    if (!lp_solution || !solution) {
      std::printf("%s failed: %s\n", run.name,
                  (!lp_solution ? lp_solution.error() : solution.error()).message().c_str());
      return false;
    }
    const std::size_t pivots = lp_solution->phase1_pivots + lp_solution->phase2_pivots;
    const double per_pivot = t_lp / static_cast<double>(std::max<std::size_t>(pivots, 1));
    std::printf("%4zu x %4zu %-4s tableau %4zu x %4zu | minimize_norm %8.3f s | simplex (%s) %8.3f s, "
                "pivots %6zu + %5zu, %.3f ms per pivot | pass %.3f ms  ratio %.2f (target 4)\n",
                n, targets, run.name, lp.rows.size(), lp.ncol + lp.rows.size() + 1, t_all,
                run.lp == LpObjective::Kind::Zero ? "feasible start" : "objective", t_lp,
                lp_solution->phase1_pivots, lp_solution->phase2_pivots, 1e3 * per_pivot, 1e3 * t_pass,
                per_pivot / t_pass);
    std::fflush(stdout);
  }
  return true;
}

/// The first `sample` pivots of phase 1 at the caps, each objective: the cost of one pivot.
void pivot_sample(std::size_t sample) {
  const OptimProblem p = problem(kCapUnknowns, kCapTargets);
  for (const Run& run : kRuns) {
    const StandardLp lp = encode_norm_lp(kCapUnknowns, {}, p.inequalities, {run.lp, p.weights});
    const double t_pass_before = tableau_pass(lp);
    Tableau t = Tableau::of(lp);
    std::vector<double> cost(t.ncol + t.m(), 0.0);
    std::fill(cost.begin() + static_cast<std::ptrdiff_t>(t.ncol), cost.end(), 1.0);
    const auto t0 = Clock::now();
    const auto phase = simplex_phase(t, cost, cost.size(), false, "simplex phase 1", sample);
    const double per_pivot = seconds_since(t0) / static_cast<double>(sample);
    const double t_pass = std::min(t_pass_before, tableau_pass(lp));
    std::size_t artificial = 0;
    for (std::size_t b : t.basis) artificial += b >= t.ncol ? 1 : 0;
    std::printf("caps %-4s tableau %zu x %zu | first %zu pivots of phase 1: %.3f ms per pivot (%s, %zu artificial "
                "rows left) | pass %.3f ms  ratio %.2f (target 4)\n",
                run.name, t.m(), t.rhs_index() + 1, sample, 1e3 * per_pivot, phase ? "phase ended" : "cut",
                artificial, 1e3 * t_pass, per_pivot / t_pass);
    std::fflush(stdout);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const bool full = argc > 1 && std::strcmp(argv[1], "full") == 0;
  const std::size_t largest = argc > 1 && !full ? std::strtoul(argv[1], nullptr, 10) : 64;
  const std::size_t sample = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 100;
  std::printf("optimiser on random range problems: unknowns x range targets, 2 rows per target and per unknown\n");
  for (std::size_t n = 16; n <= (full ? kCapUnknowns : std::min(largest, kCapUnknowns)); n *= 2) {
    if (!whole_solves(n, 4 * n)) return 1;
  }
  pivot_sample(sample);
  return 0;
}
