// `Model` building methods: nodes, materials, the three kinds of section, warping
// constants, bars, and the model fingerprint. Nothing is cross-checked here: references
// and values are validated when an analysis runs.
#include <utility>

#include "api/model_methods.hpp"
#include "ksn/model/canonical.hpp"

namespace ksn::py::model_api {

namespace {

// Draws the next id of a kind: the counter's value, then the counter grows by one.
std::int64_t draw(std::int64_t& counter) { return counter++; }

// Keeps a missing key apart from a stored zero: {"sy": 0.0} returns an engaged 0.0 and a missing
// "sy" returns nullopt. The caller then decides whether absence becomes 0 or stays absent.
std::optional<double> opt_key(const Station& station, const char* key) {
  const auto it = station.find(key);
  if (it == station.end()) return std::nullopt;
  return it->second;
}

// Station properties: keys match exactly; absent "sx", "ix", "iy", "iz" read 0, absent
// "sy", "sz", "ipol" stay absent, other keys are ignored.
model::Props station_props(const Station& station) {
  model::Props p;
  p.sx = opt_key(station, "sx").value_or(0.0);
  p.sy = opt_key(station, "sy");
  p.sz = opt_key(station, "sz");
  p.ix = opt_key(station, "ix").value_or(0.0);
  p.iy = opt_key(station, "iy").value_or(0.0);
  p.iz = opt_key(station, "iz").value_or(0.0);
  p.ipol = opt_key(station, "ipol");
  return p;
}

// Common end of the three section methods. They share one counter, so a constant, a linear and
// another constant section get ids 1, 2 and 3, and an id alone identifies a section whatever its
// kind.
std::int64_t append_section(PyModel& self, std::optional<std::string> name, model::SectionKind kind) {
  const std::int64_t id = self.next_section_id;
  self.record.sections.push_back(model::Section{id, std::move(name), std::move(kind)});
  // The counter moves only after the section is stored, so an exception from push_back uses up no
  // id.
  draw(self.next_section_id);
  return id;
}

// An absent vector stays absent and is not turned into (0, 0, 0), so the record still shows
// whether one was given.
std::optional<model::Vec3> to_vec3(const std::optional<Vec3Arg>& v) {
  if (!v) return std::nullopt;
  return model::Vec3{(*v)[0], (*v)[1], (*v)[2]};
}

}  // namespace

// The node is stored with the counter's current value, and draw then returns that same value while
// advancing the counter: the first node is stored as 1, the call returns 1 and the counter is left
// at 2. Drawing before the push would store 2 and return 1.
std::int64_t add_node(PyModel& self, double x, double y, double z) {
  self.record.nodes.push_back(model::Node{self.next_node_id, model::Vec3{x, y, z}});
  return draw(self.next_node_id);
}

// Omitted nu and g_dyn become 0.2 and 9.81, whereas a missing rho or alpha_temp is recorded as
// absent.
std::int64_t add_material(PyModel& self, double e, Omittable<double> nu, std::optional<double> rho,
                          Omittable<double> g_dyn, std::optional<double> alpha_temp,
                          std::optional<std::string> name) {
  model::Material m;
  m.id = self.next_material_id;
  m.name = std::move(name);
  m.e = e;
  m.nu = nu.value_or(0.2);
  m.rho = rho;
  m.g_dyn = g_dyn.value_or(9.81);
  m.alpha_temp = alpha_temp;
  self.record.materials.push_back(std::move(m));
  return draw(self.next_material_id);
}

// Omitted sx, ix, iy and iz are recorded as 0, the same defaults station_props uses; the other
// properties stay absent when not given.
std::int64_t add_section(PyModel& self, Omittable<double> sx, std::optional<double> sy, std::optional<double> sz,
                         Omittable<double> ix, Omittable<double> iy, Omittable<double> iz,
                         std::optional<double> ipol, std::optional<double> vy, std::optional<double> wy,
                         std::optional<double> vz, std::optional<double> wz, std::optional<std::string> name) {
  model::Props p;
  p.sx = sx.value_or(0.0);
  p.sy = sy;
  p.sz = sz;
  p.ix = ix.value_or(0.0);
  p.iy = iy.value_or(0.0);
  p.iz = iz.value_or(0.0);
  p.ipol = ipol;
  p.vy = vy;
  p.wy = wy;
  p.vz = vz;
  p.wz = wz;
  return append_section(self, std::move(name), model::Constant{p});
}

std::int64_t add_section_var_lin(PyModel& self, Station origin, Station extremity, char32_t axis,
                                 std::optional<std::string> name) {
  return append_section(self, std::move(name),
                        model::VarLin{station_props(origin), station_props(extremity), axis});
}

std::int64_t add_section_var_para(PyModel& self, Station origin, Station mid, Station extremity,
                                  std::optional<std::string> name) {
  // The three stations have the same type, so their order (origin, mid, extremity) is kept by
  // position alone; a swap would still compile.
  return append_section(self, std::move(name),
                        model::VarPara{station_props(origin), station_props(mid), station_props(extremity)});
}

// Attaches to a section by id and draws no id of its own. Each call appends, so calling it twice
// for one section leaves two records.
void add_warping_section(PyModel& self, std::int64_t section, double iw, Omittable<double> beta_x) {
  self.record.warping_sections.push_back(model::WarpingSection{section, iw, beta_x.value_or(0.0)});
}

std::int64_t add_bar(PyModel& self, std::int64_t n1, std::int64_t n2, std::int64_t section, std::int64_t material,
                     Omittable<double> beta, Omittable<bool> ry_or, Omittable<bool> rz_or, Omittable<bool> ry_ex,
                     Omittable<bool> rz_ex, std::optional<Vec3Arg> ecc_or, std::optional<Vec3Arg> ecc_ex) {
  model::Bar b;
  b.id = self.next_bar_id;
  b.n1 = n1;
  b.n2 = n2;
  b.section = section;
  b.material = material;
  b.beta = beta.value_or(0.0);
  // Four booleans filled by position: ry then rz at the origin, then ry and rz at the extremity.
  // An omitted flag is false, meaning not released.
  b.releases = model::EndReleases{ry_or.value_or(false), rz_or.value_or(false), ry_ex.value_or(false),
                                  rz_ex.value_or(false)};
  b.ecc_or = to_vec3(ecc_or);
  b.ecc_ex = to_vec3(ecc_ex);
  self.record.bars.push_back(std::move(b));
  return draw(self.next_bar_id);
}

// Covers only the structural record. Soil springs, bar soil caps, fibre layouts and the id
// counters lie outside it, so two models that differ only in those have the same fingerprint.
std::uint64_t fingerprint(const PyModel& self) { return model::model_fingerprint(self.record); }

}  // namespace ksn::py::model_api
