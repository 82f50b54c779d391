// Combined load cases: each row appends the loads of earlier cases times a coefficient.
#include "ksn/st1/charg_comb.hpp"

#include <string>

#include "charg_common.hpp"
#include "ksn/st1/list.hpp"
#include "ksn/st1/values.hpp"
#include "ksn/text/format.hpp"
#include "ksn/util/overloaded.hpp"
#include "ksn/util/round_id.hpp"

namespace ksn::st1 {
namespace {

using detail::malformed;

void scale(double& v, double c) { v *= c; }
// An empty component stays empty: a coefficient must not turn a displacement that was not imposed
// into an imposed 0.
void scale(std::optional<double>& v, double c) {
  if (v) *v *= c;
}
void scale(model::Strain4& v, double c) {
  for (double& x : v) x *= c;
}
// Picks the matching scale overload for each argument. The overload for double has to be declared
// above this template, since a built-in type brings no namespace in which a later one could be
// found.
template <class... T>
void scale_all(double c, T&... v) {
  (scale(v, c), ...);
}

}  // namespace

// Scales a copy, so the source case keeps its loads. Forces, moments, strains, jumps,
// displacements and accelerations are multiplied; bar ids, frames and positions along the bar are
// not. There is no catch-all branch, so a new load type needs its own line here before this
// compiles.
model::Load scale_load(const model::Load& load, double coef) {
  model::Load out = load;
  std::visit(Overloaded{
                 [&](model::Nodal& l) { scale_all(coef, l.fx, l.fy, l.fz, l.mx, l.my, l.mz); },
                 [&](model::BarUniform& l) { scale_all(coef, l.wx, l.wy, l.wz); },
                 [&](model::BarLinear& l) { scale_all(coef, l.wx1, l.wy1, l.wz1, l.wx2, l.wy2, l.wz2, l.mz1, l.mz2);
                 },
                 [&](model::BarParabolic& l) {
                   scale_all(coef, l.wx0, l.wy0, l.wz0, l.wxm, l.wym, l.wzm, l.wx1, l.wy1, l.wz1);
                 },
                 [&](model::ImposedStrain& l) { scale_all(coef, l.eps_x, l.kappa_x, l.kappa_y, l.kappa_z); },
                 [&](model::ImposedStrainLinear& l) { scale_all(coef, l.e1, l.e2); },
                 [&](model::ImposedStrainParabolic& l) { scale_all(coef, l.e0, l.emid, l.e1); },
                 [&](model::Dislocation& l) { scale_all(coef, l.jump); },
                 [&](model::ShearDislocation& l) { scale_all(coef, l.vy, l.vz); },
                 [&](model::SupportDisp& l) { scale_all(coef, l.dx, l.dy, l.dz, l.rx, l.ry, l.rz); },
                 [&](model::Thermal& l) { scale_all(coef, l.dt, l.gy, l.gz); },
                 [&](model::SelfWeight& l) { scale_all(coef, l.gx, l.gy, l.gz); },
                 [&](model::BarConcentrated& l) { scale_all(coef, l.fx, l.fy, l.fz, l.mx, l.my, l.mz); },
             },
             out);
  return out;
}

// Handles one row of a COMB case. The row must not be empty, and comb_case must be set for
// anything but FIN, because it is dereferenced below without a test.
std::expected<void, ParseErrorKind> process_comb_line(BuilderState& state, Toks row) {
  if (row[0].is_word("fin")) {
    state.comb_case.reset();
    return {};
  }
  if (row[0].is_word("charg")) row = row.from(1);
  auto list = read_resolved_id_list(state, row);
  if (!list) return std::unexpected(list.error());
  if (list->first.all) {
    return std::unexpected(
        malformed("charg comb", "TOUT is not allowed as a combined-load term (list the case numbers explicitly)"));
  }
  if (list->first.values.empty()) {
    return std::unexpected(malformed("charg comb", "a combined-load term needs at least one case number"));
  }
  // Used when nothing follows the list: the loads are then copied unscaled.
  double coef = 1.0;
  if (list->second < row.size()) {
    auto v = read_value(state, row, list->second);
    if (!v) return std::unexpected(v.error());
    if (v->second < row.size()) {
      return std::unexpected(malformed("charg comb", "unexpected tokens after CHARG <list> <coef>"));
    }
    coef = v->first;
  }
  const std::size_t target = *state.comb_case;
  auto& cases = state.deck.model.load_cases;
  for (const double value : list->first.values) {
    const model::Id id = round_to_int64(value);
    std::optional<std::size_t> source;
    // A case cannot be a term of itself: its own number leaves source empty and is refused below
    // like an unknown one.
    if (id != cases[target].id) {
      for (std::size_t k = 0; k < cases.size() && !source; ++k) {
        if (k != target && cases[k].id == id) source = k;
      }
    }
    if (!source) {
      return std::unexpected(malformed(
          "charg comb",
          text::format("combined-load term references load case {}, which is not a previously-defined case", id)));
    }
    // The source is a different case from the target, so its load vector does not change while the
    // target's grows.
    const std::size_t n = cases[*source].loads.size();
    if (auto ok = count_model_records(state, "charg comb", kLoadBytes, n); !ok) return ok;
    // Writes straight to the target, since append_loads would add to open_case instead. The loads
    // are copied as they stand now, so -10 with a coefficient of 1.35 becomes -13.5. Taking a
    // combined case as a source multiplies the coefficients: 1.35 and then 2 gives 2.7.
    for (std::size_t k = 0; k < n; ++k) cases[target].loads.push_back(scale_load(cases[*source].loads[k], coef));
  }
  return {};
}

}  // namespace ksn::st1
