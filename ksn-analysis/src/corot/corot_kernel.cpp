// The kernel operations of the co-rotational analysis: element states at a displacement,
// the residual and the tangent on the fixed pattern. Sequential element loops.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <stdexcept>
#include <variant>

#include "ksn/analysis/corot_solve.hpp"
#include "moment_load.hpp"

namespace ksn::analysis {

// Evaluates the elements at a trial displacement and derives from their states the residual, its
// convergence test, and the tangent that is factorized and solved with. The states come out in the
// order of `model.elements`, and both the residual and the tangent pair them with elements by
// index, so that order must be kept. The first element that refuses its displacement ends the
// evaluation with its bar. The tangent overwrites the model's triplet values in place, and a solve
// needs a factor held from an earlier factorization.
std::expected<std::vector<elements::CorotElementState>, CorotError::ElementFailure>
corot_element_states(const CorotModel& model, std::span<const double> u, std::span<double> full) {
  // `full` has six components per node, so component 1 of node 2 sits at 13; `u` holds only the
  // free ones, found through their equation number. A blocked component has no equation and is set
  // to zero.
  for (std::size_t j = 0; j < model.n_full; ++j) {
    const auto& eq = model.dofs.eq[j];
    full[j] = eq ? u[*eq] : 0.0;
  }
  std::vector<elements::CorotElementState> states;
  states.reserve(model.elements.size());
  for (const elements::CorotElement& el : model.elements) {
    elements::Vec12 d;
    std::copy_n(full.begin() + static_cast<std::ptrdiff_t>(6 * el.n1), 6, d.begin());
    std::copy_n(full.begin() + static_cast<std::ptrdiff_t>(6 * el.n2), 6, d.begin() + 6);
    auto response = elements::corot_element_response(el, d);
    if (!response) return std::unexpected(CorotError::ElementFailure{el.bar, response.error()});
    states.push_back(*response);
  }
  return states;
}

// Computes r = p - internal force on the free components. `force_full` also keeps the sums at
// blocked components, which enter neither `r` nor the residual norms. Forces (components 0 to 2)
// and moments (3 to 5) get separate norms, since their units differ.
ResidualNorms corot_residual(const CorotModel& model,
                             std::span<const elements::CorotElementState> states,
                             std::span<const double> p, std::span<double> force_full,
                             std::span<double> r) {
  // The copy of `p` into `r` below writes p.size() entries, so a longer load would run past the
  // end of `r`.
  if (p.size() != r.size()) throw std::logic_error("corot_residual: load and residual lengths differ");
  std::fill(force_full.begin(), force_full.end(), 0.0);
  const std::size_t n = std::min(states.size(), model.elements.size());
  // The element end forces before assembly: what the assembled sums are rounded against, so
  // the scale does not vanish where they cancel.
  ResidualNorms out;
  out.part_floor = model.force_floor;
  for (std::size_t i = 0; i < n; ++i) {
    const elements::CorotElement& el = model.elements[i];
    for (std::size_t k = 0; k < 6; ++k) {
      force_full[6 * el.n1 + k] += states[i].force[k];
      force_full[6 * el.n2 + k] += states[i].force[6 + k];
    }
    for (std::size_t k = 0; k < 12; ++k) {
      const double a = std::abs(states[i].force[k]);
      // k runs over both ends: 7 is a force component of the second end (7 % 6 = 1), 10 a moment
      // component (10 % 6 = 4).
      double& scale = out.part_scale[k % 6 < 3 ? 0 : 1];
      if (a > scale) scale = a;
    }
  }
  std::copy(p.begin(), p.end(), r.begin());
  for (std::size_t j = 0; j < model.n_full; ++j) {
    if (const auto& eq = model.dofs.eq[j]) {
      const std::size_t kind = j % 6 < 3 ? 0 : 1;
      r[*eq] -= force_full[j];
      // Assembled sums and applied loads raise the scale too: two element ends of 40 each adding
      // up to 80 at a node make it at least 80.
      for (const double a : {std::abs(force_full[j]), std::abs(p[*eq])}) {
        if (a > out.part_scale[kind]) out.part_scale[kind] = a;
      }
      if (const double a = std::abs(r[*eq]); a > out.part_residual[kind]) out.part_residual[kind] = a;
    }
  }
  // Keeps the scale above zero when a kind carries no force or load at all.
  for (double& scale : out.part_scale) scale = std::max(scale, DBL_MIN);
  out.residual = std::max(out.part_residual[0], out.part_residual[1]);
  out.scale = std::max(out.part_scale[0], out.part_scale[1]);
  return out;
}

// Each kind must meet its own tolerance, and the pair reported is that of the larger ratio. With
// tol_rel 1e-8, scales 1e5 and 1e3 and the other bounds smaller, the tolerances are 1e-3 and 1e-5;
// residuals 5e-4 and 2e-5 give ratios 0.5 and 2, so the moments fail and are reported despite the
// smaller number.
ResidualTest corot_residual_test(const ResidualNorms& norms, double tol_rel, double tol_abs) {
  ResidualTest out{true, 0.0, 0.0};
  // Below any possible ratio, so the first kind is recorded even when its residual is zero.
  double worst = -1.0;
  for (std::size_t kind = 0; kind < 2; ++kind) {
    const double tol = std::max({tol_rel * norms.part_scale[kind], tol_abs, norms.part_floor[kind]});
    const double residual = norms.part_residual[kind];
    out.met = out.met && residual <= tol;
    if (const double ratio = residual / tol; ratio > worst) {
      worst = ratio;
      out.residual = residual;
      out.tol = tol;
    }
  }
  return out;
}

std::expected<CorotTangent, CorotError> corot_symmetric_tangent(
    CorotModel& model, std::span<const elements::CorotElementState> states,
    std::span<const double> u, double lambda) {
  const std::size_t n = std::min(states.size(), model.scatter.size());
  for (std::size_t i = 0; i < n; ++i) {
    const elements::Mat12& k = states[i].tangent;
    for (const CorotScatter& s : model.scatter[i]) {
      // Averages the mirrored entries, 4 and 6 giving 5, because the LDLT factorization takes a
      // symmetric matrix. Assigning rather than adding replaces the value of the previous
      // iteration without a clearing pass.
      model.triplets[s.triplet].value = (k(s.a, s.b) + k(s.b, s.a)) / 2.0;
    }
  }
  std::vector<MomentSkew> skew = write_moment_load_stiffness(model, u, lambda);
  auto matrix = solver::CscMatrix::from_triplets(model.n_free, model.n_free, model.triplets);
  if (!matrix) {
    return std::unexpected(AnalysisError(
        assembly::AssemblyError{assembly::AssemblyError::SparseBuild{matrix.error().text}}));
  }
  return CorotTangent{std::move(*matrix), std::move(skew)};
}

// The first call analyzes the pattern and factorizes; later calls reuse the analysis and redo only
// the numbers, which relies on the sparsity pattern staying fixed. If the first numeric
// factorization fails, no factor is held, so the next call analyzes again and the count rises once
// more.
std::expected<void, solver::SolverError> factorize_tangent(TangentFactor& held,
                                                           const CorotTangent& k) {
  // Set ahead of the early return, so that the reuse path updates it as well.
  held.skew = k.skew;
  const solver::CscMatrix& tangent = k.matrix;
  if (held.symbolic && held.factor) return held.factor->refactorize(*held.symbolic, tangent);
  auto symbolic = solver::LdltSymbolic::analyze(tangent);
  if (!symbolic) return std::unexpected(std::move(symbolic.error()));
  ++held.symbolic_analyses;
  held.symbolic = std::move(*symbolic);
  auto factor = solver::LdltFactor::factorize(*held.symbolic, tangent);
  if (!factor) return std::unexpected(std::move(factor.error()));
  held.factor = std::move(*factor);
  return {};
}

bool is_singular_pivot(const solver::SolverError& error) {
  return std::holds_alternative<solver::SolverError::Singular>(error.value);
}

// Solves in the workspace block, whose earlier content is overwritten, and returns a copy that
// later solves leave alone. The block may be longer than `rhs`; only its leading rhs.size()
// entries are filled and returned.
std::vector<double> solve_with_tangent(const TangentFactor& held, std::span<const double> rhs,
                                       CorotWorkspace& workspace) {
  if (!held.factor || workspace.solve_block.size() < rhs.size()) {
    throw std::logic_error("solve_with_tangent: no factor held or the block is too short");
  }
  std::vector<double>& block = workspace.solve_block;
  std::copy(rhs.begin(), rhs.end(), block.begin());
  solve_tangent_in_place(held, block);
  return {block.begin(), block.begin() + static_cast<std::ptrdiff_t>(rhs.size())};
}

}  // namespace ksn::analysis
