// Texts of the file-layer error.
#include "ksn/io/io_error.hpp"

#include "ksn/text/format.hpp"

namespace ksn::io {

// Prefixes the stored detail with the kind of failure. A JSON detail also gets its position unless
// line is 0, and a kind outside the cases yields the bare detail.
std::string IoError::message() const {
  switch (kind) {
    case Kind::Read: return "read error: " + detail;
    case Kind::Yaml: return "YAML parse error: " + detail;
    case Kind::Json:
      if (line == 0) return "JSON error: " + detail;
      return text::format("JSON error: {} at line {} column {}", detail, line, column);
    case Kind::Model: return "model error: " + detail;
  }
  return detail;
}

}  // namespace ksn::io
