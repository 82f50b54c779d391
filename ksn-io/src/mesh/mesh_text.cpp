// Text pieces shared by the mesh documents.
#include "mesh_text.hpp"

#include <charconv>
#include <unordered_set>

#include "ksn/io/results_store.hpp"
#include "ksn/text/number.hpp"

namespace ksn::io::mesh {

FieldNames unique_field_names(std::span<const VectorField> vectors,
                              std::span<const ScalarField> scalars) {
  // Every given name is reserved up front, so a suffixed name never takes one a later field
  // already carries.
  std::unordered_set<std::string> taken;
  for (const VectorField& f : vectors) taken.insert(f.name);
  for (const ScalarField& f : scalars) taken.insert(f.name);
  std::unordered_set<std::string> used;
  const auto name_of = [&](const std::string& name) {
    if (used.insert(name).second) return name;
    for (std::size_t k = 2;; ++k) {
      std::string candidate = name + '_';
      append_count(candidate, k);
      if (!taken.contains(candidate) && used.insert(candidate).second) return candidate;
    }
  };
  FieldNames names;
  names.vectors.reserve(vectors.size());
  names.scalars.reserve(scalars.size());
  for (const VectorField& f : vectors) names.vectors.push_back(name_of(f.name));
  for (const ScalarField& f : scalars) names.scalars.push_back(name_of(f.name));
  return names;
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
                         std::span<const ScalarField> scalars, std::span<const std::string> names) {
  if (scalars.empty()) return;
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
