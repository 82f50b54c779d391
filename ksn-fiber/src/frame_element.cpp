// Build and evaluation at given basic forces of the force-based fibre element.
#include <algorithm>
#include <cmath>
#include <type_traits>

#include "fiber_pass.hpp"
#include "frame_basis.hpp"
#include "ksn/fiber/frame.hpp"
#include "ksn/fiber/linalg.hpp"
#include "ksn/text/format.hpp"

namespace ksn::fiber {

namespace {

using E = FrameElementError;
using detail::interpolation;
using detail::mat_vec;
using detail::bad;
using detail::finite_positive;
using detail::to_element_signs;

// F += w·bᵀ·f·b.
void add_station_flexibility(Mat6& flex, double weight, double xi, const std::array<double, 9>& f) {
  const std::array<double, 18> b = interpolation(xi);
  for (int a = 0; a < 6; ++a) {
    for (int c = 0; c < 6; ++c) {
      // For xi = 0.25 the Mz row of b holds -0.75 and 0.25, so a bending flexibility f[4] adds
      // -0.1875·w·f[4] to the entries coupling Mz1 and Mz2.
      double sum = 0.0;
      for (int r = 0; r < 3; ++r) {
        for (int s = 0; s < 3; ++s) sum += b[r * 6 + a] * f[r * 3 + s] * b[s * 6 + c];
      }
      flex[a * 6 + c] += weight * sum;
    }
  }
}

}  // namespace

std::string FrameElementError::message() const {
  return std::visit(
      [](const auto& e) -> std::string {
        using V = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<V, BadInput>) {
          return text::format("bad frame-element input: {}", e.text);
        } else if constexpr (std::is_same_v<V, FiberSection>) {
          return text::format("fiber section: {}", e.error.message());
        } else if constexpr (std::is_same_v<V, SingularFlexibility>) {
          return "elastic basic flexibility is singular: a deformation mode has no flexibility source (a "
                 "concentrated/hinge rule needs BOTH shear rigidities gasy and gasz \u2014 the complementary bending "
                 "mode is otherwise rigid)";
        } else {
          // This last branch takes every alternative not named above and reads its iterations, so
          // a new alternative without that member needs its own branch to compile.
          return text::format(
              "force-based element state determination did not converge after {} iterations (basic deformation "
              "beyond the section capacity \u2014 collapse \u2014 or cap too small)",
              e.iterations);
        }
      },
      value);
}

