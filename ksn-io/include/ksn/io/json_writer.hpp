// The pretty writer of the JSON data files: two spaces of indentation per depth, one member
// or element per line, members in the order they are written, no line feed after the last
// closing brace. The same text for the same calls, byte for byte.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ksn::io {

/// Builds one JSON text in memory. Values are written in document order: open a container,
/// give each object member as `key` followed by its value, close the container.
/// Misuse (a key outside an object, a value where a key is due, closing what is not open)
/// throws std::logic_error.
class JsonWriter {
 public:
  JsonWriter();

  /// Makes room for `bytes` of text at once, so that a large document is not copied as it
  /// grows; a hint only, the text grows past it as needed.
  void reserve(std::size_t bytes) { out_.reserve(bytes); }

  /// Opens an object where a value is due.
  void begin_object();
  /// Closes the innermost object: "}" alone when empty, else a line feed, the object's own
  /// indentation and "}".
  void end_object();
  /// Opens an array where a value is due.
  void begin_array();
  /// Closes the innermost array ("[]" when empty).
  void end_array();

  /// Starts the next member of the innermost object: separator, line feed, indentation,
  /// the key as a JSON string and ": ".
  void key(std::string_view name);

  /// A string value, escaped as `append_json_string` does.
  void string(std::string_view value);
  /// A double in the data-file number text; non-finite values are written "null".
  void number(double value);
  /// A signed integer in decimal.
  void integer(std::int64_t value);
  /// An unsigned integer in decimal.
  void unsigned_integer(std::uint64_t value);
  /// "true" or "false".
  void boolean(bool value);
  /// "null".
  void null();

  /// The text written so far; complete once every container is closed.
  const std::string& text() const { return out_; }
  /// Moves the text out; throws std::logic_error while a container is still open.
  std::string take();

 private:
  struct Frame {
    bool array = false;
    bool empty = true;
  };

  void before_value();
  void next_line(Frame& frame);
  void close(bool array);

  std::string out_;
  std::vector<Frame> open_;
  bool key_pending_ = false;
  bool done_ = false;
};

/// Appends `value` as a JSON string: quote and backslash escaped by a backslash, the
/// control bytes 0x08, 0x09, 0x0A, 0x0C and 0x0D as "\b", "\t", "\n", "\f", "\r", every other
/// byte below 0x20 as "\u00" and two lower-case hex digits, all other bytes unchanged.
void append_json_string(std::string& out, std::string_view value);

}  // namespace ksn::io
