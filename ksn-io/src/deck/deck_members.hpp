// The members of each deck record in the order of its field table, so that a field found
// by name in the table is stored in the matching member.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "ksn/io/deck_dto.hpp"
#include "ksn/io/deck_fields.hpp"

namespace ksn::io::deck {

// std::tie makes a tuple of references, so storing through it writes into the record, which must
// outlive the tuple. Exchanging two members of the same type, such as vy and wy, still compiles
// and leaves the shapes equal, so the order has to be compared with the field table by hand.
inline auto members(PropsDto& d) {
  return std::tie(d.sx, d.sy, d.sz, d.ix, d.iy, d.iz, d.ipol, d.vy, d.wy, d.vz, d.wz, d.exty,
                  d.extz);
}
inline auto members(NodeDto& d) { return std::tie(d.id, d.x, d.y, d.z); }
inline auto members(MaterialDto& d) {
  return std::tie(d.id, d.name, d.E, d.nu, d.rho, d.g_dyn, d.alpha_temp);
}
inline auto members(SectionDto& d) {
  return std::tie(d.id, d.name, d.kind, d.props, d.props_or, d.props_mi, d.props_ex, d.axis);
}
inline auto members(BarDto& d) {
  return std::tie(d.id, d.n1, d.n2, d.section, d.material, d.beta, d.releases, d.ecc_or,
                  d.ecc_ex, d.soil, d.soil_zones);
}
inline auto members(SupportDto& d) {
  return std::tie(d.node, d.fixed, d.elastic_diag, d.elastic_full, d.rot_alpha);
}
inline auto members(CableElementDto& d) { return std::tie(d.id, d.n1, d.n2, d.l0, d.ea, d.w); }
// The position here is also the bit number in `written`: `type` is 0 and `vz` is 34, so that mask
// needs more than 32 bits. `written` itself is bookkeeping and is not part of the tuple.
inline auto members(LoadDto& d) {
  return std::tie(d.type, d.node, d.bar, d.fx, d.fy, d.fz, d.mx, d.my, d.mz, d.frame, d.dx,
                  d.dy, d.dz, d.rx, d.ry, d.rz, d.dt, d.gy, d.gz, d.gx, d.at, d.w1, d.w2, d.wmid,
                  d.eps_x, d.kappa_x, d.kappa_y, d.kappa_z, d.x1, d.x2, d.e1, d.e2, d.jump, d.vy,
                  d.vz);
}
inline auto members(LoadCaseDto& d) { return std::tie(d.id, d.name, d.loads); }
inline auto members(StudySectionDto& d) {
  return std::tie(d.bar, d.name, d.divisions, d.rel, d.abs);
}
inline auto members(ModelDto& d) {
  return std::tie(d.option, d.units, d.materials, d.sections, d.nodes, d.bars, d.supports,
                  d.cable_elements, d.load_cases, d.study, d.combinations, d.envelopes);
}

/// The field table of a record type.
template <class Dto>
const RecordSpec& spec_of();
// Full specialisations are ordinary functions, hence the inline that lets several source files
// include this header. The general template has no body, so a record type without a line here
// fails to link.
template <> inline const RecordSpec& spec_of<PropsDto>() { return props_dto_spec(); }
template <> inline const RecordSpec& spec_of<NodeDto>() { return node_dto_spec(); }
template <> inline const RecordSpec& spec_of<MaterialDto>() { return material_dto_spec(); }
template <> inline const RecordSpec& spec_of<SectionDto>() { return section_dto_spec(); }
template <> inline const RecordSpec& spec_of<BarDto>() { return bar_dto_spec(); }
template <> inline const RecordSpec& spec_of<SupportDto>() { return support_dto_spec(); }
template <> inline const RecordSpec& spec_of<CableElementDto>() { return cable_element_dto_spec(); }
template <> inline const RecordSpec& spec_of<LoadDto>() { return load_dto_spec(); }
template <> inline const RecordSpec& spec_of<LoadCaseDto>() { return load_case_dto_spec(); }
template <> inline const RecordSpec& spec_of<StudySectionDto>() { return study_section_dto_spec(); }
template <> inline const RecordSpec& spec_of<ModelDto>() { return model_dto_spec(); }

// True for a type that has a `members` overload. The overloads stand above because the records
// belong to the outer namespace, and one declared further down would not be found.
template <class T>
concept DeckRecord = requires(T& t) { members(t); };

/// Calls `f(member)` on member `index` of a record's member tuple.
template <class Tuple, class F>
void visit_member(Tuple& members, std::size_t index, F&& f) {
  // Compares the runtime index with each compile-time position and calls `f` on the match; index 2
  // of a NodeDto is `y`. An index past the end calls nothing. Since each call is compiled, `f`
  // must accept every member type of the tuple. The `, 0` lets it return void.
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    ((I == index ? (f(std::get<I>(members)), 0) : 0), ...);
  }(std::make_index_sequence<std::tuple_size_v<Tuple>>{});
}

/// What a member type holds, as (form, nullable, vector length); used to check that the
/// member tuples and the field tables agree.
struct MemberShape {
  FieldForm form;
  bool nullable = false;
  // Stays 0 for forms without a fixed number of entries.
  std::size_t length = 0;
  bool operator==(const MemberShape&) const = default;
};

// Left undefined, so a member type without a specialisation below is a compile error.
template <class T>
struct ShapeOf;
template <> struct ShapeOf<std::int64_t> { static constexpr MemberShape value{FieldForm::Integer}; };
template <> struct ShapeOf<std::uint64_t> { static constexpr MemberShape value{FieldForm::Count}; };
template <> struct ShapeOf<double> { static constexpr MemberShape value{FieldForm::Number}; };
template <> struct ShapeOf<std::string> { static constexpr MemberShape value{FieldForm::Word}; };
template <> struct ShapeOf<YamlValue> { static constexpr MemberShape value{FieldForm::AnyValue}; };
template <> struct ShapeOf<std::vector<std::string>> {
  static constexpr MemberShape value{FieldForm::WordList};
};
template <> struct ShapeOf<std::vector<double>> {
  static constexpr MemberShape value{FieldForm::NumberList};
};
template <std::size_t N> struct ShapeOf<std::array<double, N>> {
  static constexpr MemberShape value{FieldForm::Vector, false, N};
};
// The length is that of one inner array, not of the list: soil zones with five numbers each give
// 5.
template <std::size_t N> struct ShapeOf<std::vector<std::array<double, N>>> {
  static constexpr MemberShape value{FieldForm::VectorList, false, N};
};
// Chosen through the concept, so a new record with a `members` overload needs no entry of its own,
// alone or in a vector.
template <DeckRecord R> struct ShapeOf<R> { static constexpr MemberShape value{FieldForm::Record}; };
template <DeckRecord R> struct ShapeOf<std::vector<R>> {
  static constexpr MemberShape value{FieldForm::RecordList};
};
// Keeps the form and length of the inner type and only marks it nullable: an optional array of
// four doubles is (Vector, true, 4).
template <class T> struct ShapeOf<std::optional<T>> {
  static constexpr MemberShape value{ShapeOf<T>::value.form, true, ShapeOf<T>::value.length};
};

}  // namespace ksn::io::deck
