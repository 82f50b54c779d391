// Which entries of a bar's global matrices may fill, drawn from the DOFs the bar couples and
// the exact zeros of its transforms rather than from any matrix's values.
#include <bit>

#include "ksn/assembly/bar_element.hpp"

namespace ksn::assembly {
namespace {

/// The local DOF groups a bar couples within: axial, torsion, bending in the y and z planes.
constexpr std::array<std::uint16_t, 4> kLocalGroups{
    (1u << 0) | (1u << 6), (1u << 3) | (1u << 9), (1u << 1) | (1u << 5) | (1u << 7) | (1u << 11),
    (1u << 2) | (1u << 4) | (1u << 8) | (1u << 10)};

/// The pattern of t^T p t: an entry is kept wherever some product of its sum may differ from
/// zero, so no cancellation or rounding of values can remove it.
DofCoupling congruence(const DofCoupling& p, const elements::Mat12& t) {
  DofCoupling t_rows{};
  for (std::size_t q = 0; q < 12; ++q) {
    for (std::size_t j = 0; j < 12; ++j) {
      if (t(q, j) != 0.0) t_rows[q] |= static_cast<std::uint16_t>(1u << j);
    }
  }
  DofCoupling pt{};
  for (std::size_t r = 0; r < 12; ++r) {
    for (unsigned m = p[r]; m != 0; m &= m - 1) pt[r] |= t_rows[static_cast<std::size_t>(std::countr_zero(m))];
  }
  DofCoupling out{};
  for (std::size_t r = 0; r < 12; ++r) {
    for (unsigned m = t_rows[r]; m != 0; m &= m - 1) out[static_cast<std::size_t>(std::countr_zero(m))] |= pt[r];
  }
  return out;
}

}  // namespace

DofCoupling bar_coupling(const elements::Mat12& k_local, const elements::Mat3& rotation,
                         const elements::Mat12* ecc_link, const SupportFrames& frames, std::size_t a,
                         std::size_t b) {
  DofCoupling local{};
  for (std::size_t i = 0; i < 12; ++i) {
    for (const std::uint16_t group : kLocalGroups) {
      if ((group >> i) & 1u) local[i] |= group;
    }
    for (std::size_t j = 0; j < 12; ++j) {
      // Both triangles, so that the coupling is symmetric however the local entries rounded.
      if (k_local(i, j) != 0.0 || k_local(j, i) != 0.0) local[i] |= static_cast<std::uint16_t>(1u << j);
    }
  }
  elements::Mat12 turn;
  for (std::size_t blk = 0; blk < 12; blk += 3) {
    for (std::size_t i = 0; i < 3; ++i) {
      for (std::size_t j = 0; j < 3; ++j) turn(blk + i, blk + j) = rotation(i, j);
    }
  }
  DofCoupling out = congruence(local, turn);
  if (ecc_link) out = congruence(out, *ecc_link);
  if (frames.at(a) || frames.at(b)) out = congruence(out, support_frame_transform(frames, a, b));
  return out;
}

}  // namespace ksn::assembly
