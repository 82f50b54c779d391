// Display texts of the solver errors.
#include "ksn/solver/solver_error.hpp"

#include <gtest/gtest.h>

namespace ksn::solver {
namespace {

// The contexts hold braces, as in "r = {}", and must come out unchanged, so a context can't be
// used as a format string itself.
TEST(SolverError, EachVariantPrintsItsContextVerbatim) {
  struct Case {
    SolverError error;
    // The whole message, compared exactly: a change of wording or punctuation in the error texts
    // has to be made here too.
    const char* text;
  };
  // Two variants appear with and without a location. Given "at node 12, rz", the first ends in
  // "unrestrained DOF at node 12, rz", while the 40 beside it is not printed; without one, no
  // trailing space or comma may remain.
  const Case cases[] = {
      {{SolverError::NotPositiveDefinite{"Numeric(NonPositivePivot { index: 17 })"}},
       "matrix not positive-definite (Numeric(NonPositivePivot { index: 17 })); check for a mechanism / "
       "unrestrained DOF"},
      {{SolverError::NotPositiveDefinite{"Numeric(NonPositivePivot { index: 17 })", 40, "at node 12, rz"}},
       "matrix not positive-definite (Numeric(NonPositivePivot { index: 17 })); check for a mechanism / "
       "unrestrained DOF at node 12, rz"},
      {{SolverError::NonFiniteSolution{"load case 3"}},
       "non-finite solution (load case 3); the system is near-singular or an input is degenerate/infinite"},
      {{SolverError::NearSingular{"r = {}"}},
       "near-singular system (r = {}); the model is under-restrained (a near-mechanism) and the solution is "
       "unreliable"},
      {{SolverError::NearSingular{"r = {}", "at node 4, dy"}},
       "near-singular system (r = {}); the model is under-restrained (a near-mechanism) and the solution is "
       "unreliable, largest residual at node 4, dy"},
      {{SolverError::Singular{"LDLT pivot exactly zero or non-finite: ZeroPivot { index: 3 }"}},
       "singular matrix (LDLT pivot exactly zero or non-finite: ZeroPivot { index: 3 }); LDLT hit an exactly "
       "zero pivot \u2014 evaluate at a perturbed shift or fix the model"},
      {{SolverError::Backend{"OutOfMemory"}}, "solver backend failure (OutOfMemory)"},
  };
  // EXPECT rather than ASSERT, so one wrong text does not hide mismatches in the cases after it.
  for (const auto& c : cases) EXPECT_EQ(c.error.message(), c.text);
}

}  // namespace
}  // namespace ksn::solver
