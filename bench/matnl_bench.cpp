// The material-nonlinear solve of a generated plane frame (3 bays, 10 storeys, in the X-Z
// plane) whose 40 columns are 5-point fibre bars of 200 steel fibres, loaded laterally to
// 0.9 of its storey-sway collapse load in 10 substeps. Prints per Newton iteration the
// element state determinations, the assembly into the fixed pattern, the numeric
// refactorisation and the solve, and as references one `LdltFactor::refactorize` of the last
// tangent and one column's state determination timed alone. Targets: assembly plus
// refactorisation within 1.5× the lone refactorisation; state determination within
// 1.3× (fibre bars × the lone element time).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>
#include "clock.hpp"

#include "ksn/elements/bar_frame.hpp"
#include "ksn/fiber/matnl.hpp"
#include "ksn/solver/sparse_ldlt.hpp"

namespace {

using namespace ksn;
using ksn::bench::Clock;
using ksn::bench::seconds_since;

constexpr int kBays = 3;
constexpr int kStoreys = 10;
constexpr double kBay = 6.0;
constexpr double kStorey = 3.0;
constexpr double kE = 2e11;
constexpr double kFy = 2.5e8;

std::vector<fiber::Fiber> column_fibers() {
  std::vector<fiber::Fiber> f;
  const double b = 0.3, h = 0.3;
  const int ny = 10, nz = 20;
  for (int i = 0; i < ny; ++i) {
    for (int j = 0; j < nz; ++j) {
      f.push_back({(i + 0.5) * b / ny - b / 2, (j + 0.5) * h / nz - h / 2, b * h / (ny * nz), 0});
    }
  }
  return f;
}

model::Id node_id(int column, int floor) { return 1 + column + (kBays + 1) * floor; }

}  // namespace

