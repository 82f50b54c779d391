// The one error type of wind engineering: profiles, turbulence, aerodynamic sections, the
// mean-wind load case, spectral buffeting, flutter and temporal synthesis.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>

namespace ksn::analysis {

/// A wind-engineering failure; `message()` is the text the user sees (always "wind: ...").
/// Variants carrying a `reason` hold the inner text of the failed rule or of another
/// subsystem's error (model, assembly or analysis), kept whole.
struct WindError {
  struct ProfileParameter {
    std::string name;
    double value = 0.0;
  };
  struct AirDensity {
    double rho = 0.0;
  };
  struct DegenerateDirection {
    double norm = 0.0;
  };
  struct TurbulenceIntensity {
    std::string reason;
  };
  struct AeroSectionInvalid {
    std::string reason;
  };
  struct BarWithoutAero {
    std::int64_t bar = 0;
  };
  /// `node` is a bar's id where `bar_mid` is set: the height is then its mid height.
  struct HeightOutOfRange {
    std::int64_t node = 0;
    double z = 0.0;
    double z_min = 0.0;
    bool bar_mid = false;
  };
  struct BarMissingNode {
    std::int64_t bar = 0;
    std::int64_t node = 0;
  };
  struct ZeroLengthBar {
    std::int64_t bar = 0;
  };
  struct IntegralLengthScale {
    std::string reason;
  };
  struct FrequencyGridInvalid {
    std::string reason;
  };
  struct CoherenceCoefficient {
    std::string reason;
  };
  struct WindPointInconsistent {
    std::string reason;
  };
  struct MatrixDimensions {
    std::string reason;
  };
  struct NotSpatial {
    std::size_t dofs_per_node = 0;
  };
  struct ModalBasis {
    std::string reason;
  };
  struct NoAeroSection {};
  struct BuffetingParameter {
    std::string reason;
  };
  /// A model or assembly error met while preparing a wind analysis.
  struct ModelInvalid {
    std::string reason;
  };
  /// An analysis error of the mean-wind static solve.
  struct MeanStaticSolve {
    std::string reason;
  };
  struct SynthesisGrid {
    std::string reason;
  };
  /// An analysis error of the temporal time integration.
  struct NewmarkFailed {
    std::string reason;
  };
  struct AeroDampingNonPositive {
    std::size_t mode = 0;
    double damping_ratio = 0.0;
  };
  struct FlutterDerivatives {
    std::string reason;
  };
  struct FlutterSweepInvalid {
    std::string reason;
  };
  struct NoFlutter {
    double u_min = 0.0;
    double u_max = 0.0;
  };
  struct UnstableAtLowerBound {
    double u_min = 0.0;
  };

  using Variant =
      std::variant<ProfileParameter, AirDensity, DegenerateDirection, TurbulenceIntensity, AeroSectionInvalid,
                   BarWithoutAero, HeightOutOfRange, BarMissingNode, ZeroLengthBar, IntegralLengthScale,
                   FrequencyGridInvalid, CoherenceCoefficient, WindPointInconsistent, MatrixDimensions,
                   NotSpatial, ModalBasis, NoAeroSection, BuffetingParameter, ModelInvalid, MeanStaticSolve,
                   SynthesisGrid, NewmarkFailed, AeroDampingNonPositive, FlutterDerivatives, FlutterSweepInvalid,
                   NoFlutter, UnstableAtLowerBound>;
  Variant value;

  /// e.g. "wind: bar 3 references missing node 99".
  std::string message() const;
};

}  // namespace ksn::analysis
