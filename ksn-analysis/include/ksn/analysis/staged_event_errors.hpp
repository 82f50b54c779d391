// Refusals of staged-construction events: hinges, the analysis-regime guard, envelopes and
// chains over staged states, placed activation and cable events. Each is shown to the user
// inside an analysis error text, or on its own for the envelope error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>

namespace ksn::analysis {

/// A phase-hinge event refused (variants in this order).
struct HingeEventError {
  struct NoDofReleased {};
  struct BarInactive {};
  struct HingeExists {};
  struct NoOpenHinge {};
  struct ClosedHinge {};
  struct StaticRelease {};
  /// `end` names the loaded rotation: "ry" or "rz".
  struct NonZeroEndForce { std::string end; };

  using Variant = std::variant<NoDofReleased, BarInactive, HingeExists, NoOpenHinge, ClosedHinge,
                               StaticRelease, NonZeroEndForce>;
  Variant value;

  /// The text the user sees.
  std::string message() const;
};

/// An event refused by the analysis-regime guard (variants in this order).
struct RegimeError {
  struct EventUnderRegime { std::string event; std::string regime; };
  struct OpenHinges { std::string regime; };
  struct ActiveCables { std::string regime; };
  struct LossTrackedTendons { std::string regime; };
  struct HereditaryKernel { std::string regime; std::string kernel; };
  struct CorotationalKernel { std::string kernel; };
  struct SnapshotStamps { std::string label; std::string regime_description; };

  using Variant = std::variant<EventUnderRegime, OpenHinges, ActiveCables, LossTrackedTendons,
                               HereditaryKernel, CorotationalKernel, SnapshotStamps>;
  Variant value;

  /// The text the user sees.
  std::string message() const;
};

/// An envelope, combination, chain or execution request over staged states refused
/// (variants in this order).
struct PhasageEnvelopeError {
  struct CombOverPhasing {};
  struct UnknownEtat { std::string label; };
  struct EmptySelection {};
  struct ShapeMismatch {};
  struct EmptyChain {};
  struct PseNotImplemented {};

  using Variant = std::variant<CombOverPhasing, UnknownEtat, EmptySelection, ShapeMismatch,
                               EmptyChain, PseNotImplemented>;
  Variant value;

  /// The text the user sees.
  std::string message() const;
};

/// A placed activation refused (variants in this order).
struct PlacementError {
  struct UnknownBar { std::int64_t bar = 0; };
  struct CarrierNotNode { std::int64_t node = 0; };
  struct CarrierNotPlaced { std::int64_t node = 0; };
  struct AmbiguousCarriers { std::int64_t node = 0; std::int64_t carrier_a = 0; std::int64_t carrier_b = 0; };

  using Variant = std::variant<UnknownBar, CarrierNotNode, CarrierNotPlaced, AmbiguousCarriers>;
  Variant value;

  /// The text the user sees.
  std::string message() const;
};

/// A cable event refused (variants in this order).
struct CableEventError {
  struct NoCables {};
  struct EmptyList {};
  struct MissingCable { std::int64_t cable = 0; };
  struct DuplicateCable { std::int64_t cable = 0; };
  struct AlreadyActive { std::int64_t cable = 0; };
  struct NotActive { std::int64_t cable = 0; };
  struct AnchorInactive { std::int64_t cable = 0; std::int64_t anchor = 0; };
  /// `l0` is the ordered or resulting unstrained length, m.
  struct BadLength { std::int64_t cable = 0; double l0 = 0.0; };
  /// `input` names the offending thermal input.
  struct ThermalNotFinite { std::string input; };
  struct DateWithCables { double date = 0.0; };
  struct JackToZeroReaction { std::int64_t node = 0; };
  /// `component` is the DOF index 0..5.
  struct NoStiffness { std::int64_t node = 0; std::size_t component = 0; };

  using Variant = std::variant<NoCables, EmptyList, MissingCable, DuplicateCable, AlreadyActive,
                               NotActive, AnchorInactive, BadLength, ThermalNotFinite,
                               DateWithCables, JackToZeroReaction, NoStiffness>;
  Variant value;

  /// The text the user sees.
  std::string message() const;
};

}  // namespace ksn::analysis
