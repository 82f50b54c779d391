// Eight independent sums side by side: the lane width of the dense kernels. Each lane is
// its own chain of IEEE operations in the written order, so results equal the one-at-a-time
// loop bit for bit.
#pragma once

#include <cstddef>

namespace ksn::analysis::detail {

/// Two lanes; four of them make the eight lanes.
typedef double Pack __attribute__((vector_size(16)));
inline constexpr std::size_t kPacks = 4;
inline constexpr std::size_t kLanes = 2 * kPacks;

inline Pack splat(double v) { return Pack{v, v}; }

}  // namespace ksn::analysis::detail
