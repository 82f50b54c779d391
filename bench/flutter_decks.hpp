// Decks of equal or nearly equal frequencies for the flutter benchmark: a symmetric three-span box
// deck, a continuous deck on nodal masses with equal or unequal side spans, and a 300 m deck on
// nodal masses of small rotary inertia about the cross axes.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "ksn/analysis/modal.hpp"
#include "ksn/model/model.hpp"

namespace ksn::bench {

struct FlutterDeck {
  model::Model model;
  std::vector<analysis::NodalMass> masses;
};

inline constexpr double kDeckE = 2.1e11;
inline constexpr double kDeckPi = 3.141592653589793;

/// A continuous deck along X at z = 30 m over `spans`, `per_span` bars each, first vertical and
/// torsional frequencies f_v and f_t on a simple span of `span_ref` for `mass` kg/m and `polar`
/// kg m^2/m; torsion forks at the supports (the first fixed along X), lateral motion held at every
/// node where `held`. Carried by the bars (`nodal` false) or, bars massless, as nodal masses of
/// rotary inertia about the cross axes `rotary` times mass l^2 / 12.
inline FlutterDeck continuous_deck(const std::vector<double>& spans, int per_span, double mass, double polar,
                                   double f_v, double f_t, double span_ref, bool nodal, double rotary, bool held) {
  FlutterDeck d;
  model::Model& m = d.model;
  const double iy = mass * std::pow(2.0 * f_v * span_ref * span_ref / kDeckPi, 2) / kDeckE;
  const double ix = polar * std::pow(2.0 * f_t * span_ref, 2) / (kDeckE / 2.6);
  m.materials.push_back(model::Material{1, std::nullopt, kDeckE, 0.3, nodal ? 0.0 : mass, 9.81, 1.2e-5});
  model::Props p;
  p.sx = 1.0;
  p.iy = iy;
  p.iz = 100.0 * iy;
  p.ix = ix;
  if (!nodal) p.ipol = polar / mass;
  m.sections.push_back(model::Section{1, std::nullopt, model::Constant{p}});
  std::vector<double> xs{0.0};
  std::vector<std::size_t> supports{0};
  for (double span : spans) {
    const double start = xs.back();
    for (int i = 1; i <= per_span; ++i) xs.push_back(start + span * i / per_span);
    supports.push_back(xs.size() - 1);
  }
  for (std::size_t i = 0; i < xs.size(); ++i) {
    m.nodes.push_back(model::Node{static_cast<model::Id>(i + 1), {xs[i], 0.0, 30.0}});
  }
  for (std::size_t i = 1; i < xs.size(); ++i) {
    model::Bar b;
    b.id = static_cast<model::Id>(i);
    b.n1 = static_cast<model::Id>(i);
    b.n2 = static_cast<model::Id>(i + 1);
    b.section = 1;
    b.material = 1;
    m.bars.push_back(b);
  }
  for (std::size_t i = 0; i < xs.size(); ++i) {
    const bool support = std::find(supports.begin(), supports.end(), i) != supports.end();
    if (support) {
      m.supports.push_back(model::Support{static_cast<model::Id>(i + 1), {i == 0, true, true, true, false, false},
                                          model::Rigid{}, std::nullopt});
    } else if (held) {
      m.supports.push_back(
          model::Support{static_cast<model::Id>(i + 1), {false, true, false, false, false, false}, model::Rigid{}, std::nullopt});
    }
    if (!nodal) continue;
    const double share = ((i > 0 ? xs[i] - xs[i - 1] : 0.0) + (i + 1 < xs.size() ? xs[i + 1] - xs[i] : 0.0)) / 2.0;
    const double cross = rotary * mass * share * share * share / 12.0;
    d.masses.push_back(
        {static_cast<model::Id>(i + 1), {mass * share, mass * share, mass * share, polar * share, cross, cross}});
  }
  return d;
}

}  // namespace ksn::bench
