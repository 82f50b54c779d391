// The library's simplicial numeric factorisation, run as its factorisation call runs it but a
// range of rows at a time, with a poll for an interrupt between ranges.
#pragma once

#include <cholmod.h>

namespace ksn::solver {

/// Factors `a` (stored by its upper triangle) numerically on its simplicial analysis `l`, as
/// `cholmod_l_factorize` does and with the same bits, in ranges of rows (each row of L depends on
/// the rows before it only) kept to a few milliseconds each, polling for an interrupt before
/// each. Reports as that call does: the session's status, and `l.minor` at a refused pivot.
void factorize_simplicial_by_rows(cholmod_sparse& a, cholmod_factor& l, cholmod_common* common);

}  // namespace ksn::solver
