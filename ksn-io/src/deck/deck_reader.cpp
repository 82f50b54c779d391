// The typed deck reader: each record is read by walking its field table, each field in
// the form that its member type holds.
#include "ksn/io/deck_reader.hpp"

#include <bitset>

#include "deck_members.hpp"
#include "event_reader.hpp"
#include "free_value.hpp"
#include "ksn/text/format.hpp"
#include "scalar_forms.hpp"

namespace ksn::io::deck {
namespace {

using Next = Result<std::size_t>;

// Turns a list of parsed events into typed records by recursion: a `read` overload takes the index
// of a node and returns the index just past it, or a fault wrapped here. The member type picks the
// overload, so a record reads its fields, which may be lists, optionals or further records.
// Callers hand a fault straight up, so the first one met ends the reading. `read_model_dto` checks
// alias repetition first, then reads from index 0, then looks at faults of the document as a
// whole.
Next fail(Fault fault) { return std::unexpected(std::move(fault)); }

/// Integers and numbers are read from plain scalars whatever their tag, and from literal
/// block scalars that carry the tag of their type.
bool spells_scalar_of(const Event& e, TagClass type) {
  return e.kind == EventKind::Scalar &&
         (e.style == ScalarStyle::Plain ||
          (e.style == ScalarStyle::Literal && classify_tag(e.tag) == type));
}

Next read(Reader& r, std::size_t i, const Path& path, std::int64_t& out) {
  // Behind an alias, `n` is the index of the anchored node; `at_node` then drops the returned `n +
  // 1` and gives the index after the alias itself.
  return r.at_node(i, [&](std::size_t n, const Event& e) -> Next {
    const bool readable = spells_scalar_of(e, TagClass::Int);
    if (readable) {
      if (auto v = parse_int(e.value)) {
        // An integer that parses but does not fit falls through to the same type fault as text
        // that is no integer.
        if (auto i64 = v->as_i64()) {
          out = *i64;
          return n + 1;
        }
      }
    }
    return fail(type_fault(path, e, "i64"));
  });
}

Next read(Reader& r, std::size_t i, const Path& path, std::uint64_t& out) {
  return r.at_node(i, [&](std::size_t n, const Event& e) -> Next {
    const bool readable = spells_scalar_of(e, TagClass::Int);
    // The sign is refused before parsing, so `-0` is a fault here too, not a zero.
    if (readable && !e.value.starts_with('-')) {
      if (auto v = parse_int(e.value)) {
        if (auto u64 = v->as_u64()) {
          out = *u64;
          return n + 1;
        }
      }
    }
    return fail(type_fault(path, e, "usize"));
  });
}

Next read(Reader& r, std::size_t i, const Path& path, double& out) {
  return r.at_node(i, [&](std::size_t n, const Event& e) -> Next {
    const bool readable = spells_scalar_of(e, TagClass::Float);
    if (readable) {
      if (auto v = parse_number(e.value)) {
        out = *v;
        return n + 1;
      }
    }
    return fail(type_fault(path, e, "f64"));
  });
}

Next read(Reader& r, std::size_t i, const Path& path, std::string& out) {
  return r.at_node(i, [&](std::size_t n, const Event& e) -> Next {
    if (e.kind == EventKind::Scalar) {
      // Neither style nor tag is looked at, so a plain `12` gives the text "12".
      out = e.value;
      return n + 1;
    }
    return fail(type_fault(path, e, "a string"));
  });
}

Next read(Reader& r, std::size_t i, const Path& path, YamlValue& out) {
  return read_free_value(r, i, path, out);
}

template <std::size_t N>
Next read(Reader& r, std::size_t i, const Path& path, std::array<double, N>& out) {
  const std::string expected = text::format("an array of length {}", N);
  return r.at_node(i, [&](std::size_t n, const Event& e) -> Next {
    // A fixed array has no empty form, so an empty value is a length fault here, where the vector
    // reader takes it as an empty list.
    if (is_empty_value(e)) {
      return fail(content_fault(path, text::format("invalid length 0, expected {}", expected), e.mark));
    }
    if (e.kind != EventKind::SequenceStart) return fail(type_fault(path, e, expected));
    if (auto ok = r.enter(e); !ok) return fail(ok.error());
    std::size_t j = n + 1;
    for (std::size_t k = 0; k < N; ++k) {
      auto item = r.event(j);
      if (!item) return fail(item.error());
      // With N = 3, `[1, 2]` ends at k = 2 and gives "invalid length 2, expected an array of
      // length 3".
      if ((*item)->kind == EventKind::SequenceEnd) {
        return fail(content_fault(path, text::format("invalid length {}, expected {}", k, expected),
                                  e.mark));
      }
      auto next = read(r, j, path.item(k), out[k]);
      if (!next) return next;
      j = *next;
    }
    // Surplus items are counted without being read, so the fault can name the full length: five
    // items for N = 3 leave `extra` at 2 and report length 5.
    std::size_t extra = 0;
    for (;;) {
      auto item = r.event(j);
      if (!item) return fail(item.error());
      if ((*item)->kind == EventKind::SequenceEnd) break;
      auto next = r.skip(j);
      if (!next) return next;
      j = *next;
      ++extra;
    }
    if (extra != 0) {
      return fail(content_fault(
          path, text::format("invalid length {}, expected sequence of {} elements", N + extra, N),
          e.mark));
    }
    r.leave();
    return j + 1;
  });
}

// Declared ahead of the vector and optional readers, whose bodies call `read` on records; the
// definition follows them because it calls them in turn.
template <DeckRecord Dto>
Next read(Reader& r, std::size_t i, const Path& path, Dto& out);

template <class T>
Next read(Reader& r, std::size_t i, const Path& path, std::vector<T>& out) {
  return r.at_node(i, [&](std::size_t n, const Event& e) -> Next {
    if (is_empty_value(e)) {
      out.clear();
      return n + 1;
    }
    if (e.kind != EventKind::SequenceStart) return fail(type_fault(path, e, "a sequence"));
    if (auto ok = r.enter(e); !ok) return fail(ok.error());
    std::vector<T> items;
    std::size_t j = n + 1;
    for (std::size_t k = 0;; ++k) {
      auto item = r.event(j);
      if (!item) return fail(item.error());
      if ((*item)->kind == EventKind::SequenceEnd) break;
      T value{};
      auto next = read(r, j, path.item(k), value);
      if (!next) return next;
      j = *next;
      items.push_back(std::move(value));
    }
    r.leave();
    out = std::move(items);
    return j + 1;
  });
}

template <class T>
Next read(Reader& r, std::size_t i, const Path& path, std::optional<T>& out) {
  return r.at_node(i, [&](std::size_t n, const Event& e) -> Next {
    // Tested on the resolved node, so an alias of a null also leaves the member without a value.
    auto none = r.absent(e, path);
    if (!none) return fail(none.error());
    if (*none) {
      out.reset();
      return n + 1;
    }
    T value{};
    // Reads on from `n`, the node already resolved; starting again at `i` would charge the alias
    // to the repetition count twice.
    auto next = read(r, n, path, value);
    if (!next) return next;
    out = std::move(value);
    return next;
  });
}

/// "one of `a`, `b`, `c`" (or "`a`", "`a` or `b`").
std::string key_list(const RecordSpec& spec) {
  const auto& f = spec.fields;
  if (f.size() == 1) return text::format("`{}`", f[0].name);
  if (f.size() == 2) return text::format("`{}` or `{}`", f[0].name, f[1].name);
  std::string out = "one of ";
  for (std::size_t k = 0; k < f.size(); ++k) {
    if (k != 0) out += ", ";
    out += text::format("`{}`", f[k].name);
  }
  return out;
}

// Runs for fields the document left out. A double or string keeps what `Dto{}` gave it when the
// spec has no default of its kind; a member of another type is reset to `M{}`, which overrides any
// initializer in its struct.
template <class M>
void apply_default(M& member, const FieldSpec& field) {
  if constexpr (std::is_same_v<M, double>) {
    if (field.default_kind == DefaultKind::Number) member = field.default_number;
  } else if constexpr (std::is_same_v<M, std::string>) {
    if (field.default_kind == DefaultKind::Word) member = std::string(field.default_word);
  } else {
    member = M{};
  }
}

template <DeckRecord Dto>
Next read(Reader& r, std::size_t i, const Path& path, Dto& out) {
  // `seen` has one bit per field, and `to_ullong` below must fit them all in one 64-bit word.
  static_assert(std::tuple_size_v<decltype(members(std::declval<Dto&>()))> <= 64,
                "the seen-field set holds 64 fields");
  const RecordSpec& spec = spec_of<Dto>();
  return r.at_node(i, [&](std::size_t n, const Event& e) -> Next {
    Dto dto{};
    // One index serves both `spec.fields` and `slots`, so the field table and `members` must list
    // the fields in the same order.
    auto slots = members(dto);
    std::bitset<64> seen;
    // This stands for an empty value, which is read as a mapping without keys: defaults apply, and
    // a required field is reported missing.
    std::size_t next = n + 1;
    if (e.kind == EventKind::MappingStart) {
      if (auto ok = r.enter(e); !ok) return fail(ok.error());
      std::size_t j = n + 1;
      for (;;) {
        auto key_event = r.event(j);
        if (!key_event) return fail(key_event.error());
        if ((*key_event)->kind == EventKind::MappingEnd) break;
        const Event* key = nullptr;
        // Keys go through `at_node` as well, so an aliased key is resolved and charged, and
        // `after_key` still points at the value that follows the alias.
        auto after_key = r.at_node(j, [&](std::size_t k, const Event& ke) -> Next {
          if (ke.kind != EventKind::Scalar) {
            const char* found = ke.kind == EventKind::SequenceStart ? "sequence" : "map";
            return fail(content_fault(
                path, text::format("invalid type: {}, expected field identifier", found), ke.mark));
          }
          key = &ke;
          return k + 1;
        });
        if (!after_key) return after_key;
        std::size_t index = 0;
        while (index < spec.fields.size() && spec.fields[index].name != key->value) ++index;
        if (index == spec.fields.size()) {
          return fail(content_fault(
              path, text::format("unknown field `{}`, expected {}", key->value, key_list(spec)),
              key->mark));
        }
        // Compared by field index, so a key repeated through an alias is caught too. The position
        // reported is the record's, not the second key's.
        if (seen[index]) {
          return fail(content_fault(
              path, text::format("duplicate field `{}`", spec.fields[index].name), e.mark));
        }
        seen[index] = true;
        const bool written = (*key_event)->kind == EventKind::Scalar;
        const Path child = written ? path.child(spec.fields[index].name) : path.unwritten();
        // Starts as a fault because a default `Next` holds index 0, which would send the walk back
        // to the start of the list if no member were visited.
        Next after_value = fail({});
        visit_member(slots, index, [&](auto& member) { after_value = read(r, *after_key, child, member); });
        if (!after_value) return after_value;
        j = *after_value;
      }
      r.leave();
      next = j + 1;
    } else if (!is_empty_value(e)) {
      return fail(type_fault(path, e, text::format("struct {}", spec.name)));
    }
    // Checked in table order, so the first missing required field is the one reported, whatever
    // the order of keys in the document.
    for (std::size_t k = 0; k < spec.fields.size(); ++k) {
      if (spec.fields[k].required && !seen[k]) {
        return fail(content_fault(path, text::format("missing field `{}`", spec.fields[k].name),
                                  e.mark));
      }
    }
    // A field written as null counts as seen, so it keeps what its reader stored and gets no
    // default.
    for (std::size_t k = 0; k < spec.fields.size(); ++k) {
      if (!seen[k]) visit_member(slots, k, [&](auto& member) { apply_default(member, spec.fields[k]); });
    }
    // Bit k stands for `spec.fields[k]`: a document that writes only fields 0 and 2 gives binary
    // 101, that is 5. Record types without a `written` member skip this.
    if constexpr (requires { dto.written; }) dto.written = seen.to_ullong();
    out = std::move(dto);
    return next;
  });
}

}  // namespace
}  // namespace ksn::io::deck

namespace ksn::io {

std::expected<ModelDto, DeckReadError> read_model_dto(std::string_view text) {
  const deck::EventList list = deck::collect_events(text);
  deck::Reader reader(list);
  // Must come before the read, which would otherwise build repeated content until the running
  // count passed the limit. Its fault also wins over any content fault or document error.
  if (auto bounded = reader.check_repetition(); !bounded) return std::unexpected(DeckReadError{bounded.error()});
  ModelDto dto;
  const deck::Path root = deck::Path::root();
  if (auto done = deck::read(reader, 0, root, dto); !done) {
    return std::unexpected(DeckReadError{done.error()});
  }
  // The list may stop short at a document error. A read that needs the lost events already returns
  // that error; this catches one lying after the root value.
  if (list.document_error) return std::unexpected(DeckReadError{*list.document_error});
  if (list.more_documents) {
    return std::unexpected(DeckReadError{
        "deserializing from YAML containing more than one document is not supported"});
  }
  return dto;
}

}  // namespace ksn::io
