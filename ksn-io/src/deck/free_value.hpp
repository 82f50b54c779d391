// Reading a free YAML value (the informational and declarative blocks of a deck).
#pragma once

#include "event_reader.hpp"
#include "ksn/io/yaml_value.hpp"

namespace ksn::io::deck {

/// Reads the node at `i` as a free value; returns the index after it.
Result<std::size_t> read_free_value(Reader& reader, std::size_t i, const Path& path,
                                    YamlValue& out);

}  // namespace ksn::io::deck
