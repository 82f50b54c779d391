// Module functions that prepare the mass and damping data of a dynamic study without a
// model: lumped and consistent line masses, nodal mass blocks, Rayleigh and composite damping.
#include <array>
#include <cmath>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/body_domain.hpp"
#include "core/declare.hpp"
#include "core/domain.hpp"
#include "core/error.hpp"
#include "ksn/analysis/damping.hpp"
#include "ksn/analysis/mass_blocks.hpp"
#include "ksn/text/format.hpp"

namespace ksn::py {

namespace {

using Rows = std::vector<std::vector<double>>;

// Turns the law word and its values into a law, or raises a ValueError with the parser's own
// message. The line mass functions below go through here, so a wrong word or value count reads the
// same in each of them.
analysis::LineMassLaw law_or_raise(const std::string& kind, const std::vector<double>& params) {
  auto law = analysis::parse_line_mass_kind(kind, params);
  // `raise_value_error` does not return, so the dereference below is reached only when `law` holds
  // a value.
  if (!law) raise_value_error(law.error().message());
  return *law;
}

// Copies a square matrix of compile-time size into nested lists, row by row. It serves the 12×12
// bar block as well as the 6×6 nodal blocks.
template <std::size_t N>
Rows rows_of(const elements::SquareMatrix<N>& m) {
  // All N rows are created at full length first, so the loops can assign by index.
  Rows out(N, std::vector<double>(N));
  for (std::size_t r = 0; r < N; ++r) {
    for (std::size_t c = 0; c < N; ++c) out[r][c] = m(r, c);
  }
  return out;
}

// Shares the mass of the bar between its two ends. For "uni" [2.0] over l = 3 the total is 6 with
// its centroid at midspan, so the result is (3.0, 3.0).
std::pair<double, double> line_mass_lumped(std::string kind, Uncheckeds params, Unchecked l) {
  const analysis::LineMassLaw law = law_or_raise(kind, params);
  // Comes after the law, so a call that is wrong in both is told about the law. Zero is allowed
  // and gives two zero masses.
  require<domain::NotBelowZero>("line_mass_lumped", "l", l);
  return analysis::line_mass_lumped(law, l);
}

// Only the `mu` law and `l` must be given. The torsion density and the two rotary densities each
// fall back to a law of zero, which adds nothing to the block.
Rows consistent_line_mass_block(std::string mu_kind, Uncheckeds mu_params, Unchecked l,
                                Omittable<std::string> iota_kind, Omittable<Uncheckeds> iota_params,
                                Omittable<std::string> riy_kind, Omittable<Uncheckeds> riy_params,
                                Omittable<std::string> riz_kind, Omittable<Uncheckeds> riz_params) {
  // A single zero, because "uni" takes one value. Word and values fall back separately: values
  // given without a word are read as "uni", while "lin" given without values gets this one number
  // and is refused for its count.
  const std::vector<double> none = {0.0};
  // The laws are read in the order of the signature, so with several faulty ones the first is
  // reported.
  const analysis::LineMassLaw mu = law_or_raise(mu_kind, mu_params);
  const analysis::LineMassLaw iota = law_or_raise(iota_kind.value_or("uni"), iota_params.value_or(none));
  const analysis::LineMassLaw riy = law_or_raise(riy_kind.value_or("uni"), riy_params.value_or(none));
  const analysis::LineMassLaw riz = law_or_raise(riz_kind.value_or("uni"), riz_params.value_or(none));
  // Tested after the four laws, as in `line_mass_lumped`, so that both functions report faults in
  // the same order.
  require<domain::NotBelowZero>("consistent_line_mass_block", "l", l);
  return rows_of(analysis::consistent_line_mass_matrix(mu, iota, riy, riz, l));
}

// Builds the 6×6 block about the node from a mass set off by `d`. With m = 2, d = (0, 0, 3) and no
// `j`, the rotary terms are 2·3² = 18 about x and y and 0 about z, since the offset lies along z.
Rows eccentric_point_mass(Unchecked m, std::array<Unchecked, 3> d, Omittable<std::array<Unchecked, 3>> j) {
  const std::array<double, 3> offset = {d[0], d[1], d[2]};
  // The braces set the three terms to zero, so an omitted `j` means a mass without inertia of its
  // own; the part that comes from the offset remains.
  std::array<double, 3> inertia = {};
  if (j) inertia = {(*j)[0], (*j)[1], (*j)[2]};
  return rows_of(analysis::eccentric_point_mass_block(m, offset, inertia));
}

// The order of the terms matters: entry (r, c) with c ≤ r is item r(r+1)/2 + c of the list. M21 is
// thus item 3 + 1 = 4, counted from 0.
Rows nodal_mass_from_lower(Uncheckeds terms) {
  auto block = analysis::nodal_mass_block_from_lower(terms);
  // A list the library cannot take is reported with the library's own text, and the block is read
  // only once it is known to exist.
  if (!block) raise_value_error(block.error().message());
  return rows_of(*block);
}

// A negative ratio is taken: the coefficients then grow a motion, the right answer to that input;
// a NaN or infinite input gives what the formulas give.
std::pair<double, double> rayleigh_from_damping(Unchecked z1, Unchecked w1, Unchecked z2, Unchecked w2) {
  // Each frequency gives one equation, z = α/(2w) + βw/2. Equal frequencies give the same left
  // side twice, so α and β cannot be solved for. The test is exact: frequencies that are merely
  // close go on to the range check below. NaN equals nothing and passes.
  if (w1.value() == w2.value()) {
    raise_value_error(text::format(
        "rayleigh_from_damping: w1 and w2 are both {}; two equal frequencies cannot define Rayleigh damping",
        w1.value()));
  }
  // The calibration reads the frequencies squared: opposite ones are the same frequency.
  if (w1.value() == -w2.value()) {
    // A message of its own, because here the two numbers differ in sign. With 2 and −2 both
    // squares are 4, and the difference w2² − w1² that the formulas divide by is zero.
    raise_value_error(text::format(
        "rayleigh_from_damping: w1 = {} and w2 = {} are of equal size; two equal frequencies cannot define Rayleigh "
        "damping",
        w1.value(), w2.value()));
  }
  // Close frequencies of extreme magnitudes give coefficients beyond the range of a double.
  const auto [alpha, beta] = analysis::rayleigh_from_damping(z1, w1, z2, w2);
  // Separates a result that overflowed from one that was infinite or NaN because an input was.
  // Only the first is an error; the second is returned as it is.
  const bool finite_input = std::isfinite(z1) && std::isfinite(w1) && std::isfinite(z2) && std::isfinite(w2);
  // One coefficient out of range is enough to refuse the pair, since α and β are only of use
  // together.
  if (finite_input && (!std::isfinite(alpha) || !std::isfinite(beta))) {
    raise_value_error(text::format(
        "rayleigh_from_damping: the frequencies w1 = {} and w2 = {} take the coefficients out of the range of a double "
        "(alpha = {}, beta = {})",
        w1.value(), w2.value(), alpha, beta));
  }
  // For ratios of 0.05 at 10 and 30 rad/s: β = 2·(1.5 − 0.5)/800 = 0.0025 and α = 2·300·(1.5 −
  // 0.5)/800 = 0.75. Put back at 10 rad/s they give 0.0375 + 0.0125 = 0.05.
  return {alpha, beta};
}

// An omega <= 0 has no ratio and gives 0.
double rayleigh_modal_ratio(Unchecked alpha, Unchecked beta, Unchecked omega, Omittable<Unchecked> pond) {
  // With alpha = 0.75, beta = 0.0025 and omega = 20 the ratio is 0.025 + 0.01875 = 0.04375. An
  // omitted `pond` counts as 1.0 and leaves that unscaled.
  return analysis::rayleigh_modal_ratio(alpha, beta, omega, pond.value_or(1.0));
}

// Weights each ratio by its share of the energy: (0.02, 30) and (0.05, 10) give (0.6 + 0.5)/40 =
// 0.0275. The parameter type refuses a negative energy before the body runs, while the ratio `xi`
// is not checked.
double strain_energy_damping(std::vector<Fields<"xi, energy", Unchecked, Number<domain::NotBelowZero>>> contributions) {
  std::vector<std::pair<double, double>> pairs;
  pairs.reserve(contributions.size());
  // Strips the argument wrappers, since the library takes plain pairs of doubles; the order of the
  // list is kept.
  for (const auto& [xi, e] : contributions) pairs.emplace_back(xi, e);
  return analysis::strain_energy_damping(pairs);
}

// For phi = [1, 2] and rows [[2, 0], [0, 4]] the energy is ½·(2 + 16) = 9. Because only the
// overlap of the sizes counts, a third entry in `phi` would not change this.
double modal_strain_energy(Uncheckeds phi, NumberTable<domain::Any> k_sub) { return analysis::modal_strain_energy(phi, k_sub); }

}  // namespace

}  // namespace ksn::py

