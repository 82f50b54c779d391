// Input checks of the section queries.
#include "checks.hpp"

#include <cmath>

namespace ksn::rc::detail {

// Returns the first failure found, or nullopt when every input passes, so a section with several
// faults reports just the earliest in this order.
std::optional<RcSectionError> check_inputs(const RcConcreteSection& section, std::span<const RcRebar> rebars,
                                           RcForces action, bool needs_ultimate_strain) {
  using E = RcSectionError;
  if (!std::isfinite(action.n)) return E{E::NonFiniteAction{"N"}};
  if (!std::isfinite(action.my)) return E{E::NonFiniteAction{"My"}};
  if (!std::isfinite(action.mz)) return E{E::NonFiniteAction{"Mz"}};
  // Tested before the law's parameters; capacity_on_ray relies on it, since its std::get would
  // throw for another law.
  if (needs_ultimate_strain && !std::holds_alternative<ParabolaRectangle>(section.law)) return E{E::NoUltimateStrain{}};
  if (auto bad = check_law(section.law)) return bad;
  // Bilinear steel divides fyk by this modulus to get its yield strain.
  if (!std::isfinite(section.steel_e) || !(section.steel_e > 0.0)) return E{E::LawParameter{"steel_e"}};
  for (std::size_t i = 0; i < section.fibres.size(); ++i) {
    const RcFibre& f = section.fibres[i];
    if (!std::isfinite(f.y) || !std::isfinite(f.z) || !std::isfinite(f.area)) {
      return E{E::MalformedFibre{i, "non-finite"}};
    }
    // Zero area passes and adds nothing to the sums, while a rebar needs a positive area.
    if (f.area < 0.0) return E{E::MalformedFibre{i, "negative area"}};
  }
  for (std::size_t i = 0; i < rebars.size(); ++i) {
    const RcRebar& r = rebars[i];
    if (!std::isfinite(r.y) || !std::isfinite(r.z) || !std::isfinite(r.area) || !std::isfinite(r.fyk)) {
      return E{E::NonFiniteRebar{"rebar"}};
    }
    // The index counts within the rebars alone, not the concrete fibres.
    if (!(r.area > 0.0)) return E{E::RebarArea{i}};
    if (!(r.fyk > 0.0)) return E{E::RebarFyk{i}};
  }
  return std::nullopt;
}

}  // namespace ksn::rc::detail
