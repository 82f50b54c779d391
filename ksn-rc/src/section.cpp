// Law checks, the rectangle fibre grid and the minimum steel area.
#include "ksn/rc/section.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <type_traits>
#include <utility>

#include "ksn/text/format.hpp"
#include "ksn/util/memory_room.hpp"

namespace ksn::rc {

namespace {

// Checks the parameters of a concrete law, cuts a rectangle into fibres and derives the minimum
// steel area from a fibre list. The checks share one positivity test, which also rejects NaN and
// infinity, and report the first parameter that fails by name. The fibres from rectangle_fibres
// can go straight into rc_min_steel, which needs only their areas.
bool finite_positive(double x) { return std::isfinite(x) && x > 0.0; }

RcSectionError parameter(const char* name) { return RcSectionError{RcSectionError::LawParameter{name}}; }

}  // namespace

std::optional<RcSectionError> check_law(const RcConcreteLaw& law) {
  return std::visit(
      [](const auto& l) -> std::optional<RcSectionError> {
        using L = std::decay_t<decltype(l)>;
        if constexpr (std::is_same_v<L, ParabolaRectangle>) {
          if (!finite_positive(l.fcd)) return parameter("fcd");
          if (!finite_positive(l.eps_c2)) return parameter("eps_c2");
          if (!finite_positive(l.eps_cu2)) return parameter("eps_cu2");
          if (!finite_positive(l.n)) return parameter("n");
          // Equal strains pass, leaving no plateau between them. The pair is reported under
          // eps_cu2.
          if (l.eps_c2 > l.eps_cu2) return parameter("eps_cu2");
        } else if constexpr (std::is_same_v<L, Bilinear>) {
          if (!finite_positive(l.e)) return parameter("e");
          if (!finite_positive(l.fy)) return parameter("fy");
        } else {
          if (!finite_positive(l.e)) return parameter("e");
        }
        return std::nullopt;
      },
      law);
}

std::vector<RcFibre> rectangle_fibres(double b, double h, std::size_t ny, std::size_t nz) {
  std::vector<RcFibre> fibres;
  // Asked before reserve, so an oversized grid is dealt with before the allocation is tried.
  memory::require_room(memory::bytes(memory::bytes(ny, nz), sizeof(RcFibre)),
                      text::format("a rectangle of {} x {} fibres", ny, nz));
  fibres.reserve(ny * nz);
  const double dy = b / static_cast<double>(ny);
  const double dz = h / static_cast<double>(nz);
  for (std::size_t j = 0; j < ny; ++j) {
    for (std::size_t k = 0; k < nz; ++k) {
      // Fibres sit at cell centres with the origin at mid-rectangle: b = 0.3 and ny = 3 give y =
      // -0.1, 0 and 0.1. z runs fastest, so cell (j, k) has index j * nz + k.
      fibres.push_back(RcFibre{(static_cast<double>(j) + 0.5) * dy - 0.5 * b,
                               (static_cast<double>(k) + 0.5) * dz - 0.5 * h, dy * dz});
    }
  }
  return fibres;
}

std::expected<double, RcSectionError> rc_min_steel(std::span<const RcFibre> fibres, double fctm, double fyk) {
  if (!finite_positive(fctm)) return std::unexpected(parameter("fctm"));
  if (!finite_positive(fyk)) return std::unexpected(parameter("fyk"));
  double ac = 0.0;
  for (std::size_t i = 0; i < fibres.size(); ++i) {
    // A zero area is accepted here; only the total must be positive.
    if (!std::isfinite(fibres[i].area) || fibres[i].area < 0.0) {
      return std::unexpected(RcSectionError{RcSectionError::MalformedFibre{i, "negative area"}});
    }
    ac += fibres[i].area;
  }
  if (fibres.empty() || !(ac > 0.0)) return std::unexpected(RcSectionError{RcSectionError::RadialSearchBracket{}});
  // With fctm = 2.9 and fyk = 500 the ratio is 0.001508, above the 0.0013 floor, so 0.18 of
  // concrete needs about 0.000271 of steel. Both strengths must use the same unit.
  return std::max(0.26 * fctm / fyk, 0.0013) * ac;
}

}  // namespace ksn::rc
