// The Python `ContrgVariation` class and the `contrg_coeffs` function: the weights
// [cfn, cfty, cftz, cfmx, cfmy, cfmz, cst] of a generalized stress, constant (CTE), linear
// (VAR LIN) or parabolic (VAR PARA) along the bar, resolved at a relative abscissa.
#include "api/contrg_variation.hpp"

#include <optional>
#include <string>
#include <string_view>

#include "core/declare.hpp"

namespace ksn::py {

namespace {

using model::ContrgStation;
using model::ContrgVariation;

// The three builders store the stations as given; interpolation waits until a position is asked
// for.
PyContrgVariation cte(ContrgStation station) { return PyContrgVariation{ContrgVariation{ContrgVariation::cte{station}}}; }

// The trailing underscore in `or_` is needed because `or` is a reserved word in both C++ and
// Python.
PyContrgVariation lin(ContrgStation or_, ContrgStation ex) {
  return PyContrgVariation{ContrgVariation{ContrgVariation::lin{or_, ex}}};
}

// The stations follow the bar: origin, middle, extremity. `contrg_coeffs` takes `ex` before `mi`,
// so positional arguments cannot be carried over from one to the other.
PyContrgVariation para(ContrgStation or_, ContrgStation mi, ContrgStation ex) {
  return PyContrgVariation{ContrgVariation{ContrgVariation::para{or_, mi, ex}}};
}

// Resolves the seven weights at one position. A linear variation with a `cfn` of 2 at the origin
// and 6 at the extremity gives 3 at xx = 0.25.
ContrgStation variation_at(const PyContrgVariation& self, double xx) { return self.value.resolve(xx); }

std::string_view variation_kind(const PyContrgVariation& self) { return self.value.kind(); }

// Serves as the Python repr. It shows the kind but not the weights, for example
// `ContrgVariation.lin(...)`, so two different linear variations print alike.
std::string variation_text(const PyContrgVariation& self) {
  return "ContrgVariation." + std::string(self.value.kind()) + "(...)";
}

// The form is chosen by which stations are given. `ex` precedes `mi` because it can stand alone,
// for a linear variation, while `mi` cannot.
ContrgStation contrg_coeffs(double xi, ContrgStation or_, std::optional<ContrgStation> ex,
                            std::optional<ContrgStation> mi) {
  // Has to come first: the parabolic branch reads `*ex` after testing `mi` alone, and this refusal
  // is what ensures that `ex` holds a value there.
  if (mi && !ex) raise_value_error("contrg_coeffs: PARA needs both 'mi' and 'ex'");
  // Each branch builds a temporary variation and resolves it, the same route as
  // `ContrgVariation.at`, so the two agree. A weight of 0, 1, 0 at origin, middle and extremity
  // gives 0.75 at xi = 0.25.
  if (mi) return ContrgVariation{ContrgVariation::para{or_, *mi, *ex}}.resolve(xi);
  if (ex) return ContrgVariation{ContrgVariation::lin{or_, *ex}}.resolve(xi);
  return ContrgVariation{ContrgVariation::cte{or_}}.resolve(xi);
}

constexpr Member variation_members[] = {
    static_method<"ContrgVariation.cte(station)", cte>("`CTE` — constant coefficients along the bar."),
    static_method<"ContrgVariation.lin(or_, ex)", lin>(
        "`VAR LIN` — linear interpolation between the origin (`or_`, `xx=0`) and extremity (`ex`, `xx=1`)."),
    static_method<"ContrgVariation.para(or_, mi, ex)", para>(
        "`VAR PARA` — parabolic interpolation through origin (`or_`, `xx=0`), mid (`mi`, `xx=0.5`) and\n"
        "extremity (`ex`, `xx=1`)."),
    method<"ContrgVariation.at(xx)", variation_at>(
        "Resolve the `[cfn, cfty, cftz, cfmx, cfmy, cfmz, cst]` station at the relative abscissa\n"
        "`xx ∈ [0,1]` (clamped). Agrees with the `contrg_coeffs` free function."),
    method<"ContrgVariation.kind()", variation_kind>("The variation name (`\"cte\"` / `\"lin\"` / `\"para\"`)."),
};

}  // namespace

}  // namespace ksn::py

// There is no constructor entry: instances come from the static builders, which fix the kind.
KSN_PY_CLASS(ContrgVariation) = ksn::py::class_def<ksn::py::PyContrgVariation>({
    .name = "ContrgVariation",
    .doc = "**CONTRG along-bar variation** (`kestrane.ContrgVariation`): how a generalized-stress definition's\n"
           "`[cfn, cfty, cftz, cfmx, cfmy, cfmz, cst]` weights vary along each bar (manual §6.2). Each station is a\n"
           "7-list `[cfn, cfty, cftz, cfmx, cfmy, cfmz, cst]`. Build via `ContrgVariation.cte(station)` (constant),\n"
           "`ContrgVariation.lin(or_, ex)` (linear origin→extremity), or `ContrgVariation.para(or_, mi, ex)`\n"
           "(parabolic through origin/mid/extremity). Resolve a station with [`ContrgVariation.at`].",
    .members = ksn::py::variation_members,
    .repr = ksn::py::text_slot<ksn::py::variation_text>(),
});

// A one-off form for a single position. Where the same stations are read at several positions, a
// `ContrgVariation` keeps them together.
KSN_PY_FUNCTION(contrg_coeffs) = ksn::py::function<"contrg_coeffs(xi, or_, ex=None, mi=None)", ksn::py::contrg_coeffs>(
    "Resolve **CONTRG** weighting coefficients `[cfn, cfty, cftz, cfmx, cfmy, cfmz, cst]` at the relative\n"
    "abscissa `xi ∈ [0,1]` for a CTE/LIN/PARA along-bar variation. Each station is a 7-list\n"
    "`[cfn, cfty, cftz, cfmx, cfmy, cfmz, cst]`. Pass only `or_` ⇒ CTE; `or_`+`ex` ⇒ VAR LIN; `or_`+`mi`+`ex`\n"
    "⇒ VAR PARA. Returns the resolved 7-list (feed the first 6 + the last to `Results.generalized_stress_at`).");
