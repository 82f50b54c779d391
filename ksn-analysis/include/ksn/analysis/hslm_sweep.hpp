// The HSLM resonance sweep: for each speed of a list, one moving-convoy force history over a
// deck path and one direct time integration, reduced to the peak displacement of one free DOF.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "ksn/analysis/analysis_error.hpp"
#include "ksn/analysis/force_histories.hpp"
#include "ksn/analysis/moving_load.hpp"
#include "ksn/analysis/time_integration.hpp"
#include "ksn/model/model.hpp"

namespace ksn::analysis {

/// (speed m/s, peak |u| of the privileged free DOF over the crossing and the free vibration after it).
using SpeedPeak = std::pair<double, double>;

/// A convoy as the moving-convoy force history takes it, in the pattern's order.
struct ConvoyLoads {
  std::vector<ConvoyAxle> axles;
  std::vector<ConvoyBlock> blocks;
};

ConvoyLoads convoy_loads(const ConvoyPattern& convoy);

/// @brief The axle extent of a convoy: max(0, offsets) - min(0, offsets), NaN offsets ignored;
/// the segments do not count.
double axle_extent(const ConvoyPattern& convoy);

/// @brief The foremost point any load of the convoy reaches ahead of its reference: the largest
/// axle offset or block end, NaN ignored, 0 for a convoy without loads.
double convoy_lead(const ConvoyPattern& convoy);

/// Fundamental periods of free vibration integrated after the convoy has left the path.
inline constexpr double kSweepTailPeriods = 2.0;

/// The default step count of a crossing: at least this many increments over the crossing ...
inline constexpr std::uint64_t kSweepCrossingSteps = 1000;
/// ... and at least this many per period of the highest mode up to `kSweepHarmonics` times the
/// lowest one that moves the swept component along the path (the deck's fundamental in that
/// component and the modes above it, not a sway on its bearings below them). A mode of frequency
/// f resonates at v = f D / i, vibrating at f whatever i, so it is those periods the step must
/// resolve: the average-acceleration rule lengthens a period by (w dt)^2 / 12, 0.033 % at this
/// count, which keeps a resonance of a railway deck within 1 % of the exact response at every
/// speed around it. 1000 steps over the crossing of a 400 m train left 14 to 21 steps per period
/// at the second and third resonances of a 20 m span and read their peaks 5 to 7 % low; 100 steps
/// per period of the 1.24 Hz sway of a 20 + 20 m deck on elastomeric bearings left its 5 Hz
/// vertical fundamental 25 and read the flanks of its resonances up to 16 % off; resolving the
/// modes within an octave of a 120 m tied arch's 2.70 Hz fundamental left its 6.15 Hz third mode,
/// which resonates at its second harmonic among the speeds of the second mode's first, 47 steps
/// and read the flanks 2.4 % off. Modes above the band get fewer.
inline constexpr double kSweepStepsPerPeriod = 100.0;
/// The band of modes the default step resolves, as a multiple of the lowest: the convoy's first
/// four harmonics (v = f D / i, i = 1 to 4) at speeds up to the lowest mode's own first resonance
/// (v <= f1 D) reach no mode above 4 f1. A sweep faster than that reaches higher modes at those
/// harmonics, which the default leaves with fewer steps.
inline constexpr double kSweepHarmonics = 4.0;

/// @brief One crossing per speed, in the order given. The convoy's reference starts at r0, or,
/// when r0 is absent, at s_first - convoy_lead so that every load starts off the path (at most
/// on its entry) and the whole convoy crosses. It runs over the path length plus the axle extent,
/// or further until the rearmost load has left the path, in `steps` increments of dt (absent: the
/// larger of `kSweepCrossingSteps` and `kSweepStepsPerPeriod` per period of the highest mode
/// up to `kSweepHarmonics` times the lowest mode whose motion at the path's stations lies at
/// least half in `comp`, or of the fundamental when no mode's does); the
/// integration then goes on at that dt, the convoy still moving, for `kSweepTailPeriods`
/// fundamental periods of the model (bar mass), so that the free vibration after the exit,
/// where a short convoy at high speed has its largest response, counts. The force history is
/// integrated from rest with C = rayleigh_a M + rayleigh_b K, and the largest |u| of
/// `privileged_free_dof` over the whole record is kept (an index beyond the free DOFs is refused).
///
/// Refuses, as unsupported: an empty path ("hslm_resonance_sweep_dynamic: empty deck path"), a
/// non-finite r0, then (for a non-empty list of speeds) the modal analysis's refusals and a
/// fundamental frequency that is not > 0, then per speed a speed that is not finite and > 0
/// ("...: speed {} must be > 0"), a free vibration needing more than `kMaxScanSteps` steps in
/// all, the force history's refusals, a time step that is not finite and > 0 ("...: time step
/// {} for speed {} must be finite and > 0 (axle extent {} m, path length {} m)") and the
/// integration's refusals. All or nothing: no partial list.
std::expected<std::vector<SpeedPeak>, AnalysisError> hslm_resonance_sweep_dynamic(
    const model::Model& model, std::span<const std::pair<model::Id, double>> path, const ConvoyPattern& convoy,
    std::uint64_t comp, std::uint64_t privileged_free_dof, std::span<const double> speeds, double rayleigh_a,
    double rayleigh_b, const NewmarkScheme& scheme, std::optional<double> r0, std::optional<ScanSteps> steps);

}  // namespace ksn::analysis
