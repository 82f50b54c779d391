// The Python isolation devices: `BilinearLrb` and `Hdr`, their constructing functions and
// the named refusal of full nonlinear device coupling.
// The engine checks every number of a device with its own texts, NaN included, so the numbers
// reach it unchecked (only a shear strain's amplitude, which the engine takes as given, is held
// finite here).
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/declare.hpp"
#include "ksn/analysis/isolation_bearings.hpp"

namespace ksn::py {

/// What a Python `BilinearLrb` holds; never changed once the instance exists.
struct PyBilinearLrb {
  // The struct itself enforces nothing. Build it through `bilinear_lrb` or
  // `bilinear_lrb_from_yield`, whose engine calls refuse bad numbers, because the readers below
  // rely on k1 being greater than k2.
  analysis::BilinearLrb record;
};

/// What a Python `Hdr` holds; never changed once the instance exists.
struct PyHdr {
  // Holds the strain table as well as the area and the rubber thickness. As above, only a record
  // that came out of the engine's constructor belongs here.
  analysis::Hdr record;
};

}  // namespace ksn::py

// The payload macros are used at global scope, which is why the namespace is closed above and
// opened again below.
KSN_PY_PAYLOAD(ksn::py::PyBilinearLrb, BilinearLrb)
KSN_PY_PAYLOAD(ksn::py::PyHdr, Hdr)

