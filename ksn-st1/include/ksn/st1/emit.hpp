// The Python script equivalent to an interpreted ST1 deck.
#pragma once

#include <array>
#include <expected>
#include <optional>
#include <string>

#include "ksn/model/model.hpp"
#include "ksn/st1/deck.hpp"
#include "ksn/st1/error.hpp"

namespace ksn::st1 {

/// The whole script for `deck`, section after section; a script longer than
/// `kMaxScriptBytes` is refused as `ScriptTooLarge`.
std::expected<std::string, St1Error> emit_script(const Deck& deck);

/// Whether the script written so far has passed `kMaxScriptBytes`. The section writers test
/// it before each record they write and stop there, so that a refused script costs no more
/// than its bound.
bool script_full(const std::string& out);

/// With INCENDIE blocks whose last names a load case of the deck, the copy of the model that
/// the script is written from, holding only the cases of that id; otherwise nothing (the
/// script is written from the deck's model).
std::optional<model::Model> single_case_model(const Deck& deck);

/// The model section: concretes, materials, sections, nodes, bars, tendons, soil springs and
/// supports of `emitted`, with the concretes, cables and prestressing steels of `deck`.
void emit_model(std::string& out, const Deck& deck, const model::Model& emitted);

/// One station of a varying section: {"sx": .., "ix": .., "iy": .., "iz": ..} and then "sy",
/// "sz", "ipol" when present.
std::string props_dict_literal(const model::Props& props);

/// The names of the blocked DOFs ("dx dy rz"), empty when none is blocked.
std::string blocked_dof_names(const std::array<bool, 6>& blocked);

/// The load-case section: per case of `emitted`, `lc{n} = m.load_case(name)`, one call per
/// load, then an empty line.
void emit_load_cases(std::string& out, const model::Model& emitted);

/// The position in `emitted` of the deck model's load case at `deck_position`: the same
/// position when `emitted` is the deck's own model; else (a fire study's one-case copy) its
/// place among the kept cases, nothing when the copy does not hold it.
std::optional<std::size_t> emitted_case_position(const Deck& deck, const model::Model& emitted,
                                                 std::size_t deck_position);

/// The ENV / COMB section: each ENV definition of the deck as an envelope or combination of
/// `res`, over the load cases of `emitted` (the ones `res` holds); a NOTE where one cannot be
/// built.
void emit_env_section(std::string& out, const Deck& deck, const model::Model& emitted);

/// The PHASAGE section: per PHASAGE block of `deck`, a `kestrane.Timeline` built row by row
/// and its solve against the first MATERIAU concrete; nothing without PHASAGE blocks.
void emit_phasages(std::string& out, const Deck& deck);

/// The fire section: per fire section carrying bars of the last INCENDIE study, its thermal
/// history and rebars, then the heated bars and the fire solve; nothing without a study or
/// without bars on fire sections.
void emit_fire_study(std::string& out, const Deck& deck);

/// The EXEC SURCH section: the TABLIER carriageway and the LM1 worst placement on the reaction
/// influence line of each supported node; nothing without a TABLIER block.
void emit_traffic(std::string& out, const Deck& deck);

/// The SORTIE / RESU section: SORTIE banners, then per RESU request the prints of the CHARG
/// case it names among the cases of `emitted` (the ones `res` holds) or of the dynamic results.
void emit_output(std::string& out, const Deck& deck, const model::Model& emitted);

/// The ECRIRE section: the deck's printed text, printed by the script; nothing when blank.
void emit_ecrire(std::string& out, const Deck& deck);

/// The static-solve section: solve, register, summary and one displacement per node; or the
/// no-load-case comment.
void emit_static_solve(std::string& out, const model::Model& emitted);

}  // namespace ksn::st1
