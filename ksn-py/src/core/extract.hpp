// Conversion of argument objects into the values bodies work with, one `Kind` per kind
// of parameter. A refusal throws the conversion's Python exception, to which the caller adds
// the note naming the parameter, or OutsideDomain (core/domain.hpp), which the caller words
// with the parameter's name.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/classdef.hpp"
#include "core/domain.hpp"
#include "core/error.hpp"
#include "core/fields.hpp"
#include "core/instance.hpp"
#include "core/object.hpp"
#include "core/python.hpp"
#include "ksn/util/memory_room.hpp"

namespace ksn::py {

/// A parameter with a default: empty when the argument was omitted, and the body fills
/// the default (`value_or`). An explicit None is converted like any other value.
template <class K>
class Omittable : public std::optional<K> {
 public:
  using std::optional<K>::optional;
};

/// A number or list of a domain with a default: `value_or` gives the plain value. The default
/// is the body's own constant, not an argument, so it is not checked.
template <class K>
  requires is_domain_kind<K>
class Omittable<K> : public std::optional<K> {
 public:
  using plain = std::conditional_t<std::is_convertible_v<K, double>, double,
                                   std::conditional_t<std::is_convertible_v<K, std::vector<double>>, std::vector<double>,
                                                      std::vector<std::vector<double>>>>;
  using std::optional<K>::optional;
  plain value_or(plain fallback) const& { return this->has_value() ? plain(**this) : std::move(fallback); }
  plain value_or(plain fallback) && {
    return this->has_value() ? plain(std::move(**this)) : std::move(fallback);
  }
};

double extract_float(PyObject* o);
std::int64_t extract_int(PyObject* o);
std::uint64_t extract_uint(PyObject* o);
/// An int in [lo, hi]; OverflowError "out of range integral type conversion attempted".
long extract_small_int(PyObject* o, long lo, long hi);
bool extract_bool(PyObject* o);
std::string extract_str(PyObject* o);
char32_t extract_char(PyObject* o);
/// Refuses `o` unless it is an instance of `def`'s class (TypeError naming the class).
void check_instance(PyObject* o, const ClassDef& def);
/// As above for the class named `name`; a null `def` (the class is not built) refuses
/// every object with the same text.
void check_instance(PyObject* o, const ClassDef* def, std::string_view name);

/// Refuses `o` unless it is an instance of T's class.
template <Payload T>
void check_instance_of(PyObject* o) {
  check_instance(o, python_class<T>::def, python_class<T>::name);
}

/// Refuses a non-tuple (TypeError naming `tuple`) or a tuple of another size (ValueError).
void check_tuple(PyObject* o, std::size_t n);
/// Refuses a non-sequence (TypeError naming `Sequence`) or another length (ValueError).
void check_array(PyObject* o, std::size_t n);
/// The items of a dict as a new list of (key, value) tuples, so that conversions running
/// Python code cannot disturb the walk; TypeError naming `dict` for a non-dict.
Ref dict_items(PyObject* o);

/// Walks a sequence argument element by element.
class SequenceReader {
 public:
  /// Refuses a str ("Can't extract `str` to `Vec`") and a non-sequence.
  explicit SequenceReader(PyObject* o);
  /// Room to reserve: a list's or tuple's length; any other sequence's reported length is only
  /// a hint, so it is capped.
  std::size_t reserve_hint() const;
  /// The next element (new reference), or null at the end.
  Ref next();
  /// Refuses a sequence whose length changed while its elements were converted.
  void check_unchanged() const;
  /// Refuses, before its copy is made, a long list or tuple whose length at `each` bytes an item
  /// does not fit in the room left.
  void require_room(std::size_t each) const;
  /// The refusal of a copy at `each` bytes an item whose storage ran out while it was read.
  [[noreturn]] void ran_short(std::size_t each) const;

 private:
  // The length a refusal names: a list's or tuple's, else the elements read so far.
  std::uint64_t named_length() const;

