// Pretty JSON writer: layout bookkeeping (separators, indentation, empty containers) and the
// scalar texts.
#include "ksn/io/json_writer.hpp"

#include <charconv>
#include <stdexcept>

#include "ksn/text/number.hpp"

namespace ksn::io {

namespace {

// The data files start small (a store of one tiny model is a few hundred bytes) and grow.
constexpr std::size_t kInitialCapacity = 128;

void append_decimal(std::string& out, auto value) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, r.ptr);
}

}  // namespace

void append_json_string(std::string& out, std::string_view value) {
  static constexpr char hex[] = "0123456789abcdef";
  out += '"';
  for (const char ch : value) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case 0x08:
        out += "\\b";
        break;
      case 0x09:
        out += "\\t";
        break;
      case 0x0A:
        out += "\\n";
        break;
      case 0x0C:
        out += "\\f";
        break;
      case 0x0D:
        out += "\\r";
        break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += hex[c >> 4];
          out += hex[c & 0xF];
        } else {
          out += ch;
        }
    }
  }
  out += '"';
}

JsonWriter::JsonWriter() { out_.reserve(kInitialCapacity); }

void JsonWriter::next_line(Frame& frame) {
  out_ += frame.empty ? "\n" : ",\n";
  frame.empty = false;
  out_.append(2 * open_.size(), ' ');
}

void JsonWriter::before_value() {
  if (done_) throw std::logic_error("JsonWriter: value after the end of the document");
  if (key_pending_) {
    key_pending_ = false;
    return;
  }
  if (open_.empty()) return;  // the top value
  if (!open_.back().array) throw std::logic_error("JsonWriter: object member without a key");
  next_line(open_.back());
}

void JsonWriter::key(std::string_view name) {
  if (open_.empty() || open_.back().array || key_pending_)
    throw std::logic_error("JsonWriter: key outside an object or after another key");
  next_line(open_.back());
  append_json_string(out_, name);
  out_ += ": ";
  key_pending_ = true;
}

void JsonWriter::begin_object() {
  before_value();
  out_ += '{';
  open_.push_back({.array = false});
}

void JsonWriter::begin_array() {
  before_value();
  out_ += '[';
  open_.push_back({.array = true});
}

void JsonWriter::close(bool array) {
  if (open_.empty() || open_.back().array != array || key_pending_)
    throw std::logic_error("JsonWriter: closing a container that is not open");
  const bool empty = open_.back().empty;
  open_.pop_back();
  if (!empty) {
    out_ += '\n';
    out_.append(2 * open_.size(), ' ');
  }
  out_ += array ? ']' : '}';
  if (open_.empty()) done_ = true;
}

void JsonWriter::end_object() { close(false); }
void JsonWriter::end_array() { close(true); }

void JsonWriter::string(std::string_view value) {
  before_value();
  append_json_string(out_, value);
  if (open_.empty()) done_ = true;
}

void JsonWriter::number(double value) {
  before_value();
  text::append_json_number(out_, value);
  if (open_.empty()) done_ = true;
}

void JsonWriter::integer(std::int64_t value) {
  before_value();
  append_decimal(out_, value);
  if (open_.empty()) done_ = true;
}

void JsonWriter::unsigned_integer(std::uint64_t value) {
  before_value();
  append_decimal(out_, value);
  if (open_.empty()) done_ = true;
}

void JsonWriter::boolean(bool value) {
  before_value();
  out_ += value ? "true" : "false";
  if (open_.empty()) done_ = true;
}

void JsonWriter::null() {
  before_value();
  out_ += "null";
  if (open_.empty()) done_ = true;
}

std::string JsonWriter::take() {
  if (!open_.empty() || key_pending_) throw std::logic_error("JsonWriter: document not complete");
  return std::move(out_);
}

}  // namespace ksn::io
