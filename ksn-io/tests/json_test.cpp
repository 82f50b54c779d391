// The JSON data-file writer and reader: exact text layout and number forms, the record
// forms, and every refusal with its message and position.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "ksn/io/json_reader.hpp"
#include "ksn/io/json_records.hpp"
#include "ksn/io/json_writer.hpp"

namespace {

using ksn::io::JsonError;
using ksn::io::JsonReader;
using ksn::io::JsonWriter;
using ksn::io::Provenance;

std::string number_text(double v) {
  JsonWriter w;
  w.begin_array();
  w.number(v);
  w.end_array();
  const std::string t = w.take();
  return t.substr(4, t.size() - 6);  // strip "[\n  " and "\n]"
}

TEST(JsonWriter, LaysOutNestedContainersWithTwoSpaceIndent) {
  JsonWriter w;
  w.begin_object();
  ksn::io::write_schema_version_field(w, 1);
  ksn::io::write_provenance_field(w, {"kestrane", ""});
  w.key("list");
  w.begin_array();
  w.integer(-7);
  w.begin_object();
  w.key("flag");
  w.boolean(true);
  w.end_object();
  w.begin_array();
  w.end_array();
  w.end_array();
  w.key("empty");
  w.begin_object();
  w.end_object();
  w.end_object();
  EXPECT_EQ(w.take(),
            "{\n"
            "  \"schema_version\": 1,\n"
            "  \"provenance\": {\n"
            "    \"generator\": \"kestrane\",\n"
            "    \"note\": \"\"\n"
            "  },\n"
            "  \"list\": [\n"
            "    -7,\n"
            "    {\n"
            "      \"flag\": true\n"
            "    },\n"
            "    []\n"
            "  ],\n"
            "  \"empty\": {}\n"
            "}");
}

TEST(JsonWriter, WritesDoublesInShortestDataFileForm) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {1.0, "1.0"},
      {250.0, "250.0"},
      {250000.0, "250000.0"},
      {12340000000.0, "12340000000.0"},
      {1e15, "1000000000000000.0"},
      {1e16, "1e+16"},
      {1.5e16, "1.5e+16"},
      {0.1, "0.1"},
      {12.34, "12.34"},
      {-0.5, "-0.5"},
      {0.001234, "0.001234"},
      {0.00001, "0.00001"},
      {0.000001, "1e-6"},
      {1.5e-7, "1.5e-7"},
      {1.234e-7, "1.234e-7"},
      {5e-324, "5e-324"},
      {-2.5e300, "-2.5e+300"},
      {nan, "null"},
      {inf, "null"},
      {-inf, "null"},
  };
  for (const auto& c : cases) EXPECT_EQ(number_text(c.value), c.text) << c.text;
}

TEST(JsonWriter, EscapesQuotesBackslashesAndControlBytesOnly) {
  std::string out;
  ksn::io::append_json_string(out, std::string("q\"b\\t\tn\nr\rf\fB\b\x01\x1f\x7f\xc3\xa9", 19));
  EXPECT_EQ(out, "\"q\\\"b\\\\t\\tn\\nr\\rf\\fB\\b\\u0001\\u001f\x7f\xc3\xa9\"");
}

TEST(JsonWriter, RefusesMisuse) {
  JsonWriter w;
  w.begin_object();
  EXPECT_THROW(w.integer(1), std::logic_error);
  EXPECT_THROW(w.end_array(), std::logic_error);
  EXPECT_THROW(w.take(), std::logic_error);
}

// --- reader -------------------------------------------------------------------------------

enum class Target { Provenance, SixValues, SixFlags, U32, I64, F64, String, Bool };