// Refuses bad scalars and rules first, then bad fibres or laws, and assembles the element only
// once the section's sup tangent has proved invertible. The elastic flexibility is inverted last,
// so an element is returned only with its elastic stiffness set.
std::expected<FiberElement, FrameElementError> FiberElement::build(double length, double gj, std::optional<double> gasy,
                                                                   std::optional<double> gasz,
                                                                   const IntegrationRule& rule, std::vector<Fiber> fibers,
                                                                   std::vector<AmbientLaw> laws) {
  if (!finite_positive(length)) return bad("l must be finite and > 0");
  if (!finite_positive(gj)) return bad("gj must be finite and > 0");
  if (gasy && !finite_positive(*gasy)) return bad("gasy must be finite and > 0 when given");
  if (gasz && !finite_positive(*gasz)) return bad("gasz must be finite and > 0 when given");
  if (const auto* gl = std::get_if<GaussLobatto>(&rule)) {
    if (gl->points < 1 || gl->points > 7) return bad("GaussLobatto points must be in 1..=7");
  } else {
    const auto& hinge = std::get<Concentrated>(rule);
    if (!std::isfinite(hinge.xi) || hinge.xi < 0.0 || hinge.xi > 1.0) return bad("Concentrated xi must be in [0, 1]");
    if (!finite_positive(hinge.hinge_length)) return bad("Concentrated hinge_length must be finite and > 0");
  }
  if (auto err = check_fibers(fibers, laws)) return std::unexpected(E{E::FiberSection{*err}});
  const SectionMatrix sup = sup_tangent_matrix(fibers, laws);
  // The inverse is taken in element signs, ready for the station sums, while sup_ below keeps the
  // engine's signs. Mixing the two would flip the terms that couple Mz with N and My.
  const auto f_sup = lu3_inverse(to_element_signs(sup));
  if (!f_sup) return std::unexpected(E{E::FiberSection{FiberEngineError{FiberEngineError::SingularSupTangent{}}}});

  FiberElement el;
  el.stations_ = integration_stations(rule, length);
  // The parameters are empty after these moves; everything below must read el.fibers_ and
  // el.laws_.
  el.fibers_ = std::move(fibers);
  el.laws_ = std::move(laws);
  el.length_ = length;
  el.sup_ = sup;
  el.f_sup_ = *f_sup;
  el.rigidity_sums_ = detail::rigidity_sums(el.fibers_, el.laws_);
  for (const Fiber& f : el.fibers_) {
    el.extent_[0] = std::max(el.extent_[0], std::abs(f.y));
    el.extent_[1] = std::max(el.extent_[1], std::abs(f.z));
  }
  // The interpolation has no torsion row, so no station contributes to T. Without this term its
  // row and column would be zero and the flexibility singular.
  el.flex_extra_[1 * 6 + 1] = length / gj;
  // The shear force is the sum of the two end moments over the length, and it turns both ends
  // alike, hence four equal entries. End moments of 6 and 6 over length 3 give a shear of 4 and a
  // rotation of 4/GA at each end.
  const auto shear_block = [&](int first, const std::optional<double>& ga) {
    if (!ga) return;
    const double f = 1.0 / (*ga * length);
    for (int a : {first, first + 1}) {
      for (int c : {first, first + 1}) el.flex_extra_[a * 6 + c] = f;
    }
  };
  shear_block(2, gasy);
  shear_block(4, gasz);

  Mat6 elastic = el.flex_extra_;
  for (const Station& s : el.stations_) add_station_flexibility(elastic, s.weight, s.xi, el.f_sup_);
  // A single station gives each bending plane only the one mode (xi - 1, xi). The shear block's
  // mode (1, 1) is independent of it for any xi, so both planes become invertible only when gasy
  // and gasz are given.
  const auto k_elastic = lu6_inverse(elastic);
  if (!k_elastic) return std::unexpected(E{E::SingularFlexibility{}});
  el.elastic_stiffness_ = *k_elastic;
  return el;
}

// Each station is solved on its own for the forces q puts on it, so there is no iteration at
// element level. The first station that fails ends the evaluation with its error.
std::expected<FiberElement::Evaluation, FiberEngineError> FiberElement::evaluate(
    const Vec6& q, std::span<const StrainPlane> warm, const SectionSolveOptions& section) const {
  Evaluation out;
  out.flexibility = flex_extra_;
  out.v = mat_vec(flex_extra_, q);
  out.sections.reserve(stations_.size());
  for (std::size_t i = 0; i < stations_.size(); ++i) {
    const Station& st = stations_[i];
    // The moments vary linearly between the ends, the first end's entering with a minus sign: q[2]
    // = -10 and q[3] = 30 give 15 at xi = 0.25.
    const double mz = (st.xi - 1.0) * q[2] + st.xi * q[3];
    const double my = (st.xi - 1.0) * q[4] + st.xi * q[5];
    // The warm planes may be fewer than the stations; those without one are solved with no
    // starting plane.
    const std::optional<StrainPlane> start = i < warm.size() ? std::optional<StrainPlane>(warm[i]) : std::nullopt;
    auto state = solve_section_state(fibers_, laws_, Resultants{q[0], -mz, my}, start, section);
    if (!state) return std::unexpected(state.error());
    const auto f = lu3_inverse(to_element_signs(state->tangent));
    // Where the tangent has no inverse the station counts with its elastic flexibility, so the
    // matrix returned is then not the exact derivative of v. The deformations v do not depend on
    // this choice.
    add_station_flexibility(out.flexibility, st.weight, st.xi, f ? *f : f_sup_);
    detail::add_station_deformation(out.v, st.weight, interpolation(st.xi), detail::element_deformation(state->plane));
    out.sections.push_back(*state);
  }
  return out;
}

}  // namespace ksn::fiber
