// Display texts of the wind-engineering failures.
#include "ksn/analysis/wind_error.hpp"

#include "ksn/text/format.hpp"
#include "ksn/util/overloaded.hpp"

namespace ksn::analysis {

using text::format;

// Turns the failure held in a WindError into one line of readable text. The visit picks the lambda
// whose parameter type matches the alternative held, and there is no catch-all, so an alternative
// added to the variant needs its own lambda here. Some alternatives carry raw values that are
// formatted here, while others carry a reason already worded by the check that failed. Each text
// starts with the same "wind: " prefix, so reasons should not repeat it.
std::string WindError::message() const {
  using W = WindError;
  return std::visit(
      Overloaded{
          [](const W::ProfileParameter& e) {
            // The value shown can also be NaN or infinite, which is why the text asks for finite
            // as well as positive.
            return format("wind: profile parameter '{}' is non-physical (got {}); it must be finite and positive",
                          e.name, e.value);
          },
          [](const W::AirDensity& e) {
            return format(
                "wind: air density rho must be finite and > 0 (got {}); q = 1/2 rho v^2 is otherwise meaningless",
                e.rho);
          },
          [](const W::DegenerateDirection& e) {
            // The norm is printed because it tells the causes apart: near zero for a missing
            // direction, NaN or infinity for a bad component.
            return format("wind: mean-wind direction vector is degenerate (norm {}); supply a non-zero direction",
                          e.norm);
          },
          [](const W::TurbulenceIntensity& e) { return format("wind: turbulence-intensity model invalid - {}", e.reason); },
          [](const W::AeroSectionInvalid& e) { return format("wind: aerodynamic section invalid - {}", e.reason); },
          [](const W::BarWithoutAero& e) {
            // Raised when a bar has neither its own entry nor a default section. The mean load
            // case stops on this, while the temporal analysis passes over such a bar.
            return format(
                "wind: bar {} has no aerodynamic section and no default was provided - its wind force is undefined "
                "(assign an AeroSection or set default_aero)",
                e.bar);
          },
          [](const W::HeightOutOfRange& e) {
            // The node field has two meanings: with bar_mid set it holds a bar id and the height
            // is that of the bar's middle, otherwise it is a node id.
            const std::string where = e.bar_mid ? format("bar {} mid", e.node) : format("node {}", e.node);
            return format(
                "wind: {} height z = {} is out of the profile's valid range (must exceed {}); the "
                "mean-velocity profile cannot be evaluated there",
                where, e.z, e.z_min);
          },
          [](const W::BarMissingNode& e) { return format("wind: bar {} references missing node {}", e.bar, e.node); },
          [](const W::ZeroLengthBar& e) {
            // Reported when no local frame can be formed for the bar; without one there are no
            // axes to measure the incidence against.
            return format("wind: bar {} has zero length - no wind incidence can be formed", e.bar);
          },
          [](const W::IntegralLengthScale& e) {
            // The reason already names the length at fault and its value, as worded by the
            // length_scale helper of the spectra code.
            return format("wind: turbulence integral length scale invalid - {}", e.reason);
          },
          [](const W::FrequencyGridInvalid& e) { return format("wind: spectral frequency grid invalid - {}", e.reason); },
          [](const W::CoherenceCoefficient& e) {
            // The reason says whether C_y or C_z was refused and what value it had.
            return format("wind: Davenport coherence coefficient invalid - {}", e.reason);
          },
          [](const W::WindPointInconsistent& e) { return format("wind: spectral wind point inconsistent - {}", e.reason); },
          [](const W::MatrixDimensions& e) { return format("wind: spectral matrix dimensions mismatched - {}", e.reason); },
          [](const W::NotSpatial& e) {
            // The temporal analysis returns this too, for any model with fewer than six DOFs per
            // node.
            return format(
                "wind: spectral buffeting needs a 6-DOF (SPATIALE) model so the aerodynamic moment maps onto "
                "rotational DOFs (got {} DOFs/node)",
                e.dofs_per_node);
          },
          [](const W::ModalBasis& e) { return format("wind: modal basis does not match the model - {}", e.reason); },
          [](const W::NoAeroSection&) {
            // The std::string is spelled out because std::visit needs the same return type from
            // each lambda, and a bare literal would return a character pointer.
            return std::string(
                "wind: no bar carries an aerodynamic section - there is no buffeting excitation to project onto the "
                "modes (assign an AeroSection or set default_aero)");
          },
          [](const W::BuffetingParameter& e) { return format("wind: spectral-buffeting parameter invalid - {}", e.reason); },
          [](const W::ModelInvalid& e) {
            // In the temporal analysis both a failed model check and a failed DOF numbering end up
            // here, told apart only by the reason.
            return format("wind: model could not be validated for spectral buffeting - {}", e.reason);
          },
          [](const W::MeanStaticSolve& e) { return format("wind: mean-wind static solve (for r_mean) failed - {}", e.reason); },
          [](const W::SynthesisGrid& e) { return format("wind: temporal-synthesis grid invalid - {}", e.reason); },
          [](const W::NewmarkFailed& e) { return format("wind: temporal-wind Newmark integration failed - {}", e.reason); },
          [](const W::AeroDampingNonPositive& e) {
            // The ratio is printed as it was computed, so it may be negative, zero or not a
            // number.
            return format(
                "wind: quasi-steady aerodynamic damping drove mode {}'s total damping ratio to {} "
                "(non-positive/non-finite) - the boundary of the derivative-only quasi-steady self-excited damping "
                "(the full Den Hartog galloping criterion (C_L'+C_D) arrives with W-D part b); the buffeting "
                "response is unbounded there",
                e.mode, e.damping_ratio);
          },
          [](const W::FlutterDerivatives& e) { return format("wind: Scanlan flutter-derivative table invalid - {}", e.reason); },
          [](const W::FlutterSweepInvalid& e) { return format("wind: flutter wind-speed sweep invalid - {}", e.reason); },
          [](const W::NoFlutter& e) {
            // This describes the outcome of a sweep rather than bad input, so both bounds are
            // shown to let the user choose a wider range.
            return format(
                "wind: no flutter (no modal-damping zero-crossing) in the swept range [{}, {}] m/s - the structure "
                "is stable across the whole sweep; widen the sweep / raise u_max to bracket a crossing if a flutter "
                "speed is expected",
                e.u_min, e.u_max);
          },
          [](const W::UnstableAtLowerBound& e) {
            // Only the lower bound is carried, since that is the value the user has to change.
            return format(
                "wind: the structure is already aeroelastically unstable at the sweep lower bound u_min = {} m/s - "
                "no stable->unstable crossing can be bracketed from below; lower u_min so the sweep starts in the "
                "stable regime",
                e.u_min);
          },
      },
      value);
}

}  // namespace ksn::analysis
