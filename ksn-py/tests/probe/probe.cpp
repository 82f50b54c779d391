// A test module over the binding core: one function per argument kind and result shape,
// and two small classes, so that the Python tests reach every path of the core.
#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <new>
#include <numeric>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include "api/keywords.hpp"
#include "core/blas_warning.hpp"
#include "core/declare.hpp"
#include "core/module.hpp"
#include "core/module_hooks.hpp"
#include "ksn/solver/csc_matrix.hpp"
#include "ksn/solver/sparse_llt.hpp"

namespace probe {

/// Payload of `Tally`: a list of numbers.
struct Tally {
  std::vector<double> values;
};

/// Payload of `Token`, a class without a constructor.
struct Token {
  std::int64_t id = 0;
};

/// Payload of `Blank`, whose constructor takes no parameters.
struct Blank {};

}  // namespace probe

KSN_PY_PAYLOAD(probe::Tally, Tally)
KSN_PY_PAYLOAD(probe::Token, Token)
KSN_PY_PAYLOAD(probe::Blank, Blank)

namespace probe {

using namespace ksn::py;

// The error side of the `std::expected` results of `f_engine`, `f_factorise` and their like;
// `message()` gives the text unchanged.
struct ProbeError {
  std::string text;
  std::string message() const { return text; }
};

// An omitted argument gives an empty tally, with length 0 and total 0.0.
Tally new_tally(Omittable<std::vector<double>> values) { return Tally{values.value_or(std::vector<double>{})}; }
void push(Tally& self, double x) { self.values.push_back(x); }
// The start value 0.0 makes the sum run in double; an int 0 would truncate every partial sum, so
// that 0.5 + 0.5 would give 0. An empty tally totals 0.0.
double total(const Tally& self) { return std::accumulate(self.values.begin(), self.values.end(), 0.0); }
// `self` and `other` must be different tallies, since inserting a vector's own range into itself
// is undefined behaviour. `other` is left as it was.
void absorb(Tally& self, const Tally& other) {
  self.values.insert(self.values.end(), other.values.begin(), other.values.end());
}
// Takes an instance and a number together: values 1 and 2 with `x` 0.5 give 3.5.
double read_with(const Tally& self, double x) { return total(self) + x; }
// Counts the entries of the list without comparing them, so it does not tell how many distinct
// tallies there are.
std::size_t count_all(std::vector<Shared<Tally>> items) { return items.size(); }
// Takes the payload by value, so `other` is already a copy and is moved into the result; later
// changes to either tally do not reach the other.
Tally copy_of(Tally other) { return other; }
// Returns a copy, so changing the list in Python does not change the tally.
std::vector<double> values(const Tally& self) { return self.values; }
// Shows the number of values, not the values: a tally of 1.5 and 2.5 reads `Tally(2)`.
std::string tally_repr(const Tally& self) { return "Tally(" + std::to_string(self.values.size()) + ")"; }
// Differs from `tally_repr`, so the output of `str()` and `repr()` shows which slot ran.
std::string tally_str(const Tally&) { return "a tally"; }
std::size_t tally_len(const Tally& self) { return self.values.size(); }
std::int64_t token_id(const Token& self) { return self.id; }
Blank new_blank() { return {}; }

// The class named before each dot must equal the class's `name`, or the type cannot be built;
// `broken_members` below shows the refusal. The two static methods take no instance.
constexpr Member tally_members[] = {
    method<"Tally.push(x)", push>("Append `x`."),
    method<"Tally.total()", total>("Sum of the values."),
    method<"Tally.absorb(other)", absorb>("Append the values of `other`."),
    method<"Tally.read_with(x)", read_with>("Sum of the values plus `x`."),
    static_method<"Tally.count_all(items)", count_all>("Number of tallies in `items`."),
    static_method<"Tally.copy_of(other)", copy_of>("A new tally with a copy of `other`'s values."),
    property<"Tally.values", values>("The values, as a new list."),
};

// Declared without a doc, which takes the empty-doc branch of the type builder: `Token.id.__doc__`
// is None.
constexpr Member token_members[] = {
    property<"Token.id", token_id>(),
};

// This and the next functions hand their argument back, so a test sees exactly what the conversion
// to the C++ type made of it and what the way back to Python gives.
double f_float(double x) { return x; }
std::int64_t f_int(std::int64_t x) { return x; }
std::uint64_t f_uint(std::uint64_t x) { return x; }
std::uint8_t f_u8(std::uint8_t x) { return x; }
std::int8_t f_i8(std::int8_t x) { return x; }
bool f_bool(bool x) { return x; }
std::string f_str(std::string x) { return x; }
// Returned as a number so the code point itself can be checked: "A" gives 65.
std::uint32_t f_char(char32_t x) { return static_cast<std::uint32_t>(x); }
std::optional<double> f_optional(std::optional<double> x) { return x; }
std::vector<double> f_seq(std::vector<double> xs) { return xs; }
std::tuple<double, std::int64_t, std::string> f_tuple(std::tuple<double, std::int64_t, std::string> t) { return t; }
std::array<double, 3> f_array(std::array<double, 3> a) { return a; }
// The map orders its keys, so the pairs come out sorted whatever the dictionary's order: {"b": 2,
// "a": 1} gives ("a", 1.0), then ("b", 2.0).
std::vector<std::pair<std::string, double>> f_dict(std::map<std::string, double> d) {
  return {d.begin(), d.end()};
}
std::vector<std::tuple<double, double, double>> f_triples(std::vector<std::tuple<double, double, double>> xs) {
  return xs;
}
std::vector<std::vector<std::int64_t>> f_nested(std::vector<std::vector<std::int64_t>> xs) { return xs; }
std::tuple<double, double, std::optional<std::string>> f_defaults(double a, Omittable<double> b,
                                                                  std::optional<std::string> c) {
  // The default 1.5 is applied here, while the signature text in `functions` only states it, so
  // the two must be changed together. A call with `a` = 1 alone gives (1.0, 1.5, None).
  return {a, b.value_or(1.5), c};
}
std::int64_t f_seven() { return 7; }
// Reaches both sides of an engine result: true returns the error, false returns 1.
std::expected<std::int64_t, ProbeError> f_engine(bool fail) {
  if (fail) return std::unexpected(ProbeError{"span 2 must be finite and > 0 (got -1)"});
  return 1;
}
// Throws directly, so the out-of-memory path can be tested without using up memory.
std::int64_t f_bad_alloc() { throw std::bad_alloc(); }
std::int64_t f_logic_error() { throw std::logic_error("broken invariant: bar 3 has no frame"); }
// The warning about OpenBLAS's generic kernel, drawn from a faked report, and one factorisation.
void f_fake_blas_kernel(std::string core, bool chosen, bool avx2_fma, bool avx512) {
  // The report is filled by position. The last three fields are all flags, so swapping two of them
  // would still compile.
  fake_blas_kernel_report(ksn::solver::BlasKernelReport{core, chosen, avx2_fma, avx512});
}
// A Cholesky factor exists only for a positive `d`: 4 has the factor 2, while -1 has none. A
// failure of either step comes back as a `ProbeError`; success returns `d` itself, not the factor.
std::expected<double, ProbeError> f_factorise(double d) {
  const ksn::solver::Triplet entry{0, 0, d};
  auto k = ksn::solver::CscMatrix::from_triplets(1, 1, {&entry, 1});
  if (!k) return std::unexpected(ProbeError{"no matrix"});
  auto factor = ksn::solver::SparseLlt::factorize(*k);
  if (!factor) return std::unexpected(ProbeError{factor.error().message()});
  return d;
}
// Numbers of declared domains; `f_alpha` has a domain of its own.
std::tuple<double, double, double, double, double> f_domains(Finite finite, Positive positive, NonNegative non_negative,
                                                             Ratio ratio, Percent percent) {
  // Each checked number converts to a plain double here, so the result carries no domain.
  return {finite, positive, non_negative, ratio, percent};
}
// The 2.0 must agree with `scale=2.0` in the signature text. A ratio of 0.25 without a scale gives
// 0.5.
double f_domain_default(Ratio ratio, Omittable<Positive> scale) { return ratio * scale.value_or(2.0); }
// The weights follow the numbers in one list: [1, 2] with weights [0.5] gives [1, 2, 0.5], and
// omitted weights add nothing.
std::vector<double> f_positives(Positives xs, Omittable<Ratios> weights) {
  std::vector<double> out = std::move(xs);
  for (double w : weights.value_or(std::vector<double>{})) out.push_back(w);
  return out;
}
std::vector<std::tuple<double, double>> f_pairs(std::vector<std::tuple<Real, NonNegative>> pairs) {
  // The range constructor converts each checked pair to a pair of doubles, element by element.
  return {pairs.begin(), pairs.end()};
}
std::optional<double> f_maybe_positive(std::optional<Positive> x) {
  // None must be told apart before `*x` is read, since dereferencing an empty optional is
  // undefined.
  if (!x) return std::nullopt;
  return *x;
}
std::vector<std::tuple<double, double>> f_axles(std::vector<Fields<"offset, load", Real, Finite>> axles) {
  std::vector<std::tuple<double, double>> out;
  // The fields unpack by position, in the order in which `Fields` names them: offset first, then
  // load.
  for (const auto& [offset, load] : axles) out.emplace_back(offset, load);
  return out;
}
// A domain is a text and a test. Both ends are admitted, and -1/3 is computed in double just as
// Python computes it, so that value passes while -0.34 does not. NaN fails both comparisons and is
// refused.
struct HhtRange {
  static constexpr std::string_view text = "a finite number in [-1/3, 0]";
  static constexpr bool admits(double a) { return a >= -1.0 / 3.0 && a <= 0.0; }
};
double f_alpha(Number<HhtRange> alpha) { return alpha; }
// Every value, NaN included, for a number the body checks itself.
std::pair<double, std::vector<double>> f_unchecked(Unchecked x, Uncheckeds xs) { return {x, std::move(xs)}; }
// Adds one single-element row per named number, in the order of the sorted names: rows [[1, 2]]
// with {"b": 4, "a": 3} give [[1, 2], [3], [4]].
std::vector<std::vector<double>> f_table(FiniteTable rows, std::map<std::string, Real> named) {
  for (const auto& [name, value] : named) rows.push_back({value});
  return rows;
}
// `Token` has no constructor, so Python gets its tokens from this function and `f_tokens`.
Token f_token(std::int64_t id) { return Token{id}; }
// The ids count up from 0: `n` = 3 gives 0, 1 and 2, and `n` = 0 gives an empty list.
std::vector<Token> f_tokens(std::uint64_t n) {
  std::vector<Token> tokens;
  for (std::uint64_t i = 0; i < n; ++i) tokens.push_back(Token{static_cast<std::int64_t>(i)});
  return tokens;
}
double f_tally_total(const Tally& t) { return total(t); }

// A class whose type object cannot be built: its member names another class. (class_def
// refuses this at compile time; the description is written out to reach the failure path.)
constexpr Member broken_members[] = {property<"Other.id", token_id>()};
// Stays null, because the build fails before a type is published. Each request therefore tries
// again and fails the same way.
TypeCell broken_cell;
constinit const ClassDef broken_class{"Broken", {}, "Cannot be built.", broken_members, {}, nullptr, nullptr,
                                      nullptr, nullptr, nullptr, static_cast<int>(sizeof(Instance<Token>)),
                                      &dealloc_instance<Token>, &broken_cell};

// Lets the `PyErr` through: a RuntimeError naming `Broken`, with the SystemError about `Other.id`
// as its cause.
void f_build_broken() { class_type_object(broken_class); }
// Meets the same failure through `type_for`, which reports the error as unraisable and throws a
// `Panic` instead.
void f_need_broken() { type_for(broken_class); }

// The shared keyword parsers, their records written out as debug-like texts.
std::tuple<int, std::string> k_bridge_class(std::uint8_t number) {
  const ksn::analysis::BridgeClass c = check_bridge_class(number);
  // The first value is the enumerator's own number, which need not equal the class number passed
  // in.
  return {static_cast<int>(c), std::string(display_name(c))};
}
std::string k_spectrum(std::string text) {
  // Every model other than `Kaimal` reads as `VonKarman`, so a further enumerator would need a
  // case of its own here.
  return parse_turbulence_spectrum_model(text) == ksn::analysis::SpectrumModel::Kaimal ? "Kaimal" : "VonKarman";
}
std::vector<std::tuple<std::string, std::int64_t>> k_form_finding_unknowns(
    std::vector<std::tuple<std::string, std::int64_t>> unknowns) {
  std::vector<std::tuple<std::string, std::int64_t>> out;
  for (const auto& u : parse_form_finding_unknowns(unknowns)) {
    // As above, whatever is not a `Cable` is written as `Bar`.
    out.emplace_back(u.kind == ksn::analysis::FormFindingKind::Cable ? "Cable" : "Bar", u.id);
  }
  return out;
}
// Writes the held alternative with its field, such as `CaseFactor { case: 2 }`. The last
// alternative is read with `std::get`, so one added to the variant without a branch here would
// throw `std::bad_variant_access`.
std::string unknown_kind_text(const ksn::analysis::UnknownKind& kind) {
  if (const auto* c = std::get_if<ksn::analysis::CaseFactor>(&kind)) {
    return "CaseFactor { case: " + std::to_string(c->case_) + " }";
  }
  return "CableL0 { cable: " + std::to_string(std::get<ksn::analysis::CableL0>(kind).cable) + " }";
}
std::vector<std::tuple<std::string, double, double, double>> k_reglage_unknowns(
    std::vector<ReglageUnknownEntry> unknowns) {
  std::vector<std::tuple<std::string, double, double, double>> out;
  for (const auto& u : parse_reglage_unknowns(unknowns)) {
    out.emplace_back(unknown_kind_text(u.kind), u.weight, u.lower, u.upper);
  }
  return out;
}
// Tries each kind in turn and takes what remains as a `CableTension`; a new kind of selector needs
// its branch before that final `std::get`.
std::string selector_text(const ksn::analysis::ResponseSelector& selector) {
  using namespace ksn::analysis;
  if (const auto* d = std::get_if<Displacement>(&selector)) {
    return "Displacement { node: " + std::to_string(d->node) + ", dof: " + std::to_string(d->dof) + " }";
  }
  if (const auto* r = std::get_if<Reaction>(&selector)) {
    return "Reaction { node: " + std::to_string(r->node) + ", dof: " + std::to_string(r->dof) + " }";
  }
  if (const auto* f = std::get_if<BarForce>(&selector)) {
    return "BarForce { bar: " + std::to_string(f->bar) + ", end: " + std::to_string(f->end) +
           ", comp: " + std::to_string(f->comp) + " }";
  }
  return "CableTension { cable: " + std::to_string(std::get<CableTension>(selector).cable) + " }";
}
std::vector<std::tuple<std::string, std::string, std::vector<double>>> k_reglage_targets(
    std::vector<ReglageTargetEntry> targets) {
  std::vector<std::tuple<std::string, std::string, std::vector<double>>> out;
  for (const auto& t : parse_reglage_targets(targets)) {
    // The length of the list follows the kind: an `Equality` with value 5 gives [5.0], a `Range`
    // its lower and then its upper bound.
    if (const auto* e = std::get_if<ksn::analysis::Equality>(&t.goal)) {
      out.emplace_back(selector_text(t.selector), "Equality", std::vector<double>{e->value});
    } else {
      const auto& r = std::get<ksn::analysis::Range>(t.goal);
      out.emplace_back(selector_text(t.selector), "Range", std::vector<double>{r.lower, r.upper});
    }
  }
  return out;
}
std::tuple<std::size_t, std::size_t, std::string> k_reglage_request(
    std::vector<ReglageUnknownEntry> unknowns, std::vector<ReglageTargetEntry> targets,
    Omittable<std::string> objective) {
  // The fallback "l2" must match the default shown in the signature text of `k_reglage_request`.
  const ReglageRequest request = parse_reglage_request(unknowns, targets, objective.value_or("l2"));
  // Indexed by the enumerator's number, so the names must keep the order of the enumerators, and a
  // new objective needs a name here or the index would run past the end.
  constexpr const char* names[] = {"L1", "L2", "Linf"};
  return {request.unknowns.size(), request.targets.size(), names[static_cast<int>(request.objective)]};
}

/// The hooks `kestrane` keeps in its module state: the module keeps its namespace to its
/// registered names, and only the tests ask for these listings.
const ModuleHooks& kestrane_hooks() {
  // Returns the module already in `sys.modules`, or imports it on first use. A failed import
  // passes on the interpreter's own error.
  Ref module = Ref::steal(PyImport_ImportModule("kestrane"));
  if (!module) throw_current();
  const PyModuleDef* def = PyModule_GetDef(module.get());
  // Checked before the state is cast. A module not made from a definition, such as a plain Python
  // file of the same name, has no `PyModuleDef`, and a state of another size cannot hold these
  // hooks.
  if (def == nullptr || def->m_size != static_cast<Py_ssize_t>(sizeof(ModuleHooks))) {
    raise(PyExc_RuntimeError, "kestrane keeps no module hooks in its state");
  }
  const auto* hooks = static_cast<const ModuleHooks*>(PyModule_GetState(module.get()));
  // The state or its pointers are null until `install_declared_domains` has run in the module's
  // execution step; calling through them then would crash.
  if (hooks == nullptr || hooks->declared_domains == nullptr || hooks->number_parameters == nullptr) {
    raise(PyExc_RuntimeError, "kestrane has not filled its module hooks");
  }
  // The module stays imported (sys.modules holds it), so its state outlives this reference.
  return *hooks;
}

/// One of the hooks' listings, as the new list it returns.
Ref hook_listing(PyObject* (*const ModuleHooks::*hook)() noexcept) {
  // `hook` picks a field of `ModuleHooks` and the function stored there is called. It returns a
  // new reference, which the `Ref` takes over, or nullptr with the error set, which is thrown on.
  Ref listing = Ref::steal((kestrane_hooks().*hook)());
  if (!listing) throw_current();
  return listing;
}

Ref kestrane_declared_domains() { return hook_listing(&ModuleHooks::declared_domains); }
Ref kestrane_number_parameters() { return hook_listing(&ModuleHooks::number_parameters); }

// Each signature text names the parameters as Python callers see them, in the order of the C++
// function's own. The length of the table sizes `records` and bounds the loop in `fill`, so a new
// entry needs no other change.
constexpr FunctionDef functions[] = {
    function<"kestrane_declared_domains()", kestrane_declared_domains>(
        "The (callable, parameter, domain) triples of every numeric parameter of `kestrane` whose domain the\n"
        "module checks before the call's body runs."),
    function<"kestrane_number_parameters()", kestrane_number_parameters>(
        "The (Class.method, parameter) pairs of every parameter of `kestrane` holding a number, a constructor\n"
        "named by its class."),
    function<"f_float(x)", f_float>("float kind."),
    function<"f_int(x)", f_int>("int kind."),
    function<"f_uint(x)", f_uint>("unsigned int kind."),
    function<"f_u8(x)", f_u8>("small unsigned int kind."),
    function<"f_i8(x)", f_i8>("small signed int kind."),
    function<"f_bool(x)", f_bool>("bool kind."),
    function<"f_str(x)", f_str>("str kind."),
    function<"f_char(x)", f_char>("character kind, returned as its code point."),
    function<"f_optional(x)", f_optional>("optional float kind."),
    function<"f_seq(xs)", f_seq>("sequence of float."),
    function<"f_tuple(t)", f_tuple>("tuple of (float, int, str)."),
    function<"f_array(a)", f_array>("array of 3 floats."),
    function<"f_dict(d)", f_dict>("dictionary of str to float, returned as sorted pairs."),
    function<"f_triples(xs)", f_triples>("sequence of 3-tuples of float."),
    function<"f_nested(xs)", f_nested>("sequence of sequences of int."),
    function<"f_defaults(a, b=1.5, c=None)", f_defaults>("a required float, a float with a default, an optional str."),
    function<"f_domains(finite, positive, non_negative, ratio, percent)", f_domains>("numbers of each common domain."),
    function<"f_domain_default(ratio, scale=2.0)", f_domain_default>("a ratio times a positive scale."),
    function<"f_positives(xs, weights=[])", f_positives>("positive numbers, then ratios."),
    function<"f_pairs(pairs)", f_pairs>("(number, non-negative number) pairs."),
    function<"f_maybe_positive(x)", f_maybe_positive>("an optional positive number."),
    function<"f_alpha(alpha)", f_alpha>("a number in [-1/3, 0]."),
    function<"f_unchecked(x, xs)", f_unchecked>("any number and a list of any numbers, NaN included."),
    function<"f_axles(axles)", f_axles>("(offset, load) pairs with named fields."),
    function<"f_table(rows, named)", f_table>("rows of finite numbers, then one row per named number."),
    function<"f_seven()", f_seven>("No arguments."),
    function<"f_engine(fail)", f_engine>("An engine result or its error."),
    function<"f_bad_alloc()", f_bad_alloc>("Runs out of memory."),
    function<"f_logic_error()", f_logic_error>("Breaks an invariant."),
    function<"f_fake_blas_kernel(core, chosen, avx2_fma, avx512)", f_fake_blas_kernel>(
        "Draws the warning about OpenBLAS's generic kernel from this report, due at the next factorisation."),
    function<"f_factorise(d)", f_factorise>("Factorises the 1 x 1 matrix [d]; returns d."),
    function<"f_token(id)", f_token>("A new Token."),
    function<"f_tokens(n)", f_tokens>("A list of n new Tokens."),
    function<"f_tally_total(t)", f_tally_total>("Total of a Tally instance argument."),
    function<"f_build_broken()", f_build_broken>("Requests the type object of a class that cannot be built."),
    function<"f_need_broken()", f_need_broken>("Needs the type object of a class that cannot be built."),
    function<"k_bridge_class(number)", k_bridge_class>("Bridge class index and name of a class number."),
    function<"k_spectrum(text)", k_spectrum>("Turbulence spectrum model named by a text."),
    function<"k_form_finding_unknowns(unknowns)", k_form_finding_unknowns>("Parsed (kind, id) unknowns."),
    function<"k_reglage_unknowns(unknowns)", k_reglage_unknowns>("Parsed (kind, id, weight, lower, upper) unknowns."),
    function<"k_reglage_targets(targets)", k_reglage_targets>("Parsed (kind, a, b, c, lower, upper) targets."),
    function<"k_reglage_request(unknowns, targets, objective=\"l2\")", k_reglage_request>(
        "Counts of the parsed unknowns and targets, and the objective."),
};

}  // namespace probe

