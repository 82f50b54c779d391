// A free YAML value: the content of the informational and declarative blocks of a model
// deck, held as read.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace ksn::io {

struct YamlValue;

/// A node with a local tag (`!name`): the tag's name and the node read as if untagged.
struct YamlTagged {
  /// Text after the `!`, or "!" for a bare `!`.
  std::string tag;
  std::shared_ptr<const YamlValue> value;

  bool operator==(const YamlTagged& other) const;
};

/// Mapping entries in document order; keys are distinct.
using YamlMapping = std::vector<std::pair<YamlValue, YamlValue>>;
using YamlSequence = std::vector<YamlValue>;

/// Any YAML node. Non-negative integers are held unsigned, negative ones signed.
struct YamlValue {
  std::variant<std::monostate, bool, std::uint64_t, std::int64_t, double, std::string,
               YamlSequence, YamlMapping, YamlTagged>
      value{};

  bool is_null() const { return std::holds_alternative<std::monostate>(value); }
  bool operator==(const YamlValue&) const = default;
};

inline bool YamlTagged::operator==(const YamlTagged& other) const {
  if (tag != other.tag) return false;
  if (!value || !other.value) return value == other.value;
  return *value == *other.value;
}

}  // namespace ksn::io
