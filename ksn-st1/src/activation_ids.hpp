// The refusal of an ACTIVER or DESACTIVER whose BARRE or APPUI is followed by nothing: the list
// reader's own text speaks of a comma the row does not have.
#pragma once

#include <string_view>

#include "ksn/st1/error.hpp"
#include "ksn/text/format.hpp"
#include "ksn/text/keyword.hpp"

namespace ksn::st1 {

inline ParseErrorKind missing_activation_ids(std::string_view word) {
  return ParseErrorKind::malformed("activer", text::format("missing ids after {}", text::ascii_upper(word)));
}

}  // namespace ksn::st1
