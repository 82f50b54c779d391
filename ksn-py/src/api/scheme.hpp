// The integration scheme of a `scheme` / `alpha` argument pair, shared by the direct and
// modal time histories.
#pragma once

#include <string>

#include "ksn/analysis/time_integration.hpp"

namespace ksn::py {

/// The scheme of a keyword; ValueError "unknown scheme '{}'" (the lowercased word, no note).
analysis::NewmarkScheme newmark_scheme(const std::string& scheme, double alpha);

}  // namespace ksn::py
