// Field tables of the deck records: name, value form, whether the deck must give the
// field, its default, description and word list. The deck reader walks these tables to
// read a record, and the deck's JSON Schema is generated from the same tables.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace ksn::io {

/// How a field's value is written in the deck.
enum class FieldForm {
  Integer,     ///< signed 64-bit integer
  Count,       ///< unsigned 64-bit integer
  Number,      ///< 64-bit float
  Word,        ///< any scalar, as text
  WordList,    ///< sequence of words
  NumberList,  ///< sequence of numbers, any length
  Vector,      ///< sequence of exactly `length` numbers
  VectorList,  ///< sequence of vectors of `length` numbers
  Record,      ///< mapping read as the record `record`
  RecordList,  ///< sequence of `record` mappings
  AnyValue,    ///< any YAML value, held as read
};

/// What an absent field holds.
enum class DefaultKind {
  None,       ///< required, or a record / record list (absent: no record / empty list)
  Null,       ///< no value
  Number,     ///< `FieldSpec::default_number`
  Word,       ///< `FieldSpec::default_word`
  EmptyList,  ///< the empty list
};

struct RecordSpec;

/// One field of a deck record.
struct FieldSpec {
  std::string_view name;
  FieldForm form;
  /// The field may hold no value (absent, empty or a null spelling).
  bool nullable = false;
  /// The deck must give the field.
  bool required = false;
  DefaultKind default_kind = DefaultKind::None;
  double default_number = 0.0;
  std::string_view default_word{};
  /// Documentation text; empty when the field has none.
  std::string_view description{};
  /// Canonical words of an enumerated word field (the lowering also takes other cases).
  std::span<const std::string_view> words{};
  /// Number count of a `Vector` or of each `VectorList` item; for a `NumberList`, the
  /// count the lowering demands (0: none), which the reader does not check.
  std::size_t length = 0;
  /// Record of a `Record` or `RecordList` field.
  const RecordSpec* record = nullptr;
};

/// One deck record: its name ("BarDto"), title (root only), description and fields in
/// record order.
struct RecordSpec {
  std::string_view name;
  std::string_view title;
  std::string_view description;
  std::span<const FieldSpec> fields;
};

/// The root record of the deck; every other record is reached through its fields.
const RecordSpec& model_dto_spec();
const RecordSpec& node_dto_spec();
const RecordSpec& bar_dto_spec();
const RecordSpec& section_dto_spec();
const RecordSpec& props_dto_spec();
const RecordSpec& material_dto_spec();
const RecordSpec& support_dto_spec();
const RecordSpec& cable_element_dto_spec();
const RecordSpec& load_case_dto_spec();
const RecordSpec& load_dto_spec();
const RecordSpec& study_section_dto_spec();

}  // namespace ksn::io
