// The deck's JSON Schema document: layout, member order, per-record properties and
// required lists, forms, defaults, word lists and texts.
#include "ksn/io/deck_schema.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

/// The lines of the member `"name": {` opened at `indent` spaces, up to its closing brace.
std::vector<std::string> block(const std::vector<std::string>& lines, const std::string& name,
                               std::size_t indent) {
  const std::string pad(indent, ' ');
  const std::string open = pad + "\"" + name + "\": {";
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] != open) continue;
    std::vector<std::string> out;
    for (std::size_t j = i; j < lines.size(); ++j) {
      out.push_back(lines[j]);
      if (j > i && (lines[j] == pad + "}" || lines[j] == pad + "},")) return out;
    }
  }
  return {};
}

/// Member names standing at exactly `indent` spaces inside `lines`.
std::vector<std::string> keys_at(const std::vector<std::string>& lines, std::size_t indent) {
  std::vector<std::string> out;
  for (const auto& l : lines) {
    if (l.size() > indent + 1 && l.compare(0, indent, std::string(indent, ' ')) == 0 &&
        l[indent] == '"' && l.find("\": ") != std::string::npos)
      out.push_back(l.substr(indent + 1, l.find("\": ") - indent - 1));
  }
  return out;
}

/// The strings of the array member `"name": [` standing at `indent` spaces.
std::vector<std::string> array_at(const std::vector<std::string>& lines, const std::string& name,
                                  std::size_t indent) {
  const std::string open = std::string(indent, ' ') + "\"" + name + "\": [";
  std::vector<std::string> out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] != open) continue;
    for (std::size_t j = i + 1; j < lines.size() && lines[j].find(']') == std::string::npos; ++j) {
      const auto a = lines[j].find('"');
      out.push_back(lines[j].substr(a + 1, lines[j].rfind('"') - a - 1));
    }
    break;
  }
  return out;
}

