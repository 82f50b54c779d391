// Loading a YAML model deck: reading, study sections and lowering, failing as IoError.
#pragma once

#include <expected>
#include <string_view>
#include <vector>

#include "ksn/io/io_error.hpp"
#include "ksn/model/model.hpp"

namespace ksn::io {

/// A deck's model with its study sections in deck order.
struct DeckLoad {
  model::Model model;
  std::vector<model::StudySpec> study;
};

/// The model of a deck text; the deck's study sections are read and dropped unchecked.
/// Fails with kind Yaml (reading) or Model (lowering).
std::expected<model::Model, IoError> load_yaml(std::string_view text);

/// The model of a deck text with its study sections, each setting exactly one abscissa
/// form and naming a bar of the model. Fails with kind Yaml or Model.
std::expected<DeckLoad, IoError> load_deck_yaml(std::string_view text);

}  // namespace ksn::io
