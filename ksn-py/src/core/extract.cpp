// Conversions of plain Python values and the type tests shared by all parameter kinds.
#include "core/extract.hpp"

#include <algorithm>
#include <cstdint>

#include "ksn/text/format.hpp"
#include "ksn/util/interrupt.hpp"
#include "ksn/util/memory_shortage.hpp"

namespace ksn::py {

namespace {

/// Items read from sequences on this thread; every 1024th polls for an interrupt.
thread_local std::uint32_t items_read = 0;

// `collections.abc.Sequence`, looked up on the first sequence conversion and kept for the
// life of the process. The lookup imports Python code, so no lock or magic static guards it.
PyObject* sequence_abc = nullptr;

PyObject* sequence_type() {
  if (sequence_abc != nullptr) return sequence_abc;
  Ref module = Ref::steal(PyImport_ImportModule("collections.abc"));
  if (!module) throw_current();
  PyObject* found = PyObject_GetAttrString(module.get(), "Sequence");
  if (found == nullptr) throw_current();
  if (sequence_abc == nullptr) {
    sequence_abc = found;
  } else {
    Py_DECREF(found);
  }
  return sequence_abc;
}

bool is_sequence(PyObject* o) {
  if (PyList_Check(o) || PyTuple_Check(o)) return true;
  int r = PyObject_IsInstance(o, sequence_type());
  if (r < 0) throw_current();
  return r == 1;
}

// Room reserved for a sequence other than a list or tuple before its elements are read: its
// reported length may be anything a `__len__` returns, so beyond this the vector grows as
// elements arrive.
constexpr Py_ssize_t reserve_cap = 1024;

std::string list_text(std::uint64_t length) { return text::format("a list of {} items", length); }

std::string attribute_text(PyObject* o, const char* name) {
  Ref v = Ref::steal(PyObject_GetAttrString(o, name));
  if (v && PyUnicode_Check(v.get())) {
    Py_ssize_t n = 0;
    if (const char* p = PyUnicode_AsUTF8AndSize(v.get(), &n)) return std::string(p, static_cast<std::size_t>(n));
  }
  PyErr_Clear();
  return {};
}

Ref as_index(PyObject* o) {
  if (PyLong_Check(o)) return Ref::borrow(o);
  Ref index = Ref::steal(PyNumber_Index(o));
  if (!index) throw_current();
  return index;
}

}  // namespace

double extract_float(PyObject* o) {
  double v = PyFloat_AsDouble(o);
  if (v == -1.0 && PyErr_Occurred()) throw_current();
  return v;
}

std::int64_t extract_int(PyObject* o) {
  Ref index = as_index(o);
  long long v = PyLong_AsLongLong(index.get());
  if (v == -1 && PyErr_Occurred()) throw_current();
  return v;
}

std::uint64_t extract_uint(PyObject* o) {
  Ref index = as_index(o);
  unsigned long long v = PyLong_AsUnsignedLongLong(index.get());
  if (v == static_cast<unsigned long long>(-1) && PyErr_Occurred()) throw_current();
  return v;
}

long extract_small_int(PyObject* o, long lo, long hi) {
  Ref index = as_index(o);
  long v = PyLong_AsLong(index.get());
  if (v == -1 && PyErr_Occurred()) throw_current();
  if (v < lo || v > hi) raise(PyExc_OverflowError, "out of range integral type conversion attempted");
  return v;
}

bool extract_bool(PyObject* o) {
  if (o == Py_True) return true;
  if (o == Py_False) return false;
  // numpy's boolean scalars convert through their truth-value slot.
  PyObject* type = reinterpret_cast<PyObject*>(Py_TYPE(o));
  std::string name = attribute_text(type, "__name__");
  if ((name == "bool_" || name == "bool") && attribute_text(type, "__module__") == "numpy") {
    auto truth = reinterpret_cast<inquiry>(PyType_GetSlot(Py_TYPE(o), Py_nb_bool));
    if (truth == nullptr) {
      raise(PyExc_TypeError, "object of type '" + type_qualname(o) + "' does not define a '__bool__' conversion");
    }
    int r = truth(o);
    if (r < 0) throw_current();
    return r == 1;
  }
  throw not_an_instance(o, "bool");
}

std::string extract_str(PyObject* o) {
  if (!PyUnicode_Check(o)) throw not_an_instance(o, "str");
  Py_ssize_t n = 0;
  const char* p = PyUnicode_AsUTF8AndSize(o, &n);
  if (p == nullptr) throw_current();
  return std::string(p, static_cast<std::size_t>(n));
}

char32_t extract_char(PyObject* o) {
  if (!PyUnicode_Check(o)) throw not_an_instance(o, "str");
  // Read as UTF-8 first, so that a lone surrogate (no Unicode scalar value) is refused
  // with the interpreter's UnicodeEncodeError, as for a text.
  if (PyUnicode_AsUTF8AndSize(o, nullptr) == nullptr) throw_current();
  Py_ssize_t n = PyUnicode_GetLength(o);
  if (n < 0) throw_current();
  if (n != 1) raise(PyExc_ValueError, "expected a string of length 1");
  Py_UCS4 c = PyUnicode_ReadChar(o, 0);
  if (c == static_cast<Py_UCS4>(-1) && PyErr_Occurred()) throw_current();
  return static_cast<char32_t>(c);
}

void check_instance(PyObject* o, const ClassDef& def) {
  PyTypeObject* type = type_for(def);
  if (!PyObject_TypeCheck(o, type)) throw not_an_instance(o, def.name);
}

void check_instance(PyObject* o, const ClassDef* def, std::string_view name) {
  if (def == nullptr) throw not_an_instance(o, name);
  check_instance(o, *def);
}

void check_tuple(PyObject* o, std::size_t n) {
  if (!PyTuple_Check(o)) throw not_an_instance(o, "tuple");
  auto size = static_cast<std::size_t>(PyTuple_Size(o));
  if (size != n) {
    raise(PyExc_ValueError,
          "expected tuple of length " + std::to_string(n) + ", but got tuple of length " + std::to_string(size));
  }
}

void check_array(PyObject* o, std::size_t n) {
  if (!is_sequence(o)) throw not_an_instance(o, "Sequence");
  Py_ssize_t size = PySequence_Size(o);
  if (size < 0) throw_current();
  if (static_cast<std::size_t>(size) != n) {
    raise(PyExc_ValueError,
          "expected a sequence of length " + std::to_string(n) + " (got " + std::to_string(size) + ")");
  }
}

Ref dict_items(PyObject* o) {
  if (!PyDict_Check(o)) throw not_an_instance(o, "dict");
  Ref items = Ref::steal(PyDict_Items(o));
  if (!items) throw_current();
  return items;
}

SequenceReader::SequenceReader(PyObject* o) : seq_(o) {
  if (PyUnicode_Check(o)) raise(PyExc_TypeError, "Can't extract `str` to `Vec`");
  if (!is_sequence(o)) throw not_an_instance(o, "Sequence");
  length_ = PySequence_Size(o);
  if (length_ < 0) PyErr_Clear();
  exact_ = length_ >= 0 && (PyList_Check(o) || PyTuple_Check(o));
  iter_ = Ref::steal(PyObject_GetIter(o));
  if (!iter_) throw_current();
}

std::size_t SequenceReader::reserve_hint() const {
  if (exact_) return static_cast<std::size_t>(length_);
  return length_ < 0 ? 0 : static_cast<std::size_t>(std::min(length_, reserve_cap));
}

Ref SequenceReader::next() {
  // A long argument list takes a while to read: Ctrl-C stops the call here as well.
  if ((++items_read & 1023) == 0) poll_interrupt();
  ++read_;
  Ref item = Ref::steal(PyIter_Next(iter_.get()));
  if (!item && PyErr_Occurred()) throw_current();
  return item;
}

std::uint64_t SequenceReader::named_length() const {
  return exact_ ? static_cast<std::uint64_t>(length_) : read_;
}

void SequenceReader::require_room(std::size_t each) const {
  // A short list fits wherever the call itself does: the room is asked only of long ones.
  if (!exact_ || length_ <= reserve_cap) return;
  memory::require_room(memory::bytes(named_length(), each), list_text(named_length()));
}

void SequenceReader::ran_short(std::size_t each) const {
  throw memory::ran_short(list_text(named_length()), memory::bytes(named_length(), each));
}

void SequenceReader::check_unchanged() const {
  if (length_ < 0) return;
  Py_ssize_t now = PySequence_Size(seq_);
  if (now < 0) throw_current();
  if (now != length_) raise(PyExc_RuntimeError, "sequence changed size during conversion");
}

}  // namespace ksn::py
