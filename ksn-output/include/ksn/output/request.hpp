// What a RESU block asks for: the result source, the items in order with their id
// selections, the label that names a source in table titles, and selection resolution
// against the ids that exist.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace ksn::output {

/// Kinds of a result source, numbered 0 to 5 in this order.
enum class ResuSourceKind : std::uint8_t { Charg, Comb, Env, Surch, Etat, Phasage };

/// @brief Ids of an item: every known id (`All`), the listed ids in list order (`Ids`), or
/// every id of each closed interval, whose ends may come in either order (`Ranges`).
struct ResuSelection {
  enum class Tag : std::uint8_t { All, Ids, Ranges };
  Tag tag = Tag::All;
  std::vector<std::int64_t> ids;
  std::vector<std::pair<std::int64_t, std::int64_t>> ranges;

  static ResuSelection all() { return {}; }
  static ResuSelection of_ids(std::vector<std::int64_t> v) { return {Tag::Ids, std::move(v), {}}; }
  static ResuSelection of_ranges(std::vector<std::pair<std::int64_t, std::int64_t>> r) {
    return {Tag::Ranges, {}, std::move(r)};
  }
  bool operator==(const ResuSelection&) const = default;
};

/// @brief One item of a request. `loc` is read for APPUI (reactions in the support frame),
/// the five flags for BARRE.
struct ResuItem {
  enum class Kind : std::uint8_t { Noeud, Appui, Barre, Cable, Mode, Spectre, Historique, Flambement };
  Kind kind = Kind::Noeud;
  ResuSelection selection;
  bool loc = false;
  bool effort = false;
  bool depla = false;
  bool contr = false;
  bool contrg = false;
  bool press = false;
  bool operator==(const ResuItem&) const = default;
};

/// @brief A RESU block: one source and the items, whose tables come in item order.
struct ResuRequest {
  ResuSourceKind kind = ResuSourceKind::Charg;
  std::int64_t id = 0;
  std::vector<ResuItem> items;
  bool operator==(const ResuRequest&) const = default;
};

/// @brief "CHARG 1", "COMB 2", "ENV 3", "SURCH 0", "ETAT -2", "PHASAGE 12".
std::string resu_source_label(ResuSourceKind kind, std::int64_t id);

/// @brief The selected ids among `known`: `All` gives `known` as it stands (repeats kept);
/// `Ids` the known listed ids in list order, each once; `Ranges` per interval the known ids
/// inside it in ascending order, less those already taken. Wide intervals cost what the
/// known ids inside them cost, never their width.
std::vector<std::int64_t> build_selection_set(const ResuSelection& selection,
                                              std::span<const std::int64_t> known);

}  // namespace ksn::output
