// Depth-first best lane assignment, memoised on (file, used-position mask). The best
// arrangement of the files after r depends only on the positions already used, so a table of
// files x 2^positions entries replaces the repeated subtrees without changing the order in
// which candidates are compared.
#include "ksn/analysis/lane_assignment.hpp"

#include <cstdint>
#include <stdexcept>

#include "ksn/analysis/carriageway.hpp"

namespace ksn::analysis {
namespace {

bool better(double candidate, double best, bool maximize) {
  return maximize ? candidate > best : candidate < best;
}

/// One table entry: the best total of files r.. with a mask, and file r's choice.
struct Entry {
  double value = 0.0;
  /// -1 unloaded, else the position.
  std::int8_t choice = -1;
  bool known = false;
};

class Memo {
 public:
  Memo(std::span<const std::vector<double>> values, std::size_t files, std::size_t positions, bool maximize)
      : values_(values), files_(files), positions_(positions), maximize_(maximize),
        table_(files * (std::size_t{1} << positions)) {}

  double best(std::size_t r, std::uint32_t used) {
    if (r == files_) return 0.0;
    // The table never grows, so the reference outlives the recursion below.
    Entry& e = table_[(r << positions_) | used];
    if (e.known) return e.value;
    double value = best(r + 1, used);
    std::int8_t choice = -1;
    for (std::size_t i = 0; i < positions_; ++i) {
      const std::uint32_t bit = std::uint32_t{1} << i;
      if (used & bit) continue;
      const double candidate = best(r + 1, used | bit) + values_[r][i];
      if (better(candidate, value, maximize_)) {
        value = candidate;
        choice = static_cast<std::int8_t>(i);
      }
    }
    e = Entry{value, choice, true};
    return value;
  }

  LaneAssignment result() {
    LaneAssignment out;
    out.value = best(0, 0);
    std::uint32_t used = 0;
    for (std::size_t r = 0; r < files_; ++r) {
      const std::int8_t c = table_[(r << positions_) | used].choice;
      if (c < 0) {
        out.positions.emplace_back();
      } else {
        out.positions.emplace_back(static_cast<std::size_t>(c));
        used |= std::uint32_t{1} << c;
      }
    }
    return out;
  }

 private:
  std::span<const std::vector<double>> values_;
  std::size_t files_;
  std::size_t positions_;
  bool maximize_;
  std::vector<Entry> table_;
};

struct Exhaustive {
  std::span<const std::vector<double>> values;
  std::size_t files;
  std::size_t positions;
  bool maximize;
  std::vector<bool> used;

  /// The best total of files r.. and their positions (appended in file order).
  double best(std::size_t r, std::vector<std::optional<std::size_t>>& chosen) {
    if (r == files) return 0.0;
    std::vector<std::optional<std::size_t>> rest;
    double value = best(r + 1, rest);
    std::vector<std::optional<std::size_t>> best_tail = rest;
    std::optional<std::size_t> choice;
    for (std::size_t i = 0; i < positions; ++i) {
      if (used[i]) continue;
      used[i] = true;
      std::vector<std::optional<std::size_t>> tail;
      const double candidate = best(r + 1, tail) + values[r][i];
      used[i] = false;
      if (better(candidate, value, maximize)) {
        value = candidate;
        choice = i;
        best_tail = std::move(tail);
      }
    }
    chosen.push_back(choice);
    chosen.insert(chosen.end(), best_tail.begin(), best_tail.end());
    return value;
  }
};

void check_rows(std::span<const std::vector<double>> values, std::size_t files, std::size_t positions) {
  if (values.size() < files) throw std::logic_error("lane assignment: fewer rows than files");
  for (std::size_t r = 0; r < files; ++r) {
    if (values[r].size() < positions) throw std::logic_error("lane assignment: a row shorter than the positions");
  }
}

}  // namespace

std::expected<LaneAssignment, TrafficError> best_lane_assignment(std::span<const std::vector<double>> values,
                                                                 std::size_t files, std::size_t positions,
                                                                 bool maximize) {
  if (positions > kMaxLanes) return std::unexpected(TrafficError{TrafficError::TooManyLanes{positions, kMaxLanes}});
  check_rows(values, files, positions);
  if (files == 0) return LaneAssignment{};
  return Memo(values, files, positions, maximize).result();
}

LaneAssignment best_lane_assignment_exhaustive(std::span<const std::vector<double>> values, std::size_t files,
                                               std::size_t positions, bool maximize) {
  check_rows(values, files, positions);
  Exhaustive search{values, files, positions, maximize, std::vector<bool>(positions, false)};
  LaneAssignment out;
  out.value = search.best(0, out.positions);
  return out;
}

}  // namespace ksn::analysis
