// Display texts of the refusal reasons of tendon, strand and section events.
#include "ksn/analysis/event_reasons.hpp"

#include "ksn/text/format.hpp"
#include "ksn/util/overloaded.hpp"

namespace ksn::analysis {

using text::format;

std::string PrestressLossRatioReason::message() const {
  return std::visit(
      Overloaded{
          [](const BadRatio& e) {
            return format(
                "PrestressLossRatio: ratio {} is not a real fraction in (0, 1] (a manual "
                "deferred-loss fraction must be > 0 and <= 1)",
                e.ratio);
          },
          [](const NoBar&) -> std::string { return "PrestressLossRatio names no bar (empty list)"; },
          [](const NoLossyTendon& e) {
            return format(
                "PrestressLossRatio: bar {} carries no live loss-bearing tendon (Ap > 0) to apply "
                "a deferred-loss fraction to (tension a lossy tendon on it first)",
                e.bar);
          },
      },
      value);
}

std::string DetensionReason::message() const {
  return std::visit(
      Overloaded{
          [](const NoBar&) -> std::string { return "Detension names no bar (empty list)"; },
          [](const NoLiveTendon& e) {
            return format(
                "Detension: bar {} carries no live tendon to de-tension (tension one first, or it "
                "was already de-tensioned)",
                e.bar);
          },
      },
      value);
}

std::string ModifySectionReason::message() const {
  return std::visit(
      Overloaded{
          [](const BarInactive&) -> std::string {
            return "the bar is not an active bar of the model at this event (activate it first)";
          },
          [](const UnknownSection& e) {
            return format("section {} does not exist in the model's section pool", e.section);
          },
          [](const UnderTimeLaw& e) {
            return format(
                "the bar is subject to the run's time-dependent law (live creep clock t0 = {} days "
                "spans the swap): a later Date would creep the OLD layer's locked-in forces on the "
                "NEW section's rigidities — rejected until E3 (per-layer creep cores); scope the "
                "law away from this bar (concrete.material) or swap before activation under the "
                "law",
                e.t0);
          },
      },
      value);
}

std::string ReleaseBenchReason::message() const {
  return std::visit(
      Overloaded{
          [](const NoBar&) -> std::string { return "ReleaseBench names no bar (empty list)"; },
          [](const NoStrand& e) {
            return format(
                "ReleaseBench: bar {} carries no live on-bench pretensioned strand to release "
                "(tension a pretensioned strand on it first, or it was already released)",
                e.bar);
          },
      },
      value);
}

std::string GroutReason::message() const {
  return std::visit(
      Overloaded{
          [](const NoBar&) -> std::string { return "Grout names no bar (empty list)"; },
          [](const NoLiveTendon& e) {
            return format("Grout: bar {} carries no live tendon to grout (tension it first)", e.bar);
          },
          [](const AlreadyBonded& e) {
            return format("Grout: every live tendon on bar {} is already bonded (double-grout)",
                          e.bar);
          },
      },
      value);
}

}  // namespace ksn::analysis
