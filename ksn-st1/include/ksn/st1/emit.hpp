// The Python script equivalent to an interpreted ST1 deck.
#pragma once

#include <optional>
#include <string>

#include "ksn/model/model.hpp"
#include "ksn/st1/deck.hpp"

namespace ksn::st1 {

/// The whole script for `deck`, section after section; never fails.
std::string emit_script(const Deck& deck);

/// With INCENDIE blocks whose last names a load case of the deck, the copy of the model that
/// the script is written from, holding only the cases of that id; otherwise nothing (the
/// script is written from the deck's model).
std::optional<model::Model> single_case_model(const Deck& deck);

/// The load-case section: per case of `emitted`, `lc{n} = m.load_case(name)`, one call per
/// load, then an empty line.
void emit_load_cases(std::string& out, const model::Model& emitted);

/// The static-solve section: solve, register, summary and one displacement per node; or the
/// no-load-case comment.
void emit_static_solve(std::string& out, const model::Model& emitted);

}  // namespace ksn::st1
