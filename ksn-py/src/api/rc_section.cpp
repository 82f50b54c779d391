// The Python `RcSection` class: EN 1992-1-1 justification of a reinforced-concrete section
// under (N, My, Mz) — strain-plane state, capacity along a ray, utilisation, verdict and
// minimum steel.
#include "api/rc_section.hpp"

#include <cstdint>
#include <expected>
#include <string>
#include <tuple>
#include <utility>

#include "core/declare.hpp"
#include "core/error.hpp"
#include "ksn/rc/section.hpp"
#include "ksn/rc/state.hpp"
#include "ksn/text/format.hpp"
#include "ksn/util/memory_room.hpp"

namespace ksn::py {

namespace {

using rc::RcSectionError;

PyRcSection new_rc_section() { return PyRcSection{}; }

// Common end of the three law setters. They all write the same slot, so the last accepted call
// decides both the concrete law and the rebar modulus.
std::expected<void, RcSectionError> set_law(PyRcSection& self, rc::RcConcreteLaw law, double steel_e) {
  // The law is checked before anything is assigned, so a refused call leaves the previous law and
  // modulus in place. The check must also precede the move, which may leave `law` emptied.
  if (auto bad = rc::check_law(law)) return std::unexpected(*bad);
  self.law = std::move(law);
  // The modulus is stored untested; a bad value shows up at a later query, not in the setter that
  // brought it in.
  self.steel_e = steel_e;
  return {};
}

std::expected<void, RcSectionError> set_concrete(PyRcSection& self, Unchecked fcd, Unchecked eps_c2, Unchecked eps_cu2,
                                                 Unchecked n, Unchecked steel_e) {
  // The braces fill the law by position, so the arguments must keep the order of its fields.
  return set_law(self, rc::ParabolaRectangle{fcd, eps_c2, eps_cu2, n}, steel_e);
}

std::expected<void, RcSectionError> set_concrete_bilinear(PyRcSection& self, Unchecked e, Unchecked fy,
                                                          Unchecked steel_e) {
  return set_law(self, rc::Bilinear{e, fy}, steel_e);
}

std::expected<void, RcSectionError> set_concrete_linear_elastic(PyRcSection& self, Unchecked e, Unchecked steel_e) {
  return set_law(self, rc::LinearElastic{e}, steel_e);
}

void set_concrete_rectangle(PyRcSection& self, Finite b, Finite h, std::uint64_t ny, std::uint64_t nz) {
  // A non-finite b or h would only surface at the queries as a malformed fibre the caller never
  // drew, so it is refused here by name; a negative one is taken as given, its fibres refused there.
  // A grid no process could hold is an allocation failure; one it could hold but that only
  // costs time past the cap is refused as a value.
  memory::require_room(memory::bytes(memory::bytes(ny, nz), sizeof(rc::RcFibre)),
                      text::format("set_concrete_rectangle: a grid of {} x {} fibres", ny, nz));
  // Dividing the limit avoids forming ny·nz, which can wrap: 2^32 by 2^32 would come out as 0 in
  // 64 bits. The `nz != 0` test guards the division. With a limit of 10,000,000 and nz = 3000 the
  // quotient is 3333, so ny = 4000 is refused and ny = 3000 passes with 9,000,000 fibres.
  if (nz != 0 && ny > rc::kMaxRectangleFibres / nz) {
    raise_value_error(text::format("set_concrete_rectangle: ny x nz = {} x {} fibres exceeds the limit of {}", ny, nz,
                                   rc::kMaxRectangleFibres));
  }
  // The whole list is replaced, so fibres added earlier by `add_fiber` are lost while later ones
  // are kept; rebars are untouched. With the y index outer, a 2 x 3 grid puts y index 1, z index 2
  // at position 1·3 + 2 = 5, counting from 0, which helps to trace an index named in an error.
  self.fibres = rc::rectangle_fibres(b, h, ny, nz);
}

// Fibres and bars are stored as given: every query checks them, naming the fibre or bar by its
// index, which only the whole list knows.
void add_fiber(PyRcSection& self, Unchecked y, Unchecked z, Unchecked area) {
  // Appending keeps the positions of earlier fibres, so an index reported by a query follows the
  // order of insertion, after those of a grid already set.
  self.fibres.push_back(rc::RcFibre{y, z, area});
}

void add_rebar(PyRcSection& self, Unchecked y, Unchecked z, Unchecked area, Unchecked fyk) {
  self.rebars.push_back(rc::RcRebar{y, z, area, fyk});
}

// Every query needs a law first, whichever law it would use.
rc::RcConcreteSection concrete_section(const PyRcSection& self) {
  // Any of the three law setters satisfies this test, although the message names only
  // `set_concrete`. It raises directly, unlike the model's refusals, which travel back as
  // RcSectionError.
  if (!self.law) raise_value_error("call set_concrete(...) before computing the section capacity");
  return rc::RcConcreteSection{*self.law, self.fibres, self.steel_e};
}

// Failure has two forms here. Refused input comes back as an error, while a solve that did not
// converge still returns its strain plane with the last item false, so callers must read that flag
// before using the other three.
std::expected<std::tuple<double, double, double, bool>, RcSectionError> solve_state(const PyRcSection& self,
                                                                                    Unchecked n, Unchecked my,
                                                                                    Unchecked mz) {
  // The bars are passed beside the section because `RcConcreteSection` receives only the law, the
  // fibres and the steel modulus. It is put together anew at each query, so fibres or bars added
  // since the last one are taken into account.
  auto state = rc::rc_solve_state(concrete_section(self), self.rebars, {n, my, mz});
  if (!state) return std::unexpected(state.error());
  return std::tuple{state->eps0, state->ky, state->kz, state->converged};
}

// The action serves as a direction, and the returned triple is the point reached along it, not a
// margin. `utilization` relates the two magnitudes.
std::expected<std::tuple<double, double, double>, RcSectionError> capacity(const PyRcSection& self, Unchecked n,
                                                                           Unchecked my, Unchecked mz) {
  auto cap = rc::rc_capacity(concrete_section(self), self.rebars, {n, my, mz});
  if (!cap) return std::unexpected(cap.error());
  return std::tuple{cap->n, cap->my, cap->mz};
}

// An action of (0, 50, 0) against a capacity of (0, 200, 0) gives 50/200 = 0.25, and a value above
// 1 means the action lies beyond the capacity.
std::expected<double, RcSectionError> utilization(const PyRcSection& self, Unchecked n, Unchecked my, Unchecked mz) {
  return rc::rc_utilization(concrete_section(self), self.rebars, {n, my, mz});
}

using VerdictTuple = std::tuple<std::string, std::string, double, std::string, double, std::string>;

// A section that fails the check is an ordinary result marked "NOT OK"; the error path is for
// input the model refuses. Callers must therefore read the marker and not rely on an exception.
std::expected<VerdictTuple, RcSectionError> verdict(const PyRcSection& self, Unchecked n, Unchecked my, Unchecked mz) {
  auto row = rc::rc_uls_verdict(concrete_section(self), self.rebars, {n, my, mz});
  if (!row) return std::unexpected(row.error());
  return VerdictTuple{row->failed ? "NOT OK" : "OK", row->quantity, row->value, row->unit, row->margin,
                      row->citation};
}

std::expected<double, RcSectionError> min_steel(const PyRcSection& self, Unchecked fctm, Unchecked fyk) {
  // Called only for its refusal when no law is set; the result is dropped, since the formula needs
  // just the fibres and the two strengths.
  concrete_section(self);
  // With fctm = 2.6 and fyk = 500 the ratio is 0.26·2.6/500 = 0.001352, above the 0.0013 floor, so
  // fibres totalling 150000 need 202.8 in the same area unit. With fctm = 2.2 the ratio drops to
  // 0.001144 and the floor gives 195.
  return rc::rc_min_steel(self.fibres, fctm, fyk);
}

// The methods fall into setters, which change the section, and queries, which take it as const. A
// law must be set before a query, and `set_concrete_rectangle` must precede any `add_fiber` whose
// fibre is to be kept.
constexpr Member rc_section_members[] = {
    method<"RcSection.set_concrete(fcd, eps_c2, eps_cu2, n, steel_e)", set_concrete>(
        "Set the EN 1992-1-1 parabola-rectangle concrete law (design plateau fcd, strains eps_c2 <= eps_cu2\n"
        "as magnitudes, exponent n) and the rebar modulus steel_e (checked at the queries)."),
    method<"RcSection.set_concrete_bilinear(e, fy, steel_e)", set_concrete_bilinear>(
        "Set a symmetric elastic-perfectly plastic concrete law and the rebar modulus. It has no ultimate\n"
        "strain, so only solve_state and min_steel work with it."),
    method<"RcSection.set_concrete_linear_elastic(e, steel_e)", set_concrete_linear_elastic>(
        "Set a linear-elastic concrete law and the rebar modulus."),
    method<"RcSection.set_concrete_rectangle(b, h, ny, nz)", set_concrete_rectangle>(
        "Replace the concrete fibres by the ny × nz grid of a b × h rectangle centred on the origin (b along\n"
        "y), the y index outer; at most 1e7 fibres. A non-finite `b` or `h` is refused naming it; a negative\n"
        "one is taken as given, the queries refusing its fibres by their index."),
    method<"RcSection.add_fiber(y, z, area)", add_fiber>(
        "Append one concrete fibre as given; the queries refuse a non-finite or negative one by its index."),
    method<"RcSection.add_rebar(y, z, area, fyk)", add_rebar>(
        "Append one passive bar (fyk the design plateau) as given; the queries refuse a non-finite one, or one\n"
        "of area or fyk not > 0, by its index."),
    method<"RcSection.solve_state(n, my, mz)", solve_state>(
        "Strain plane (eps0, ky, kz, converged) in equilibrium with (N, My, Mz); eps = eps0 + ky·z - kz·y."),
    method<"RcSection.capacity(n, my, mz)", capacity>(
        "ULS capacity (N, My, Mz) along the direction (n, my, mz) on the pivot diagram."),
    method<"RcSection.utilization(n, my, mz)", utilization>(
        "|action| / |capacity along the action|; 0 for the zero action."),
    method<"RcSection.verdict(n, my, mz)", verdict>(
        "(marker, quantity, value, unit, margin, citation): the ULS interaction check, \"OK\" or \"NOT OK\"."),
    method<"RcSection.min_steel(fctm, fyk)", min_steel>(
        "EN 1992-1-1 §9.2.1.1 minimum bonded reinforcement max(0.26·fctm/fyk, 0.0013)·Ac, Ac the total\n"
        "concrete fibre area (fctm, fyk characteristic)."),
};

}  // namespace

}  // namespace ksn::py

// The constructor takes no arguments, so a section is built up through its setters and can be
// altered between queries.
KSN_PY_CLASS(RcSection) = ksn::py::class_def<ksn::py::PyRcSection>({
    .name = "RcSection",
    .doc = "A reinforced-concrete cross-section justified at the EN 1992-1-1 ultimate limit state: a concrete\n"
           "law, concrete fibres and passive rebars in the local (y, z) plane, tension-positive.",
    .members = ksn::py::rc_section_members,
    .constructor = ksn::py::constructor<"RcSection()", ksn::py::new_rc_section>(),
});
