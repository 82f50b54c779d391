// Display texts of the fire analysis errors.
#include <type_traits>

#include "ksn/fire/newton.hpp"
#include "ksn/text/format.hpp"

namespace ksn::fire {

// Turns a failed fire analysis into a text for the user by visiting the error variant and
// choosing, at compile time, the branch of the alternative it holds. The branches differ in what
// they conclude: refused input, a solver without an answer, or a member that has failed at this
// fire instant. A restraint moment alone stops short of that last claim. The final else stands for
// StrainLimit, so a new alternative without its own branch lands there and fails to compile unless
// it has the same fields.
std::string FireError::message() const {
  return std::visit(
      [](const auto& e) -> std::string {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, LoadCaseCount>) {
          return text::format("fire analysis is nonlinear: exactly one combined load case is required (got {})",
                              e.count);
        } else if constexpr (std::is_same_v<E, CablesPresent>) {
          return text::format(
              "model carries {} cable element(s): fire with active cables is rejected until a steel-cable hot "
              "constitutive law exists",
              e.count);
        } else if constexpr (std::is_same_v<E, MissingBar>) {
          return text::format("fire bar {} does not exist in the model", e.bar);
        } else if constexpr (std::is_same_v<E, DuplicateBar>) {
          return text::format("bar {} appears twice in the fire set", e.bar);
        } else if constexpr (std::is_same_v<E, NonConstantSection>) {
          return text::format("fire bar {} must have a constant cold section", e.bar);
        } else if constexpr (std::is_same_v<E, TemperatureFieldLength>) {
          // The arguments follow the sentence, length before fibers, while the struct declares
          // fibers first. Both are plain counts, so a swap would compile and mislead: 120
          // temperatures on 128 fibres must read as 120 entries for a mesh of 128.
          return text::format("fire bar {}: temperature field has {} entries for a mesh of {} fibers", e.bar, e.length,
                              e.fibers);
        } else if constexpr (std::is_same_v<E, FiberTemperature>) {
          // The fibre number is printed as stored, with no offset added, so it can be matched
          // directly against the index held in the error.
          return text::format("fire bar {}: fiber {} temperature is non-finite or below absolute zero", e.bar, e.fiber);
        } else if constexpr (std::is_same_v<E, RebarTemperature>) {
          return text::format("fire bar {}: reinforcement fibre {} temperature is non-finite or below absolute zero",
                              e.bar, e.rebar);
        } else if constexpr (std::is_same_v<E, RebarGeometry>) {
          // One error covers both coordinates and the area, so all three values are printed to let
          // the user see which one is at fault.
          return text::format(
              "fire bar {}: reinforcement fibre {} must lie at a finite (y, z) with a finite area >= 0 (got y = {}, "
              "z = {}, area = {})",
              e.bar, e.rebar, e.y, e.z, e.area);
        } else if constexpr (std::is_same_v<E, ThermalLoadOnFireBar>) {
          // The text gives the reason along with the refusal: the heated bar's material is
          // replaced by one without thermal expansion, so a cold thermal load would vanish without
          // a trace instead of adding to the fibre temperatures.
          return text::format(
              "fire bar {}: a Load::Thermal in the combined case targets this fire bar; the fire loop replaces its "
              "material (alpha_temp: None) so the cold thermal load would be silently zeroed — declare the combined "
              "mechanical loads only and let the fiber temperature field carry the thermal action",
              e.bar);
        } else if constexpr (std::is_same_v<E, BadOptions>) {
          return text::format("bad Newton options: {}", e.reason);
        } else if constexpr (std::is_same_v<E, SectionIntegration>) {
          // The nested error supplies its own text, and this branch adds the bar, which that text
          // is not relied on to name.
          return text::format("fire bar {}: section integration failed: {}", e.bar, e.error.message());
        } else if constexpr (std::is_same_v<E, SingularHotRigidity>) {
          return text::format("fire bar {}: hot bending rigidity is singular", e.bar);
        } else if constexpr (std::is_same_v<E, Kernel>) {
          return text::format("linear kernel failed: {}", e.error.message());
        } else if constexpr (std::is_same_v<E, NotConverged>) {
          // The number is the iteration cap. The sentence claims no failure of the member, because
          // reaching the cap leaves the question undecided.
          return text::format("fire Newton loop: no convergence in {} iterations", e.max_iterations);
        } else if constexpr (std::is_same_v<E, NoForces>) {
          return text::format("kernel returned no forces for fire bar {} (internal)", e.bar);
        } else if constexpr (std::is_same_v<E, LostStiffness>) {
          // The share is a ratio of hot to cold stiffness, not a percentage: 0.0123 prints as
          // 1.230e-02. The last placeholder takes the centroid remark when off_axis is set and an
          // empty string otherwise, so the sentence then ends after the cause.
          return text::format(
              "fire bar {} has lost its stiffness at the fire instant of these temperatures: at xi = {}, {} of its {} "
              "concrete fibres and {} of its {} steel fibres keep a modulus, leaving {:.3e} of its cold stiffness; no "
              "equilibrium exists, so the member has failed ({}){}",
              e.bar, e.xi, e.concrete_stiff, e.concrete, e.steel_stiff, e.steel, e.share, e.cause,
              e.off_axis ? text::format("; its section's centroid lies at y = {:.4e}, z = {:.4e} from the bar axis, "
                                        "the line through its nodes that fibre coordinates are measured from, so "
                                        "the axial force acts off the centroid",
                                        (*e.off_axis)[0], (*e.off_axis)[1])
                         : std::string());
        } else if constexpr (std::is_same_v<E, SectionCapacity>) {
          // This case must be tested before the one on restraint_node alone, which would also
          // match and would drop the result of the hinged solve. If hinged were set without a
          // restraint node, the general text further down would be used and hinged ignored.
          if (e.restraint_node && e.hinged) {
            std::string nodes;
            // The separator is chosen while the list is still empty or not, so it goes only
            // between numbers: hinges 3 and 7 give "3, 7". The order is that in which the ends
            // were refused.
            for (const std::int64_t n : e.hinged->hinges) nodes += (nodes.empty() ? "" : ", ") + text::format("{}", n);
            const FireError::SectionCapacity::HingedSpan& h = *e.hinged;
            // Two points are reported: first the restrained end from the outer error, then the
            // point from h where the section gives way with hinges in place. They may lie on
            // different bars, hence the second bar number. Forces and carried values are ordered
            // N, My, Mz in both.
            return text::format(
                "fire bar {}: at xi = {}, its end held by the support at node {}, the converged state puts N = {:.4e} "
                "N, My = {:.4e} N·m, Mz = {:.4e} N·m on the hot section, which no state within its fibres' admissible "
                "strains carries (on the way to them from the forces at xi = {} it carries at most N = {:.4e} N, My "
                "= {:.4e} N·m, Mz = {:.4e} N·m): the restraint moment passes the end section's capacity, and a hinge "
                "there does not save the member: with the end sections at the supports of nodes {} yielding at their "
                "capacity, fire bar {} at xi = {} takes N = {:.4e} N, My = {:.4e} N·m, Mz = {:.4e} N·m, of which its "
                "hot section carries at most N = {:.4e} N, My = {:.4e} N·m, Mz = {:.4e} N·m, so the member has failed "
                "at the fire instant of these temperatures",
                e.bar, e.xi, *e.restraint_node, e.forces[0], e.forces[1], e.forces[2], e.from_xi, e.carried[0],
                e.carried[1], e.carried[2], nodes, h.bar, h.xi, h.forces[0], h.forces[1], h.forces[2], h.carried[0],
                h.carried[1], h.carried[2]);
          }
          // Without a hinged result the text refuses the state but must not say that the member
          // has failed, since the moment comes from a restraint the frame can stand without.
          if (e.restraint_node) {
            return text::format(
                "fire bar {}: at xi = {}, its end held by the support at node {}, the converged state puts N = {:.4e} "
                "N, My = {:.4e} N·m, Mz = {:.4e} N·m on the hot section, which no state within its fibres' admissible "
                "strains carries (on the way to them from the forces at xi = {} it carries at most N = {:.4e} N, My "
                "= {:.4e} N·m, Mz = {:.4e} N·m): the restraint moment passes the end section's capacity; the frame "
                "stands without that restraint, and a hinge there would shed the moment to the span, which this "
                "analysis does not follow, so the refusal is on the safe side and does not say that the member has "
                "failed",
                e.bar, e.xi, *e.restraint_node, e.forces[0], e.forces[1], e.forces[2], e.from_xi, e.carried[0],
                e.carried[1], e.carried[2]);
          }
          // No removable restraint is known here, so the text does declare failure, with a
          // reservation for a hinge that would shed the moment to other sections.
          return text::format(
              "fire bar {}: at xi = {} the converged state puts N = {:.4e} N, My = {:.4e} N·m, Mz = {:.4e} N·m on "
              "the hot section, which no state within its fibres' admissible strains carries (on the way to them "
              "from the forces at xi = {} it carries at most N = {:.4e} N, My = {:.4e} N·m, Mz = {:.4e} N·m): the "
              "section has failed, so the member has failed at the fire instant of these temperatures, unless a hinge "
              "there lets it shed the moment to other sections, which this analysis does not follow",
              e.bar, e.xi, e.forces[0], e.forces[1], e.forces[2], e.from_xi, e.carried[0], e.carried[1],
              e.carried[2]);
        } else if constexpr (std::is_same_v<E, Buckling>) {
          // The prefix is empty for an unheated bar, so the text then starts with "bar". Forces
          // keep their sign, compression being negative: N = -5e5 with a factor of 0.8 goes with a
          // carried force of -4e5.
          return text::format(
              "{}bar {} carries N = {:.4e} N in the converged fire state, beyond the hot buckling load of the frame: "
              "with the hot stiffnesses of that state the frame buckles at {:.4f} of its axial forces, where the bar "
              "carries N = {:.4e} N; the fire state is solved to first order, so this state is no equilibrium and "
              "the member has failed by buckling at the fire instant of these temperatures",
              e.heated ? "fire " : "", e.bar, e.n, e.factor, e.carried);
        } else {
          // The sign of the strain picks the verb for concrete and steel alike: -0.03 reads as
          // crushed, 0.25 as ruptured. The strain is the mechanical one, with free thermal
          // expansion already taken out, so it can differ in sign from the fibre's total strain.
          return text::format(
              "fire bar {}: the converged state strains {} fibre {} (xi = {}) to a mechanical strain of {}, beyond "
              "its hot law's admissible strain {}: the fibre has {}, so the member has failed at the fire instant "
              "of these temperatures",
              e.bar, e.steel ? "reinforcement" : "concrete", e.fiber, e.xi, e.strain, e.limit,
              e.strain < 0.0 ? "crushed" : "ruptured");
        }
      },
      value);
}

}  // namespace ksn::fire
