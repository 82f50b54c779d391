// One flutter branch followed to a new speed on the modal quadratic eigenproblem (a
// factorisation of an n x n matrix per step of the root, not the state matrix's whole spectrum
// per frequency pass), and the strips' aerodynamic blocks it shares with the matrices.
#pragma once

#include <array>
#include <complex>
#include <mutex>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "ksn/analysis/flutter.hpp"
#include "strip_groups.hpp"
#include "sweep_guards.hpp"

namespace ksn::analysis::detail {

/// A strip's self-excited damping (c) and stiffness (k) on its (h, alpha) pair at the
/// normalised frequency w, row-major 2 x 2, in normalised units; zero where the reduced
/// frequency is not finite and positive.
struct StripAero {
  std::array<double, 4> c{};
  std::array<double, 4> k{};
};

StripAero strip_aero(const AeroStrip& strip, const AeroDerivatives& derivs, double q, double w);

/// The state matrix's eigenvalues at the trial frequencies that the p-k passes of one speed's
/// branches solved it at, shared by those branches (on any thread): passes that swing between a
/// real root and an oscillating one read it at the floor's frequency, branch after branch.
class FrozenSpectra {
 public:
  /// The eigenvalues at w, from `solve` unless a branch solved them at w before.
  template <class Solve>
  std::vector<std::complex<double>> at(double w, Solve solve) {
    {
      const std::lock_guard lock(mutex_);
      for (const auto& [solved, roots] : solved_) {
        if (solved == w) return roots;
      }
    }
    std::vector<std::complex<double>> roots = solve();
    const std::lock_guard lock(mutex_);
    solved_.emplace_back(w, roots);
    return roots;
  }

 private:
  std::mutex mutex_;
  std::vector<std::pair<double, std::vector<std::complex<double>>>> solved_;
};

/// The p-k root of the shape `v` alone: the root of its Rayleigh quotient v^H Q(mu) v = 0 at the
/// frequency that root reads, by a secant on the miss Im root(w) - w from the frequency w (the
/// plain iteration swings ever wider where the air's mass outweighs the mode's). Empty where the
/// secant does not settle.
std::optional<std::complex<double>> shape_pk_root(std::span<const AeroStrip> strips, const StripGroups& groups,
                                                  const AeroDerivatives& derivs, std::span<const double> omega_hat,
                                                  double zeta, double q, double w,
                                                  std::span<const std::complex<double>> v);

/// Where a branch starts from a root of the state matrix read at another frequency (a census's or
/// a check's image, `from`): its shape there, by inverse iteration shifted to it, and that shape's
/// own p-k root (`shape_pk_root`), so that the branch settles on the p-k root of its own path,
/// not on the nearest of a crowded family's at the root's frequency (a light mode's root read
/// far below its own frequency has its frozen roots there all real). The root as read, without a
/// shape, where it is no root of the matrices at `from.w`, lies at or below `floor`, or its
/// shape's p-k root does not settle.
FlutterBranch frozen_root_start(std::span<const AeroStrip> strips, const StripGroups& groups,
                                const AeroDerivatives& derivs, std::span<const double> omega_hat, double zeta,
                                double q, double floor, FrozenRoot from, std::size_t mode);

/// `branch` followed to the strips' speed from its root and shape. Residual inverse iteration
/// settles root, shape and frequency together, after inverse iteration on the state matrix at
/// the start has turned the shape to the root nearest it (as a full eigenvalue solve would pick).
/// Where the frequency's miss swings wider from step to step (a light mode's root moving with the
/// frequency faster than it), the frequency is held while the shape settles and stepped by a
/// secant on its miss. `groups` are the strips' own (`group_strips`).
/// Where that does not settle, the p-k passes run, each taking the frozen matrices' root nearest
/// the last one by inverse iteration, or from the state matrix's eigenvalues where that fails;
/// where the passes' miss swings wider, or crawls (shrinks by less than a tenth a pass, as where a
/// mode the air damps toward critical loses its oscillating roots at a fold), a secant on it steps
/// the frequency, taking the floor's where it falls below it. `spectra` are the
/// state matrix's eigenvalues solved for the strips' speed so far.
FlutterBranch follow_pk_branch(std::span<const AeroStrip> strips, const StripGroups& groups,
                               const AeroDerivatives& derivs, std::span<const double> omega_hat, double zeta,
                               double q, double floor, FrozenSpectra& spectra, FlutterBranch branch);

}  // namespace ksn::analysis::detail
