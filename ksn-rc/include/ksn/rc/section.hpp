// The reinforced-concrete section as the checks receive it: concrete law, concrete fibres,
// rebars, and the records of a strain-plane state and a verdict row. Strains and stresses
// are tension-positive; the strain plane is eps = eps0 + ky·z - kz·y and resultants are
// ordered (N, My, Mz) with My = Σσ·A·z and Mz = -Σσ·A·y.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "ksn/rc/rc_error.hpp"

namespace ksn::rc {

/// EN 1992-1-1 parabola-rectangle concrete: plateau `fcd`, plateau strain `eps_c2`,
/// ultimate strain `eps_cu2` (both magnitudes), exponent `n`.
struct ParabolaRectangle {
  double fcd = 0.0;
  double eps_c2 = 0.0;
  double eps_cu2 = 0.0;
  double n = 0.0;
  bool operator==(const ParabolaRectangle&) const = default;
};

/// Symmetric elastic-perfectly plastic law.
struct Bilinear {
  double e = 0.0;
  double fy = 0.0;
  bool operator==(const Bilinear&) const = default;
};

struct LinearElastic {
  double e = 0.0;
  bool operator==(const LinearElastic&) const = default;
};

/// A concrete law; the alternative's index is its tag.
using RcConcreteLaw = std::variant<ParabolaRectangle, Bilinear, LinearElastic>;

/// One concrete fibre (m, m²).
struct RcFibre {
  double y = 0.0;
  double z = 0.0;
  double area = 0.0;
  bool operator==(const RcFibre&) const = default;
};

/// One passive bar (m, m², Pa): a design plateau stress `fyk`.
struct RcRebar {
  double y = 0.0;
  double z = 0.0;
  double area = 0.0;
  double fyk = 0.0;
  bool operator==(const RcRebar&) const = default;
};

/// What the checks receive besides the rebars: the concrete law, the concrete fibres and
/// the modulus of every rebar.
struct RcConcreteSection {
  RcConcreteLaw law;
  std::vector<RcFibre> fibres;
  double steel_e = 0.0;
};

/// A strain plane in equilibrium with an action; `converged` is always true.
struct RcSectionState {
  double eps0 = 0.0;
  double ky = 0.0;
  double kz = 0.0;
  bool converged = true;
};

/// A triple ordered (N, My, Mz).
struct RcForces {
  double n = 0.0;
  double my = 0.0;
  double mz = 0.0;
  bool operator==(const RcForces&) const = default;
};

/// The ULS check row of a demand.
struct UlsCheckRow {
  std::string quantity;
  std::string unit;
  std::string citation;
  double value = 0.0;
  double margin = 0.0;
  bool failed = false;
};

/// The parameters of `law`, each finite and > 0 in the law's order ("fcd", "eps_c2",
/// "eps_cu2", "n"; "e", "fy"; "e"), and eps_c2 <= eps_cu2 (else "eps_cu2").
std::optional<RcSectionError> check_law(const RcConcreteLaw& law);

/// The most fibres a rectangle grid may have: far beyond what a section check needs, and within
/// what the section's queries can walk in reasonable time.
inline constexpr std::uint64_t kMaxRectangleFibres = 10'000'000;

/// The `ny` × `nz` fibres of a `b` × `h` rectangle centred on the origin (`b` along y), the
/// y index outer. Throws std::bad_alloc, before allocating, when the process cannot hold them
/// (callers refuse grids beyond `kMaxRectangleFibres` first).
std::vector<RcFibre> rectangle_fibres(double b, double h, std::size_t ny, std::size_t nz);

/// EN 1992-1-1 §9.2.1.1 minimum bonded reinforcement max(0.26·fctm/fyk, 0.0013)·Ac, with Ac
/// the total fibre area. `fctm`, `fyk` finite and > 0; every area finite and >= 0 (else
/// "negative area"); no fibre or a non-positive Ac gives `RadialSearchBracket`.
std::expected<double, RcSectionError> rc_min_steel(std::span<const RcFibre> fibres, double fctm, double fyk);

}  // namespace ksn::rc
