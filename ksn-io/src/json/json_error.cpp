// Display text of a JSON reader error.
#include "ksn/io/json_error.hpp"

#include "ksn/text/format.hpp"

namespace ksn::io {

std::string JsonError::message() const {
  if (line == 0) return text;
  return text::format("{} at line {} column {}", text, line, column);
}

}  // namespace ksn::io
