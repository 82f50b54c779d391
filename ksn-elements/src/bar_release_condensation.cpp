// Static condensation of released bar-end rotations and its replay on vectors and
// secondary matrices of the same bar.
#include "ksn/elements/release_condensation.hpp"

#include <cmath>
#include <stdexcept>

namespace ksn::elements {
namespace {

/// Below this the DOF carries no stiffness and is left uncondensed.
constexpr double kMinPivot = 1e-30;

void eliminate(Vec12& v, const ReleasedDof& r) {
  const double vb = v[r.dof];
  for (std::size_t j = 0; j < 12; ++j) v[j] -= r.column[j] * vb / r.pivot;
  v[r.dof] = 0.0;
}

}  // namespace

ReleaseCondensation condense_releases(const Mat12& k, std::span<const std::size_t> dofs) {
  ReleaseCondensation out{k, {}};
  Mat12& m = out.matrix;
  for (const std::size_t b : dofs) {
    if (b >= 12) throw std::logic_error("released DOF outside the 12 bar DOFs");
    const double c = m(b, b);
    if (std::abs(c) < kMinPivot) continue;
    ReleasedDof record;
    record.dof = b;
    record.pivot = c;
    for (std::size_t i = 0; i < 12; ++i) record.column[i] = m(i, b);
    Vec12 row;
    for (std::size_t j = 0; j < 12; ++j) row[j] = m(b, j);
    for (std::size_t i = 0; i < 12; ++i) {
      for (std::size_t j = 0; j < 12; ++j) m(i, j) -= record.column[i] * row[j] / c;
    }
    for (std::size_t i = 0; i < 12; ++i) {
      m(i, b) = 0.0;
      m(b, i) = 0.0;
    }
    out.released.push_back(record);
  }
  return out;
}

Vec12 condense_release_vector(std::span<const ReleasedDof> released, const Vec12& v) {
  Vec12 out = v;
  for (const ReleasedDof& r : released) {
    if (r.dof >= 12) throw std::logic_error("released DOF outside the 12 bar DOFs");
    eliminate(out, r);
  }
  return out;
}

Mat12 condense_releases_secondary(std::span<const ReleasedDof> released, const Mat12& m) {
  if (released.empty()) return m;
  // P M P^T: condense every column as a vector, then every row of the result.
  Mat12 cols;
  for (std::size_t c = 0; c < 12; ++c) {
    Vec12 v;
    for (std::size_t i = 0; i < 12; ++i) v[i] = m(i, c);
    v = condense_release_vector(released, v);
    for (std::size_t i = 0; i < 12; ++i) cols(i, c) = v[i];
  }
  Mat12 out;
  for (std::size_t r = 0; r < 12; ++r) {
    Vec12 v;
    for (std::size_t j = 0; j < 12; ++j) v[j] = cols(r, j);
    v = condense_release_vector(released, v);
    for (std::size_t j = 0; j < 12; ++j) out(r, j) = v[j];
  }
  return out;
}

}  // namespace ksn::elements
