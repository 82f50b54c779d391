// Words of the phasage enumerations and the kind names of the events.
#include "ksn/analysis/phase_event.hpp"

namespace ksn::analysis {

// Maps enumeration values and events to fixed words. The views point to string literals, so they
// stay valid for the whole program. Where a switch is used, the return after it covers a value
// outside the enumerators.
std::string_view word(JackMode mode) {
  switch (mode) {
    case JackMode::Absolu: return "absolu";
    case JackMode::Relatif: return "relatif";
    case JackMode::Fois: return "fois";
  }
  return "relatif";
}

std::string_view word(PlacementMode mode) { return mode == PlacementMode::Rel ? "rel" : "abs"; }

std::string_view word(RepercussionRule rule) {
  return rule == RepercussionRule::RigidLever ? "rigid_lever" : "pcp_compat";
}

std::string_view word(TensionOrderKind kind) {
  switch (kind) {
    case TensionOrderKind::L0: return "l0";
    case TensionOrderKind::H: return "h";
    case TensionOrderKind::T1: return "t1";
    case TensionOrderKind::T2: return "t2";
  }
  return "l0";
}

std::string_view word(AnalysisRegime regime) {
  switch (regime) {
    case AnalysisRegime::Linear: return "linear";
    case AnalysisRegime::SecondOrder: return "second_order";
    case AnalysisRegime::Corotational: return "corotational";
  }
  return "linear";
}

// The table is indexed by the variant's alternative number, so its order must follow the order of
// the alternatives. The assertion checks only the count: swapping two alternatives would still
// compile and give wrong names. A new event type needs its name at the same position.
std::string_view PhaseEvent::kind_name() const {
  static constexpr std::string_view kNames[] = {
      "Activate",       "Deactivate",    "Charg",          "Prestress",      "PrestressLosses",
      "PrestressLossRatio", "Detension", "Grout",          "ReleaseBench",   "Date",
      "Etat",           "Sauver",        "Jack",           "JackToZero",     "ReplaceSupport",
      "PlaceHinge",     "CloseHinge",    "ReplaceHinge",   "ActivatePlaced", "ModifySection",
      "ActivateCables", "TensionCables", "CableThermal",   "SetRegime"};
  static_assert(std::size(kNames) == std::variant_size_v<Variant>);
  return kNames[value.index()];
}

}  // namespace ksn::analysis