// The signature text sets the argument names a script may use, and its order must follow the
// parameters of the bound function.
KSN_PY_FUNCTION(line_mass_lumped) =
    ksn::py::function<"line_mass_lumped(kind, params, l)", ksn::py::line_mass_lumped>(
        "**Lumped line mass**: the origin and extremity masses `(m_or, m_ex)` that keep the total mass\n"
        "and the centroid of a line density `kind` (\"uni\" [p0], \"lin\" [p0, p1], \"parabol\" [p0, p1, p2])\n"
        "over a bar of length `l`. The law word and its value count are checked first, then a negative `l` is\n"
        "refused; `l` = 0, or a law of mean 0, gives (0.0, 0.0), and the numbers are otherwise taken as given\n"
        "(NaN in, NaN out).");

// A default written as `...` marks an argument that may be left out and whose fallback is chosen
// in the function body, here through `value_or`.
KSN_PY_FUNCTION(consistent_line_mass_block) = ksn::py::function<
    "consistent_line_mass_block(mu_kind, mu_params, l, iota_kind=..., iota_params=..., riy_kind=..., "
    "riy_params=..., riz_kind=..., riz_params=...)",
    ksn::py::consistent_line_mass_block>(
    "**Consistent line-mass 12×12 local block**: `∫ μ NᵀN dx` of a bar of length `l`, local DOFs ux .. rz\n"
    "at the origin then the extremity: linear axial shapes, cubic Hermite bending shapes (for a uniform `μ`\n"
    "the transverse block is `μl/420` times 156, 22l, 54, −13l, 4l², −3l²), plus the torsion density `iota`\n"
    "(ρ·Ip) on rx and the rotary densities `riy` (ρ·Iy) on ry and `riz` (ρ·Iz) on rz with linear shapes; with\n"
    "`riy`/`riz` matching the section the block equals the default modal mass of the bar. An omitted law is\n"
    "\"uni\" [0.0]. The four law words and value counts are checked first, then a negative `l` is refused;\n"
    "the numbers are otherwise taken as given.");

