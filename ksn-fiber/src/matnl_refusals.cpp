// Refusals of everything outside the material-nonlinear solve's surface.
#include "matnl_refusals.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace ksn::fiber::detail {

namespace {

using E = MaterialNlError;

// The load kind names, by the alternative's index.
constexpr const char* kLoadNames[] = {"Nodal",
                                      "BarUniform",
                                      "BarLinear",
                                      "BarParabolic",
                                      "ImposedStrain",
                                      "ImposedStrainLinear",
                                      "ImposedStrainParabolic",
                                      "Dislocation",
                                      "ShearDislocation",
                                      "SupportDisp",
                                      "Thermal",
                                      "SelfWeight",
                                      "BarConcentrated"};
// Only the counts are compared, so reordering the alternatives of model::Load without reordering
// the names still compiles and makes a refusal report the wrong kind.
static_assert(std::size(kLoadNames) == std::variant_size_v<model::Load>);

// Tests run in order and the first failure is returned, so an options set with several bad values
// reports just one.
std::optional<E> bad_option(const MaterialNlOptions& o) {
  const auto bad = [](const char* text) { return E{E::BadOptions{text}}; };
  if (o.max_iterations < 1) return bad("max_iterations must be >= 1");
  // With zero substeps the load loop of material_nl_solve would never run, and the unloaded state
  // would be recorded as the result.
  if (o.substeps < 1) return bad("substeps must be >= 1");
  // With zero trials every line search would end rejected without evaluating a single point.
  if (o.max_backtracks < 1) return bad("max_backtracks must be >= 1");
  // A relative tolerance of 1 or more takes the unloaded start, whose residual is the whole
  // load, for equilibrium.
  if (!std::isfinite(o.tol_rel) || !(o.tol_rel > 0.0 && o.tol_rel < 1.0)) {
    return bad("tol_rel must be finite, > 0 and < 1");
  }
  if (!std::isfinite(o.tol_abs) || !(o.tol_abs >= 0.0)) return bad("tol_abs must be finite and >= 0");
  return std::nullopt;
}

// The first feature found names the refusal; the texts are string literals, so the returned
// pointer stays valid.
std::optional<const char*> bar_feature(const model::Model& model, const model::Bar& bar) {
  const model::EndReleases& r = bar.releases;
  if (r.ry_or || r.rz_or || r.ry_ex || r.rz_ex) return "ART end releases";
  if (bar.ecc_or || bar.ecc_ex) return "EXC eccentric offsets";
  if (bar.soil || !bar.soil_zones.empty()) return "Winkler soil";
  const auto section = std::find_if(model.sections.begin(), model.sections.end(),
                                    [&](const model::Section& s) { return s.id == bar.section; });
  // A section id that matches nothing passes here, because model.validate() runs only after these
  // refusals.
  if (section != model.sections.end() && !std::holds_alternative<model::Constant>(section->kind)) {
    return "variable (VAR) section";
  }
  return std::nullopt;
}

std::optional<const char*> support_feature(const model::Support& s) {
  if (std::holds_alternative<model::ElasticDiag>(s.kind)) return "elastic (diagonal) support";
  if (std::holds_alternative<model::Unilateral>(s.kind)) return "DECOL unilateral support";
  if (std::holds_alternative<model::ElasticFull>(s.kind)) return "coupled elastic support";
  // An explicit angle of zero is accepted, while the negated comparison also refuses a NaN.
  if (s.rot_alpha && !(*s.rot_alpha == 0.0)) return "ROT support frame (rot_alpha)";
  return std::nullopt;
}

}  // namespace

std::optional<MaterialNlError> refuse_outside_surface(const model::Model& model, std::span<const FiberSpec> specs,
                                                      const MaterialNlOptions& options) {
  if (auto bad = bad_option(options)) return bad;
  if (options.corot_composition) return E{E::CorotComposition{}};
  if (options.phasing_state) return E{E::PhasingState{}};
  // The load loop at the end calls front(), which is undefined on an empty list, so this test must
  // stay ahead of it.
  if (model.load_cases.size() != 1) return E{E::LoadCaseCount{model.load_cases.size()}};
  if (!model.cables.empty()) return E{E::CablesPresent{}};

  std::unordered_set<model::Id> bar_ids;
  for (const model::Bar& b : model.bars) bar_ids.insert(b.id);
  std::unordered_set<model::Id> named;
  for (const FiberSpec& spec : specs) {
    if (!bar_ids.contains(spec.bar)) return E{E::SpecBarMissing{spec.bar}};
    // The solve looks up a bar's spec with find_if and would silently ignore a second one. Specs
    // for bars 4, 7, 4 are refused at the third, naming bar 4.
    if (!named.insert(spec.bar).second) return E{E::DuplicateSpec{spec.bar}};
  }
  for (const model::Bar& bar : model.bars) {
    // Bars without a spec get no FiberElement and may keep these features.
    if (!named.contains(bar.id)) continue;
    if (auto feature = bar_feature(model, bar)) return E{E::BarFeature{bar.id, *feature}};
  }
  // Supports are tested across the whole model, whether or not a fibre bar meets them.
  for (const model::Support& s : model.supports) {
    if (auto feature = support_feature(s)) return E{E::SupportNotRigid{s.node, *feature}};
  }
  for (const model::Load& load : model.load_cases.front().loads) {
    // The variant's index picks the name: index 1 reports "BarUniform", index 12
    // "BarConcentrated".
    if (!std::holds_alternative<model::Nodal>(load)) return E{E::LoadClass{kLoadNames[load.index()]}};
  }
  return std::nullopt;
}

}  // namespace ksn::fiber::detail