/// Reads `text` whole as `target`; the error message, or "" on success.
std::string read_error(Target target, std::string_view text) {
  JsonReader in(text);
  std::expected<void, JsonError> r;
  auto keep = [&](auto result) {
    if (!result) r = std::unexpected(result.error());
  };
  switch (target) {
    case Target::Provenance:
      keep(ksn::io::read_provenance(in));
      break;
    case Target::SixValues:
      keep(ksn::io::read_six_values(in));
      break;
    case Target::SixFlags:
      keep(ksn::io::read_six_flags(in));
      break;
    case Target::U32:
      keep(in.read_u32());
      break;
    case Target::I64:
      keep(in.read_i64());
      break;
    case Target::F64:
      keep(in.read_f64());
      break;
    case Target::String:
      keep(in.read_string());
      break;
    case Target::Bool:
      keep(in.read_bool());
      break;
  }
  if (r) r = in.finish();
  return r ? "" : r.error().message();
}

TEST(JsonReader, RefusesWithMessageAndPosition) {
  using T = Target;
  const struct {
    Target target;
    std::string text;
    const char* message;
  } cases[] = {
      // Syntax.
      {T::Provenance, "", "EOF while parsing a value at line 1 column 0"},
      {T::F64, "   ", "EOF while parsing a value at line 1 column 3"},
      {T::Provenance, "\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
      {T::F64, "x", "expected value at line 1 column 1"},
      {T::Provenance, R"({"generator": "a")", "EOF while parsing an object at line 1 column 17"},
      {T::Provenance, R"(["a", "b")", "EOF while parsing a list at line 1 column 9"},
      {T::SixValues, "[1,2", "EOF while parsing a list at line 1 column 4"},
      {T::SixValues, "[1,", "EOF while parsing a value at line 1 column 3"},
      {T::Provenance, R"({"generator": "ab)", "EOF while parsing a string at line 1 column 17"},
      {T::Provenance, R"({"generator" "a"})", "expected `:` at line 1 column 14"},
      {T::Provenance, R"(["a" "b"])", "expected `,` or `]` at line 1 column 6"},
      {T::Provenance, R"({"generator": "a" "note": "b"})",
       "expected `,` or `}` at line 1 column 19"},
      {T::F64, "nul", "EOF while parsing a value at line 1 column 3"},
      {T::F64, "nulx", "expected ident at line 1 column 4"},
      {T::Bool, "fals", "EOF while parsing a value at line 1 column 4"},
      {T::Bool, "trve", "expected ident at line 1 column 3"},
      {T::String, R"("a\x")", "invalid escape at line 1 column 4"},
      {T::String, R"("\u12G4")", "invalid escape at line 1 column 7"},
      {T::String, R"("\u12)", "EOF while parsing a string at line 1 column 5"},
      {T::F64, "01", "invalid number at line 1 column 2"},
      {T::F64, "-a", "invalid number at line 1 column 2"},
      {T::F64, "1.e5", "invalid number at line 1 column 3"},
      {T::F64, "1e+x", "invalid number at line 1 column 4"},
      {T::F64, "1.", "EOF while parsing a value at line 1 column 2"},
      {T::F64, "1e400", "number out of range at line 1 column 5"},
      {T::F64, "-1e400", "number out of range at line 1 column 6"},
      {T::F64, "1.5.3", "trailing characters at line 1 column 4"},
      {T::F64, "0.5e", "EOF while parsing a value at line 1 column 4"},
      {T::F64, "-inf", "invalid number at line 1 column 2"},
      {T::F64, "-", "EOF while parsing a value at line 1 column 1"},
      {T::F64, "0x10", "trailing characters at line 1 column 2"},
      {T::String, "\"a\x01b\"",
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {T::String, R"("\uDC00")", "lone leading surrogate in hex escape at line 1 column 7"},
      {T::String, R"("\uD800\u0041")", "lone leading surrogate in hex escape at line 1 column 13"},
      {T::String, R"("\uD800x")", "unexpected end of hex escape at line 1 column 8"},
      {T::String, R"("\uD800\n")", "unexpected end of hex escape at line 1 column 9"},
      {T::SixValues, "[1,2,]", "trailing comma at line 1 column 6"},
      {T::Provenance, R"({"generator": "a",})", "trailing comma at line 1 column 19"},
      {T::Provenance, R"(["a", "b",])", "trailing comma at line 1 column 11"},
      {T::Provenance, R"({1: "a"})", "key must be a string at line 1 column 2"},
      {T::Provenance, R"({"generator": "a", 1})", "key must be a string at line 1 column 20"},
      {T::Provenance, R"(["a", "b"] x)", "trailing characters at line 1 column 12"},
      {T::Provenance, R"(["a", "b", "c"])", "trailing characters at line 1 column 12"},
      {T::SixValues, "[1,2,3,4,5,6,7]", "trailing characters at line 1 column 14"},
      // Content.
      {T::Provenance, R"(["a"])",
       "invalid length 1, expected struct Provenance with 2 elements at line 1 column 5"},
      {T::Provenance, "[]",
       "invalid length 0, expected struct Provenance with 2 elements at line 1 column 2"},
      {T::Provenance, R"({"generator": "a"})", "missing field `note` at line 1 column 18"},
      {T::Provenance, R"({"generator": "a", "generator": "b"})",
       "duplicate field `generator` at line 1 column 30"},
      {T::Provenance, "5",
       "invalid type: integer `5`, expected struct Provenance at line 1 column 1"},
      {T::Provenance, "null", "invalid type: null, expected struct Provenance at line 1 column 4"},
      {T::Provenance, R"({"generator": 1.5, "note": ""})",
       "invalid type: floating point `1.5`, expected a string at line 1 column 17"},
      {T::Provenance, "{\n  \"generator\": \"a\",\n  \"note\": 5\n}",
       "invalid type: integer `5`, expected a string at line 3 column 11"},
      {T::SixValues, "[1,2,3,4,5]",
       "invalid length 5, expected an array of length 6 at line 1 column 11"},
      {T::SixValues, "{}", "invalid type: map, expected an array of length 6 at line 1 column 0"},
      {T::SixValues, R"([1,2,3,4,5,"x"])",
       "invalid type: string \"x\", expected f64 at line 1 column 14"},
      {T::SixValues, "[1,2,3,4,5,null]", "invalid type: null, expected f64 at line 1 column 15"},
      {T::SixFlags, "[true,false,true,true,true,1]",
       "invalid type: integer `1`, expected a boolean at line 1 column 28"},
      {T::SixFlags, "[true,false]",
       "invalid length 2, expected an array of length 6 at line 1 column 12"},
      {T::F64, "\"a\\\"b\\\\\"",
       "invalid type: string \"a\\\"b\\\\\", expected f64 at line 1 column 8"},
      {T::F64, "true", "invalid type: boolean `true`, expected f64 at line 1 column 4"},
      {T::String, "[1]", "invalid type: sequence, expected a string at line 1 column 0"},
      {T::U32, "-1", "invalid value: integer `-1`, expected u32 at line 1 column 2"},
      {T::U32, "4294967296",
       "invalid value: integer `4294967296`, expected u32 at line 1 column 10"},
      {T::U32, "1.0", "invalid type: floating point `1.0`, expected u32 at line 1 column 3"},
      {T::U32, "1e3", "invalid type: floating point `1000.0`, expected u32 at line 1 column 3"},
      {T::I64, "9223372036854775808",
       "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 19"},
      {T::I64, "2.5e+20",
       "invalid type: floating point `2.5e+20`, expected i64 at line 1 column 7"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_error(c.target, c.text), c.message) << c.text;
}

TEST(JsonReader, ReadsIntegerAndNumberLimitsExactly) {
  JsonReader a("-9223372036854775808");
  EXPECT_EQ(a.read_i64(), std::numeric_limits<std::int64_t>::min());
  JsonReader b("9223372036854775807");
  EXPECT_EQ(b.read_i64(), std::numeric_limits<std::int64_t>::max());
  JsonReader c("4294967295");
  EXPECT_EQ(c.read_u32(), 4294967295u);
  JsonReader d("9007199254740993");  // 2^53 + 1 rounds to even
  EXPECT_EQ(d.read_f64(), 9007199254740992.0);
  JsonReader e("0.1");
  EXPECT_EQ(e.read_f64(), 0.1);
  JsonReader f("-1e-400");  // underflow is not out of range
  const auto tiny = f.read_f64();
  ASSERT_TRUE(tiny.has_value());
  EXPECT_EQ(*tiny, 0.0);
  EXPECT_TRUE(std::signbit(*tiny));
  JsonReader g("1.7976931348623157e308");
  EXPECT_EQ(g.read_f64(), std::numeric_limits<double>::max());
}

TEST(JsonReader, DecodesEscapesAndSurrogatePairs) {
  JsonReader in(R"("\"\\\/\b\f\n\r\t\u00e9\ud83d\ude00")");
  EXPECT_EQ(in.read_string(), "\"\\/\b\f\n\r\t\xc3\xa9\xf0\x9f\x98\x80");
}

TEST(JsonReader, ProvenanceFormsAndSkippedMembers) {
  const struct {
    const char* text;
    Provenance expected;
  } cases[] = {
      {R"({"note": "n", "generator": "g"})", {"g", "n"}},
      {R"(["g", "n"])", {"g", "n"}},
      {R"({"extra": {"a": [1, -2.5e-3, true, null, "s\"]"], "b": {}}, "generator": "g",)"
       R"( "note": "", "more": []})",
       {"g", ""}},
      {" \t\r\n{\"generator\":\"\\u0067\",\"note\":\"n\"}\n ", {"g", "n"}},
  };
  for (const auto& c : cases) {
    JsonReader in(c.text);
    const auto p = ksn::io::read_provenance(in);
    ASSERT_TRUE(p.has_value()) << c.text << ": " << p.error().message();
    EXPECT_EQ(*p, c.expected) << c.text;
    EXPECT_TRUE(in.finish().has_value()) << c.text;
  }
}

