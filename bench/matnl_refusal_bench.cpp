// The material-nonlinear solve's refusal of loads above a frame's limit beside the converged
// solve of the same frame at 0.99 of it (the reference, timed in the same run): the six-storey,
// three-bay steel frame above its plastic collapse load, the 4-storey RC building pushed at 45°
// (with design and with realistic laws) above the load where a column's base crushes and above
// 1.03 times its sway mechanism's upper bound, and
// the simply supported RC beam above its ultimate load. Prints each solve's time, Newton
// iterations and state determinations, and the ratio of each refusal's time to the reference's.
#include <cstdio>
#include <vector>

#include "clock.hpp"
#include "matnl_collapse_frames.hpp"

namespace {

using namespace ksn;

struct Run {
  double seconds = 0.0;
  std::size_t iterations = 0;
  std::size_t trials = 0;
  const char* outcome = "";
};

Run solve(const model::Model& model, const std::vector<fiber::FiberSpec>& specs) {
  fiber::MaterialNlProfile profile;
  const auto t0 = bench::Clock::now();
  const auto result = fiber::material_nl_solve(model, specs, {}, profile);
  Run run;
  run.seconds = bench::seconds_since(t0);
  run.iterations = profile.iterations.size();
  for (const fiber::NewtonIterationTimes& t : profile.iterations) run.trials += t.trials;
  const auto* failure = result ? nullptr : std::get_if<fiber::MaterialNlError::NotConverged>(&result.error().value);
  run.outcome = result     ? "converged"
                : !failure ? "refused (strain limit)"
                : failure->beyond_collapse ? "refused (collapse proven)"
                : failure->softened        ? "refused (softening law)"
                                           : "refused (may exceed collapse)";
  return run;
}

// Solves `frame(f)` at 0.99 (the reference) and at each of `above`, printing the ratios.
template <class Frame>
void compare(const char* name, const Frame& frame, std::initializer_list<double> above) {
  const auto [model, specs] = frame(0.99);
  const Run ref = solve(model, specs);
  std::printf("%s\n  0.990: %s in %.3f s (%zu iterations, %zu state determinations) [reference]\n", name, ref.outcome,
              ref.seconds, ref.iterations, ref.trials);
  for (const double f : above) {
    const auto [m, s] = frame(f);
    const Run r = solve(m, s);
    std::printf("  %.3f: %s in %.3f s (%zu iterations, %zu state determinations), ratio to the reference %.1f\n", f,
                r.outcome, r.seconds, r.iterations, r.trials, r.seconds / ref.seconds);
  }
}

}  // namespace

int main() {
  // The six-storey frame's plastic collapse load per unit load, N (the static theorem's LP of
  // the Python collapse table).
  constexpr double kSixStoreys = 267787.60443446477;
  for (const std::size_t stations : {3u, 5u, 7u}) {
    char name[96];
    std::snprintf(name, sizeof name, "six storeys, three bays, %zu stations, fractions of Pc:", stations);
    compare(name, [&](double f) { return bench::storey_frame(3, 6, kSixStoreys, f, stations); }, {1.001, 1.01});
  }
  // The RC building's limits, fractions of its sway mechanism's upper bound: with the design
  // laws the solve converges at 0.5762 and refuses at 0.5764 with a column's base fibre
  // crushed; with the realistic laws it converges at 0.7230 and refuses at 0.7235.
  for (const bool realistic : {false, true}) {
    const double crushing = realistic ? 0.7232 : 0.5763;
    char name[160];
    std::snprintf(name, sizeof name,
                  "RC building at 45°, %s laws, fractions of its crushing load (%.4f of the upper bound):",
                  realistic ? "realistic" : "design", crushing);
    const auto building = [&](double f) {
      bench::RcBuilding b = bench::rc_building(f * crushing, realistic);
      return std::pair{std::move(b.model), std::move(b.specs)};
    };
    compare(name, building, {1.001, 1.03, 1.03 / crushing});
  }
  compare("simply supported RC beam, fractions of Pu:", [](double f) { return bench::rc_beam(f); }, {1.001, 1.01, 1.03});
  return 0;
}
