// Span-load coefficients of bar loads for the in-span force and deflection queries: per
// bar and local axis, the load per unit length as c0 + c1·ξ + c2·ξ².
#include <algorithm>
#include <cstddef>
#include <iterator>
#include <stdexcept>
#include <type_traits>
#include <variant>

#include "ksn/analysis/recovery.hpp"
#include "ksn/assembly/loads.hpp"
#include "ksn/model/section_props.hpp"

namespace ksn::analysis {
namespace {

using SpanLoad = std::array<double, 9>;

/// Relative abscissae beyond which a linear load counts as covering the whole span.
constexpr double kFullSpanStart = 1e-12;
constexpr double kFullSpanEnd = 0.999999999999;

// Must agree with the test of the same name in span_terms_build.cpp, or forces would be counted
// twice or lost. A load from 0 to 1 passes; one from 0 to 0.5 fails, and so does a reversed one
// from 1 to 0.
bool full_span(const model::BarLinear& l) { return l.x1 <= kFullSpanStart && l.x2 >= kFullSpanEnd; }

// The nine coefficients are grouped by axis, then by power of ξ: x in 0..2, y in 3..5, z in 6..8.
// Term 1 therefore touches indices 1, 4 and 7. Values are added, so several loads on one bar
// accumulate.
void add_term(SpanLoad& s, std::size_t term, const model::Vec3& q) {
  s[0 + term] += q.x;
  s[3 + term] += q.y;
  s[6 + term] += q.z;
}

/// The parabola through qa, qm, qe at ξ = 0, 0.5, 1.
void add_parabola(SpanLoad& s, const model::Vec3& qa, const model::Vec3& qm,
                  const model::Vec3& qe) {
  add_term(s, 0, qa);
  // Example for one axis: qa = 0, qm = 1, qe = 0 gives c1 = 4 and c2 = -4, so at ξ = 0.5 the load
  // is 2 - 1 = 1, as required.
  add_term(s, 1, {4.0 * qm.x - 3.0 * qa.x - qe.x, 4.0 * qm.y - 3.0 * qa.y - qe.y,
                  4.0 * qm.z - 3.0 * qa.z - qe.z});
  add_term(s, 2, {2.0 * (qa.x + qe.x) - 4.0 * qm.x, 2.0 * (qa.y + qe.y) - 4.0 * qm.y,
                  2.0 * (qa.z + qe.z) - 4.0 * qm.z});
}

/// Weight density at ξ along the bar, in local axes.
model::Vec3 weight_at(const assembly::BarElement& el, const model::Vec3& a, double xi) {
  // Only this factor changes with ξ; the direction of the load stays the same along the bar.
  const double m = el.rho_or_zero * model::props_at(el.section_kind, xi).sx;
  const model::Vec3 w{m * a.x, m * a.y, m * a.z};
  const auto dot = [&](const model::Vec3& v) { return v.x * w.x + v.y * w.y + v.z * w.z; };
  // The dot products with the three frame axes turn the global vector into local components.
  return {dot(el.frame.x), dot(el.frame.y), dot(el.frame.z)};
}

// Samples the weight as often as the section kind needs: once for a constant section, at both ends
// for a linear one, and at 0, 0.5 and 1 for the others. In that last case the parabola matches the
// three samples and interpolates between them.
void add_self_weight(SpanLoad& s, const assembly::BarElement& el, const model::SelfWeight& l) {
  const model::Vec3 a{l.gx, l.gy, l.gz};
  if (std::holds_alternative<model::Constant>(el.section_kind)) {
    add_term(s, 0, weight_at(el, a, 0.5));
  } else if (std::holds_alternative<model::VarLin>(el.section_kind)) {
    const model::Vec3 w0 = weight_at(el, a, 0.0);
    const model::Vec3 w1 = weight_at(el, a, 1.0);
    add_term(s, 0, w0);
    add_term(s, 1, {w1.x - w0.x, w1.y - w0.y, w1.z - w0.z});
  } else {
    add_parabola(s, weight_at(el, a, 0.0), weight_at(el, a, 0.5), weight_at(el, a, 1.0));
  }
}

}  // namespace

// Prepares the two tables that locate reads: bar ids sorted for binary search, each with its
// position in the model, and the local axes indexed by that position.
SpanLoadMaps SpanLoadMaps::build(const model::Model& model,
                                 std::span<const assembly::BarElement> elements) {
  SpanLoadMaps maps;
  maps.bar_position.reserve(model.bars.size());
  for (std::size_t p = 0; p < model.bars.size(); ++p) maps.bar_position.emplace_back(model.bars[p].id, p);
  // Stable: equal ids stay in list order, so the last of them is the last position.
  std::stable_sort(maps.bar_position.begin(), maps.bar_position.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  // Entries start empty and are filled only for bars that have an element, which lets locate
  // report the others as not found.
  maps.axes.resize(model.bars.size());
  for (const assembly::BarElement& el : elements) {
    if (el.bar < maps.axes.size()) maps.axes[el.bar] = el.frame;
  }
  return maps;
}

namespace {

/// True for a load that the span-load polynomial carries.
bool polynomial_span_load(const model::Load& load) {
  // The accepted kinds must match the branches of bar_span_loads, which uses this test to decide
  // whether there is anything to build.
  return std::visit(
      [](const auto& l) {
        using L = std::decay_t<decltype(l)>;
        if constexpr (std::is_same_v<L, model::BarLinear>) {
          return full_span(l);
        } else {
          return std::is_same_v<L, model::BarUniform> || std::is_same_v<L, model::BarParabolic> ||
                 std::is_same_v<L, model::SelfWeight>;
        }
      },
      load);
}

}  // namespace

// Returns the bar's position and axes; a null pointer means not found, and the 0 beside it then
// has no meaning. The pointer refers into this object's axes, so it must not outlive them.
std::pair<std::size_t, const elements::BarFrame*> SpanLoadMaps::locate(model::Id bar) const {
  // Searching past the id and stepping back picks the last of equal ids. With entries (3,0),
  // (5,1), (5,4), (7,2), bar 5 stops at (7,2) and steps back to position 4.
  const auto after = std::upper_bound(bar_position.begin(), bar_position.end(), bar,
                                      [](model::Id id, const auto& entry) { return id < entry.first; });
  if (after == bar_position.begin() || std::prev(after)->first != bar) return {0, nullptr};
  const std::size_t p = std::prev(after)->second;
  if (p >= axes.size() || !axes[p]) return {0, nullptr};
  return {p, &*axes[p]};
}

// Both tests can hold for one load: a full-span linear load with a line moment puts its forces in
// the polynomial and its moment in the span terms.
bool needs_span_terms(const model::Load& load) {
  return polynomial_span_load(load) || carries_span_terms(load);
}

// Returns the first such case as a pointer into the caller's span, or null when no case has one.
const model::LoadCase* find_case_with_span_loads(std::span<const model::LoadCase> cases) {
  for (const model::LoadCase& c : cases) {
    for (const model::Load& l : c.loads) {
      if (needs_span_terms(l)) return &c;
    }
  }
  return nullptr;
}

// Sums the polynomial loads of one case per bar. The result is empty when no load is of a
// polynomial kind; otherwise it has n_bars entries, with zeros for bars that receive nothing.
std::optional<std::vector<std::array<double, 9>>> bar_span_loads(
    std::size_t n_bars, std::span<const assembly::BarElement> elements,
    std::span<const model::Load> loads, const SpanLoadMaps& maps) {
  bool any = false;
  for (const model::Load& l : loads) any = any || polynomial_span_load(l);
  if (!any) return std::nullopt;

  std::vector<SpanLoad> span(n_bars, SpanLoad{});
  const auto locate = [&](model::Id bar) { return maps.locate(bar); };
  const auto at = [&](std::size_t p) -> SpanLoad& {
    // Positions come from the maps and the size from the caller, so a mismatch between the two is
    // a programming error, not bad input.
    if (p >= span.size()) throw std::logic_error("bar position outside the model's bars");
    return span[p];
  };
  for (const model::Load& load : loads) {
    if (const auto* l = std::get_if<model::BarUniform>(&load)) {
      const auto [p, axes] = locate(l->bar);
      // A load on a bar without an entry or without axes is skipped, not reported as an error.
      if (!axes) continue;
      add_term(at(p), 0, assembly::load_to_bar_frame({l->wx, l->wy, l->wz}, l->frame, *axes));
    } else if (const auto* l = std::get_if<model::BarLinear>(&load)) {
      // The forces of a partial-span load go to bar_span_terms instead.
      if (!full_span(*l)) continue;
      const auto [p, axes] = locate(l->bar);
      if (!axes) continue;
      const model::Vec3 q1 = assembly::load_to_bar_frame({l->wx1, l->wy1, l->wz1}, l->frame, *axes);
      const model::Vec3 q2 = assembly::load_to_bar_frame({l->wx2, l->wy2, l->wz2}, l->frame, *axes);
      SpanLoad& s = at(p);
      add_term(s, 0, q1);
      // Since the load covers the whole span, its change per unit ξ is the plain difference of the
      // end values: 2 to 5 becomes 2 + 3ξ.
      add_term(s, 1, {q2.x - q1.x, q2.y - q1.y, q2.z - q1.z});
    } else if (const auto* l = std::get_if<model::BarParabolic>(&load)) {
      const auto [p, axes] = locate(l->bar);
      if (!axes) continue;
      add_parabola(at(p), assembly::load_to_bar_frame({l->wx0, l->wy0, l->wz0}, l->frame, *axes),
                   assembly::load_to_bar_frame({l->wxm, l->wym, l->wzm}, l->frame, *axes),
                   assembly::load_to_bar_frame({l->wx1, l->wy1, l->wz1}, l->frame, *axes));
    } else if (const auto* l = std::get_if<model::SelfWeight>(&load)) {
      // Self-weight names no bar and acts on every element, so the position is taken from the
      // element without a lookup.
      for (const assembly::BarElement& el : elements) {
        // Zero density would add only zeros, so the section evaluation is spared.
        if (el.rho_or_zero == 0.0) continue;
        add_self_weight(at(el.bar), el, *l);
      }
    }
  }
  return span;
}

}  // namespace ksn::analysis
