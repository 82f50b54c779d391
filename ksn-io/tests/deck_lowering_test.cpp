// Lowering a read deck into the model: the words' meanings, the model it builds (equal to
// the same model built record by record) and the refusals with their messages.
#include <gtest/gtest.h>

#include <string>

#include "ksn/io/deck_load.hpp"
#include "ksn/io/deck_lowering.hpp"

namespace {

namespace m = ksn::model;

// Runs decks through load_yaml, which reads the YAML text and then lowers it, and checks either
// the resulting model or the exact refusal text. A deck that should load goes through lowered(),
// and its model is compared with one built by hand or probed field by field. A deck that should
// fail goes through outcome(), which folds success and failure into one string, so a single
// comparison covers both. The refusals sit in one table that drives a parameterised test, and
// small builders wrap a fragment in just enough deck to reach the rule under test.
std::string outcome(const std::string& deck) {
  auto loaded = ksn::io::load_yaml(deck);
  return loaded ? std::string("loaded") : loaded.error().message();
}

// Loads a deck that is expected to succeed. EXPECT_TRUE records a refusal together with its
// message but does not stop the test.
m::Model lowered(const std::string& deck) {
  auto loaded = ksn::io::load_yaml(deck);
  EXPECT_TRUE(loaded.has_value()) << (loaded ? "" : loaded.error().message());
  // After a refusal the caller gets a default model and carries on, so a test that indexes into
  // the result should check the size first.
  return loaded ? *loaded : m::Model{};
}

// Must be kept in step with every_record_model(), record for record. Several entries are there for
// their edge cases: words in mixed case, `ry_ex` released twice, a constant section that also
// carries props_or, loads with their fields left out, and support 30, whose two-entry elastic_diag
// would be refused if elastic_full did not take precedence. The null `combinations` and the empty
// `envelopes` must be accepted, and `units` leaves no trace in the expected model.
const char* kEveryRecordDeck = R"(option: SPATIALE
units: {length: m}
combinations:
envelopes: {}
materials:
  - {id: 7, name: steel, E: 2.1e11, nu: 0.3, rho: 7850, g_dyn: 10, alpha_temp: 1.2e-5}
  - {id: 8, E: 3.0e10}
sections:
  - {id: 1, name: IPE, kind: Constant, props: {sx: 0.01, sy: 0.004, iy: 2.0e-4, iz: 1.0e-5, ix: 1.0e-7, vz: 0.2}, props_or: {sx: 9}}
  - {id: 2, kind: var_lin, props_or: {sx: 1, iz: 2}, props_ex: {sx: 0.5, iz: 1}, axis: Z}
  - {id: 3, kind: VAR_PARA, props_or: {}, props_mi: {sx: 2}, props_ex: {sx: 3}}
nodes:
  - {id: 10, x: 0, y: 0, z: 0}
  - {id: 20, x: 5, y: 0, z: 0}
  - {id: 30, x: 5, y: 4, z: 1}
bars:
  - {id: 1, n1: 10, n2: 20, section: 1, material: 7, beta: 0.5, releases: [RY_EX, rz_or, ry_ex],
     ecc_or: [0, 0, 0.1], soil: [1, 2, 3, 4], soil_zones: [[5, 6, 7, 8, 2.5], [1, 1, 1, 1, 5]]}
  - {id: 2, n1: 20, n2: 30, section: 2, material: 8}
supports:
  - {node: 10, fixed: [dx, DY, dz, rx, ry, rz]}
  - {node: 20, fixed: [dz], elastic_diag: [0, 1, 2, 3, 4, 5], rot_alpha: 0.25}
  - {node: 30, elastic_full: [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21],
     elastic_diag: [1, 2]}
cable_elements:
  - {id: 1, n1: 10, n2: 30, l0: 6.5, ea: 1.0e8, w: 15}
load_cases:
  - id: 1
    name: all kinds
    loads:
      - {type: nodal_force, node: 20, fx: 1, fy: 2, fz: 3, mx: 4, my: 5, mz: 6}
      - {type: bar_uniform, bar: 1, fx: 1, fy: 2, fz: 3, frame: LOC}
      - {type: bar_linear, bar: 1, w1: [1, 2, 3], w2: [4, 5, 6], x1: 0.2, x2: 0.8, frame: pro}
      - {type: bar_linear, bar: 2}
      - {type: bar_parabolic, bar: 1, w1: [1, 1, 1], wmid: [2, 2, 2], frame: projected}
      - {type: defor_uni, bar: 1, eps_x: 1e-4, kappa_x: 1, kappa_y: 2, kappa_z: 3}
      - {type: Defor_Lin, bar: 1, x1: 0.1, x2: 0.9, e1: [1, 2, 3, 4]}
      - {type: defor_con, bar: 2, at: 0.5, jump: [0.001, 0, 0.002, 0]}
      - {type: dislocation, bar: 2}
      - {type: defor_dy_dz, bar: 2, at: 0.25, vy: 0.01, vz: 0.02}
      - {type: support_disp, node: 10, dz: -0.02, rx: 0.001}
      - {type: thermal_uniform, bar: 1, dt: 20, gy: 3}
      - {type: self_weight}
      - {type: bar_concentrated, bar: 2, at: 0.5, fz: -1000, frame: glo}
  - id: 2
)";