// Defines the description that `fill` refers to as `reg::class_Tally`. It is the one probe class
// to fill the repr, str and length slots.
KSN_PY_CLASS(Tally) = ksn::py::class_def<probe::Tally>({
    .name = "Tally",
    .doc = "A list of numbers.",
    .members = probe::tally_members,
    .constructor = ksn::py::constructor<"Tally(values=...)", probe::new_tally>(),
    .repr = ksn::py::text_slot<probe::tally_repr>(),
    .str = ksn::py::text_slot<probe::tally_str>(),
    .len = ksn::py::length_slot<probe::tally_len>(),
});

// With no constructor given, calling `Token()` from Python ends in `refuse_new`: "cannot create
// 'ksn_py_probe.Token' instances".
KSN_PY_CLASS(Token) = ksn::py::class_def<probe::Token>({
    .name = "Token",
    .doc = "An opaque token made by `f_token`.",
    .members = probe::token_members,
    .module = "ksn_py_probe",
});

// Has a constructor but no members, so its type is built without a method or property table.
KSN_PY_CLASS(Blank) = ksn::py::class_def<probe::Blank>({
    .name = "Blank",
    .doc = "Nothing at all.",
    .constructor = ksn::py::constructor<"Blank()", probe::new_blank>(),
});

namespace probe {
namespace {

// One place per entry of `functions`, at the same index. They have static storage because a
// CPython function object keeps a pointer to its method record and does not copy it.
std::array<PyMethodDef*, std::size(functions)> records{};

// Runs once for each module object. The type objects are cached in their cells, so a second module
// object gets the same classes.
void fill(PyObject* module) {
  add_class(module, ksn::py::reg::class_Tally);
  add_class(module, ksn::py::reg::class_Token);
  add_class(module, ksn::py::reg::class_Blank);
  for (std::size_t i = 0; i < std::size(functions); ++i) add_function(module, functions[i], records[i]);
}

int probe_exec(PyObject* module) { return run_exec_step(module, fill); }

// The entry with slot number 0 ends the list.
PyModuleDef_Slot slots[] = {{Py_mod_exec, reinterpret_cast<void*>(probe_exec)}, {0, nullptr}};
// The state size 0 means that the module keeps no state of its own, unlike `kestrane`; a negative
// size would be refused for a module with slots.
PyModuleDef definition = {PyModuleDef_HEAD_INIT, "ksn_py_probe", "Test module of the binding core.", 0, nullptr,
                          slots, nullptr, nullptr, nullptr};

}  // namespace
}  // namespace probe

// Returns the definition, not a finished module: the interpreter creates the module object from it
// and then runs `probe_exec`.
PyMODINIT_FUNC PyInit_ksn_py_probe() { return PyModuleDef_Init(&probe::definition); }
