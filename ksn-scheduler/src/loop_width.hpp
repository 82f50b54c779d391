// How many pieces a loop's index range is cut into: fixed by the range and its minimum run, never
// by the number of threads, so that a loop is cut alike on one thread and on many.
#pragma once

#include <algorithm>
#include <cstddef>

namespace ksn::pool::detail {

/// At most this many pieces per loop: enough for every thread of a large machine to take a few
/// (an uneven item cost still spreads), few enough that claiming them costs nothing next to
/// the items.
inline constexpr std::size_t kMostPieces = 256;

/// The pieces of a loop over `n` items whose pieces hold at least `min_run` items (0 counts as
/// 1): one when the range cannot be halved into two such pieces.
inline std::size_t piece_count(std::size_t n, std::size_t min_run) {
  const std::size_t run = std::max<std::size_t>(min_run, 1);
  if (n / 2 < run) return 1;
  return std::min(n / run, kMostPieces);
}

/// The first index of piece `k` of `pieces` over `n` items: equal shares, each at least
/// n / pieces long.
inline std::size_t piece_begin(std::size_t n, std::size_t pieces, std::size_t k) {
  return static_cast<std::size_t>(static_cast<unsigned __int128>(n) * k / pieces);
}

}  // namespace ksn::pool::detail
