// The strips' groups of equal aerodynamics and their Gram matrices.
#include "strip_groups.hpp"

#include <bit>
#include <cstdint>
#include <map>

namespace ksn::analysis::detail {

namespace {

using Key = std::array<std::uint64_t, 4>;

// All groups' Gram matrices together hold at most this many entries (64 MB).
constexpr std::size_t max_gram_entries = std::size_t{1} << 23;

Key key(const AeroStrip& s) {
  return {std::bit_cast<std::uint64_t>(s.u), std::bit_cast<std::uint64_t>(s.b), std::bit_cast<std::uint64_t>(s.rho),
          std::bit_cast<std::uint64_t>(s.length)};
}

}  // namespace

StripGroups group_strips(std::span<const AeroStrip> strips) {
  StripGroups out;
  std::map<Key, std::size_t> seen;
  for (std::size_t k = 0; k < strips.size(); ++k) {
    const auto [at, added] = seen.try_emplace(key(strips[k]), out.first.size());
    if (added) out.first.push_back(k);
    out.of_strip.push_back(at->second);
  }
  // A build from the groups takes four scaled sums of n x n terms per group, one strip by strip
  // two products of depth twice the strips: the groups pay while they are fewer than half the
  // strips (not where each bar's pair is its own, as in a wind that changes with height), and
  // while their matrices fit in a bounded memory.
  if (strips.empty() || 2 * out.first.size() >= strips.size()) return out;
  const std::size_t n = strips.front().h.size();
  if (4 * n * n * out.first.size() > max_gram_entries) return out;
  const std::vector<double> zero(n * n, 0.0);
  out.gram.assign(out.first.size(), {zero, zero, zero, zero});
  for (std::size_t k = 0; k < strips.size(); ++k) {
    const std::vector<double>& h = strips[k].h;
    const std::vector<double>& a = strips[k].alpha;
    auto& [hh, ha, ah, aa] = out.gram[out.of_strip[k]];
    for (std::size_t j = 0; j < n; ++j) {
      for (std::size_t i = 0; i < n; ++i) {
        hh[j * n + i] += h[i] * h[j];
        ha[j * n + i] += h[i] * a[j];
        ah[j * n + i] += a[i] * h[j];
        aa[j * n + i] += a[i] * a[j];
      }
    }
  }
  return out;
}

}  // namespace ksn::analysis::detail
