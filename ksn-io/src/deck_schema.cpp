// Deck schema generation: each field table entry becomes a property schema (value form,
// description, default, words, length rule); records reached through fields become
// definitions referred to by "$ref". Keyword members are written in a fixed order, field
// and record names in byte order.
#include "ksn/io/deck_schema.hpp"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "ksn/io/deck_fields.hpp"
#include "ksn/io/json_writer.hpp"

namespace ksn::io {

namespace {

// Declared first because the aliases below name Value before it is complete. Value can contain
// lists and maps of itself only because it holds them through shared_ptr.
struct Value;
/// A schema object: keyword members, ordered by `member_rank` when written.
using Keywords = std::vector<std::pair<std::string_view, Value>>;
/// Field or record names to schemas, written in byte order of the name.
using Names = std::map<std::string, Value, std::less<>>;
using Array = std::vector<Value>;
struct EmptyArray {};

// One JSON value of the schema tree. Strings are views, so the text behind them must live until
// write() has run. Arrays and objects are shared: copying a Value copies the pointer, not the
// contents. A default Value{} holds nullptr and would be written as null.
struct Value {
  std::variant<std::nullptr_t, bool, std::uint64_t, double, std::string_view, EmptyArray,
               std::shared_ptr<Array>, std::shared_ptr<Keywords>, std::shared_ptr<Names>>
      v;
};

// Keeps only a view of `s`; a string built on the spot must be stored elsewhere first, as
// reference() does with refs_.
Value text(std::string_view s) { return {s}; }
Value object(Keywords k) { return {std::make_shared<Keywords>(std::move(k))}; }
Value array(Array a) { return {std::make_shared<Array>(std::move(a))}; }

/// Position of a keyword member: the leading group in its fixed order, then the others
/// by name, then the definition maps.
int member_rank(std::string_view key) {
  // The index in this list is the rank, 0 to 6. Adding a key means raising the loop bound, the
  // ranks 7, 8 and 9 below, and the 7 tested in the sort of write().
  static constexpr std::string_view kLeading[] = {"$id",  "$schema", "title",     "description",
                                                  "type", "format",  "properties"};
  for (int i = 0; i < 7; ++i)
    if (key == kLeading[i]) return i;
  if (key == "$defs") return 8;
  if (key == "definitions") return 9;
  return 7;
}

void write(JsonWriter& out, const Value& value) {
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::nullptr_t>) {
          out.null();
        } else if constexpr (std::is_same_v<T, bool>) {
          out.boolean(v);
        } else if constexpr (std::is_same_v<T, std::uint64_t>) {
          out.unsigned_integer(v);
        } else if constexpr (std::is_same_v<T, double>) {
          out.number(v);
        } else if constexpr (std::is_same_v<T, std::string_view>) {
          out.string(v);
        } else if constexpr (std::is_same_v<T, EmptyArray>) {
          out.begin_array();
          out.end_array();
        } else if constexpr (std::is_same_v<T, std::shared_ptr<Array>>) {
          out.begin_array();
          for (const Value& e : *v) write(out, e);
          out.end_array();
        } else if constexpr (std::is_same_v<T, std::shared_ptr<Keywords>>) {
          // Sorts pointers to the members, since the shared list is const here. Callers may
          // therefore append keywords in whatever order suits them.
          std::vector<const std::pair<std::string_view, Value>*> members;
          for (const auto& m : *v) members.push_back(&m);
          // A Count field with a default is built as type, format, minimum, default; ranks 4, 5,
          // 7, 7 put type and format first, and the tie at 7 goes by name, so default precedes
          // minimum.
          std::stable_sort(members.begin(), members.end(), [](auto* a, auto* b) {
            const int ra = member_rank(a->first), rb = member_rank(b->first);
            return ra != rb ? ra < rb : (ra == 7 && a->first < b->first);
          });
          out.begin_object();
          for (const auto* m : members) {
            out.key(m->first);
            write(out, m->second);
          }
          out.end_object();
        } else {
          out.begin_object();
          for (const auto& [name, schema] : *v) {
            out.key(name);
            write(out, schema);
          }
          out.end_object();
        }
      },
      value.v);
}

/// Builds the definitions of the records reached from the root.
class Generator {
 public:
  /// The object schema of a record; the root's title and description are the caller's.
  Keywords record(const RecordSpec& spec, bool described = true) {
    // Runs recursively through field() and reference(), so building one record also fills defs_
    // with the records its fields lead to.
    Keywords k;
    if (described && !spec.description.empty())
      k.emplace_back("description", text(spec.description));
    k.emplace_back("type", text("object"));
    auto properties = std::make_shared<Names>();
    // Unlike the properties, which the map sorts, these names are written in the order of the
    // field table.
    Array required;
    for (const FieldSpec& f : spec.fields) {
      properties->emplace(std::string(f.name), field(f));
      if (f.required) required.push_back(text(f.name));
    }
    k.emplace_back("properties", Value{properties});
    // Makes a validator refuse members that the field table doesn't name.
    k.emplace_back("additionalProperties", Value{false});
    if (!required.empty()) k.emplace_back("required", array(std::move(required)));
    return k;
  }

  // Hands out the live map, not a copy. Its "$ref" texts point into refs_, so the generator must
  // outlive the writing of the map.
  std::shared_ptr<Names> definitions() const { return defs_; }

