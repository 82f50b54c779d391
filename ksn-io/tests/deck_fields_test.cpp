// The field tables that drive the reader (and the deck's schema) agree with the record
// types: same fields in the same order, same forms, same defaults.
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>
#include <type_traits>

#include "../src/deck/deck_members.hpp"
#include "ksn/io/deck_fields.hpp"

namespace {

using namespace ksn::io;
using deck::MemberShape;
using deck::ShapeOf;

// Finds the record type inside a member's type, or void when there is none. check_record uses it
// to decide whether a field's table entry must point to another record's table.
template <class T>
struct RecordOf {
  using type = void;
};
// Unwraps the optional and asks again, so an optional list of records resolves to the record
// itself.
template <class T>
struct RecordOf<std::optional<T>> : RecordOf<T> {};
template <class T>
  requires deck::DeckRecord<T>
struct RecordOf<T> {
  using type = T;
};
// The constraint matters: a vector of plain numbers does not meet it and falls back to the void of
// the primary template.
template <class T>
  requires deck::DeckRecord<T>
struct RecordOf<std::vector<T>> {
  using type = T;
};

// Compares one record's table with a value-initialised record, pairing fields and members by
// position. It returns void because the ASSERT macros leave the function with a plain return.
template <class Dto>
void check_record() {
  const RecordSpec& spec = deck::spec_of<Dto>();
  Dto fresh{};
  auto members = deck::members(fresh);
  constexpr std::size_t count = std::tuple_size_v<decltype(members)>;
  // Has to stop here on a mismatch, because the loop indexes spec.fields up to the member count.
  ASSERT_EQ(spec.fields.size(), count) << spec.name;
  for (std::size_t i = 0; i < count; ++i) {
    const FieldSpec& field = spec.fields[i];
    // The lambda is instantiated for each member type, so the type-dependent checks inside need
    // `if constexpr` to compile.
    deck::visit_member(members, i, [&](auto& member) {
      using M = std::decay_t<decltype(member)>;
      const MemberShape shape = ShapeOf<M>::value;
      EXPECT_EQ(shape.form, field.form) << spec.name << "." << field.name;
      EXPECT_EQ(shape.nullable, field.nullable) << spec.name << "." << field.name;
      if (shape.form == FieldForm::Vector || shape.form == FieldForm::VectorList) {
        EXPECT_EQ(shape.length, field.length) << spec.name << "." << field.name;
      }
      using R = typename RecordOf<M>::type;
      if constexpr (!std::is_void_v<R>) {
        // A failure leaves only the lambda, before the null pointer is used below; the loop goes
        // on to the next field.
        ASSERT_NE(field.record, nullptr) << spec.name << "." << field.name;
        EXPECT_EQ(field.record->name, deck::spec_of<R>().name) << spec.name << "." << field.name;
      }
      // An optional number is a different type and is skipped here; the nullable check below
      // covers its default.
      if constexpr (std::is_same_v<M, double>) {
        if (!field.required) {
          EXPECT_EQ(field.default_kind, DefaultKind::Number) << spec.name << "." << field.name;
          EXPECT_EQ(member, field.default_number) << spec.name << "." << field.name;
        }
      }
      if constexpr (std::is_same_v<M, std::string>) {
        if (!field.required) {
          EXPECT_EQ(member, field.default_word) << spec.name << "." << field.name;
        }
      }
      if (field.required) {
        EXPECT_EQ(field.default_kind, DefaultKind::None) << field.name;
      }
      // Together with the check above, a field can be both required and nullable only when it is a
      // record: required demands None, while other nullable forms demand Null.
      if (field.nullable) {
        // A nullable record (a property set) has no default; every other nullable field
        // defaults to no value.
        EXPECT_EQ(field.default_kind == DefaultKind::Null, field.form != FieldForm::Record)
            << field.name;
      }
    });
  }
}

// A new record type needs a line here and, if the root reaches it, its name in the list of the
// next test.
TEST(DeckFields, TablesMatchTheRecordTypes) {
  check_record<ModelDto>();
  check_record<NodeDto>();
  check_record<BarDto>();
  check_record<SectionDto>();
  check_record<PropsDto>();
  check_record<MaterialDto>();
  check_record<SupportDto>();
  check_record<CableElementDto>();
  check_record<LoadCaseDto>();
  check_record<LoadDto>();
  check_record<StudySectionDto>();
}

// Collects record names by following the tables from the root. The root's own name is added only
// if some field points back to it, so the expected list leaves out ModelDto.
TEST(DeckFields, RootReachesEveryRecordOnce) {
  std::vector<std::string_view> names;
  // A lambda cannot name itself, so it receives itself as `self` in order to recurse.
  const auto walk = [&](const auto& self, const RecordSpec& spec) -> void {
    for (const FieldSpec& f : spec.fields) {
      if (f.record == nullptr) continue;
      if (std::find(names.begin(), names.end(), f.record->name) != names.end()) continue;
      // Recorded before descending, so that records referring to each other end the walk instead
      // of looping.
      names.push_back(f.record->name);
      self(self, *f.record);
    }
  };
  walk(walk, model_dto_spec());
  // Sorting makes the comparison independent of field order; an unreachable record and an
  // unexpected one both fail it.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string_view>{"BarDto", "CableElementDto", "LoadCaseDto",
                                                  "LoadDto", "MaterialDto", "NodeDto", "PropsDto",
                                                  "SectionDto", "StudySectionDto", "SupportDto"}));
}

}  // namespace
