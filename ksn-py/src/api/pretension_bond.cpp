// The Python pretension-bond classes: `BondLaw` (the shape of the bond build-up from a free
// end), `BenchState` (on the bench or transferred) and `PretensionBond` (the bond profile of
// one strand over one bar).
#include "api/pretension_bond.hpp"

#include <optional>
#include <string>
#include <string_view>

#include "core/body_domain.hpp"
#include "core/declare.hpp"

namespace ksn::py {

namespace {

// --- BondLaw ----------------------------------------------------------------------------

PyBondLaw lineaire() { return PyBondLaw{model::BondLaw{model::BondShape::Lineaire, 0.0, 0.0}}; }
PyBondLaw parabol() { return PyBondLaw{model::BondLaw{model::BondShape::Parabol, 0.0, 0.0}}; }
// The other two shapes fill these two slots with 0.0. Here both come from the caller and stay
// untested until `validate` is called, because the law does not hold the `l_bt` it is checked
// against.
PyBondLaw bilineaire(double lg1, double alpha) {
  return PyBondLaw{model::BondLaw{model::BondShape::Bilineaire, lg1, alpha}};
}

// The switch has no default, so a compiler that warns about unhandled enumerators can point here
// when a shape is added. A new shape needs its own case, otherwise it falls through to the last
// return and reports itself as "lineaire".
std::string_view law_name(const PyBondLaw& self) {
  switch (self.law.shape) {
    case model::BondShape::Lineaire: return "lineaire";
    case model::BondShape::Parabol: return "parabol";
    case model::BondShape::Bilineaire: return "bilineaire";
  }
  // Reached only when `shape` matches none of the three cases. Without this return, such a value
  // would run off the end of a non-void function, which is undefined behaviour.
  return "lineaire";
}

// Turns the model's returned error into a Python ValueError carrying the same message; a law that
// passes returns silently. `l_bt` is a separate argument because a law is independent of any
// strand, so one law can be checked against several lengths.
void check(const model::BondLaw& law, double l_bt) {
  if (auto ok = law.validate(l_bt); !ok) raise_value_error(ok.error().message());
}

void law_validate(const PyBondLaw& self, double l_bt) { check(self.law, l_bt); }

/// A distance or length that is not a number fails every test of the law: the density reads 0
/// and a bilinear fraction 1, answers a caller cannot tell from real ones, so NaN is refused.
void law_numbers(std::string_view callable, double s, double l_bt) {
  // `s` is tested before `l_bt`, so when both are NaN the error names `s`.
  require<domain::NotNaN>(callable, "s", s);
  require<domain::NotNaN>(callable, "l_bt", l_bt);
}

// The NaN test has to come before the model call, whose result would otherwise look valid. For
// example, the parabolic law with s = 0.2 and l_bt = 0.8 has u = 0.25 and gives 2·0.25 − 0.0625 =
// 0.4375.
double developed_fraction(const PyBondLaw& self, double s, double l_bt) {
  law_numbers("developed_fraction", s, l_bt);
  return self.law.developed_fraction(s, l_bt);
}
// This is the slope of `developed_fraction`, so its unit is the inverse of the unit of `l_bt`. The
// linear law with l_bt = 0.8 gives 1/0.8 = 1.25 at each point strictly inside the zone, and 0 at s
// = 0 or s = 0.8.
double shear_density(const PyBondLaw& self, double s, double l_bt) {
  law_numbers("shear_density", s, l_bt);
  return self.law.shear_density(s, l_bt);
}

// --- BenchState -------------------------------------------------------------------------

PyBenchState on_bench() { return PyBenchState{model::BenchState::OnBench}; }
PyBenchState transferred() { return PyBenchState{model::BenchState::Transferred}; }
// A two-way choice: whatever is not `OnBench` reads as "transferred". A third state would need its
// own branch here, and `state_repr` would pick it up because it builds on this name.
std::string_view state_name(const PyBenchState& self) {
  return self.state == model::BenchState::OnBench ? "on_bench" : "transferred";
}
bool is_on_bench(const PyBenchState& self) { return self.state == model::BenchState::OnBench; }
// The name is converted to std::string before the concatenation because a string literal and a
// string_view have no common `+` before C++26. The result reads like the Python expression without
// its parentheses, such as `BenchState.on_bench`.
std::string state_repr(const PyBenchState& self) { return "BenchState." + std::string(state_name(self)); }

// --- PretensionBond ---------------------------------------------------------------------

PyPretensionBond new_bond(PyBondLaw law, double l_bt, std::optional<PyBenchState> state,
                          Omittable<bool> origin_transfer, Omittable<double> origin_offset,
                          Omittable<bool> extremity_transfer, Omittable<double> extremity_offset) {
  // The record is filled field by field with no test on the way, so construction accepts values
  // that `validate` or a query refuses later.
  model::PretensionBond b;
  b.law = law.law;
  b.l_bt = l_bt;
  // A state left out or passed as None means transferred, so a strand counts as still on the bench
  // only when the caller says so.
  b.state = state ? state->state : model::BenchState::Transferred;
  b.origin_transfer = origin_transfer.value_or(false);
  // The offset is kept even when `origin_transfer` is false. It then has no part in the NaN tests
  // of the queries, and the `origin_offset` property still gives it back. The extremity pair below
  // works the same way.
  b.origin_offset = origin_offset.value_or(0.0);
  b.extremity_transfer = extremity_transfer.value_or(false);
  b.extremity_offset = extremity_offset.value_or(0.0);
  return PyPretensionBond{b};
}

// Unlike `check`, this takes no length: the record carries its own `l_bt` beside the law, so the
// model can test the two together.
void bond_validate(const PyPretensionBond& self) {
  if (auto ok = self.record.validate(); !ok) raise_value_error(ok.error().message());
}

/// Refuses a NaN among the numbers a query of the profile reads: `x` and `length`, then the stored
/// `l_bt` and the offset of each end on a transmission zone, named as the constructor takes them.
/// A NaN ramp gives way to the other end or reads as no ramp at all, and a NaN distance fails
/// every test of the law, so each would come back as an ordinary-looking fraction or density.
void profile_numbers(std::string_view callable, const model::PretensionBond& b, double x, double length) {
  // `x` and `length` are tested whichever ends are on a transmission zone, so they come before the
  // early return.
  require<domain::NotNaN>(callable, "x", x);
  require<domain::NotNaN>(callable, "length", length);
  // With neither end on a transmission zone, the stored `l_bt` and offsets are not tested, so a
  // bond with a NaN `l_bt` still answers queries. Setting either flag makes the same bond raise.
  if (!b.origin_transfer && !b.extremity_transfer) return;
  // One transmission length serves both ends, so a single test covers them. It precedes the
  // offsets, which makes `l_bt` the name reported when several stored numbers are NaN.
  require<domain::NotNaN>(callable, "l_bt", b.l_bt);
  // Each offset is tested only under its own flag. With origin_transfer true and
  // extremity_transfer false, a NaN `extremity_offset` passes while a NaN `origin_offset` is
  // refused.
  if (b.origin_transfer) require<domain::NotNaN>(callable, "origin_offset", b.origin_offset);
  if (b.extremity_transfer) require<domain::NotNaN>(callable, "extremity_offset", b.extremity_offset);
}

// Shares `profile_numbers` with `shear_density_at`, so both queries refuse the same inputs in the
// same order. The string passed along is the Python method name and has to follow it if the method
// is renamed.
double fraction_at(const PyPretensionBond& self, double x, double length) {
  profile_numbers("fraction_at", self.record, x, length);
  return self.record.transfer_fraction(x, length);
}
double shear_density_at(const PyPretensionBond& self, double x, double length) {
  profile_numbers("shear_density_at", self.record, x, length);
  return self.record.shear_density(x, length);
}
// Wraps the stored law in a new payload, so the `BondLaw` handed to Python is independent of the
// bond it came from.
PyBondLaw bond_law(const PyPretensionBond& self) { return PyBondLaw{self.record.law}; }
double bond_l_bt(const PyPretensionBond& self) { return self.record.l_bt; }
PyBenchState bond_state(const PyPretensionBond& self) { return PyBenchState{self.record.state}; }
bool bond_origin_transfer(const PyPretensionBond& self) { return self.record.origin_transfer; }
double bond_origin_offset(const PyPretensionBond& self) { return self.record.origin_offset; }
bool bond_extremity_transfer(const PyPretensionBond& self) { return self.record.extremity_transfer; }
double bond_extremity_offset(const PyPretensionBond& self) { return self.record.extremity_offset; }

// Each entry ties a Python signature to the function that serves it. The signature is a template
// argument, so it must be a compile-time constant, and its parameter list has to stay in step with
// the C++ function.
constexpr Member law_members[] = {
    static_method<"BondLaw.lineaire()", lineaire>("Linear build-up f(s) = s/l_bt."),
    static_method<"BondLaw.parabol()", parabol>("Parabolic build-up f(s) = 2u − u², u = s/l_bt."),
    static_method<"BondLaw.bilineaire(lg1, alpha)", bilineaire>(
        "Bilinear build-up reaching `alpha` at `lg1` from the free end, then 1 at l_bt (stored unchecked)."),
    method<"BondLaw.name()", law_name>("\"lineaire\", \"parabol\" or \"bilineaire\"."),
    method<"BondLaw.validate(l_bt)", law_validate>("Check the law against the transmission length `l_bt`."),
    method<"BondLaw.developed_fraction(s, l_bt)", developed_fraction>(
        "Developed fraction f(s) in [0, 1] at distance `s` from the free end (0 for `s` or `l_bt` <= 0); a NaN\n"
        "`s` or `l_bt` is refused."),
    method<"BondLaw.shear_density(s, l_bt)", shear_density>(
        "Bond-shear density df/ds, per unit length (0 outside 0 < `s` < `l_bt`); a NaN `s` or `l_bt` is refused."),
};

constexpr Member state_members[] = {
    static_method<"BenchState.on_bench()", on_bench>("Tensioned against the bench: nothing reaches the member."),
    static_method<"BenchState.transferred()", transferred>("Released: the force is bonded into the member."),
    method<"BenchState.name()", state_name>("\"on_bench\" or \"transferred\"."),
    method<"BenchState.is_on_bench()", is_on_bench>("True while the strand is on the bench."),
};

// Each property is given a getter only, so these members offer no way to change a bond; a
// different profile means building another one through `new_bond`.
constexpr Member bond_members[] = {
    method<"PretensionBond.validate()", bond_validate>(
        "The checks of a staged run: the law's `validate` with the stored `l_bt`, then a NaN offset of an end\n"
        "on a transmission zone."),
    method<"PretensionBond.fraction_at(x, length)", fraction_at>(
        "Effective developed fraction at the bar-local abscissa `x` of a bar of length `length`. A NaN `x` or\n"
        "`length` is refused, then, where an end lies on a transmission zone, a NaN `l_bt` or offset of that end."),
    method<"PretensionBond.shear_density_at(x, length)", shear_density_at>(
        "Net bond-shear density d f_eff/dx at `x` (negative where the extremity ramp governs); NaN is refused\n"
        "as by `fraction_at`."),
    property<"PretensionBond.law", bond_law>("The bond law (a copy)."),
    property<"PretensionBond.l_bt", bond_l_bt>("The transmission length."),
    property<"PretensionBond.state", bond_state>("The bench state (a copy)."),
    property<"PretensionBond.origin_transfer", bond_origin_transfer>("The origin lies on a transmission zone."),
    property<"PretensionBond.origin_offset", bond_origin_offset>(
        "Distance of the origin from its free end; negative for a strand debonded over that length from\n"
        "the origin (its free end lies inside the bar)."),
    property<"PretensionBond.extremity_transfer", bond_extremity_transfer>(
        "The extremity lies on a transmission zone."),
    property<"PretensionBond.extremity_offset", bond_extremity_offset>(
        "Distance of the extremity from its free end; negative for a strand debonded over that length\n"
        "from the extremity."),
};

}  // namespace

}  // namespace ksn::py

