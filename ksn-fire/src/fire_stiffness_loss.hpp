// A failed fire iteration read as a heated member that has lost its stiffness, when it is one.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "fire_prepare.hpp"

namespace ksn::fire::detail {

/// Whether a hot section's bending rigidities leave it without a bending stiffness of its own.
bool singular_bending(const fiber::CompositeSection& c);

/// `error`, the failure of the iteration that ran each prepared bar on `moduli` (its fibres'
/// moduli, concrete then steel), as the loss of a heated bar's stiffness: the bar's hot section
/// without a fibre left stiff, its bending rigidity singular where its fibre geometry is not,
/// or a linear solve that finds the frame no longer positive-definite. None when it is none of
/// these or when the model itself does not solve cold: a model singular cold is the user's slip.
/// `xi` is where the bars' states are read.
std::optional<FireError::LostStiffness> stiffness_loss(const model::Model& model,
                                                       std::span<const PreparedFireBar> bars,
                                                       std::span<const std::vector<double>> moduli,
                                                       const FireError& error, double xi);

}  // namespace ksn::fire::detail