// Builds the expected model without touching the reader. Members not named here keep the defaults
// of the model types, so the comparison also checks that a key left out of the deck lowers to that
// same default.
m::Model every_record_model() {
  m::Model out;
  out.option = m::AnalysisOption::Spatiale;
  out.materials = {{.id = 7, .name = "steel", .e = 2.1e11, .nu = 0.3, .rho = 7850.0,
                    .g_dyn = 10.0, .alpha_temp = 1.2e-5},
                   {.id = 8, .e = 3.0e10}};
  // Section 1 has no sign of the deck's `props_or: {sx: 9}`, because a constant section takes its
  // values from props. Section 3 shows that an empty `props_or: {}` counts as present and gives
  // default properties.
  out.sections = {
      {.id = 1, .name = "IPE",
       .kind = m::Constant{{.sx = 0.01, .sy = 0.004, .ix = 1.0e-7, .iy = 2.0e-4, .iz = 1.0e-5,
                            .vz = 0.2}}},
      {.id = 2, .kind = m::VarLin{.or_ = {.sx = 1, .iz = 2}, .ex = {.sx = 0.5, .iz = 1}, .axis = U'Z'}},
      {.id = 3, .kind = m::VarPara{.or_ = {}, .mi = {.sx = 2}, .ex = {.sx = 3}}},
  };
  out.nodes = {{10, {0, 0, 0}}, {20, {5, 0, 0}}, {30, {5, 4, 1}}};
  // The words [RY_EX, rz_or, ry_ex] set two flags, since case is folded and a repeat sets the same
  // flag again. In a soil zone the first four numbers form the soil properties and the fifth
  // stands apart: [5, 6, 7, 8, 2.5] becomes {{5, 6, 7, 8}, 2.5}.
  out.bars = {
      {.id = 1, .n1 = 10, .n2 = 20, .section = 1, .material = 7, .beta = 0.5,
       .releases = {.ry_or = false, .rz_or = true, .ry_ex = true, .rz_ex = false},
       .ecc_or = m::Vec3{0, 0, 0.1}, .soil = m::SoilProps{1, 2, 3, 4},
       .soil_zones = {{{5, 6, 7, 8}, 2.5}, {{1, 1, 1, 1}, 5.0}}},
      {.id = 2, .n1 = 20, .n2 = 30, .section = 2, .material = 8},
  };
  // A symmetric 6 by 6 matrix has 6+5+4+3+2+1 = 21 entries in one triangle. The deck lists 1 to
  // 21, so an entry stored out of order changes the model.
  m::ElasticFull full;
  for (std::size_t k = 0; k < 21; ++k) full.k[k] = static_cast<double>(k + 1);
  // Blocked flags follow the order dx, dy, dz, rx, ry, rz, so `fixed: [dz]` sets the third. A
  // support without springs is Rigid, and one without `fixed` keeps the default flags.
  out.supports = {
      {.node = 10, .blocked = {true, true, true, true, true, true}, .kind = m::Rigid{}},
      {.node = 20, .blocked = {false, false, true, false, false, false},
       .kind = m::ElasticDiag{{0.0, 1.0, 2.0, 3.0, 4.0, 5.0}}, .rot_alpha = 0.25},
      {.node = 30, .kind = full},
  };
  out.cables = {{1, 10, 30, 6.5, 1.0e8, 15.0}};
  // The loads must stand in deck order. Aliases end in the same type: defor_con and dislocation
  // both give Dislocation. An empty bar_linear is global and zero and spans 0.0 to 1.0, while an
  // empty self_weight points down z with 9.81. For support_disp an unlisted direction is nullopt
  // rather than 0, which keeps "not imposed" apart from "held at zero".
  out.load_cases = {
      {.id = 1, .name = "all kinds",
       .loads = {
           m::Nodal{20, 1, 2, 3, 4, 5, 6},
           m::BarUniform{m::LoadFrame::Local, 1, 1, 2, 3},
           m::BarLinear{m::LoadFrame::Projected, 1, 1, 2, 3, 4, 5, 6, 0.2, 0.8},
           m::BarLinear{m::LoadFrame::Global, 2, 0, 0, 0, 0, 0, 0, 0.0, 1.0},
           m::BarParabolic{m::LoadFrame::Projected, 1, 1, 1, 1, 2, 2, 2, 0, 0, 0},
           m::ImposedStrain{1, 1e-4, 1, 2, 3},
           m::ImposedStrainLinear{1, 0.1, 0.9, {1, 2, 3, 4}, {0, 0, 0, 0}},
           m::Dislocation{2, 0.5, {0.001, 0, 0.002, 0}},
           m::Dislocation{2, 0.0, {0, 0, 0, 0}},
           m::ShearDislocation{2, 0.25, 0.01, 0.02},
           m::SupportDisp{10, std::nullopt, std::nullopt, -0.02, 0.001, std::nullopt, std::nullopt},
           m::Thermal{1, 20, 3, 0},
           m::SelfWeight{0, 0, -9.81},
           m::BarConcentrated{m::LoadFrame::Global, 2, 0.5, 0, 0, -1000},
       }},
      {.id = 2},
  };
  return out;
}