namespace ksn::py {

namespace {

using analysis::IsolationError;
using Outcome = std::expected<double, IsolationError>;

// Needs k1 > k2, or the division by k1 − k2 has no meaning. With k1 = 10, k2 = 1 and Qd = 90, dy
// is 90 / 9 = 10 and the yield force is 10 * 10 = 100.
double dy(const PyBilinearLrb& self) { return self.record.dy(); }
double fy(const PyBilinearLrb& self) { return self.record.fy(); }
// This and the next two readers can fail, so they return the engine's error as a value instead of
// raising. For the device k1 = 10, k2 = 1, Qd = 90 at d = 20: the energy is 4 * 90 * (20 − 10) =
// 3600, the stiffness 90 / 20 + 1 = 5.5 and the damping 3600 / (2π * 5.5 * 400), about 0.26.
Outcome lrb_edc(const PyBilinearLrb& self, Unchecked d) { return self.record.edc(d); }
Outcome lrb_k_eff(const PyBilinearLrb& self, Unchecked d) { return self.record.k_eff(d); }
Outcome lrb_xi_eff(const PyBilinearLrb& self, Unchecked d) { return self.record.xi_eff(d); }

// The order matches the arguments of `bilinear_lrb`, so the triple can be passed straight back to
// build an equal device.
std::tuple<double, double, double> params(const PyBilinearLrb& self) {
  return {self.record.k1, self.record.k2, self.record.qd};
}

// Gives the engine the whole path at once, since the hysteretic force at a sample depends on all
// samples before it. To continue a path in a second call, pass the last `q` as `q0` and begin at
// the last displacement; omitting `q0` starts from rest again.
std::expected<std::tuple<std::vector<double>, std::vector<double>, double>, IsolationError> history(
    const PyBilinearLrb& self, Uncheckeds disp, std::optional<Unchecked> q0) {
  // Non-finite samples and q0 have their meaning in the engine (clamped or carried through).
  auto h = self.record.history(disp, q0 ? std::optional<double>(*q0) : std::nullopt);
  if (!h) return std::unexpected(std::move(h.error()));
  // The tuple order is what scripts unpack: forces, hysteretic forces, work. The two lists are
  // moved, as `h` is not used afterwards.
  return std::tuple{std::move(h->forces), std::move(h->q), h->area};
}

// Returns a plain double, unlike the other `Hdr` readers, so it has no refusal to pass on.
double shear_strain(const PyHdr& self, Unchecked d) { return self.record.shear_strain(d); }
// This reader and `xi_at` take a shear strain, while the three after them take a displacement.
// With a rubber thickness of 0.1, a displacement of 0.2 is a strain of 2, so mixing up the two
// arguments reads the wrong part of the table.
Outcome g_at(const PyHdr& self, Unchecked gamma) { return self.record.g_at(gamma); }
Outcome xi_at(const PyHdr& self, Unchecked gamma) { return self.record.xi_at(gamma); }
// The displacement becomes a strain, the strain gives G from the table, and G gives the stiffness.
// With G = 0.8e6, area 0.5 and thickness 0.1 the result is 4e6.
Outcome hdr_k_eff(const PyHdr& self, Unchecked d) { return analysis::hdr_k_eff_at(self.record, d); }
Outcome hdr_xi_eff(const PyHdr& self, Unchecked d) { return analysis::hdr_xi_eff_at(self.record, d); }
// Builds on the stiffness and the damping at the same amplitude. With a stiffness of 4e6, a
// damping of 0.15 and d = 0.2, the energy is 2π * 0.15 * 4e6 * 0.04, about 1.51e5.
Outcome hdr_edc(const PyHdr& self, Unchecked d) { return analysis::hdr_edc_at(self.record, d); }

// The three numbers arrive unchecked on purpose, so that a NaN or a wrong order of stiffnesses is
// refused with the engine's own text.
std::expected<PyBilinearLrb, IsolationError> bilinear_lrb(Unchecked k1, Unchecked k2, Unchecked qd) {
  auto b = analysis::new_bilinear_lrb(k1, k2, qd);
  if (!b) return std::unexpected(std::move(b.error()));
  return PyBilinearLrb{*b};
}

// Inside this function `fy` and `dy` are the parameters and hide the readers of the same names
// above. For k2 = 1, fy = 100 and dy = 10 the device gets k1 = 100 / 10 = 10 and Qd = 100 − 10 * 1
// = 90.
std::expected<PyBilinearLrb, IsolationError> bilinear_lrb_from_yield(Unchecked k2, Unchecked fy, Unchecked dy) {
  auto b = analysis::new_bilinear_lrb_from_yield(k2, fy, dy);
  if (!b) return std::unexpected(std::move(b.error()));
  return PyBilinearLrb{*b};
}

std::expected<PyHdr, IsolationError> hdr_bearing(Unchecked area, Unchecked tr,
                                                 std::vector<std::tuple<Unchecked, Unchecked, Unchecked>> rows) {
  // Converts each row to plain doubles and keeps the row order. Nothing is sorted here: the
  // strains must already ascend strictly.
  std::vector<std::tuple<double, double, double>> table(rows.begin(), rows.end());
  auto h = analysis::new_hdr_bearing(area, tr, std::move(table));
  if (!h) return std::unexpected(std::move(h.error()));
  // Moved, not copied, because the device carries its strain table with it.
  return PyHdr{std::move(*h)};
}

// No path returns success. The function exists so that a script asking for this coupling gets a
// refusal that names its device.
std::expected<void, IsolationError> isolation_full_nl_coupling_reject(std::string device) {
  return std::unexpected(IsolationError{IsolationError::FullCouplingRejected{std::move(device)}});
}

// The `q0=None` in the signature text stands for the empty optional in `history`. A change to
// either must be made in both.
constexpr Member bilinear_lrb_members[] = {
    method<"BilinearLrb.dy()", dy>("Yield displacement `dy = Qd/(k1 − k2)` (m)."),
    method<"BilinearLrb.fy()", fy>("Yield force `Fy = dy·k1` (N)."),
    method<"BilinearLrb.edc(d)", lrb_edc>(
        "Energy dissipated per cycle `EDC = 4·Qd·(d − dy)` (J) at cyclic amplitude `d` (m); 0 up to `dy`."),
    method<"BilinearLrb.k_eff(d)", lrb_k_eff>(
        "Effective (secant) stiffness (N/m) at amplitude `d` (m): `k1` up to the yield displacement `dy`\n"
        "(the cycle stays elastic), `Qd/d + k2` above."),
    method<"BilinearLrb.xi_eff(d)", lrb_xi_eff>(
        "Equivalent viscous damping `ξ_eff = EDC/(2π·k_eff·d²)` at amplitude `d` (m); 0 up to `dy`, where\n"
        "the loop has no hysteretic area."),
    method<"BilinearLrb.params()", params>("The device triple `(k1, k2, Qd)` (N/m, N/m, N)."),
    method<"BilinearLrb.history(disp, q0=None)", history>(
        "Exact bilinear hysteresis along the displacement path `disp` (m) from the hysteretic force `q0`\n"
        "(None: from rest): `(forces, q, area)`, the device force and hysteretic force at every sample (N) and the\n"
        "work of the force along the path (J). The path runs straight between its samples, and a step that\n"
        "reaches the strength `Qd` is split at the yield point, so the work is exact however coarsely the path\n"
        "is sampled: over a closed cycle between ±D (e.g. `[D, −D, D]` from `q0 = Qd`) it is the energy dissipated,\n"
        "`edc(D)`. From rest it also holds the energy still stored in the springs at the end of the path. An\n"
        "infinite `q0` starts at ±Qd; a NaN `q0` or a NaN or infinite sample flows into the forces and the work\n"
        "after it. A path of finite samples that takes the force or the work past the largest number is\n"
        "refused, naming the sample."),
};

// The argument names tell the units apart: `gamma` is a strain without unit, `d` a displacement in
// metres.
constexpr Member hdr_members[] = {
    method<"Hdr.shear_strain(d)", shear_strain>("Shear strain `γ = D/Tr` at design displacement `d` (m)."),
    method<"Hdr.g_at(gamma)", g_at>("Interpolated shear modulus `G(γ)` (Pa) at shear strain `gamma`."),
    method<"Hdr.xi_at(gamma)", xi_at>("Interpolated equivalent damping `ξ(γ)` (-) at shear strain `gamma`."),
    method<"Hdr.k_eff(d)", hdr_k_eff>(
        "Effective horizontal stiffness `k_eff = G(γ)*A/Tr` (N/m) at design displacement `d` (m)."),
    method<"Hdr.xi_eff(d)", hdr_xi_eff>(
        "Equivalent viscous damping `ξ(γ)` at design displacement `d` (m) — the strain-table value."),
    method<"Hdr.edc(d)", hdr_edc>(
        "Energy dissipated per cycle `EDC = 2π*ξ*k_eff*D²` (J) at amplitude `d` (m) — figure 1-4 area."),
};

}  // namespace

}  // namespace ksn::py

