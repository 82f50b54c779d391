// Argument binding: positional arguments first, then keywords in call order, then the
// required parameters still missing; each refusal with the interpreter's usual wording.
#include "core/args.hpp"

#include <cmath>
#include <vector>

#include "core/domain.hpp"
#include "core/error.hpp"
#include "core/object.hpp"
#include "ksn/text/format.hpp"
#include "ksn/text/number.hpp"

namespace ksn::py {

// Binds a call's arguments to parameter slots and words the refusals. bind_arguments fills slots
// from the positional tuple, then matches each keyword by name, then looks for required parameters
// left null; the first misfit ends the call with a TypeError. The slots hold borrowed references,
// so they stay valid only while the argument tuple and dict do. Separately, outside_domain_text
// builds the message for a value that a parameter's domain refuses.
std::string ArgumentDescription::display_name() const {
  std::string text;
  if (!owner.empty()) {
    text += owner;
    text += '.';
  }
  text += name;
  text += "()";
  return text;
}

std::string outside_domain_text(const ArgumentDescription& desc, std::string_view param, const OutsideDomain& e) {
  return outside_domain_text(desc.callable(), param, e);
}

std::string outside_domain_text(std::string_view callable, std::string_view param, const OutsideDomain& e) {
  // Messages print numbers positionally; a value such as 1e300 or 1e-300 would fill a line
  // with zeros, so far from unity it is shown in exponent form.
  const double a = std::fabs(e.value);
  // Zero, infinities and NaN are not far and take the ordinary form. The lower bound is inclusive
  // and the upper exclusive: 1e-4 prints positionally, 1e16 with an exponent.
  const bool far = std::isfinite(a) && a != 0.0 && (a < 1e-4 || a >= 1e16);
  const std::string value = far ? text::canonical_real(e.value) : text::real(e.value);
  return text::format("{}: {}{} must be {}, got {}", callable, param, e.where, e.domain, value);
}

namespace {

[[noreturn]] void too_many_positional(const ArgumentDescription& d, std::size_t given) {
  std::string text = d.display_name() + " takes ";
  // With no optional parameters one count is enough; otherwise a range is shown, as in "takes from
  // 1 to 3 positional arguments but 4 were given".
  if (d.required == d.params.size()) {
    text += std::to_string(d.params.size());
  } else {
    text += "from " + std::to_string(d.required) + " to " + std::to_string(d.params.size());
  }
  text += " positional arguments but " + std::to_string(given) + (given == 1 ? " was" : " were") + " given";
  raise(PyExc_TypeError, text);
}

[[noreturn]] void unexpected_keyword(const ArgumentDescription& d, PyObject* key) {
  Ref shown = Ref::steal(PyObject_Str(key));
  if (!shown) throw_current();
  Py_ssize_t n = 0;
  const char* p = PyUnicode_AsUTF8AndSize(shown.get(), &n);
  if (p == nullptr) {
    // A key with lone surrogates is still shown: each undecodable byte becomes U+FFFD.
    PyErr_Clear();
    // A lone surrogate passes through as three bytes, none of them valid UTF-8, so the decoding
    // below shows it as three U+FFFD.
    Ref raw = Ref::steal(PyUnicode_AsEncodedString(shown.get(), "utf-8", "surrogatepass"));
    if (!raw) throw_current();
    shown = Ref::steal(PyUnicode_DecodeUTF8(PyBytes_AsString(raw.get()), PyBytes_Size(raw.get()), "replace"));
    if (!shown) throw_current();
    // The pointer refers to text owned by the string object, so shown has to live until the
    // message has copied it.
    p = PyUnicode_AsUTF8AndSize(shown.get(), &n);
    if (p == nullptr) throw_current();
  }
  raise(PyExc_TypeError, d.display_name() + " got an unexpected keyword argument '" +
                             std::string(p, static_cast<std::size_t>(n)) + "'");
}

[[noreturn]] void missing_required(const ArgumentDescription& d, const std::vector<std::string_view>& missing) {
  std::string text = d.display_name() + " missing " + std::to_string(missing.size()) + " required positional " +
                     (missing.size() == 1 ? "argument" : "arguments") + ": ";
  for (std::size_t i = 0; i < missing.size(); ++i) {
    if (i > 0) {
      // Two names read "'x' and 'y'"; three read "'x', 'y', and 'z'", with a comma before the
      // last.
      if (missing.size() == 2) {
        text += " and ";
      } else if (i + 1 == missing.size()) {
        text += ", and ";
      } else {
        text += ", ";
      }
    }
    text += '\'';
    text += missing[i];
    text += '\'';
  }
  raise(PyExc_TypeError, text);
}

/// Index of the parameter named by `key`, or the parameter count when none is.
std::size_t match_keyword(const ArgumentDescription& d, PyObject* key) {
  if (!PyUnicode_Check(key)) return d.params.size();
  Py_ssize_t n = 0;
  const char* p = PyUnicode_AsUTF8AndSize(key, &n);
  if (p == nullptr) {
    // The encoding error is dropped so that the caller can report the key as an unexpected keyword
    // instead.
    PyErr_Clear();
    return d.params.size();
  }
  std::string_view k(p, static_cast<std::size_t>(n));
  for (std::size_t i = 0; i < d.params.size(); ++i) {
    if (d.params[i].size() == k.size() && d.params[i] == k) return i;
  }
  return d.params.size();
}

}  // namespace

void bind_arguments(const ArgumentDescription& d, PyObject* args, PyObject* kwargs, PyObject** slots) {
  const std::size_t n = d.params.size();
  const std::size_t given = args == nullptr ? 0 : static_cast<std::size_t>(PyTuple_Size(args));
  if (given > n) too_many_positional(d, given);
  // Positional arguments fill a prefix of the slots, which the duplicate check and the missing
  // scan below both build on.
  for (std::size_t i = 0; i < given; ++i) slots[i] = PyTuple_GetItem(args, static_cast<Py_ssize_t>(i));

  if (kwargs != nullptr) {
    Py_ssize_t pos = 0;
    PyObject *key = nullptr, *value = nullptr;
    while (PyDict_Next(kwargs, &pos, &key, &value)) {
      std::size_t i = match_keyword(d, key);
      if (i == n) unexpected_keyword(d, key);
      // A filled slot means the parameter already came by position, as with x in f(1, x=2).
      if (slots[i] != nullptr) {
        raise(PyExc_TypeError, d.display_name() + " got multiple values for argument '" + std::string(d.params[i]) + "'");
      }
      slots[i] = value;
    }
  }

  if (given < d.required) {
    std::vector<std::string_view> missing;
    // Slots before given are already filled. With three required parameters x, y, z and a call
    // f(1, z=3), the scan starts at y and reports only y.
    for (std::size_t i = given; i < d.required; ++i) {
      if (slots[i] == nullptr) missing.push_back(d.params[i]);
    }
    if (!missing.empty()) missing_required(d, missing);
  }
}

}  // namespace ksn::py
