// The CONTRG presentation table of `Results`: normal stresses at section fibre points, and
// the argument kinds it takes (fibre points, per-bar section properties).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "api/resu_table.hpp"
#include "api/results.hpp"
#include "core/extract.hpp"

namespace ksn::py {

/// A fibre point: column label, then y and z in the bar's local section frame, m.
using FibreArg = Fields<"label, y, z", std::string, double, double>;

/// Section properties of one bar for the normal-stress recovery: area and the bending
/// inertias about the local y and z axes.
struct BarStressProps {
  double sx = 0.0;
  double iy = 0.0;
  double iz = 0.0;
};

/// A dict argument mapping bar ids to `(sx, iy, iz)` tuples.
struct BarPropsMap {
  std::map<std::int64_t, BarStressProps> by_bar;
};

template <>
struct Kind<BarPropsMap> {
  static BarPropsMap get(PyObject* o) {
    Ref items = dict_items(o);
    BarPropsMap map;
    const Py_ssize_t n = PyList_Size(items.get());
    for (Py_ssize_t i = 0; i < n; ++i) {
      PyObject* pair = PyList_GetItem(items.get(), i);
      const std::int64_t bar = Kind<std::int64_t>::get(PyTuple_GetItem(pair, 0));
      try {
        const auto [sx, iy, iz] = Kind<std::tuple<double, double, double>>::get(PyTuple_GetItem(pair, 1));
        map.by_bar.insert_or_assign(bar, BarStressProps{sx, iy, iz});
      } catch (OutsideDomain& e) {
        e.where.insert(0, "[" + std::to_string(bar) + "]");
        throw;
      }
    }
    return map;
  }
};

/// `Results.contrg_table(fibres, props_by_bar, case=0, end="origin")`: one row per bar of the
/// case in ascending id, σ = N/Sx + My·z/Iy − Mz·y/Iz at each fibre, N tension-positive.
PyResuTable results_contrg_table(const PyResults& self, std::vector<FibreArg> fibres, BarPropsMap props_by_bar,
                                 Omittable<std::uint64_t> case_, Omittable<std::string> end);

}  // namespace ksn::py
