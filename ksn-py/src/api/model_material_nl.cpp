// `Model.solve_material_nl`: the material-nonlinear solve of the model's single load case
// with its fibre bars as force-based elements.
#include "api/model_methods.hpp"
#include "ksn/text/format.hpp"

namespace ksn::py {

// The prefix is added when the text is asked for, so the failure keeps the engine's error whole.
std::string MaterialNlFailure::message() const {
  return text::format("material-NL analysis failed: {}", error.message());
}

namespace model_api {

// A failed solve is returned as a value rather than raised here.
std::expected<PyMaterialNlResults, MaterialNlFailure> solve_material_nl(
    const PyModel& self, Omittable<std::uint64_t> max_iterations, Omittable<Unchecked> tol_rel,
    Omittable<Unchecked> tol_abs, Omittable<std::uint64_t> substeps, Omittable<std::uint64_t> max_backtracks) {
  fiber::MaterialNlOptions options;
  // A call giving just substeps=4 runs with 60 iterations, 1e-10, 0.0, 4 substeps and 40
  // backtracks.
  options.max_iterations = max_iterations.value_or(60);
  options.tol_rel = tol_rel.value_or(1e-10);
  options.tol_abs = tol_abs.value_or(0.0);
  options.substeps = substeps.value_or(1);
  options.max_backtracks = max_backtracks.value_or(40);
  // The fibre specs go in the order in which `add_fiber_bar` and `add_fiber_hinge` appended them.
  auto solved = fiber::material_nl_solve(self.record, self.fiber_specs, options);
  if (!solved) return std::unexpected(MaterialNlFailure{std::move(solved.error())});
  return PyMaterialNlResults{std::move(*solved)};
}

}  // namespace model_api

}  // namespace ksn::py
