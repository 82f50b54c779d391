// The strict reader of the JSON data files. It works on the whole text in place and reads
// typed values where the caller expects them: scalars, lists, records (object form with
// members in any order, or array form with the fields in record order) and fixed-length
// arrays. Every fault ends the read with one `JsonError` carrying the first fault found.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "ksn/io/json_error.hpp"

namespace ksn::io {

/// One field of a record as the reader sees it.
struct JsonField {
  std::string_view key;
  /// A required field must be given; an optional one keeps the value the caller put in
  /// place before reading.
  bool required = true;
  /// An optional field that the array form must still give (null at most).
  bool required_in_array = false;
};

/// A record's name (its expected texts are "struct {name}" and
/// "struct {name} with {n} elements") and its fields in record order (at most 64).
struct JsonRecord {
  std::string_view name;
  std::span<const JsonField> fields;
};

/// Records and lists may nest this deep (the top value counts as 1).
inline constexpr std::size_t kJsonDepthLimit = 127;

/// Pull reader over one JSON text. Each `read_*` call starts at the current position, skips
/// leading whitespace and stops right after the value it read. After an error the reader is
/// spent: the error is the answer for the whole text.
class JsonReader {
 public:
  template <class T>
  using Result = std::expected<T, JsonError>;

  /// The reader keeps a view of `text`, which must outlive it.
  explicit JsonReader(std::string_view text) : text_(text) {}

  /// Any JSON number (integers read as doubles); "f64" elsewhere.
  Result<double> read_f64();
  /// An integer number within the signed 64-bit range; "i64" elsewhere.
  Result<std::int64_t> read_i64();
  /// An integer number within 0..4294967295; "u32" elsewhere.
  Result<std::uint32_t> read_u32();
  /// An integer number within 0..18446744073709551615, exact; "u64" elsewhere.
  Result<std::uint64_t> read_u64();
  /// Consumes a null and answers true; any other value is left in place (false).
  Result<bool> read_null();
  /// A string, escapes decoded; "a string" elsewhere.
  Result<std::string> read_string();
  /// "true" or "false"; "a boolean" elsewhere.
  Result<bool> read_bool();
  /// Reads one well-formed value of any shape and discards it. Nesting is tracked on the
  /// heap, so arbitrarily deep values are skipped without deep recursion and without the
  /// depth limit.
  Result<void> skip_value();
  /// From now on skipped values count toward the depth limit from where they stand, so
  /// the limit holds for the whole document (the snapshot reader's rule; the results
  /// store skips at any depth).
  void count_skipped_depth() { count_skipped_depth_ = true; }
  /// Succeeds when only whitespace is left; "trailing characters" otherwise.
  Result<void> finish();
  /// The bytes not read yet: a bound on how many values can still come.
  std::size_t remaining() const { return text_.size() - pos_; }

  /// Reads a list ("a sequence") of any length, calling `element(reader)` once per element.
  template <class F>
  Result<void> read_list(F&& element) {
    return list_impl(erase<Element>(element));
  }

  /// A list of numbers as `read_f64` reads them, appended to `out`: `read_list` without a
  /// call per element, for the long lists of the data files.
  Result<void> read_f64_list(std::vector<double>& out);
  /// `read_fixed_array` of `values.size()` numbers read as by `read_f64`.
  Result<void> read_f64_array(std::span<double> values, std::string_view expected);

  /// Reads a record in object or array form, calling `field(reader, index)` to read the
  /// value of field `index` of `record`. Unknown members are skipped; repeated members,
  /// missing required fields, short and long arrays are refused.
  template <class F>
  Result<void> read_record(const JsonRecord& record, F&& field) {
    return record_impl(record, erase<Field>(field));
  }

  /// Reads an array of exactly `count` elements, calling `element(reader, index)` for each;
  /// `expected` names the array in invalid-type and invalid-length messages.
  template <class F>
  Result<void> read_fixed_array(std::size_t count, std::string_view expected, F&& element) {
    return fixed_impl(count, expected, erase<Field>(element));
  }

