// The snapshot document as read, before validation: the save point's records with every
// enumerated value still the word the document wrote, so the validation can quote it.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ksn/analysis/phasing_records.hpp"
#include "ksn/io/json_records.hpp"

namespace ksn::io {

struct PretensionBondDto {
  std::string state;
  std::string law;
  double lg1 = 0.0;
  double alpha = 0.0;
  double l_bt = 0.0;
  bool origin_transfer = false;
  double origin_offset = 0.0;
  bool extremity_transfer = false;
  double extremity_offset = 0.0;
};

struct TendonLossesDto {
  double p0 = 0.0, mu = 0.0, alpha = 0.0, k = 0.0, s = 0.0, delta = 0.0, ep = 0.0, ap = 0.0;
  std::optional<std::string> relaxation;
  double sigma_pi = 0.0, fpk = 0.0;
  bool bonded = true;
  std::optional<PretensionBondDto> pretension;
};

struct LiveTendonDto {
  std::int64_t bar = 0;
  double e_start = 0.0, e_mid = 0.0, e_end = 0.0, force = 0.0;
  TendonLossesDto losses;
  double t0 = 0.0;
  double manual_loss_credit = 0.0;
};

struct PhaseHingeDto {
  std::int64_t bar = 0;
  std::string end;
  bool ry = false, rz = false, closed = false;
};

struct SupportOverrideDto {
  std::int64_t node = 0;
  std::array<bool, 6> blocked{};
};

struct PlacementDto {
  std::int64_t node = 0;
  std::string mode;
  std::string rule;
  std::array<double, 6> offset{};
  std::optional<std::int64_t> from;
};

/// The 24 members of the document; case states, clocks, stages, section overrides and
/// cables carry no words and are read straight into the save point's own records.
struct PhasingSnapshotDto {
  std::uint32_t schema_version = 0;
  Provenance provenance;
  std::string label;
  std::uint64_t model_fingerprint = 0;
  std::uint64_t concrete_fingerprint = 0;
  double t0_start = 0.0, date = 0.0, shr_prev = 0.0;
  std::vector<std::int64_t> active_bars;
  std::vector<std::int64_t> active_supports;
  std::vector<std::pair<std::int64_t, double>> bar_t0;
  std::vector<LiveTendonDto> live_tendons;
  std::vector<PhaseHingeDto> hinges;
  analysis::CaseState acc;
  std::vector<EtatRecord<analysis::CaseState>> etats;
  std::vector<SupportOverrideDto> support_overrides;
  std::optional<analysis::CaseState> ledger_g, ledger_po, ledger_dp;
  std::optional<std::string> ledger_invalidated_by;
  std::vector<PlacementDto> placements;
  std::vector<std::pair<std::int64_t, std::int64_t>> section_overrides;
  std::vector<analysis::SectionStage> section_stages;
  std::vector<std::pair<std::int64_t, double>> active_cables;

  /// The save point, or the first refusal of the validation (version, canonical order,
  /// words, ledgers), as its message. The case states move into the save point, so the
  /// document is spent either way (its provenance stays readable).
  std::expected<analysis::PhasingSnapshot, std::string> into_snapshot() &&;
};

/// `ledger`, moved out, or the refusal naming `member` and the document's schema version.
std::expected<analysis::CaseState, std::string> require_snapshot_ledger(
    const PhasingSnapshotDto& dto, std::string_view member,
    std::optional<analysis::CaseState>&& ledger);

/// Reads the document record (object or array form) without validating it.
std::expected<PhasingSnapshotDto, JsonError> read_snapshot_dto(JsonReader& in);

}  // namespace ksn::io