std::vector<std::string> split(const std::string& words) {
  std::vector<std::string> out;
  std::istringstream in(words);
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

TEST(Schema, IsStableAndEndsWithOneLineFeed) {
  const std::string a = ksn::io::deck_schema_json();
  EXPECT_EQ(a, ksn::io::deck_schema_json());
  ASSERT_TRUE(a.ends_with("\n  }\n}\n"));
  EXPECT_FALSE(a.ends_with("\n\n"));
  EXPECT_EQ(a.find('\r'), std::string::npos);
  EXPECT_EQ(a.find(" \n"), std::string::npos);
  EXPECT_TRUE(
      a.starts_with("{\n  \"$schema\": \"https://json-schema.org/draft/2020-12/schema\",\n"
                    "  \"title\": \"kestrane model (MVP subset)\",\n"
                    "  \"description\": \"Declarative YAML model format for the kestrane "
                    "linear-static MVP. "));
}

TEST(Schema, RootMembersAndDefinitionsInOrder) {
  const auto lines = lines_of(ksn::io::deck_schema_json());
  EXPECT_EQ(keys_at(lines, 2), split("$schema title description type properties "
                                     "additionalProperties required $defs"));
  EXPECT_EQ(keys_at(block(lines, "$defs", 2), 4),
            split("BarDto CableElementDto LoadCaseDto LoadDto MaterialDto NodeDto PropsDto "
                  "SectionDto StudySectionDto SupportDto"));
  EXPECT_EQ(array_at(lines, "required", 2), split("option"));
}

TEST(Schema, PropertiesInByteOrderAndRequiredInFieldOrder) {
  const struct {
    const char* record;
    const char* properties;
    const char* required;
  } cases[] = {
      {"BarDto", "beta ecc_ex ecc_or id material n1 n2 releases section soil soil_zones",
       "id n1 n2 section material"},
      {"CableElementDto", "ea id l0 n1 n2 w", "id n1 n2 l0 ea"},
      {"LoadCaseDto", "id loads name", "id"},
      {"LoadDto",
       "at bar dt dx dy dz e1 e2 eps_x frame fx fy fz gx gy gz jump kappa_x kappa_y kappa_z mx "
       "my mz node rx ry rz type vy vz w1 w2 wmid x1 x2",
       "type"},
      {"MaterialDto", "E alpha_temp g_dyn id name nu rho", "id E"},
      {"NodeDto", "id x y z", "id x y z"},
      {"PropsDto", "exty extz ipol ix iy iz sx sy sz vy vz wy wz", ""},
      {"SectionDto", "axis id kind name props props_ex props_mi props_or", "id kind"},
      {"StudySectionDto", "abs bar divisions name rel", "bar"},
      {"SupportDto", "elastic_diag elastic_full fixed node rot_alpha", "node"},
  };
  const auto lines = lines_of(ksn::io::deck_schema_json());
  for (const auto& c : cases) {
    const auto def = block(lines, c.record, 4);
    ASSERT_FALSE(def.empty()) << c.record;
    const bool described = std::string(c.record) == "CableElementDto" || std::string(c.record) == "StudySectionDto" ||
                           std::string(c.record) == "LoadDto" || std::string(c.record) == "SupportDto";
    const bool required = *c.required != '\0';
    std::string members = described ? "description " : "";
    members += "type properties additionalProperties";
    if (required) members += " required";
    EXPECT_EQ(keys_at(def, 6), split(members)) << c.record;
    EXPECT_EQ(keys_at(block(def, "properties", 6), 8), split(c.properties)) << c.record;
    EXPECT_EQ(array_at(def, "required", 6), split(c.required)) << c.record;
  }
}

TEST(Schema, FieldFormsPrintAsDocumented) {
  const auto lines = lines_of(ksn::io::deck_schema_json());
  const auto field = [&](const char* record, const char* name) {
    std::string out;
    for (const auto& l : block(block(lines_of(ksn::io::deck_schema_json()), record, 4), name, 8))
      out += l + "\n";
    return out;
  };
  EXPECT_EQ(field("BarDto", "soil"),
            "        \"soil\": {\n"
            "          \"description\": \"Winkler soil moduli `[kfx, kfy, kfz, kmx]` (local "
            "axes).\",\n"
            "          \"type\": [\n"
            "            \"array\",\n"
            "            \"null\"\n"
            "          ],\n"
            "          \"default\": null,\n"
            "          \"items\": {\n"
            "            \"type\": \"number\",\n"
            "            \"format\": \"double\"\n"
            "          },\n"
            "          \"maxItems\": 4,\n"
            "          \"minItems\": 4\n"
            "        },\n");
  EXPECT_EQ(field("SectionDto", "props_mi"),
            "        \"props_mi\": {\n"
            "          \"anyOf\": [\n"
            "            {\n"
            "              \"$ref\": \"#/$defs/PropsDto\"\n"
            "            },\n"
            "            {\n"
            "              \"type\": \"null\"\n"
            "            }\n"
            "          ]\n"
            "        },\n");
  EXPECT_EQ(field("StudySectionDto", "divisions"),
            "        \"divisions\": {\n"
            "          \"type\": [\n"
            "            \"integer\",\n"
            "            \"null\"\n"
            "          ],\n"
            "          \"format\": \"uint\",\n"
            "          \"default\": null,\n"
            "          \"minimum\": 0\n"
            "        },\n");
  EXPECT_EQ(field("BarDto", "soil_zones").substr(field("BarDto", "soil_zones").find("\"type\"")),
            "\"type\": \"array\",\n"
            "          \"default\": [],\n"
            "          \"items\": {\n"
            "            \"type\": \"array\",\n"
            "            \"items\": {\n"
            "              \"type\": \"number\",\n"
            "              \"format\": \"double\"\n"
            "            },\n"
            "            \"maxItems\": 5,\n"
            "            \"minItems\": 5\n"
            "          }\n"
            "        }\n");
  const auto elastic = block(block(lines, "SupportDto", 4), "elastic_full", 8);
  EXPECT_EQ(keys_at(elastic, 10), split("description type default items maxItems minItems"));
  EXPECT_NE(std::find(elastic.begin(), elastic.end(), "          \"maxItems\": 21,"),
            elastic.end());
  EXPECT_EQ(keys_at(block(block(lines, "SupportDto", 4), "fixed", 8), 10),
            split("type default items"));

  // Fields of any content: a description and a null default, nothing else.
  for (const char* name : {"units", "combinations", "envelopes"})
    EXPECT_EQ(keys_at(block(block(lines, "properties", 2), name, 4), 6),
              split("description default"))
        << name;
}

TEST(Schema, DefaultsAndWordLists) {
  const std::string s = ksn::io::deck_schema_json();
  const auto lines = lines_of(s);
  const auto member = [&](const char* record, const char* field, const char* line) {
    const auto b = block(block(lines, record, 4), field, 8);
    return std::find(b.begin(), b.end(), std::string(line)) != b.end();
  };
  EXPECT_TRUE(member("MaterialDto", "nu", "          \"default\": 0.2"));
  EXPECT_TRUE(member("MaterialDto", "g_dyn", "          \"default\": 9.81"));
  EXPECT_TRUE(member("LoadDto", "x2", "          \"default\": 1.0"));
  EXPECT_TRUE(member("LoadDto", "x1", "          \"default\": 0.0"));
  EXPECT_TRUE(member("LoadDto", "frame", "          \"default\": \"global\","));
  EXPECT_TRUE(member("BarDto", "releases", "          \"default\": [],"));
  EXPECT_TRUE(member("SectionDto", "axis", "          \"default\": null"));
  EXPECT_FALSE(member("SectionDto", "kind", "          \"default\": null"));
  EXPECT_EQ(array_at(block(block(lines, "LoadDto", 4), "frame", 8), "enum", 10),
            split("global glo local loc projected pro"));
  EXPECT_EQ(array_at(block(block(lines, "SectionDto", 4), "kind", 8), "enum", 10),
            split("constant var_lin var_para"));
  EXPECT_EQ(array_at(block(block(lines, "properties", 2), "option", 4), "enum", 6),
            split("plane grill spatiale"));
  EXPECT_TRUE(keys_at(block(block(lines, "LoadDto", 4), "type", 8), 10) == split("type"));

  // Escaped quotes and line breaks; non-ASCII characters written as they are.
  EXPECT_NE(s.find("which local dimension varies, `\\\"y\\\"` or `\\\"z\\\"`"), std::string::npos);
  EXPECT_NE(s.find("selects the\\nabscissa mode:\\n```yaml\\nstudy:\\n  - bar: 1"),
            std::string::npos);
  EXPECT_NE(s.find("relative abscissae \xce\xbe\xe2\x88\x88[0,1]"), std::string::npos);
  EXPECT_EQ(s.find("\\u"), std::string::npos);
}

}  // namespace
