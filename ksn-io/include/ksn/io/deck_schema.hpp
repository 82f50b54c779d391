// The JSON Schema (draft 2020-12) of the YAML model deck, generated from the deck readers'
// field tables so the two cannot drift apart.
#pragma once

#include <string>

namespace ksn::io {

/// The schema document of the deck: the root record and the definitions of every record it
/// reaches, in the two-space layout with one final line feed. The same text on every call.
std::string deck_schema_json();

}  // namespace ksn::io
