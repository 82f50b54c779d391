// The Python `Remanence` class: a residual fraction of a prior (max, min) effect carried into
// the current envelope. The fraction is always the caller's; none is held.
#include <cmath>
#include <tuple>
#include <utility>

#include "api/road_traffic.hpp"
#include "api/special_traffic.hpp"
#include "core/declare.hpp"

namespace ksn::py {

namespace {

using Pair = std::pair<double, double>;
using PairArg = std::tuple<double, double>;

PyRemanence none() { return PyRemanence{}; }

PyRemanence from_prior(PairArg prior, double fraction) {
  if (!std::isfinite(fraction) || fraction < 0.0 || fraction > 1.0) {
    raise_value_error(analysis::TrafficError{analysis::TrafficError::RemanenceFraction{fraction}}.message());
  }
  return PyRemanence{{std::get<0>(prior) * fraction, std::get<1>(prior) * fraction}};
}

PyRemanence regulatory() {
  raise_value_error(analysis::TrafficError{analysis::TrafficError::LoadSystemNotHeld{
                                               "traffic remanence",
                                               "no regulatory remanence (carry-over) coefficient is held; "
                                               "supply the residual fraction explicitly via "
                                               "Remanence::from_prior"}}
                        .message());
}

Pair carried(const PyRemanence& self) { return self.carried; }

Pair envelope(const PyRemanence& self, PairArg current) {
  return {std::get<0>(current) + self.carried.first, std::get<1>(current) + self.carried.second};
}

constexpr Member remanence_members[] = {
    static_method<"Remanence.none()", none>("No carry-over: `carried` is (0.0, 0.0)."),
    static_method<"Remanence.from_prior(prior, fraction)", from_prior>(
        "Carry `fraction` (finite, in [0, 1]) of the prior `(max, min)` effect."),
    static_method<"Remanence.regulatory()", regulatory>(
        "Refused: no regulatory remanence coefficient is held; use `from_prior` with your fraction."),
    property<"Remanence.carried", carried>("The carried residual `(max, min)`."),
    method<"Remanence.envelope(current)", envelope>("`current` plus the carried residual, bound by bound."),
};

}  // namespace

}  // namespace ksn::py

KSN_PY_CLASS(Remanence) = ksn::py::class_def<ksn::py::PyRemanence>({
    .name = "Remanence",
    .doc = "A residual fraction of a prior load effect carried into the current envelope (`kestrane.Remanence`),\n"
           "e.g. between successive convoy positions of a fatigue or dynamic envelope.",
    .members = ksn::py::remanence_members,
});
