// The surface the material-nonlinear solve accepts, checked before any numerical work.
#pragma once

#include <optional>
#include <span>

#include "ksn/fiber/matnl.hpp"

namespace ksn::fiber::detail {

/// Options, the composition requests, the load case and cables, the specs, the fibre bars'
/// features, the supports and the load kinds, in that order; the first refusal found.
std::optional<MaterialNlError> refuse_outside_surface(const model::Model& model, std::span<const FiberSpec> specs,
                                                      const MaterialNlOptions& options);

}  // namespace ksn::fiber::detail