// Compares whole models, so a new record or load type needs an entry in both the deck and the
// hand-built model.
TEST(DeckLowering, BuildsTheSameModelAsRecordByRecord) {
  EXPECT_EQ(lowered(kEveryRecordDeck), every_record_model());
}

// A missing or empty axis gives 'y'. Otherwise the first character counts with its case kept, so
// `zed` gives 'z' and `Z` gives 'Z'. The accented letter takes two bytes in UTF-8 and must still
// come out as one code point.
TEST(DeckLowering, TaperAxisIsTheFirstCharacterAsWritten) {
  // axis_entry is pasted in just before the closing brace of the section, hence its leading comma.
  // The empty entry leaves the key out altogether.
  const struct {
    const char* axis_entry;
    char32_t axis;
  } cases[] = {{"", U'y'}, {", axis: ", U'y'}, {", axis: Z", U'Z'}, {", axis: zed", U'z'},
               {", axis: \"\u00e9\"", U'\u00e9'}};
  for (const auto& c : cases) {
    const m::Model model = lowered(std::string("option: plane\nsections: [{id: 1, kind: var_lin, "
                                               "props_or: {}, props_ex: {}") +
                                   c.axis_entry + "}]\n");
    // A refused deck yields a model without sections, so this must stop the test before
    // sections[0] is read.
    ASSERT_EQ(model.sections.size(), 1u) << c.axis_entry;
    // std::get throws if the section was lowered to another kind, which also fails the test.
    EXPECT_EQ(std::get<m::VarLin>(model.sections[0].kind).axis, c.axis) << c.axis_entry;
  }
}

