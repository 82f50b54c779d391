// The events of a staged-construction (phasage) timeline: one tagged record per event,
// with the enumerations its fields carry. Events are plain values; every id they name is
// resolved only when the event is applied to a run.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "ksn/analysis/bar_end.hpp"
#include "ksn/model/loads.hpp"
#include "ksn/model/prestress.hpp"
#include "ksn/model/records.hpp"
#include "ksn/model/tendon.hpp"

namespace ksn::analysis {

/// How a jack drives a blocked DOF: to an absolute total, by an increment, or by a factor
/// of the current displacement.
enum class JackMode : std::uint8_t { Absolu = 0, Relatif = 1, Fois = 2 };
/// How a new node joins the structure: continuing the deformed structure or at its
/// theoretical position.
enum class PlacementMode : std::uint8_t { Rel = 0, Abs = 1 };
/// How a placed node follows its carrier: rigid lever u + θ × r, or a plain copy.
enum class RepercussionRule : std::uint8_t { RigidLever = 0, PcpCompat = 1 };
/// What a cable tension order sets: the unstrained length, or a tension target.
enum class TensionOrderKind : std::uint8_t { L0 = 0, H = 1, T1 = 2, T2 = 3 };
/// The analysis regime of the increments that follow.
enum class AnalysisRegime : std::uint8_t { Linear = 0, SecondOrder = 1, Corotational = 2 };

/// "absolu", "relatif", "fois".
std::string_view word(JackMode mode);
/// "rel", "abs".
std::string_view word(PlacementMode mode);
/// "rigid_lever", "pcp_compat".
std::string_view word(RepercussionRule rule);
/// "l0", "h", "t1", "t2".
std::string_view word(TensionOrderKind kind);
/// "linear", "second_order", "corotational".
std::string_view word(AnalysisRegime regime);

/// Loss inputs of a tensioned tendon; every field defaults to its no-loss value.
struct TendonLosses {
  double p0 = 0.0;
  double mu = 0.0;
  double alpha = 0.0;
  double k = 0.0;
  double s = 0.0;
  double delta = 0.0;
  /// Steel modulus.
  double ep = 0.0;
  /// Steel area; a tendon with ap > 0 is loss-bearing.
  double ap = 0.0;
  std::optional<model::RelaxationClass> relaxation{};
  double sigma_pi = 0.0;
  double fpk = 0.0;
  bool bonded = true;
  std::optional<model::PretensionBond> pretension{};
  /// The tendon's own length from the anchor to its dead end, m; 0 when not given (the
  /// tendon is then taken as longer than the set-back zone).
  double length = 0.0;
};

/// One cable order of a TensionCables event.
struct TensionOrder {
  model::Id cable = 0;
  TensionOrderKind kind = TensionOrderKind::L0;
  double value = 0.0;
};

/// One event of a phasage timeline (kinds 0..23 in the order of `Variant`).
struct PhaseEvent {
  struct Activate { std::vector<model::Id> bars; std::vector<model::Id> supports; };
  struct Deactivate { std::vector<model::Id> bars; std::vector<model::Id> supports; };
  /// All loads act together as one increment.
  struct Charg { std::vector<model::Load> loads; };
  struct Prestress { std::vector<model::Tendon> tendons; };
  struct PrestressLosses { std::vector<std::pair<model::Tendon, TendonLosses>> tendons; };
  struct PrestressLossRatio { std::vector<model::Id> bars; double ratio = 0.0; };
  struct Detension { std::vector<model::Id> bars; };
  struct Grout { std::vector<model::Id> bars; };
  struct ReleaseBench { std::vector<model::Id> bars; };
  /// `t`: the new clock, days.
  struct Date { double t = 0.0; };
  struct Etat { std::string label; };
  struct Sauver { std::string label; };
  /// `dof`: 0..5 (dx..rz).
  struct Jack { model::Id node = 0; std::size_t dof = 0; double value = 0.0; JackMode mode = JackMode::Relatif; };
  /// Every blocked DOF of the support back to zero displacement.
  struct DisplacementForm {};
  /// The accumulated reaction of one DOF (0..5) back to zero.
  struct ReactionForm { std::size_t dof = 0; };
  struct JackToZero { model::Id node = 0; std::variant<DisplacementForm, ReactionForm> form; };
  struct ReplaceSupport { model::Support support; };
  struct PlaceHinge { model::Id bar = 0; BarEnd end = BarEnd::Origin; bool ry = false; bool rz = false; };
  struct CloseHinge { model::Id bar = 0; BarEnd end = BarEnd::Origin; };
  struct ReplaceHinge { model::Id bar = 0; BarEnd end = BarEnd::Origin; bool ry = false; bool rz = false; };
  struct ActivatePlaced {
    std::vector<model::Id> bars;
    std::vector<model::Id> supports;
    PlacementMode mode = PlacementMode::Rel;
    RepercussionRule rule = RepercussionRule::RigidLever;
    std::optional<model::Id> carrier{};
  };
  struct ModifySection { model::Id bar = 0; model::Id section = 0; };
  struct ActivateCables { std::vector<model::Id> cables; };
  struct TensionCables { std::vector<TensionOrder> orders; };
  /// `dt`: temperature change, °C; `alpha`: expansion coefficient.
  struct CableThermal { std::vector<model::Id> cables; double dt = 0.0; double alpha = 0.0; };
  struct SetRegime { AnalysisRegime regime = AnalysisRegime::Linear; };

  using Variant =
      std::variant<Activate, Deactivate, Charg, Prestress, PrestressLosses, PrestressLossRatio,
                   Detension, Grout, ReleaseBench, Date, Etat, Sauver, Jack, JackToZero,
                   ReplaceSupport, PlaceHinge, CloseHinge, ReplaceHinge, ActivatePlaced,
                   ModifySection, ActivateCables, TensionCables, CableThermal, SetRegime>;
  Variant value;

  /// The kind's name as messages print it, e.g. "Deactivate".
  std::string_view kind_name() const;
};

}  // namespace ksn::analysis
