// Linear buckling: the linear static solve of every case, the dense stiffness and the dense
// geometric stiffness of the reference axial forces, and the pencil KG x = mu K x whose
// eigenvalues above the rounding floor give the critical multipliers 1/mu.
#include "ksn/analysis/buckling.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>

#include "dense_system.hpp"
#include "ksn/analysis/dense_eigen.hpp"
#include "ksn/analysis/static_solve.hpp"
#include "ksn/assembly/geometric.hpp"
#include "ksn/solver/blas_buffer.hpp"
#include "ksn/solver/dense_copy.hpp"
#include "ksn/text/format.hpp"

namespace ksn::analysis {

namespace {

using detail::unsupported;

/// K and KG, the factor of K and the reduced pencil; the vectors and the eigen solver's work
/// matrix besides when the modes are wanted.
constexpr std::uint64_t kValuesMatricesHeld = 4;

/// The static solve of every case, once the dense matrices of the pencil (`held` of them) are
/// known to fit: the sizing comes before the solve, whose work it would throw away.
std::expected<SolvedSystem, AnalysisError> solved_system(const model::Model& model, std::uint64_t held) {
  // Refused before validation: a catenary has no place in a linear eigenproblem.
  if (!model.cables.empty()) {
    return std::unexpected(AnalysisError(AnalysisError::CablesRejected{
        "the linear buckling pencil (K, KG)",
        "a cable-aware geometric stiffness on a converged solve_cable_static state"}));
  }
  auto numbered = detail::numbered_model(model);
  if (!numbered) return std::unexpected(std::move(numbered.error()));
  // The decomposition's LAPACK maps the BLAS work buffer: mapped first, the pencil is sized
  // against the room it leaves, and sized again against what the static solve keeps.
  solver::reserve_blas_buffer();
  const std::uint64_t n = numbered->second.n_free;
  detail::require_dense_room(n, held);
  auto solved = solve_static_system(model);
  if (solved) detail::require_dense_room(n, held);
  return solved;
}

std::expected<Eigen::MatrixXd, AnalysisError> dense_geometric(const PreparedSystem& sys, const CaseResults& c) {
  const std::vector<double> n = mean_axial_forces(c);
  auto kg = assembly::assemble_geometric_stiffness(sys.elements, sys.dof_map, n, sys.frames);
  if (!kg) return std::unexpected(AnalysisError(std::move(kg.error())));
  return solver::to_dense(*kg);
}

AnalysisError case_out_of_range(const char* role, std::size_t index) {
  return unsupported(text::format("buckling: {} load case {} out of range", role, index));
}

}  // namespace

std::vector<double> mean_axial_forces(const CaseResults& c) {
  std::vector<double> n;
  n.reserve(c.bar_forces.size());
  for (const BarForces& f : c.bar_forces) n.push_back(mean_axial_force(f.f_local));
  return n;
}

double buckling_eigenvalue_floor(std::span<const double> values) {
  double largest = 0.0;
  for (const double mu : values) {
    if (std::isfinite(mu)) largest = std::max(largest, std::abs(mu));
  }
  return 1e-9 * largest;
}

std::vector<double> buckling_factors(std::span<const double> values) {
  const double floor = buckling_eigenvalue_floor(values);
  std::vector<double> out;
  for (const double mu : values) {
    if (mu > floor) out.push_back(1.0 / mu);
  }
  return out;
}

std::vector<double> normalize_mode_to_crest(std::span<const double> v, const assembly::DofMap& dofs) {
  std::size_t crest = 0;
  for (std::size_t i = 1; i < v.size(); ++i) {
    if (std::abs(v[i]) > std::abs(v[crest])) crest = i;
  }
  std::vector<double> shape(6 * dofs.n_nodes, 0.0);
  for (std::size_t k = 0; k < shape.size(); ++k) {
    if (const auto& e = dofs.eq[k]) shape[k] = v[*e] / v[crest];
  }
  return shape;
}

std::vector<BucklingMode> collect_buckling_modes(std::span<const double> values, const Eigen::MatrixXd& vectors,
                                                 const assembly::DofMap& dofs) {
  const std::size_t pairs = std::min(values.size(), static_cast<std::size_t>(vectors.cols()));
  const double floor = buckling_eigenvalue_floor(values.first(pairs));
  std::vector<BucklingMode> modes;
  for (std::size_t i = 0; i < pairs; ++i) {
    if (!(values[i] > floor)) continue;
    const auto col = vectors.col(static_cast<Eigen::Index>(i));
    const std::vector<double> v(col.data(), col.data() + col.size());
    modes.push_back(BucklingMode{1.0 / values[i], normalize_mode_to_crest(v, dofs), false});
  }
  return modes;
}

std::expected<std::vector<double>, AnalysisError> buckling_loads(const model::Model& model,
                                                                 std::size_t ref_case) {
  auto solved = solved_system(model, kValuesMatricesHeld);
  if (!solved) return std::unexpected(std::move(solved.error()));
  if (ref_case >= solved->cases.size()) {
    return std::unexpected(unsupported(text::format("buckling: reference load case {} out of range", ref_case)));
  }
  const Eigen::MatrixXd k = solver::to_dense(solved->system.stiffness);
  auto kg = dense_geometric(solved->system, solved->cases[ref_case]);
  if (!kg) return std::unexpected(std::move(kg.error()));
  std::optional<std::vector<double>> mu = generalized_eigenvalues(*kg, k);
  if (!mu) return std::unexpected(unsupported("buckling: stiffness matrix not positive-definite"));
  std::vector<double> factors = buckling_factors(*mu);
  std::stable_sort(factors.begin(), factors.end());
  return factors;
}

std::expected<std::vector<BucklingMode>, AnalysisError> buckling_modes(const model::Model& model,
                                                                       std::optional<std::size_t> cte_case,
                                                                       std::size_t var_case) {
  auto solved = solved_system(model, detail::kDenseMatricesHeld);
  if (!solved) return std::unexpected(std::move(solved.error()));
  const std::vector<CaseResults>& cases = solved->cases;
  if (var_case >= cases.size()) return std::unexpected(case_out_of_range("variable", var_case));
  const std::vector<double> n_var = mean_axial_forces(cases[var_case]);
  // A NaN counts as an axial force: only exact zeros leave nothing to amplify.
  if (std::ranges::all_of(n_var, [](double n) { return n == 0.0; })) {
    return std::unexpected(unsupported(text::format(
        "buckling: variable load case {} produces zero axial force in every bar — there is no geometric "
        "stiffness to amplify (NOTE: the legacy solver substitutes a uniform unit compression here; kestrane "
        "rejects by design — pass an explicit non-zero reference case)",
        var_case)));
  }
  Eigen::MatrixXd b = solver::to_dense(solved->system.stiffness);
  if (cte_case) {
    if (*cte_case >= cases.size()) return std::unexpected(case_out_of_range("constant", *cte_case));
    auto kg_cte = dense_geometric(solved->system, cases[*cte_case]);
    if (!kg_cte) return std::unexpected(std::move(kg_cte.error()));
    b -= *kg_cte;
  }
  auto kg_var = dense_geometric(solved->system, cases[var_case]);
  if (!kg_var) return std::unexpected(std::move(kg_var.error()));
  std::optional<EigenPairs> pairs = generalized_eigenpairs(*kg_var, b);
  if (!pairs) {
    if (!cte_case) return std::unexpected(unsupported("buckling: stiffness matrix not positive-definite"));
    return std::unexpected(unsupported(text::format(
        "buckling: K − KG(constant case {}) is not positive-definite — the structure is already unstable "
        "under the constant state alone",
        *cte_case)));
  }
  std::vector<BucklingMode> modes = collect_buckling_modes(pairs->values, pairs->vectors, solved->system.dof_map);
  std::stable_sort(modes.begin(), modes.end(),
                   [](const BucklingMode& a, const BucklingMode& c) { return a.factor < c.factor; });
  return modes;
}

}  // namespace ksn::analysis
