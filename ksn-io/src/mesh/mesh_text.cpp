// Text pieces shared by the mesh documents.
#include "mesh_text.hpp"

#include <charconv>
#include <unordered_set>

#include "ksn/io/results_store.hpp"
#include "ksn/model/text_escape.hpp"
#include "ksn/text/number.hpp"

namespace ksn::io::mesh {

std::vector<std::string> unique_names(std::span<const std::string_view> names) {
  // Every given name is reserved up front, so a suffixed name never takes one that a later
  // field carries.
  const std::unordered_set<std::string_view> taken(names.begin(), names.end());
  std::unordered_set<std::string> used;
  std::vector<std::string> out;
  out.reserve(names.size());
  for (const std::string_view name : names) {
    std::string unique(name);
    for (std::size_t k = 1; used.contains(unique) || (k > 1 && taken.contains(unique));) {
      unique = name;
      unique += '_';
      append_count(unique, ++k);
    }
    used.insert(unique);
    out.push_back(std::move(unique));
  }
  return out;
}

void append_sign_comment(std::string& out) {
  out += "<!-- EFFORT cell-data sign convention: ";
  out += kBarForceSignConvention;
  out += " -->\n";
}

bool xml_char(char32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

std::optional<char32_t> next_char(std::string_view text, std::size_t& i) {
  const std::size_t start = i;
  const char32_t c = model::decode_utf8(text, i);
  // The decoder reads malformed bytes as U+FFFD; only its own three bytes are the character.
  if (c == 0xFFFD && text.substr(start, 3) != "\xEF\xBF\xBD") return std::nullopt;
  return c;
}

void append_attribute(std::string& out, std::string_view value) {
  for (std::size_t i = 0; i < value.size();) {
    const std::size_t start = i;
    const std::optional<char32_t> c = next_char(value, i);
    if (!c || !xml_char(*c)) {
      out += "\xEF\xBF\xBD";
      continue;
    }
    switch (*c) {
      case U'&': out += "&amp;"; break;
      case U'<': out += "&lt;"; break;
      case U'>': out += "&gt;"; break;
      case U'"': out += "&quot;"; break;
      case U'\t': out += "&#9;"; break;
      case U'\n': out += "&#10;"; break;
      case U'\r': out += "&#13;"; break;
      default: out.append(value.substr(start, i - start));
    }
  }
}

void append_count(std::string& out, std::size_t value) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, r.ptr);
}

void append_vector_lines(std::string& out, std::span<const Point3> values) {
  for (const Point3& v : values) {
    out += "          ";
    text::append_real(out, v[0]);
    out += ' ';
    text::append_real(out, v[1]);
    out += ' ';
    text::append_real(out, v[2]);
    out += '\n';
  }
}

void append_value_row(std::string& out, std::span<const double> values) {
  out += "          ";
  for (const double v : values) {
    text::append_real(out, v);
    out += ' ';
  }
}

void append_scalar_block(std::string& out, std::string_view element,
                         std::span<const ScalarField> scalars) {
  if (scalars.empty()) return;
  const std::vector<std::string> names = unique_field_names(scalars);
  out += "      <";
  out += element;
  out += " Scalars=\"";
  append_attribute(out, names.front());
  out += "\">\n";
  for (std::size_t i = 0; i < scalars.size(); ++i) {
    out += "        <DataArray type=\"Float64\" Name=\"";
    append_attribute(out, names[i]);
    out += "\" format=\"ascii\">\n";
    append_value_row(out, scalars[i].values);
    out += "\n        </DataArray>\n";
  }
  out += "      </";
  out += element;
  out += ">\n";
}

}  // namespace ksn::io::mesh