TEST(JsonReader, ProvenanceWithEscapesRoundTrips) {
  const Provenance p{"gen \"quoted\" \\ and\ttab", "line\nbreak \x01"};
  JsonWriter w;
  w.begin_object();
  ksn::io::write_provenance_field(w, p);
  w.end_object();
  const std::string text = w.take();
  EXPECT_NE(text.find(R"("generator": "gen \"quoted\" \\ and\ttab")"), std::string::npos);
  JsonReader in(text);
  static constexpr ksn::io::JsonField fields[] = {{"provenance"}};
  Provenance back;
  const auto r = in.read_record({"Top", fields}, [&](JsonReader& f, std::size_t) {
    auto v = ksn::io::read_provenance(f);
    if (!v) return std::expected<void, JsonError>(std::unexpected(v.error()));
    back = *v;
    return std::expected<void, JsonError>();
  });
  ASSERT_TRUE(r.has_value()) << r.error().message();
  EXPECT_EQ(back, p);
}

TEST(JsonReader, SkipsArbitrarilyDeepUnknownMembers) {
  constexpr std::size_t depth = 200000;
  std::string text = R"({"generator": "g", "deep": )";
  text.append(depth, '[');
  text += "{\"k\": 1}";
  text.append(depth, ']');
  text += R"(, "note": "n"})";
  JsonReader in(text);
  const auto p = ksn::io::read_provenance(in);
  ASSERT_TRUE(p.has_value()) << p.error().message();
  EXPECT_EQ(p->note, "n");

  std::string unclosed = R"({"generator": "g", "deep": )";
  unclosed.append(depth, '[');
  JsonReader bad(unclosed);
  EXPECT_EQ(ksn::io::read_provenance(bad).error().text, "EOF while parsing a list");
}

std::expected<void, JsonError> read_nested(JsonReader& in) {
  return in.read_list([](JsonReader& r) { return read_nested(r); });
}

TEST(JsonReader, LimitsNestingOfReadRecordsAndLists) {
  for (const std::size_t depth : {std::size_t{127}, std::size_t{128}}) {
    const std::string text = std::string(depth, '[') + std::string(depth, ']');
    JsonReader in(text);
    const auto r = read_nested(in);
    if (depth == 127) {
      EXPECT_TRUE(r.has_value());
    } else {
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error().message(), "recursion limit exceeded at line 1 column 128");
    }
  }
}

