// Owned references to Python objects.
#pragma once

#include <utility>

#include "core/python.hpp"

namespace ksn::py {

/// An owned (strong) reference; releases it when destroyed. Only used with the
/// interpreter lock held.
class Ref {
 public:
  Ref() = default;
  /// Takes over a new reference (may be null).
  static Ref steal(PyObject* o) { return Ref(o); }
  /// Adds a reference to a borrowed object.
  static Ref borrow(PyObject* o) {
    Py_XINCREF(o);
    return Ref(o);
  }
  Ref(const Ref& other) : obj_(other.obj_) { Py_XINCREF(obj_); }
  Ref(Ref&& other) noexcept : obj_(std::exchange(other.obj_, nullptr)) {}
  Ref& operator=(Ref other) noexcept {
    std::swap(obj_, other.obj_);
    return *this;
  }
  ~Ref() { Py_XDECREF(obj_); }

  PyObject* get() const { return obj_; }
  /// Gives up ownership to the caller.
  PyObject* release() { return std::exchange(obj_, nullptr); }
  explicit operator bool() const { return obj_ != nullptr; }

 private:
  explicit Ref(PyObject* o) : obj_(o) {}
  PyObject* obj_ = nullptr;
};

}  // namespace ksn::py