// No constructor is given here, so the three static methods in `law_members` are the documented
// way to obtain a law.
KSN_PY_CLASS(BondLaw) = ksn::py::class_def<ksn::py::PyBondLaw>({
    .name = "BondLaw",
    .doc = "The **bond build-up law** of a pre-tensioned strand (`kestrane.BondLaw`): LINEAIRE, PARABOL or\n"
           "BILINEAIRE, from `BondLaw.lineaire()`, `BondLaw.parabol()`, `BondLaw.bilineaire(lg1, alpha)`.",
    .members = ksn::py::law_members,
});

KSN_PY_CLASS(BenchState) = ksn::py::class_def<ksn::py::PyBenchState>({
    .name = "BenchState",
    .doc = "The **bench state** of a pre-tensioned strand (`kestrane.BenchState`): `BenchState.on_bench()` or\n"
           "`BenchState.transferred()`.",
    .members = ksn::py::state_members,
    .repr = ksn::py::text_slot<ksn::py::state_repr>(),
});

// The defaults in the constructor text restate those applied in `new_bond`: None becomes
// transferred, the flags false and the offsets 0.0. Change both places together.
KSN_PY_CLASS(PretensionBond) = ksn::py::class_def<ksn::py::PyPretensionBond>({
    .name = "PretensionBond",
    .doc = "The **bond profile** of a pre-tensioned strand over one bar (`kestrane.PretensionBond`): the law, the\n"
           "transmission length `l_bt`, the bench state (default transferred) and which bar ends lie on a\n"
           "transmission zone starting at a free end, at what distance.",
    .members = ksn::py::bond_members,
    .constructor = ksn::py::constructor<
        "PretensionBond(law, l_bt, state=None, origin_transfer=False, origin_offset=0.0, extremity_transfer=False, "
        "extremity_offset=0.0)",
        ksn::py::new_bond>(),
});
