// Position of a record by id in a model list, for the form-finding drivers that resolve ids on
// their work model before it is validated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace ksn::analysis::form_finding_detail {

/// The first position whose record has `id`, or absent.
template <class T>
std::optional<std::size_t> position_of(const std::vector<T>& list, std::int64_t id) {
  for (std::size_t k = 0; k < list.size(); ++k) {
    if (list[k].id == id) return k;
  }
  return std::nullopt;
}

}  // namespace ksn::analysis::form_finding_detail
