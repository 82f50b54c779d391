// The reglage entry: options, unknowns, supports and targets validated and resolved in a
// fixed order (first failure wins), then the linear or the cable path.
#include <array>
#include <cmath>
#include <string_view>

#include "ksn/analysis/reglage_paths.hpp"
#include "ksn/assembly/support_frames.hpp"
#include "ksn/util/overloaded.hpp"

namespace ksn::analysis {

// Entry i of the result belongs to unknown i, since the weights are copied in input order with
// nothing skipped. Whoever reorders the unknowns must keep this list and the bounds list in step.
std::vector<double> reglage_unknown_weights(std::span<const ReglageUnknown> unknowns) {
  std::vector<double> out;
  out.reserve(unknowns.size());
  for (const ReglageUnknown& u : unknowns) out.push_back(u.weight);
  return out;
}

// Each pair is (lower, upper), in the same order as the unknowns. Infinite sides are copied as
// they are and stand for an open bound.
std::vector<std::pair<double, double>> reglage_unknown_bounds(std::span<const ReglageUnknown> unknowns) {
  std::vector<std::pair<double, double>> out;
  out.reserve(unknowns.size());
  for (const ReglageUnknown& u : unknowns) out.emplace_back(u.lower, u.upper);
  return out;
}

namespace reglage {
namespace {

using E = ReglageError;

/// Kind names of the loads a cable-path template may not hold, in `model::Load` order.
constexpr std::array<std::string_view, std::variant_size_v<model::Load>> kTemplateLoadNames{
    "Nodal",
    "distributed (BarUniform)",
    "distributed (BarLinear)",
    "distributed (BarParabolic)",
    "ImposedStrain",
    "ImposedStrainLinear",
    "ImposedStrainParabolic",
    "Dislocation",
    "ShearDislocation",
    "SupportDisp",
    "Thermal",
    "SelfWeight",
    "BarConcentrated"};

// Tolerances are tested as a negated "is valid" condition, so NaN, which fails every comparison,
// lands in the rejection. Rewriting a test as `tol <= 0.0` would let NaN through. The rank
// tolerance needs no finiteness test because the open interval (0, 1) already shuts out
// infinities.
std::optional<E> check_options(const ReglageOptions& o) {
  const auto bad = [](const char* reason) { return E{E::BadOptions{reason}}; };
  if (o.max_outer < 1) return bad("max_outer must be >= 1");
  if (!(std::isfinite(o.tol_drift_rel) && o.tol_drift_rel > 0.0)) return bad("tol_drift_rel must be finite and > 0");
  if (!(std::isfinite(o.tol_feas_rel) && o.tol_feas_rel > 0.0)) return bad("tol_feas_rel must be finite and > 0");
  if (!(o.svd_rank_tol > 0.0 && o.svd_rank_tol < 1.0)) return bad("svd_rank_tol must be in (0, 1)");
  return std::nullopt;
}

// Unknowns are checked one at a time in input order, and for each one the duplicate test comes
// before weight and bounds. The index reported for a duplicate is the later occurrence: kinds A,
// B, A give index 2. The pairwise scan is quadratic, which the size cap tested earlier in
// resolve_reglage keeps bounded.
std::optional<E> check_unknowns(std::span<const ReglageUnknown> unknowns) {
  for (std::size_t i = 0; i < unknowns.size(); ++i) {
    const ReglageUnknown& u = unknowns[i];
    for (std::size_t k = 0; k < i; ++k) {
      if (unknowns[k].kind == u.kind) return E{E::DuplicateUnknown{i}};
    }
    if (!(std::isfinite(u.weight) && u.weight > 0.0)) return E{E::BadWeight{u.weight, i}};
    // A bound that is no bound is named before the pair is compared: NaN fails every
    // comparison, and an infinite bound on the wrong side would silently open the bound.
    constexpr double kInf = std::numeric_limits<double>::infinity();
    if (std::isnan(u.lower) || u.lower == kInf) return E{E::BadBound{i, true, u.lower}};
    if (std::isnan(u.upper) || u.upper == -kInf) return E{E::BadBound{i, false, u.upper}};
    // Equal bounds pass, which pins the unknown to a single value.
    if (u.lower > u.upper) return E{E::BoundsCrossed{i}};
  }
  return std::nullopt;
}

// Turns an id into a position: in model.load_cases for a case factor, in model.cables for a cable
// length. The flag in the result says which of the two lists the position refers to, so it must be
// read before the position is used.
std::expected<ResolvedUnknown, E> resolve_unknown(const model::Model& model, const model::ModelIndex& index,
                                                  const ReglageUnknown& u) {
  const bool with_cables = !model.cables.empty();
  if (const auto* c = std::get_if<CaseFactor>(&u.kind)) {
    for (std::size_t p = 0; p < model.load_cases.size(); ++p) {
      const model::LoadCase& lc = model.load_cases[p];
      if (lc.id != c->case_) continue;
      // The load restriction applies only when the model holds cables; without them a case may
      // carry loads of any kind.
      if (with_cables) {
        for (const model::Load& l : lc.loads) {
          // Alternative 0 of the load variant is the nodal load, the only kind accepted here. For
          // another kind the variant index picks its name from the table, so the table order has
          // to follow model::Load.
          if (l.index() != 0) return std::unexpected(E{E::CablePathLoadKind{lc.id, std::string(kTemplateLoadNames[l.index()])}});
        }
      }
      return ResolvedUnknown{false, p, 0.0};
    }
    return std::unexpected(E{E::UnknownMissingCase{c->case_}});
  }
  const auto& cable = std::get<CableL0>(u.kind);
  const auto it = index.cables.find(cable.cable);
  if (it == index.cables.end()) return std::unexpected(E{E::UnknownMissingCable{cable.cable}});
  // A cable unknown also carries the cable's present l0 from the model, where a case factor
  // carries 0.0.
  return ResolvedUnknown{true, it->second, model.cables[it->second].l0};
}

/// The goal of a target resolved into (is_range, lower, upper).
std::expected<ResolvedTarget, E> resolve_goal(const TargetGoal& goal, std::size_t i) {
  const auto bad = [&](const char* reason) { return std::unexpected(E{E::BadTarget{i, reason}}); };
  ResolvedTarget t;
  double value = 0.0;
  bool equality = false;
  if (const auto* eq = std::get_if<Equality>(&goal)) {
    value = eq->value;
    equality = true;
  } else {
    const Range& r = std::get<Range>(goal);
    // NaN needs its own tests, because `lower > upper` is false when either side is NaN.
    if (std::isnan(r.lower) || std::isnan(r.upper) || r.lower > r.upper) return bad("range needs lower <= upper (NaN rejected)");
    // A range of zero width is turned into an equality, so [5, 5] becomes the value 5 and counts
    // towards the over-determination test. A range with both sides at the same infinity also comes
    // this way and is then refused by the finiteness test on the value.
    if (r.lower == r.upper) {
      value = r.lower;
      equality = true;
    } else {
      // One open side is enough for a range to mean something: (-inf, 10] is kept, while (-inf,
      // inf) constrains nothing and is refused.
      if (!std::isfinite(r.lower) && !std::isfinite(r.upper)) return bad("range needs at least one finite side");
      t.is_range = true;
      t.lower = r.lower;
      t.upper = r.upper;
    }
  }
  if (equality) {
    if (!std::isfinite(value)) return bad("equality value must be finite");
    // An equality keeps its value in `lower` alone; `upper` is not set, so readers must look at
    // is_range first.
    t.lower = value;
  }
  return t;
}

// Resolves the goal first, then fills the selector part of the same ResolvedTarget, so a bad goal
// is reported ahead of a missing node, bar or cable. `i` is the target's position in the caller's
// list and serves only for error reports.
std::expected<ResolvedTarget, E> resolve_target(const model::Model& model, const model::ModelIndex& index,
                                                const assembly::DofMap& dofs, const assembly::SupportFrames& frames,
                                                const ReglageTarget& target, std::size_t i) {
  auto t = resolve_goal(target.goal, i);
  if (!t) return t;
  const bool with_cables = !model.cables.empty();
  // Maps a node id and a local DOF to the global DOF number, six per node. The node at position 2
  // with dof 4 gives 6 * 2 + 4 = 16. The dof must be checked before the sum, or a value above 5
  // would land on the next node's DOFs.
  const auto node_dof = [&](model::Id node, std::uint64_t dof, const char* reason) -> std::expected<std::size_t, E> {
    const auto it = index.nodes.find(node);
    if (it == index.nodes.end()) return std::unexpected(E{E::TargetMissingNode{node}});
    if (dof > 5) return std::unexpected(E{E::BadTarget{i, reason}});
    return 6 * it->second + dof;
  };
  return std::visit(
      Overloaded{
          [&](const Displacement& s) -> std::expected<ResolvedTarget, E> {
            auto d = node_dof(s.node, s.dof, "displacement dof must be 0..5");
            if (!d) return std::unexpected(std::move(d.error()));
            // An empty `eq` entry marks a blocked DOF. Only the cable path refuses a displacement
            // there; without cables the target goes through.
            if (with_cables && !dofs.eq[*d]) return std::unexpected(E{E::DisplacementBlocked{s.node, s.dof}});
            t->selector_kind = SelectorKind::Displacement;
            t->index = *d;
            return *t;
          },
          [&](const Reaction& s) -> std::expected<ResolvedTarget, E> {
            auto d = node_dof(s.node, s.dof, "reaction dof must be 0..5");
            if (!d) return std::unexpected(std::move(d.error()));
            // The opposite condition from displacements, and tested with or without cables: a DOF
            // that has an equation is free and has no support reaction to aim at.
            if (dofs.eq[*d]) return std::unexpected(E{E::ReactionNotBlocked{s.node, s.dof}});
            // Dividing the global DOF by six gives back the node position (16 / 6 = 2), which is
            // how the support frames are indexed.
            if (with_cables && frames[*d / 6]) return std::unexpected(E{E::RotatedReaction{s.node}});
            t->selector_kind = SelectorKind::Reaction;
            t->index = *d;
            return *t;
          },
          [&](const BarForce& s) -> std::expected<ResolvedTarget, E> {
            const auto it = index.bars.find(s.bar);
            if (it == index.bars.end()) return std::unexpected(E{E::TargetMissingBar{s.bar}});
            if (s.end > 1) return std::unexpected(E{E::BadTarget{i, "bar end must be 0 (origin) or 1 (extremity)"}});
            if (s.comp > 5) return std::unexpected(E{E::BadTarget{i, "bar force component must be 0..5"}});
            t->selector_kind = SelectorKind::BarForce;
            t->index = it->second;
            // Packs end and component into one index from 0 to 11, origin first: end 1 with comp 4
            // gives 10. The two range checks above keep it within those twelve values.
            t->component = 6 * s.end + s.comp;
            return *t;
          },
          [&](const CableTension& s) -> std::expected<ResolvedTarget, E> {
            const auto it = index.cables.find(s.cable);
            if (it == index.cables.end()) return std::unexpected(E{E::TargetMissingCable{s.cable}});
            t->selector_kind = SelectorKind::CableTension;
            t->index = it->second;
            return *t;
          },
      },
      target.selector);
}

}  // namespace

// Checks that need no model index come first, then the model is validated, because DofMap::build
// and the id lookups all depend on that index. Moving a check changes which error the caller sees
// when several apply.
std::expected<ResolvedProblem, ReglageError> resolve_reglage(const model::Model& model,
                                                             std::span<const ReglageUnknown> unknowns,
                                                             std::span<const ReglageTarget> targets,
                                                             const ReglageOptions& options) {
  if (auto bad = check_options(options)) return std::unexpected(std::move(*bad));
  if (unknowns.empty()) return std::unexpected(E{E::NoUnknown{}});
  if (targets.empty()) return std::unexpected(E{E::NoTarget{}});
  // Either count going over its own cap is enough to refuse the problem.
  if (unknowns.size() > kReglageMaxUnknowns || targets.size() > kReglageMaxTargets) {
    return std::unexpected(E{E::TooLarge{unknowns.size(), targets.size()}});
  }
  if (auto bad = check_unknowns(unknowns)) return std::unexpected(std::move(*bad));
  for (const model::Support& s : model.supports) {
    if (std::holds_alternative<model::Unilateral>(s.kind)) return std::unexpected(E{E::UnilateralSupport{s.node}});
  }
  // Failures of validation and of the DOF map are both wrapped in an AnalysisError, so they reach
  // the caller as one kind of reglage error.
  auto index = model.validate();
  if (!index) return std::unexpected(E{E::Analysis{AnalysisError(std::move(index.error()))}});
  auto dofs = assembly::DofMap::build(model, *index);
  if (!dofs) return std::unexpected(E{E::Analysis{AnalysisError(std::move(dofs.error()))}});

  ResolvedProblem out;
  for (const ReglageUnknown& u : unknowns) {
    auto r = resolve_unknown(model, *index, u);
    if (!r) return std::unexpected(std::move(r.error()));
    out.unknowns.push_back(*r);
  }
  const assembly::SupportFrames frames = assembly::support_frames(model, *index);
  std::size_t equalities = 0;
  for (std::size_t i = 0; i < targets.size(); ++i) {
    auto t = resolve_target(model, *index, *dofs, frames, targets[i], i);
    if (!t) return std::unexpected(std::move(t.error()));
    if (!t->is_range) ++equalities;
    out.targets.push_back(*t);
  }
  // Counted once all targets are resolved, so ranges collapsed to equalities are included. Two
  // unknowns accept two equalities and refuse three, while true ranges do not count.
  if (equalities > unknowns.size()) return std::unexpected(E{E::OverDetermined{equalities, unknowns.size()}});
  out.weights = reglage_unknown_weights(unknowns);
  out.bounds = reglage_unknown_bounds(unknowns);
  // Ids follow the order of model.cables, so the position held by a resolved cable unknown or
  // tension target also indexes this list.
  for (const auto& c : model.cables) out.cable_ids.push_back(c.id);
  return out;
}

}  // namespace reglage

// Presence of cables in the model alone selects the path; both paths then go through the same
// outer loop with the same input.
std::expected<ReglageResults, ReglageError> solve_reglage(const model::Model& model,
                                                          std::span<const ReglageUnknown> unknowns,
                                                          std::span<const ReglageTarget> targets,
                                                          NormObjective objective, const ReglageOptions& options) {
  auto problem = reglage::resolve_reglage(model, unknowns, targets, options);
  if (!problem) return std::unexpected(std::move(problem.error()));
  const reglage::LoopInput in{unknowns, targets, *problem, objective, options};
  if (model.cables.empty()) {
    auto path = reglage::build_linear_path(model, *problem);
    if (!path) return std::unexpected(std::move(path.error()));
    return reglage::run_reglage_loop(*path, in);
  }
  auto path = reglage::build_cable_path(model, *problem, options);
  if (!path) return std::unexpected(std::move(path.error()));
  auto answer = reglage::run_reglage_loop(*path, in);
  if (answer) {
    // An answer from the cable path is accepted only after this further check, which can turn a
    // successful loop into an error. An error from the loop itself skips it and is returned
    // unchanged.
    if (auto hanging = reglage::hanging_unknown(*path, in, *answer)) return std::unexpected(std::move(*hanging));
  }
  return answer;
}

}  // namespace ksn::analysis
