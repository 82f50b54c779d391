// Which entries of a bar's global matrices may fill, drawn from the DOFs the bar couples and
// the exact zeros of its transforms rather than from any matrix's values.
#include <bit>

#include "ksn/assembly/bar_element.hpp"

namespace ksn::assembly {
namespace {

/// The local DOF groups a bar couples within (axial, torsion, bending in the y and z planes),
/// as the rows of a pattern.
constexpr DofCoupling kLocalGroups = [] {
  constexpr std::array<std::uint16_t, 4> groups{
      (1u << 0) | (1u << 6), (1u << 3) | (1u << 9), (1u << 1) | (1u << 5) | (1u << 7) | (1u << 11),
      (1u << 2) | (1u << 4) | (1u << 8) | (1u << 10)};
  DofCoupling rows{};
  for (std::size_t i = 0; i < 12; ++i) {
    for (const std::uint16_t g : groups) {
      if ((g >> i) & 1u) rows[i] |= g;
    }
  }
  return rows;
}();

/// The rows of a transform's pattern: bit j of word q where t(q, j) is not exactly zero.
DofCoupling rows_of(const elements::Mat12& t) {
  DofCoupling rows{};
  for (std::size_t q = 0; q < 12; ++q) {
    for (std::size_t j = 0; j < 12; ++j) {
      if (t(q, j) != 0.0) rows[q] |= static_cast<std::uint16_t>(1u << j);
    }
  }
  return rows;
}

/// The pattern of t^T p t from the rows of t's pattern: an entry is kept wherever some product
/// of its sum may differ from zero, so no cancellation or rounding of values can remove it.
DofCoupling congruence(const DofCoupling& p, const DofCoupling& t_rows) {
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
  // Both triangles of the local stiffness, so that the coupling is symmetric however its
  // entries rounded.
  DofCoupling local = kLocalGroups;
  for (std::size_t i = 0; i < 12; ++i) {
    unsigned filled = 0;
    for (std::size_t j = 0; j < 12; ++j) filled |= static_cast<unsigned>(k_local(i, j) != 0.0) << j;
    // The groups are symmetric already; only an entry outside them needs its mirror.
    for (unsigned m = filled & ~static_cast<unsigned>(kLocalGroups[i]); m != 0; m &= m - 1) {
      const auto j = static_cast<std::size_t>(std::countr_zero(m));
      local[i] |= static_cast<std::uint16_t>(1u << j);
      local[j] |= static_cast<std::uint16_t>(1u << i);
    }
  }
  // diag(R, R, R, R), block by block.
  std::array<unsigned, 3> r_rows{};
  for (std::size_t i = 0; i < 3; ++i) {
    for (std::size_t j = 0; j < 3; ++j) {
      if (rotation(i, j) != 0.0) r_rows[i] |= 1u << j;
    }
  }
  DofCoupling turn{};
  for (std::size_t q = 0; q < 12; ++q) turn[q] = static_cast<std::uint16_t>(r_rows[q % 3] << (q - q % 3));
  DofCoupling out = congruence(local, turn);
  if (ecc_link) out = congruence(out, rows_of(*ecc_link));
  if (frames.at(a) || frames.at(b)) out = congruence(out, rows_of(support_frame_transform(frames, a, b)));
  return out;
}

}  // namespace ksn::assembly
