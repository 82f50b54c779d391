// Refusal of finite model numbers that mean nothing physically: a negative foundation modulus
// or support stiffness would pull the structure along its own displacement, and a
// compression-only support without a sign holds both ways.
#pragma once

#include <expected>

#include "ksn/model/model.hpp"

namespace ksn::model {

/// The first bar soil modulus (uniform, then by zone) below zero, then the first support
/// stiffness below zero (diagonal springs, the diagonal of a coupled matrix) or zero
/// compression-only sign, in list order.
std::expected<void, ModelError> check_meaningful_structure(const Model& model);

}  // namespace ksn::model
