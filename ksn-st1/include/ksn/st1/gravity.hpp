// Gravity as the deck states it: RO is a specific weight, and self weights act with the g_dyn
// of the mass-bearing materials. Shared by the script's load cases and the strict solves.
#pragma once

#include <optional>

#include "ksn/model/loads.hpp"
#include "ksn/model/model.hpp"

namespace ksn::st1 {

/// The g_dyn of the first material with a density, when one has.
std::optional<double> reference_g_dyn(const model::Model& m);

/// `weight` rescaled to length `g_ref` when there is a reference and the vector is not zero.
model::SelfWeight scaled_self_weight(const model::SelfWeight& weight, std::optional<double> g_ref);

/// The copy of `m` the strict analyses run on: densities divided by their g_dyn and self
/// weights scaled to the reference g_dyn, as the generated script builds the model.
model::Model analysis_model(const model::Model& m);

}  // namespace ksn::st1
