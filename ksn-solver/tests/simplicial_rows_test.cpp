// The library's simplicial factorisation run by ranges of rows: the factor, the status and the
// refused column of the library's own call, bit for bit.
#include "simplicial_rows.hpp"

#include <gtest/gtest.h>

#include <cholmod.h>

#include <cstring>
#include <vector>

#include "cholmod_session.hpp"
#include "frame_fixture.hpp"

namespace ksn::solver {
namespace {

/// A simplicial analysis of `k`, factored by the library's call or by ranges of rows.
cholmod_factor* factored(const CscMatrix& k, CholmodSession& session, bool by_rows) {
  session.get()->supernodal = CHOLMOD_SIMPLICIAL;
  cholmod_sparse view = symmetric_view(k);
  cholmod_factor* l = cholmod_l_analyze(&view, session.get());
  EXPECT_TRUE(l != nullptr && !l->is_super);
  if (by_rows) {
    factorize_simplicial_by_rows(view, *l, session.get());
  } else {
    cholmod_l_factorize(&view, l, session.get());
  }
  return l;
}

TEST(SimplicialRows, GivesTheLibrarysFactorBitForBit) {
  // 1,080 equations: several ranges of rows. The second matrix has a negative pivot part way.
  std::vector<Triplet> sound = testing::frame_triplets(30, 3, 2);
  std::vector<Triplet> broken = sound;
  broken.push_back({6 * 100 + 2, 6 * 100 + 2, -1e6});
  for (const auto& triplets : {sound, broken}) {
    const CscMatrix k = CscMatrix::from_triplets(1080, 1080, triplets).value();
    CholmodSession ours_session, library_session;
    cholmod_factor* ours = factored(k, ours_session, true);
    cholmod_factor* library = factored(k, library_session, false);
    EXPECT_EQ(ours_session.get()->status, library_session.get()->status);
    EXPECT_EQ(ours->minor, library->minor);
    if (library->minor == library->n) {
      const auto* p = static_cast<const SuiteSparse_long*>(library->p);
      const auto* nz = static_cast<const SuiteSparse_long*>(library->nz);
      const auto* our_p = static_cast<const SuiteSparse_long*>(ours->p);
      for (std::size_t j = 0; j < k.n(); ++j) {
        ASSERT_EQ(static_cast<const SuiteSparse_long*>(ours->nz)[j], nz[j]) << j;
        const auto count = static_cast<std::size_t>(nz[j]);
        EXPECT_EQ(std::memcmp(static_cast<const SuiteSparse_long*>(ours->i) + our_p[j],
                              static_cast<const SuiteSparse_long*>(library->i) + p[j], count * sizeof(SuiteSparse_long)),
                  0)
            << "rows of column " << j;
        EXPECT_EQ(std::memcmp(static_cast<const double*>(ours->x) + our_p[j],
                              static_cast<const double*>(library->x) + p[j], count * sizeof(double)),
                  0)
            << "values of column " << j;
      }
    } else {
      EXPECT_LT(library->minor, library->n);
    }
    cholmod_l_free_factor(&ours, ours_session.get());
    cholmod_l_free_factor(&library, library_session.get());
  }
}

}  // namespace
}  // namespace ksn::solver
