// Declaring callables: one row per method, static method, property (getter), constructor
// or module function, written as a text signature and a typed C++ body. The argument
// description, the docstring's text signature and the entry are all derived from that row.
//
//   std::int64_t add_node(PyModel& self, double x, double y, double z);
//   constexpr Member model_members[] = {
//       method<"Model.add_node(x, y, z)", add_node>("Add a node and return its id."),
//       property<"Model.count", node_count>("Number of nodes."),
//   };
//   KSN_PY_CLASS(Model) = class_def<PyModel>({.name = "Model", .doc = "...",
//       .members = model_members, .constructor = constructor<"Model(option=\"spatiale\")", new_model>()});
//   KSN_PY_FUNCTION(solve_yaml) = function<"solve_yaml(path)", solve_yaml_body>("Solve a deck.");
//
// The body's first parameter decides the receiver's use: `T&` exclusive, `const T&`
// shared, `Handle<T>` none. Each further parameter's C++ type is its kind (see
// core/extract.hpp); a parameter written with a default in the signature takes
// `Omittable<K>` (the body fills the default) or, for a default of None, `std::optional<K>`.
// A number's domain is its parameter's type too (core/domain.hpp: `Positive dt`, `Ratios xis`):
// a value outside it is refused as ValueError naming the parameter and the value.
// A `const T&` parameter of a class's payload type is an instance held shared for the
// call; `T` by value is a copy of its payload. Results convert by core/convert.hpp;
// `std::expected` errors become ValueError with their message().
//
// This header is for the files that declare classes and functions only.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/args.hpp"
#include "core/classdef.hpp"
#include "core/convert.hpp"
#include "core/extract.hpp"
#include "core/fixed_string.hpp"
#include "core/guard.hpp"
#include "core/instance.hpp"
#include "ksn/text/format.hpp"
#include "ksn/util/memory_room.hpp"

