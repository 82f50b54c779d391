// Primal active set for the reduced contact problem of compression-only supports and yield
// caps. Releasing every violated support at once, as a fixed point does, can cycle or leave a
// mechanism; one change at a time, each step keeping every gap and bound, lowers the energy
// at each step and so ends at the solution whenever one exists.
#include "contact_qp.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "ksn/util/interrupt.hpp"
#include "semidefinite.hpp"

namespace ksn::analysis::nonlinear {
namespace {

using Eigen::Index;
using Eigen::MatrixXd;
using Eigen::VectorXd;

double bound_of(const ContactProblem& p, std::size_t i, ContactSide side) {
  return side == ContactSide::Up ? p.lo[i] : p.hi[i];
}

struct Release {
  std::size_t dof;
  ContactSide side;
};

/// The held DOF whose reaction is beyond its bound by the most (more than `tol_f`; the first
/// of equals), and the side it goes to; `dof` is the DOF count when there is none.
Release worst_release(const ContactProblem& problem, const VectorXd& reaction,
                      const std::vector<ContactSide>& sides) {
  Release out{sides.size(), ContactSide::Held};
  double excess = problem.tol_f;
  for (std::size_t i = 0; i < sides.size(); ++i) {
    if (sides[i] != ContactSide::Held) continue;
    const double r = reaction(static_cast<Index>(i));
    if (problem.lo[i] - r > excess) {
      out = {i, ContactSide::Up};
      excess = problem.lo[i] - r;
    }
    if (r - problem.hi[i] > excess) {
      out = {i, ContactSide::Down};
      excess = r - problem.hi[i];
    }
  }
  return out;
}

}  // namespace

bool holds_everywhere(const ContactProblem& problem) {
  const std::vector<ContactSide> held(static_cast<std::size_t>(problem.r0.size()), ContactSide::Held);
  return worst_release(problem, problem.r0, held).dof == held.size();
}

ContactSolution solve_contact(const ContactProblem& problem, std::size_t max_changes) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const auto n = static_cast<std::size_t>(problem.r0.size());
  ContactSolution out;
  out.sides.assign(n, ContactSide::Held);
  VectorXd g = VectorXd::Zero(static_cast<Index>(n));
  VectorXd reaction = problem.r0;
  const auto idx = [](std::size_t i) { return static_cast<Index>(i); };

  for (;;) {
    poll_interrupt();
    std::vector<std::size_t> face;
    for (std::size_t i = 0; i < n; ++i) {
      if (out.sides[i] != ContactSide::Held) face.push_back(i);
    }
    const auto nf = static_cast<Index>(face.size());
    VectorXd rhs(nf);
    for (Index k = 0; k < nf; ++k) {
      const std::size_t i = face[static_cast<std::size_t>(k)];
      rhs(k) = bound_of(problem, i, out.sides[i]) - reaction(idx(i));
    }

    if (nf == 0 || rhs.lpNorm<Eigen::Infinity>() <= problem.tol_f) {
      // At the minimum of this face: release the held DOF whose reaction breaks its bound most.
      const Release worst = worst_release(problem, reaction, out.sides);
      if (worst.dof == n) return out;
      if (out.changes >= max_changes) {
        out.outcome = ContactSolution::Outcome::OutOfSteps;
        return out;
      }
      out.sides[worst.dof] = worst.side;
      ++out.changes;
      continue;
    }

    MatrixXd s_ff(nf, nf);
    for (Index a = 0; a < nf; ++a) {
      for (Index b = 0; b < nf; ++b) {
        s_ff(a, b) = problem.s(idx(face[static_cast<std::size_t>(a)]), idx(face[static_cast<std::size_t>(b)]));
      }
    }
    const SemidefiniteStep step = solve_semidefinite(std::move(s_ff), rhs, problem.tol_f);

    // The longest step that keeps every released DOF on its side of the gap.
    double alpha = step.free_motion ? kInf : 1.0;
    std::size_t blocking = n;
    for (Index k = 0; k < nf; ++k) {
      const std::size_t i = face[static_cast<std::size_t>(k)];
      const double pk = step.p(k);
      double t = kInf;
      if (out.sides[i] == ContactSide::Up && pk < 0.0) t = std::max(g(idx(i)), 0.0) / -pk;
      if (out.sides[i] == ContactSide::Down && pk > 0.0) t = std::max(-g(idx(i)), 0.0) / pk;
      if (t < alpha) {
        alpha = t;
        blocking = i;
      }
    }
    if (alpha == kInf) {
      out.outcome = ContactSolution::Outcome::Unbounded;
      out.giving_way = out.sides;
      for (std::size_t i = 0; i < n; ++i) {
        if (out.sides[i] != ContactSide::Held) continue;
        if (reaction(idx(i)) < problem.lo[i] - problem.tol_f) out.giving_way[i] = ContactSide::Up;
        if (reaction(idx(i)) > problem.hi[i] + problem.tol_f) out.giving_way[i] = ContactSide::Down;
      }
      return out;
    }
    VectorXd move = VectorXd::Zero(idx(n));
    for (Index k = 0; k < nf; ++k) move(idx(face[static_cast<std::size_t>(k)])) = alpha * step.p(k);
    g += move;
    reaction.noalias() += problem.s * move;
    if (blocking == n) {
      // A full step to the face's minimum: the released reactions are on their bounds.
      for (const std::size_t i : face) reaction(idx(i)) = bound_of(problem, i, out.sides[i]);
      continue;
    }
    if (out.changes >= max_changes) {
      out.outcome = ContactSolution::Outcome::OutOfSteps;
      return out;
    }
    out.sides[blocking] = ContactSide::Held;
    g(idx(blocking)) = 0.0;
    ++out.changes;
  }
}

}  // namespace ksn::analysis::nonlinear
