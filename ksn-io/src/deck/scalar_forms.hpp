// The scalar spellings of the deck (YAML 1.2 core schema): null, booleans, integers and
// numbers, and the texts that describe a refused scalar in messages.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "yaml_events.hpp"

namespace ksn::io::deck {

/// How a scalar's tag takes part in typing it.
enum class TagClass { None, Null, Bool, Int, Float, OtherStandard, Local };

TagClass classify_tag(std::string_view tag);
/// Name of a local tag: the text after its `!`, or "!" for a bare `!`.
std::string local_tag_name(std::string_view tag);

/// `~`, `null`, `Null` or `NULL`.
bool is_null_spelling(std::string_view text);
/// `true`, `True`, `TRUE`, `false`, `False`, `FALSE`.
std::optional<bool> parse_bool(std::string_view text);

/// An integer spelling (decimal, 0x, 0o, 0b) with its sign and magnitude.
struct IntSpelling {
  bool negative = false;
  /// Magnitude; meaningful only when `fits_128`.
  unsigned __int128 magnitude = 0;
  /// The magnitude fits 128 bits.
  bool fits_128 = true;

  std::optional<std::int64_t> as_i64() const;
  std::optional<std::uint64_t> as_u64() const;
};
std::optional<IntSpelling> parse_int(std::string_view text);

/// A decimal integer spelling with a superfluous leading zero ("007", "-01").
bool has_leading_zero(std::string_view text);

/// A number spelling: `.inf`/`.nan` forms or a finite decimal float (decimal integers
/// included); overflow is refused, underflow reads as zero.
std::optional<double> parse_number(std::string_view text);

/// `string "..."` with the content escaped for a message.
std::string describe_string(std::string_view text);
/// "floating point `{}`" text of a value.
std::string describe_float(double value);

/// What a refused scalar is, for "invalid type: {}, expected {}"; or, for a scalar whose
/// standard tag does not fit its text, the whole "invalid value: ..." fault text.
struct ScalarDescription {
  std::string text;
  bool invalid_value = false;
};
ScalarDescription describe_scalar(const Event& scalar);

/// The fault text for a scalar refused where `expected` was wanted.
std::string scalar_fault(const Event& scalar, std::string_view expected);

}  // namespace ksn::io::deck
