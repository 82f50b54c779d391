// The process-wide BLAS lock (given up while its holder asks the interrupt check), and the BLAS
// work buffer mapped under it before the first call.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "blas.hpp"
#include "cholmod_session.hpp"
#include "ksn/util/memory_room.hpp"
#include "ksn/util/polled_mutex.hpp"

namespace ksn::solver {
namespace {

/// What the serial OpenBLAS maps for its work buffer: 128 MiB, with room for its alignment and
/// for the small blocks its first call takes besides.
constexpr std::uint64_t kBlasBufferBytes = (128u + 1u) << 20;

/// Products of this order are above every small-matrix path, so they take the work buffer.
constexpr std::size_t kBufferTakingOrder = 128;

PolledMutex lock;
/// Whether the buffer is mapped; read and written under `lock`.
bool buffer_mapped = false;

void map_buffer_once() {
  if (buffer_mapped) return;
  memory::require_room(kBlasBufferBytes, "the BLAS work buffer");
  const std::size_t n = kBufferTakingOrder;
  std::vector<double> a(n * n, 1.0), c(n * n);
  blas::gemm_nn(n, n, n, 1.0, a.data(), n, a.data(), n, 0.0, c.data(), n);
  buffer_mapped = true;
}

}  // namespace

PolledLock blas_lock() {
  PolledLock held(lock);
  map_buffer_once();
  return held;
}

void reserve_blas_buffer() { (void)blas_lock(); }

PolledLock blas_lock_for(const cholmod_factor& factor) {
  if (!factor.is_super) return {};
  return blas_lock();
}

}  // namespace ksn::solver
