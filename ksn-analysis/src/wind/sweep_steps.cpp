// The flutter sweep's step walk: how long a step may be, and where it is shortened.
#include "sweep_steps.hpp"

#include <algorithm>
#include <utility>

#include "branch_tracking.hpp"
#include "ksn/scheduler/pool.hpp"
#include "ksn/util/interrupt.hpp"

namespace ksn::analysis::detail {

namespace {

// A step aimed at the knot a branch passes this many times in a row is halved instead.
constexpr int max_knot_aims = 4;
// A step whose roots took more than this share of their room is not doubled: they move about in
// proportion to the step, so the doubled step would take more than all of it and be halved.
constexpr double growth_room = 0.5;

}  // namespace

bool StepWalk::walk(double& u, std::vector<FlutterBranch>& set, double to, double longest, const JudgeStep* judge) {
  int aims = 0;
  while (u < to) {
    const double step = std::min(h, to - u);
    const double end = h >= to - u ? to : u + h;
    std::vector<FlutterBranch> next = set;
    StateRoots beside;
    if (judge != nullptr && pool::thread_count() > 1 && !every_root_claimed(set, n_modes, merged)) {
      // The follow's own poll may run on a worker, which only reads what this thread saw.
      poll_interrupt();
      pool::par_join([&] { follow(next, end); }, [&] { beside = state_roots(end, set); });
    } else {
      follow(next, end);
    }
    // The share of its room the step's roots took: a step that took more than half would not
    // hold doubled, so the next keeps its length.
    double used = 0.0;
    if (step > shortest) {
      used = continuity_used(set, next, clusters(set, merged));
      if (!(used <= 1.0) || !damping_bounded(set, next)) {
        h = std::max(step * 0.5, shortest);
        continue;
      }
      if (const std::optional<double> knot = first_knot_passed(knots, set, next, u, end)) {
        // Aimed at the knot from the step's ends; a knot still passed after a few aims (a
        // frequency far from linear over the step) is approached by halving.
        h = ++aims <= max_knot_aims ? std::max(*knot - u, shortest) : std::max(step * 0.5, shortest);
        continue;
      }
    }
    aims = 0;
    // A step cut short by the walk's end says nothing of h: a sliver left by rounding short of
    // a sweep speed would otherwise start the next walk from its own length.
    if (step == h && used <= growth_room) h = std::min(step * 2.0, longest);
    lo = u;
    at_lo = std::move(set);
    u = end;
    set = std::move(next);
    if (judge != nullptr && (*judge)(u, set, std::move(beside))) return true;
  }
  return false;
}

}  // namespace ksn::analysis::detail
