// The phasing snapshot document: the versioned JSON text of a SAUVER save point, written in
// one canonical form so that equal save points give equal bytes.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "ksn/analysis/phasing_records.hpp"
#include "ksn/io/io_error.hpp"
#include "ksn/io/json_records.hpp"

namespace ksn::io {

/// The only schema version written and accepted.
inline constexpr std::uint32_t kSnapshotSchemaVersion = 2;

/// The canonical document text of `snapshot` with `provenance`. Refused (model kind, no text)
/// when the save point holds a non-finite number or a support override that is not an
/// axis-aligned rigid support.
std::expected<std::string, IoError> snapshot_to_json(const analysis::PhasingSnapshot& snapshot,
                                                     const Provenance& provenance);

/// Serialises, then replaces the file at `path` atomically; nothing is written when the
/// serialisation refuses.
std::expected<void, IoError> write_snapshot(const std::string& path,
                                            const analysis::PhasingSnapshot& snapshot,
                                            const Provenance& provenance);

/// A save point read back, with the provenance of its document exactly as written.
struct ReadSnapshot {
  analysis::PhasingSnapshot snapshot;
  Provenance provenance;
};

/// Reads and validates a document: JSON-kind errors with their position for what the
/// reading refuses, model-kind errors for what the validation refuses.
std::expected<ReadSnapshot, IoError> snapshot_from_json(std::string_view text);
/// `snapshot_from_json` of the whole file at `path` (read-kind errors when it cannot be read
/// or is not UTF-8).
std::expected<ReadSnapshot, IoError> read_snapshot(const std::string& path);

}  // namespace ksn::io
