// The system's supernodal Cholesky on the library's analysis: every stored entry of L against a
// dense Cholesky factor of the permuted matrix, zeros above each block's diagonal, and the same
// bits on every run.
#include "supernodal_llt.hpp"

#include <gtest/gtest.h>

#include <cholmod.h>

#include <Eigen/Dense>

#include <algorithm>
#include <cstring>
#include <vector>

#include "cholmod_session.hpp"
#include "frame_fixture.hpp"

namespace ksn::solver {
namespace {

using testing::dense;
using testing::frame_matrix;

/// The factor values of `k` on the library's supernodal analysis, with that analysis's view.
struct Factored {
  std::vector<std::size_t> super, pi, s, px, perm;
  std::vector<double> values;
  sweep::Supernodes view() const {
    return {perm.size(), super.size() - 1, super.data(), pi.data(), s.data(), px.data(), values.data()};
  }
};

Factored factored(const CscMatrix& k) {
  CholmodSession session;
  session.get()->supernodal = CHOLMOD_SUPERNODAL;
  cholmod_sparse view = symmetric_view(k);
  cholmod_factor* l = cholmod_l_analyze(&view, session.get());
  EXPECT_TRUE(l != nullptr && l->is_super);
  const auto copy = [](const void* p, std::size_t count) {
    const auto* from = static_cast<const SuiteSparse_long*>(p);
    return std::vector<std::size_t>(from, from + count);
  };
  Factored f{copy(l->super, l->nsuper + 1), copy(l->pi, l->nsuper + 1), {}, copy(l->px, l->nsuper + 1),
             copy(l->Perm, l->n), {}};
  f.s = copy(l->s, f.pi.back());
  cholmod_l_free_factor(&l, session.get());
  f.values.assign(f.px.back(), -1.0);
  EXPECT_FALSE(supernodal_llt::factor(f.view(), f.perm.data(), k, f.values.data()).has_value());
  return f;
}

TEST(SupernodalLlt, EveryStoredEntryIsTheDenseFactorOfThePermutedMatrix) {
  const CscMatrix k = frame_matrix(7, 6, 6);
  const Factored f = factored(k);
  const Eigen::MatrixXd a = dense(k);
  const auto n = static_cast<Eigen::Index>(k.n());
  Eigen::MatrixXd pap(n, n);
  for (Eigen::Index i = 0; i < n; ++i) {
    for (Eigen::Index j = 0; j < n; ++j) pap(i, j) = a(static_cast<Eigen::Index>(f.perm[i]), static_cast<Eigen::Index>(f.perm[j]));
  }
  const Eigen::MatrixXd l = pap.llt().matrixL();
  std::size_t widest = 0;
  for (std::size_t sn = 0; sn + 1 < f.super.size(); ++sn) {
    const std::size_t k1 = f.super[sn], nscol = f.super[sn + 1] - k1, nsrow = f.pi[sn + 1] - f.pi[sn];
    widest = std::max(widest, nscol);
    for (std::size_t c = 0; c < nscol; ++c) {
      for (std::size_t r = 0; r < nsrow; ++r) {
        const double got = f.values[f.px[sn] + c * nsrow + r];
        if (r < c) {
          EXPECT_EQ(got, 0.0) << "above the diagonal of supernode " << sn;
          continue;
        }
        const double want = l(static_cast<Eigen::Index>(f.s[f.pi[sn] + r]), static_cast<Eigen::Index>(k1 + c));
        EXPECT_NEAR(got, want, 1e-12 * l(static_cast<Eigen::Index>(k1 + c), static_cast<Eigen::Index>(k1 + c)))
            << "supernode " << sn << " row " << r << " column " << c;
      }
    }
  }
  // The top supernode is wide enough for the products it takes to be split into panels.
  EXPECT_GT(widest, 256u);
  EXPECT_EQ(std::memcmp(f.values.data(), factored(k).values.data(), f.values.size() * sizeof(double)), 0);
}

}  // namespace
}  // namespace ksn::solver
