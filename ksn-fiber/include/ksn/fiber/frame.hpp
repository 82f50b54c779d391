// The force-based fibre frame element (flexibility formulation, Neuenhofer and Filippou
// 1997): six basic forces q = (N, T, Mz1, Mz2, My1, My2) free of rigid-body modes,
// section forces interpolated exactly from q, section flexibilities integrated at a few
// stations, and an inner Newton iteration for the basic forces of given basic
// deformations v (elongation, twist, and the end rotations relative to the chord), with the
// stations' section deformations as unknowns beside the forces.
// Element signs at a section: (N, Mz, My) with Mz = -mz and My = my of the fibre engine,
// curvatures (eps0, kz, ky) with kz = -theta_z and ky = theta_y.
#pragma once

#include <array>
#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "ksn/fiber/engine.hpp"
#include "ksn/fiber/fiber_spec.hpp"

namespace ksn::fiber {

using Mat6 = std::array<double, 36>;
using Vec6 = std::array<double, 6>;
using Mat12x12 = std::array<double, 144>;

/// An integration station: relative abscissa and weight (m).
struct Station {
  double xi = 0.0;
  double weight = 0.0;
};

struct ElementSolveOptions {
  std::size_t max_iterations = 100;
  double tol_rel = 1e-12;
  std::size_t max_backtracks = 40;
  double eps_ref = 1e-3;
};

/// Why a fibre element could not be built or could not find its state.
struct FrameElementError {
  struct BadInput {
    std::string text;
    bool operator==(const BadInput&) const = default;
  };
  struct FiberSection {
    FiberEngineError error;
    bool operator==(const FiberSection&) const = default;
  };
  struct SingularFlexibility {
    bool operator==(const SingularFlexibility&) const = default;
  };
  struct NotConverged {
    std::size_t iterations = 0;
    bool operator==(const NotConverged&) const = default;
  };

  using Variant = std::variant<BadInput, FiberSection, SingularFlexibility, NotConverged>;
  Variant value;

  /// The text the user sees.
  std::string message() const;

  bool operator==(const FrameElementError&) const = default;
};

/// The outcome of one state determination; hand it back as the next warm start.
struct FiberElementState {
  std::vector<SectionState> sections;
  Vec6 q{};
  /// Inverse of the basic flexibility at the converged state.
  Mat6 k_basic{};
  std::size_t iterations = 0;
  /// Whether the state leaves some deformation or force undetermined to first order (yielded
  /// stations free to trade deformations, or a section without stiffness at its strains):
  /// `k_basic` is then the limit of a regularised derivative, nearly zero along those modes.
  bool singular = false;
};

/// The stations of a rule on a bar of length `length`, in ascending xi (rules checked by
/// the element build).
std::vector<Station> integration_stations(const IntegrationRule& rule, double length);

class FiberElement {
 public:
  /// Builds the element: length, G·J and the optional G·A_sy, G·A_sz, the rule, fibres and
  /// laws, checked in that order; then the sup-tangent section flexibility and the elastic
  /// basic flexibility must be regular.
  static std::expected<FiberElement, FrameElementError> build(double length, double gj, std::optional<double> gasy,
                                                              std::optional<double> gasz, const IntegrationRule& rule,
                                                              std::vector<Fiber> fibers, std::vector<AmbientLaw> laws);

  /// Basic flexibility, basic deformations and section states at basic forces `q`, each
  /// station warm-started from `warm[i]` when given.
  struct Evaluation {
    Mat6 flexibility{};
    Vec6 v{};
    std::vector<SectionState> sections;
  };
  std::expected<Evaluation, FiberEngineError> evaluate(const Vec6& q, std::span<const StrainPlane> warm,
                                                       const SectionSolveOptions& section) const;

  /// The basic forces producing the basic deformations `v`, from `previous` when given: Newton
  /// steps on the basic forces and the section deformations together, each station's forces
  /// within `section.tol_rel` of its fibres' resultants (scaled as in the section solve) and v
  /// within `element.tol_rel`; a station that has yielded through takes any deformation along
  /// its plastic flow. The basic stiffness is the derivative of the forces found.
  std::expected<FiberElementState, FrameElementError> state_determination(const Vec6& v,
                                                                          const FiberElementState* previous,
                                                                          const SectionSolveOptions& section,
                                                                          const ElementSolveOptions& element) const;

