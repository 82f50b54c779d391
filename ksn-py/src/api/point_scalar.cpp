// The Python `PointScalar` class: a field name and one value per point, for the VTP export.
#include "api/point_scalar.hpp"

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/declare.hpp"
#include "core/object.hpp"
#include "core/python.hpp"
#include "ksn/text/format.hpp"

namespace ksn::py {

namespace {

PyPointScalar new_point_scalar(std::string name, std::vector<double> values) {
  return PyPointScalar{io::ScalarField{std::move(name), std::move(values)}};
}

std::string scalar_name(const PyPointScalar& self) { return self.field.name; }
std::vector<double> scalar_values(const PyPointScalar& self) { return self.field.values; }

// Printability beyond ASCII follows the interpreter's Unicode tables (`str.isprintable`):
// control, format, surrogate, private-use, unassigned and separator characters other than
// the space are not printable.
bool printable(char32_t c) {
  if (c < 0x80) return c >= 0x20 && c < 0x7f;
  Ref ch = Ref::steal(PyUnicode_FromOrdinal(static_cast<int>(c)));
  if (!ch) throw_current();
  Ref answer = Ref::steal(PyObject_CallMethod(ch.get(), "isprintable", nullptr));
  if (!answer) throw_current();
  const int truth = PyObject_IsTrue(answer.get());
  if (truth < 0) throw_current();
  return truth == 1;
}

// Decodes the code point starting at `i` of well-formed UTF-8 text and moves `i` past it.
char32_t next_code_point(std::string_view s, std::size_t& i) {
  const auto lead = static_cast<unsigned char>(s[i]);
  const std::size_t extra = lead < 0x80 ? 0 : lead < 0xe0 ? 1 : lead < 0xf0 ? 2 : 3;
  char32_t c = extra == 0 ? lead : lead & (0x3f >> extra);
  for (std::size_t k = 1; k <= extra && i + k < s.size(); ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3f);
  i += extra + 1;
  return c;
}

std::string quoted(std::string_view name) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string out = "\"";
  for (std::size_t i = 0; i < name.size();) {
    const std::size_t start = i;
    const char32_t c = next_code_point(name, i);
    switch (c) {
      case U'"': out += "\\\""; continue;
      case U'\\': out += "\\\\"; continue;
      case U'\t': out += "\\t"; continue;
      case U'\r': out += "\\r"; continue;
      case U'\n': out += "\\n"; continue;
      case U'\0': out += "\\0"; continue;
      default: break;
    }
    if (printable(c)) {
      out.append(name.substr(start, i - start));
      continue;
    }
    std::string digits;
    for (char32_t v = c; v != 0 || digits.empty(); v >>= 4) digits.insert(digits.begin(), hex[v & 0xf]);
    out += "\\u{" + digits + "}";
  }
  out += '"';
  return out;
}

std::string scalar_repr(const PyPointScalar& self) {
  return text::format("PointScalar(name={}, n={})", quoted(self.field.name), self.field.values.size());
}

constexpr Member point_scalar_members[] = {
    property<"PointScalar.name", scalar_name>("Field name (shown in ParaView as point data)."),
    property<"PointScalar.values", scalar_values>("One scalar per point, in `points` order."),
};

}  // namespace

}  // namespace ksn::py

KSN_PY_CLASS(PointScalar) = ksn::py::class_def<ksn::py::PyPointScalar>({
    .name = "PointScalar",
    .doc = "A per-point scalar field for `.vtp` fibre-section PolyData export: a name and one value per point,\n"
           "in the same order as the `points` passed to `vtp_string` / `write_vtp` (e.g. per-fibre temperature\n"
           "or recovered normal stress).",
    .members = ksn::py::point_scalar_members,
    .constructor = ksn::py::constructor<"PointScalar(name, values)", ksn::py::new_point_scalar>(),
    .repr = ksn::py::text_slot<ksn::py::scalar_repr>(),
});
