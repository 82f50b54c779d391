// What the fire Newton loop prepares once: the checked options, the per-bar fibre data that does
// not depend on strain, and the private working model.
#pragma once

#include <cstddef>
#include <expected>
#include <span>
#include <utility>
#include <vector>

#include "ksn/fire/newton.hpp"

namespace ksn::fire::detail {

/// One heated bar's fixed data: its place in the model, its cold section and material, and its
/// concrete and steel fibre columns at their temperatures.
struct PreparedFireBar {
  std::int64_t bar = 0;
  std::size_t bar_index = 0;
  model::Props cold_props;
  model::Material cold_material;
  std::vector<double> fiber_y, fiber_z, fiber_area, fiber_eps_th, fiber_fc, fiber_eps_c1, fiber_eps_cu1;
  std::vector<double> rebar_y, rebar_z, rebar_area, rebar_eps_th;
  std::vector<fiber::SteelFireLaw> rebar_laws;
  /// The scale of the modulus test: the largest initial fibre modulus.
  double reference_modulus = 0.0;

  std::size_t concrete_count() const { return fiber_y.size(); }
  std::size_t fiber_count() const { return fiber_y.size() + rebar_y.size(); }
};

/// A fibre's stress, secant modulus and tangent (0 on a descending branch) at a mechanical strain.
struct FibreState {
  double stress = 0.0;
  double secant = 0.0;
  double tangent = 0.0;
};

/// Fibre `f` of the bar (concrete in mesh order, then steel) at the mechanical strain
/// `mechanical`; a concrete strain up to `eps_dead` counts as none.
FibreState fibre_state(const PreparedFireBar& p, std::size_t f, double mechanical, double eps_dead);

/// The modulus fibre `f` of the bar starts from: its hot concrete secant at zero strain, or its
/// steel law's elastic modulus.
double initial_modulus(const PreparedFireBar& p, std::size_t f);

/// The mechanical strains fibre `f` of the bar may reach: concrete down to −εcu1(θ) (its
/// tension is cracked, not failed), steel within ±εu(θ). Beyond them its law carries nothing.
std::pair<double, double> admissible_strains(const PreparedFireBar& p, std::size_t f);

std::expected<void, FireError> check_options(const NewtonOptions& o);

/// The checks of the model and of every bar, in order, the room for their fibres, and the
/// prepared bars.
std::expected<std::vector<PreparedFireBar>, FireError> prepare_fire_bars(const model::Model& model,
                                                                         std::span<const FireBar> bars);

/// The working copy: a section, a material and a zero `ImposedStrain` per fire bar, appended in
/// bar order after the model's own.
struct WorkingModel {
  model::Model model;
  std::size_t first_section = 0;
  std::size_t first_material = 0;
  std::size_t first_strain = 0;
};

WorkingModel working_model(const model::Model& model, std::span<const PreparedFireBar> bars);

}  // namespace ksn::fire::detail
