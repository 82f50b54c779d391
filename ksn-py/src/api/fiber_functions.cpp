// The fibre-section engine functions: resultants and tangent of a strain plane, the axial
// strain at fixed curvatures, the plane of given resultants, interaction points and
// moment-curvature traces of fibres with a table of `AmbientLaw`s.
#include <array>
#include <cstdint>
#include <expected>
#include <tuple>
#include <utility>
#include <vector>

#include "api/ambient_law.hpp"
#include "core/declare.hpp"
#include "ksn/fiber/engine.hpp"

namespace ksn::py {

namespace {

using fiber::FiberEngineError;
using FiberTuple = std::tuple<double, double, double, std::uint64_t>;
using Row6 = std::tuple<double, double, double, double, double, double>;

// The solver options these functions fix.
constexpr fiber::AxialSolveOptions kAxial{200, 1e-6, 1.0};

// Holds the two inputs of an engine call. Each wrapper below builds one as a local constant from
// its own arguments, so nothing is shared or remembered between calls.
struct Section {
  std::vector<fiber::Fiber> fibers;
  std::vector<fiber::AmbientLaw> laws;
};

// Keeps the order of both lists. This matters because a fibre names its law by position: a fibre
// tuple ending in 1 refers to the second entry of `laws`, and its place in `fibers` is its fibre
// number.
Section section(const std::vector<FiberTuple>& fibers, std::vector<PyAmbientLaw> laws) {
  Section s;
  s.fibers.reserve(fibers.size());
  for (const auto& [y, z, area, law] : fibers) s.fibers.push_back(fiber::Fiber{y, z, area, law});
  s.laws.reserve(laws.size());
  // The loop takes each law by non-const reference so that its record can be moved out. The vector
  // is this function's own parameter, and the wrappers hand theirs over with `std::move`, so they
  // must not read `laws` after building the section.
  for (PyAmbientLaw& law : laws) s.laws.push_back(std::move(law.record));
  return s;
}

// Evaluates one given plane without iterating. With eps0 = 0.001, theta_y = 0.002 and theta_z =
// 0.01, a fibre at y = 0.1, z = 0.05 is strained by 0.001 + 0.01·0.1 + 0.002·0.05 = 0.0021.
std::expected<std::tuple<double, double, double>, FiberEngineError> fiber_resultants(
    std::vector<FiberTuple> fibers, std::vector<PyAmbientLaw> laws, double eps0, double theta_y, double theta_z) {
  const Section s = section(fibers, std::move(laws));
  auto r = fiber::strain_plane_resultants(s.fibers, s.laws, {eps0, theta_y, theta_z});
  if (!r) return std::unexpected(r.error());
  // Mz comes before My here, although theta_y comes before theta_z in the arguments. All three are
  // doubles, so a swap would compile without notice.
  return std::tuple{r->n, r->mz, r->my};
}

// Only eps0 is unknown here: the curvatures are fixed and the moments are whatever the balanced
// plane yields. Contrast `fiber_solve_resultants`, which searches all three plane components.
std::expected<std::tuple<double, double, double, double, std::size_t>, FiberEngineError> fiber_solve_axial(
    std::vector<FiberTuple> fibers, std::vector<PyAmbientLaw> laws, double theta_y, double theta_z, double n_target) {
  const Section s = section(fibers, std::move(laws));
  auto a = fiber::solve_axial_strain(s.fibers, s.laws, theta_y, theta_z, n_target, kAxial);
  if (!a) return std::unexpected(a.error());
  // The axial force returned is the one the solver reports for its solution, not a copy of
  // `n_target`, so a caller can compare the two.
  return std::tuple{a->eps0, a->n, a->mz, a->my, a->iterations};
}

// Inverse of `fiber_resultants`: takes (N, Mz, My) and returns the plane, followed by the
// resultants reached and the iteration count.
std::expected<std::tuple<double, double, double, std::array<double, 3>, std::size_t>, FiberEngineError>
fiber_solve_resultants(std::vector<FiberTuple> fibers, std::vector<PyAmbientLaw> laws,
                       std::tuple<double, double, double> targets, Omittable<std::uint64_t> max_iterations) {
  const Section s = section(fibers, std::move(laws));
  const auto [n, mz, my] = targets;
  // Only the iteration cap is open to the caller. The 400 stands here and again in the signature
  // text of the registration below, so both must change together.
  const fiber::SectionSolveOptions options{max_iterations.value_or(400), 1e-12, 30, 0.001};
  auto st = fiber::solve_section_state(s.fibers, s.laws, {n, mz, my}, std::nullopt, options);
  if (!st) return std::unexpected(st.error());
  // The plane and the resultants are not listed in matching order. The second plane entry is
  // theta_y, but the second resultant is Mz, which belongs to theta_z.
  return std::tuple{st->plane.eps0, st->plane.theta_y, st->plane.theta_z,
                    std::array<double, 3>{st->resultants.n, st->resultants.mz, st->resultants.my}, st->iterations};
}

// The plane's three numbers are taken as `Unchecked`, so their refusal is left to the resultants
// call, which runs before the tangent is formed.
std::expected<std::tuple<std::array<double, 3>, std::array<std::array<double, 3>, 3>>, FiberEngineError>
fiber_tangent_resultants(std::vector<FiberTuple> fibers, std::vector<PyAmbientLaw> laws,
                         std::tuple<Unchecked, Unchecked, Unchecked> plane) {
  const Section s = section(fibers, std::move(laws));
  const auto [eps0, theta_y, theta_z] = plane;
  // The same checks, texts and order as the resultants of a plane.
  auto checked = fiber::strain_plane_resultants(s.fibers, s.laws, {eps0, theta_y, theta_z});
  // `section_tangent` hands back its values directly with no error to test, so this return is
  // where a refused plane or section leaves the function. The resultants in `checked` are
  // otherwise not used.
  if (!checked) return std::unexpected(checked.error());
  // Resultants and tangent come from the same evaluation, so the pair returned to the caller
  // belongs to one plane.
  const auto [r, k] = fiber::section_tangent(s.fibers, s.laws, {eps0, theta_y, theta_z});
  // The nine values are cut into three rows of three, k[3·i + j] going to row i, column j. Rows
  // follow N, Mz, My and columns eps0, theta_z, theta_y, so the derivative of Mz with respect to
  // theta_y is k[5], in row 1, column 2. This differs from the (eps0, theta_y, theta_z) order of
  // `plane`.
  return std::tuple{std::array<double, 3>{r.n, r.mz, r.my},
                    std::array<std::array<double, 3>, 3>{{{k[0], k[1], k[2]}, {k[3], k[4], k[5]}, {k[6], k[7], k[8]}}}};
}

// The result is all or nothing: if the engine refuses the curve, the caller gets the error and no
// rows for the other directions.
std::expected<std::vector<Row6>, FiberEngineError> fiber_interaction(std::vector<FiberTuple> fibers,
                                                                     std::vector<PyAmbientLaw> laws, double n_target,
                                                                     std::vector<double> alphas) {
  const Section s = section(fibers, std::move(laws));
  auto points = fiber::interaction_curve(s.fibers, s.laws, n_target, alphas, kAxial);
  if (!points) return std::unexpected(points.error());
  std::vector<Row6> rows;
  rows.reserve(points->size());
  // `Row6` is also the row of `fiber_m_kappa`, but there the first two columns are theta_y and
  // theta_z instead of alpha and kappa. The type cannot tell the two layouts apart.
  for (const fiber::InteractionPoint& p : *points) rows.emplace_back(p.alpha, p.kappa, p.eps0, p.n, p.mz, p.my);
  return rows;
}

// The order of `curvatures` is part of the input, because each axial search starts from the row
// before it. Sorting the pairs, or tracing them in separate calls, would change the starting
// strains.
std::expected<std::vector<Row6>, FiberEngineError> fiber_m_kappa(std::vector<FiberTuple> fibers,
                                                                 std::vector<PyAmbientLaw> laws, double n_target,
                                                                 std::vector<std::tuple<double, double>> curvatures) {
  const Section s = section(fibers, std::move(laws));
  // The Python layer delivers tuples while the engine takes pairs, so the list is copied over one
  // by one in the caller's order.
  std::vector<std::pair<double, double>> pairs;
  pairs.reserve(curvatures.size());
  for (const auto& [theta_y, theta_z] : curvatures) pairs.emplace_back(theta_y, theta_z);
  auto trace = fiber::m_kappa_trace(s.fibers, s.laws, n_target, pairs, kAxial);
  if (!trace) return std::unexpected(trace.error());
  std::vector<Row6> rows;
  // Sized by the trace and not by the pairs, since the trace may stop early: if the seventh of ten
  // pairs is the first inadmissible one, six rows come back.
  rows.reserve(trace->size());
  for (const fiber::AxialSolution& a : *trace) rows.emplace_back(a.theta_y, a.theta_z, a.eps0, a.n, a.mz, a.my);
  return rows;
}

}  // namespace

}  // namespace ksn::py

