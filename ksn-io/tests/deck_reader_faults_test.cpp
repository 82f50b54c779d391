// Deck texts the reader refuses, each with the exact message a user reads: what was
// found, what was expected, the path of the value and its position.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "ksn/io/deck_reader.hpp"

namespace {

// Feeds faulty deck texts to read_model_dto and compares the whole message, so a change in
// wording, path or position fails a test. Nothing is lowered here: the faults come from YAML
// syntax, from scalar types and from the shape of the records. Four tables, for the document,
// scalars, records and free values, drive one parameterised test through outcome(), which turns
// success into "read" and failure into its message. The key lists and the deck builder above the
// tables supply the parts that several entries share.
std::string outcome(std::string_view deck) {
  auto read = ksn::io::read_model_dto(deck);
  return read ? std::string("read") : read.error().message();
}

// The order of the keys is part of the message, so a key added to the reader must be added here in
// the same place. These strings must stay above the tables: namespace-scope objects in one source
// file are initialised from top to bottom, and the tables copy from them while being built.
const std::string kRootKeys =
    "one of `option`, `units`, `materials`, `sections`, `nodes`, `bars`, `supports`, "
    "`cable_elements`, `load_cases`, `study`, `combinations`, `envelopes`";
// One list serves loads of every type, so the reader accepts `mx` on a bar_uniform. It is the
// lowering that refuses a field the load type does not read.
const std::string kLoadKeys =
    "one of `type`, `node`, `bar`, `fx`, `fy`, `fz`, `mx`, `my`, `mz`, `frame`, `dx`, `dy`, "
    "`dz`, `rx`, `ry`, `rz`, `dt`, `gy`, `gz`, `gx`, `at`, `w1`, `w2`, `wmid`, `eps_x`, "
    "`kappa_x`, `kappa_y`, `kappa_z`, `x1`, `x2`, `e1`, `e2`, `jump`, `vy`, `vz`";
const std::string kPropsKeys =
    "one of `sx`, `sy`, `sz`, `ix`, `iy`, `iz`, `ipol`, `vy`, `wy`, `vz`, `wz`, `exty`, `extz`";

// The label ends up in the test name, so it must be unique within its table and limited to
// letters, digits and underscores. The message is compared in full, position included.
struct FaultCase {
  const char* label;
  std::string deck;
  std::string message;
};

// Keeps the tested value at a known column. In the second line `nodes: [{id: ` takes 13
// characters, so the id starts at column 14, and with a one-character id the x value starts at
// column 20. A longer id would push x to the right, so entries that test x pass "1".
std::string node_deck(std::string_view id, std::string_view x) {
  return "option: plane\nnodes: [{id: " + std::string(id) + ", x: " + std::string(x) +
         ", y: 0, z: 0}]\n";
}

class DeckFault : public ::testing::TestWithParam<FaultCase> {};

// A deck that is wrongly accepted gives "read", which matches no expected message. The deck is
// printed because the label alone rarely explains a mismatch.
TEST_P(DeckFault, IsRefusedWithItsMessage) {
  EXPECT_EQ(outcome(GetParam().deck), GetParam().message) << GetParam().deck;
}

// clang-format off
const FaultCase kDocumentFaults[] = {
    {"empty_text", "", "missing field `option`"},
    {"comment_only", "# nothing here\n", "missing field `option` at line 2 column 1"},
    {"no_option_at_text_start", "nodes: []\n", "missing field `option`"},
    {"no_option_after_comment", "# deck\nnodes: []\n", "missing field `option` at line 2 column 1"},
    {"root_sequence", "- option\n", "invalid type: sequence, expected struct ModelDto"},
    {"root_null", "~\n", "invalid type: unit value, expected struct ModelDto"},
    {"root_key_case", "Option: plane\n", "unknown field `Option`, expected " + kRootKeys},
    {"root_duplicate", "option: plane\noption: grill\n", "duplicate field `option`"},
    {"root_key_sequence", "option: plane\n? [a]\n: 1\n",
     "invalid type: sequence, expected field identifier at line 2 column 3"},
    {"second_document", "option: plane\n---\n",
     "deserializing from YAML containing more than one document is not supported"},
    {"second_document_broken", "option: plane\n--- {a: [\n",
     "deserializing from YAML containing more than one document is not supported"},
    {"unknown_anchor", "option: plane\nnodes: [*n]\n", "unknown anchor at line 2 column 9"},
    {"anchor_defined_later", "option: plane\nnodes: [*n]\nunits: &n 1\n",
     "unknown anchor at line 2 column 9"},
    {"tab_indentation", "option: plane\nnodes:\n\t- 1\n",
     "found character that cannot start any token at line 3 column 1, while scanning for the "
     "next token"},
    {"unclosed_flow_sequence", "option: plane\nunits: [1, 2\n",
     "did not find expected ',' or ']' at line 3 column 1, while parsing a flow sequence at "
     "line 2 column 8"},
    {"invalid_utf8_in_memory_text", "option: plane\nunits: \xff\n",
     "invalid leading UTF-8 octet at position 21"},
    {"document_marker_only", "---\n", "missing field `option` at line 2 column 1"},
    {"stray_bracket", "option: plane\n]\n",
     "did not find expected key at line 2 column 1, while parsing a block mapping"},
    {"content_fault_before_syntax_error", "option: plane\nnodes: ~\nunits: [\n",
     "nodes: invalid type: unit value, expected a sequence at line 2 column 8"},
    {"option_not_a_word", "option: [a]\n",
     "option: invalid type: sequence, expected a string at line 1 column 9"},
};

// Shows how a plain scalar is typed before the field sees it. `007` and `0X1F` are strings and
// `1e3` is a float shown as `1000.0`, so none of them passes as an id. 9223372036854775808 is
// 2^63, one above the i64 maximum but still within u64; from 2^64 on the message adds "as u128",
// and below the i64 minimum "as i128". `0x10` is the integer 16 and is refused for x, although a
// decimal `0` is accepted. An empty value is placed just after its colon: in x_empty `x` stands in
// column 5, so the message says column 7.
const FaultCase kScalarFaults[] = {
    {"id_fraction", node_deck("1.0", "0"),
     "nodes[0].id: invalid type: floating point `1.0`, expected i64 at line 2 column 14"},
    {"id_quoted", node_deck("'1'", "0"),
     "nodes[0].id: invalid type: string \"1\", expected i64 at line 2 column 14"},
    {"id_leading_zero", node_deck("007", "0"),
     "nodes[0].id: invalid type: string \"007\", expected i64 at line 2 column 14"},
    {"id_upper_hex_prefix", node_deck("0X1F", "0"),
     "nodes[0].id: invalid type: string \"0X1F\", expected i64 at line 2 column 14"},
    {"id_exponent", node_deck("1e3", "0"),
     "nodes[0].id: invalid type: floating point `1000.0`, expected i64 at line 2 column 14"},
    {"id_above_i64", node_deck("9223372036854775808", "0"),
     "nodes[0].id: invalid type: integer `9223372036854775808`, expected i64 at line 2 column 14"},
    {"id_below_i64", node_deck("-9223372036854775809", "0"),
     "nodes[0].id: invalid type: integer `-9223372036854775809` as i128, expected i64 at line 2 "
     "column 14"},
    {"id_beyond_u64", node_deck("18446744073709551616", "0"),
     "nodes[0].id: invalid type: integer `18446744073709551616` as u128, expected i64 at line 2 "
     "column 14"},
    {"id_int_tag_misfit", node_deck("!!int x", "0"),
     "nodes[0].id: invalid value: string \"x\", expected an integer at line 2 column 14"},
    {"id_escaped_text", node_deck(R"("a\"b\\c\td")", "0"),
     R"(nodes[0].id: invalid type: string "a\"b\\c\td", expected i64 at line 2 column 14)"},
    {"id_literal_block_keeps_its_newline", "option: plane\nnodes:\n  - id: !!int |\n      5\n",
     "nodes[0].id: invalid value: string \"5\\n\", expected an integer at line 3 column 9"},
    {"id_nan", node_deck(".nan", "0"),
     "nodes[0].id: invalid type: floating point `NaN`, expected i64 at line 2 column 14"},
    {"id_unprintable_characters", node_deck(R"("\u200b\x01\u00e9")", "0"),
     "nodes[0].id: invalid type: string \"\\u{200b}\\u{1}\u00e9\", expected i64 at line 2 column 14"},
    {"x_hex", node_deck("1", "0x10"),
     "nodes[0].x: invalid type: integer `16`, expected f64 at line 2 column 20"},
    {"x_quoted", node_deck("1", "'1.5'"),
     "nodes[0].x: invalid type: string \"1.5\", expected f64 at line 2 column 20"},
    {"x_overflow", node_deck("1", "1e400"),
     "nodes[0].x: invalid type: string \"1e400\", expected f64 at line 2 column 20"},
    {"x_yaml11_boolean", node_deck("1", "yes"),
     "nodes[0].x: invalid type: string \"yes\", expected f64 at line 2 column 20"},
    {"x_boolean", node_deck("1", "true"),
     "nodes[0].x: invalid type: boolean `true`, expected f64 at line 2 column 20"},
    {"x_null", node_deck("1", "~"),
     "nodes[0].x: invalid type: unit value, expected f64 at line 2 column 20"},
    {"x_float_tag_misfit", node_deck("1", "!!float abc"),
     "nodes[0].x: invalid value: string \"abc\", expected a float at line 2 column 20"},
    {"x_empty", "option: plane\nnodes:\n  - id: 1\n    x:\n    y: 0\n    z: 0\n",
     "nodes[0].x: invalid type: unit value, expected f64 at line 4 column 7"},
    {"divisions_negative", "option: plane\nstudy: [{bar: 1, divisions: -1}]\n",
     "study[0].divisions: invalid type: integer `-1`, expected usize at line 2 column 29"},
    {"divisions_fraction", "option: plane\nstudy: [{bar: 1, divisions: 2.0}]\n",
     "study[0].divisions: invalid type: floating point `2.0`, expected usize at line 2 column 29"},
    {"name_null_tag_misfit", "option: plane\nmaterials: [{id: 1, name: !!null x, E: 1}]\n",
     "materials[0].name: invalid value: string \"x\", expected null at line 2 column 27"},
    {"material_nu_null", "option: plane\nmaterials: [{id: 1, E: 1, nu: ~}]\n",
     "materials[0].nu: invalid type: unit value, expected f64 at line 2 column 31"},
};

// An unknown key is reported at the key itself, a missing or duplicate one at the start of its
// record: in the node entries `w` is at column 29 and the mapping at column 9. A bare `-` reads as
// a record without keys and so lacks its first required field, while an explicit `~` is a wrong
// type. Arrays of fixed length word the two misfits differently, as ecc_short and ecc_long show. A
// merge key `<<` is not expanded, and a key given through an alias is resolved but appears as `?`
// in the path.
const FaultCase kRecordFaults[] = {
    {"node_unknown_key", "option: plane\nnodes: [{id: 1, x: 0, y: 0, w: 1}]\n",
     "nodes[0]: unknown field `w`, expected one of `id`, `x`, `y`, `z` at line 2 column 29"},
    {"node_missing_key", "option: plane\nnodes: [{id: 1, x: 0, y: 0}]\n",
     "nodes[0]: missing field `z` at line 2 column 9"},
    {"node_duplicate_key", "option: plane\nnodes: [{id: 1, id: 2, x: 0, y: 0, z: 0}]\n",
     "nodes[0]: duplicate field `id` at line 2 column 9"},
    {"node_merge_key", "option: plane\nunits: &base {id: 1, x: 0, y: 0, z: 0}\nnodes:\n  - <<: *base\n",
     "nodes[0]: unknown field `<<`, expected one of `id`, `x`, `y`, `z` at line 4 column 5"},
    {"value_of_alias_key", "option: plane\nunits: &k id\nnodes:\n  - *k : 1.5\n",
     "nodes[0].?: invalid type: floating point `1.5`, expected i64 at line 4 column 10"},
    {"list_null", "option: plane\nnodes: ~\n",
     "nodes: invalid type: unit value, expected a sequence at line 2 column 8"},
    {"list_mapping", "option: plane\nnodes: {}\n",
     "nodes: invalid type: map, expected a sequence at line 2 column 8"},
    {"bar_empty_item", "option: plane\nbars:\n  -\n", "bars[0]: missing field `id` at line 3 column 4"},
    {"bar_null_item", "option: plane\nbars: [~]\n",
     "bars[0]: invalid type: unit value, expected struct BarDto at line 2 column 8"},
    {"bar_missing_section", "option: plane\nbars: [{id: 1, n1: 1, n2: 2}]\n",
     "bars[0]: missing field `section` at line 2 column 8"},
    {"ecc_short", "option: plane\nbars: [{id: 1, n1: 1, n2: 2, section: 1, material: 1, ecc_or: [1, 2]}]\n",
     "bars[0].ecc_or: invalid length 2, expected an array of length 3 at line 2 column 63"},
    {"ecc_long", "option: plane\nbars: [{id: 1, n1: 1, n2: 2, section: 1, material: 1, ecc_or: [1, 2, 3, 4]}]\n",
     "bars[0].ecc_or: invalid length 4, expected sequence of 3 elements at line 2 column 63"},
    {"ecc_item_word", "option: plane\nbars: [{id: 1, n1: 1, n2: 2, section: 1, material: 1, ecc_or: [1, x, 3]}]\n",
     "bars[0].ecc_or[1]: invalid type: string \"x\", expected f64 at line 2 column 67"},
    {"soil_as_mapping", "option: plane\nbars: [{id: 1, n1: 1, n2: 2, section: 1, material: 1, soil: {kfx: 1}}]\n",
     "bars[0].soil: invalid type: map, expected an array of length 4 at line 2 column 61"},
    {"soil_zone_short", "option: plane\nbars: [{id: 1, n1: 1, n2: 2, section: 1, material: 1, soil_zones: [[1, 2, 3, 4]]}]\n",
     "bars[0].soil_zones[0]: invalid length 4, expected an array of length 5 at line 2 column 68"},
    {"soil_zone_empty_item",
     "option: plane\nbars:\n  - id: 1\n    n1: 1\n    n2: 2\n    section: 1\n    material: 1\n"
     "    soil_zones:\n      -\n",
     "bars[0].soil_zones[0]: invalid length 0, expected an array of length 5 at line 9 column 8"},
    {"releases_null", "option: plane\nbars: [{id: 1, n1: 1, n2: 2, section: 1, material: 1, releases: ~}]\n",
     "bars[0].releases: invalid type: unit value, expected a sequence at line 2 column 65"},
    {"load_null_item", "option: plane\nload_cases: [{id: 1, loads: [~]}]\n",
     "load_cases[0].loads[0]: invalid type: unit value, expected struct LoadDto at line 2 column 30"},
    {"load_empty_item", "option: plane\nload_cases:\n  - id: 1\n    loads:\n      -\n",
     "load_cases[0].loads[0]: missing field `type` at line 5 column 8"},
    {"load_key_case", "option: plane\nload_cases: [{id: 1, loads: [{type: nodal_force, FX: 1}]}]\n",
     "load_cases[0].loads[0]: unknown field `FX`, expected " + kLoadKeys + " at line 2 column 50"},
    {"material_lower_e", "option: plane\nmaterials: [{id: 1, e: 1}]\n",
     "materials[0]: unknown field `e`, expected one of `id`, `name`, `E`, `nu`, `rho`, `g_dyn`, "
     "`alpha_temp` at line 2 column 21"},
    {"props_sequence", "option: plane\nsections: [{id: 1, kind: constant, props: [1]}]\n",
     "sections[0].props: invalid type: sequence, expected struct PropsDto at line 2 column 43"},
    {"props_key_case", "option: plane\nsections: [{id: 1, kind: constant, props: {Sx: 1}}]\n",
     "sections[0].props: unknown field `Sx`, expected " + kPropsKeys + " at line 2 column 44"},
    {"fixed_nested", "option: plane\nsupports: [{node: 1, fixed: [[dx]]}]\n",
     "supports[0].fixed[0]: invalid type: sequence, expected a string at line 2 column 30"},
    {"fixed_single_word", "option: plane\nsupports: [{node: 1, fixed: dx}]\n",
     "supports[0].fixed: invalid type: string \"dx\", expected a sequence at line 2 column 29"},
    {"spring_word", "option: plane\nsupports: [{node: 1, elastic_diag: [a]}]\n",
     "supports[0].elastic_diag[0]: invalid type: string \"a\", expected f64 at line 2 column 37"},
    {"support_empty_item", "option: plane\nsupports:\n  -\n",
     "supports[0]: missing field `node` at line 3 column 4"},
    {"cable_missing_l0", "option: plane\ncable_elements: [{id: 1, n1: 1, n2: 2}]\n",
     "cable_elements[0]: missing field `l0` at line 2 column 18"},
};

// `units` may hold any YAML value, yet its mappings must not repeat a key. Keys are compared by
// value after typing, not by spelling: 0 and -0 collide, as do `~` and `null`, `true` and `True`,
// and two equal sequences. The position is that of the mapping, not of the second key. Even here
// an integer has to fit 64 bits, so 99999999999999999999, which is above 2^64, is refused.
const FaultCase kFreeValueFaults[] = {
    {"duplicate_string_key", "option: plane\nunits: {a: 1, a: 2}\n",
     "units: duplicate entry with key \"a\" at line 2 column 8"},
    {"duplicate_integer_key", "option: plane\nunits: {1: a, 1: b}\n",
     "units: duplicate entry with key 1 at line 2 column 8"},
    {"duplicate_signed_zero_key", "option: plane\nunits: {0: a, -0: b}\n",
     "units: duplicate entry with key 0 at line 2 column 8"},
    {"duplicate_null_key", "option: plane\nunits: {~: a, null: b}\n",
     "units: duplicate entry with null key at line 2 column 8"},
    {"duplicate_boolean_key", "option: plane\nunits: {true: a, True: b}\n",
     "units: duplicate entry with key `true` at line 2 column 8"},
    {"duplicate_sequence_key", "option: plane\nunits: {? [1] : a, ? [1] : b}\n",
     "units: duplicate entry in YAML map at line 2 column 8"},
    {"nested_duplicate", "option: plane\nunits:\n  a: {x: 1, x: 2}\n",
     "units.a: duplicate entry with key \"x\" at line 3 column 6"},
    {"integer_beyond_64_bits", "option: plane\nunits: 99999999999999999999\n",
     "units: invalid type: integer `99999999999999999999` as u128, expected any YAML value at "
     "line 2 column 8"},
    {"bool_tag_misfit", "option: plane\nunits: !!bool yes\n",
     "units: invalid value: string \"yes\", expected a boolean at line 2 column 8"},
};
// clang-format on

std::string case_name(const ::testing::TestParamInfo<FaultCase>& info) { return info.param.label; }

INSTANTIATE_TEST_SUITE_P(Document, DeckFault, ::testing::ValuesIn(kDocumentFaults), case_name);
// The prefix keeps the tables apart in test names, as in
// Scalar/DeckFault.IsRefusedWithItsMessage/id_fraction. A new table runs only once it has such a
// line of its own.
INSTANTIATE_TEST_SUITE_P(Scalar, DeckFault, ::testing::ValuesIn(kScalarFaults), case_name);
// For an empty list item the expected position is the column just after the dash. In
// soil_zone_empty_item the dash stands in column 7, so the message says column 8, and the item
// counts as a sequence of length 0.
INSTANTIATE_TEST_SUITE_P(Record, DeckFault, ::testing::ValuesIn(kRecordFaults), case_name);
// The tag case belongs here because a plain `yes` is just a string, which a free value would take.
// It is the `!!bool` tag that makes it a fault.
INSTANTIATE_TEST_SUITE_P(FreeValue, DeckFault, ::testing::ValuesIn(kFreeValueFaults), case_name);

}  // namespace
