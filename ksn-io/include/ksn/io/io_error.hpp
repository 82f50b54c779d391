// The error of the file layer: deck loading, the results store, the mesh exports and the
// phasing snapshots all report through it.
#pragma once

#include <cstdint>
#include <string>

namespace ksn::io {

/// A file-layer failure. Its text is the kind's prefix followed by what it carries.
struct IoError {
  enum class Kind {
    Read,  ///< a failed file operation (writes included): "read error: "
    Yaml,  ///< a refused deck text: "YAML parse error: "
    Json,  ///< a JSON reader or writer failure: "JSON error: "
    Model, ///< a refusal stated by the file layer itself: "model error: "
  };

  Kind kind = Kind::Read;
  /// The platform's description, the YAML or JSON layer's message, or the model message.
  std::string detail;
  /// Line and column (from 1) of a JSON error; line 0: the error has no position.
  std::uint64_t line = 0;
  std::uint64_t column = 0;

  static IoError read(std::string description) { return {Kind::Read, std::move(description)}; }
  static IoError yaml(std::string message) { return {Kind::Yaml, std::move(message)}; }
  static IoError json(std::string message, std::uint64_t line = 0, std::uint64_t column = 0) {
    return {Kind::Json, std::move(message), line, column};
  }
  static IoError model(std::string message) { return {Kind::Model, std::move(message)}; }

  /// The text the user reads, e.g. "model error: unknown option 'planar'".
  std::string message() const;

  bool operator==(const IoError&) const = default;
};

}  // namespace ksn::io
