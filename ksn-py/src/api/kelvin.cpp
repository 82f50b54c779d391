// The Python `KelvinChain` and `KelvinState` classes: a rate-type creep chain fitted to a
// concrete's creep coefficient, and the stepping state of one loaded fibre on it.
#include <algorithm>
#include <cmath>
#include <expected>
#include <string>
#include <utility>
#include <vector>

#include "api/concrete.hpp"
#include "core/declare.hpp"
#include "ksn/model/hereditary.hpp"
#include "ksn/text/format.hpp"

namespace ksn::py {

/// What a Python `KelvinChain` holds; never changed once the instance exists.
struct PyKelvinChain {
  model::KelvinChain chain;
};

/// What a Python `KelvinState` holds: the retardation times and the internal variables.
struct PyKelvinState {
  model::KelvinState state;
};

}  // namespace ksn::py

KSN_PY_PAYLOAD(ksn::py::PyKelvinChain, KelvinChain)
KSN_PY_PAYLOAD(ksn::py::PyKelvinState, KelvinState)

namespace ksn::py {

namespace {

std::expected<PyKelvinChain, model::HereditaryError> wrap(std::expected<model::KelvinChain, model::HereditaryError> fitted) {
  if (!fitted) return std::unexpected(std::move(fitted.error()));
  return PyKelvinChain{std::move(*fitted)};
}

std::expected<PyKelvinChain, model::HereditaryError> fit(const PyConcrete& concrete, std::vector<double> ages,
                                                         std::vector<double> taus, std::vector<double> durations) {
  const model::KelvinGrids grids{std::move(ages), std::move(taus), std::move(durations)};
  return wrap(model::KelvinChain::fit(concrete.law, grids));
}

std::expected<PyKelvinChain, model::HereditaryError> fit_default(const PyConcrete& concrete) {
  return wrap(model::KelvinChain::fit_default(concrete.law));
}

std::vector<double> taus(const PyKelvinChain& self) { return self.chain.taus; }

std::vector<double> coeffs_at(const PyKelvinChain& self, Unchecked t0) {
  // No loading age brackets a NaN: the interpolation has no row to give.
  if (std::isnan(t0)) raise_value_error(text::format("coeffs_at: loading age t0 = {} is not a number", t0.value()));
  return self.chain.coeffs_at(t0);
}

PyKelvinState state(const PyKelvinChain& self) { return PyKelvinState{self.chain.state()}; }

double creep(const PyKelvinState& self) {
  double sum = 0.0;
  for (double a : self.state.partial) sum += a;
  return sum;
}

void advance(PyKelvinState& self, Unchecked dt) {
  // A NaN step would pass the test below and turn every unit into NaN for good.
  if (std::isnan(dt)) raise_value_error(text::format("advance: time step dt = {} is not a number", dt.value()));
  if (dt <= 0.0) return;
  model::KelvinState& s = self.state;
  const std::size_t n = std::min({s.taus.size(), s.partial.size(), s.target.size()});
  for (std::size_t k = 0; k < n; ++k) {
    s.partial[k] = s.target[k] + (s.partial[k] - s.target[k]) * std::exp(-dt / s.taus[k]);
  }
}

// One coefficient a unit: a shorter list would leave the later units' creep out of a state that
// reads as whole, and a longer one carries coefficients of another chain, so both are refused.
void add_stress(PyKelvinState& self, Finites coeffs, Finite dsigma) {
  model::KelvinState& s = self.state;
  if (coeffs.size() != s.target.size()) {
    raise_value_error(text::format("add_stress: coeffs has {} values for the chain's {} units (KelvinChain.coeffs_at gives them)",
                                   coeffs.size(), s.target.size()));
  }
  for (std::size_t k = 0; k < coeffs.size(); ++k) s.target[k] += coeffs[k] * dsigma;
}

constexpr Member chain_members[] = {
    static_method<"KelvinChain.fit(concrete, ages, taus, durations)", fit>(
        "Fit a chain to the creep coefficient of `concrete` on the given loading ages, retardation times and\n"
        "load durations (days)."),
    static_method<"KelvinChain.fit_default(concrete)", fit_default>(
        "Fit a chain on the default grids: 12 loading ages from 1 to 3650 days, 15 retardation times\n"
        "10^(−2 + k/2), 64 durations log-spaced from 0.01 to 30000 days."),
    method<"KelvinChain.taus()", taus>("The retardation times τ_k, in unit order."),
    method<"KelvinChain.coeffs_at(t0)", coeffs_at>(
        "The per-unit coefficients a_k of a load applied at age `t0` (days): the end rows outside the fitted\n"
        "ages, linear in ln(age) between them."),
    method<"KelvinChain.state()", state>("A fresh stepping state for this chain (every internal variable 0)."),
};

constexpr Member state_members[] = {
    method<"KelvinState.creep()", creep>("The accumulated creep value Σ_k A_k."),
    method<"KelvinState.advance(dt)", advance>(
        "Advance the internal variables by `dt` days: A_k ← B_k + (A_k − B_k)·exp(−dt/τ_k); nothing for\n"
        "`dt` ≤ 0."),
    method<"KelvinState.add_stress(coeffs, dsigma)", add_stress>(
        "Apply the stress increment `dsigma` with the chain's coefficients `coeffs` (from `coeffs_at` at the\n"
        "age of the change): B_k ← B_k + coeffs[k]·dsigma, one coefficient a unit (a list of another length is\n"
        "refused). The creep shows through later `advance` calls."),
};

}  // namespace

}  // namespace ksn::py

KSN_PY_CLASS(KelvinChain) = ksn::py::class_def<ksn::py::PyKelvinChain>({
    .name = "KelvinChain",
    .doc = "A **Kelvin creep chain** (`kestrane.KelvinChain`) fitted to a `Concrete`'s creep coefficient:\n"
           "φ(t0 + d, t0) ≈ Σ_k a_k(t0)·(1 − exp(−d/τ_k)). Build with `KelvinChain.fit` or `KelvinChain.fit_default`.",
    .members = ksn::py::chain_members,
});

KSN_PY_CLASS(KelvinState) = ksn::py::class_def<ksn::py::PyKelvinState>({
    .name = "KelvinState",
    .doc = "The **stepping state** (`kestrane.KelvinState`) of one loaded fibre on a `KelvinChain`: per unit the\n"
           "partial value A_k and the target B_k. Get one from `KelvinChain.state()`.",
    .members = ksn::py::state_members,
});
