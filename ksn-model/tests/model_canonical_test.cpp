// Canonical debug text of model records, model and concrete fingerprints, model copies.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "ksn/model/canonical.hpp"
#include "ksn/model/model.hpp"

namespace ksn::model {
namespace {

// Reference FNV-1a, written out here so that the expected fingerprints do not come from
// the code under test.
std::uint64_t fnv1a(std::string_view bytes) {
  // These are the standard 64-bit FNV offset basis and, in the loop, the FNV prime. The
  // multiplication is meant to wrap modulo 2^64, which unsigned arithmetic guarantees.
  std::uint64_t h = 0xcbf29ce484222325ULL;
  // Reading bytes as unsigned matters for UTF-8 names: a negative char would be sign-extended and
  // flip the upper 56 bits of the hash as well.
  for (const unsigned char c : bytes) {
    // The XOR comes before the multiplication; the reverse order is plain FNV-1, with different
    // results.
    h ^= c;
    h *= 0x100000001b3ULL;
  }
  return h;
}

// Ends every block of the hashed text, the last one included. Being a std::string, it also lets
// the expressions below join literals with +.
const std::string kUs = "\x1f";

const char* const kSteelText =
    "Material { id: 1, name: None, e: 210000000000.0, nu: 0.3, rho: Some(7850.0), g_dyn: 9.81, "
    "alpha_temp: Some(1.2e-5) }";
const char* const kFixedText =
    "Support { node: 1, blocked: [true, true, true, true, true, true], kind: Rigid, rot_alpha: "
    "None }";
const char* const kSectionText =
    "Section { id: 2, name: None, kind: Constant(Props { sx: 0.01, sy: None, sz: Some(0.008), ix: "
    "2e-5, iy: 0.0001, iz: 8.333333333333333e-5, ipol: None, vy: None, wy: None, vz: None, wz: "
    "None, exty: None, extz: None }) }";
// Text of props1234(), shared by the tapered sections. Only the optional fields left unset print
// as None.
const char* const kProps1234 =
    "Props { sx: 1.0, sy: None, sz: None, ix: 2.0, iy: 3.0, iz: 4.0, ipol: None, vy: None, wy: "
    "None, vz: None, wz: None, exty: None, extz: None }";

// Positional initialisers: their order must follow the fields of the record, and the values must
// match kSteelText.
Material steel() { return Material{1, std::nullopt, 210e9, 0.3, 7850.0, 9.81, 1.2e-5}; }
Support fixed(Id node) { return Support{node, {true, true, true, true, true, true}, Rigid{}, {}}; }
Section rect_section() {
  // Sets just the fields that kSectionText shows with a value. iz sits just below 0.0001 and iy
  // exactly on it, so one prints with an exponent and the other without.
  Props p;
  p.sx = 0.01;
  p.sz = 0.008;
  p.ix = 2e-5;
  p.iy = 0.0001;
  p.iz = 8.333333333333333e-5;
  return Section{2, std::nullopt, Constant{p}};
}
Props props1234() {
  Props p;
  p.sx = 1.0;
  p.ix = 2.0;
  p.iy = 3.0;
  p.iz = 4.0;
  return p;
}

// A cantilever with one record of every hashed kind, plus a load case and a warping
// section that must not enter the fingerprint.
Model cantilever() {
  Model m;
  m.nodes = {Node{1, {0.0, 0.0, 0.0}}, Node{2, {3.0, 0.0, -0.5}}};
  // Positional again: id 7, nodes 1 and 2, section 2, material 1. The id differs from the other
  // numbers so that it cannot be mistaken for one of them in the text.
  Bar bar{7, 1, 2, 2, 1};
  bar.beta = 0.25;
  bar.releases.ry_ex = true;
  // Only one end gets an eccentricity and a release, so the expected text would show the two ends
  // being swapped.
  bar.ecc_ex = Vec3{0.0, 0.1, 0.0};
  bar.soil = SoilProps{1e6, 2e6, 3e6, 0.0};
  bar.soil_zones = {SoilZone{{5.0, 0.0, 0.0, 0.0}, 1.5}, SoilZone{{6.0, 0.0, 0.0, 0.0}, 3.0}};
  m.bars = {bar};
  m.sections = {rect_section(), Section{3, "var", VarLin{props1234(), props1234(), U'z'}}};
  m.materials = {steel()};
  ElasticDiag springs;
  // Two of the six entries are set, first and last, so the text must show None for the four
  // between and keep each value in its place.
  springs.k[0] = 1e6;
  springs.k[5] = -2.5;
  m.supports = {fixed(1), Support{2, {}, springs, 0.5}};
  m.cables = {CableElement{1, 1, 2, 3.0, 1e8, 0.5}};
  // This and the warping section below are what the fingerprint test removes to show that the hash
  // does not change.
  m.load_cases = {LoadCase{1, "dead", {SelfWeight{}, Nodal{.node = 2, .fz = -10.0}}}};
  m.warping_sections = {WarpingSection{2, 1e-6, 0.0}};
  return m;
}

const std::string kCantileverNodes =
    "[Node { id: 1, pos: Vec3 { x: 0.0, y: 0.0, z: 0.0 } }, Node { id: 2, pos: Vec3 { x: 3.0, y: "
    "0.0, z: -0.5 } }]";
// A soil zone prints as a bare pair, the properties and then a number, without the name SoilZone
// or any field name. The single soil record is optional and wrapped in Some.
const std::string kCantileverBars =
    "[Bar { id: 7, n1: 1, n2: 2, section: 2, material: 1, beta: 0.25, releases: EndReleases { "
    "ry_or: false, rz_or: false, ry_ex: true, rz_ex: false }, ecc_or: None, ecc_ex: Some(Vec3 { "
    "x: 0.0, y: 0.1, z: 0.0 }), soil: Some(SoilProps { kfx: 1000000.0, kfy: 2000000.0, kfz: "
    "3000000.0, kmx: 0.0 }), soil_zones: [(SoilProps { kfx: 5.0, kfy: 0.0, kfz: 0.0, kmx: 0.0 }, "
    "1.5), (SoilProps { kfx: 6.0, kfy: 0.0, kfz: 0.0, kmx: 0.0 }, 3.0)] }]";
const std::string kCantileverSections = std::string("[") + kSectionText +
                                        ", Section { id: 3, name: Some(\"var\"), kind: VarLin { "
                                        "or: " + kProps1234 + ", ex: " + kProps1234 +
                                        ", axis: 'z' } }]";
const std::string kCantileverMaterials = std::string("[") + kSteelText + "]";
const std::string kCantileverSupports =
    std::string("[") + kFixedText +
    ", Support { node: 2, blocked: [false, false, false, false, false, false], kind: "
    "ElasticDiag([Some(1000000.0), None, None, None, None, Some(-2.5)]), rot_alpha: Some(0.5) }]";
const std::string kCantileverCables = "[CableElement { id: 1, n1: 1, n2: 2, l0: 3.0, ea: 100000000.0, w: 0.5 }]";

TEST(CanonicalText, ReproducesTheDocumentedRecordTexts) {
  EXPECT_EQ(canonical_text(steel()), kSteelText);
  EXPECT_EQ(canonical_text(fixed(1)), kFixedText);
  EXPECT_EQ(canonical_text(rect_section()), kSectionText);
  // An empty initialiser for the position must still print all three coordinates as 0.0.
  EXPECT_EQ(canonical_text(std::vector<Node>{Node{1, {}}}),
            "[Node { id: 1, pos: Vec3 { x: 0.0, y: 0.0, z: 0.0 } }]");
  EXPECT_EQ(canonical_text(std::vector<Bar>{}), "[]");
}

TEST(CanonicalText, PrintsEveryListOfTheCantileverInFieldOrder) {
  const Model m = cantilever();
  EXPECT_EQ(canonical_text(m.option), "Spatiale");
  EXPECT_EQ(canonical_text(m.nodes), kCantileverNodes);
  EXPECT_EQ(canonical_text(m.bars), kCantileverBars);
  EXPECT_EQ(canonical_text(m.sections), kCantileverSections);
  EXPECT_EQ(canonical_text(m.materials), kCantileverMaterials);
  EXPECT_EQ(canonical_text(m.supports), kCantileverSupports);
  EXPECT_EQ(canonical_text(m.cables), kCantileverCables);
}

TEST(CanonicalText, PrintsTheRemainingVariants) {
  EXPECT_EQ(canonical_text(SectionKind{VarPara{props1234(), props1234(), props1234()}}),
            std::string("VarPara { or: ") + kProps1234 + ", mi: " + kProps1234 +
                ", ex: " + kProps1234 + " }");
  Unilateral decol;
  decol.sign[2] = 1.0;
  EXPECT_EQ(canonical_text(SupportKind{decol}),
            "Unilateral([None, None, Some(1.0), None, None, None])");
  // Here the entries are plain numbers: untouched ones print as 0.0, unlike the None of the
  // diagonal and unilateral kinds. The indices 0, 6 and 20 cover the first, an inner and the last
  // of the 21 places.
  ElasticFull full;
  full.k[0] = 1.0;
  full.k[6] = 2.0;
  full.k[20] = -3.0;
  EXPECT_EQ(canonical_text(SupportKind{full}),
            "ElasticFull([1.0, 0.0, 0.0, 0.0, 0.0, 0.0, 2.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, "
            "0.0, 0.0, 0.0, 0.0, 0.0, 0.0, -3.0])");
  EXPECT_EQ(canonical_text(AnalysisOption::Plane), "Plane");
  EXPECT_EQ(canonical_text(AnalysisOption::Grill), "Grill");
  EXPECT_EQ(canonical_text(Node{-3, {}}), "Node { id: -3, pos: Vec3 { x: 0.0, y: 0.0, z: 0.0 } }");
}

TEST(CanonicalText, PrintsRealsAtTheNotationBoundaries) {
  // The largest double below 0.0001. It already needs an exponent, while 0.0001 does not; at the
  // upper side 9999999999999998.0 is the last double before 1e16, where the exponent returns.
  const double below = std::nextafter(0.0001, 0.0);
  EXPECT_EQ(canonical_text(Vec3{0.0001, 9999999999999998.0, 1e16}),
            "Vec3 { x: 0.0001, y: 9999999999999998.0, z: 1e16 }");
  EXPECT_EQ(canonical_text(Vec3{below, std::numeric_limits<double>::quiet_NaN(),
                                -std::numeric_limits<double>::infinity()}),
            "Vec3 { x: 9.999999999999999e-5, y: NaN, z: -inf }");
  Material m = steel();
  // Negative zero compares equal to zero but keeps its sign in the text, so the two also hash
  // differently.
  m.nu = -0.0;
  EXPECT_NE(canonical_text(m).find("nu: -0.0,"), std::string::npos);
}

TEST(CanonicalText, EscapesNamesAndAxisCharacters) {
  // A combining accent is escaped as a code point while the ready-made accented letter stays as it
  // is, and an invalid byte becomes U+FFFD. The string with an embedded NUL is given its length,
  // 8, because construction from the bare literal would stop at the NUL.
  const struct {
    std::string name;
    std::string text;
  } names[] = {
      {"a\"b", R"(Some("a\"b"))"},
      {"back\\slash", R"(Some("back\\slash"))"},
      {std::string("t\tr\rn\nz\0", 8), R"(Some("t\tr\rn\nz\0"))"},
      {"it's \xc3\xa9t\xc3\xa9", "Some(\"it's \xc3\xa9t\xc3\xa9\")"},
      {"e\xcc\x81", R"(Some("e\u{301}"))"},
      {"\x01\x7f", R"(Some("\u{1}\u{7f}"))"},
      {"bad\xff", "Some(\"bad\xef\xbf\xbd\")"},
  };
  for (const auto& c : names) {
    Material m = steel();
    m.name = c.name;
    EXPECT_EQ(canonical_text(m), std::string("Material { id: 1, name: ") + c.text +
                                     ", e: 210000000000.0, nu: 0.3, rho: Some(7850.0), g_dyn: "
                                     "9.81, alpha_temp: Some(1.2e-5) }")
        << c.text;
  }
  // Quotes swap roles compared with names: inside a character the single quote is escaped and the
  // double quote is not.
  const struct {
    char32_t axis;
    std::string text;
  } axes[] = {{U'y', "'y'"}, {U'\'', R"('\'')"}, {U'"', "'\"'"}, {U'\\', R"('\\')"},
              {U'\u0301', R"('\u{301}')"}};
  for (const auto& c : axes) {
    const std::string text = canonical_text(SectionKind{VarLin{Props{}, Props{}, c.axis}});
    const std::string tail = ", axis: " + c.text + " }";
    // The axis is the last field, so only the end of the text is compared. This check keeps the
    // subtraction in the next line from wrapping below zero.
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
  }
}

TEST(AnalysisOptionKeyword, MatchesAfterAsciiLowercasing) {
  // Case is ignored, but the word must match whole: a leading space, an extra letter or an empty
  // word gives no option.
  const struct {
    std::string_view word;
    std::optional<AnalysisOption> option;
  } cases[] = {
      {"plane", AnalysisOption::Plane},  {"GRILL", AnalysisOption::Grill},
      {"SpAtIaLe", AnalysisOption::Spatiale}, {"planes", std::nullopt},
      {" plane", std::nullopt},          {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(analysis_option_from_keyword(c.word), c.option) << c.word;
  // The printed keyword of each option must be readable again as that same option.
  for (const auto option : {AnalysisOption::Plane, AnalysisOption::Grill, AnalysisOption::Spatiale}) {
    EXPECT_EQ(analysis_option_from_keyword(keyword(option)), option);
  }
}

TEST(ModelFingerprint, EmptyModelHashesTheOptionAndSixEmptyLists) {
  for (const auto& [option, name] :
       {std::pair{AnalysisOption::Plane, "Plane"}, std::pair{AnalysisOption::Grill, "Grill"},
        std::pair{AnalysisOption::Spatiale, "Spatiale"}}) {
    Model m;
    m.option = option;
    std::string blocks = name + kUs;
    // Six lists follow the option: nodes, bars, sections, materials, supports and cables. Empty
    // ones still contribute their brackets and separator, so seven separators are hashed in total.
    for (int k = 0; k < 6; ++k) blocks += "[]" + kUs;
    EXPECT_EQ(model_fingerprint(m), fnv1a(blocks)) << name;
  }
}

TEST(ModelFingerprint, CantileverHashesItsSevenBlocks) {
  // Sanity of the reference hash against the published FNV-1a test vector.
  ASSERT_EQ(fnv1a("a"), 0xaf63dc4c8601ec8cULL);
  // The order of the blocks is part of the fingerprint; exchanging two lists would change the hash
  // even with the same records.
  const std::string blocks = "Spatiale" + kUs + kCantileverNodes + kUs + kCantileverBars + kUs +
                             kCantileverSections + kUs + kCantileverMaterials + kUs +
                             kCantileverSupports + kUs + kCantileverCables + kUs;
  EXPECT_EQ(model_fingerprint(cantilever()), fnv1a(blocks));
}

TEST(ModelFingerprint, IgnoresLoadsAndWarpingButSeesEveryHashedField) {
  const Model base = cantilever();
  const std::uint64_t h = model_fingerprint(base);

  Model other_loads = base;
  other_loads.load_cases.clear();
  other_loads.warping_sections.clear();
  EXPECT_EQ(model_fingerprint(other_loads), h);

  Model renamed = base;
  renamed.materials[0].name = "S355";
  EXPECT_NE(model_fingerprint(renamed), h);
  Model section_renamed = base;
  // Differs only in letter case from "var", so names must be hashed exactly as written.
  section_renamed.sections[1].name = "Var";
  EXPECT_NE(model_fingerprint(section_renamed), h);
  Model moved = base;
  // The literal rounds to the double next to -0.5, so the smallest possible move of the node must
  // already change the hash. This relies on reals being printed with enough digits to tell
  // neighbours apart.
  moved.nodes[1].pos.z = -0.50000000000000011;
  EXPECT_NE(model_fingerprint(moved), h);
  Model plane = base;
  plane.option = AnalysisOption::Plane;
  EXPECT_NE(model_fingerprint(plane), h);
}

TEST(ConcreteFingerprint, HashesTheRecordTextWithoutSeparator) {
  // Changes five fields and leaves the rest alone, so the expected text also fixes the default
  // values, such as 80.0 for rh and 20.0 for theta_max.
  TimeDependentConcrete c;
  c.code = ConcreteCode::Ec2Bhp1;
  c.fck = 35.0;
  c.cement = CementClass::Rapid;
  c.material = 4;
  c.tensile_creep = false;
  const std::string text =
      "TimeDependentConcrete { code: Ec2Bhp1, fck: 35.0, cement: Rapid, rh: 80.0, h0: 200.0, rm: "
      "0.0, ts: 7.0, km: 1.0, rho_s: 0.0, n: 0.0, jb: 0.0, jp: 0.0, theta_max: 20.0, tpa: 0.0, w: "
      "0.0, c: 0.0, ag: 0.0, material: Some(4), linear_creep: true, tensile_creep: false }";
  EXPECT_EQ(canonical_text(c), text);
  EXPECT_EQ(concrete_fingerprint(c), fnv1a(text));
  // The first 58 characters end inside the cement name; they cover the defaults of the fields that
  // were overridden above.
  EXPECT_EQ(canonical_text(TimeDependentConcrete{}).substr(0, 58),
            "TimeDependentConcrete { code: Ec2, fck: 0.0, cement: Norma");
}

TEST(ModelCopies, DeepCopyIsEqualAndIndependent) {
  const Model source = cantilever();
  Model copy = source.deep_copy();
  EXPECT_EQ(copy, source);
  // The three edits reach storage at different depths: a name inside an optional, a list inside a
  // bar and a list inside a load case. A copy sharing any of these would change the source too.
  copy.sections[1].name->append("!");
  copy.bars[0].soil_zones.pop_back();
  copy.load_cases[0].loads.clear();
  EXPECT_EQ(*source.sections[1].name, "var");
  EXPECT_EQ(source.bars[0].soil_zones.size(), 2u);
  EXPECT_EQ(source.load_cases[0].loads.size(), 2u);
}

TEST(ModelCopies, WithoutLoadsDropsOnlyTheLoadCases) {
  const Model source = cantilever();
  const Model bare = source.without_loads();
  EXPECT_TRUE(bare.load_cases.empty());
  Model expected = source;
  // The warping sections stay in the expected model, so removing them along with the loads would
  // fail the comparison.
  expected.load_cases.clear();
  EXPECT_EQ(bare, expected);
  EXPECT_EQ(model_fingerprint(bare), model_fingerprint(source));
  // With no loads left to drop, the call must amount to a plain copy.
  EXPECT_EQ(bare.without_loads(), bare.deep_copy());
}

TEST(ModelFingerprint, EmptyModelsOfEachOption) {
  struct Case {
    AnalysisOption option;
    std::uint64_t fingerprint;
  };
  // Literal values, independent of the hash helper and the block strings above: a format change
  // mirrored in those would still be caught here.
  for (const Case& c : {Case{AnalysisOption::Spatiale, 0xa8cee0fdb488ad49}, Case{AnalysisOption::Plane, 0x765de9ec716b4404},
                        Case{AnalysisOption::Grill, 0x5b8a70aab001e36e}}) {
    Model m;
    m.option = c.option;
    EXPECT_EQ(model_fingerprint(m), c.fingerprint);
  }
}

}  // namespace
}  // namespace ksn::model