int main() {
  model::Model m;
  for (int k = 0; k <= kStoreys; ++k) {
    for (int c = 0; c <= kBays; ++c) m.nodes.push_back({node_id(c, k), {kBay * c, 0.0, kStorey * k}});
  }
  model::Props column;
  column.sx = 0.09;
  column.ix = 0.0114;
  column.iy = column.iz = 6.75e-4;
  model::Props beam;
  beam.sx = 0.5;
  beam.ix = beam.iy = beam.iz = 0.05;
  m.sections = {{1, std::nullopt, model::Constant{column}}, {2, std::nullopt, model::Constant{beam}}};
  m.materials = {{1, std::nullopt, kE, 0.3, std::nullopt, 9.81, std::nullopt}};
  std::vector<fiber::FiberSpec> specs;
  const auto add_bar = [&](model::Id a, model::Id b, model::Id section) {
    model::Bar bar;
    bar.id = static_cast<model::Id>(m.bars.size() + 1);
    bar.n1 = a;
    bar.n2 = b;
    bar.section = section;
    bar.material = 1;
    m.bars.push_back(bar);
    return bar.id;
  };
  const std::vector<fiber::Fiber> fibers = column_fibers();
  double mp = 0.0;
  for (const fiber::Fiber& f : fibers) mp += kFy * f.area * std::abs(f.z);
  for (int k = 0; k < kStoreys; ++k) {
    for (int c = 0; c <= kBays; ++c) {
      const model::Id bar = add_bar(node_id(c, k), node_id(c, k + 1), 1);
      specs.push_back({bar, fiber::GaussLobatto{5}, fibers, {fiber::Ec3Bilinear{kE, kFy, std::nullopt}}});
    }
    for (int c = 0; c < kBays; ++c) add_bar(node_id(c, k + 1), node_id(c + 1, k + 1), 2);
  }
  for (int c = 0; c <= kBays; ++c) m.supports.push_back({node_id(c, 0), {true, true, true, true, true, true}, model::Rigid{}, std::nullopt});
  // Storey sway of the ground storey: 10·F·h = 2·(columns)·Mp.
  const double collapse = 2.0 * (kBays + 1) * mp / (kStoreys * kStorey);
  model::LoadCase lc{1, std::nullopt, {}};
  for (int k = 1; k <= kStoreys; ++k) lc.loads.push_back(model::Nodal{node_id(0, k), 0.9 * collapse, 0, 0, 0, 0, 0});
  m.load_cases.push_back(lc);

  fiber::MaterialNlOptions options;
  options.substeps = 10;
  fiber::MaterialNlProfile profile;
  const auto t0 = Clock::now();
  auto solved = fiber::material_nl_solve(m, specs, options, profile);
  const double total = seconds_since(t0);
  if (!solved) {
    std::printf("solve failed: %s\n", solved.error().message().c_str());
    return 1;
  }
  std::printf("frame: %zu bars (%zu fibre bars of %zu fibres), collapse load per floor %.1f N, applied 0.9\n",
              m.bars.size(), specs.size(), fibers.size(), collapse);
  std::printf("solve: %.3f s, %zu Newton iterations\n", total, solved->iterations);

  // Reference 1: one numeric refactorisation of the last tangent.
  auto symbolic = *solver::LdltSymbolic::analyze(profile.last_tangent);
  auto factor = *solver::LdltFactor::factorize(symbolic, profile.last_tangent);
  double refactor = 1e300;
  for (int i = 0; i < 20; ++i) {
    const auto t = Clock::now();
    (void)factor.refactorize(symbolic, profile.last_tangent);
    refactor = std::min(refactor, seconds_since(t));
  }
  // Reference 2: the ground-floor left column's state determination over its last
  // substep (from its state at 0.9 of its final basic deformations).
  const auto& disp = solved->displacements;
  const auto frame = *elements::BarFrame::make(m.nodes[0].pos, m.nodes[kBays + 1].pos, 0.0);
  const auto r = frame.rotation();
  std::array<double, 12> u_local{};
  for (int end = 0; end < 2; ++end) {
    const std::size_t node = end == 0 ? 0 : kBays + 1;
    for (int block = 0; block < 2; ++block) {
      for (int i = 0; i < 3; ++i) {
        for (int k = 0; k < 3; ++k) u_local[end * 6 + block * 3 + i] += r(i, k) * disp[6 * node + block * 3 + k];
      }
    }
  }
  const fiber::Vec6 v = fiber::basic_deformations(u_local, frame.length);
  fiber::Vec6 v_before{};
  for (int k = 0; k < 6; ++k) v_before[k] = 0.9 * v[k];
  const double g = kE / 2.6;
  const auto element = *fiber::FiberElement::build(frame.length, g * column.ix, std::nullopt, std::nullopt,
                                                   fiber::GaussLobatto{5}, fibers,
                                                   {fiber::Ec3Bilinear{kE, kFy, std::nullopt}});
  const auto before = *element.state_determination(v_before, nullptr, options.section, options.element);
  double lone_state = 1e300;
  for (int i = 0; i < 20; ++i) {
    const auto t = Clock::now();
    (void)element.state_determination(v, &before, options.section, options.element);
    lone_state = std::min(lone_state, seconds_since(t));
  }
  std::printf("references: refactorize %.3f ms, one element state determination %.3f ms\n", refactor * 1e3,
              lone_state * 1e3);

  double worst_assembly = 0.0;
  double worst_state = 0.0;
  std::printf("%4s %12s %12s %12s %12s %10s %10s\n", "it", "state ms", "assembly ms", "refactor ms", "solve ms",
              "asm+ref/x", "state/x");
  for (std::size_t i = 0; i < profile.iterations.size(); ++i) {
    const fiber::NewtonIterationTimes& t = profile.iterations[i];
    const double a = (t.assembly + t.refactorisation) / refactor;
    const double s = t.state_determination / (specs.size() * lone_state);
    // The first iteration also runs the symbolic analysis and the first factorisation.
    if (i > 0) worst_assembly = std::max(worst_assembly, a);
    worst_state = std::max(worst_state, s);
    std::printf("%4zu %12.3f %12.3f %12.3f %12.3f %10.3f %10.3f\n", i + 1, t.state_determination * 1e3,
                t.assembly * 1e3, t.refactorisation * 1e3, t.solve * 1e3, a, s);
  }
  std::printf(
      "worst: assembly+refactorisation %.3f after the first iteration (target <= 1.5), state determination %.3f "
      "(target <= 1.3)\n",
      worst_assembly, worst_state);
  return 0;
}
