// Text pieces shared by the mesh documents.
#include "mesh_text.hpp"

#include <charconv>
#include <unordered_set>

#include "ksn/io/results_store.hpp"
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

void append_attribute(std::string& out, std::string_view value) {
  for (const char c : value) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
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
