// The JSON results store: the persisted form of solved static results (per case, the six
// displacements and reactions of every node and the six internal forces at both ends of
// every bar) with its schema version, provenance and bar-force sign convention. The file
// is self-contained: reading it needs no model.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ksn/analysis/results.hpp"
#include "ksn/io/io_error.hpp"
#include "ksn/io/json_records.hpp"
#include "ksn/model/records.hpp"

namespace ksn::io {

/// Schema version written by new stores; stores of versions 0 and 1 are read.
inline constexpr std::uint32_t kResultsSchemaVersion = 1;

/// The bar-force sign convention stated in every new store.
inline constexpr std::string_view kBarForceSignConvention =
    "N tension-positive (internal FE); legacy RESU/LISTER output flips N to "
    "compression-positive";

/// Six values of one node: displacements ux, uy, uz (m), rx, ry, rz (rad), or reactions
/// Fx, Fy, Fz (N), Mx, My, Mz (N·m).
struct NodeRecord {
  std::int64_t node = 0;
  std::array<double, 6> values{};

  bool operator==(const NodeRecord&) const = default;
};

/// Internal forces N, Ty, Tz, Mx, My, Mz of one bar in its local frame, N tension-positive,
/// at the origin (relative abscissa 0) and at the extremity (1).
struct BarRecord {
  std::int64_t bar = 0;
  std::array<double, 6> origin{};
  std::array<double, 6> extremity{};

  bool operator==(const BarRecord&) const = default;
};

/// One stored case. `case_id` is signed: a synthesised state (all-ones id) is -1.
struct CaseRecord {
  std::int64_t case_id = 0;
  std::vector<NodeRecord> displacements;
  std::vector<NodeRecord> reactions;
  std::vector<BarRecord> bar_forces;

  bool operator==(const CaseRecord&) const = default;
};

/// A results store, in file member order. Nothing beyond the JSON forms is checked on
/// reading: ids may repeat and lists may have any length.
struct StoredResults {
  std::uint32_t schema_version = kResultsSchemaVersion;
  Provenance provenance;
  std::string sign_convention{kBarForceSignConvention};
  std::vector<CaseRecord> cases;

  /// An empty store of the current version with the given provenance.
  static StoredResults create(Provenance provenance);

  /// The store's JSON text (two-space layout, no final line feed). A non-finite value is
  /// refused with a Model error naming its case, entity and component, since the text
  /// could not be read back.
  std::expected<std::string, IoError> to_json() const;

  /// Reads a store text; a JSON fault gives a Json error, a schema version above
  /// `kResultsSchemaVersion` a Model error (looked at only once the whole text is read).
  static std::expected<StoredResults, IoError> from_json(std::string_view text);

  bool operator==(const StoredResults&) const = default;
};

/// A store filled from solved results: one case record per state of `results`, in order;
/// each lists every model node (in `nodes` order, zeros where the results hold no value)
/// and every model bar for which the state holds a force record (in `bars` order). Refused
/// (a Model error naming the node or bar that differs in both models) when the results were
/// computed on a model whose nodes or bars are not those of `nodes` and `bars`.
std::expected<StoredResults, IoError> store_results(const analysis::Results& results,
                                                    std::span<const model::Node> nodes,
                                                    std::span<const model::Bar> bars,
                                                    Provenance provenance);

/// Reads the bar-force list of a case: BarRecords in object or array form.
std::expected<std::vector<BarRecord>, JsonError> read_bar_record(JsonReader& in);

/// Writes `store` as the whole file at `path`. The file is replaced only once the whole
/// text is written; a refused store or a failed write leaves any existing file unchanged.
std::expected<void, IoError> write_results_file(const StoredResults& store,
                                                const std::string& path);

/// Reads the store in the file at `path` (a Read error when it cannot be read or is not
/// UTF-8 text).
std::expected<StoredResults, IoError> read_results_file(const std::string& path);

}  // namespace ksn::io
