// The unknowns and targets of a reglage (tension and load adjustment): factors of load
// cases or cable length changes, and the observables they must drive into their goals.
#pragma once

#include <cstdint>
#include <variant>

namespace ksn::analysis {

/// Amplitude of a template load case (the case is applied only through its factor).
struct CaseFactor {
  std::int64_t case_ = 0;  ///< load-case id
  friend bool operator==(const CaseFactor&, const CaseFactor&) = default;
};

/// Additive change of a cable element's unstrained length, in metres.
struct CableL0 {
  std::int64_t cable = 0;  ///< cable-element id
  friend bool operator==(const CableL0&, const CableL0&) = default;
};

/// What a reglage unknown scales or adjusts.
using UnknownKind = std::variant<CaseFactor, CableL0>;

/// One reglage unknown: its kind, its weight in the objective and the bounds of its factor
/// (an infinite bound is open).
struct ReglageUnknown {
  UnknownKind kind;
  double weight = 1.0;
  double lower = 0.0;
  double upper = 0.0;
  friend bool operator==(const ReglageUnknown&, const ReglageUnknown&) = default;
};

/// The goal of a target: the observable equals `value`.
struct Equality {
  double value = 0.0;
  friend bool operator==(const Equality&, const Equality&) = default;
};

/// The goal of a target: the observable lies in [lower, upper] (one side may be infinite).
struct Range {
  double lower = 0.0;
  double upper = 0.0;
  friend bool operator==(const Range&, const Range&) = default;
};

using TargetGoal = std::variant<Equality, Range>;

/// Displacement of a node on degree of freedom `dof` (0..5 = ux, uy, uz, rx, ry, rz).
struct Displacement {
  std::int64_t node = 0;
  std::uint64_t dof = 0;
  friend bool operator==(const Displacement&, const Displacement&) = default;
};

/// Support reaction of a node on degree of freedom `dof`.
struct Reaction {
  std::int64_t node = 0;
  std::uint64_t dof = 0;
  friend bool operator==(const Reaction&, const Reaction&) = default;
};

/// Local end force of a bar: `end` 0 = origin, 1 = extremity; `comp` 0..5 = N, Ty, Tz,
/// Mx, My, Mz.
struct BarForce {
  std::int64_t bar = 0;
  std::uint64_t end = 0;
  std::uint64_t comp = 0;
  friend bool operator==(const BarForce&, const BarForce&) = default;
};

/// Horizontal tension H of a cable element, not its chord tension: about T cos θ on a stay
/// inclined at θ. To bound the tension by T, bound H by T times the horizontal projection over
/// the chord, and check the end tensions t1, t2 of the final state (sag makes them slightly
/// larger; the upper anchor's is the largest).
struct CableTension {
  std::int64_t cable = 0;
  friend bool operator==(const CableTension&, const CableTension&) = default;
};

/// The observable of a target. Indices are kept as given; the solver judges their range.
using ResponseSelector = std::variant<Displacement, Reaction, BarForce, CableTension>;

/// One reglage target, in the caller's order.
struct ReglageTarget {
  TargetGoal goal;
  ResponseSelector selector;
  friend bool operator==(const ReglageTarget&, const ReglageTarget&) = default;
};

}  // namespace ksn::analysis