KSN_PY_FUNCTION(eccentric_point_mass) = ksn::py::function<"eccentric_point_mass(m, d, j=...)",
                                                          ksn::py::eccentric_point_mass>(
    "**Eccentric point mass 6×6 nodal block**: `M = [[mI₃,−m[d]ₓ],[m[d]ₓ, J−m[d]ₓ[d]ₓ]]` for a mass `m`\n"
    "offset by `d = (dx, dy, dz)` from its node (global axes), `J = diag(j)` its own inertia about its\n"
    "centroid (default (0, 0, 0)); an item of `Model.modal_analysis_full`'s `nodal_blocks`. The\n"
    "numbers are taken as given.");

KSN_PY_FUNCTION(nodal_mass_from_lower) = ksn::py::function<"nodal_mass_from_lower(terms)",
                                                           ksn::py::nodal_mass_from_lower>(
    "**Nodal mass from the lower half-matrix list**: the lower triangle read row by row (M00; M10,\n"
    "M11; M20, M21, M22; ...) mirrored into a symmetric 6×6: 21 terms fill it all, 6 terms fill the ux, uy, uz\n"
    "block and leave the rest 0.");

KSN_PY_FUNCTION(rayleigh_from_damping) = ksn::py::function<"rayleigh_from_damping(z1, w1, z2, w2)",
                                                           ksn::py::rayleigh_from_damping>(
    "Rayleigh damping `(α, β)` (`C=αM+βK`) calibrated to damping ratios `z1`/`z2` at angular frequencies\n"
    "`w1`/`w2` (rad/s). Frequencies of equal size (equal, both 0, or of opposite sign: the calibration\n"
    "reads them squared) are refused, as are finite inputs whose coefficients leave the range of a double;\n"
    "a negative ratio gives coefficients that grow a motion, and a NaN or infinite input what the formulas\n"
    "give.");

// The default of `pond` stands twice, here for the reader and as `value_or(1.0)` in the body; a
// change to one needs the same change in the other.
KSN_PY_FUNCTION(rayleigh_modal_ratio) = ksn::py::function<"rayleigh_modal_ratio(alpha, beta, omega, pond=1.0)",
                                                          ksn::py::rayleigh_modal_ratio>(
    "**Rayleigh per-mode damping ratio**: `ξ = (β·ω/2 + α/(2ω))·pond` (annex B4.3 + `POND`); 0 for\n"
    "`ω <= 0` (`-inf` included). The numbers are taken as given: a NaN `omega` gives NaN.");

KSN_PY_FUNCTION(strain_energy_damping) = ksn::py::function<"strain_energy_damping(contributions)",
                                                           ksn::py::strain_energy_damping>(
    "**EN 1998-2 §4.1.3 strain-energy (composite) modal damping**: `Σ ξ_k·E_k / Σ E_k` over\n"
    "`(ξ_k, E_k)` pairs; 0 for an empty list or when the energies sum to 0. A strain energy is >= 0: a\n"
    "negative `E_k` is refused, naming it.");

KSN_PY_FUNCTION(modal_strain_energy) = ksn::py::function<"modal_strain_energy(phi, k_sub)",
                                                         ksn::py::modal_strain_energy>(
    "**Modal strain energy**: `E = ½ φᵀ K φ` of a mode `phi` on a stiffness `k_sub` given as rows\n"
    "(the overlap of the two sizes is used); the numbers are taken as given.");
