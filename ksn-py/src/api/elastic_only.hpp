// The co-rotational analyses are elastic: a model whose bars are declared fibre bars or
// hinges is refused there, since their yielding would be silently ignored.
#pragma once

#include <string_view>

#include "api/model.hpp"

namespace ksn::py::model_api {

/// @brief Raises ValueError, `prefix` then the text, when the model declares fibre bars or
/// hinges: the text names them (the first eight of each kind, with their count beyond) and
/// points to `solve_material_nl`. Returns otherwise.
void refuse_fiber_declarations(const PyModel& self, std::string_view prefix);

}  // namespace ksn::py::model_api