KSN_PY_FUNCTION(fiber_resultants) =
    ksn::py::function<"fiber_resultants(fibers, laws, eps0, theta_y, theta_z)", ksn::py::fiber_resultants>(
        "Resultants (N, Mz, My) about the section origin of the strain plane eps = eps0 + theta_z·y + theta_y·z\n"
        "over fibres (y, z, area, law_index) with a list of `AmbientLaw`s.");

KSN_PY_FUNCTION(fiber_solve_axial) =
    ksn::py::function<"fiber_solve_axial(fibers, laws, theta_y, theta_z, n_target)", ksn::py::fiber_solve_axial>(
        "The axial strain balancing `n_target` at fixed curvatures: (eps0, n, mz, my, iterations).");

// The signature text states the default of `max_iterations`, while the C++ parameter is an
// `Omittable` that gets its value inside the function.
KSN_PY_FUNCTION(fiber_solve_resultants) =
    ksn::py::function<"fiber_solve_resultants(fibers, laws, targets, max_iterations=400)",
                      ksn::py::fiber_solve_resultants>(
        "The strain plane whose resultants meet `targets` = (N, Mz, My): (eps0, theta_y, theta_z, [N, Mz, My],\n"
        "iterations). Targets that the laws' stress limits cannot carry are refused as soon as a strain direction\n"
        "shows it (\"...beyond the section's plastic capacity...\"), without running the iteration to its cap.");

