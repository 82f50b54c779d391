// Specific weights and self-weight gravity of deck models.
#include "ksn/st1/gravity.hpp"

#include <variant>

namespace ksn::st1 {

std::optional<double> reference_g_dyn(const model::Model& m) {
  for (const model::Material& mat : m.materials) {
    if (mat.rho) return mat.g_dyn;
  }
  return std::nullopt;
}

model::SelfWeight scaled_self_weight(const model::SelfWeight& w, std::optional<double> g_ref) {
  // Dividing by the deck's gravity first keeps an unfactored row exact: -9.81 becomes -g_ref.
  if (!g_ref || *g_ref == kDeckGravity) return w;
  return {w.gx / kDeckGravity * *g_ref, w.gy / kDeckGravity * *g_ref, w.gz / kDeckGravity * *g_ref};
}

model::Model analysis_model(const model::Model& m) {
  model::Model copy = m.deep_copy();
  const std::optional<double> g_ref = reference_g_dyn(m);
  for (model::Material& mat : copy.materials) {
    if (mat.rho) *mat.rho /= mat.g_dyn;
  }
  for (model::LoadCase& c : copy.load_cases) {
    for (model::Load& load : c.loads) {
      if (auto* w = std::get_if<model::SelfWeight>(&load)) *w = scaled_self_weight(*w, g_ref);
    }
  }
  return copy;
}

}  // namespace ksn::st1
