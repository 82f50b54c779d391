// The field tables of the eleven deck records, in record order.
#include "ksn/io/deck_fields.hpp"

#include <string_view>

namespace ksn::io {
namespace {

using F = FieldForm;

constexpr FieldSpec required(std::string_view name, FieldForm form) {
  return {.name = name, .form = form, .required = true};
}
constexpr FieldSpec number(std::string_view name, double fallback) {
  return {.name = name, .form = F::Number, .default_kind = DefaultKind::Number,
          .default_number = fallback};
}
constexpr FieldSpec nullable(std::string_view name, FieldForm form, std::size_t length = 0) {
  return {.name = name, .form = form, .nullable = true, .default_kind = DefaultKind::Null,
          .length = length};
}
constexpr FieldSpec described(FieldSpec field, std::string_view text) {
  field.description = text;
  return field;
}
constexpr FieldSpec record_list(std::string_view name, const RecordSpec& record) {
  return {.name = name, .form = F::RecordList, .record = &record};
}

// --- PropsDto -------------------------------------------------------------------------
constexpr FieldSpec kPropsFields[] = {
    nullable("sx", F::Number),   nullable("sy", F::Number),   nullable("sz", F::Number),
    nullable("ix", F::Number),   nullable("iy", F::Number),   nullable("iz", F::Number),
    nullable("ipol", F::Number), nullable("vy", F::Number),   nullable("wy", F::Number),
    nullable("vz", F::Number),   nullable("wz", F::Number),   nullable("exty", F::Number),
    nullable("extz", F::Number),
};
constexpr RecordSpec kProps{"PropsDto", {}, {}, kPropsFields};

// --- NodeDto --------------------------------------------------------------------------
constexpr FieldSpec kNodeFields[] = {
    required("id", F::Integer),
    required("x", F::Number),
    required("y", F::Number),
    required("z", F::Number),
};
constexpr RecordSpec kNode{"NodeDto", {}, {}, kNodeFields};

// --- MaterialDto ----------------------------------------------------------------------
constexpr FieldSpec kMaterialFields[] = {
    required("id", F::Integer),      nullable("name", F::Word),
    required("E", F::Number),        number("nu", 0.2),
    nullable("rho", F::Number),      number("g_dyn", 9.81),
    nullable("alpha_temp", F::Number),
};
constexpr RecordSpec kMaterial{"MaterialDto", {}, {}, kMaterialFields};

// --- SectionDto -----------------------------------------------------------------------
constexpr std::string_view kKindWords[] = {"constant", "var_lin", "var_para"};
constexpr FieldSpec props_field(std::string_view name) {
  return {.name = name, .form = F::Record, .nullable = true, .record = &kProps};
}
constexpr FieldSpec kSectionFields[] = {
    required("id", F::Integer),
    nullable("name", F::Word),
    {.name = "kind",
     .form = F::Word,
     .required = true,
     .description =
         "Section kind: `constant`, `var_lin` (linear taper), or `var_para` (parabolic taper). "
         "The\nschema validates the canonical lowercase form; the loader also accepts "
         "uppercase variants.",
     .words = kKindWords},
    props_field("props"),
    props_field("props_or"),
    props_field("props_mi"),
    props_field("props_ex"),
    described(nullable("axis", F::Word),
              "`var_lin` only: which local dimension varies, `\"y\"` or `\"z\"` (default "
              "`\"y\"`). The inertia bending\nacross the varying dimension (its *height*) "
              "interpolates as degree-3 \u2014 cube of linearly-interpolated\ncube roots of the "
              "end inertias \u2014 the other linearly (CCS \u00a72.5): `y` \u21d2 `iz` cubic, "
              "`z` \u21d2 `iy` cubic."),
};
constexpr RecordSpec kSection{"SectionDto", {}, {}, kSectionFields};

// --- BarDto ---------------------------------------------------------------------------
constexpr FieldSpec kBarFields[] = {
    required("id", F::Integer),
    required("n1", F::Integer),
    required("n2", F::Integer),
    required("section", F::Integer),
    required("material", F::Integer),
    number("beta", 0.0),
    {.name = "releases", .form = F::WordList, .default_kind = DefaultKind::EmptyList},
    nullable("ecc_or", F::Vector, 3),
    nullable("ecc_ex", F::Vector, 3),
    described(nullable("soil", F::Vector, 4),
              "Winkler soil moduli `[kfx, kfy, kfz, kmx]` (local axes)."),
    {.name = "soil_zones",
     .form = F::VectorList,
     .default_kind = DefaultKind::EmptyList,
     .description =
         "Per-zone Winkler soil: each entry is `[kfx, kfy, kfz, kmx, x_end]` with "
         "`x_end` the absolute\nabscissa of the zone's far edge (ascending; the last should "
         "equal the bar length). Takes precedence\nover `soil`.",
     .length = 5},
};
constexpr RecordSpec kBar{"BarDto", {}, {}, kBarFields};

// --- SupportDto -----------------------------------------------------------------------
constexpr FieldSpec kSupportFields[] = {
    required("node", F::Integer),
    {.name = "fixed", .form = F::WordList, .default_kind = DefaultKind::EmptyList},
    described(nullable("elastic_diag", F::NumberList, 6),
              "Diagonal elastic stiffness per global DOF \u2014 exactly 6 entries "
              "`[kdx,kdy,kdz,krx,kry,krz]`."),
    described(nullable("elastic_full", F::NumberList, 21),
              "Coupled elastic support: the symmetric 6x6 stiffness as its "
              "**column-packed lower triangle**\n`[K00, K10..K50, K11, K21..K51, K22, ..., "
              "K55]` (21 entries), in the node's support frame. The spring\nDOFs must be left "
              "free (not in `fixed`)."),
    nullable("rot_alpha", F::Number),
};
constexpr RecordSpec kSupport{
    "SupportDto", {},
    "One support: blocked DOFs (`fixed`), springs (`elastic_diag` or `elastic_full`), or both in "
    "one entry\n(a pin with a rotational spring). Compression-only (unilateral) bearings and "
    "support yield caps are not\nheld by a deck, and any other key is refused: give them through "
    "the Python API\n(`Model.unilateral_support`, `Model.solve_uplift`).",
    kSupportFields};

// --- CableElementDto ------------------------------------------------------------------
constexpr FieldSpec kCableFields[] = {
    required("id", F::Integer), required("n1", F::Integer), required("n2", F::Integer),
    required("l0", F::Number),  required("ea", F::Number),  number("w", 0.0),
};
constexpr RecordSpec kCable{
    "CableElementDto", {},
    "A catenary cable element: anchors `n1`/`n2` (node ids), unstrained length `l0` (> 0),\n"
    "axial rigidity `ea` (> 0), weight per unit unstrained length `w` (>= 0, global -Z;\n"
    "element data \u2014 always active in the cable driver, not a load).",
    kCableFields};

// --- LoadDto --------------------------------------------------------------------------
constexpr std::string_view kFrameWords[] = {"global", "glo", "local", "loc", "projected", "pro"};
constexpr FieldSpec kLoadFields[] = {
    required("type", F::Word),
    nullable("node", F::Integer),
    nullable("bar", F::Integer),
    number("fx", 0.0),
    number("fy", 0.0),
    number("fz", 0.0),
    number("mx", 0.0),
    number("my", 0.0),
    number("mz", 0.0),
    {.name = "frame",
     .form = F::Word,
     .default_kind = DefaultKind::Word,
     .default_word = "global",
     .description =
         "Load frame for distributed/concentrated bar loads: `global`/`glo`, `local`/`loc`, "
         "or\n`projected`/`pro`. The schema validates the canonical lowercase form; the "
         "loader also\naccepts uppercase variants (e.g. `GLO`).",
     .words = kFrameWords},
    nullable("dx", F::Number),
    nullable("dy", F::Number),
    nullable("dz", F::Number),
    nullable("rx", F::Number),
    nullable("ry", F::Number),
    nullable("rz", F::Number),
    number("dt", 0.0),
    described(number("gy", 0.0), "`thermal`: gradient dT/dy; `self_weight`: gravity along global Y."),
    described(number("gz", 0.0),
              "`thermal`: gradient dT/dz; `self_weight`: gravity along global Z, -9.81 when "
              "absent (the default\n0.0 is the thermal one); a plane deck has no Z and refuses it "
              "(give `gy` and `gz: 0`)."),
    described(number("gx", 0.0), "`self_weight`: gravity along global X."),
    number("at", 0.0),
    nullable("w1", F::Vector, 3),
    nullable("w2", F::Vector, 3),
    nullable("wmid", F::Vector, 3),
    number("eps_x", 0.0),
    number("kappa_x", 0.0),
    number("kappa_y", 0.0),
    number("kappa_z", 0.0),
    number("x1", 0.0),
    number("x2", 1.0),
    nullable("e1", F::Vector, 4),
    nullable("e2", F::Vector, 4),
    nullable("jump", F::Vector, 4),
    number("vy", 0.0),
    number("vz", 0.0),
};
constexpr RecordSpec kLoad{
    "LoadDto", {},
    "One load; each `type` reads only its own fields, and a value written in a field its type "
    "does not\nread is refused, naming the field and the type.",
    kLoadFields};

// --- LoadCaseDto ----------------------------------------------------------------------
constexpr FieldSpec kLoadCaseFields[] = {
    required("id", F::Integer),
    nullable("name", F::Word),
    record_list("loads", kLoad),
};
constexpr RecordSpec kLoadCase{"LoadCaseDto", {}, {}, kLoadCaseFields};

// --- StudySectionDto ------------------------------------------------------------------
constexpr FieldSpec kStudyFields[] = {
    required("bar", F::Integer),       nullable("name", F::Word),
    nullable("divisions", F::Count),   nullable("rel", F::NumberList),
    nullable("abs", F::NumberList),
};
constexpr RecordSpec kStudy{
    "StudySectionDto", {},
    "A study-section block (legacy ETUDE/SUP/SEUL). Exactly one of `divisions` / `rel` / "
    "`abs` selects the\nabscissa mode:\n```yaml\nstudy:\n  - bar: 1\n    name: span        # "
    "optional label\n    divisions: 8      # PAS-style: 8 equal segments \u21d2 9 sections\n  - "
    "bar: 2\n    rel: [0.0, 0.5, 1.0]   # explicit relative abscissae \u03be\u2208[0,1]\n  - bar: "
    "3\n    abs: [0.0, 2.5]        # explicit distances from the origin end\n```",
    kStudyFields};

// --- ModelDto -------------------------------------------------------------------------
constexpr std::string_view kOptionWords[] = {"plane", "grill", "spatiale"};
constexpr FieldSpec free_value(std::string_view name, std::string_view text) {
  return described(nullable(name, F::AnyValue), text);
}
constexpr FieldSpec kModelFields[] = {
    {.name = "option",
     .form = F::Word,
     .required = true,
     .description = "Analysis option fixing the active DOF set (one of "
                    "`plane`/`grill`/`spatiale`). The schema\nvalidates the canonical lowercase "
                    "form; the loader also accepts uppercase variants.",
     .words = kOptionWords},
    free_value("units", "Documentation only: never read, converts nothing. Give every number in "
                        "one consistent\nset of units (SI: m, N, Pa, kg; the self-weight default "
                        "-9.81 is m/s\u00b2); accepts arbitrary content."),
    record_list("materials", kMaterial),
    record_list("sections", kSection),
    record_list("nodes", kNode),
    record_list("bars", kBar),
    record_list("supports", kSupport),
    described(record_list("cable_elements", kCable),
              "Catenary cable elements. Consumed ONLY by the "
              "geometric-NL\ndriver `solve_cable_static` (Python binding); every "
              "linear/iterative solve \u2014 including\nthe YAML/CLI `solve_static` runner "
              "\u2014 hard-rejects a cable-carrying model with a typed\nmessage routing the user "
              "to the cable driver."),
    record_list("load_cases", kLoadCase),
    record_list("study", kStudy),
    free_value("combinations", "Not held by a deck: absent, null, `[]` or `{}` only; any content "
                               "is refused. Combine the\nsolved cases through the Python API "
                               "(`Results.combine`)."),
    free_value("envelopes", "Not held by a deck: absent, null, `[]` or `{}` only; any content is "
                            "refused. Envelope the\nsolved cases through the Python API "
                            "(`Results.envelope`)."),
};
constexpr RecordSpec kModel{
    "ModelDto", "kestrane model (MVP subset)",
    "Declarative YAML model format for the kestrane linear-static MVP. Generated from the "
    "front-end DTOs of the `ksn-io` package (served by `model_schema_json`); it describes the "
    "YAML deck, not the internal IR. A deck holds the model of one linear-static solve: "
    "materials, sections, nodes, bars, supports (fixed DOFs and springs), load cases and study "
    "sections; combinations, envelopes and compression-only bearings are not held by a deck "
    "(a filled `combinations` or `envelopes` block and any unknown key are refused) and go "
    "through the Python API. Enumerated string fields (option, kind, frame) are "
    "validated in their canonical lowercase form; the loader additionally accepts uppercase "
    "variants. Regenerate with the `dump-schema` example when the DTOs change.",
    kModelFields};

}  // namespace

const RecordSpec& model_dto_spec() { return kModel; }
const RecordSpec& node_dto_spec() { return kNode; }
const RecordSpec& bar_dto_spec() { return kBar; }
const RecordSpec& section_dto_spec() { return kSection; }
const RecordSpec& props_dto_spec() { return kProps; }
const RecordSpec& material_dto_spec() { return kMaterial; }
const RecordSpec& support_dto_spec() { return kSupport; }
const RecordSpec& cable_element_dto_spec() { return kCable; }
const RecordSpec& load_case_dto_spec() { return kLoadCase; }
const RecordSpec& load_dto_spec() { return kLoad; }
const RecordSpec& study_section_dto_spec() { return kStudy; }

}  // namespace ksn::io