 private:
  /// The "$ref" text of a record, defining the record the first time it is met.
  std::string_view reference(const RecordSpec& spec) {
    // The reserved name also ends the recursion: a record that reaches itself finds its name here
    // and gets just the "$ref". Records are told apart by name alone, so two specs sharing a name
    // would share the first one's definition.
    if (!defs_->contains(spec.name)) {
      // Reserve the name first: a record is defined once however often it is met.
      defs_->emplace(std::string(spec.name), Value{});
      (*defs_)[std::string(spec.name)] = object(record(spec));
    }
    // The view returned stays valid because a deque doesn't move its elements when it grows at the
    // end; a vector would move short strings along with their characters.
    return refs_.emplace_back(std::string("#/$defs/") + std::string(spec.name));
  }

  static Value type(std::string_view name, bool nullable) {
    if (!nullable) return text(name);
    // A nullable integer gets "type": ["integer", "null"], which accepts either.
    return array({text(name), text("null")});
  }

  static Value number_form() {
    return object({{"type", text("number")}, {"format", text("double")}});
  }

  Value field(const FieldSpec& f) {
    Keywords k;
    if (!f.description.empty()) k.emplace_back("description", text(f.description));
    switch (f.form) {
      case FieldForm::Integer:
        k.emplace_back("type", type("integer", f.nullable));
        k.emplace_back("format", text("int64"));
        break;
      case FieldForm::Count:
        k.emplace_back("type", type("integer", f.nullable));
        k.emplace_back("format", text("uint"));
        // This bound is what excludes negative counts, as "integer" admits them and "format" is by
        // default only an annotation in JSON Schema.
        k.emplace_back("minimum", Value{std::uint64_t{0}});
        break;
      case FieldForm::Number:
        k.emplace_back("type", type("number", f.nullable));
        k.emplace_back("format", text("double"));
        break;
      case FieldForm::Word:
        k.emplace_back("type", type("string", f.nullable));
        break;
      case FieldForm::WordList:
        k.emplace_back("type", type("array", f.nullable));
        k.emplace_back("items", object({{"type", text("string")}}));
        break;
      case FieldForm::NumberList:
      case FieldForm::Vector:
        k.emplace_back("type", type("array", f.nullable));
        k.emplace_back("items", number_form());
        // Length 0 means a list of any length. A length of 3 writes both bounds as 3, so exactly
        // three numbers are accepted.
        if (f.length > 0) {
          k.emplace_back("maxItems", Value{std::uint64_t{f.length}});
          k.emplace_back("minItems", Value{std::uint64_t{f.length}});
        }
        break;
      case FieldForm::VectorList:
        k.emplace_back("type", type("array", f.nullable));
        // The length applies to each inner array, while the outer list has no bound: with length
        // 3, a list of any number of triples.
        k.emplace_back("items", object({{"type", text("array")},
                                        {"items", number_form()},
                                        {"maxItems", Value{std::uint64_t{f.length}}},
                                        {"minItems", Value{std::uint64_t{f.length}}}}));
        break;
      case FieldForm::Record:
        // A "$ref" has no type list to which "null" could be added, so the alternative is spelled
        // with anyOf. Both branches dereference f.record, which must be set for the record forms.
        if (f.nullable) {
          k.emplace_back("anyOf", array({object({{"$ref", text(reference(*f.record))}}),
                                         object({{"type", text("null")}})}));
        } else {
          k.emplace_back("$ref", text(reference(*f.record)));
        }
        break;
      case FieldForm::RecordList:
        // Nullable concerns the list as a whole; its entries must still match the record.
        k.emplace_back("type", type("array", f.nullable));
        k.emplace_back("items", object({{"$ref", text(reference(*f.record))}}));
        break;
      case FieldForm::AnyValue:
        // With no "type" written, null is accepted already, so f.nullable isn't consulted.
        break;
    }
    switch (f.default_kind) {
      // No default leaves the keyword out, whereas DefaultKind::Null writes an explicit "default":
      // null.
      case DefaultKind::None:
        break;
      case DefaultKind::Null:
        k.emplace_back("default", Value{nullptr});
        break;
      case DefaultKind::Number:
        k.emplace_back("default", Value{f.default_number});
        break;
      case DefaultKind::Word:
        k.emplace_back("default", text(f.default_word));
        break;
      case DefaultKind::EmptyList:
        k.emplace_back("default", Value{EmptyArray{}});
        break;
    }
    if (!f.words.empty()) {
      Array words;
      for (const std::string_view w : f.words) words.push_back(text(w));
      k.emplace_back("enum", array(std::move(words)));
    }
    return object(std::move(k));
  }

  std::shared_ptr<Names> defs_ = std::make_shared<Names>();
  /// Owns the "#/$defs/..." texts that the schema values point into.
  std::deque<std::string> refs_;
};

}  // namespace

std::string deck_schema_json() {
  // Must stay alive until write() returns, since the schema holds views into its refs_.
  Generator generator;
  const RecordSpec& root = model_dto_spec();
  // The description is left out here because it is appended below; otherwise the key would be
  // written twice.
  Keywords schema = generator.record(root, /*described=*/false);
  schema.emplace_back("title", text(root.title));
  schema.emplace_back("description", text(root.description));
  schema.emplace_back("$schema", text("https://json-schema.org/draft/2020-12/schema"));
  // The map is complete by now, as record() above has visited each field reachable from the root.
  // The root itself appears in it only if some field leads back to it.
  schema.emplace_back("$defs", Value{generator.definitions()});
  JsonWriter out;
  write(out, object(std::move(schema)));
  std::string document = out.take();
  document += '\n';
  return document;
}

}  // namespace ksn::io
