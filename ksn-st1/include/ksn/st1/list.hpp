// Id lists and value lists: TOUT, VIDE, list variables, elements and ranges with PAS.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <utility>
#include <vector>

#include "ksn/st1/env.hpp"
#include "ksn/st1/error.hpp"
#include "ksn/st1/toks.hpp"

namespace ksn::st1 {

/// TOUT (`all`), or the values as written, duplicates kept.
struct IdList {
  bool all = false;
  std::vector<double> values;

  bool operator==(const IdList&) const = default;
};

/// The end of the value that starts at `i`: the first later token that is a comma or has
/// white space before it, or the end of the view.
std::size_t value_run_end(Toks toks, std::size_t i);

/// One list element at `i`: its value and the index after it.
std::expected<std::pair<double, std::size_t>, ListError> read_list_element(Toks toks, std::size_t i,
                                                                           const Env& env);

/// The list at the start of `toks` and the number of tokens it used; its values are counted
/// as made in `env`. With `read`, the tokens of each value and list name it reads are appended
/// there, the one it fails on included.
std::expected<std::pair<IdList, std::size_t>, ListError> read_id_list(Toks toks, const Env& env,
                                                                     std::vector<Toks>* read = nullptr);

/// The values of a list: for TOUT the caller's `all_ids` as reals (counted as made in `env`),
/// else the list's values.
std::vector<double> resolve_id_list(const IdList& list, std::span<const std::int64_t> all_ids,
                                    const Env& env);

}  // namespace ksn::st1
