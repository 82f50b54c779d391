// Free YAML values: scalars typed by the core schema or by their standard tag, local tags
// kept by name, mappings with distinct keys.
#include "free_value.hpp"

#include <cstring>
#include <unordered_set>

#include "ksn/text/format.hpp"
#include "ksn/text/number.hpp"
#include "scalar_forms.hpp"

namespace ksn::io::deck {
namespace {

using Scalar = Result<YamlValue>;

// The static type of v picks the kind of value that is held, so callers must pass exactly the type
// they mean: std::uint64_t{0} and 0.0 give different kinds.
YamlValue make(auto v) { return YamlValue{std::move(v)}; }

/// An integer spelling as a value; an integer beyond 64 but within 128 bits is refused;
/// nothing when it is beyond 128 bits.
std::optional<Scalar> int_value(const IntSpelling& v, const Event& e, const Path& path) {
  // Unsigned is tried first, so a non-negative integer is held as std::uint64_t and a negative one
  // as std::int64_t; key_identity relies on this to give equal integers one identity.
  if (auto u = v.as_u64()) return make(*u);
  // A signed zero ("-0", "-0x0") is no negative number: it is the unsigned zero.
  if (v.fits_128 && v.magnitude == 0) return make(std::uint64_t{0});
  if (auto i = v.as_i64()) return make(*i);
  // The event built here carries no tag, so the bare spelling is described. 18446744073709551616,
  // which is 2^64, is described as an integer and refused; a 1 followed by forty zeros is beyond
  // 128 bits and is not. The test depends on the wording of describe_int.
  const ScalarDescription d = describe_scalar(Event{.kind = EventKind::Scalar, .value = e.value});
  if (d.text.starts_with("integer")) {
    return std::unexpected(content_fault(
        path, text::format("invalid type: {}, expected any YAML value", d.text), e.mark));
  }
  // The caller decides what follows: untagged_scalar tries the text as a float, scalar_value
  // refuses it under an integer tag.
  return std::nullopt;
}

// Takes the first form that fits, in the order null, boolean, integer, float, string.
// describe_plain tests in the same order; the two must change together, or messages name another
// type than the one read.
Scalar untagged_scalar(const Event& e, const Path& path) {
  const std::string& t = e.value;
  if (e.style != ScalarStyle::Plain) return make(t);
  if (t.empty() || is_null_spelling(t)) return YamlValue{};
  if (auto b = parse_bool(t)) return make(*b);
  if (auto i = parse_int(t)) {
    // Filled for a refusal too, so an integer beyond 64 but within 128 bits ends the reading here
    // instead of becoming a rounded float.
    if (auto v = int_value(*i, e, path)) return *v;
  }
  // parse_int takes 007 for no integer, but parse_number would make 7.0 of it; this check leaves
  // it the string "007".
  if (!has_leading_zero(t)) {
    if (auto x = parse_number(t)) return make(*x);
  }
  return make(t);
}

// A standard tag for null, boolean, integer or float decides the type without regard to quoting,
// so !!int "5" is the integer 5, and text that does not fit the tag is refused rather than kept as
// a string.
Scalar scalar_value(const Event& e, const Path& path) {
  const std::string& t = e.value;
  const auto refused = [&](std::string_view expected) -> Scalar {
    return std::unexpected(content_fault(
        path, text::format("invalid value: {}, expected {}", describe_string(t), expected),
        e.mark));
  };
  switch (classify_tag(e.tag)) {
    case TagClass::None: return untagged_scalar(e, path);
    case TagClass::Local: {
      auto inner = untagged_scalar(e, path);
      if (!inner) return inner;
      // The content is typed as if it had no tag: !unit 5 holds the integer 5 under the name unit.
      return make(YamlTagged{local_tag_name(e.tag),
                             std::make_shared<const YamlValue>(std::move(*inner))});
    }
    case TagClass::Null: return is_null_spelling(t) ? Scalar{YamlValue{}} : refused("null");
    case TagClass::Bool:
      if (auto b = parse_bool(t)) return make(*b);
      return refused("a boolean");
    case TagClass::Int:
      if (auto i = parse_int(t)) {
        if (auto v = int_value(*i, e, path)) return *v;
      }
      return refused("an integer");
    case TagClass::Float:
      // Leading zeros are not checked under this tag, so !!float 007 is 7.0.
      if (auto x = parse_number(t)) return make(*x);
      return refused("a float");
    case TagClass::OtherStandard: break;
  }
  return make(t);
}

/// A text that equal keys share and distinct keys do not.
void key_identity(const YamlValue& v, std::string& out) {
  std::visit(
      [&](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          out += 'n';
        } else if constexpr (std::is_same_v<T, bool>) {
          out += x ? "bt" : "bf";
        } else if constexpr (std::is_same_v<T, std::uint64_t>) {
          // The letter gives the type and the semicolon ends the number: 1 and 0x1 share "u1;",
          // while 1 and 1.0 stay different keys.
          out += 'u' + std::to_string(x) + ';';
        } else if constexpr (std::is_same_v<T, std::int64_t>) {
          out += 'i' + std::to_string(x) + ';';
        } else if constexpr (std::is_same_v<T, double>) {
          std::uint64_t bits = 0;
          // Negative zero has other bits than zero, so both are brought to one form before the
          // bits are taken.
          const double canonical = x == 0.0 ? 0.0 : x;
          std::memcpy(&bits, &canonical, sizeof bits);
          out += 'f' + std::to_string(bits) + ';';
        } else if constexpr (std::is_same_v<T, std::string>) {
          // The length keeps contents from running into what follows: ["a", "b"] gives [s1:as1:b],
          // while ["as1:b"] gives [s5:as1:b].
          out += 's' + std::to_string(x.size()) + ':' + x;
        } else if constexpr (std::is_same_v<T, YamlSequence>) {
          out += '[';
          for (const auto& item : x) key_identity(item, out);
          out += ']';
        } else if constexpr (std::is_same_v<T, YamlMapping>) {
          out += '{';
          for (const auto& [k, item] : x) {
            key_identity(k, out);
            key_identity(item, out);
          }
          out += '}';
        } else {
          out += 't' + std::to_string(x.tag.size()) + ':' + x.tag;
          key_identity(*x.value, out);
        }
      },
      v.value);
}

std::string duplicate_text(const YamlValue& key) {
  return std::visit(
      [](const auto& x) -> std::string {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          return "duplicate entry with null key";
        } else if constexpr (std::is_same_v<T, bool>) {
          return text::format("duplicate entry with key `{}`", x);
        } else if constexpr (std::is_same_v<T, std::uint64_t> || std::is_same_v<T, std::int64_t> ||
                             std::is_same_v<T, double>) {
          return text::format("duplicate entry with key {}", x);
        } else if constexpr (std::is_same_v<T, std::string>) {
          // Drops the seven characters of "string " that describe_string puts before the quoted
          // text.
          return "duplicate entry with key " + describe_string(x).substr(7);
        } else {
          return "duplicate entry in YAML map";
        }
      },
      key.value);
}

