// The Python `GeneralizedStress` class: a declared CONTRG generalized stress — a named
// linear combination of the six internal forces plus a constant, weights varying along a bar.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "api/contrg_variation.hpp"
#include "api/debug_text.hpp"
#include "core/declare.hpp"

namespace ksn::py {

/// What a Python `GeneralizedStress` holds: its own copy of the variation.
struct PyGeneralizedStress {
  // Stored as given; nothing here compares it with the ids of other stresses, so duplicates are
  // possible.
  std::int64_t id = 0;
  // No model is at hand when the object is built, so a bar that does not exist is not noticed
  // here.
  std::int64_t bar = 0;
  // Held by value, so the stress does not depend on the Python variation object it was made from.
  model::ContrgVariation variation;
  // Empty when the script gave no name, which is distinct from an empty string.
  std::optional<std::string> name;
};

}  // namespace ksn::py

// Used at global scope, which is why the namespace is closed after the struct and opened again
// below.
KSN_PY_PAYLOAD(ksn::py::PyGeneralizedStress, GeneralizedStress)

namespace ksn::py {

namespace {

// Takes its arguments by value and moves them into the payload in field order. It has no error
// path, so any combination of id, bar and variation is accepted.
PyGeneralizedStress new_generalized_stress(std::int64_t id, std::int64_t bar, PyContrgVariation variation,
                                           std::optional<std::string> name) {
  return PyGeneralizedStress{id, bar, std::move(variation.value), std::move(name)};
}

std::int64_t stress_id(const PyGeneralizedStress& self) { return self.id; }
std::int64_t stress_bar(const PyGeneralizedStress& self) { return self.bar; }
std::optional<std::string> stress_name(const PyGeneralizedStress& self) { return self.name; }
// Wraps a fresh copy, so the returned object is separate from the one held here.
PyContrgVariation stress_variation(const PyGeneralizedStress& self) { return PyContrgVariation{self.variation}; }

// Passes xx on without a range check. The stress at that station is the six forces times their
// coefficients, plus the constant: with [1, 0, 0, 0, 2, 0, 5], N = 10 and My = 3 it is 10 + 6 + 5
// = 21.
model::ContrgStation stress_coeffs_at(const PyGeneralizedStress& self, double xx) {
  return self.variation.resolve(xx);
}

// Returns a view, so the text behind kind() must outlive this call.
std::string_view stress_kind(const PyGeneralizedStress& self) { return self.variation.kind(); }

// Shows only the kind of the variation, not its coefficients, so two different stresses can print
// alike. The view is turned into a std::string first because it cannot be appended with +
// directly.
std::string stress_text(const PyGeneralizedStress& self) {
  return "GeneralizedStress(id=" + std::to_string(self.id) + ", bar=" + std::to_string(self.bar) +
         ", name=" + optional_text_repr(self.name) + ", variation=" + std::string(self.variation.kind()) + ")";
}

// Each entry ties a Python name to one of the functions above, which must therefore be declared
// before it.
constexpr Member stress_members[] = {
    property<"GeneralizedStress.id", stress_id>("CONTRG number / id."),
    property<"GeneralizedStress.bar", stress_bar>("Bar the coefficients apply to."),
    property<"GeneralizedStress.name", stress_name>("Optional title."),
    property<"GeneralizedStress.variation", stress_variation>("The along-bar coefficient variation."),
    method<"GeneralizedStress.coeffs_at(xx)", stress_coeffs_at>(
        "Resolve the `[cfn, cfty, cftz, cfmx, cfmy, cfmz, cst]` station at the relative abscissa\n"
        "`xx ∈ [0,1]` (delegates to the variation). Feed the first 6 + the last to\n"
        "`Results.generalized_stress_at`."),
    method<"GeneralizedStress.kind()", stress_kind>("The along-bar variation name (`\"cte\"` / `\"lin\"` / `\"para\"`)."),
};

}  // namespace

}  // namespace ksn::py

// Designated initialisers must follow the declaration order of the struct's fields, so a new entry
// cannot be put just anywhere in this list.
KSN_PY_CLASS(GeneralizedStress) = ksn::py::class_def<ksn::py::PyGeneralizedStress>({
    .name = "GeneralizedStress",
    .doc = "A user-declared **generalized stress** (`kestrane.GeneralizedStress`, CONTRG): a named linear\n"
           "combination of the six internal forces (+ constant) whose coefficients may vary along the bar. Pure\n"
           "post-processing — evaluated at study sections like [`StudySpec`]. Build via\n"
           "`GeneralizedStress(id, bar, variation, name=None)`; resolve a station with\n"
           "[`GeneralizedStress.coeffs_at`].",
    .members = ksn::py::stress_members,
    .constructor = ksn::py::constructor<"GeneralizedStress(id, bar, variation, name=None)",
                                        ksn::py::new_generalized_stress>(),
    .repr = ksn::py::text_slot<ksn::py::stress_text>(),
});
