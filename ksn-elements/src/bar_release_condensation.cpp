// Static condensation of released bar-end rotations, its replay on vectors and secondary
// matrices of the same bar, and its inverse step that recovers the eliminated rotations.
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

Vec12 recover_released_dofs(std::span<const ReleasedDof> released, const Vec12& f, Vec12 d) {
  // The load entry each DOF had when it was eliminated, as the condensation replays it.
  std::vector<double> at_elimination;
  at_elimination.reserve(released.size());
  Vec12 v = f;
  for (const ReleasedDof& r : released) {
    if (r.dof >= 12) throw std::logic_error("released DOF outside the 12 bar DOFs");
    at_elimination.push_back(v[r.dof]);
    eliminate(v, r);
  }
  // Row `dof` of that matrix, with no force at the DOF: column · d = load entry. A DOF's row
  // still couples the DOFs eliminated after it, so those are solved first.
  for (std::size_t k = released.size(); k-- > 0;) {
    const ReleasedDof& r = released[k];
    double sum = at_elimination[k];
    for (std::size_t j = 0; j < 12; ++j) {
      if (j != r.dof) sum -= r.column[j] * d[j];
    }
    d[r.dof] = sum / r.pivot;
  }
  return d;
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