// These decks hold nothing but the option, so they also show that the other blocks may be left
// out.
TEST(DeckLowering, OptionWordsInAnyCase) {
  EXPECT_EQ(lowered("option: Plane\n").option, m::AnalysisOption::Plane);
  EXPECT_EQ(lowered("option: GRILL\n").option, m::AnalysisOption::Grill);
  EXPECT_EQ(lowered("option: spatiale\n").option, m::AnalysisOption::Spatiale);
}

// Calls the word parser directly, so the error comes without the "model error: " prefix that
// load_yaml puts before it. Case is folded but blanks are not trimmed, which is why 'global ' is
// refused.
TEST(DeckLowering, LoadFrameWords) {
  EXPECT_EQ(ksn::io::parse_load_frame("GLO"), m::LoadFrame::Global);
  EXPECT_EQ(ksn::io::parse_load_frame("Local"), m::LoadFrame::Local);
  EXPECT_EQ(ksn::io::parse_load_frame("pro"), m::LoadFrame::Projected);
  EXPECT_EQ(ksn::io::parse_load_frame("global ").error(), "unknown load frame 'global '");
}

// One refused deck with the full text it must produce. The label becomes part of the test name, so
// it has to be unique in the table and use letters, digits and underscores.
struct LoweringFault {
  const char* label;
  std::string deck;
  std::string message;
};

class DeckLoweringFault : public ::testing::TestWithParam<LoweringFault> {};

// A deck that wrongly loads gives "loaded", which differs from the expected messages and so fails
// here too. The deck text is printed on a mismatch.
TEST_P(DeckLoweringFault, IsRefusedAsAModelError) {
  EXPECT_EQ(outcome(GetParam().deck), GetParam().message) << GetParam().deck;
}

// Returns the text without the "model error: " prefix, which the table entries add themselves.
std::string comb_env(const char* block) {
  return std::string("`") + block +
         "` is present in the YAML deck but the YAML front-end does not lower declarative "
         "COMB/ENV (use the programmatic API or a legacy deck); remove the block or leave it empty";
}

// The option is a parameter so that a bad option can be paired with a bad section to see which is
// reported.
std::string section_deck(const std::string& option, const std::string& section) {
  return "option: " + option + "\nsections: [" + section + "]\n";
}
// The bar names nodes, a section and a material that the deck does not define. That is fine here,
// since lowering does not follow references. `releases` brings its own brackets.
std::string bar_deck(const std::string& option, const std::string& releases) {
  return "option: " + option + "\nbars: [{id: 1, n1: 1, n2: 2, section: 1, material: 1, releases: " +
         releases + "}]\n";
}
std::string support_deck(const std::string& option, const std::string& support) {
  return "option: " + option + "\nsupports: [" + support + "]\n";
}
std::string load_deck(const std::string& load) {
  return "option: spatiale\nload_cases: [{id: 1, loads: [" + load + "]}]\n";
}

