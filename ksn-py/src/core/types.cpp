// Creation of the process-wide type objects from class descriptions, the refusing
// constructor, the shared getter entry and the allocation of instances.
#include <memory>
#include <string>
#include <vector>

#include "core/classdef.hpp"
#include "core/error.hpp"
#include "core/guard.hpp"
#include "core/instance.hpp"
#include "core/object.hpp"

namespace ksn::py {

namespace {

/// Everything the interpreter keeps pointers to once the type exists: it lives as long
/// as the type, that is until the process ends.
struct TypeStorage {
  std::string full_name;
  std::string doc;
  // The method and getset records point at the characters held here and in `member_docs`, so
  // neither vector may change once those records are built.
  std::vector<std::string> member_names;
  std::vector<std::string> member_docs;
  std::vector<PyMethodDef> methods;
  std::vector<PyGetSetDef> getset;
  std::vector<PyType_Slot> slots;
};

// Writes the signature header from which CPython derives `__text_signature__`, then the doc: a
// method `push` with params `x` starts with `push($self, x)`, one without params with
// `total($self)`. A static method gets no `$self`.
std::string member_doc(const Member& m) {
  std::string text(m.name);
  text += '(';
  if (m.kind == MemberKind::Method) {
    text += "$self";
    if (!m.params.empty()) text += ", ";
  }
  text += m.params;
  text += ")\n--\n\n";
  text += m.doc;
  return text;
}

// Serves error messages, so it leaves no error of its own: a missing or non-string attribute
// yields `<unknown>` and the pending error is cleared.
std::string attribute_text(PyObject* type, const char* name) {
  Ref v = Ref::steal(PyObject_GetAttrString(type, name));
  if (v && PyUnicode_Check(v.get())) {
    Py_ssize_t n = 0;
    if (const char* p = PyUnicode_AsUTF8AndSize(v.get(), &n)) return std::string(p, static_cast<std::size_t>(n));
  }
  PyErr_Clear();
  return "<unknown>";
}

// The `tp_new` of a class without a constructor. If the slot were left out, the type would inherit
// `object`'s and Python could create an instance whose payload was never constructed.
PyObject* refuse_new(PyTypeObject* type, PyObject*, PyObject*) {
  PyObject* t = reinterpret_cast<PyObject*>(type);
  std::string text = "cannot create '" + attribute_text(t, "__module__") + "." + attribute_text(t, "__qualname__") +
                     "' instances";
  PyErr_SetString(PyExc_TypeError, text.c_str());
  return nullptr;
}

// One C function serves every property: the closure is the `Member` that `build_type_object`
// stored in the getset record.
PyObject* getter_entry(PyObject* self, void* closure) {
  return call_guard(static_cast<const Member*>(closure)->getter, self);
}

// Fills the storage from the inside out, strings, then records, then slots, because each layer
// points into the one before. Returns nullptr with the error set on failure; the storage stays
// with the caller either way.
PyTypeObject* build_type_object(const ClassDef& def, std::unique_ptr<TypeStorage>& storage) {
  auto& s = *storage;
  // CPython splits this name at its last dot into `__module__` and `__name__`, hence a module part
  // even when the class gives none.
  s.full_name = def.module.empty() ? "builtins" : std::string(def.module);
  s.full_name += '.';
  s.full_name += def.name;
  if (def.ctor != nullptr) {
    s.doc = std::string(def.ctor_signature) + "\n--\n\n";
  }
  s.doc += def.doc;

  s.member_names.reserve(def.members.size());
  s.member_docs.reserve(def.members.size());
  for (const Member& m : def.members) {
    // Nothing points into the storage yet, so returning here lets the caller free it.
    if (m.owner != def.name) {
      std::string text = "member " + std::string(m.owner) + "." + std::string(m.name) + " declared in class " +
                         std::string(def.name);
      PyErr_SetString(PyExc_SystemError, text.c_str());
      return nullptr;
    }
    s.member_names.emplace_back(m.name);
    s.member_docs.push_back(m.kind == MemberKind::Getter ? std::string(m.doc) : member_doc(m));
  }
  // A second loop, because growing the vectors would move short strings, whose characters lie
  // inside the string object, and leave the records dangling.
  for (std::size_t i = 0; i < def.members.size(); ++i) {
    const Member& m = def.members[i];
    const char* name = s.member_names[i].c_str();
    const std::string& doc = s.member_docs[i];
    if (m.kind == MemberKind::Getter) {
      // An empty doc becomes nullptr, so `__doc__` is None. The closure is the address of the
      // `Member` itself, so class descriptions must live as long as the type.
      s.getset.push_back(PyGetSetDef{name, getter_entry, nullptr, doc.empty() ? nullptr : doc.c_str(),
                                     const_cast<Member*>(&m)});
    } else {
      s.methods.push_back(PyMethodDef{name, m.entry(), m.flags, doc.c_str()});
    }
  }
  // The null terminators go in before `data()` is taken below, as `push_back` may reallocate. An
  // empty table gets neither terminator nor slot.
  if (!s.methods.empty()) s.methods.push_back(PyMethodDef{nullptr, nullptr, 0, nullptr});
  if (!s.getset.empty()) s.getset.push_back(PyGetSetDef{nullptr, nullptr, nullptr, nullptr, nullptr});

  s.slots.push_back({Py_tp_doc, const_cast<char*>(s.doc.c_str())});
  if (!s.methods.empty()) s.slots.push_back({Py_tp_methods, s.methods.data()});
  if (!s.getset.empty()) s.slots.push_back({Py_tp_getset, s.getset.data()});
  if (def.ctor != nullptr) s.slots.push_back({Py_tp_new, reinterpret_cast<void*>(def.ctor)});
  if (def.repr != nullptr) s.slots.push_back({Py_tp_repr, reinterpret_cast<void*>(def.repr)});
  if (def.str != nullptr) s.slots.push_back({Py_tp_str, reinterpret_cast<void*>(def.str)});
  if (def.len != nullptr) s.slots.push_back({Py_mp_length, reinterpret_cast<void*>(def.len)});
  s.slots.push_back({Py_tp_base, &PyBaseObject_Type});
  if (def.ctor == nullptr) s.slots.push_back({Py_tp_new, reinterpret_cast<void*>(refuse_new)});
  s.slots.push_back({Py_tp_dealloc, reinterpret_cast<void*>(def.dealloc)});
  s.slots.push_back({0, nullptr});

  // Without `Py_TPFLAGS_BASETYPE`, Python code cannot subclass these types.
  PyType_Spec spec{s.full_name.c_str(), def.basicsize, 0, Py_TPFLAGS_DEFAULT, s.slots.data()};
  return reinterpret_cast<PyTypeObject*>(PyType_FromSpec(&spec));
}

}  // namespace

PyTypeObject* class_type_object(const ClassDef& def) {
  if (PyTypeObject* t = def.cell->type) return t;
  auto storage = std::make_unique<TypeStorage>();
  PyTypeObject* built = build_type_object(def, storage);
  if (built == nullptr) {
    PyObject *type = nullptr, *cause = nullptr, *tb = nullptr;
    PyErr_Fetch(&type, &cause, &tb);
    PyErr_NormalizeException(&type, &cause, &tb);
    // `PyErr_Fetch` hands the traceback over separately, so it is attached by hand before the
    // error becomes a cause.
    if (tb != nullptr && cause != nullptr) PyException_SetTraceback(cause, tb);
    Py_XDECREF(type);
    Py_XDECREF(tb);
    std::string text = "An error occurred while initializing class " + std::string(def.name);
    PyObject* error = PyObject_CallFunction(PyExc_RuntimeError, "s", text.c_str());
    if (error == nullptr) {
      Py_XDECREF(cause);
      throw_current();
    }
    // `PyException_SetCause` takes over the reference to `cause`, so only the early exit above
    // releases it.
    if (cause != nullptr) PyException_SetCause(error, cause);
    PyErr_SetObject(PyExc_RuntimeError, error);
    Py_DECREF(error);
    throw_current();
  }
  // Type creation may have run Python code; should another thread have published the
  // type meanwhile, that one stays and the new one is discarded.
  // The storage stays with the type, that is until the process ends (also for a
  // discarded type, which the collector may still be holding).
  storage.release();
  if (def.cell->type == nullptr) {
    // The cell keeps the reference from `PyType_FromSpec`; callers get a borrowed pointer.
    def.cell->type = built;
  } else {
    Py_DECREF(built);
  }
  return def.cell->type;
}

PyTypeObject* type_for(const ClassDef& def) {
  if (PyTypeObject* t = def.cell->type) return t;
  try {
    return class_type_object(def);
  } catch (PyErr& e) {
    // `PyErr_WriteUnraisable` reports and clears the interpreter's current error, so the caught
    // one must be put back first.
    e.restore();
    PyErr_WriteUnraisable(nullptr);
    throw Panic("failed to create type object for `" + std::string(def.name) + "`");
  }
}

// The limited API hides the type's fields, hence `PyType_GetSlot`.
PyObject* allocate_instance(PyTypeObject* type) {
  auto alloc = reinterpret_cast<allocfunc>(PyType_GetSlot(type, Py_tp_alloc));
  return alloc(type, 0);
}

void free_instance(PyObject* o) {
  // Read before the memory goes: `o` cannot be used after `free_fn`.
  PyTypeObject* type = Py_TYPE(o);
  auto free_fn = reinterpret_cast<freefunc>(PyType_GetSlot(type, Py_tp_free));
  free_fn(o);
  // Every instance of a heap type holds a reference to its type.
  Py_DECREF(type);
}

void refuse_shared() { raise(PyExc_RuntimeError, "Already mutably borrowed"); }
void refuse_exclusive() { raise(PyExc_RuntimeError, "Already borrowed"); }

}  // namespace ksn::py