namespace ksn::py {

namespace detail {

struct ParamInfo {
  std::string_view name;
  bool has_default = false;
  bool default_none = false;
};

constexpr std::string_view trim(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

/// Splits "Owner.name(params)" (or "Owner(params)" for a constructor).
struct SignatureParts {
  std::string_view owner;
  std::string_view name;
  std::string_view params;
};

consteval SignatureParts split_signature(std::string_view s, bool constructor) {
  const std::size_t open = s.find('(');
  if (open == std::string_view::npos || s.back() != ')') throw "a signature is written name(parameters)";
  std::string_view head = s.substr(0, open);
  SignatureParts parts;
  parts.params = s.substr(open + 1, s.size() - open - 2);
  if (constructor) {
    parts.owner = head;
    parts.name = "__new__";
  } else if (std::size_t dot = head.rfind('.'); dot != std::string_view::npos) {
    parts.owner = head.substr(0, dot);
    parts.name = head.substr(dot + 1);
  } else {
    parts.name = head;
  }
  return parts;
}

/// Calls `f(piece)` for each top-level comma-separated piece of a parameter list.
template <class F>
constexpr void for_each_param(std::string_view params, F f) {
  if (trim(params).empty()) return;
  int depth = 0;
  bool quoted = false;
  std::size_t start = 0;
  for (std::size_t i = 0; i < params.size(); ++i) {
    char c = params[i];
    if (c == '"') quoted = !quoted;
    if (quoted) continue;
    if (c == '(' || c == '[' || c == '{') ++depth;
    if (c == ')' || c == ']' || c == '}') --depth;
    if (c == ',' && depth == 0) {
      f(trim(params.substr(start, i - start)));
      start = i + 1;
    }
  }
  f(trim(params.substr(start)));
}

consteval std::size_t count_params(std::string_view params) {
  std::size_t n = 0;
  for_each_param(params, [&](std::string_view) { ++n; });
  return n;
}

template <std::size_t N>
consteval std::array<ParamInfo, N> parse_params(std::string_view params) {
  std::array<ParamInfo, N> infos{};
  std::size_t i = 0;
  for_each_param(params, [&](std::string_view piece) {
    ParamInfo info;
    if (std::size_t eq = piece.find('='); eq != std::string_view::npos) {
      info.name = trim(piece.substr(0, eq));
      info.has_default = true;
      info.default_none = trim(piece.substr(eq + 1)) == "None";
    } else {
      info.name = piece;
    }
    if (info.name.empty()) throw "empty parameter name";
    infos[i++] = info;
  });
  bool seen_default = false;
  for (const ParamInfo& p : infos) {
    if (p.has_default) seen_default = true;
    if (seen_default && !p.has_default) throw "a required parameter follows one with a default";
  }
  return infos;
}

/// Everything derived from one signature text.
template <FixedString S, bool Constructor>
struct Signature {
  static constexpr std::string_view text = S.view();
  static constexpr SignatureParts parts = split_signature(text, Constructor);
  static constexpr std::size_t count = count_params(parts.params);
  static constexpr std::array<ParamInfo, count> infos = parse_params<count>(parts.params);
  static constexpr std::array<std::string_view, count> names = [] {
    std::array<std::string_view, count> a{};
    for (std::size_t i = 0; i < count; ++i) a[i] = infos[i].name;
    return a;
  }();
  static constexpr std::size_t required = [] {
    std::size_t r = 0;
    while (r < count && !infos[r].has_default) ++r;
    return r;
  }();
  static constexpr ArgumentDescription desc{parts.owner, parts.name, names, required};
};

template <class F>
struct FnInfo;
template <class R, class... A>
struct FnInfo<R (*)(A...)> {
  using result = R;
  using args = std::tuple<A...>;
};
template <class R, class... A>
struct FnInfo<R (*)(A...) noexcept> : FnInfo<R (*)(A...)> {};

template <class T>
struct is_omittable : std::false_type {};
template <class K>
struct is_omittable<Omittable<K>> : std::true_type {};
template <class T>
struct is_opt : std::false_type {};
template <class K>
struct is_opt<std::optional<K>> : std::true_type {};

/// How a body parameter of type P is held during the call and handed to the body.
template <class P>
struct ParamTraits {
  static_assert(!(std::is_lvalue_reference_v<P> && !std::is_const_v<std::remove_reference_t<P>>),
                "an argument is never changed by a body: take it by value or const reference");
  using holder = std::remove_cvref_t<P>;
  static holder&& pass(holder& h) { return std::move(h); }
};
template <Payload T>
struct ParamTraits<const T&> {
  using holder = Shared<T>;
  static const T& pass(holder& h) { return *h; }
};

template <class P>
using holder_t = typename ParamTraits<P>::holder;

template <class H, bool HasDefault, bool DefaultNone>
consteval bool param_fits() {
  if constexpr (is_omittable<H>::value) {
    return HasDefault;
  } else if constexpr (is_opt<H>::value) {
    return !HasDefault || DefaultNone;
  } else {
    return !HasDefault;
  }
}

template <class K>
K extract_noted(PyObject* o, const ArgumentDescription& desc, std::string_view name) {
  try {
    return Kind<K>::get(o);
  } catch (PyErr& e) {
    e.add_note("while processing '" + std::string(name) + "'");
    throw;
  } catch (const OutsideDomain& e) {
    raise_value_error(outside_domain_text(desc, name, e));
  } catch (const memory::NoRoom& e) {
    throw memory::NoRoom(text::format("{}: {}: {}", desc.callable(), name, e.what()));
  }
}

template <class H>
H extract_slot(PyObject* slot, const ArgumentDescription& desc, std::string_view name) {
  if constexpr (is_omittable<H>::value) {
    if (slot == nullptr) return H{};
    return H{extract_noted<typename H::value_type>(slot, desc, name)};
  } else if constexpr (is_opt<H>::value) {
    if (slot == nullptr) return H{};  // an omitted parameter whose default is None
    return extract_noted<H>(slot, desc, name);
  } else {
    return extract_noted<H>(slot, desc, name);
  }
}

/// The numeric domains a parameter of holder type K declares, its elements' included; a plain
/// number declares "any number", so that the listing also knows every parameter holding one.
template <class K>
struct DomainsOf {
  static void add(std::string_view, DeclaredDomains&) {}
};
template <>
struct DomainsOf<double> {
  static void add(std::string_view param, DeclaredDomains& out) { out.emplace_back(param, domain::Any::text); }
};
template <Domain D>
struct DomainsOf<Number<D>> {
  static void add(std::string_view param, DeclaredDomains& out) { out.emplace_back(param, D::text); }
};
template <Domain D>
struct DomainsOf<Numbers<D>> : DomainsOf<Number<D>> {};
template <Domain D>
struct DomainsOf<NumberTable<D>> : DomainsOf<Number<D>> {};
template <class K>
struct DomainsOf<Omittable<K>> : DomainsOf<K> {};
template <class K>
struct DomainsOf<std::optional<K>> : DomainsOf<K> {};
template <class K>
struct DomainsOf<std::vector<K>> : DomainsOf<K> {};
template <class K, std::size_t N>
struct DomainsOf<std::array<K, N>> : DomainsOf<K> {};
template <class V>
struct DomainsOf<std::map<std::string, V>> : DomainsOf<V> {};
template <class... Ks>
struct DomainsOf<std::tuple<Ks...>> {
  static void add(std::string_view param, DeclaredDomains& out) { (DomainsOf<Ks>::add(param, out), ...); }
};
template <FixedString Names, class... Ks>
struct DomainsOf<Fields<Names, Ks...>> : DomainsOf<std::tuple<Ks...>> {};

/// Lists the domains of a signature's parameters, each domain once per parameter.
template <class Sig, class Params>
void list_domains(DeclaredDomains& out) {
  [&]<class... Ps, std::size_t... I>(std::type_identity<std::tuple<Ps...>>, std::index_sequence<I...>) {
    DeclaredDomains found;
    (DomainsOf<holder_t<Ps>>::add(Sig::names[I], found), ...);
    for (const auto& d : found) {
      if (std::find(out.begin(), out.end(), d) == out.end()) out.push_back(d);
    }
  }(std::type_identity<Params>{}, std::make_index_sequence<std::tuple_size_v<Params>>{});
}

template <class F>
PyObject* result_of(F&& call) {
  using R = decltype(call());
  if constexpr (std::is_void_v<R>) {
    call();
    return new_none();
  } else {
    R result = call();
    require_python_room(result);
    return to_python(static_cast<R&&>(result));
  }
}

/// Binds the arguments, runs `bound` (which takes the receiver's use), converts the
/// arguments, then calls `call` with them and converts its result. So a binding error is
/// reported before the receiver is touched, and a refused receiver before any conversion.
template <class Sig, class Params, class Bound, class Call>
PyObject* run(PyObject* args, PyObject* kwargs, Bound&& bound, Call&& call) {
  return [&]<class... Ps, std::size_t... I>(std::type_identity<std::tuple<Ps...>>, std::index_sequence<I...>) {
    static_assert(sizeof...(Ps) == Sig::count, "the body's parameters do not match the signature");
    static_assert((param_fits<holder_t<Ps>, Sig::infos[I].has_default, Sig::infos[I].default_none>() && ...),
                  "a parameter with a default takes Omittable<K> (or std::optional<K> for None); "
                  "a required one does not");
    PyObject* slots[Sig::count > 0 ? Sig::count : 1] = {};
    bind_arguments(Sig::desc, args, kwargs, slots);
    bound();
    std::tuple<holder_t<Ps>...> held{extract_slot<holder_t<Ps>>(slots[I], Sig::desc, Sig::names[I])...};
    return result_of([&]() -> decltype(auto) { return call(ParamTraits<Ps>::pass(std::get<I>(held))...); });
  }(std::type_identity<Params>{}, std::make_index_sequence<std::tuple_size_v<Params>>{});
}

/// As above for callables without a receiver.
template <class Sig, class Params, class Call>
PyObject* run(PyObject* args, PyObject* kwargs, Call&& call) {
  return run<Sig, Params>(args, kwargs, [] {}, std::forward<Call>(call));
}

/// The receiver's use for the whole call, decided by the body's first parameter type.
template <class P>
struct Receiver;
template <Payload T>
struct Receiver<T&> {
  PyObject* o;
  explicit Receiver(PyObject* self) : o(self) {
    if (!flag_of(o).try_exclusive()) refuse_exclusive();
  }
  ~Receiver() { flag_of(o).release_exclusive(); }
  T& get() { return payload_of<T>(o); }
};
template <Payload T>
struct Receiver<const T&> {
  PyObject* o;
  explicit Receiver(PyObject* self) : o(self) {
    if (!flag_of(o).try_shared()) refuse_shared();
  }
  ~Receiver() { flag_of(o).release_shared(); }
  const T& get() { return payload_of<T>(o); }
};
template <Payload T>
struct Receiver<Handle<T>> {
  PyObject* o;
  explicit Receiver(PyObject* self) : o(self) {}
  Handle<T> get() { return Handle<T>(Ref::borrow(o)); }
};

template <class Tuple>
struct split_first;
template <class First, class... Rest>
struct split_first<std::tuple<First, Rest...>> {
  using first = First;
  using rest = std::tuple<Rest...>;
};

template <class Sig, auto Body>
PyObject* method_body(PyObject* self, PyObject* args, PyObject* kwargs) {
  using Split = split_first<typename FnInfo<decltype(Body)>::args>;
  std::optional<Receiver<typename Split::first>> receiver;
  return run<Sig, typename Split::rest>(
      args, kwargs, [&] { receiver.emplace(self); },
      [&](auto&&... a) -> decltype(auto) { return Body(receiver->get(), std::forward<decltype(a)>(a)...); });
}

template <auto Body>
PyObject* method_noargs_body(PyObject* self) {
  using Split = split_first<typename FnInfo<decltype(Body)>::args>;
  Receiver<typename Split::first> receiver(self);
  return result_of([&]() -> decltype(auto) { return Body(receiver.get()); });
}

template <class Sig, auto Body>
PyObject* static_body(PyObject*, PyObject* args, PyObject* kwargs) {
  return run<Sig, typename FnInfo<decltype(Body)>::args>(
      args, kwargs, [](auto&&... a) -> decltype(auto) { return Body(std::forward<decltype(a)>(a)...); });
}

template <auto Body>
PyObject* static_noargs_body(PyObject*) {
  return result_of([]() -> decltype(auto) { return Body(); });
}

template <auto F>
PyObject* entry_with_args(PyObject* self, PyObject* args, PyObject* kwargs) {
  return call_guard(F, self, args, kwargs);
}

template <auto F>
PyObject* entry_without_args(PyObject* self, PyObject*) {
  return call_guard(F, self);
}

template <class Sig, auto Body>
PyObject* constructor_body(PyObject* type, PyObject* args, PyObject* kwargs) {
  using R = std::remove_cvref_t<typename FnInfo<decltype(Body)>::result>;
  return run<Sig, typename FnInfo<decltype(Body)>::args>(args, kwargs, [type](auto&&... a) -> Ref {
    auto* t = reinterpret_cast<PyTypeObject*>(type);
    if constexpr (is_expected<R>::value) {
      auto value = Body(std::forward<decltype(a)>(a)...);
      if (!value.has_value()) raise_engine_error(value.error());
      return Ref::steal(new_instance(t, std::move(*value)));
    } else {
      return Ref::steal(new_instance(t, Body(std::forward<decltype(a)>(a)...)));
    }
  });
}

template <auto F>
PyObject* constructor_entry(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  return call_guard(F, reinterpret_cast<PyObject*>(type), args, kwargs);
}

/// A getter, `__repr__` or `__str__` body: a shared use of the receiver.
template <auto Body>
PyObject* shared_body(PyObject* self) {
  using Split = split_first<typename FnInfo<decltype(Body)>::args>;
  Receiver<typename Split::first> receiver(self);
  using R = decltype(Body(receiver.get()));
  R result = Body(receiver.get());
  require_python_room(result);
  return to_python(static_cast<R&&>(result));
}

template <auto Body>
PyObject* text_entry(PyObject* self) {
  return call_guard(&shared_body<Body>, self);
}

template <auto Body>
Py_ssize_t length_body(PyObject* self) {
  using Split = split_first<typename FnInfo<decltype(Body)>::args>;
  Receiver<typename Split::first> receiver(self);
  return static_cast<Py_ssize_t>(Body(receiver.get()));
}

template <auto Body>
Py_ssize_t length_entry(PyObject* self) {
  return call_guard(&length_body<Body>, self);
}

inline constexpr int with_args = METH_VARARGS | METH_KEYWORDS;

}  // namespace detail

/// An instance method: "Class.name(params)" and a body taking the receiver first.
template <FixedString S, auto Body>
consteval Member method(std::string_view doc) {
  using Sig = detail::Signature<S, false>;
  Member m{MemberKind::Method, Sig::parts.owner, Sig::parts.name, Sig::parts.params, doc, 0, nullptr, nullptr, nullptr};
  if constexpr (Sig::count == 0) {
    m.flags = METH_NOARGS;
    m.noargs = &detail::entry_without_args<&detail::method_noargs_body<Body>>;
  } else {
    m.flags = detail::with_args;
    m.withargs = &detail::entry_with_args<&detail::method_body<Sig, Body>>;
    m.domains = &detail::list_domains<Sig, typename detail::split_first<typename detail::FnInfo<decltype(Body)>::args>::rest>;
  }
  return m;
}

/// A static method: "Class.name(params)" and a body without receiver.
template <FixedString S, auto Body>
consteval Member static_method(std::string_view doc) {
  using Sig = detail::Signature<S, false>;
  Member m{MemberKind::StaticMethod, Sig::parts.owner, Sig::parts.name, Sig::parts.params, doc, 0, nullptr, nullptr,
           nullptr};
  if constexpr (Sig::count == 0) {
    m.flags = METH_NOARGS | METH_STATIC;
    m.noargs = &detail::entry_without_args<&detail::static_noargs_body<Body>>;
  } else {
    m.flags = detail::with_args | METH_STATIC;
    m.withargs = &detail::entry_with_args<&detail::static_body<Sig, Body>>;
    m.domains = &detail::list_domains<Sig, typename detail::FnInfo<decltype(Body)>::args>;
  }
  return m;
}

/// A read-only attribute: "Class.name" and a body taking `const T&`; `doc` empty means none.
template <FixedString S, auto Body>
consteval Member property(std::string_view doc = {}) {
  constexpr std::string_view text = S.view();
  constexpr std::size_t dot = text.rfind('.');
  static_assert(dot != std::string_view::npos, "a property is written Class.name");
  return Member{MemberKind::Getter, text.substr(0, dot), text.substr(dot + 1), {}, doc, 0, nullptr, nullptr,
                &detail::shared_body<Body>};
}

/// A module function: "name(params)" and a body without receiver.
template <FixedString S, auto Body>
consteval FunctionDef function(std::string_view doc) {
  using Sig = detail::Signature<S, false>;
  static_assert(Sig::parts.owner.empty(), "a module function has no class");
  FunctionDef f{Sig::parts.name, Sig::parts.params, doc, 0, nullptr, nullptr};
  if constexpr (Sig::count == 0) {
    f.flags = METH_NOARGS | METH_STATIC;
    f.noargs = &detail::entry_without_args<&detail::static_noargs_body<Body>>;
  } else {
    f.flags = detail::with_args | METH_STATIC;
    f.withargs = &detail::entry_with_args<&detail::static_body<Sig, Body>>;
    f.domains = &detail::list_domains<Sig, typename detail::FnInfo<decltype(Body)>::args>;
  }
  return f;
}

/// A class's constructor: "Class(params)" and a body returning the payload (or
/// `std::expected` of it).
struct Constructor {
  std::string_view signature;
  newfunc entry = nullptr;
  DomainLister domains = nullptr;
};

template <FixedString S, auto Body>
consteval Constructor constructor() {
  using Sig = detail::Signature<S, true>;
  return Constructor{Sig::text, &detail::constructor_entry<&detail::constructor_body<Sig, Body>>,
                     &detail::list_domains<Sig, typename detail::FnInfo<decltype(Body)>::args>};
}

/// `__repr__` or `__str__` from a body `std::string(const T&)`.
template <auto Body>
consteval reprfunc text_slot() {
  return &detail::text_entry<Body>;
}

/// `__len__` from a body returning a count.
template <auto Body>
consteval lenfunc length_slot() {
  return &detail::length_entry<Body>;
}

/// What a class is made of besides its payload type.
struct ClassParts {
  std::string_view name;
  std::string_view doc;
  std::span<const Member> members = {};
  Constructor constructor = {};
  reprfunc repr = nullptr;
  reprfunc str = nullptr;
  lenfunc len = nullptr;
  /// Module written into the type's full name; empty means "builtins".
  std::string_view module = {};
};

template <class T>
constinit inline TypeCell type_cell{};

/// The description of a class whose instances carry a `T`.
template <class T>
consteval ClassDef class_def(ClassParts p) {
  if (p.doc.empty()) throw "every class has a docstring";
  for (const Member& m : p.members) {
    if (m.owner != p.name) throw "a member is declared for another class";
  }
  if (p.constructor.entry != nullptr) {
    std::string_view sig = p.constructor.signature;
    if (sig.substr(0, sig.find('(')) != p.name) throw "the constructor is declared for another class";
  }
  return ClassDef{p.name,
                  p.module,
                  p.doc,
                  p.members,
                  p.constructor.signature,
                  p.constructor.entry,
                  p.constructor.domains,
                  p.repr,
                  p.str,
                  p.len,
                  static_cast<int>(sizeof(Instance<T>)),
                  &dealloc_instance<T>,
                  &type_cell<T>};
}

}  // namespace ksn::py

/// Defines the class `Name` of the module: `KSN_PY_CLASS(Model) = class_def<PyModel>({...});`
#define KSN_PY_CLASS(Name)                        \
  namespace ksn::py::reg {                        \
  extern const ::ksn::py::ClassDef class_##Name;  \
  }                                               \
  constinit const ::ksn::py::ClassDef ksn::py::reg::class_##Name

/// Defines the module function `Name`: `KSN_PY_FUNCTION(solve_yaml) = function<...>(...);`
#define KSN_PY_FUNCTION(Name)                           \
  namespace ksn::py::reg {                              \
  extern const ::ksn::py::FunctionDef function_##Name;  \
  }                                                     \
  constinit const ::ksn::py::FunctionDef ksn::py::reg::function_##Name
