// Deck loaders: read, check the study sections, lower.
#include "ksn/io/deck_load.hpp"

#include <cmath>
#include <cstddef>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>

#include "ksn/io/deck_lowering.hpp"
#include "ksn/io/deck_reader.hpp"
#include "ksn/text/format.hpp"

namespace ksn::io {
namespace {

// A NaN or infinite abscissa is no section of the bar: it would come back as a row at xi =
// NaN with NaN forces.
std::optional<std::string> non_finite_abscissa(const StudySectionDto& s) {
  // The pairs hold pointers, so neither list is copied. The first bad entry ends the search, and a
  // list that is not set is skipped.
  for (const auto& [field, values] : {std::pair{"rel", &s.rel}, std::pair{"abs", &s.abs}}) {
    if (!*values) continue;
    for (std::size_t i = 0; i < (*values)->size(); ++i) {
      const double v = (**values)[i];
      if (std::isfinite(v)) continue;
      return text::format(
          "study section on bar {} has `{}` entry {} (counted from 0) = {}: an abscissa must be a "
          "finite number",
          s.bar, field, i, v);
    }
  }
  return std::nullopt;
}

// Takes the record by value so that its name and lists can be moved into the result instead of
// copied.
std::expected<model::StudySpec, IoError> study_spec(StudySectionDto s) {
  // Counts how many of the three forms are set. `divisions` together with `rel` gives 2 and a bare
  // entry gives 0; both are refused, so the last branch below can take `abs` for granted.
  const int given = int{s.divisions.has_value()} + int{s.rel.has_value()} + int{s.abs.has_value()};
  if (given != 1) {
    return std::unexpected(IoError::model(text::format(
        "study section on bar {} must set exactly one of `divisions`, `rel`, `abs` (found {})",
        s.bar, given)));
  }
  if (auto message = non_finite_abscissa(s)) return std::unexpected(IoError::model(std::move(*message)));
  model::StudySpec out{.bar = s.bar, .name = std::move(s.name)};
  if (s.divisions) {
    out.abscissa.value = model::SectionAbscissa::divisions{*s.divisions};
  } else if (s.rel) {
    out.abscissa.value = model::SectionAbscissa::rel{std::move(*s.rel)};
  } else {
    out.abscissa.value = model::SectionAbscissa::abs{std::move(*s.abs)};
  }
  return out;
}

}  // namespace

// Builds the model only. The study list is not passed through study_spec here; load_deck_yaml does
// that.
std::expected<model::Model, IoError> load_yaml(std::string_view text) {
  auto dto = read_model_dto(text);
  if (!dto) return std::unexpected(IoError::yaml(dto.error().message()));
  auto lowered = lower_model_dto(std::move(*dto));
  if (!lowered) return std::unexpected(IoError::model(std::move(lowered.error())));
  return std::move(*lowered);
}

// Study entries are converted before the model is lowered, so an error in one is reported ahead of
// a lowering error. Their bar references have to wait, because the bar ids are taken from the
// lowered model.
std::expected<DeckLoad, IoError> load_deck_yaml(std::string_view text) {
  auto dto = read_model_dto(text);
  if (!dto) return std::unexpected(IoError::yaml(dto.error().message()));
  std::vector<model::StudySpec> study;
  for (StudySectionDto& entry : dto->study) {
    auto spec = study_spec(std::move(entry));
    if (!spec) return std::unexpected(spec.error());
    study.push_back(std::move(*spec));
  }
  // The entries were moved from in the loop above, so they are dropped before the record is handed
  // on.
  dto->study.clear();
  auto lowered = lower_model_dto(std::move(*dto));
  if (!lowered) return std::unexpected(IoError::model(std::move(lowered.error())));
  std::unordered_set<model::Id> bars;
  for (const model::Bar& b : lowered->bars) bars.insert(b.id);
  for (const model::StudySpec& spec : study) {
    if (!bars.contains(spec.bar)) {
      return std::unexpected(
          IoError::model(text::format("study section references unknown bar {}", spec.bar)));
    }
    // A division count past the limit would only exhaust memory while the rows are built.
    if (model::exceeds_division_limit(spec.abscissa)) {
      // std::get relies on exceeds_division_limit being true for the `divisions` alternative
      // alone; with another one held it would throw.
      return std::unexpected(IoError::model(text::format(
          "study section on bar {} asks for {} divisions: a study bar holds at most {} divisions",
          spec.bar, std::get<model::SectionAbscissa::divisions>(spec.abscissa.value).n,
          model::kMaxStudyDivisions)));
    }
  }
  return DeckLoad{std::move(*lowered), std::move(study)};
}

}  // namespace ksn::io