// Registration is at global scope and refers to the member table by its full name, so the table
// has to be defined above it.
KSN_PY_CLASS(BilinearLrb) = ksn::py::class_def<ksn::py::PyBilinearLrb>({
    .name = "BilinearLrb",
    .doc = "A bilinear lead-rubber isolation bearing (`kestrane.BilinearLrb`): build with `bilinear_lrb` or\n"
           "`bilinear_lrb_from_yield`.",
    .members = ksn::py::bilinear_lrb_members,
});

KSN_PY_CLASS(Hdr) = ksn::py::class_def<ksn::py::PyHdr>({
    .name = "Hdr",
    .doc = "A high-damping-rubber isolation bearing (`kestrane.Hdr`) with a strain table: build with `hdr_bearing`.",
    .members = ksn::py::hdr_members,
});

// Qd must be above 0 here, so a purely elastic device cannot be made this way.
KSN_PY_FUNCTION(bilinear_lrb) = ksn::py::function<"bilinear_lrb(k1, k2, qd)", ksn::py::bilinear_lrb>(
    "Construct a bilinear LRB device from the AASHTO-native triple `(k1, k2, Qd)`: elastic stiffness\n"
    "`k1` > post-yield stiffness `k2` >= 0 (N/m) and characteristic strength `Qd` > 0 (N).");

// Both routes give the same type, and `params` returns the derived k1 and Qd, not the yield values
// typed in.
KSN_PY_FUNCTION(bilinear_lrb_from_yield) =
    ksn::py::function<"bilinear_lrb_from_yield(k2, fy, dy)", ksn::py::bilinear_lrb_from_yield>(
        "Construct a bilinear LRB from the yield triple `(k2, Fy, dy)`: post-yield stiffness `k2` (N/m),\n"
        "yield force `Fy` (N) and yield displacement `dy` (m), giving `k1 = Fy/dy` and `Qd = Fy − dy·k2`.");

KSN_PY_FUNCTION(hdr_bearing) = ksn::py::function<"hdr_bearing(area, tr, table)", ksn::py::hdr_bearing>(
    "A high-damping-rubber bearing of bonded area `area` (m²), total rubber thickness `tr` (m) and the\n"
    "manufacturer's strain table `table` of `(γ, G(γ), ξ(γ))` tuples, strictly ascending in γ (G in Pa).");

// Registered like a working function so that it can be found, and its text names the alternatives.
KSN_PY_FUNCTION(isolation_full_nl_coupling_reject) =
    ksn::py::function<"isolation_full_nl_coupling_reject(device)", ksn::py::isolation_full_nl_coupling_reject>(
        "**Full nonlinear device coupling (refused).** Always raises `ValueError`: coupling the `device` tangent\n"
        "into the step-by-step Newton corrector is not wired; use the equivalent-linear `(k_eff, ξ_eff)` device\n"
        "or `BilinearLrb.history`.");
