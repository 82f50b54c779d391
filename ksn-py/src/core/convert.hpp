// Conversion of a body's result into a new Python object: plain values, fixed groups,
// lists, new instances of the module's classes, and engine errors as ValueError.
#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/error.hpp"
#include "core/instance.hpp"
#include "core/object.hpp"
#include "core/python.hpp"
#include "ksn/util/memory_room.hpp"

namespace ksn::py {

PyObject* new_float(double v);
PyObject* new_int(long long v);
PyObject* new_uint(unsigned long long v);
PyObject* new_bool(bool v);
PyObject* new_str(std::string_view v);
PyObject* new_none();
/// A new list of `n` empty places, or a tuple; MemoryError when the interpreter has no room.
PyObject* new_list(std::size_t n);
PyObject* new_tuple(std::size_t n);
void list_set(PyObject* list, std::size_t i, PyObject* item);
void tuple_set(PyObject* tuple, std::size_t i, PyObject* item);

/// An engine error as ValueError carrying its display text.
template <class E>
[[noreturn]] void raise_engine_error(const E& error) {
  raise_value_error(error.message());
}

template <class T>
struct is_expected : std::false_type {};
template <class T, class E>
struct is_expected<std::expected<T, E>> : std::true_type {};

template <class R>
PyObject* to_python(R&& value);

namespace detail {

template <class T>
struct is_vector : std::false_type {};
template <class T, class A>
struct is_vector<std::vector<T, A>> : std::true_type {};
template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};
template <class T>
struct is_tuple_like : std::false_type {};
template <class... T>
struct is_tuple_like<std::tuple<T...>> : std::true_type {};
template <class A, class B>
struct is_tuple_like<std::pair<A, B>> : std::true_type {};
template <class T>
struct is_array : std::false_type {};
template <class T, std::size_t N>
struct is_array<std::array<T, N>> : std::true_type {};
template <class T>
struct is_handle : std::false_type {};
template <class T>
struct is_handle<Handle<T>> : std::true_type {};

template <class Seq>
PyObject* sequence_to_list(Seq&& values) {
  Ref list = Ref::steal(new_list(values.size()));
  std::size_t i = 0;
  for (auto& v : values) list_set(list.get(), i++, to_python(std::move(v)));
  return list.release();
}

template <class Tup>
PyObject* tuple_to_python(Tup&& values) {
  constexpr std::size_t n = std::tuple_size_v<std::decay_t<Tup>>;
  Ref tuple = Ref::steal(new_tuple(n));
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (tuple_set(tuple.get(), I, to_python(std::move(std::get<I>(values)))), ...);
  }(std::make_index_sequence<n>{});
  return tuple.release();
}

/// Bytes of the Python objects for `value`, roughly: 32 per number or small object, a list or
/// tuple's 72-byte header and one pointer per item, a string's 49-byte header and its text.
template <class T>
std::uint64_t python_bytes(const T& value) {
  constexpr std::uint64_t kObject = 32;
  constexpr std::uint64_t kContainer = 72;
  constexpr std::uint64_t kItem = 8;
  if constexpr (std::is_arithmetic_v<T>) {
    return kObject;
  } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    return memory::plus(49, std::string_view(value).size());
  } else if constexpr (is_expected<T>::value || is_optional<T>::value) {
    if constexpr (std::is_void_v<typename T::value_type>) {
      return kObject;
    } else {
      return value.has_value() ? python_bytes(*value) : kObject;
    }
  } else if constexpr (is_vector<T>::value || is_array<T>::value) {
    using Item = std::remove_cvref_t<typename T::value_type>;
    if constexpr (std::is_arithmetic_v<Item>) {
      return memory::plus(kContainer, memory::bytes(value.size(), kItem + kObject));
    } else {
      std::uint64_t total = kContainer;
      for (const auto& item : value) total = memory::plus(total, memory::plus(kItem, python_bytes(item)));
      return total;
    }
  } else if constexpr (is_tuple_like<T>::value) {
    std::uint64_t total = kContainer;
    const auto add = [&](const auto& item) { total = memory::plus(total, memory::plus(kItem, python_bytes(item))); };
    std::apply([&](const auto&... items) { (add(items), ...); }, value);
    return total;
  } else {
    return kObject;
  }
}

}  // namespace detail

/// Refuses with MemoryError, before any object is made, a large result whose Python objects
/// cannot fit in what the process may still take (`ksn::memory::room`).
template <class T>
void require_python_room(const T& value) {
  constexpr std::uint64_t kLarge = std::uint64_t{64} << 20;
  const std::uint64_t needed = detail::python_bytes(value);
  if (needed >= kLarge) memory::require_room(needed, "the Python objects of the result");
}

/// A new Python object for `value` (moved from); throws on failure.
template <class R>
PyObject* to_python(R&& value) {
  using T = std::remove_cvref_t<R>;
  if constexpr (std::is_same_v<T, bool>) {
    return new_bool(value);
  } else if constexpr (std::is_same_v<T, double> || std::is_same_v<T, float>) {
    return new_float(value);
  } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
    return new_int(value);
  } else if constexpr (std::is_integral_v<T>) {
    return new_uint(value);
  } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    return new_str(std::string_view(value));
  } else if constexpr (std::is_same_v<T, Ref>) {
    return Ref(value).release();
  } else if constexpr (detail::is_handle<T>::value) {
    return value.new_reference();
  } else if constexpr (is_expected<T>::value) {
    if (!value.has_value()) raise_engine_error(value.error());
    if constexpr (std::is_void_v<typename T::value_type>) {
      return new_none();
    } else {
      return to_python(std::move(*value));
    }
  } else if constexpr (detail::is_optional<T>::value) {
    if (!value.has_value()) return new_none();
    return to_python(std::move(*value));
  } else if constexpr (detail::is_vector<T>::value || detail::is_array<T>::value) {
    return detail::sequence_to_list(value);
  } else if constexpr (detail::is_tuple_like<T>::value) {
    return detail::tuple_to_python(value);
  } else if constexpr (Payload<T>) {
    return wrap(std::move(value));
  } else {
    static_assert(Payload<T>, "no conversion to a Python object for this result type");
  }
}

}  // namespace ksn::py
