// The Python `Combination` class: a typed load combination, the sum of coefficient times
// referenced source.
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "api/envelope.hpp"
#include "core/declare.hpp"
#include "ksn/analysis/typed_envelope.hpp"

namespace ksn::py {

/// What a Python `Combination` holds; never changed once the instance exists.
struct PyCombination {
  // Filled by `new_combination`; of its contents, the member table exposes just the id to Python.
  analysis::Combination def;
};

}  // namespace ksn::py

KSN_PY_PAYLOAD(ksn::py::PyCombination, Combination)

namespace ksn::py {

namespace {

using CombinationTermArg = Fields<"kind, id, coef", std::string, std::int64_t, Finite>;

// Turns the Python tuples into typed terms in the order given. Source ids are stored as numbers
// without being looked up here, an empty list gives a combination without terms, and a name of
// None stays unset.
PyCombination new_combination(std::int64_t id, std::vector<CombinationTermArg> terms,
                              std::optional<std::string> name) {
  analysis::Combination def;
  def.id = id;
  def.terms.reserve(terms.size());
  for (const auto& [word, source_id, coef] : terms) {
    // Terms with the same kind and id are not merged: `("case", 1, 1.35)` followed by `("case", 1,
    // 0.5)` leaves two entries.
    def.terms.push_back(analysis::CombinationTerm{parse_source_kind(word), source_id, coef});
  }
  // `name` is a by-value parameter not used again, so its text can be moved instead of copied.
  def.name = std::move(name);
  return PyCombination{std::move(def)};
}

std::int64_t combination_id(const PyCombination& self) { return self.def.id; }

constexpr Member combination_members[] = {
    property<"Combination.id", combination_id>(),
};

}  // namespace

}  // namespace ksn::py

KSN_PY_CLASS(Combination) = ksn::py::class_def<ksn::py::PyCombination>({
    .name = "Combination",
    .doc = "A typed load combination (`kestrane.Combination`): `Σ coef · source`. Build `terms` as a list of\n"
           "`(kind, id, coef)`, where `kind` is `\"case\"|\"comb\"|\"env\"|\"etat\"|\"phasage\"|\"spectre\"|\"historique\"`\n"
           "and `id` is the referenced entity's id.",
    .members = ksn::py::combination_members,
    .constructor = ksn::py::constructor<"Combination(id, terms, name=None)", ksn::py::new_combination>(),
});