YamlValue tag_if_local(const Event& start, YamlValue v) {
  // A standard tag on a collection has no effect on the value.
  if (classify_tag(start.tag) != TagClass::Local) return v;
  return make(YamlTagged{local_tag_name(start.tag), std::make_shared<const YamlValue>(std::move(v))});
}

}  // namespace

// Calls itself for each item, key and value. Every branch returns the index after its node's last
// event, which is where the enclosing loop goes on; out is assigned only once the node has been
// read whole.
Result<std::size_t> read_free_value(Reader& reader, std::size_t i, const Path& path,
                                    YamlValue& out) {
  return reader.at_node(i, [&](std::size_t n, const Event& e) -> Result<std::size_t> {
    switch (e.kind) {
      case EventKind::SequenceStart: {
        // May refuse the collection; leave() below balances it once the end event is reached.
        if (auto ok = reader.enter(e); !ok) return std::unexpected(ok.error());
        YamlSequence items;
        std::size_t j = n + 1;
        for (std::size_t k = 0;; ++k) {
          auto next = reader.event(j);
          if (!next) return std::unexpected(next.error());
          if ((*next)->kind == EventKind::SequenceEnd) break;
          YamlValue item;
          auto after = read_free_value(reader, j, path.item(k), item);
          if (!after) return after;
          j = *after;
          items.push_back(std::move(item));
        }
        reader.leave();
        out = tag_if_local(e, make(std::move(items)));
        return j + 1;
      }
      case EventKind::MappingStart: {
        if (auto ok = reader.enter(e); !ok) return std::unexpected(ok.error());
        YamlMapping entries;
        std::unordered_set<std::string> seen;
        std::size_t j = n + 1;
        for (;;) {
          auto next = reader.event(j);
          if (!next) return std::unexpected(next.error());
          if ((*next)->kind == EventKind::MappingEnd) break;
          const Event& key_event = **next;
          YamlValue key;
          auto after_key = read_free_value(reader, j, path, key);
          if (!after_key) return after_key;
          const bool written = key_event.kind == EventKind::Scalar;
          // Only a scalar event has text that can name the step in the path; any other key gets
          // the unwritten form.
          const Path child = written ? path.child(key_event.value) : path.unwritten();
          YamlValue value;
          auto after_value = read_free_value(reader, *after_key, child, value);
          if (!after_value) return after_value;
          j = *after_value;
          std::string identity;
          key_identity(key, identity);
          // Checked after the value is read, so a fault inside the value is reported before the
          // duplicate. Keys are compared as typed: 1 and 0x1 clash, 1 and "1" do not. The fault
          // carries the position of the mapping's start.
          if (!seen.insert(std::move(identity)).second) {
            return std::unexpected(content_fault(path, duplicate_text(key), e.mark));
          }
          entries.emplace_back(std::move(key), std::move(value));
        }
        reader.leave();
        out = tag_if_local(e, make(std::move(entries)));
        return j + 1;
      }
      case EventKind::Scalar: {
        auto v = scalar_value(e, path);
        if (!v) return std::unexpected(v.error());
        out = std::move(*v);
        return n + 1;
      }
      // Any other event counts as a null that takes up one event.
      default: out = YamlValue{}; return n + 1;
    }
  });
}

}  // namespace ksn::io::deck
