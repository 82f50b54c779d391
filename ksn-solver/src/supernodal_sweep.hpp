// Forward and backward substitution through a supernodal factor in plain loops, without BLAS.
// Narrow blocks of right-hand sides take this path: their work is reading the factor once, where
// BLAS gains nothing, and it lets concurrent solves run side by side instead of queueing on the
// BLAS lock. Each column's arithmetic is the same whatever the other columns of its block.
#pragma once

#include <cstddef>
#include <vector>

namespace ksn::solver::sweep {

/// Blocks of at most this many columns are solved by the sweeps.
inline constexpr std::size_t kSweepColumns = 4;

/// A read-only view of a supernodal factor in the layout shared by CHOLMOD and the LDL^T kernel:
/// supernode s holds the permuted columns [`first_col[s]`, `first_col[s + 1]`) and the rows
/// `rows[row_start[s]]` ... (its own columns first), its values the dense column-major block at
/// `values + value_start[s]`, one row per listed row.
struct Supernodes {
  std::size_t n = 0;
  std::size_t count = 0;
  const std::size_t* first_col = nullptr;
  const std::size_t* row_start = nullptr;
  const std::size_t* rows = nullptr;
  const std::size_t* value_start = nullptr;
  const double* values = nullptr;
};

/// Whether L has a unit diagonal (LDL^T) or carries its pivots on its diagonal (LL^T).
enum class Diagonal { Unit, Stored };

/// Y = L^-1 Y for each of the `ncols` (at most `kSweepColumns`) columns of the column-major block
/// `y` (n rows, permuted order).
void forward(const Supernodes& s, Diagonal diagonal, double* y, std::size_t ncols);

/// Y = L^-T Y for each of the `ncols` (at most `kSweepColumns`) columns of the column-major block
/// `y` (n rows, permuted order).
void backward(const Supernodes& s, Diagonal diagonal, double* y, std::size_t ncols);

/// The `ncols` columns of the column-major block `block` (n rows) in the factor's permuted order:
/// row k of the result is row `perm[k]` of the block.
std::vector<double> gather_permuted(const std::size_t* perm, const double* block, std::size_t n, std::size_t ncols);

/// Writes the permuted block `y` back into `block` in the original row order.
void scatter_permuted(const std::size_t* perm, const double* y, double* block, std::size_t n, std::size_t ncols);

}  // namespace ksn::solver::sweep
