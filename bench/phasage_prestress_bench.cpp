// A Date step of a phasage run carrying one live loss-tracked tendon on each of 1e4 bars,
// beside the same Date of the same structure without tendons. Target: within 2.5x (one more
// increment solve and work linear in the number of tendons).
#include <cstdio>
#include <vector>

#include "bench_members.hpp"
#include "phasage_bench_util.hpp"
#include "ksn/analysis/phasage_driver.hpp"

using namespace ksn;
using bench::or_exit;
using ksn::bench::Clock;
using ksn::bench::seconds_since;

namespace {

constexpr int kBars = 10000;

/// A continuous beam of 1 m bars along X on a support every ten nodes.
model::Model beam() {
  model::Model m;
  m.materials.push_back(model::Material{1, std::nullopt, 3.5e10, 0.2, 2500.0, 9.81, 1e-5});
  model::Props p;
  p.sx = 0.5;
  p.ix = 0.02;
  p.iy = 0.04;
  p.iz = 0.04;
  m.sections.push_back(model::Section{1, std::nullopt, model::Constant{p}});
  bench::add_straight_member(m, kBars, static_cast<double>(kBars));
  for (int i = 0; i <= kBars; i += 10) {
    const bool first = i == 0;
    m.supports.push_back(model::Support{i + 1, {first, true, true, first, false, false}, model::Rigid{}, std::nullopt});
  }
  return m;
}

double timed_date(const model::Model& m, const model::TimeDependentConcrete& c, bool tendons) {
  auto run = or_exit(analysis::PhasageRun::create(m, c, 28.0, {}));
  std::vector<model::Id> bars;
  std::vector<model::Id> supports;
  for (const model::Bar& b : m.bars) bars.push_back(b.id);
  for (const model::Support& s : m.supports) supports.push_back(s.node);
  analysis::activate(run, bars, supports);
  if (tendons) {
    analysis::PhaseEvent::PrestressLosses e;
    analysis::TendonLosses l;
    l.ep = 1.95e11;
    l.ap = 1e-3;
    l.relaxation = model::RelaxationClass::Class2;
    l.fpk = 1.86e9;
    for (model::Id b : bars) e.tendons.emplace_back(model::Tendon{b, 0.0, -0.1, 0.0, 1.2e6}, l);
    or_exit(analysis::apply_event(run, {e}));
  }
  // Builds and factors the stage outside the timing in both runs.
  or_exit(analysis::apply_event(run, {analysis::PhaseEvent::Charg{{model::Nodal{1, 0.0, 0.0, 0.0}}}}));
  const auto t0 = Clock::now();
  or_exit(analysis::apply_event(run, {analysis::PhaseEvent::Date{100.0}}));
  return seconds_since(t0);
}

}  // namespace

int main() {
  const model::Model m = beam();
  model::TimeDependentConcrete c;
  c.fck = 40.0;
  const double bare = timed_date(m, c, false);
  const double with = timed_date(m, c, true);
  std::printf("Date step on %d bars: without tendons %.3f s | with %d tendons %.3f s | ratio %.2f "
              "(target <= 2.5)\n",
              kBars, bare, kBars, with, with / bare);
  return 0;
}
