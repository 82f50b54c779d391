// The shared data-file records: file head members and fixed six-element arrays.
#include "ksn/io/json_records.hpp"

namespace ksn::io {

namespace {

// Writes and reads the small pieces that data files share. The writers add members to an object
// the caller has already opened, while the readers fill a local value through JsonReader and
// return it only if the whole read succeeded; otherwise the reader's error is passed on unchanged.
constexpr std::string_view kArrayOfSix = "an array of length 6";

}  // namespace

void write_schema_version_field(JsonWriter& out, std::uint32_t version) {
  out.key("schema_version");
  out.unsigned_integer(version);
}

void write_provenance_field(JsonWriter& out, const Provenance& provenance) {
  out.key("provenance");
  out.begin_object();
  out.key("generator");
  out.string(provenance.generator);
  out.key("note");
  out.string(provenance.note);
  out.end_object();
}

std::expected<Provenance, JsonError> read_provenance(JsonReader& in) {
  // The order matters: the callback gets a field's index here, and 0 selects the generator. It is
  // also the element order of the array form.
  static constexpr JsonField fields[] = {{"generator"}, {"note"}};
  static constexpr JsonRecord record{"Provenance", fields};
  Provenance p;
  auto read =
      in.read_record(record, [&](JsonReader& r, std::size_t i) -> std::expected<void, JsonError> {
        auto text = r.read_string();
        if (!text) return std::unexpected(text.error());
        (i == 0 ? p.generator : p.note) = std::move(*text);
        return {};
      });
  if (!read) return std::unexpected(read.error());
  return p;
}

std::expected<std::array<double, 6>, JsonError> read_six_values(JsonReader& in) {
  std::array<double, 6> v{};
  auto read = in.read_f64_array(v, kArrayOfSix);
  if (!read) return std::unexpected(read.error());
  return v;
}

std::expected<std::array<bool, 6>, JsonError> read_six_flags(JsonReader& in) {
  std::array<bool, 6> v{};
  // The reader passes only indexes below 6 and fails on shorter or longer arrays, so a returned
  // array has been filled completely.
  auto read = in.read_fixed_array(
      6, kArrayOfSix, [&](JsonReader& r, std::size_t i) -> std::expected<void, JsonError> {
        auto x = r.read_bool();
        if (!x) return std::unexpected(x.error());
        v[i] = *x;
        return {};
      });
  if (!read) return std::unexpected(read.error());
  return v;
}

}  // namespace ksn::io
