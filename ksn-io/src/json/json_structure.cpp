// JSON reader: lists, fixed-length arrays and records in their object and array forms,
// with the nesting limit.
#include <cstdint>
#include <limits>
#include <stdexcept>

#include "ksn/io/json_reader.hpp"
#include "ksn/text/format.hpp"
#include "json_scan.hpp"

namespace ksn::io {

// Reads lists, fixed-length arrays and records on top of the scalar reads, handing elements and
// fields to callbacks or storing numbers directly. A container is opened by enter(), with pos_ on
// its bracket, and closed by leave() once its end is reached; an error on the way returns without
// leave(). Number lists alternate between a quick run and the general element loop, which share
// the position, the count and the first flag.
JsonReader::Result<void> JsonReader::enter() {
  if (depth_ + 1 > kJsonDepthLimit) return std::unexpected(peek_error("recursion limit exceeded"));
  ++depth_;
  ++pos_;  // the opening bracket
  return {};
}

// Moves to the next element, consuming the comma before it. A closing bracket yields false and is
// not consumed, so end_array() can take it and repeated calls give false again.
JsonReader::Result<bool> JsonReader::has_next_element(bool& first) {
  const char c = skip_ws();
  if (at_end()) return std::unexpected(peek_error("EOF while parsing a list"));
  if (c == ']') return false;
  if (first) {
    first = false;
    return true;
  }
  if (c != ',') return std::unexpected(peek_error("expected `,` or `]`"));
  ++pos_;
  const char d = skip_ws();
  if (at_end()) return std::unexpected(peek_error("EOF while parsing a value"));
  if (d == ']') return std::unexpected(peek_error("trailing comma"));
  return true;
}

// Closes an array whose expected elements are all read. With two expected, "[1,2,]" is a trailing
// comma, while "[1,2,3]" has trailing characters.
JsonReader::Result<void> JsonReader::end_array() {
  const char c = skip_ws();
  if (at_end()) return std::unexpected(peek_error("EOF while parsing a list"));
  if (c == ']') {
    ++pos_;
    leave();
    return {};
  }
  if (c == ',') {
    // An array longer than its record: only a comma before the bracket is a trailing comma.
    ++pos_;
    const char d = skip_ws();
    if (!at_end() && d == ']') return std::unexpected(peek_error("trailing comma"));
  }
  return std::unexpected(peek_error("trailing characters"));
}

JsonReader::Result<void> JsonReader::list_impl(Callback<Element> element) {
  const auto c = peek_value_start();
  if (!c) return std::unexpected(c.error());
  if (*c != '[') return std::unexpected(invalid_type("a sequence"));
  if (auto r = enter(); !r) return r;
  bool first = true;
  for (;;) {
    const auto more = has_next_element(first);
    if (!more) return std::unexpected(more.error());
    if (!*more) break;
    // The callback must consume exactly one element, since the next step expects a comma or the
    // bracket right after it.
    if (auto r = element.call(element.target, *this); !r) return r;
  }
  return end_array();
}

JsonReader::Result<void> JsonReader::fixed_impl(std::size_t count, std::string_view expected,
                                                Callback<Field> element) {
  const auto c = peek_value_start();
  if (!c) return std::unexpected(c.error());
  if (*c != '[') return std::unexpected(invalid_type(expected));
  if (auto r = enter(); !r) return r;
  bool first = true;
  for (std::size_t i = 0; i < count; ++i) {
    const auto more = has_next_element(first);
    if (!more) return std::unexpected(more.error());
    // The array is closed before the error is built, so the message stands after the bracket; i is
    // the number of elements found.
    if (!*more) {
      if (auto r = end_array(); !r) return r;
      return std::unexpected(error(text::format("invalid length {}, expected {}", i, expected)));
    }
    if (auto r = element.call(element.target, *this, i); !r) return r;
  }
  return end_array();
}

template <class Store>
std::size_t JsonReader::plain_f64_run(bool& first, std::size_t count, std::size_t limit, Store& store) {
  // On locals, as in `skip_ws`: the run stops, with the position after its last number, at
  // the first byte that is not the writer's plain layout of a number; the general loop
  // takes over there and reports whatever is wrong.
  const char* const s = text_.data();
  const std::size_t n = text_.size();
  std::size_t i = pos_;
  for (; count < limit; ++count) {
    std::size_t j = i;
    // The comma is passed only on the local j, and i moves on only once a number is stored. In
    // "[1, null]" the run ends right after the 1, and the general loop reads the comma again.
    if (!first) {
      j = json_scan::skip_layout(s, n, j);
      if (j >= n || s[j] != ',') break;
      ++j;
    }
    j = json_scan::skip_layout(s, n, j);
    if (j >= n) break;
    double v = 0.0;
    const char* const stop = json_scan::plain_number(s + j, s + n, v);
    if (!stop) break;
    store(count, v);
    first = false;
    i = static_cast<std::size_t>(stop - s);
  }
  pos_ = i;
  return count;
}

template <class Store>
JsonReader::Result<std::size_t> JsonReader::f64_elements(std::size_t limit, std::string_view expected,
                                                         Store&& store) {
  const auto c = peek_value_start();
  if (!c) return std::unexpected(c.error());
  if (*c != '[') return std::unexpected(invalid_type(expected));
  if (auto r = enter(); !r) return std::unexpected(r.error());
  bool first = true;
  std::size_t count = 0;
  for (;;) {
    count = plain_f64_run(first, count, limit, store);
    // The limit is full; end_array() refuses further elements.
    if (count == limit) break;
    const auto more = has_next_element(first);
    if (!more) return std::unexpected(more.error());
    if (!*more) break;
    // Takes what the quick run left: a number it could not read, such as "1e-400", or a wrong type
    // to be reported. After a success the quick run resumes.
    const auto v = read_f64();
    if (!v) return std::unexpected(v.error());
    store(count++, *v);
  }
  if (auto r = end_array(); !r) return std::unexpected(r.error());
  return count;
}

// Appends to out without clearing it; numbers read before an error remain there.
JsonReader::Result<void> JsonReader::read_f64_list(std::vector<double>& out) {
  const auto read = f64_elements(std::numeric_limits<std::size_t>::max(), "a sequence",
                                 [&](std::size_t, double v) { out.push_back(v); });
  if (!read) return std::unexpected(read.error());
  return {};
}

JsonReader::Result<void> JsonReader::read_f64_array(std::span<double> values,
                                                    std::string_view expected) {
  const auto read = f64_elements(values.size(), expected, [&](std::size_t i, double v) { values[i] = v; });
  if (!read) return std::unexpected(read.error());
  // Extra elements have already failed in f64_elements, so only a short array is left to refuse.
  // The values read so far have been written.
  if (*read < values.size())
    return std::unexpected(error(text::format("invalid length {}, expected {}", *read, expected)));
  return {};
}

JsonReader::Result<void> JsonReader::record_impl(const JsonRecord& record, Callback<Field> field) {
  // object_form keeps one bit per field in a 64-bit word. A larger record is a mistake in the
  // program, not in the input, so it throws instead of returning an error.
  if (record.fields.size() > 64) throw std::logic_error("JsonReader: record with over 64 fields");
  const auto c = peek_value_start();
  if (!c) return std::unexpected(c.error());
  if (*c == '{') return object_form(record, field);
  if (*c == '[') return array_form(record, field);
  return std::unexpected(invalid_type(text::format("struct {}", record.name)));
}

JsonReader::Result<void> JsonReader::array_form(const JsonRecord& record, Callback<Field> field) {
  if (auto r = enter(); !r) return r;
  bool first = true;
  for (std::size_t i = 0; i < record.fields.size(); ++i) {
    const auto more = has_next_element(first);
    if (!more) return std::unexpected(more.error());
    if (!*more) {
      // The bracket is still unread, so each later field comes here too: optional ones are passed
      // over without a callback, and the first one needed in array form ends the read with an
      // error.
      if (!record.fields[i].required && !record.fields[i].required_in_array) continue;
      if (auto r = end_array(); !r) return r;
      return std::unexpected(
          error(text::format("invalid length {}, expected struct {} with {} elements", i,
                             record.name, record.fields.size())));
    }
    if (auto r = field.call(field.target, *this, i); !r) return r;
  }
  return end_array();
}

JsonReader::Result<void> JsonReader::object_form(const JsonRecord& record, Callback<Field> field) {
  if (auto r = enter(); !r) return r;
  std::uint64_t seen = 0;
  std::size_t next = 0;
  bool first = true;
  for (;;) {
    const char c = skip_ws();
    if (at_end()) return std::unexpected(peek_error("EOF while parsing an object"));
    if (c == '}') break;
    if (first) {
      first = false;
      if (c != '"') return std::unexpected(peek_error("key must be a string"));
    } else {
      if (c != ',') return std::unexpected(peek_error("expected `,` or `}`"));
      ++pos_;
      const char d = skip_ws();
      if (at_end()) return std::unexpected(peek_error("EOF while parsing a value"));
      if (d == '}') return std::unexpected(peek_error("trailing comma"));
      if (d != '"') return std::unexpected(peek_error("key must be a string"));
    }
    // Members mostly come in record order: the member due next is tried first on the raw
    // text (field keys are plain words, so equal bytes are an equal key), then the search
    // starts after the last member found.
    const std::size_t size = record.fields.size();
    // After the last field the guess wraps round to the first.
    const std::size_t due = next < size ? next : 0;
    std::size_t index = size;
    // The text must hold both quotes around the key: for "note" that is six bytes, hence more than
    // 4 + 1 remaining. The byte at pos_ is already known to be a quote.
    if (const std::string_view key = size > 0 ? record.fields[due].key : std::string_view();
        size > 0 && text_.size() - pos_ > key.size() + 1 && text_.compare(pos_ + 1, key.size(), key) == 0 &&
        text_[pos_ + 1 + key.size()] == '"') {
      pos_ += key.size() + 2;
      index = due;
      next = due + 1;
    } else {
      const auto key_text = string_body(true);
      if (!key_text) return std::unexpected(key_text.error());
      for (std::size_t k = 0; k < size; ++k) {
        // Starts at the due field and wraps round: with three fields and due 2 the order is 2, 0,
        // 1.
        const std::size_t i = (due + k) % size;
        if (record.fields[i].key == *key_text) {
          index = i;
          next = i + 1;
          break;
        }
      }
    }
    // An unknown key keeps index at size and gets no bit, so its value is skipped and its
    // repetition is not reported.
    const std::uint64_t bit = index < record.fields.size() ? std::uint64_t{1} << index : 0;
    if (seen & bit)
      return std::unexpected(error(text::format("duplicate field `{}`", record.fields[index].key)));
    if (auto r = colon(); !r) return r;
    if (bit != 0) {
      seen |= bit;
      if (auto r = field.call(field.target, *this, index); !r) return r;
    } else if (auto r = skip_value(); !r) {
      return r;
    }
  }
  ++pos_;  // the closing brace
  leave();
  // Checked only after the closing brace, since members may come in any order; the first missing
  // required field in record order is named.
  for (std::size_t i = 0; i < record.fields.size(); ++i) {
    if (record.fields[i].required && !(seen & (std::uint64_t{1} << i)))
      return std::unexpected(error(text::format("missing field `{}`", record.fields[i].key)));
  }
  return {};
}

}  // namespace ksn::io
