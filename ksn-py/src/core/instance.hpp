// Instances of the module's classes: layout, creation from an engine value, deallocation,
// and the uses (borrows) that calls take of them.
#pragma once

#include <cstddef>
#include <new>
#include <string>
#include <string_view>
#include <utility>

#include "core/borrow.hpp"
#include "core/classdef.hpp"
#include "core/error.hpp"
#include "core/object.hpp"
#include "core/python.hpp"

namespace ksn::py {

/// Maps a payload type to its class. Specialised by `KSN_PY_PAYLOAD` with `name`, the
/// class's Python name, and `def`, its definition, null when the class is not part of
/// the build: a payload may then still appear among a method's arguments, whose
/// conversion refuses every object.
template <class T>
struct python_class;

template <class T>
concept Payload = requires { python_class<T>::def; };

/// The part of every instance that does not depend on its payload.
struct InstanceHead {
  PyObject ob_base;
  BorrowFlag flag;
};

template <class T>
struct Instance : InstanceHead {
  T payload;
};

inline BorrowFlag& flag_of(PyObject* o) { return reinterpret_cast<InstanceHead*>(o)->flag; }

template <class T>
T& payload_of(PyObject* o) {
  return reinterpret_cast<Instance<T>*>(o)->payload;
}

/// Allocates an instance of `type` through the type's allocation slot; null with the
/// interpreter's error set on failure.
PyObject* allocate_instance(PyTypeObject* type);
/// Gives back the memory of an instance whose payload is already released (or was
/// never built) and the reference the instance held on its heap type.
void free_instance(PyObject* o);

/// The deallocation slot of every class: releases the payload, then frees the instance.
template <class T>
void dealloc_instance(PyObject* o) {
  auto* inst = reinterpret_cast<Instance<T>*>(o);
  inst->payload.~T();
  inst->flag.~BorrowFlag();
  free_instance(o);
}

/// A new instance of `type` holding `value`; throws the allocation error (MemoryError).
template <class T>
PyObject* new_instance(PyTypeObject* type, T&& value) {
  PyObject* o = allocate_instance(type);
  if (o == nullptr) throw_current();
  auto* inst = reinterpret_cast<Instance<T>*>(o);
  new (&inst->flag) BorrowFlag();
  try {
    new (&inst->payload) T(std::move(value));
  } catch (...) {
    free_instance(o);
    throw;
  }
  return o;
}

/// The definition of T's class; a class that is not part of the build is an internal failure.
template <Payload T>
const ClassDef& built_class() {
  const ClassDef* def = python_class<T>::def;
  if (def == nullptr) throw Panic("class `" + std::string(python_class<T>::name) + "` is not part of this build");
  return *def;
}

/// A new instance of T's class holding `value` (ownership moves into the instance).
template <Payload T>
PyObject* wrap(T&& value) {
  return new_instance(type_for(built_class<T>()), std::move(value));
}

/// Taken shared by `acquire_shared`; refused as the receiver's and arguments' borrow texts.
[[noreturn]] void refuse_shared();
[[noreturn]] void refuse_exclusive();

/// A shared use of an instance argument, held until the call ends; keeps the instance alive.
template <class T>
class Shared {
 public:
  Shared() = default;
  /// Takes a shared use of `o`, an instance of T's class; RuntimeError "Already mutably borrowed".
  explicit Shared(PyObject* o) {
    if (!flag_of(o).try_shared()) refuse_shared();
    obj_ = Ref::borrow(o);
  }
  Shared(Shared&&) noexcept = default;
  Shared& operator=(Shared&& other) noexcept {
    std::swap(obj_, other.obj_);
    return *this;
  }
  ~Shared() {
    if (obj_) flag_of(obj_.get()).release_shared();
  }
  const T& operator*() const { return payload_of<T>(obj_.get()); }
  const T* operator->() const { return &payload_of<T>(obj_.get()); }
  PyObject* object() const { return obj_.get(); }

 private:
  Ref obj_;
};

/// A use taken through a held reference: a refusal is an internal failure.
template <class T, bool Exclusive>
class Held {
 public:
  explicit Held(PyObject* o) : obj_(o) {
    if constexpr (Exclusive) {
      if (!flag_of(o).try_exclusive()) throw Panic("Already borrowed: PyBorrowMutError");
    } else {
      if (!flag_of(o).try_shared()) throw Panic("Already mutably borrowed: PyBorrowError");
    }
  }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  ~Held() {
    if constexpr (Exclusive) {
      flag_of(obj_).release_exclusive();
    } else {
      flag_of(obj_).release_shared();
    }
  }
  auto& operator*() const {
    if constexpr (Exclusive) {
      return payload_of<T>(obj_);
    } else {
      return static_cast<const T&>(payload_of<T>(obj_));
    }
  }
  auto* operator->() const { return &**this; }

 private:
  PyObject* obj_;
};

/// A strong reference to an instance of T's class, without any use of its payload.
/// Payloads keep such handles (a load-case handle keeps its model); bodies take their
/// uses through `exclusive()` and `shared()`, whose refusal is an internal failure.
template <class T>
class Handle {
 public:
  Handle() = default;
  explicit Handle(Ref obj) : obj_(std::move(obj)) {}
  PyObject* object() const { return obj_.get(); }
  Held<T, true> exclusive() const { return Held<T, true>(obj_.get()); }
  Held<T, false> shared() const { return Held<T, false>(obj_.get()); }
  /// A new reference to the instance.
  PyObject* new_reference() const { return Ref(obj_).release(); }

 private:
  Ref obj_;
};

}  // namespace ksn::py

/// Ties payload type `Type` to the class defined with `KSN_PY_CLASS(Name)`. The class is
/// referenced weakly, as the registration order does, so that a payload whose class is
/// not built yet links and its `def` is null.
#define KSN_PY_PAYLOAD(Type, Name)                                                           \
  namespace ksn::py {                                                                        \
  namespace reg {                                                                            \
  extern const ::ksn::py::ClassDef class_##Name __attribute__((weak, visibility("hidden"))); \
  }                                                                                          \
  template <>                                                                                \
  struct python_class<Type> {                                                                \
    static constexpr std::string_view name = #Name;                                          \
    static constexpr const ClassDef* def = &reg::class_##Name;                               \
  };                                                                                         \
  }
