// The Python `HystereticFiberLaw` (kinematic steel or no-tension concrete, stepped through a
// strain history) and `HereditaryFiberState` (the state of one fibre after a step).
#include <expected>
#include <tuple>
#include <variant>

#include "core/declare.hpp"
#include "core/instance.hpp"
#include "ksn/fiber/hysteretic.hpp"

namespace ksn::py {

/// What a Python `HystereticFiberLaw` holds.
struct PyHystereticFiberLaw {
  // Steps read the law through a const reference and leave it as it was. What changes over a
  // history lives in the separate state object, so one law can serve many fibres.
  fiber::HystereticLaw law;
};

/// What a Python `HereditaryFiberState` holds.
struct PyHereditaryFiberState {
  // A variant with one alternative per kind of law. The accessors below reach its fields through
  // std::visit.
  fiber::HystereticState state;
};

}  // namespace ksn::py

KSN_PY_PAYLOAD(ksn::py::PyHystereticFiberLaw, HystereticFiberLaw)
KSN_PY_PAYLOAD(ksn::py::PyHereditaryFiberState, HereditaryFiberState)

namespace ksn::py {

namespace {

using fiber::HystereticLawError;

// Shared last step of the three factories. A law the library built is put into the Python payload,
// and a refusal passes through with its error unchanged.
std::expected<PyHystereticFiberLaw, HystereticLawError> wrap(std::expected<fiber::HystereticLaw, HystereticLawError> l) {
  // This test has to come before the dereference below, since reading the value of an expected
  // that holds an error is undefined behaviour.
  if (!l) return std::unexpected(l.error());
  return PyHystereticFiberLaw{*l};
}

// Adds no range check of its own; a refusal comes from the library call. The three arguments are
// all plain doubles, so a swapped pair would still compile.
std::expected<PyHystereticFiberLaw, HystereticLawError> steel_kinematic(double e, double fy, double b) {
  return wrap(fiber::hysteretic_steel_kinematic(e, fy, b));
}

// Passes the five doubles on in the same order. The compiler cannot tell them apart, so the order
// here, in the library call and in the Python signature must be changed together.
std::expected<PyHystereticFiberLaw, HystereticLawError> concrete_no_tension(double fcd, double eps_c2, double eps_cu2,
                                                                            double n, double e_unl) {
  return wrap(fiber::hysteretic_concrete_no_tension(fcd, eps_c2, eps_cu2, n, e_unl));
}

// Only fck selects the strain limits and the exponent. fcd is passed separately, so the caller
// settles the design strength before the call.
std::expected<PyHystereticFiberLaw, HystereticLawError> ec2_concrete_no_tension(double fck, double fcd, double e_unl) {
  return wrap(fiber::hysteretic_ec2_concrete_no_tension(fck, fcd, e_unl));
}

// A pure step: the input state is const and the new one is returned. The caller may therefore try
// several strains from the same state and keep the result it accepts. To advance the history, the
// returned state must be passed to the next call.
std::expected<std::tuple<double, double, PyHereditaryFiberState>, HystereticLawError> update(
    const PyHystereticFiberLaw& self, const PyHereditaryFiberState& state, Unchecked eps) {
  auto step = fiber::hysteretic_law_update(self.law, state.state, eps);
  if (!step) return std::unexpected(step.error());
  // The tuple order is what Python unpacks, and the doc text of the method promises it: stress,
  // tangent, then state.
  return std::tuple{step->sigma, step->tangent, PyHereditaryFiberState{step->state}};
}

// With fcd = 20e6, n = 2 and eps_c2 = 0.002 the envelope term is 2e10, so a concrete law with
// e_unl = 3e10 returns 3e10.
double law_tangent_sup(const PyHystereticFiberLaw& self) { return fiber::tangent_sup(self.law); }

// Gives the state from which a history starts. It is built from the law itself, so its kind fits
// the law that will step it.
PyHereditaryFiberState law_initial_state(const PyHystereticFiberLaw& self) {
  return PyHereditaryFiberState{fiber::initial_state(self.law)};
}

// Both state kinds name their first four fields alike; pick the member of the active one.
double state_eps(const PyHereditaryFiberState& self) {
  // The generic lambda is compiled for each alternative of the variant, so a state kind without
  // this field is an error at build time, not at run time.
  return std::visit([](const auto& s) { return s.eps; }, self.state);
}
double state_sigma(const PyHereditaryFiberState& self) {
  return std::visit([](const auto& s) { return s.sigma; }, self.state);
}
double state_tangent(const PyHereditaryFiberState& self) {
  return std::visit([](const auto& s) { return s.tangent; }, self.state);
}
// The number alone does not tell which of its two meanings applies. The caller has to know whether
// the state came from a steel or a concrete law.
double state_plastic_strain(const PyHereditaryFiberState& self) {
  return std::visit([](const auto& s) { return s.plastic_strain; }, self.state);
}

// Each entry ties a Python signature to the function that serves it. Parameters stand in the same
// order in both, without self, and the static entries are the factories that take no law.
constexpr Member law_members[] = {
    method<"HystereticFiberLaw.update(state, eps)", update>(
        "One step at the total strain `eps` from `state` (left unchanged): (sigma, tangent, new_state)."),
    method<"HystereticFiberLaw.tangent_sup()", law_tangent_sup>(
        "Steel: e; concrete: the larger of fcd·n/eps_c2 and e_unl."),
    method<"HystereticFiberLaw.initial_state()", law_initial_state>("The virgin state of a fibre of this law."),
    static_method<"HystereticFiberLaw.steel_kinematic(e, fy, b)", steel_kinematic>(
        "Steel with linear kinematic hardening, b = E_t/E in [0, 1)."),
    static_method<"HystereticFiberLaw.concrete_no_tension(fcd, eps_c2, eps_cu2, n, e_unl)", concrete_no_tension>(
        "Concrete on the parabola-rectangle envelope, unloading and reloading along e_unl, no tension."),
    static_method<"HystereticFiberLaw.ec2_concrete_no_tension(fck, fcd, e_unl)", ec2_concrete_no_tension>(
        "No-tension concrete with eps_c2, eps_cu2 and n from EN 1992-1-1 Table 3.1 for `fck`."),
};

// Read-only values, with no factory among them: a script gets a state from initial_state or from
// update.
constexpr Member state_members[] = {
    property<"HereditaryFiberState.eps", state_eps>("Total strain of the last step."),
    property<"HereditaryFiberState.sigma", state_sigma>("Stress of the last step (Pa)."),
    property<"HereditaryFiberState.tangent", state_tangent>("Tangent modulus of the last step (Pa)."),
    property<"HereditaryFiberState.plastic_strain", state_plastic_strain>(
        "Steel: accumulated plastic strain; concrete: zero-stress strain of the current unloading line."),
};

}  // namespace

}  // namespace ksn::py

// The member table sits in an unnamed namespace, so this definition has to stay in the same source
// file.
KSN_PY_CLASS(HystereticFiberLaw) = ksn::py::class_def<ksn::py::PyHystereticFiberLaw>({
    .name = "HystereticFiberLaw",
    .doc = "A path-dependent fibre law (immutable) stepped through a strain history from a\n"
           "`HereditaryFiberState` the caller carries: kinematic-hardening steel or no-tension concrete.",
    .members = ksn::py::law_members,
});

KSN_PY_CLASS(HereditaryFiberState) = ksn::py::class_def<ksn::py::PyHereditaryFiberState>({
    .name = "HereditaryFiberState",
    .doc = "The state of one hysteretic fibre after a step (immutable).",
    .members = ksn::py::state_members,
});
