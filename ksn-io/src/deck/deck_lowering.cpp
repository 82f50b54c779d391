// Deck lowering: option, declarative blocks, sections, bars, supports and loads.
#include "ksn/io/deck_lowering.hpp"

#include <algorithm>
#include <array>
#include <span>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "ksn/io/deck_fields.hpp"
#include "ksn/text/format.hpp"

namespace ksn::io {
namespace {

using model::AnalysisOption;
using model::Id;
// The error is plain text without a category; the deck loaders wrap it in IoError::model.
template <class T>
using Lowered = std::expected<T, std::string>;

/// ASCII lowercasing of the whole word; nothing is trimmed.
std::string lower(std::string_view word) {
  // Works on a copy, and changes only the bytes A to Z, so the bytes of a multi-byte UTF-8
  // character pass through unchanged.
  std::string out(word);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Tells whether an option leaves a DOF out, with indices in the order of kDofWords. Plane keeps
// dx, dy and rz (0, 1, 5), Grill keeps the other three, dz, rx and ry (2, 3, 4), and Spatiale
// keeps all six. lower_bar and lower_support use it to refuse words that act on a DOF left out.
bool dof_inactive(AnalysisOption option, std::size_t dof) {
  switch (option) {
    case AnalysisOption::Plane: return dof == 2 || dof == 3 || dof == 4;
    case AnalysisOption::Grill: return dof == 0 || dof == 1 || dof == 5;
    case AnalysisOption::Spatiale: return false;
  }
  return false;
}

/// A declarative block passes only when it holds nothing.
bool empty_block(const std::optional<YamlValue>& block) {
  // A key with no value reads as null and counts as empty, like an absent key, `[]` or `{}`. A
  // scalar reaches the final return and counts as content.
  if (!block || block->is_null()) return true;
  if (const auto* seq = std::get_if<YamlSequence>(&block->value)) return seq->empty();
  if (const auto* map = std::get_if<YamlMapping>(&block->value)) return map->empty();
  return false;
}

// Absent sx, ix, iy and iz become 0. The other members are handed over as they are, with no
// default filled in here.
model::Props lower_props(const PropsDto& p) {
  return {.sx = p.sx.value_or(0.0), .sy = p.sy, .sz = p.sz, .ix = p.ix.value_or(0.0),
          .iy = p.iy.value_or(0.0), .iz = p.iz.value_or(0.0), .ipol = p.ipol, .vy = p.vy,
          .wy = p.wy, .vz = p.vz, .wz = p.wz, .exty = p.exty, .extz = p.extz};
}

/// First code point of a UTF-8 text.
char32_t first_code_point(std::string_view s) {
  // The text must not be empty, since byte 0 is read at once. The cast to unsigned char matters
  // where char is signed: a lead byte would otherwise be negative and pass for ASCII.
  const auto b = static_cast<unsigned char>(s[0]);
  // The lead byte tells how many continuation bytes follow, and each of those adds six bits. For
  // bytes C3 A9, extra is 1, c starts at 3 and becomes 3 * 64 + 0x29 = 233, which is U+00E9.
  const int extra = b < 0x80 ? 0 : b < 0xe0 ? 1 : b < 0xf0 ? 2 : 3;
  char32_t c = extra == 0 ? b : extra == 1 ? (b & 0x1f) : extra == 2 ? (b & 0x0f) : (b & 0x07);
  // The size test ends the loop early on a cut-off sequence, so nothing is read past the end.
  for (int k = 1; k <= extra && static_cast<std::size_t>(k) < s.size(); ++k) {
    c = (c << 6) | (static_cast<unsigned char>(s[k]) & 0x3f);
  }
  return c;
}

// Chooses the section kind by its lowercased word and demands each property set that kind uses.
// The first missing set or an unknown kind ends the lowering with a message naming the section id.
Lowered<model::Section> lower_section(SectionDto s) {
  const std::string kind = lower(s.kind);
  // Turns an absent property set into an error that names the section, its kind and the missing
  // key; a present one goes through lower_props.
  const auto need = [&](const std::optional<PropsDto>& set, std::string_view what) -> Lowered<model::Props> {
    if (!set) return std::unexpected(text::format("section {} {} requires {}", s.id, kind, what));
    return lower_props(*set);
  };
  model::Section out{.id = s.id, .name = std::move(s.name)};
  if (kind == "constant") {
    auto p = need(s.props, "props");
    if (!p) return std::unexpected(p.error());
    out.kind = model::Constant{*p};
  } else if (kind == "var_lin") {
    auto o = need(s.props_or, "props_or");
    if (!o) return std::unexpected(o.error());
    auto x = need(s.props_ex, "props_ex");
    if (!x) return std::unexpected(x.error());
    // An absent or empty axis means y. The emptiness test also meets the precondition of
    // first_code_point. Only the first character counts, its case is kept, and it is not compared
    // with a list of known axes here.
    const char32_t axis = s.axis && !s.axis->empty() ? first_code_point(*s.axis) : U'y';
    out.kind = model::VarLin{.or_ = *o, .ex = *x, .axis = axis};
  } else if (kind == "var_para") {
    auto o = need(s.props_or, "props_or");
    if (!o) return std::unexpected(o.error());
    auto m = need(s.props_mi, "props_mi");
    if (!m) return std::unexpected(m.error());
    auto x = need(s.props_ex, "props_ex");
    if (!x) return std::unexpected(x.error());
    out.kind = model::VarPara{.or_ = *o, .mi = *m, .ex = *x};
  } else {
    return std::unexpected(text::format("section {} unknown kind '{}'", s.id, kind));
  }
  return out;
}

// Absent stays absent, so the model can tell an eccentricity that was not given from one given as
// zero.
std::optional<model::Vec3> vec3(const std::optional<Array3>& a) {
  if (!a) return std::nullopt;
  return model::Vec3{(*a)[0], (*a)[1], (*a)[2]};
}

// The node, section and material ids are copied without a lookup. The option is needed to refuse
// releases on rotations it leaves out.
Lowered<model::Bar> lower_bar(const BarDto& b, AnalysisOption option) {
  model::Bar out{.id = b.id, .n1 = b.n1, .n2 = b.n2, .section = b.section,
                 .material = b.material, .beta = b.beta, .ecc_or = vec3(b.ecc_or),
                 .ecc_ex = vec3(b.ecc_ex)};
  for (const std::string& word : b.releases) {
    const std::string w = lower(word);
    // The matching branch sets both the target flag and its DOF index. Writing through the pointer
    // waits until the DOF has passed the option check. A word listed twice just sets the same flag
    // again.
    bool* flag = nullptr;
    std::size_t dof = 0;
    if (w == "ry_or") flag = &out.releases.ry_or, dof = 4;
    else if (w == "rz_or") flag = &out.releases.rz_or, dof = 5;
    else if (w == "ry_ex") flag = &out.releases.ry_ex, dof = 4;
    else if (w == "rz_ex") flag = &out.releases.rz_ex, dof = 5;
    else return std::unexpected(text::format("unknown release '{}'", w));
    // Under Plane `ry_or` (index 4) is refused and `rz_or` (index 5) passes; under Grill it is the
    // other way round.
    if (dof_inactive(option, dof)) {
      return std::unexpected(text::format(
          "release '{}' acts on rotation DOF index {}, which is inactive under {}", w, dof,
          model::option_name(option)));
    }
    *flag = true;
  }
  if (b.soil) out.soil = model::SoilProps{(*b.soil)[0], (*b.soil)[1], (*b.soil)[2], (*b.soil)[3]};
  // Each zone is five numbers: the first four are its soil properties and the fifth is the x where
  // it ends. The zones keep the deck's order and are not sorted or compared here.
  for (const Array5& z : b.soil_zones) {
    out.soil_zones.push_back({.props = {z[0], z[1], z[2], z[3]}, .x_end = z[4]});
  }
  return out;
}

// The position of a word is its DOF index, used for both dof_inactive and the `blocked` flags, so
// the order must not change.
constexpr std::array<std::string_view, 6> kDofWords = {"dx", "dy", "dz", "rx", "ry", "rz"};

// Collects the fixed DOFs first and then picks one stiffness kind: full matrix, diagonal, or rigid
// when neither is given.
Lowered<model::Support> lower_support(const SupportDto& s, AnalysisOption option) {
  model::Support out{.node = s.node, .rot_alpha = s.rot_alpha};
  for (const std::string& word : s.fixed) {
    const std::string w = lower(word);
    // The search leaves dof at 6 when no word matches, which is the unknown case tested next.
    std::size_t dof = 0;
    while (dof < kDofWords.size() && kDofWords[dof] != w) ++dof;
    if (dof == kDofWords.size()) return std::unexpected(text::format("unknown DOF '{}'", w));
    if (dof_inactive(option, dof)) {
      return std::unexpected(text::format(
          "DOF '{}' is inactive under {} (only the option's active DOFs may be fixed)", w,
          model::option_name(option)));
    }
    out.blocked[dof] = true;
  }
  // The full matrix is tested first, so it is the one taken when both forms are set.
  if (s.elastic_full) {
    // A symmetric 6 by 6 matrix has 6 * 7 / 2 = 21 entries in one triangle. The count must be
    // checked before the copy, because std::copy writes as many values as the source holds,
    // whatever the room in the target.
    if (s.elastic_full->size() != 21) {
      return std::unexpected(text::format(
          "support node {} elastic_full needs 21 entries (column-packed lower triangle), got {}",
          s.node, s.elastic_full->size()));
    }
    model::ElasticFull k;
    std::copy(s.elastic_full->begin(), s.elastic_full->end(), k.k.begin());
    out.kind = k;
  } else if (s.elastic_diag) {
    if (s.elastic_diag->size() != 6) {
      return std::unexpected(text::format(
          "support node {} elastic_diag needs 6 entries (dx,dy,dz,rx,ry,rz), got {}", s.node,
          s.elastic_diag->size()));
    }
    model::ElasticDiag k;
    // The entries go in by DOF index, in the dx to rz order that the message above spells out.
    for (std::size_t d = 0; d < 6; ++d) k.k[d] = (*s.elastic_diag)[d];
    out.kind = k;
  } else {
    out.kind = model::Rigid{};
  }
  return out;
}

// An absent vector reads as all zeros, here and in `three`. A bar_linear load that gives only w1
// therefore gets 0 for the three components of w2.
model::Strain4 four(const std::optional<Array4>& a) { return a ? *a : model::Strain4{}; }
Array3 three(const std::optional<Array3>& a) { return a ? *a : Array3{}; }

/// Canonical kind name of a load type word, or nothing when unknown.
std::optional<std::string_view> canonical_load_type(std::string_view w) {
  // Expects a word already in lowercase. Several words may share one kind: `defor` and `defor_uni`
  // both give imposed_strain, and the two thermal variants give thermal, so each of them accepts
  // dt, gy and gz alike. The returned views point at string literals and stay valid.
  static constexpr std::pair<std::string_view, std::string_view> kWords[] = {
      {"nodal_force", "nodal_force"},
      {"bar_uniform", "bar_uniform"},
      {"bar_linear", "bar_linear"},
      {"bar_parabolic", "bar_parabolic"},
      {"imposed_strain", "imposed_strain"},
      {"defor", "imposed_strain"},
      {"defor_uni", "imposed_strain"},
      {"imposed_strain_linear", "imposed_strain_linear"},
      {"defor_lin", "imposed_strain_linear"},
      {"dislocation", "dislocation"},
      {"defor_con", "dislocation"},
      {"shear_dislocation", "shear_dislocation"},
      {"defor_dy_dz", "shear_dislocation"},
      {"support_disp", "support_disp"},
      {"thermal", "thermal"},
      {"thermal_uniform", "thermal"},
      {"thermal_gradient", "thermal"},
      {"self_weight", "self_weight"},
      {"bar_concentrated", "bar_concentrated"},
  };
  for (const auto& [word, kind] : kWords) {
    if (word == w) return kind;
  }
  return std::nullopt;
}

/// The fields each load kind reads besides `type`, in field-table order.
std::span<const std::string_view> fields_read(std::string_view kind) {
  // The names must be spelled as in the field table, since check_fields_read compares them as
  // text. A new load kind needs a list here, a word in canonical_load_type and a branch in
  // lower_load.
  static constexpr std::string_view kNodal[] = {"node", "fx", "fy", "fz", "mx", "my", "mz"};
  static constexpr std::string_view kSupportDisp[] = {"node", "dx", "dy", "dz", "rx", "ry", "rz"};
  static constexpr std::string_view kUniform[] = {"bar", "fx", "fy", "fz", "frame"};
  static constexpr std::string_view kLinear[] = {"bar", "frame", "w1", "w2", "x1", "x2"};
  static constexpr std::string_view kParabolic[] = {"bar", "frame", "w1", "w2", "wmid"};
  static constexpr std::string_view kStrain[] = {"bar", "eps_x", "kappa_x", "kappa_y", "kappa_z"};
  static constexpr std::string_view kStrainLinear[] = {"bar", "x1", "x2", "e1", "e2"};
  static constexpr std::string_view kDislocation[] = {"bar", "at", "jump"};
  static constexpr std::string_view kShearDislocation[] = {"bar", "at", "vy", "vz"};
  static constexpr std::string_view kThermal[] = {"bar", "dt", "gy", "gz"};
  // gx comes last because the field table holds it after gy and gz; this order shows in the error
  // message.
  static constexpr std::string_view kSelfWeight[] = {"gy", "gz", "gx"};
  static constexpr std::string_view kConcentrated[] = {"bar", "fx", "fy", "fz", "frame", "at"};
  static constexpr std::pair<std::string_view, std::span<const std::string_view>> kKinds[] = {
      {"nodal_force", kNodal},          {"support_disp", kSupportDisp},
      {"bar_uniform", kUniform},        {"bar_linear", kLinear},
      {"bar_parabolic", kParabolic},    {"imposed_strain", kStrain},
      {"imposed_strain_linear", kStrainLinear}, {"dislocation", kDislocation},
      {"shear_dislocation", kShearDislocation}, {"thermal", kThermal},
      {"self_weight", kSelfWeight},     {"bar_concentrated", kConcentrated},
  };
  for (const auto& [name, fields] : kKinds) {
    if (name == kind) return fields;
  }
  // A kind without a list reads nothing, so check_fields_read would refuse any field written for
  // it besides `type`.
  return {};
}

/// A value written in a field the kind does not read would be dropped without a word and the
/// case would carry less load than the deck says: refused, naming the first such field.
Lowered<void> check_fields_read(const LoadDto& l, std::string_view kind) {
  const std::span<const FieldSpec> fields = load_dto_spec().fields;
  const std::span<const std::string_view> read = fields_read(kind);
  // Bit k of `written` stands for field k of the table. The loop starts at 1 because field 0 is
  // `type`, which each load has. A nodal_force that also writes `dt` has bit 16 set; `dt` is not
  // in its list, so the load is refused.
  for (std::size_t k = 1; k < fields.size(); ++k) {
    if ((l.written >> k & 1U) == 0) continue;
    if (std::find(read.begin(), read.end(), fields[k].name) != read.end()) continue;
    std::string list;
    for (const std::string_view f : read) list += text::format("{}'{}'", list.empty() ? "" : ", ", f);
    return std::unexpected(
        text::format("{} does not read '{}' (its fields: {})", kind, fields[k].name, list));
  }
  return {};
}

/// Whether the deck wrote the load field `name`.
bool written(const LoadDto& l, std::string_view name) {
  // Finds the bit by name, because the value alone cannot tell a field written as 0 from one left
  // out. A name that is not in the table counts as not written.
  const std::span<const FieldSpec> fields = load_dto_spec().fields;
  for (std::size_t k = 0; k < fields.size(); ++k) {
    if (fields[k].name == name) return (l.written >> k & 1U) != 0;
  }
  return false;
}

/// Gravity of the deck's self weight: an absent gz is the earth's −9.81 along global Z, as for
/// `LoadCase.self_weight`; absent gx and gy are 0.
constexpr double kDefaultGravityZ = -9.81;

// Works in a fixed order: canonical kind, target id, stray fields, then construction. The branches
// below can therefore dereference the node id and need not look for fields that do not belong to
// the kind.
Lowered<model::Load> lower_load(const LoadDto& l) {
  const std::string word = lower(l.type);
  const auto kind = canonical_load_type(word);
  if (!kind) return std::unexpected(text::format("unsupported load type '{}'", word));
  const bool on_node = *kind == "nodal_force" || *kind == "support_disp";
  // Self weight names neither node nor bar, so it alone skips the id test.
  if (*kind != "self_weight") {
    const std::optional<Id>& id = on_node ? l.node : l.bar;
    if (!id) {
      return std::unexpected(text::format("{} requires '{}'", *kind, on_node ? "node" : "bar"));
    }
  }
  if (auto read = check_fields_read(l, *kind); !read) return std::unexpected(read.error());
  // Parsed on demand, so the frame word is examined only for the four kinds that use it.
  const auto frame = [&]() { return parse_load_frame(l.frame); };

  if (*kind == "nodal_force") {
    return model::Nodal{*l.node, l.fx, l.fy, l.fz, l.mx, l.my, l.mz};
  }
  if (*kind == "support_disp") {
    return model::SupportDisp{*l.node, l.dx, l.dy, l.dz, l.rx, l.ry, l.rz};
  }
  // The fallback of 0 is reached only by self_weight, which does not use it; for the other kinds
  // left here the id was required above.
  const Id bar = l.bar.value_or(0);
  if (*kind == "bar_uniform") {
    auto f = frame();
    if (!f) return std::unexpected(f.error());
    return model::BarUniform{*f, bar, l.fx, l.fy, l.fz};
  }
  if (*kind == "bar_linear") {
    auto f = frame();
    if (!f) return std::unexpected(f.error());
    // w1 fills the first three components and w2 the next three. The parabolic branch puts wmid
    // between them, so the order of the arguments matters.
    const Array3 a = three(l.w1), b = three(l.w2);
    return model::BarLinear{*f, bar, a[0], a[1], a[2], b[0], b[1], b[2], l.x1, l.x2};
  }
  if (*kind == "bar_parabolic") {
    auto f = frame();
    if (!f) return std::unexpected(f.error());
    const Array3 a = three(l.w1), m = three(l.wmid), b = three(l.w2);
    return model::BarParabolic{*f, bar, a[0], a[1], a[2], m[0], m[1], m[2], b[0], b[1], b[2]};
  }
  if (*kind == "imposed_strain") {
    return model::ImposedStrain{bar, l.eps_x, l.kappa_x, l.kappa_y, l.kappa_z};
  }
  if (*kind == "imposed_strain_linear") {
    return model::ImposedStrainLinear{bar, l.x1, l.x2, four(l.e1), four(l.e2)};
  }
  if (*kind == "dislocation") return model::Dislocation{bar, l.at, four(l.jump)};
  if (*kind == "shear_dislocation") return model::ShearDislocation{bar, l.at, l.vy, l.vz};
  if (*kind == "thermal") return model::Thermal{bar, l.dt, l.gy, l.gz};
  if (*kind == "self_weight") {
    // A written `gz: 0` keeps 0, while a missing gz gives -9.81. Testing the value for zero would
    // mix up the two.
    return model::SelfWeight{l.gx, l.gy, written(l, "gz") ? l.gz : kDefaultGravityZ};
  }
  // Only bar_concentrated is left at this point. A new kind given no branch of its own above would
  // be built as one.
  auto f = frame();
  if (!f) return std::unexpected(f.error());
  return model::BarConcentrated{*f, bar, l.at, l.fx, l.fy, l.fz};
}

}  // namespace

// Accepts the full word or its three-letter form in any letter case. Anything else, an empty word
// included, is an error.
std::expected<model::LoadFrame, std::string> parse_load_frame(std::string_view word) {
  const std::string w = lower(word);
  if (w == "global" || w == "glo") return model::LoadFrame::Global;
  if (w == "local" || w == "loc") return model::LoadFrame::Local;
  if (w == "projected" || w == "pro") return model::LoadFrame::Projected;
  return std::unexpected(text::format("unknown load frame '{}'", w));
}

// Lowers the blocks one after another and stops at the first error, so a partly filled model is
// never returned. The record is taken by value so that names can be moved out of it.
std::expected<model::Model, std::string> lower_model_dto(ModelDto dto) {
  model::Model out;
  // The option comes first because lower_bar and lower_support check their DOF words against it.
  const std::string option = lower(dto.option);
  if (option == "plane") out.option = AnalysisOption::Plane;
  else if (option == "grill") out.option = AnalysisOption::Grill;
  else if (option == "spatiale") out.option = AnalysisOption::Spatiale;
  else return std::unexpected(text::format("unknown option '{}'", option));

  // Both blocks go through the same test, `combinations` first, so that one is named when both
  // have content.
  for (const auto& [block, name] : {std::pair{&dto.combinations, "combinations"},
                                    std::pair{&dto.envelopes, "envelopes"}}) {
    if (!empty_block(*block)) {
      return std::unexpected(text::format(
          "`{}` is present in the YAML deck but the YAML front-end does not lower declarative "
          "COMB/ENV (use the programmatic API or a legacy deck); remove the block or leave it "
          "empty",
          name));
    }
  }

  for (MaterialDto& m : dto.materials) {
    out.materials.push_back({.id = m.id, .name = std::move(m.name), .e = m.E, .nu = m.nu,
                             .rho = m.rho, .g_dyn = m.g_dyn, .alpha_temp = m.alpha_temp});
  }
  for (SectionDto& s : dto.sections) {
    auto section = lower_section(std::move(s));
    if (!section) return std::unexpected(section.error());
    out.sections.push_back(std::move(*section));
  }
  for (const NodeDto& n : dto.nodes) out.nodes.push_back({n.id, {n.x, n.y, n.z}});
  for (const BarDto& b : dto.bars) {
    auto bar = lower_bar(b, out.option);
    if (!bar) return std::unexpected(bar.error());
    out.bars.push_back(std::move(*bar));
  }
  for (const SupportDto& s : dto.supports) {
    auto support = lower_support(s, out.option);
    if (!support) return std::unexpected(support.error());
    out.supports.push_back(std::move(*support));
  }
  // Results, combinations and envelopes find a case by its id: a second case under one id would
  // be solved and then shadow the first wherever the id is named.
  std::unordered_set<Id> case_ids;
  for (LoadCaseDto& c : dto.load_cases) {
    // insert reports false in `second` when the id is already there: cases 1, 2, 1 fail at the
    // third.
    if (!case_ids.insert(c.id).second) {
      return std::unexpected(text::format("duplicate load case id {}", c.id));
    }
    model::LoadCase lc{.id = c.id, .name = std::move(c.name)};
    for (const LoadDto& l : c.loads) {
      auto load = lower_load(l);
      if (!load) return std::unexpected(load.error());
      // Loads keep the order they have in the deck, as do the cases themselves.
      lc.loads.push_back(*load);
    }
    out.load_cases.push_back(std::move(lc));
  }
  for (const CableElementDto& c : dto.cable_elements) {
    out.cables.push_back({c.id, c.n1, c.n2, c.l0, c.ea, c.w});
  }
  return out;
}

}  // namespace ksn::io
