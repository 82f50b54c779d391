// A plane cantilever along X, fixed at node 1, with a tip load case and a tip tension case,
// solved once; closed forms: tip DY = -P L^3 / 3EI, root moment P L.
#pragma once

#include <stdexcept>
#include <utility>

#include "ksn/analysis/static_solve.hpp"
#include "ksn/analysis/typed_envelope.hpp"
#include "ksn/model/model.hpp"

namespace ksn::output::testing {

inline constexpr double kLength = 2.0;
inline constexpr double kLoad = 3.0;     // tip load -P along Y in case 1
inline constexpr double kTension = 10.0; // tip load +T along X in case 2
inline constexpr double kE = 1.0e6;
inline constexpr double kI = 1.0e-3;

inline model::Model cantilever_model(double rot_alpha = 0.0) {
  model::Model m;
  m.option = model::AnalysisOption::Plane;
  m.nodes = {{1, {0.0, 0.0, 0.0}}, {2, {kLength, 0.0, 0.0}}};
  m.materials = {{.id = 1, .e = kE, .nu = 0.25}};
  m.sections = {{.id = 1, .kind = model::Constant{{.sx = 0.01, .ix = kI, .iy = kI, .iz = kI}}}};
  m.bars = {{.id = 1, .n1 = 1, .n2 = 2, .section = 1, .material = 1}};
  model::Support s{.node = 1, .blocked = {true, true, true, true, true, true}};
  if (rot_alpha != 0.0) s.rot_alpha = rot_alpha;
  m.supports = {s};
  m.load_cases = {{.id = 1, .loads = {model::Nodal{.node = 2, .fy = -kLoad}}},
                  {.id = 2, .loads = {model::Nodal{.node = 2, .fx = kTension}}}};
  return m;
}

struct Solved {
  model::Model model;
  analysis::Results results;
  analysis::EnvelopeSources sources;

  explicit Solved(model::Model m) : model(std::move(m)), results(solve(model)), sources(results) {}
  // `sources` points into `results`.
  Solved(const Solved&) = delete;
  Solved& operator=(const Solved&) = delete;

  static analysis::Results solve(const model::Model& m) {
    auto r = analysis::solve_static(m);
    if (!r) throw std::logic_error(r.error().message());
    return std::move(*r);
  }
};

}  // namespace ksn::output::testing
