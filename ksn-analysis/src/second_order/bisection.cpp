// Critical load multiplier by bisection on the inertia of K_e − KG(N_cte) − λ·KG(N_var).
#include <utility>
#include <variant>

#include "ksn/analysis/buckling.hpp"
#include "ksn/analysis/csc_triplets.hpp"
#include "ksn/analysis/second_order.hpp"
#include "ksn/analysis/static_solve.hpp"
#include "ksn/assembly/geometric.hpp"
#include "refusals.hpp"

namespace ksn::analysis {
namespace {

using second_order_detail::analysis_error;

// Searches for the λ at which the pencil stops being positive definite. The linear solves give
// each bar a mean axial force, and from these the constant and variable geometric matrices are
// assembled as triplets. K and the constant part form fixed values, while the variable part fills
// slots that each probe rewrites before factorizing. All probes share one pencil and one held
// factor. The search needs a stable probe at zero, then doubles an upper bound until a probe is
// unstable and halves the bracket between the two.
std::expected<std::vector<solver::Triplet>, SecondOrderError> geometric_triplets_of(
    const PreparedSystem& sys, std::span<const double> n, double scale) {
  auto kg = assembly::assemble_geometric_stiffness(sys.elements, sys.dof_map, n, sys.frames);
  if (!kg) return std::unexpected(analysis_error(AnalysisError(std::move(kg.error()))));
  return csc_to_triplets(*kg, scale);
}

}  // namespace

// Serves the constant case only, since the error label is fixed; buckling_lambda_search tests the
// variable case itself.
std::expected<std::vector<double>, SecondOrderError> case_axial_forces(
    std::span<const CaseResults> cases, std::size_t n_load_cases, std::size_t position) {
  if (position >= cases.size()) {
    return std::unexpected(
        SecondOrderError{SecondOrderError::CaseOutOfRange{"constant", position, n_load_cases}});
  }
  return mean_axial_forces(cases[position]);
}

std::expected<PencilOutcome, SecondOrderError> flambement_probe(FlambementPencil& pencil, double lambda,
                                                               HeldLdlt& factor) {
  // Slot i belongs to triplet i of kg_var, whose values are stored unscaled: a value of 3 at
  // lambda 2 gives -6. Every slot is written anew, so probes may come in any order of lambda.
  for (std::size_t i = 0; i < pencil.kg_var.size(); ++i) pencil.slots[i] = -pencil.kg_var[i].value * lambda;
  pencil.matrix.refill(pencil.slots);
  if (auto fact = factor.factorize(pencil.matrix.matrix()); !fact) {
    // A singular pencil lies on the stability limit, so it counts as an unstable outcome and
    // bounds the search from above; any other factorization error ends the search.
    if (std::holds_alternative<solver::SolverError::Singular>(fact.error().value)) {
      return PencilOutcome::Unstable;
    }
    return std::unexpected(analysis_error(AnalysisError(std::move(fact.error()))));
  }
  // By Sylvester's law of inertia the negative entries of D are as many as the negative
  // eigenvalues of the pencil, so the first one found settles the outcome.
  for (double d : factor.factor().diagonal()) {
    if (d < 0.0) return PencilOutcome::Unstable;
  }
  return PencilOutcome::Stable;
}

std::expected<LambdaSearch, SecondOrderError> buckling_lambda_search(
    const model::Model& model, std::size_t var_case, std::optional<std::size_t> cte_case,
    const SecondOrderOptions& options) {
  if (auto bad = check_second_order_options(options)) return std::unexpected(std::move(*bad));
  if (auto refused = second_order_detail::refuse_cables(
          model, "the FLAMBEMENT lambda-bisection (K, KG pencil)",
          "a cable-aware geometric stiffness on a converged solve_cable_static state")) {
    return std::unexpected(std::move(*refused));
  }
  auto prepared = second_order_detail::prepare(model);
  if (!prepared) return std::unexpected(std::move(prepared.error()));
  const PreparedSystem& sys = *prepared;
  auto solved = solve_all_cases(sys, model, model.load_cases);
  if (!solved) return std::unexpected(analysis_error(std::move(solved.error())));
  const std::vector<CaseResults>& cases = *solved;

  if (var_case >= cases.size()) {
    return std::unexpected(
        SecondOrderError{SecondOrderError::CaseOutOfRange{"variable", var_case, model.load_cases.size()}});
  }
  const std::vector<double> n_var = mean_axial_forces(cases[var_case]);
  // Without axial force the variable part vanishes and the pencil no longer depends on lambda, so
  // the doubling below could only run to its limit.
  if (second_order_detail::all_zero(n_var)) {
    return std::unexpected(SecondOrderError{SecondOrderError::ZeroAxial{var_case}});
  }
  std::vector<solver::Triplet> triplets = csc_to_triplets(sys.stiffness, 1.0);
  if (cte_case) {
    auto n_cte = case_axial_forces(cases, model.load_cases.size(), *cte_case);
    if (!n_cte) return std::unexpected(std::move(n_cte.error()));
    // The scale -1 enters the constant part as -KG(N_cte), so it joins K among the values that
    // stay fixed over all probes.
    auto kg_cte = geometric_triplets_of(sys, *n_cte, -1.0);
    if (!kg_cte) return std::unexpected(std::move(kg_cte.error()));
    triplets.insert(triplets.end(), kg_cte->begin(), kg_cte->end());
  }
  auto kg_var = geometric_triplets_of(sys, n_var, 1.0);
  if (!kg_var) return std::unexpected(std::move(kg_var.error()));
  // Triplets before this index are fixed and those from it on are slots. The variable entries must
  // therefore come last and in the order of kg_var, which flambement_probe relies on; their zeros
  // only hold the places.
  const std::size_t slot_start = triplets.size();
  for (const solver::Triplet& t : *kg_var) triplets.push_back({t.row, t.col, 0.0});
  auto matrix = SlotMatrix::build(sys.dof_map.n_free, triplets, slot_start);
  if (!matrix) {
    return std::unexpected(analysis_error(AnalysisError(
        assembly::AssemblyError{assembly::AssemblyError::SparseBuild{matrix.error().text}})));
  }
  // Read before kg_var is moved into the pencil on the next line.
  const std::size_t slot_count = kg_var->size();
  FlambementPencil pencil{std::move(*matrix), std::move(*kg_var), std::vector<double>(slot_count)};
  HeldLdlt factor;
  LambdaSearch out;
  const auto probe = [&](double lambda) {
    ++out.probes;
    return flambement_probe(pencil, lambda, factor);
  };

  // At zero only K and the constant part act. If that is already unstable, the bracket has no
  // stable lower end and the constant load is reported instead.
  auto at_zero = probe(0.0);
  if (!at_zero) return std::unexpected(std::move(at_zero.error()));
  if (*at_zero == PencilOutcome::Unstable) {
    return std::unexpected(SecondOrderError{SecondOrderError::NotPositiveDefinite{cte_case}});
  }
  double lo = 0.0;
  double hi = 1.0;
  // Keeps lo at the last stable multiplier. For a critical value of 5.5 the probes at 1, 2 and 4
  // are stable and 8 is not, which leaves the bracket 4 to 8. The limit is tested after doubling,
  // so with lambda_max 100 the last value probed is 64.
  while (true) {
    auto outcome = probe(hi);
    if (!outcome) return std::unexpected(std::move(outcome.error()));
    if (*outcome == PencilOutcome::Unstable) break;
    lo = hi;
    hi = 2.0 * hi;
    if (hi > options.lambda_max) {
      return std::unexpected(SecondOrderError{SecondOrderError::NoInertiaFlip{options.lambda_max}});
    }
  }
  // Keeps lo stable and hi unstable. From 4 to 8 with a critical value of 5.5, the probe at 6
  // lowers hi and the one at 5 raises lo; a tolerance of 0.2 then stops at 5.5, as 1 <= 1.2. The
  // tests of mid against both ends stop the loop once no double lies between them, however small
  // the tolerance.
  while (true) {
    const double mid = (hi + lo) * 0.5;
    out.lambda = mid;
    if (hi - lo <= options.lambda_tol_rel * hi || mid <= lo || mid >= hi) break;
    auto outcome = probe(mid);
    if (!outcome) return std::unexpected(std::move(outcome.error()));
    (*outcome == PencilOutcome::Unstable ? hi : lo) = mid;
  }
  out.analyses = factor.analyses();
  return out;
}

std::expected<double, SecondOrderError> buckling_lambda_bisection(
    const model::Model& model, std::size_t var_case, std::optional<std::size_t> cte_case,
    const SecondOrderOptions& options) {
  auto search = buckling_lambda_search(model, var_case, cte_case, options);
  if (!search) return std::unexpected(std::move(search.error()));
  return search->lambda;
}

}  // namespace ksn::analysis