// Many entries also fix which fault wins when a deck has several. Reading comes before lowering,
// the option before the sections, combinations before envelopes whatever their order in the text,
// props_mi before props_ex, and a load's type before its target and its target before its frame.
// Messages quote words in lower case, so `Tapered` is reported as 'tapered'. Rotation indices
// count from dx = 0: under plane, [RZ_OR, RY_EX] passes its first word and stops at the second, ry
// being index 4.
const LoweringFault kLoweringFaults[] = {
    {"option_unknown", "option: planar\n", "model error: unknown option 'planar'"},
    {"option_leading_blank", "option: ' plane'\n", "model error: unknown option ' plane'"},
    {"option_null_spelling", "option: ~\n", "model error: unknown option '~'"},
    {"option_before_section", section_deck("plan", "{id: 1, kind: wrong}"),
     "model error: unknown option 'plan'"},
    {"combinations_number", "option: plane\ncombinations: 0\n", "model error: " + comb_env("combinations")},
    {"combinations_empty_string", "option: plane\ncombinations: ''\n", "model error: " + comb_env("combinations")},
    {"combinations_one_item", "option: plane\ncombinations: [1]\n", "model error: " + comb_env("combinations")},
    {"combinations_tagged_empty", "option: plane\ncombinations: !comb []\n", "model error: " + comb_env("combinations")},
    {"both_blocks", "option: plane\nenvelopes: [1]\ncombinations: {a: 1}\n", "model error: " + comb_env("combinations")},
    {"envelopes_filled", "option: plane\nenvelopes: {e: 1}\n", "model error: " + comb_env("envelopes")},
    {"section_kind", section_deck("plane", "{id: 4, kind: Tapered}"), "model error: section 4 unknown kind 'tapered'"},
    {"section_kind_empty", section_deck("plane", "{id: 4, kind: }"), "model error: section 4 unknown kind ''"},
    {"constant_without_props", section_deck("plane", "{id: 4, kind: constant, props_or: {}}"),
     "model error: section 4 constant requires props"},
    {"var_lin_without_or", section_deck("plane", "{id: 4, kind: var_lin, props: {}}"),
     "model error: section 4 var_lin requires props_or"},
    {"var_lin_without_ex", section_deck("plane", "{id: 4, kind: var_lin, props_or: {}}"),
     "model error: section 4 var_lin requires props_ex"},
    {"var_para_without_mi_and_ex", section_deck("plane", "{id: -4, kind: var_para, props_or: {}}"),
     "model error: section -4 var_para requires props_mi"},
    {"var_para_without_ex", section_deck("plane", "{id: 4, kind: var_para, props_or: {}, props_mi: {}}"),
     "model error: section 4 var_para requires props_ex"},
    {"release_unknown", bar_deck("spatiale", "[rz_mid]"), "model error: unknown release 'rz_mid'"},
    {"release_inactive_plane", bar_deck("plane", "[RZ_OR, RY_EX]"),
     "model error: release 'ry_ex' acts on rotation DOF index 4, which is inactive under Plane"},
    {"release_inactive_grill", bar_deck("grill", "[ry_or, rz_ex]"),
     "model error: release 'rz_ex' acts on rotation DOF index 5, which is inactive under Grill"},
    {"dof_unknown", support_deck("grill", "{node: 1, fixed: [DZ, RX, RY, uz]}"),
     "model error: unknown DOF 'uz'"},
    {"dof_inactive", support_deck("grill", "{node: 1, fixed: [dz, DX]}"),
     "model error: DOF 'dx' is inactive under Grill (only the option's active DOFs may be fixed)"},
    {"dof_inactive_plane", support_deck("plane", "{node: 1, fixed: [dx, rx]}"),
     "model error: DOF 'rx' is inactive under Plane (only the option's active DOFs may be fixed)"},
    {"elastic_diag_short", support_deck("spatiale", "{node: 7, elastic_diag: [1, 2, 3]}"),
     "model error: support node 7 elastic_diag needs 6 entries (dx,dy,dz,rx,ry,rz), got 3"},
    {"elastic_full_short", support_deck("spatiale", "{node: 7, elastic_full: [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20], elastic_diag: [1, 2, 3, 4, 5, 6]}"),
     "model error: support node 7 elastic_full needs 21 entries (column-packed lower triangle), got 20"},
    {"load_type_empty", load_deck("{type: }"), "model error: unsupported load type ''"},
    {"load_type_before_bar", load_deck("{type: Wind}"), "model error: unsupported load type 'wind'"},
    {"nodal_without_node", load_deck("{type: nodal_force, bar: 1}"), "model error: nodal_force requires 'node'"},
    {"support_disp_without_node", load_deck("{type: support_disp}"), "model error: support_disp requires 'node'"},
    {"alias_names_canonical_kind", load_deck("{type: DEFOR_UNI}"), "model error: imposed_strain requires 'bar'"},
    {"thermal_alias", load_deck("{type: thermal_gradient, node: 1}"), "model error: thermal requires 'bar'"},
    {"bar_before_frame", load_deck("{type: bar_uniform, frame: sideways}"), "model error: bar_uniform requires 'bar'"},
    {"frame_unknown", load_deck("{type: bar_uniform, bar: 1, frame: Sideways}"),
     "model error: unknown load frame 'sideways'"},
    {"frame_empty", load_deck("{type: bar_concentrated, bar: 1, frame: }"), "model error: unknown load frame ''"},
    {"field_not_read", load_deck("{type: bar_uniform, bar: 1, fz: -1, mx: 9}"),
     "model error: bar_uniform does not read 'mx' (its fields: 'bar', 'fx', 'fy', 'fz', 'frame')"},
    {"word_field_not_read", load_deck("{type: thermal_uniform, bar: 1, dt: 20, frame: local}"),
     "model error: thermal does not read 'frame' (its fields: 'bar', 'dt', 'gy', 'gz')"},
    {"node_on_a_bar_load", load_deck("{type: bar_concentrated, bar: 1, node: 2, at: 0.5}"),
     "model error: bar_concentrated does not read 'node' (its fields: 'bar', 'fx', 'fy', 'fz', 'frame', 'at')"},
    {"load_case_id_twice", "option: plane\nload_cases: [{id: 1}, {id: 2}, {id: 1, name: again}]\n",
     "model error: duplicate load case id 1"},
    {"load_case_negative_id_twice", "option: plane\nload_cases: [{id: -3}, {id: -3}]\n",
     "model error: duplicate load case id -3"},
    {"reading_before_lowering", "option: planar\nnodes: [{id: 1}]\n",
     "YAML parse error: nodes[0]: missing field `x` at line 2 column 9"},
};