  PyObject* seq_;
  Ref iter_;
  Py_ssize_t length_ = -1;
  // Whether length_ is the sequence's own (a list or tuple), not what a `__len__` says.
  bool exact_ = false;
  std::uint64_t read_ = 0;
};

template <class K>
struct Kind;

/// Converts element `index` of a container argument, putting the index in front of the place
/// a domain refusal names.
template <class K>
K element(PyObject* o, std::size_t index) {
  try {
    return Kind<K>::get(o);
  } catch (OutsideDomain& e) {
    e.where.insert(0, "[" + std::to_string(index) + "]");
    throw;
  }
}

template <Domain D>
struct Kind<Number<D>> {
  static Number<D> get(PyObject* o) { return Number<D>::checked(extract_float(o)); }
};

/// A plain number takes every value, NaN and the infinities included: what it may hold is the
/// engine's to say, with its own texts and in its own order; a parameter whose value no engine
/// check speaks of declares its domain as its kind.
template <>
struct Kind<double> {
  static double get(PyObject* o) { return extract_float(o); }
};
template <>
struct Kind<std::int64_t> {
  static std::int64_t get(PyObject* o) { return extract_int(o); }
};
template <>
struct Kind<std::uint64_t> {
  static std::uint64_t get(PyObject* o) { return extract_uint(o); }
};
template <>
struct Kind<std::uint8_t> {
  static std::uint8_t get(PyObject* o) { return static_cast<std::uint8_t>(extract_small_int(o, 0, 255)); }
};
template <>
struct Kind<std::int8_t> {
  static std::int8_t get(PyObject* o) { return static_cast<std::int8_t>(extract_small_int(o, -128, 127)); }
};
template <>
struct Kind<bool> {
  static bool get(PyObject* o) { return extract_bool(o); }
};
template <>
struct Kind<std::string> {
  static std::string get(PyObject* o) { return extract_str(o); }
};
template <>
struct Kind<char32_t> {
  static char32_t get(PyObject* o) { return extract_char(o); }
};
/// Any object, unconverted (for bodies that inspect the object themselves).
template <>
struct Kind<Ref> {
  static Ref get(PyObject* o) { return Ref::borrow(o); }
};

template <class K>
struct Kind<std::optional<K>> {
  static std::optional<K> get(PyObject* o) {
    if (o == Py_None) return std::nullopt;
    return Kind<K>::get(o);
  }
};

/// The elements of a sequence argument as a `V`, each an `E`. A copy too large for the room
/// left is refused naming its length and bytes, before it is made or when its storage runs out.
template <class V, class E>
V sequence_of(PyObject* o) {
  SequenceReader reader(o);
  constexpr std::size_t each = sizeof(typename V::value_type);
  reader.require_room(each);
  V values;
  try {
    values.reserve(reader.reserve_hint());
    for (std::size_t i = 0; Ref item = reader.next(); ++i) {
      values.push_back(element<E>(item.get(), i));
      reader.check_unchanged();
    }
  } catch (const memory::NoRoom&) {
    throw;
  } catch (const std::bad_alloc&) {
    reader.ran_short(each);
  }
  return values;
}

template <class K>
struct Kind<std::vector<K>> {
  static std::vector<K> get(PyObject* o) { return sequence_of<std::vector<K>, K>(o); }
};

template <Domain D>
struct Kind<Numbers<D>> {
  static Numbers<D> get(PyObject* o) { return sequence_of<Numbers<D>, Number<D>>(o); }
};

template <Domain D>
struct Kind<NumberTable<D>> {
  static NumberTable<D> get(PyObject* o) { return sequence_of<NumberTable<D>, Numbers<D>>(o); }
};

template <class... Ks>
struct Kind<std::tuple<Ks...>> {
  static std::tuple<Ks...> get(PyObject* o) {
    check_tuple(o, sizeof...(Ks));
    return [o]<std::size_t... I>(std::index_sequence<I...>) {
      return std::tuple<Ks...>{element<Ks>(PyTuple_GetItem(o, static_cast<Py_ssize_t>(I)), I)...};
    }(std::index_sequence_for<Ks...>{});
  }
};

template <FixedString Names, class... Ks>
struct Kind<Fields<Names, Ks...>> {
  using F = Fields<Names, Ks...>;
  template <std::size_t I>
  static auto field(PyObject* o) {
    using K = std::tuple_element_t<I, std::tuple<Ks...>>;
    try {
      return Kind<K>::get(PyTuple_GetItem(o, static_cast<Py_ssize_t>(I)));
    } catch (OutsideDomain& e) {
      e.where.insert(0, " " + std::string(F::names[I]));
      throw;
    }
  }
  static F get(PyObject* o) {
    check_tuple(o, sizeof...(Ks));
    return [o]<std::size_t... I>(std::index_sequence<I...>) {
      return F{field<I>(o)...};
    }(std::index_sequence_for<Ks...>{});
  }
};

template <class K, std::size_t N>
struct Kind<std::array<K, N>> {
  static std::array<K, N> get(PyObject* o) {
    check_array(o, N);
    std::array<K, N> values{};
    for (std::size_t i = 0; i < N; ++i) {
      Ref item = Ref::steal(PySequence_GetItem(o, static_cast<Py_ssize_t>(i)));
      if (!item) throw_current();
      values[i] = element<K>(item.get(), i);
    }
    return values;
  }
};

template <class V>
struct Kind<std::map<std::string, V>> {
  static std::map<std::string, V> get(PyObject* o) {
    Ref items = dict_items(o);
    std::map<std::string, V> values;
    const Py_ssize_t n = PyList_Size(items.get());
    for (Py_ssize_t i = 0; i < n; ++i) {
      PyObject* pair = PyList_GetItem(items.get(), i);
      std::string key = Kind<std::string>::get(PyTuple_GetItem(pair, 0));
      try {
        values.insert_or_assign(key, Kind<V>::get(PyTuple_GetItem(pair, 1)));
      } catch (OutsideDomain& e) {
        e.where.insert(0, "['" + key + "']");
        throw;
      }
    }
    return values;
  }
};

/// Instance of a class, shared for the whole call.
template <Payload T>
struct Kind<Shared<T>> {
  static Shared<T> get(PyObject* o) {
    check_instance_of<T>(o);
    return Shared<T>(o);
  }
};

/// Instance of a class, held without a use (the body takes its uses itself).
template <Payload T>
struct Kind<Handle<T>> {
  static Handle<T> get(PyObject* o) {
    check_instance_of<T>(o);
    return Handle<T>(Ref::borrow(o));
  }
};

/// Copy of an instance's payload, taken under a shared use given back at once.
template <Payload T>
struct Kind<T> {
  static T get(PyObject* o) {
    check_instance_of<T>(o);
    Shared<T> use(o);
    return *use;
  }
};

}  // namespace ksn::py
