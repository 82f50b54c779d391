// Lowering a read YAML deck into the structural model: gives the deck's words their
// meaning and refuses what the model record cannot express.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "ksn/io/deck_dto.hpp"
#include "ksn/model/model.hpp"

namespace ksn::io {

/// Builds the model of a deck; lists keep the deck's order and ids. Returns the first
/// refusal's message. Cross-references and value ranges are left to model validation.
std::expected<model::Model, std::string> lower_model_dto(ModelDto dto);

/// The load frame of a frame word (global/glo, local/loc, projected/pro, any letter case).
std::expected<model::LoadFrame, std::string> parse_load_frame(std::string_view word);

}  // namespace ksn::io
