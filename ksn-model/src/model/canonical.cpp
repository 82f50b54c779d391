// Canonical debug text of the model records and the FNV-1a fingerprints over it.

#include "ksn/model/canonical.hpp"

#include <string_view>
#include <variant>

#include "ksn/model/text_escape.hpp"
#include "ksn/text/number.hpp"

namespace ksn::model {
namespace {

// Standard 64-bit FNV-1a constants. Changing either one changes the fingerprints.
constexpr std::uint64_t kFnvOffset = 0xcbf29ce484222325ULL;
constexpr std::uint64_t kFnvPrime = 0x100000001b3ULL;

// Takes the running hash as input, so several blocks can be chained into one value. The byte is
// mixed in before the multiplication, and the unsigned product wraps modulo 2^64 by definition.
std::uint64_t fnv1a(std::uint64_t h, std::string_view bytes) {
  // Reading the bytes as unsigned char keeps values of 0x80 and above from being sign-extended
  // into the upper bits of h.
  for (const unsigned char c : bytes) {
    h ^= c;
    h *= kFnvPrime;
  }
  return h;
}

void put_text(std::string& out, std::string_view s) {
  out += '"';
  // The loop header has no increment because decode_utf8 moves i forward past the character it
  // reads.
  for (std::size_t i = 0; i < s.size();) {
    append_escaped_char(out, decode_utf8(s, i), '"');
  }
  out += '"';
}

void put(std::string& out, double x) { text::append_canonical_real(out, x); }
// Without this overload a bool would convert to double and be written as a number.
void put(std::string& out, bool b) { out += b ? "true" : "false"; }
// Has its own name because an integer passed to put would be ambiguous between the double and bool
// overloads.
void put_id(std::string& out, Id id) { out += std::to_string(id); }

// Keeps an absent value apart from a present zero: the first reads None, the second is wrapped in
// Some( ).
void put(std::string& out, const std::optional<double>& v) {
  if (!v) {
    out += "None";
    return;
  }
  out += "Some(";
  put(out, *v);
  out += ')';
}

// The quotes keep a name that spells None distinct from an absent name, as Some("None") against
// None.
void put(std::string& out, const std::optional<std::string>& v) {
  if (!v) {
    out += "None";
    return;
  }
  out += "Some(";
  put_text(out, *v);
  out += ')';
}

void put(std::string& out, const std::optional<Id>& v) {
  if (!v) {
    out += "None";
    return;
  }
  out += "Some(";
  put_id(out, *v);
  out += ')';
}

template <class T>
void put_record_opt(std::string& out, const std::optional<T>& v) {
  if (!v) {
    out += "None";
    return;
  }
  out += "Some(";
  append_canonical(out, *v);
  out += ')';
}

// Writes the brackets and separators and leaves the text of each element to the callback, so the
// same code serves records, numbers and flags. An empty list gives [].
template <class T, class F>
void put_list(std::string& out, const T& list, F each) {
  out += '[';
  bool first = true;
  for (const auto& e : list) {
    if (!first) out += ", ";
    first = false;
    each(e);
  }
  out += ']';
}

template <class T>
void put_records(std::string& out, const std::vector<T>& list) {
  put_list(out, list, [&](const T& e) { append_canonical(out, e); });
}

// Writes "name: " with the separator that precedes every field but the first.
struct Fields {
  // A reference to the caller's string, which therefore has to outlive this object. Nested records
  // append to the same string through their own Fields, so their separators do not disturb the
  // outer ones.
  std::string& out;
  bool first = true;
  Fields(std::string& o, std::string_view kind) : out(o) {
    out += kind;
    out += " { ";
  }
  // Returns the output so that the value can be appended in the same expression, right after its
  // name.
  std::string& field(std::string_view name) {
    if (!first) out += ", ";
    first = false;
    out += name;
    out += ": ";
    return out;
  }
  // Has to be called by hand after the last field, since no destructor writes the closing brace.
  void close() { out += " }"; }
};

}  // namespace

// Written as a bare name without quotes or braces.
void append_canonical(std::string& out, AnalysisOption option) { out += option_name(option); }

// Gives text of the form Vec3 { x: ..., y: ..., z: ... }. Field names and their order are part of
// the hashed text here and in the records below, so renaming or reordering a field changes the
// fingerprints.
void append_canonical(std::string& out, const Vec3& v) {
  Fields f(out, "Vec3");
  put(f.field("x"), v.x);
  put(f.field("y"), v.y);
  put(f.field("z"), v.z);
  f.close();
}

void append_canonical(std::string& out, const Node& node) {
  Fields f(out, "Node");
  put_id(f.field("id"), node.id);
  append_canonical(f.field("pos"), node.pos);
  f.close();
}

void append_canonical(std::string& out, const EndReleases& r) {
  Fields f(out, "EndReleases");
  put(f.field("ry_or"), r.ry_or);
  put(f.field("rz_or"), r.rz_or);
  put(f.field("ry_ex"), r.ry_ex);
  put(f.field("rz_ex"), r.rz_ex);
  f.close();
}

void append_canonical(std::string& out, const SoilProps& s) {
  Fields f(out, "SoilProps");
  put(f.field("kfx"), s.kfx);
  put(f.field("kfy"), s.kfy);
  put(f.field("kfz"), s.kfz);
  put(f.field("kmx"), s.kmx);
  f.close();
}

// Written like a tuple, with the properties first and x_end second, and without field names.
void append_canonical(std::string& out, const SoilZone& zone) {
  out += '(';
  append_canonical(out, zone.props);
  out += ", ";
  put(out, zone.x_end);
  out += ')';
}

void append_canonical(std::string& out, const Bar& bar) {
  Fields f(out, "Bar");
  put_id(f.field("id"), bar.id);
  put_id(f.field("n1"), bar.n1);
  put_id(f.field("n2"), bar.n2);
  put_id(f.field("section"), bar.section);
  put_id(f.field("material"), bar.material);
  put(f.field("beta"), bar.beta);
  append_canonical(f.field("releases"), bar.releases);
  // An absent eccentricity reads None and a zero one reads Some(Vec3 ...). The two fingerprints
  // differ although bar_axis treats both as the same zero offset.
  put_record_opt(f.field("ecc_or"), bar.ecc_or);
  put_record_opt(f.field("ecc_ex"), bar.ecc_ex);
  put_record_opt(f.field("soil"), bar.soil);
  put_records(f.field("soil_zones"), bar.soil_zones);
  f.close();
}

void append_canonical(std::string& out, const Props& p) {
  Fields f(out, "Props");
  put(f.field("sx"), p.sx);
  put(f.field("sy"), p.sy);
  put(f.field("sz"), p.sz);
  put(f.field("ix"), p.ix);
  put(f.field("iy"), p.iy);
  put(f.field("iz"), p.iz);
  put(f.field("ipol"), p.ipol);
  put(f.field("vy"), p.vy);
  put(f.field("wy"), p.wy);
  put(f.field("vz"), p.vz);
  put(f.field("wz"), p.wz);
  put(f.field("exty"), p.exty);
  put(f.field("extz"), p.extz);
  f.close();
}

// The text starts with the name of the alternative held, so kinds with similar fields stay
// distinct.
void append_canonical(std::string& out, const SectionKind& kind) {
  if (const auto* c = std::get_if<Constant>(&kind)) {
    out += "Constant(";
    append_canonical(out, c->props);
    out += ')';
  } else if (const auto* l = std::get_if<VarLin>(&kind)) {
    Fields f(out, "VarLin");
    // The text says or, while the member needs its trailing underscore because or is a reserved
    // token in C++.
    append_canonical(f.field("or"), l->or_);
    append_canonical(f.field("ex"), l->ex);
    append_char_literal(f.field("axis"), l->axis);
    f.close();
  } else {
    // Takes whatever is left to be VarPara. If another alternative is added to the variant without
    // a branch above, std::get throws std::bad_variant_access here.
    const auto& p = std::get<VarPara>(kind);
    Fields f(out, "VarPara");
    append_canonical(f.field("or"), p.or_);
    append_canonical(f.field("mi"), p.mi);
    append_canonical(f.field("ex"), p.ex);
    f.close();
  }
}

void append_canonical(std::string& out, const Section& section) {
  Fields f(out, "Section");
  put_id(f.field("id"), section.id);
  put(f.field("name"), section.name);
  append_canonical(f.field("kind"), section.kind);
  f.close();
}

void append_canonical(std::string& out, const Material& m) {
  Fields f(out, "Material");
  put_id(f.field("id"), m.id);
  put(f.field("name"), m.name);
  put(f.field("e"), m.e);
  put(f.field("nu"), m.nu);
  put(f.field("rho"), m.rho);
  put(f.field("g_dyn"), m.g_dyn);
  put(f.field("alpha_temp"), m.alpha_temp);
  f.close();
}

void append_canonical(std::string& out, const SupportKind& kind) {
  // Shared by the two kinds whose entries are optional numbers. Unset entries stay in the list as
  // None, so the position of every other entry keeps its meaning.
  const auto optional_six = [&](std::string_view name, const auto& values) {
    out += name;
    out += '(';
    put_list(out, values, [&](const std::optional<double>& v) { put(out, v); });
    out += ')';
  };
  if (std::holds_alternative<Rigid>(kind)) {
    out += "Rigid";
  } else if (const auto* d = std::get_if<ElasticDiag>(&kind)) {
    optional_six("ElasticDiag", d->k);
  } else if (const auto* u = std::get_if<Unilateral>(&kind)) {
    optional_six("Unilateral", u->sign);
  } else {
    out += "ElasticFull(";
    // These entries are plain numbers, so they are written without the Some( ) wrapper. As above,
    // std::get throws if the variant holds a kind with no branch here.
    put_list(out, std::get<ElasticFull>(kind).k, [&](double v) { put(out, v); });
    out += ')';
  }
}

void append_canonical(std::string& out, const Support& s) {
  Fields f(out, "Support");
  put_id(f.field("node"), s.node);
  // One true or false per entry, in stored order, so moving a blocked direction changes the text.
  put_list(f.field("blocked"), s.blocked, [&](bool b) { put(out, b); });
  append_canonical(f.field("kind"), s.kind);
  put(f.field("rot_alpha"), s.rot_alpha);
  f.close();
}

void append_canonical(std::string& out, const CableElement& c) {
  Fields f(out, "CableElement");
  put_id(f.field("id"), c.id);
  put_id(f.field("n1"), c.n1);
  put_id(f.field("n2"), c.n2);
  put(f.field("l0"), c.l0);
  put(f.field("ea"), c.ea);
  put(f.field("w"), c.w);
  f.close();
}

void append_canonical(std::string& out, ConcreteCode code) {
  // Indexed by the enumerator's value, so the order has to match the declaration of ConcreteCode,
  // and a new enumerator needs its name at the matching place.
  static constexpr std::string_view names[] = {"Ec2",  "Bpel91", "Ceb90",   "BpelBl",
                                               "Fib2010", "AciB3", "Bhp1", "Bhp2",
                                               "Ec2Bhp1", "Ec2Bhp2"};
  out += names[static_cast<std::size_t>(code)];
}

void append_canonical(std::string& out, CementClass cement) {
  // Same index order as the coefficient tables of the creep and shrinkage laws, where entry 0
  // belongs to Slow and entry 2 to Rapid.
  static constexpr std::string_view names[] = {"Slow", "Normal", "Rapid"};
  out += names[static_cast<std::size_t>(cement)];
}

// This text is what identifies a concrete law, so a field added to the record has to be written
// here as well, or two laws that differ only in it would read the same.
void append_canonical(std::string& out, const TimeDependentConcrete& c) {
  Fields f(out, "TimeDependentConcrete");
  append_canonical(f.field("code"), c.code);
  put(f.field("fck"), c.fck);
  append_canonical(f.field("cement"), c.cement);
  put(f.field("rh"), c.rh);
  put(f.field("h0"), c.h0);
  put(f.field("rm"), c.rm);
  put(f.field("ts"), c.ts);
  put(f.field("km"), c.km);
  put(f.field("rho_s"), c.rho_s);
  put(f.field("n"), c.n);
  put(f.field("jb"), c.jb);
  put(f.field("jp"), c.jp);
  put(f.field("theta_max"), c.theta_max);
  put(f.field("tpa"), c.tpa);
  put(f.field("w"), c.w);
  put(f.field("c"), c.c);
  put(f.field("ag"), c.ag);
  put(f.field("material"), c.material);
  put(f.field("linear_creep"), c.linear_creep);
  put(f.field("tensile_creep"), c.tensile_creep);
  f.close();
}

// These list overloads let the generic feed lambda of model_fingerprint treat a whole list like a
// single record. Each one hands over to put_records, which picks the overload of the element type.
void append_canonical(std::string& out, const std::vector<Node>& list) { put_records(out, list); }
void append_canonical(std::string& out, const std::vector<Bar>& list) { put_records(out, list); }
void append_canonical(std::string& out, const std::vector<Section>& list) {
  put_records(out, list);
}
void append_canonical(std::string& out, const std::vector<Material>& list) {
  put_records(out, list);
}
void append_canonical(std::string& out, const std::vector<Support>& list) {
  put_records(out, list);
}
void append_canonical(std::string& out, const std::vector<CableElement>& list) {
  put_records(out, list);
}

// Hashes the model block by block and carries h from one to the next, so the full text never has
// to be held at once. The order of records within a list counts too: the same nodes listed in
// another order give another value.
std::uint64_t model_fingerprint(const Model& model) {
  std::uint64_t h = kFnvOffset;
  // One buffer reused for all blocks, cleared by feed before each use.
  std::string block;
  const auto feed = [&](const auto& value) {
    block.clear();
    append_canonical(block, value);
    // The separator byte is hashed along with the text, so the end of each block enters the
    // fingerprint.
    block += '\x1f';
    h = fnv1a(h, block);
  };
  // The order of these calls is part of the result, and swapping two of them changes the
  // fingerprint of a model whose contents are unchanged.
  feed(model.option);
  feed(model.nodes);
  feed(model.bars);
  feed(model.sections);
  feed(model.materials);
  feed(model.supports);
  feed(model.cables);
  return h;
}

// Starts afresh from the offset and hashes a single text without the separator byte. The concrete
// law is not among the blocks of model_fingerprint, so a change to it shows up only in this value.
std::uint64_t concrete_fingerprint(const TimeDependentConcrete& concrete) {
  return fnv1a(kFnvOffset, canonical_text(concrete));
}

}  // namespace ksn::model
