// Records shared by the JSON data files (results store, phasing snapshots): the file head
// (schema version, provenance), six-number and six-flag arrays, and the list of named
// Etat states.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "ksn/io/json_reader.hpp"
#include "ksn/io/json_writer.hpp"

namespace ksn::io {

/// Who produced a data file.
struct Provenance {
  /// The producing program or tool.
  std::string generator;
  /// A free note of the producer; may be empty.
  std::string note;

  bool operator==(const Provenance&) const = default;
};

/// One named Etat state of a snapshot; `State` is the snapshot's case-state record.
template <class State>
struct EtatRecord {
  std::string label;
  State state;

  bool operator==(const EtatRecord&) const = default;
};

/// Appends the member "schema_version" with `version` to the object being written.
void write_schema_version_field(JsonWriter& out, std::uint32_t version);
/// Appends the member "provenance": an object with "generator" and "note", in that order.
void write_provenance_field(JsonWriter& out, const Provenance& provenance);

/// Reads a `Provenance` (object form or [generator, note]).
std::expected<Provenance, JsonError> read_provenance(JsonReader& in);
/// Reads exactly six numbers ("an array of length 6").
std::expected<std::array<double, 6>, JsonError> read_six_values(JsonReader& in);
/// Reads exactly six booleans ("an array of length 6").
std::expected<std::array<bool, 6>, JsonError> read_six_flags(JsonReader& in);

/// Reads a list of Etat states, each in object form (label, state) or as [label, state];
/// `read_state(in)` reads one state and returns `std::expected<State, JsonError>`.
template <class State, class ReadState>
std::expected<std::vector<EtatRecord<State>>, JsonError> read_etat_dto(JsonReader& in,
                                                                       ReadState&& read_state) {
  static constexpr JsonField fields[] = {{"label"}, {"state"}};
  static constexpr JsonRecord record{"EtatDto", fields};
  std::vector<EtatRecord<State>> list;
  auto done = in.read_list([&](JsonReader& r) -> std::expected<void, JsonError> {
    EtatRecord<State> etat{};
    auto read =
        r.read_record(record, [&](JsonReader& f, std::size_t i) -> std::expected<void, JsonError> {
          if (i == 0) {
            auto label = f.read_string();
            if (!label) return std::unexpected(label.error());
            etat.label = std::move(*label);
          } else {
            auto state = read_state(f);
            if (!state) return std::unexpected(state.error());
            etat.state = std::move(*state);
          }
          return {};
        });
    if (!read) return read;
    list.push_back(std::move(etat));
    return {};
  });
  if (!done) return std::unexpected(done.error());
  return list;
}

}  // namespace ksn::io
