// Building the working fibre list and the resultants of one strain plane.
#include "ksn/rc/working_section.hpp"

#include "fibre_pass.hpp"

namespace ksn::rc {

// Flattens concrete fibres and bars into one list and integrates a strain plane over it. Concrete
// comes first, so concrete_count alone tells the two apart, and appending in another order would
// give fibres the wrong law.
WorkingSection working_section(const RcConcreteSection& section, std::span<const RcRebar> rebars) {
  WorkingSection s;
  s.law = section.law;
  s.steel_e = section.steel_e;
  s.concrete_count = section.fibres.size();
  s.fibres.reserve(section.fibres.size() + rebars.size());
  for (const RcFibre& f : section.fibres) s.fibres.push_back(WorkingFibre{f.y, f.z, f.area, 0.0, 0.0});
  for (const RcRebar& r : rebars) s.fibres.push_back(WorkingFibre{r.y, r.z, r.area, r.fyk, 0.0});
  return s;
}

// Uses the same strain signs as rc_solve_state, so a solved plane can be passed in directly.
RcForces section_resultants(const WorkingSection& section, double eps0, double ky, double kz) {
  return detail::integrate<false>(section, [&](const WorkingFibre& f) { return eps0 + ky * f.z - kz * f.y; }).forces;
}

}  // namespace ksn::rc
