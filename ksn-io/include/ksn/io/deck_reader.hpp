// Reading a YAML model deck into its records, exactly as written.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "ksn/io/deck_dto.hpp"

namespace ksn::io {

/// Why a deck text was refused: one message with the place of the first fault.
struct DeckReadError {
  std::string text;

  /// The message, e.g. "nodes[0]: missing field `z` at line 3 column 5".
  std::string message() const { return text; }
};

/// Reads the whole deck text (one YAML document whose root is a mapping) into its
/// records. Stops at the first fault; nothing partly read is returned.
std::expected<ModelDto, DeckReadError> read_model_dto(std::string_view text);

}  // namespace ksn::io