  /// An error at the current position (the bytes consumed so far).
  JsonError error(std::string text) const;
  /// An error at the byte being looked at (one past the bytes consumed, within the text).
  JsonError peek_error(std::string text) const;

 private:
  // The parsing code is not a template: callers' callables reach it as a pointer to the
  // callable and a function that invokes it, valid for the duration of the call.
  template <class Sig>
  struct Callback;
  template <class R, class... A>
  struct Callback<R(A...)> {
    void* target;
    R (*call)(void*, A...);
  };
  using Element = Result<void>(JsonReader&);
  using Field = Result<void>(JsonReader&, std::size_t);

  template <class Sig, class F>
  static Callback<Sig> erase(F& f) {
    return erase_as(static_cast<Sig*>(nullptr), f);
  }
  template <class R, class... A, class F>
  static Callback<R(A...)> erase_as(R (*)(A...), F& f) {
    return {const_cast<void*>(static_cast<const void*>(&f)), [](void* t, A... a) -> R {
              return (*static_cast<std::remove_reference_t<F>*>(t))(std::forward<A>(a)...);
            }};
  }

  struct Number;

  // The number lists and arrays: runs of plain numbers read in one tight loop, anything else
  // by `read_f64` and the general separators; `store(index, value)` keeps each.
  template <class Store>
  std::size_t plain_f64_run(bool& first, std::size_t count, std::size_t limit, Store& store);
  template <class Store>
  Result<std::size_t> f64_elements(std::size_t limit, std::string_view expected, Store&& store);
  Result<void> list_impl(Callback<Element> element);
  Result<void> record_impl(const JsonRecord& record, Callback<Field> field);
  Result<void> fixed_impl(std::size_t count, std::string_view expected, Callback<Field> element);

  Result<void> object_form(const JsonRecord& record, Callback<Field> field);
  Result<void> array_form(const JsonRecord& record, Callback<Field> field);

  /// An error after `consumed` bytes (at most the whole text).
  JsonError error_after(std::size_t consumed, std::string text) const;
  bool at_end() const { return pos_ >= text_.size(); }
  char peek() const { return text_[pos_]; }
  /// Skips whitespace; the next byte, or '\0' at the end (check `at_end`).
  char skip_ws() {
    // Most values and separators follow without whitespace: settled here, without a call.
    if (pos_ < text_.size() && static_cast<unsigned char>(text_[pos_]) > ' ') return text_[pos_];
    return skip_ws_run();
  }
  /// `skip_ws` from a byte that may be whitespace.
  char skip_ws_run();
  /// The first byte of the value due here; "EOF while parsing a value" at the end.
  Result<char> peek_value_start() {
    const char c = skip_ws();
    if (at_end()) return std::unexpected(peek_error("EOF while parsing a value"));
    return c;
  }
  Result<void> enter();
  void leave() { --depth_; }
  Result<bool> has_next_element(bool& first);
  Result<void> end_array();
  Result<void> colon();

  Result<void> ident(std::string_view rest);
  /// Scans a number's text; true when it has neither fraction nor exponent.
  Result<bool> scan_number();
  /// The error at byte `at` (one past it when `peeking`), with the position moved there.
  std::unexpected<JsonError> fail_at(std::size_t at, bool peeking, const char* text);
  /// The double of a number text that `from_chars` reads exactly as JSON delimits it and
  /// within the double range, consumed; nothing else (the caller scans it then).
  std::optional<double> plain_number();
  /// The double of the number text scanned from `start` to the current position.
  Result<double> number_value(std::size_t start);
  Result<Number> number();
  Result<std::string_view> string_body(bool keep);
  Result<void> escape(bool keep);
  Result<std::uint16_t> hex4();
  JsonError invalid_type(std::string_view expected);

  std::string_view text_;
  std::size_t pos_ = 0;
  std::size_t depth_ = 0;
  bool count_skipped_depth_ = false;
  std::string scratch_;
};

}  // namespace ksn::io
