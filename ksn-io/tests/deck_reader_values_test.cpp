// What the deck reader holds for texts it accepts: scalar spellings, defaults of absent
// fields, optional fields, aliases and free values.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "ksn/io/deck_reader.hpp"

namespace {

using ksn::io::ModelDto;
using ksn::io::YamlValue;

ModelDto read_ok(const std::string& deck) {
  auto read = ksn::io::read_model_dto(deck);
  EXPECT_TRUE(read.has_value()) << deck << "\n=> " << (read ? "" : read.error().message());
  return read ? *read : ModelDto{};
}

ModelDto node_deck(const std::string& id, const std::string& x) {
  return read_ok("option: plane\nnodes: [{id: " + id + ", x: " + x + ", y: 0, z: 0}]\n");
}

TEST(DeckValues, IntegerSpellings) {
  const struct {
    const char* text;
    std::int64_t value;
  } cases[] = {
      {"0x1F", 31},  {"-0x1F", -31}, {"0o17", 15}, {"0b101", 5}, {"+7", 7}, {"-0", 0},
      {"!!str 12", 12},  // a plain scalar reads as an integer whatever its tag
      {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
      {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
  };
  for (const auto& c : cases) {
    const ModelDto d = node_deck(c.text, "0");
    ASSERT_EQ(d.nodes.size(), 1u) << c.text;
    EXPECT_EQ(d.nodes[0].id, c.value) << c.text;
  }
}

TEST(DeckValues, NumberSpellings) {
  const struct {
    const char* text;
    double value;
  } cases[] = {
      {"3", 3.0},     {"-1.5e-3", -1.5e-3}, {".5", 0.5},   {"1.", 1.0},
      {"+2E2", 200.0}, {"1e-400", 0.0},     {"007", 7.0},  {"!!float 2", 2.0},
      {"+.inf", std::numeric_limits<double>::infinity()},
      {"-.Inf", -std::numeric_limits<double>::infinity()},
  };
  for (const auto& c : cases) {
    const ModelDto d = node_deck("1", c.text);
    ASSERT_EQ(d.nodes.size(), 1u) << c.text;
    EXPECT_EQ(d.nodes[0].x, c.value) << c.text;
  }
  EXPECT_TRUE(std::isnan(node_deck("1", ".NaN").nodes[0].x));
}

TEST(DeckValues, AbsentFieldsTakeTheirDefaults) {
  const ModelDto d = read_ok(R"(option: plane
materials: [{id: 1, E: 3.0e10}]
bars: [{id: 1, n1: 1, n2: 2, section: 1, material: 1}]
supports: [{node: 1}]
cable_elements: [{id: 1, n1: 1, n2: 2, l0: 10, ea: 1e8}]
load_cases: [{id: 1, loads: [{type: nodal_force}]}]
sections: [{id: 1, kind: constant}]
)");
  ASSERT_EQ(d.materials.size(), 1u);
  EXPECT_EQ(d.materials[0], (ksn::io::MaterialDto{.id = 1, .E = 3.0e10, .nu = 0.2, .g_dyn = 9.81}));
  EXPECT_EQ(d.bars[0], (ksn::io::BarDto{.id = 1, .n1 = 1, .n2 = 2, .section = 1, .material = 1}));
  EXPECT_EQ(d.supports[0], (ksn::io::SupportDto{.node = 1}));
  EXPECT_EQ(d.cable_elements[0].w, 0.0);
  const ksn::io::LoadDto& load = d.load_cases[0].loads[0];
  EXPECT_EQ(load.frame, "global");
  EXPECT_EQ(load.x2, 1.0);
  EXPECT_EQ(load.gz, 0.0);  // not the -9.81 of a programmatic self weight
  EXPECT_FALSE(load.node.has_value());
  EXPECT_FALSE(d.sections[0].props.has_value());
  EXPECT_FALSE(d.units.has_value());
  EXPECT_TRUE(d.study.empty());
}

TEST(DeckValues, DefaultsApplyOnlyToAbsentKeys) {
  const ModelDto d = read_ok(R"(option: plane
load_cases:
  - id: 1
    name: ~
    loads:
      - type:
        frame:
  - id: 2
    name: '~'
  - id: 3
    name: 12
study:
  - {bar: 1, rel: }
  - {bar: 1, rel: [], divisions: ~}
  - {bar: 1, divisions: 8, name: !!str ~}
)");
  EXPECT_FALSE(d.load_cases[0].name.has_value());
  EXPECT_EQ(d.load_cases[0].loads[0].type, "");
  EXPECT_EQ(d.load_cases[0].loads[0].frame, "");
  EXPECT_EQ(d.load_cases[1].name, "~");
  EXPECT_EQ(d.load_cases[2].name, "12");
  EXPECT_FALSE(d.study[0].rel.has_value());
  ASSERT_TRUE(d.study[1].rel.has_value());
  EXPECT_TRUE(d.study[1].rel->empty());
  EXPECT_FALSE(d.study[1].divisions.has_value());
  EXPECT_EQ(d.study[2].divisions, 8u);
  EXPECT_EQ(d.study[2].name, "~");  // a tagged null spelling is a value
}

TEST(DeckValues, PropertySetsPresentOrAbsent) {
  const ModelDto d = read_ok(R"(option: plane
sections:
  - {id: 1, kind: constant, props: {}}
  - {id: 2, kind: constant, props: !!map }
  - {id: 3, kind: constant, props: ~}
  - {id: 4, kind: constant, props: {sx: 0.5, iy: 2}}
)");
  EXPECT_EQ(d.sections[0].props, ksn::io::PropsDto{});
  EXPECT_EQ(d.sections[1].props, ksn::io::PropsDto{});
  EXPECT_FALSE(d.sections[2].props.has_value());
  EXPECT_EQ(d.sections[3].props, (ksn::io::PropsDto{.sx = 0.5, .iy = 2.0}));
}

TEST(DeckValues, AliasReadsACopyOfItsAnchor) {
  const ModelDto d = read_ok(R"(option: plane
nodes:
  - &n {id: 1, x: 0, y: 0, z: 2.5}
  - *n
load_cases:
  - {id: 1, loads: &loads [{type: self_weight, gz: -9.81}]}
  - {id: 2, loads: *loads}
)");
  ASSERT_EQ(d.nodes.size(), 2u);
  EXPECT_EQ(d.nodes[0], d.nodes[1]);
  EXPECT_EQ(d.load_cases[0].loads, d.load_cases[1].loads);
}

TEST(DeckValues, FreeValuesKeepTheirShape) {
  const ModelDto d = read_ok(R"(option: plane
units:
  length: m
  n: 5
  neg: -2
  f: 1.5
  t: True
  nul: ~
  s: '5'
  lz: 007
  tagged: !unit kN
  list: [1, a]
combinations: []
envelopes: {}
)");
  ASSERT_TRUE(d.units.has_value());
  const auto& map = std::get<ksn::io::YamlMapping>(d.units->value);
  ASSERT_EQ(map.size(), 10u);
  const auto str = [](const char* s) { return YamlValue{std::string(s)}; };
  EXPECT_EQ(map[0].first, str("length"));
  EXPECT_EQ(map[0].second, str("m"));
  EXPECT_EQ(map[1].second, YamlValue{std::uint64_t{5}});
  EXPECT_EQ(map[2].second, YamlValue{std::int64_t{-2}});
  EXPECT_EQ(map[3].second, YamlValue{1.5});
  EXPECT_EQ(map[4].second, YamlValue{true});
  EXPECT_TRUE(map[5].second.is_null());
  EXPECT_EQ(map[6].second, str("5"));
  EXPECT_EQ(map[7].second, str("007"));
  const auto& tagged = std::get<ksn::io::YamlTagged>(map[8].second.value);
  EXPECT_EQ(tagged.tag, "unit");
  EXPECT_EQ(*tagged.value, str("kN"));
  EXPECT_EQ(map[9].second,
            (YamlValue{ksn::io::YamlSequence{YamlValue{std::uint64_t{1}}, str("a")}}));
  EXPECT_EQ(d.combinations, YamlValue{ksn::io::YamlSequence{}});
  EXPECT_EQ(d.envelopes, YamlValue{ksn::io::YamlMapping{}});
}

TEST(DeckValues, DocumentMarkersAndBlockStyles) {
  const ModelDto d = read_ok("%YAML 1.2\n---\noption: >-\n  spatiale\nnodes:\n- id: 1\n  x: 0\n  y: 0\n  z: 0\n...\n# end\n");
  EXPECT_EQ(d.option, "spatiale");
  EXPECT_EQ(d.nodes.size(), 1u);
}

}  // namespace