TEST(JsonReader, EmptyListReadsAsNoElements) {
  JsonReader in(" [ ] ");
  int count = 0;
  ASSERT_TRUE(in.read_list([&](JsonReader& r) {
                  ++count;
                  return r.skip_value();
                }).has_value());
  EXPECT_EQ(count, 0);
  EXPECT_TRUE(in.finish().has_value());
}

TEST(JsonReader, EtatListReadsEachStateInOrder) {
  JsonReader in(R"([{"state": 2.5, "label": "a"}, ["b", 7]])");
  const auto list = ksn::io::read_etat_dto<double>(in, [](JsonReader& r) { return r.read_f64(); });
  ASSERT_TRUE(list.has_value()) << list.error().message();
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ((*list)[0].label, "a");
  EXPECT_EQ((*list)[0].state, 2.5);
  EXPECT_EQ((*list)[1].label, "b");
  EXPECT_EQ((*list)[1].state, 7.0);

  JsonReader bad(R"([{"label": "a"}])");
  EXPECT_EQ(ksn::io::read_etat_dto<double>(bad, [](JsonReader& r) { return r.read_f64(); })
                .error()
                .message(),
            "missing field `state` at line 1 column 15");
}

}  // namespace

// The number lists and arrays read runs of plain numbers in one loop: whatever the text,
// they must answer what reading each element on its own answers, values and refusals alike.
TEST(JsonReader, NumberListsReadAsElementByElement) {
  const char* const texts[] = {
      "[1,2,3]",         "[ 1 ,\n    2 ,\t3\r\n]", "[\n  -0.0,\n  1e-400,\n  2.5e+20\n]",
      "[]",              "[1.,2]",                 "[1,01]",
      "[1 2]",           "[1,,2]",                 "[1,2,]",
      "[1,1e400]",       "[1,1.5e]",               "[1,-]",
      "[1,\"a\"]",       "[1,null]",               "[1,[2]]",
      "[1,1.e5,3]",      "[1,0x10]",               "[1,2,3,4]",
      "[1,2]",           "[",                      "[1",
      "[1,",             "[1,2,3] x",              "[1,2,3]\n",
      "[0.000012345678901234567,123456789012345678901234567890,-7]"};
  const auto outcome = [](JsonReader& in, auto&& read) {
    std::vector<double> values;
    auto r = read(in, values);
    if (r) r = in.finish();
    return std::make_pair(values, r ? std::string() : r.error().message());
  };
  for (const char* text : texts) {
    JsonReader fast_list(text);
    JsonReader slow_list(text);
    const auto fast = outcome(fast_list, [](JsonReader& in, std::vector<double>& v) { return in.read_f64_list(v); });
    const auto slow = outcome(slow_list, [](JsonReader& in, std::vector<double>& v) {
      return in.read_list([&](JsonReader& r) -> std::expected<void, JsonError> {
        const auto x = r.read_f64();
        if (!x) return std::unexpected(x.error());
        v.push_back(*x);
        return {};
      });
    });
    EXPECT_EQ(fast, slow) << text;

    JsonReader fast_array(text);
    JsonReader slow_array(text);
    const auto fast3 = outcome(fast_array, [](JsonReader& in, std::vector<double>& v) {
      v.assign(3, 0.0);
      return in.read_f64_array(v, "an array of length 3");
    });
    const auto slow3 = outcome(slow_array, [](JsonReader& in, std::vector<double>& v) {
      v.assign(3, 0.0);
      return in.read_fixed_array(3, "an array of length 3",
                                 [&](JsonReader& r, std::size_t i) -> std::expected<void, JsonError> {
                                   const auto x = r.read_f64();
                                   if (!x) return std::unexpected(x.error());
                                   v[i] = *x;
                                   return {};
                                 });
    });
    EXPECT_EQ(fast3, slow3) << text;
  }
}
