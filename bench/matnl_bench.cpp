// The material-nonlinear solve of a generated plane frame (3 bays, 10 storeys, in the X-Z
// plane) whose 40 columns are 5-point fibre bars of 200 steel fibres, loaded laterally to
// 0.9 of its storey-sway collapse load in 10 substeps. Prints per Newton iteration the
// element state determinations, the assembly into the fixed pattern, the numeric
// refactorisation and the solve, and as references one `LdltFactor::refactorize` of the last
// tangent and the fibre bars' state determinations over the last substep timed alone.
// Targets: assembly plus refactorisation within 1.5× the lone refactorisation; the state
// determination of an iteration within 1.3× the lone element times for the same move. Then
// times solves just below plastic collapse and of a singly reinforced concrete beam below its
// ultimate load (target: under 1 s each), and the refusal of loads above them (target: under
// 10 s each).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>
#include "clock.hpp"
#include "matnl_collapse_frames.hpp"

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
  const auto add_bar = [&](model::Id a, model::Id b, model::Id section) { return bench::add_bar(m, a, b, section); };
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

  // Reference 2: every fibre bar's state determination over the last substep alone, from
  // its converged state at 0.9 of the load (a solve of that load) to its final basic
  // deformations; compared with the first iteration of the last substep, which makes the
  // same move inside the Newton loop.
  model::Model m_before = m;
  for (model::Load& load : m_before.load_cases[0].loads) std::get<model::Nodal>(load).fx *= 0.9;
  fiber::MaterialNlOptions before_options = options;
  before_options.substeps = 9;
  const auto solved_before = *fiber::material_nl_solve(m_before, specs, before_options);
  const double g = kE / 2.6;
  const auto basic = [&](const std::vector<double>& disp, const model::Bar& bar) {
    const std::size_t n1 = static_cast<std::size_t>(bar.n1 - 1);
    const std::size_t n2 = static_cast<std::size_t>(bar.n2 - 1);
    const auto frame = *elements::BarFrame::make(m.nodes[n1].pos, m.nodes[n2].pos, 0.0);
    const fiber::BasicToGlobal gt = fiber::basic_to_global(frame.rotation().data, frame.length);
    fiber::Vec6 v{};
    for (int r = 0; r < 6; ++r) {
      for (int a = 0; a < 12; ++a) v[r] += gt[r * 12 + a] * disp[6 * (a < 6 ? n1 : n2) + a % 6];
    }
    return std::pair{v, frame.length};
  };
  double lone_all = 0.0;
  double lone_state = 0.0;
  for (std::size_t i = 0; i < specs.size(); ++i) {
    const model::Bar& bar = m.bars[static_cast<std::size_t>(specs[i].bar - 1)];
    const auto [v, length] = basic(solved->displacements, bar);
    const auto element = *fiber::FiberElement::build(length, g * column.ix, std::nullopt, std::nullopt,
                                                     fiber::GaussLobatto{5}, fibers,
                                                     {fiber::Ec3Bilinear{kE, kFy, std::nullopt}});
    fiber::FiberElementState before;
    before.q = solved_before.bar_forces[i].second;
    for (const fiber::StationState& st : solved_before.section_states[i].second) {
      before.sections.push_back(fiber::SectionState{st.plane, st.resultants, {}, 0});
    }
    double best = 1e300;
    for (int rep = 0; rep < 5; ++rep) {
      const auto t = Clock::now();
      (void)element.state_determination(v, &before, options.section, options.element);
      best = std::min(best, seconds_since(t));
    }
    lone_all += best;
    if (i == 0) lone_state = best;
  }

  // Reference 1: one numeric refactorisation of the last tangent.
  auto symbolic = *solver::LdltSymbolic::analyze(profile.last_tangent);
  auto factor = *solver::LdltFactor::factorize(symbolic, profile.last_tangent);
  double refactor = 1e300;
  for (int i = 0; i < 20; ++i) {
    const auto t = Clock::now();
    (void)factor.refactorize(symbolic, profile.last_tangent);
    refactor = std::min(refactor, seconds_since(t));
  }
  std::printf(
      "references: refactorize %.3f ms; over the last substep, the first column's state determination %.3f ms and "
      "all %zu fibre bars' %.3f ms\n",
      refactor * 1e3, lone_state * 1e3, specs.size(), lone_all * 1e3);

  double worst_assembly = 0.0;
  std::vector<double> assembly_ratios;
  std::printf("%4s %7s %12s %12s %12s %12s %10s %10s\n", "it", "trials", "state ms", "assembly ms", "refactor ms",
              "solve ms", "asm+ref/x", "state/x");
  for (std::size_t i = 0; i < profile.iterations.size(); ++i) {
    const fiber::NewtonIterationTimes& t = profile.iterations[i];
    const double a = (t.assembly + t.refactorisation) / refactor;
    const double s = t.state_determination / (t.trials * specs.size() * lone_state);
    // The first iteration also runs the symbolic analysis and the first factorisation.
    if (i > 0) {
      assembly_ratios.push_back(a);
      worst_assembly = std::max(worst_assembly, a);
    }
    std::printf("%4zu %7zu %12.3f %12.3f %12.3f %12.3f %10.3f %10.3f\n", i + 1, t.trials, t.state_determination * 1e3,
                t.assembly * 1e3, t.refactorisation * 1e3, t.solve * 1e3, a, s);
  }
  std::sort(assembly_ratios.begin(), assembly_ratios.end());
  std::printf("assembly+refactorisation after the first iteration: median %.3f, worst %.3f of the lone "
              "refactorisation (target <= 1.5)\n",
              assembly_ratios[assembly_ratios.size() / 2], worst_assembly);
  const auto last = std::find_if(profile.iterations.begin(), profile.iterations.end(),
                                 [&](const fiber::NewtonIterationTimes& t) { return t.substep == options.substeps; });
  std::printf("state determination of the last substep's first iteration: %.3f ms for %zu trial(s), %.3f of the "
              "fibre bars' lone state determinations (target <= 1.3)\n",
              last->state_determination * 1e3, last->trials, last->state_determination / (last->trials * lone_all));

  // Loads just below plastic collapse and below the concrete beam's ultimate load, solved
  // (reference: the 1 s target); loads above them, refused, with the proof where a move shows
  // the mechanism (reference: the 10 s target).
  struct Case {
    const char* name;
    std::pair<model::Model, std::vector<fiber::FiberSpec>> frame;
    bool above;
  };
  const Case cases[] = {
      {"12-bar beam, 11 loads, 0.999 Pc", bench::collapse_beam_nodal(0.999), false},
      {"portal, 576 fibres per section, 0.99 Pc", bench::collapse_portal(0.99), false},
      {"singly reinforced concrete beam, 16 bars, 0.01 Pu", bench::rc_beam(0.01), false},
      {"singly reinforced concrete beam, 16 bars, 0.97 Pu", bench::rc_beam(0.97), false},
      {"2-bar beam, 80 fibres, 1.01 Pc", bench::collapse_beam(1.01), true},
      {"2-bar beam, 80 fibres, 1.03 Pc", bench::collapse_beam(1.03), true},
      {"portal, 576 fibres per section, 1.001 Pc", bench::collapse_portal(1.001), true},
      {"12-bar beam, 11 loads, 1.01 Pc", bench::collapse_beam_nodal(1.01), true},
      {"singly reinforced concrete beam, 16 bars, 1.03 Pu", bench::rc_beam(1.03), true}};
  for (const Case& c : cases) {
    const auto t = Clock::now();
    const auto result = fiber::material_nl_solve(c.frame.first, c.frame.second, {});
    const double seconds = seconds_since(t);
    const auto* failure = result ? nullptr : std::get_if<fiber::MaterialNlError::NotConverged>(&result.error().value);
    const char* outcome = !c.above                   ? (result ? "converged" : "NOT converged")
                          : !failure                 ? "NOT refused as beyond collapse"
                          : failure->beyond_collapse ? "refused with the collapse proof"
                                                     : "refused without convergence";
    const double target = c.above ? 10.0 : 1.0;
    std::printf("%s collapse, %s: %s after %.3f s (reference: the %.0f s target; ratio %.3f)\n",
                c.above ? "above" : "below", c.name, outcome, seconds, target, seconds / target);
  }
  return 0;
}
