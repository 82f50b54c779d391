// Refusal of NaN and infinite model numbers before any assembly: a non-finite value would
// otherwise surface as a failed factorisation that blames the supports.
#pragma once

#include <cstddef>
#include <expected>

#include "ksn/model/model.hpp"

namespace ksn::model {

/// The first non-finite node coordinate (NaN only of a node whose position an analysis reads:
/// an element's end or a node with a free DOF), then bar number (beta, eccentricities, soil
/// moduli), then support number (spring stiffness, frame rotation), in list order.
std::expected<void, ModelError> check_finite_structure(const Model& model, const ModelIndex& index);

/// The first non-finite value of `load`, the `position`-th (from 1) load of case `case_id`;
/// its abscissae are left to the range checks, which refuse a NaN or infinite one.
std::expected<void, ModelError> check_finite_load(Id case_id, std::size_t position, const Load& load);

}  // namespace ksn::model
