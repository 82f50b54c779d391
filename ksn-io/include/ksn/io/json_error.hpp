// The error of the JSON data-file reader: one message and the place of the first fault.
#pragma once

#include <cstddef>
#include <string>

#include "ksn/io/io_error.hpp"

namespace ksn::io {

/// A refused JSON text. `line` and `column` locate the fault (line counted from 1, column
/// the byte count on that line); a `line` of 0 means the error has no position.
struct JsonError {
  std::string text;
  std::size_t line = 0;
  std::size_t column = 0;

  /// "{text} at line {line} column {column}", or the text alone when there is no position.
  std::string message() const;

  bool operator==(const JsonError&) const = default;
};

/// The file-layer error of kind Json carrying `e` ("JSON error: " and its message).
inline IoError to_io_error(const JsonError& e) { return IoError::json(e.text, e.line, e.column); }

}  // namespace ksn::io
