// Display texts of the arc-length and ruin-load errors.
#include "ksn/analysis/arc_length_error.hpp"
#include "ksn/analysis/ruin_load_error.hpp"
#include "ksn/text/format.hpp"

namespace ksn::analysis {

namespace {

// Gives the arc-length and ruin-load errors their display texts. Each message() at the end visits
// its variant with one of two function objects, which have one overload per alternative. The two
// families share four alternative names but are distinct types, so each needs its own visitor and
// wording. Wrapped co-rotational errors supply their own text after a prefix that tells which
// driver failed.
struct ArcMessage {
  std::string operator()(const ArcLengthError::BadOptions& e) const {
    return text::format("bad arc-length options: {}", e.reason);
  }
  std::string operator()(const ArcLengthError::Corot& e) const {
    return text::format("arc-length trace (corot surface): {}", e.error.message());
  }
  std::string operator()(const ArcLengthError::ZeroLoad&) const {
    return "arc-length trace: the load case assembles to a zero free-DOF vector — there is no "
           "load direction to scale";
  }
  std::string operator()(const ArcLengthError::NotPositiveDefinite& e) const {
    // The count can be 0: the start reports a singular pivot that way, so 0 here does not mean a
    // definite tangent.
    return text::format(
        "arc-length trace: the tangent at zero load is not positive-definite ({} negative "
        "pivots) — path-following needs a stable start",
        e.negative_pivots);
  }
  std::string operator()(const ArcLengthError::StepFailed& e) const {
    // The retained points include the unloaded start, so a failure in step 3 reports 3 points: the
    // start and two converged steps.
    return text::format(
        "arc-length trace: step {} failed after {} cuts (last attempt: Delta l = {:.3e}, {} "
        "iterations, residual {:.3e} > tol {:.3e}); {} converged points retained",
        e.step, e.cuts, e.delta_l, e.iterations, e.residual, e.tol, e.trace.points.size());
  }
};

struct RuinMessage {
  std::string operator()(const RuinLoadError::BadOptions& e) const {
    return text::format("bad ruin-load options: {}", e.reason);
  }
  std::string operator()(const RuinLoadError::Corot& e) const {
    return text::format("ruin-load (corot surface): {}", e.error.message());
  }
  std::string operator()(const RuinLoadError::ZeroLoad&) const {
    return "ruin-load: the load case assembles to a zero free-DOF vector — there is no load "
           "direction to scale";
  }
  std::string operator()(const RuinLoadError::NotPositiveDefinite& e) const {
    return text::format(
        "ruin-load: the tangent at zero load is not positive-definite ({} negative pivots) — "
        "the unloaded structure is already unstable",
        e.negative_pivots);
  }
  std::string operator()(const RuinLoadError::StableToCap& e) const {
    return text::format(
        "ruin-load: stable at every certified multiplier up to lambda_max = {:.3e} — this load "
        "direction does not fail below the cap",
        e.lambda_max);
  }
  std::string operator()(const RuinLoadError::NoRuinLoad& e) const {
    // Printed with six decimals rather than the three used for the cap, because bisection can
    // place this factor finely.
    return text::format(
        "ruin-load: no ruin load found: the solve diverges at lambda = {:.6e} without a limit "
        "point or an indefinite tangent",
        e.lambda);
  }
};

}  // namespace

// The visitor has no state, so a temporary is enough for each call.
std::string ArcLengthError::message() const { return std::visit(ArcMessage{}, value); }
std::string RuinLoadError::message() const { return std::visit(RuinMessage{}, value); }

}  // namespace ksn::analysis
