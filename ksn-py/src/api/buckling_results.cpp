// The Python `BucklingMode` and `LtbResult` classes and `ltb_critical_uniform_moment`, the
// lateral-torsional critical moment of the fork-supported member under uniform moment.
#include "api/buckling_results.hpp"

#include <cstdint>
#include <string>
#include <vector>

#include "core/declare.hpp"
#include "core/error.hpp"
#include "ksn/text/format.hpp"
#include "ksn/text/number.hpp"

namespace ksn::py {

namespace {

// The accessors read the finished record and compute nothing.
double mode_factor(const PyBucklingMode& self) { return self.record.factor; }
// The vector is copied on each read, so the script gets a list of its own and cannot alter the
// stored mode. Inside a loop, read the property once and keep the result.
std::vector<double> mode_shape(const PyBucklingMode& self) { return self.record.shape; }
bool mode_warping(const PyBucklingMode& self) { return self.record.warping_admitted; }

// This one function backs two properties, `critical_multiplier` and `mcr`: with a reference moment
// of 1, Λ · 1 is the critical moment itself.
double critical_multiplier(const PyLtbResult& self) { return self.record.critical_multiplier; }
std::vector<double> ltb_mode(const PyLtbResult& self) { return self.record.mode; }
bool ltb_warping(const PyLtbResult& self) { return self.record.warping_admitted; }

// The DOF count is the length of the mode, four values per node: the default 20 elements have 21
// nodes and give n_dof=84. The multiplier is printed to six decimals, and the flag in lower case,
// not in Python's spelling.
std::string ltb_repr(const PyLtbResult& self) {
  return text::format("LtbResult(critical_multiplier={}, n_dof={}, warping_admitted={})",
                      text::fixed(self.record.critical_multiplier, 6), self.record.mode.size(),
                      self.record.warping_admitted ? "true" : "false");
}

// The omitted `n_elem` becomes 20 here, and the signature text at the registration repeats that
// number, so the two must change together. The rigidities and the length pass through untested to
// the engine.
PyLtbResult ltb_critical_uniform_moment(Unchecked ei_weak, Unchecked gj, Unchecked ei_w, double beta_x, Unchecked l,
                                        Omittable<std::uint64_t> n_elem) {
  auto r = analysis::ltb_uniform_moment_member(ei_weak, gj, ei_w, beta_x, l, n_elem.value_or(20));
  // The error has to be raised before `*r` is touched, because an outcome that holds an error has
  // no value to move.
  if (!r) raise_value_error("LTB analysis failed: " + r.error().message());
  // Moving the result avoids a copy of the mode vector; `r` must not be read after this.
  return PyLtbResult{std::move(*r)};
}

// Six values per node in creation order place the third node's components at indices 12 to 17 of
// `shape`. Scripts must map node ids to that order themselves.
constexpr Member buckling_mode_members[] = {
    property<"BucklingMode.factor", mode_factor>(
        "Critical load multiplier `λ` of the mode (not `lambda`, a Python keyword)."),
    property<"BucklingMode.shape", mode_shape>(
        "A new list with the full-DOF shape: six values per node in node creation order, blocked DOFs 0,\n"
        "largest-magnitude entry exactly +1; each node's along its DOF axes, a turned support frame's\n"
        "(`rot_alpha`) where it has one, as `ModalResult.mode_shape`."),
    property<"BucklingMode.warping_admitted", mode_warping>(
        "Whether a warping DOF took part; False for the 6-DOF frame pencil."),
};

// `mcr` and `critical_multiplier` share one getter and cannot drift apart. A result built on any
// reference other than the unit moment would need a separate getter for `mcr`.
constexpr Member ltb_result_members[] = {
    property<"LtbResult.critical_multiplier", critical_multiplier>(
        "`Λ`, the smallest positive critical multiplier of the reference moment and axial state\n"
        "(`Mcr = Λ · M_ref`)."),
    property<"LtbResult.mcr", critical_multiplier>(
        "The same value read as the critical moment; exact for the uniform unit-moment reference."),
    property<"LtbResult.mode", ltb_mode>(
        "A new list with the mode over the member DOFs `[w, w', φ, φ']` per node (length `4·n_node`), unit crest."),
    property<"LtbResult.warping_admitted", ltb_warping>("Always True: the reduced element carries the warping DOF."),
};

}  // namespace

}  // namespace ksn::py

// Without a constructor entry, instances come from the analyses and not from scripts.
KSN_PY_CLASS(BucklingMode) = ksn::py::class_def<ksn::py::PyBucklingMode>({
    .name = "BucklingMode",
    .doc = "A linear-buckling mode: its critical multiplier and full-DOF shape normalised to a unit crest.",
    .members = ksn::py::buckling_mode_members,
});

KSN_PY_CLASS(LtbResult) = ksn::py::class_def<ksn::py::PyLtbResult>({
    .name = "LtbResult",
    .doc = "Result of a lateral-torsional-buckling analysis: the critical multiplier on the reference moment,\n"
           "the mode and the warping-DOF flag.",
    .members = ksn::py::ltb_result_members,
    .repr = ksn::py::text_slot<ksn::py::ltb_repr>(),
});

// The fourth-power growth sets a practical limit on refinement: going from 20 to 40 elements
// multiplies the rounding by 16, and going from 20 to 2,000 multiplies it by 100 million. A finer
// cut is thus not always a better one.
KSN_PY_FUNCTION(ltb_critical_uniform_moment) =
    ksn::py::function<"ltb_critical_uniform_moment(ei_weak, gj, ei_w, beta_x, l, n_elem=20)",
                      ksn::py::ltb_critical_uniform_moment>(
        "Elastic LTB critical moment of a **fork-supported (simply-supported) prismatic member under\n"
        "uniform moment**, from its weak-axis bending, St-Venant and warping rigidities, Wagner coefficient\n"
        "`beta_x` and length, in `n_elem` reduced elements. For `beta_x` = 0 it converges to\n"
        "`Mcr = (pi/L)·sqrt(EIy·GJ)·sqrt(1 + pi^2·EIw/(L^2·GJ))`. Returns an `LtbResult`.\n"
        "The ends are forks: lateral translation and twist held, lateral slope and warping free. The\n"
        "reference is a positive internal unit moment, so `beta_x` > 0 when the flange it compresses is the\n"
        "larger one and < 0 when it is the smaller (the rule of `Model.add_warping_section`). Worked sign: an\n"
        "I with flanges 300 × 20 and 150 × 12 and a 600 × 10 web over 6 m (beta_x magnitude 0.476 m) gives\n"
        "1598 kN·m with +0.476 (larger flange compressed) and 273 kN·m with -0.476. The answer does not\n"
        "depend on the units or on the size of the rigidities. The band factor's rounding grows as the fourth\n"
        "power of `n_elem`: a cut whose rounding could move the answer by more than 0.1 % (some 2,000\n"
        "elements or more) is refused, naming it. After `n_elem` and the test that the rigidities and length are\n"
        "> 0, a number that is not finite (`beta_x` included) is refused, naming it; numbers so far apart in size\n"
        "that the multiplier is lost in the rounding of the eigenproblem are refused, naming them all.");