std::string case_name(const ::testing::TestParamInfo<LoweringFault>& info) { return info.param.label; }
// The label completes the test name, as in
// Words/DeckLoweringFault.IsRefusedAsAModelError/option_unknown, which can be used as a filter to
// run one entry.
INSTANTIATE_TEST_SUITE_P(Words, DeckLoweringFault, ::testing::ValuesIn(kLoweringFaults), case_name);

// Null in its various spellings and an empty list or mapping count as empty. The fault table holds
// the other side of the line: 0, '' and a tagged `!comb []` are refused.
TEST(DeckLowering, EmptyDeclarativeBlocksPass) {
  for (const char* block : {"combinations:\n", "combinations: ~\n", "combinations: []\n",
                            "envelopes: {}\n", "envelopes: !!null null\n"}) {
    EXPECT_EQ(outcome(std::string("option: plane\n") + block), "loaded") << block;
  }
}

// Node id 1 appears twice, the load names a node 42 that does not exist, and load_yaml still
// succeeds. Duplicate load case ids are the exception, being refused during lowering.
TEST(DeckLowering, ModelRulesAreLeftToValidation) {
  // Dangling references, duplicate ids and out-of-range values lower as written.
  const m::Model model = lowered(R"(option: plane
nodes: [{id: 1, x: 0, y: 0, z: 0}, {id: 1, x: 1, y: 0, z: 0}]
materials: [{id: 1, E: 1, nu: 0.9}]
load_cases: [{id: 1, loads: [{type: nodal_force, node: 42}]}]
)");
  EXPECT_EQ(model.nodes.size(), 2u);
  EXPECT_EQ(model.materials[0].nu, 0.9);
  // Shows that the model is refused later, but not which of its faults validate() reports.
  EXPECT_FALSE(model.validate().has_value());
}

}  // namespace
