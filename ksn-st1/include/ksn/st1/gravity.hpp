// Gravity as the deck states it: RO is a specific weight, and self weights act with the g_dyn
// of the mass-bearing materials. Shared by the script's load cases and the strict solves.
#pragma once

#include <optional>

#include "ksn/model/loads.hpp"
#include "ksn/model/model.hpp"

namespace ksn::st1 {

/// The gravity of a POIDS PROPRE row as the deck stores it, before any combined-case factor.
inline constexpr double kDeckGravity = 9.81;

/// The g_dyn of the first material with a density, when one has.
std::optional<double> reference_g_dyn(const model::Model& m);

/// `weight` with the deck's gravity replaced by `g_ref` (times g_ref / kDeckGravity), when there
/// is a reference: a factor a combined case put on the self weight is kept.
model::SelfWeight scaled_self_weight(const model::SelfWeight& weight, std::optional<double> g_ref);

/// The copy of `m` the strict analyses run on: densities divided by their g_dyn and self
/// weights scaled to the reference g_dyn, as the generated script builds the model.
model::Model analysis_model(const model::Model& m);

}  // namespace ksn::st1
