// Linear programmes of the norm optimiser: the standard-form encoding of the L1, Linf and
// zero objectives over split unknowns x = x+ − x−, and the dense two-phase tableau simplex
// with Dantzig's entering rule (Bland's after a run of degenerate pivots), a basic-index tie
// rule and a pivot cap per phase.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "ksn/analysis/optim_records.hpp"

namespace ksn::analysis {

/// The cost of a programme: zero, or Σ w (x+ + x−), or the Linf bound t.
struct LpObjective {
  enum class Kind : std::uint8_t { Zero, L1, Linf };
  Kind kind = Kind::Zero;
  /// The n scaled weights (L1, Linf).
  std::vector<double> weights;
};

/// minimise cost · z subject to rows · z = rhs, z >= 0, every rhs >= 0.
///
/// Columns: x+ (n), x− (n), t (Linf only), one slack per inequality row, then two slacks per
/// unknown (Linf only). Rows: the equality rows, the inequality rows, then per unknown the
/// rows w x <= t and −w x <= t (Linf only).
struct StandardLp {
  std::size_t ncol = 0;
  /// m dense rows of `ncol` values.
  std::vector<std::vector<double>> rows;
  std::vector<double> rhs;
  std::vector<double> cost;
  std::vector<RowOrigin> origins;
  /// Per row, the slack column that is +1 in it (a less-or-equal row whose sign was kept):
  /// the row starts feasible on it. None for equality rows and negated rows.
  std::vector<std::optional<std::size_t>> slack;
};

/// The optimum of a programme.
struct LpSolution {
  /// One per structural column.
  std::vector<double> primal;
  /// One per row.
  std::vector<double> duals;
  double objective = 0.0;
  /// Pivots of each phase.
  std::size_t phase1_pivots = 0;
  std::size_t phase2_pivots = 0;
  /// The final basis: the basic column of each row (artificial columns numbered from ncol).
  std::vector<std::size_t> basis;
};

/// @brief The standard form of the scaled problem for `objective`.
StandardLp encode_norm_lp(std::size_t n, std::span<const ConstraintRow> equalities,
                          std::span<const ConstraintRow> inequalities, const LpObjective& objective);

/// @brief x_i = z_i − z_(n+i), i < n.
std::vector<double> decode_split(std::span<const double> primal, std::size_t n);

/// The simplex tableau: m rows of ncol + m + 1 entries (structural columns, one artificial
/// column per row, the rhs last) and the basic column of each row.
struct Tableau {
  std::size_t ncol = 0;
  std::vector<std::vector<double>> rows;
  std::vector<std::size_t> basis;

  /// The programme's rows, each with its +1 slack basic where it has one, else its artificial.
  static Tableau of(const StandardLp& lp);
  std::size_t m() const { return rows.size(); }
  std::size_t rhs_index() const { return ncol + rows.size(); }
};

/// @brief Pivots allowed per phase: 100 (ncol + 2m) + 200.
std::size_t simplex_pivot_cap(std::size_t ncol, std::size_t m);

/// @brief The leaving row for entering column j: the smallest ratio among rows with an entry
/// above 1e-11, near-ties (relative 1e-11) to the row whose basic column is smallest; absent
/// when no row qualifies.
std::optional<std::size_t> simplex_leaving_row(const Tableau& t, std::size_t j);

/// @brief Divides row `row` by its entry in column j and eliminates column j from every other
/// row whose entry there is not exactly 0; j becomes the row's basic column.
void simplex_pivot(Tableau& t, std::size_t row, std::size_t j);

/// @brief One simplex phase on the first `n_candidates` columns with `cost` over them. The
/// entering column is the most negative reduced cost; after 50 degenerate pivots in a row it is
/// the first negative one (Bland's rule, which cannot cycle) until a pivot moves the vertex.
/// @param[in] structural_only only columns below `ncol` may enter
/// @param[in] cap the pivots allowed (a solve gives each phase `simplex_pivot_cap`)
/// @return the pivot count, or `PivotCap` named `name` when the cap is reached
std::expected<std::size_t, OptimError> simplex_phase(Tableau& t, std::span<const double> cost,
                                                     std::size_t n_candidates, bool structural_only,
                                                     std::string_view name, std::size_t cap);

/// @brief Phase 1 on the artificial columns, drive-out, phase 2 on the programme's cost.
/// @return the optimum, `Infeasible` with the rows left with a positive artificial, or
/// `PivotCap` of either phase
std::expected<LpSolution, OptimError> solve_lp_two_phase(const StandardLp& lp);

/// @brief Recomputes `solution`'s primal values, duals and objective from its final basis and
/// the programme's own columns (a fresh LU of the basis matrix with one step of refinement),
/// free of the rounding the tableau gathered pivot after pivot.
/// @return false, leaving `solution` as it was, when the basis matrix is singular
bool refine_lp_solution(const StandardLp& lp, LpSolution& solution);

}  // namespace ksn::analysis
