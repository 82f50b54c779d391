// The material-nonlinear frame's state determination, internal forces and residual, and the
// assembly of its tangent and elastic reference into the fixed pattern.
#include "matnl_frame.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <span>

namespace ksn::fiber::detail {

namespace {

using E = MaterialNlError;

// The share of a move's magnitude below which a linear member's deformation or a fibre
// element's twist is taken for rounding: the coupling of a plane frame's moves out of its
// plane leaves that much, and neither has a plastic bound.
constexpr double kRounding = 1e-9;

// Units of rounding a member's end forces carry: those of the sums of its state
// determination, its transformation and the assembly.
constexpr double kRoundingUnits = 16.0;

// The 12 global end displacements of a member from the full-layout vector.
std::array<double, 12> end_displacements(const Member& m, const std::vector<double>& u_full) {
  std::array<double, 12> u{};
  for (int a = 0; a < 12; ++a) u[a] = u_full[*m.full[a]];
  return u;
}

// Adds a member's 12 × 12 global matrix, symmetrised, to `values`; each symmetrised value is
// formed once for its pair and written to both of its slots.
void add_member(std::span<double> values, const Pattern::MemberSlots& ms, const Mat12x12& km) {
  for (int ia = 0; ia < ms.n_free; ++ia) {
    const int a = ms.free[ia];
    for (int ib = ia; ib < ms.n_free; ++ib) {
      const int b = ms.free[ib];
      const double v = (km[a * 12 + b] + km[b * 12 + a]) / 2.0;
      values[ms.slot[a * 12 + b]] += v;
      if (b != a) values[ms.slot[b * 12 + a]] += v;
    }
  }
}

}  // namespace

std::vector<double> Frame::scatter(const std::vector<double>& u_free, const assembly::DofMap& dofs) const {
  std::vector<double> u_full(n_full, 0.0);
  for (std::size_t i = 0; i < n_full; ++i) {
    if (dofs.eq[i]) u_full[i] = u_free[*dofs.eq[i]];
  }
  return u_full;
}

std::expected<States, MaterialNlError> Frame::evaluate(const std::vector<double>& u_full,
                                                       const States& committed) const {
  States states(members.size());
  for (std::size_t i = 0; i < members.size(); ++i) {
    const Member& m = members[i];
    if (!m.fiber) continue;
    const std::array<double, 12> u = end_displacements(m, u_full);
    Vec6 v{};
    for (int r = 0; r < 6; ++r) {
      for (int a = 0; a < 12; ++a) v[r] += m.gt[r * 12 + a] * u[a];
    }
    const FiberElementState* warm = committed[i] ? &*committed[i] : nullptr;
    auto s = m.fiber->state_determination(v, warm, options->section, options->element);
    if (!s) return std::unexpected(E{E::FiberBar{m.bar, s.error()}});
    states[i] = std::move(*s);
  }
  return states;
}

Frame::InternalForces Frame::internal_forces(const States& states, const std::vector<double>& u_full) const {
  InternalForces out;
  out.full.assign(n_full, 0.0);
  for (std::size_t i = 0; i < members.size(); ++i) {
    const Member& m = members[i];
    const std::array<double, 12> u = end_displacements(m, u_full);
    // fe: the end forces; reach: the same sums over the absolute values of the stiffness and
    // the end displacements, the size of the terms the end forces are formed from.
    std::array<double, 12> fe{}, reach{};
    if (m.fiber) {
      const Mat6& k = states[i]->k_basic;
      Vec6 v_abs{}, q_reach{};
      for (int r = 0; r < 6; ++r) {
        for (int a = 0; a < 12; ++a) v_abs[r] += std::abs(m.gt[r * 12 + a] * u[a]);
      }
      for (int r = 0; r < 6; ++r) {
        for (int c = 0; c < 6; ++c) q_reach[r] += std::abs(k[r * 6 + c]) * v_abs[c];
      }
      for (int a = 0; a < 12; ++a) {
        for (int r = 0; r < 6; ++r) {
          fe[a] += m.gt[r * 12 + a] * states[i]->q[r];
          reach[a] += std::abs(m.gt[r * 12 + a]) * q_reach[r];
        }
      }
    } else {
      for (int a = 0; a < 12; ++a) {
        for (int b = 0; b < 12; ++b) {
          fe[a] += m.k_global[a * 12 + b] * u[b];
          reach[a] += std::abs(m.k_global[a * 12 + b] * u[b]);
        }
      }
    }
    std::array<double, 2> peak{}, reach_peak{};
    for (int a = 0; a < 12; ++a) {
      out.full[*m.full[a]] += fe[a];
      const int kind = a % 6 < 3 ? 0 : 1;
      if (!std::isnan(fe[a])) out.member_peak[kind] = std::max(out.member_peak[kind], std::abs(fe[a]));
      // An infinite force rounds to nothing finite: the residual it leaves is no rounding.
      if (std::isfinite(fe[a])) peak[kind] = std::max(peak[kind], std::abs(fe[a]));
      if (std::isfinite(reach[a])) reach_peak[kind] = std::max(reach_peak[kind], reach[a]);
    }
    // The end forces follow the end displacements through the member's stiffness, and those
    // are known to within rounding of their size only: a short bar's deformations are
    // differences of nodal displacements many times larger (the chord rotation of a bar far
    // out on a cantilever), and its stiffness grows as its length shrinks, so the forces
    // balanced at a node carry a rounding of about eps times the sums of |k|·|u|.
    for (int kind = 0; kind < 2; ++kind) {
      out.rounding[kind] = std::max(out.rounding[kind], kRoundingUnits * DBL_EPSILON * reach_peak[kind]);
    }
    // An end moment is formed from forces acting over the member's length and its section (its
    // fibres' stresses times their lever arms), an end shear from moments over that length:
    // each kind rounds with the other's size too, so a kind the member hardly carries (the
    // moments of an axial member) still has the rounding of the forces it does carry.
    out.rounding[0] = std::max(out.rounding[0], kRoundingUnits * DBL_EPSILON * (peak[0] + peak[1] / m.length));
    out.rounding[1] = std::max(out.rounding[1], kRoundingUnits * DBL_EPSILON * (peak[1] + peak[0] * m.length));
  }
  return out;
}

StationPlanes station_planes(const States& states) {
  StationPlanes out(states.size());
  for (std::size_t i = 0; i < states.size(); ++i) {
    if (!states[i]) continue;
    out[i].reserve(states[i]->sections.size());
    for (const SectionState& s : states[i]->sections) out[i].push_back(s.plane);
  }
  return out;
}

double Frame::plastic_work_bound(const std::vector<double>& du_full, const StationPlanes& before,
                                 const StationPlanes& after, double enough) const {
  constexpr double inf = std::numeric_limits<double>::infinity();
  double rotation = 0.0;
  for (std::size_t i = 0; i < du_full.size(); ++i) {
    if (i % 6 >= 3) rotation = std::max(rotation, std::abs(du_full[i]));
  }
  double bound = 0.0;
  for (std::size_t i = 0; i < members.size(); ++i) {
    const Member& m = members[i];
    const std::array<double, 12> du = end_displacements(m, du_full);
    if (!m.fiber) {
      double k_max = 0.0, du_max = 0.0, f_max = 0.0;
      for (int a = 0; a < 12; ++a) {
        double f = 0.0;
        for (int b = 0; b < 12; ++b) {
          f += m.k_global[a * 12 + b] * du[b];
          k_max = std::max(k_max, std::abs(m.k_global[a * 12 + b]));
        }
        du_max = std::max(du_max, std::abs(du[a]));
        f_max = std::max(f_max, std::abs(f));
      }
      if (!(f_max <= kRounding * k_max * du_max)) return inf;
      continue;
    }
    Vec6 v_rate{};
    for (int r = 0; r < 6; ++r) {
      for (int a = 0; a < 12; ++a) v_rate[r] += m.gt[r * 12 + a] * du[a];
    }
    const std::vector<StrainPlane>& from = before[i];
    const std::vector<StrainPlane>& to = after[i];
    std::vector<std::array<double, 3>> rates(to.size());
    for (std::size_t s = 0; s < to.size(); ++s) {
      rates[s] = {to[s].eps0 - from[s].eps0, -(to[s].theta_z - from[s].theta_z), to[s].theta_y - from[s].theta_y};
    }
    bound += m.fiber->plastic_work_bound(v_rate, rates, kRounding * rotation);
    if (bound > enough) return bound;
  }
  return bound;
}

Residual residual_and_tolerance(const std::vector<double>& load, const Frame::InternalForces& internal,
                                const assembly::DofMap& dofs, const MaterialNlOptions& options) {
  Residual out;
  out.r.assign(load.size(), 0.0);
  out.part_scale = internal.member_peak;
  for (std::size_t i = 0; i < dofs.eq.size(); ++i) {
    if (!dofs.eq[i]) continue;
    const std::size_t e = *dofs.eq[i];
    const int kind = i % 6 < 3 ? 0 : 1;
    const double f = internal.full[i];
    out.r[e] = load[e] - f;
    double& scale = out.part_scale[kind];
    if (!std::isnan(f)) scale = std::max(scale, std::abs(f));
    if (!std::isnan(load[e])) scale = std::max(scale, std::abs(load[e]));
    // A NaN residual stays NaN, so it is never taken for convergence.
    double& norm = out.part_norm[kind];
    norm = std::isnan(out.r[e]) || std::isnan(norm) ? std::numeric_limits<double>::quiet_NaN()
                                                     : std::max(norm, std::abs(out.r[e]));
  }
  for (int kind = 0; kind < 2; ++kind) {
    out.part_scale[kind] = std::max(out.part_scale[kind], std::numeric_limits<double>::min());
    out.part_relative_tol[kind] = std::max(options.tol_rel * out.part_scale[kind], internal.rounding[kind]);
    out.part_tol[kind] = std::max(out.part_relative_tol[kind], options.tol_abs);
  }
  out.norm = std::isnan(out.part_norm[0]) || std::isnan(out.part_norm[1])
                 ? std::numeric_limits<double>::quiet_NaN()
                 : std::max(out.part_norm[0], out.part_norm[1]);
  return out;
}

std::expected<Pattern, MaterialNlError> build_pattern(const Frame& frame) {
  Pattern p;
  p.members.resize(frame.members.size());
  p.rotated.resize(frame.members.size());
  std::vector<solver::Triplet> triplets;
  for (std::size_t i = 0; i < frame.members.size(); ++i) {
    const Member& m = frame.members[i];
    Pattern::MemberSlots& ms = p.members[i];
    for (int a = 0; a < 12; ++a) {
      if (m.eq[a]) ms.free[ms.n_free++] = a;
    }
    for (int ia = 0; ia < ms.n_free; ++ia) {
      for (int ib = 0; ib < ms.n_free; ++ib) triplets.push_back({*m.eq[ms.free[ia]], *m.eq[ms.free[ib]], 0.0});
    }
  }
  auto csc = solver::CscMatrix::from_triplets(frame.n_free, frame.n_free, triplets);
  if (!csc) {
    return std::unexpected(
        E{E::Analysis{assembly::AssemblyError{assembly::AssemblyError::SparseBuild{csc.error().text}}}});
  }
  p.matrix = std::move(*csc);
  const auto cols = p.matrix.col_ptrs();
  const auto rows = p.matrix.row_indices();
  const auto slot_of = [&](std::size_t row, std::size_t col) {
    const auto first = rows.begin() + static_cast<std::ptrdiff_t>(cols[col]);
    const auto last = rows.begin() + static_cast<std::ptrdiff_t>(cols[col + 1]);
    return static_cast<std::size_t>(std::lower_bound(first, last, row) - rows.begin());
  };
  std::size_t t = 0;
  for (Pattern::MemberSlots& ms : p.members) {
    for (int ia = 0; ia < ms.n_free; ++ia) {
      for (int ib = 0; ib < ms.n_free; ++ib, ++t) {
        ms.slot[ms.free[ia] * 12 + ms.free[ib]] = slot_of(triplets[t].row, triplets[t].col);
      }
    }
  }
  p.diagonal.resize(frame.n_free);
  for (std::size_t e = 0; e < frame.n_free; ++e) p.diagonal[e] = slot_of(e, e);
  p.tangent.assign(p.matrix.values().size(), 0.0);
  p.elastic.assign(p.matrix.values().size(), 0.0);
  for (std::size_t i = 0; i < frame.members.size(); ++i) {
    const Member& m = frame.members[i];
    add_member(p.elastic, p.members[i],
               m.fiber ? basic_to_global_stiffness(m.fiber->elastic_stiffness(), m.gt) : m.k_global);
  }
  return p;
}

void assemble(Pattern& p, const Frame& frame, const States& states) {
  std::fill(p.tangent.begin(), p.tangent.end(), 0.0);
  for (std::size_t i = 0; i < frame.members.size(); ++i) {
    const Member& m = frame.members[i];
    if (m.fiber) {
      Pattern::Rotated& r = p.rotated[i];
      const Mat6& k = states[i]->k_basic;
      if (!r.basic || std::memcmp(r.basic->data(), k.data(), sizeof(Mat6)) != 0) {
        r.basic = k;
        r.global = basic_to_global_stiffness(k, m.gt);
      }
      add_member(p.tangent, p.members[i], r.global);
    } else {
      add_member(p.tangent, p.members[i], m.k_global);
    }
  }
}

void regularise(Pattern& p, double mu) {
  std::span<double> values = p.matrix.values_mut();
  for (std::size_t s = 0; s < values.size(); ++s) values[s] = mu == 0.0 ? p.tangent[s] : p.tangent[s] + mu * p.elastic[s];
}

}  // namespace ksn::fiber::detail
