// Keyword words shared by the model, results and timeline methods: degrees of freedom,
// internal force components and bar ends, matched whole after lowering ASCII letters only; the
// bridge class number; and the tuple lists of the form-finding and reglage solvers, whose
// kind words are matched exactly as given.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/domain.hpp"
#include "ksn/analysis/bar_end.hpp"
#include "ksn/analysis/bridge_class.hpp"
#include "ksn/analysis/form_finding_unknown.hpp"
#include "ksn/analysis/norm_objective.hpp"
#include "ksn/analysis/phase_event.hpp"
#include "ksn/analysis/placement.hpp"
#include "ksn/analysis/reglage_problem.hpp"
#include "ksn/analysis/wind_spectra.hpp"
#include "ksn/model/prestress.hpp"

namespace ksn::py {

/// A copy of `text` with the ASCII letters A-Z lowered; every other byte kept.
std::string ascii_lower(std::string_view text);

/// "dx", "dy", "dz", "rx", "ry", "rz" in any letter case give 0..5; anything else raises
/// ValueError "unknown DOF '{}'" with the lowered text.
std::size_t parse_dof(std::string_view text);

/// "n", "ty", "tz", "mx", "my", "mz" in any letter case give 0..5; anything else raises
/// ValueError "unknown component '{}'" with the lowered text.
std::size_t parse_force_component(std::string_view text);

/// The relaxation class of a word in any letter case: "1", "class1", "ordinary"; "2",
/// "class2", "low", "low_relaxation"; "3", "class3", "bars". Anything else raises ValueError
/// "unknown relaxation class '{}' (expected 1/2/3)" with the lowered word.
model::RelaxationClass parse_relaxation_class(std::string_view word);

/// The digit "1", "2" or "3" that a parsed class reads back as.
std::string_view relaxation_class_word(model::RelaxationClass cls);

/// The tendon-end codes "or", "ex", "or_ex", "ex_or", matched byte for byte; anything else
/// raises ValueError 'unknown tensioning ends "{}" (expected one of "or", "ex", "or_ex",
/// "ex_or")' with the word quoted and escaped.
model::AnchorageEnds parse_anchorage_ends(std::string_view word);

/// "o", "or", "origin" give the origin and "e", "ex", "extremity" the extremity, in any
/// letter case; anything else raises ValueError "end must be 'origin' or 'extremity'
/// (got '{}')" with the lowered text.
analysis::BarEnd parse_bar_end(std::string_view text);

/// The blocked flags dx..rz of a DOF list: words separated by runs of Unicode white
/// space, each parsed by `parse_dof`; a text without a word blocks nothing.
std::array<bool, 6> parse_dof_list(std::string_view text);

/// "origin" or "extremity", byte for byte; anything else raises ValueError "unknown bar end
/// '{}' (expected 'origin' or 'extremity')" with the given text.
analysis::BarEnd parse_hinge_end(std::string_view text);

/// "absolu", "relatif", "fois", byte for byte; else ValueError "unknown jack mode '{}'
/// (expected absolu / relatif / fois)".
analysis::JackMode parse_jack_mode(std::string_view text);

/// "rel" or "abs", byte for byte; else ValueError "unknown placement mode '{}' (expected
/// 'rel' or 'abs')".
analysis::PlacementMode parse_placement_mode(std::string_view text);

/// "rigid_lever" or "pcp_compat", byte for byte; else ValueError "unknown repercussion rule
/// '{}' (expected 'rigid_lever' or 'pcp_compat')".
analysis::RepercussionRule parse_repercussion_rule(std::string_view text);

/// "linear", "second_order" or "corotational", byte for byte; else ValueError "unknown
/// analysis regime '{}' (expected 'linear', 'second_order' or 'corotational')".
analysis::AnalysisRegime parse_analysis_regime(std::string_view text);

/// "h", "t1", "t2", "l0", byte for byte; else ValueError "unknown tension order kind '{}'
/// (expected 'l0', 'h', 't1' or 't2')".
analysis::TensionOrderKind parse_tension_order_kind(std::string_view text);

/// A pretension bond-law word after lowering ASCII letters: "lin", "linear", "lineaire";
/// "parabol", "parabole", "parabolic"; "bilin", "bilinear", "bilineaire". Anything else
/// raises ValueError "unknown pretension bond law '{}' (expected lineaire / parabol /
/// bilineaire)" with the lowered word.
model::BondShape parse_bond_shape(std::string_view text);

/// 1, 2 and 3 give the bridge classes 1, 2 and 3; any other number raises ValueError
/// "bridge class must be 1, 2 or 3 (got {})".
analysis::BridgeClass check_bridge_class(std::uint8_t number);

/// A turbulence spectrum name: lowered (ASCII), with spaces, hyphens and underscores removed,
/// "kaimal" or "vonkarman"; anything else raises ValueError "unknown spectrum '{}' (use
/// 'kaimal' or 'von_karman')" showing the text after lowering and removal.
analysis::SpectrumModel parse_turbulence_spectrum_model(std::string_view text);
/// The lane study procedure of a keyword, matched after lowering and dropping blanks,
/// hyphens and underscores ("Convoy-File_Numbering" and "numbering" name the numbering);
/// anything else raises ValueError "unknown lane mode '{}'; expected one of ..." with the
/// normalised text.
analysis::LaneMode parse_lane_mode(std::string_view text);

/// An entry of the form-finding unknowns: (kind, id).
using FormFindingUnknownEntry = std::tuple<std::string, std::int64_t>;
/// An entry of the reglage unknowns: (kind, id, weight, lower, upper). The optimiser checks the
/// numbers itself, naming the unknown.
using ReglageUnknownEntry = std::tuple<std::string, std::int64_t, Unchecked, Unchecked, Unchecked>;
/// An entry of the reglage targets: (kind, a, b, c, lower, upper). A NaN side makes a range,
/// which the optimiser refuses naming the target.
using ReglageTargetEntry = std::tuple<std::string, std::int64_t, std::int64_t, std::int64_t, Unchecked, Unchecked>;

/// "cable" and "bar" entries, in order. The first other kind raises ValueError
/// 'unknown kind {}: use "cable" or "bar"' with the kind quoted; later entries are not read.
std::vector<analysis::FormFindingUnknown> parse_form_finding_unknowns(
    const std::vector<FormFindingUnknownEntry>& entries);

/// "case" and "cable_l0" entries, in order, with weight and bounds unchanged. The first
/// other kind raises ValueError 'unknown kind {}: use "case" or "cable_l0"'.
std::vector<analysis::ReglageUnknown> parse_reglage_unknowns(const std::vector<ReglageUnknownEntry>& entries);

/// "disp" and "reaction" (node a, dof b), "bar_force" (bar a, end b, comp c) and
/// "cable_tension" (cable a) entries, in order; unread integers are ignored and indices
/// kept as given. The goal is an equality at lower when lower == upper, else the range
/// [lower, upper] (always a range when a side is NaN). The first other kind raises
/// ValueError 'unknown target kind {}: use "disp", "reaction", "bar_force" or "cable_tension"'.
std::vector<analysis::ReglageTarget> parse_reglage_targets(const std::vector<ReglageTargetEntry>& entries);

/// "l1", "l2" or "linf" in any letter case; anything else raises ValueError
/// 'unknown objective {}: use "l1", "l2" or "linf"' with the lowered text quoted.
analysis::NormObjective parse_objective(std::string_view text);

/// The parsed arguments of a reglage request.
struct ReglageRequest {
  std::vector<analysis::ReglageUnknown> unknowns;
  std::vector<analysis::ReglageTarget> targets;
  analysis::NormObjective objective = analysis::NormObjective::L2;
};

/// Parses the unknowns, then the targets, then the objective: the first failure in that
/// order is the one raised.
ReglageRequest parse_reglage_request(const std::vector<ReglageUnknownEntry>& unknowns,
                                     const std::vector<ReglageTargetEntry>& targets, std::string_view objective);

}  // namespace ksn::py
