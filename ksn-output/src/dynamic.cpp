// Dynamic RESU tables: modes, spectral base shears, energy history and buckling factors.
#include <cstdint>
#include <numeric>

#include "columns.hpp"
#include "ksn/output/dynamic.hpp"

namespace ksn::output {
namespace {

using detail::id_column;
using detail::value_column;

/// 1..n (mode numbers) or 0..n-1 (step indices).
std::vector<std::int64_t> numbers(std::size_t n, std::int64_t first) {
  std::vector<std::int64_t> v(n);
  std::iota(v.begin(), v.end(), first);
  return v;
}

OutputCell num(double x) { return OutputCell::of(x); }

OutputTable mode_table(const ResuSelection& sel, const analysis::ModalResult& modal) {
  OutputTable t{"MODE",
                {id_column("MODE"), value_column("FREQ"), value_column("PERIOD"), value_column("MRAT_X"),
                 value_column("MRAT_Y"), value_column("MRAT_Z")},
                {}};
  for (const std::int64_t k : build_selection_set(sel, numbers(modal.modes.size(), 1))) {
    const analysis::ModalMode& m = modal.modes[static_cast<std::size_t>(k - 1)];
    t.rows.push_back({num(static_cast<double>(k)), num(m.frequency), num(m.period), num(m.mass_ratio[0]),
                      num(m.mass_ratio[1]), num(m.mass_ratio[2])});
  }
  return t;
}

OutputTable spectre_table(const ResuSelection& sel, const analysis::ResponseSpectrumResult& spectral) {
  OutputTable t{"SPECTRE", {id_column("MODE"), value_column("VBASE")}, {}};
  for (const std::int64_t k : build_selection_set(sel, numbers(spectral.modal_base_shears.size(), 1))) {
    t.rows.push_back({num(static_cast<double>(k)), num(spectral.modal_base_shears[static_cast<std::size_t>(k - 1)])});
  }
  t.rows.push_back({OutputCell::of_text("ALL"), num(spectral.base_shear)});
  return t;
}

OutputTable history_table(const ResuSelection& sel, const analysis::TimeHistoryResult& history) {
  OutputTable t{"HISTORIQUE", {id_column("STEP"), value_column("TIME"), value_column("ENERGY")}, {}};
  for (const std::int64_t i : build_selection_set(sel, numbers(history.energy.size(), 0))) {
    const double step = static_cast<double>(i);
    t.rows.push_back({num(step), num(history.dt * step), num(history.energy[static_cast<std::size_t>(i)])});
  }
  return t;
}

OutputTable buckling_table(const ResuSelection& sel, const std::vector<double>& factors) {
  OutputTable t{"FLAMBEMENT", {id_column("MODE"), value_column("LAMBDA")}, {}};
  for (const std::int64_t k : build_selection_set(sel, numbers(factors.size(), 1))) {
    t.rows.push_back({num(static_cast<double>(k)), num(factors[static_cast<std::size_t>(k - 1)])});
  }
  return t;
}

}  // namespace

std::vector<OutputTable> dynamic_result_tables(const ResuRequest& request, const DynamicResults& results) {
  std::vector<OutputTable> out;
  for (const ResuItem& item : request.items) {
    switch (item.kind) {
      case ResuItem::Kind::Mode:
        if (results.modal != nullptr) out.push_back(mode_table(item.selection, *results.modal));
        break;
      case ResuItem::Kind::Spectre:
        if (results.spectral != nullptr) out.push_back(spectre_table(item.selection, *results.spectral));
        break;
      case ResuItem::Kind::Historique:
        if (results.history != nullptr) out.push_back(history_table(item.selection, *results.history));
        break;
      case ResuItem::Kind::Flambement:
        if (results.buckling_factors != nullptr) out.push_back(buckling_table(item.selection, *results.buckling_factors));
        break;
      default:
        break;
    }
  }
  return out;
}

}  // namespace ksn::output