KSN_PY_FUNCTION(fiber_tangent_resultants) =
    ksn::py::function<"fiber_tangent_resultants(fibers, laws, plane)", ksn::py::fiber_tangent_resultants>(
        "Resultants [N, Mz, My] and the symmetric 3 × 3 tangent at `plane` = (eps0, theta_y, theta_z); the\n"
        "tangent's columns are the work-conjugate order (eps0, theta_z, theta_y).");

// At alpha = 0 the whole curvature is theta_z, so strain varies along y only; at alpha = π/2 it is
// theta_y, and strain varies along z only.
KSN_PY_FUNCTION(fiber_interaction) =
    ksn::py::function<"fiber_interaction(fibers, laws, n_target, alphas)", ksn::py::fiber_interaction>(
        "Per direction alpha (theta_y = κ·sin α, theta_z = κ·cos α) the largest admissible curvature at\n"
        "`n_target`: (alpha, kappa, eps0, n, mz, my) rows. Each row is a plane that balances `n_target` with every\n"
        "fibre within its law's admissible strains, at the largest such curvature found by doubling and bisection,\n"
        "which takes the admissible curvatures to run from 0 up to one limit. A section still admissible at 2^24\n"
        "times the curvature that brings its extreme fibre to the smallest strain bound (a layout that turns about\n"
        "fibres of unbounded laws) has no limit to find and is refused (interaction upper bound).");

KSN_PY_FUNCTION(fiber_m_kappa) =
    ksn::py::function<"fiber_m_kappa(fibers, laws, n_target, curvatures)", ksn::py::fiber_m_kappa>(
        "Moment-curvature trace at constant `n_target`: one (theta_y, theta_z, eps0, n, mz, my) row per\n"
        "(theta_y, theta_z) pair, each axial search starting from the previous row's eps0 so that the trace\n"
        "stays on its loading branch. The trace ends at the ultimate curvature: the rows stop before the first\n"
        "pair whose state puts a fibre beyond its law's admissible strain (a list shorter than the pairs), so the\n"
        "last row lies within one step of the ultimate curvature.");