  /// An upper bound of the work q·`v_rate` of any basic forces q whose stations all lie within
  /// their sections' plastic capacity, given station deformation rates `rates` (element signs,
  /// one per station) meant to carry `v_rate`: Σ w_i·h(d_i), h the most work a section's fibres
  /// at their stress limits do on d_i, plus the part of `v_rate` the rates leave over weighed
  /// by bounds of q; with a station at each end, the least of that and the same sum with the
  /// end stations carrying `v_rate` (end hinges). Infinite when that part has a component no
  /// bound covers (a twist above `twist_floor`, below which it is taken for rounding, or an end
  /// moment without a station at that end) or a law's stress is unbounded.
  double plastic_work_bound(const Vec6& v_rate, std::span<const std::array<double, 3>> rates,
                            double twist_floor) const;

  /// The fibre of a state strained furthest beyond its law's admissible range (eps_min,
  /// eps_max), measured by strain over limit; none when every fibre is within its range.
  struct StrainExcess {
    std::size_t station = 0;
    std::size_t fiber = 0;
    double strain = 0.0;
    double limit = 0.0;
  };
  std::optional<StrainExcess> strain_beyond_limits(const FiberElementState& state) const;

  /// The fibre of a state where its law softens: of the fibres strained beyond a limit of their
  /// law's admissible range past which the law drops its stress, the furthest (`limit` set,
  /// `past`), else the first by station and fibre on a falling branch of its law (negative
  /// tangent); none otherwise. A fibre beyond a limit where its law holds its stress (a
  /// bilinear steel's eps_u) does not soften.
  /// With `near`, failing those, the fibre strained nearest (beyond `near` of it) a limit past
  /// which its law drops its stress (`limit` set, not `past`).
  struct Softening {
    std::size_t station = 0;
    std::size_t fiber = 0;
    double strain = 0.0;
    std::optional<double> limit;
    bool past = false;
  };
  std::optional<Softening> softened_fiber(const FiberElementState& state, double near = 1.0) const;

  /// The fibre of a state strained nearest a limit of its law's admissible range, by strain over
  /// that limit (`limit` set, not `past`); of fibres within rounding of one another (the two
  /// faces of a section bent alone), the first by station and fibre. None when no fibre is
  /// strained towards a finite limit.
  std::optional<Softening> nearest_limit(const FiberElementState& state) const;

  const std::vector<Station>& stations() const { return stations_; }
  double length() const { return length_; }
  /// The basic stiffness with every fibre at its law's initial (sup) tangent.
  const Mat6& elastic_stiffness() const { return elastic_stiffness_; }

 private:
  std::vector<Station> stations_;
  std::vector<Fiber> fibers_;
  std::vector<AmbientLaw> laws_;
  double length_ = 0.0;
  Mat6 flex_extra_{};
  /// The section stiffness with every fibre at its law's sup tangent (engine signs) and its
  /// inverse, the elastic section flexibility, in element signs.
  SectionMatrix sup_{};
  std::array<double, 9> f_sup_{};
  /// Σ k·A, Σ k·A·|y|, Σ k·A·|z| at the laws' sup tangents: the floors of the station force
  /// residuals' scales (times a reference strain).
  std::array<double, 3> rigidity_sums_{};
  /// The largest |y| and |z| of the fibres: a plane's largest fibre strain is at most
  /// |eps0| + |theta_z|·extent_[0] + |theta_y|·extent_[1].
  std::array<double, 2> extent_{};
  Mat6 elastic_stiffness_{};
};

/// v = Γ·u: basic deformations of 12 local end displacements (ux, uy, uz, rx, ry, rz at
/// the origin, then at the extremity).
Vec6 basic_deformations(std::span<const double, 12> u_local, double length);

/// Γᵀ·q: the local resisting end forces.
std::array<double, 12> local_end_forces(const Vec6& q, double length);

/// Γᵀ·k_basic·Γ.
Mat12x12 basic_to_local_stiffness(const Mat6& k_basic, double length);

/// Tᵀ·K·T with T four diagonal copies of `r` (rows: local x, y, z in global axes).
Mat12x12 element_to_global(const std::array<double, 9>& r, const Mat12x12& k_local);

/// Γ·T (6 × 12, row-major): basic deformations of 12 global end displacements, so that
/// v = (Γ·T)·u, the global end forces are (Γ·T)ᵀ·q and the global stiffness
/// (Γ·T)ᵀ·k_basic·(Γ·T), which `element_to_global(r, basic_to_local_stiffness(k, l))` equals.
using BasicToGlobal = std::array<double, 72>;
BasicToGlobal basic_to_global(const std::array<double, 9>& r, double length);

/// (Γ·T)ᵀ·k_basic·(Γ·T).
Mat12x12 basic_to_global_stiffness(const Mat6& k_basic, const BasicToGlobal& gt);

}  // namespace ksn::fiber
