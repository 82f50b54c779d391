// The library's simplicial numeric stage by ranges of rows: the permuted upper triangle it
// factors is formed as its own call forms it, then each range of rows is one incremental call.
#include "simplicial_rows.hpp"

#include <algorithm>
#include <chrono>
#include <cstddef>

#include "ksn/util/interrupt.hpp"

namespace ksn::solver {
namespace {

/// How long one range of rows may take before the next range is made smaller.
constexpr auto kRangeTime = std::chrono::milliseconds(10);

/// The permuted matrix the library factors, and the growth setting it changes for the call;
/// both put back whatever way the factorisation ends.
class Prepared {
 public:
  Prepared(cholmod_sparse& a, cholmod_factor& l, cholmod_common* common) : common_(common), grow2_(common->grow2) {
    if (l.ordering == CHOLMOD_NATURAL) {
      upper_ = &a;
    } else {
      // The upper triangle of P A P^T, by way of its transpose.
      cholmod_sparse* lower = cholmod_l_ptranspose(&a, 2, static_cast<SuiteSparse_long*>(l.Perm), nullptr, 0, common);
      if (lower != nullptr) permuted_ = cholmod_l_ptranspose(lower, 2, nullptr, nullptr, 0, common);
      cholmod_l_free_sparse(&lower, common);
      upper_ = permuted_;
    }
    // A factor allocated from its analysis takes exactly the room it needs.
    if (l.xtype == CHOLMOD_PATTERN && common->final_pack) common->grow2 = 0;
  }
  ~Prepared() {
    common_->grow2 = grow2_;
    cholmod_l_free_sparse(&permuted_, common_);
  }
  Prepared(const Prepared&) = delete;
  Prepared& operator=(const Prepared&) = delete;

  /// The matrix to factor, null when the library could not form it.
  cholmod_sparse* upper() const { return upper_; }

 private:
  cholmod_common* common_;
  std::size_t grow2_;
  cholmod_sparse* permuted_ = nullptr;
  cholmod_sparse* upper_ = nullptr;
};

}  // namespace

void factorize_simplicial_by_rows(cholmod_sparse& a, cholmod_factor& l, cholmod_common* common) {
  common->status = CHOLMOD_OK;
  {
    const Prepared prepared(a, l, common);
    if (prepared.upper() == nullptr) return;
    l.is_ll = common->final_ll ? 1 : 0;
    double beta[2] = {0.0, 0.0};
    const std::size_t n = l.n;
    // The ranges only set where the polls fall; every row is computed the same whatever they are.
    std::size_t rows = 256;
    for (std::size_t k0 = 0; k0 < n;) {
      poll_interrupt();
      const std::size_t k1 = std::min(n, k0 + rows);
      const auto start = std::chrono::steady_clock::now();
      if (!cholmod_l_rowfac(prepared.upper(), nullptr, beta, k0, k1, &l, common) || common->status != CHOLMOD_OK) {
        break;
      }
      const auto spent = std::chrono::steady_clock::now() - start;
      if (spent < kRangeTime / 2) {
        rows *= 2;
      } else if (spent > kRangeTime) {
        rows = std::max<std::size_t>(1, rows / 2);
      }
      k0 = k1;
    }
  }
  if (common->status >= CHOLMOD_OK && !common->final_asis) {
    const int status = common->status;
    cholmod_l_change_factor(l.xtype, l.is_ll, false, common->final_pack, common->final_monotonic, &l, common);
    common->status = std::max(common->status, status);
  }
}

}  // namespace ksn::solver
